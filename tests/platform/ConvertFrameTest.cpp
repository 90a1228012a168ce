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

struct Format {
    uint32_t bitCount, red, green, blue;
};

// A frame of random bytes, each row `slack` bytes longer than its pixels, held in bytes.
plat::FrameView RandomFrame(std::vector<uint8_t>& bytes, const Format& fm, int width, int height,
                            int slack, std::mt19937& rng)
{
    const int pitch = width * int(fm.bitCount / 8) + slack;
    bytes.resize(size_t(pitch) * height);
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
    return f;
}

} // namespace

TEST(ConvertFrame, AreasOfEachFormatMatchTheirPixels)
{
    // Odd widths and offsets, so that the four-word loop leaves a remainder; words outside the
    // area stay as they were.
    const Format formats[] = {{32, 0xFF0000, 0xFF00, 0xFF}, {32, 0xFF, 0xFF00, 0xFF0000}, {16, 0xF800, 0x7E0, 0x1F},
                   {16, 0x7C00, 0x3E0, 0x1F}, {24, 0xFF0000, 0xFF00, 0xFF}};
    const plat::FrameRect areas[] = {{0, 0, 23, 7}, {3, 2, 17, 5}, {5, 1, 1, 6}, {0, 6, 23, 1}, {2, 0, 9, 7}};
    std::mt19937 rng(5);
    for (const Format& fm : formats) {
        const int width = 23, height = 7;
        std::vector<uint8_t> bytes;
        const plat::FrameView f = RandomFrame(bytes, fm, width, height, 3, rng);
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
    for (const Format& fm : {Format{32, 0xFF0000, 0xFF00, 0xFF}, Format{16, 0xF800, 0x7E0, 0x1F}}) {
        SCOPED_TRACE(testing::Message() << fm.bitCount << " bits");
        std::vector<uint8_t> bytes;
        const plat::FrameView f = RandomFrame(bytes, fm, width, height, 4, rng);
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
