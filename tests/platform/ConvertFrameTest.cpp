#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Workers.h"
#include "platform/present/Presenter.h"

namespace {

// One pixel of the frame as the presenter shows it, channel by channel.
uint32_t Expected(const plat::FrameView& f, int x, int y)
{
    const uint32_t bytes = f.bitCount / 8;
    uint32_t p = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        p |= uint32_t(f.pixels[ptrdiff_t(y) * f.pitch + ptrdiff_t(x) * bytes + i]) << (8 * i);
    auto widen = [&](uint32_t mask) {
        int shift = 0, bits = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        while (shift + bits < 32 && ((mask >> (shift + bits)) & 1))
            ++bits;
        const uint32_t v = (p & mask) >> shift;
        uint32_t out = 0;
        for (int at = 8 - bits; at > -bits; at -= bits) // the top bits repeated below
            out |= at >= 0 ? v << at : v >> -at;
        return out & 0xFF;
    };
    return 0xFF000000 | widen(f.redMask) << 16 | widen(f.greenMask) << 8 | widen(f.blueMask);
}

} // namespace

TEST(ConvertFrame, AreasOfEachFormatMatchTheirPixels)
{
    // Odd widths and offsets, so that the four-word loop leaves a remainder; words outside the
    // area stay as they were.
    struct Format {
        uint32_t bitCount, red, green, blue;
    } formats[] = {{32, 0xFF0000, 0xFF00, 0xFF}, {32, 0xFF, 0xFF00, 0xFF0000}, {16, 0xF800, 0x7E0, 0x1F},
                   {16, 0x7C00, 0x3E0, 0x1F}, {24, 0xFF0000, 0xFF00, 0xFF}};
    const plat::FrameRect areas[] = {{0, 0, 23, 7}, {3, 2, 17, 5}, {5, 1, 1, 6}, {0, 6, 23, 1}, {2, 0, 9, 7}};
    std::mt19937 rng(5);
    for (const Format& fm : formats) {
        const int width = 23, height = 7, pitch = width * int(fm.bitCount / 8) + 3;
        std::vector<uint8_t> bytes(size_t(pitch) * height);
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
        plat::FrameView f;
        f.pixels = bytes.data();
        f.pitch = pitch;
        f.width = width;
        f.height = height;
        f.bitCount = fm.bitCount;
        f.redMask = fm.red;
        f.greenMask = fm.green;
        f.blueMask = fm.blue;
        for (const plat::FrameRect& a : areas) {
            SCOPED_TRACE(testing::Message() << fm.bitCount << " bits, area " << a.x << "," << a.y << " " << a.width);
            std::vector<uint32_t> out(size_t(width + 2) * height, 0x12345678u);
            plat::ConvertFrame(f, a, out.data(), width + 2);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width + 2; ++x) {
                    const bool in = x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
                    ASSERT_EQ(out[size_t(y) * (width + 2) + x], in ? Expected(f, x, y) : 0x12345678u)
                        << "at " << x << "," << y;
                }
        }
    }
}

// A whole large frame is converted in row ranges on several threads when workers are awake: the
// ranges meet without a gap or a doubled row, in both the plain and the widening loops.
TEST(ConvertFrame, LargeFramesMatchTheirPixels)
{
    const int width = 801, height = 600;
    std::mt19937 rng(9);
    for (uint32_t bitCount : {32u, 16u}) {
        SCOPED_TRACE(testing::Message() << bitCount << " bits");
        const int pitch = width * int(bitCount / 8) + 4;
        std::vector<uint8_t> bytes(size_t(pitch) * height);
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
        plat::FrameView f;
        f.pixels = bytes.data();
        f.pitch = pitch;
        f.width = width;
        f.height = height;
        f.bitCount = bitCount;
        f.redMask = bitCount == 32 ? 0xFF0000 : 0xF800;
        f.greenMask = bitCount == 32 ? 0xFF00 : 0x7E0;
        f.blueMask = bitCount == 32 ? 0xFF : 0x1F;
        const plat::FrameRect a{1, 3, width - 1, height - 4};
        std::vector<uint32_t> out(size_t(width) * height, 0x12345678u);
        plat::Workers::Get().Run(64, 64, [](int) {}); // workers awake, as after a scene
        plat::ConvertFrame(f, a, out.data(), width);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool in = x >= a.x && y >= a.y && y < a.y + a.height;
                ASSERT_EQ(out[size_t(y) * width + x], in ? Expected(f, x, y) : 0x12345678u)
                    << "at " << x << "," << y;
            }
    }
}
