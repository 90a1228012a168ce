// Surface fills and lines in every display format against the plain references.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "DisplayTestSupport.h"
#include "SurfaceReference.h"
#include "graphics/PixelRows.h"

namespace {

using namespace displaytest;
using Vrim::Color;
using Vrim::DDImage;
using Vrim::Rect;

// Each test draws on a small random image and compares the pixels with the reference rule for the
// format. The lock count is checked too, because a loop that kept its lock would block the next
// one.
class SurfaceLoops : public DisplayTest, public ::testing::WithParamInterface<FormatCase> {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        Vrim::PixelRows::SetSimdLevel(GetParam().rowLevel);
        // A failed assertion leaves SetUp at once with mImage still empty; TearDown copes with
        // that, as resetting an empty pointer does nothing.
        ASSERT_EQ(InitWindowed(GetParam().format), Vrim::RESULT_OK);
        mImage.reset(RandomOpaqueSurfaceImage(mDisplay, kW, kH, mRng));
    }
    void TearDown() override
    {
        // The image goes first because it belongs to the display that the base class takes down.
        mImage.reset();
        Vrim::PixelRows::SetSimdEnabled(true);
        DisplayTest::TearDown();
    }
    Color RandomColor(bool opaque)
    {
        const int a = opaque ? 255 : int(mRng() % 256);
        return Color(int(mRng() % 256), int(mRng() % 256), int(mRng() % 256), a);
    }
    SurfaceView View() { return SurfaceView{mImage->mSurface}; }

    static constexpr int kW = 40, kH = 30;
    std::mt19937 mRng{1234};
    std::unique_ptr<DDImage> mImage;
};

TEST_P(SurfaceLoops, FillsMatchTheReferenceInsideAndLeaveTheRest)
{
    const Ref ref(*mDisplay);
    for (int round = 0; round < 40; ++round) {
        const Color c = RandomColor(round % 4 == 0);
        const bool additive = round % 3 == 2;
        const Rect r(int(mRng() % kW), int(mRng() % kH), 0, 0);
        // Sizes run from 0 up to the distance to the edge, so empty rectangles and ones that end
        // exactly at the border both occur. From column 39 the width is 0 or 1.
        const Rect rect(r.mX, r.mY, int(mRng() % (kW - r.mX + 1)), int(mRng() % (kH - r.mY + 1)));
        const std::vector<uint32_t> before = View().All();
        if (additive)
            mImage->SurfaceFillRectAdditive(rect, c);
        else
            mImage->SurfaceFillRectNormal(rect, c);
        // The lock must be given back after empty rectangles as well.
        EXPECT_EQ(mImage->mLockCount, 0);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const uint32_t d = before[size_t(y * kW + x)];
                const bool in = x >= rect.mX && x < rect.mX + rect.mWidth && y >= rect.mY &&
                                y < rect.mY + rect.mHeight;
                const uint32_t want = !in ? d : additive ? ref.Additive(d, c) : ref.FillNormal(d, c);
                ASSERT_EQ(View().Get(x, y), want) << round << " at " << x << "," << y;
            }
        }
    }
}

// Every width around the vector widths and their tails, at each start column, then whole rows
// of a surface large enough to be filled as one block (with one row more and one fewer).
TEST_P(SurfaceLoops, FillsOfEveryWidthAndWholeRowBlocks)
{
    const Ref ref(*mDisplay);
    const Color colours[] = {Color(10, 200, 30), Color(10, 200, 30, 128), Color(255, 1, 128, 1)};
    for (const Color& c : colours)
        for (int w = 1; w <= 19; ++w)
            for (int x = 0; x < 4; ++x) {
                // The rows start at 0 to 4 and the columns end at 22 at most, so the fill stays
                // well inside and there are pixels to its right and below that must not change.
                const Rect rect(x, w % 5, w, 3);
                const std::vector<uint32_t> before = View().All();
                mImage->SurfaceFillRectNormal(rect, c);
                for (int y = 0; y < kH; ++y)
                    for (int px = 0; px < kW; ++px) {
                        const uint32_t d = before[size_t(y * kW + px)];
                        const bool in = px >= x && px < x + w && y >= rect.mY && y < rect.mY + 3;
                        ASSERT_EQ(View().Get(px, y), in ? ref.FillNormal(d, c) : d)
                            << "width " << w << " from " << x << " at " << px << "," << y;
                    }
            }

    constexpr int kBigW = 96, kBigH = 80;
    std::unique_ptr<DDImage> big(RandomOpaqueSurfaceImage(mDisplay, kBigW, kBigH, mRng));
    const SurfaceView view{big->mSurface};
    // 43 full rows are 4128 pixels and 42 are 4032. The last two rectangles are 95 wide, so they
    // are not whole rows: one must spare the last column, the other the first.
    for (const Rect& rect : {Rect(0, 0, kBigW, kBigH), Rect(0, 3, kBigW, 43), Rect(0, 2, kBigW, 42),
                             Rect(0, 0, kBigW - 1, kBigH), Rect(1, 0, kBigW - 1, kBigH)}) {
        const Color c(int(mRng() % 256), int(mRng() % 256), int(mRng() % 256));
        const std::vector<uint32_t> before = view.All();
        big->SurfaceFillRectNormal(rect, c);
        // One copy of the surface serves the 7680 comparisons that follow.
        const std::vector<uint32_t> after = view.All();
        for (int y = 0; y < kBigH; ++y)
            for (int x = 0; x < kBigW; ++x) {
                const uint32_t d = before[size_t(y * kBigW + x)];
                const bool in = x >= rect.mX && x < rect.mX + rect.mWidth && y >= rect.mY &&
                                y < rect.mY + rect.mHeight;
                ASSERT_EQ(after[size_t(y * kBigW + x)], in ? ref.FillNormal(d, c) : d)
                    << rect.mY << "+" << rect.mHeight << " rows at " << x << "," << y;
            }
    }
}

TEST_P(SurfaceLoops, FillEdgeValues)
{
    const Ref ref(*mDisplay);
    const std::vector<uint32_t> before = View().All();
    mImage->SurfaceFillRectNormal(Rect(0, 0, kW, kH), Color(10, 200, 30, 0));
    mImage->SurfaceFillRectAdditive(Rect(0, 0, kW, kH), Color(255, 255, 255, 0));
    // The fills do write at alpha 0: bits outside the three channel masks come back as zero, so
    // the old words are masked before the comparison.
    for (size_t i = 0; i < before.size(); ++i) // alpha 0 keeps the channel bits of every pixel
        ASSERT_EQ(View().All()[i], before[i] & (ref.M[0] | ref.M[1] | ref.M[2]));
    mImage->SurfaceFillRectNormal(Rect(0, 0, kW, kH), Color::White);
    // 5-6-5 white is 0xFFFF, while 8-bit channels give 254.
    const uint32_t white = ref.is16 ? (ref.M[0] | ref.M[1] | ref.M[2]) : 0xFEFEFEu;
    EXPECT_EQ(View().Get(3, 3), white);
    // c × a = 128: the rounding terms 127 (32 bits) and 128 (16 bits) part here.
    const std::vector<uint32_t> grey = View().All();
    // With red 128 and alpha 1, 128 + 127 = 255 stays just below 256 while 128 + 128 reaches it,
    // so a mixed-up rounding term changes the result.
    mImage->SurfaceFillRectNormal(Rect(0, 0, kW, kH), Color(128, 64, 1, 1));
    // Each pass copies the whole surface, so every seventh pixel is checked; the white fill before
    // left them all alike.
    for (size_t i = 0; i < grey.size(); i += 7)
        ASSERT_EQ(View().All()[i], ref.FillNormal(grey[i], Color(128, 64, 1, 1)));
    mImage->SurfaceFillRectNormal(Rect(0, 0, kW, kH), Color(0, 0, 0));
    // Over black the additive fill reaches the full channel maxima, where the normal white fill
    // above ends at 254 on 8-bit channels.
    mImage->SurfaceFillRectAdditive(Rect(0, 0, kW, kH), Color::White);
    EXPECT_EQ(View().Get(7, 9), ref.M[0] | ref.M[1] | ref.M[2]);
}

TEST_P(SurfaceLoops, SteppedLinesWalkTheSpecifiedPixelsWithTheLineRule)
{
    const Ref ref(*mDisplay);
    struct Walk {
        double x1, y1, x2, y2;
        // Each pixel is listed once and the expected rule is applied once, so with a translucent
        // colour a line that blends a pixel twice normally fails.
        std::set<std::pair<int, int>> pixels;
    };
    // The first walk climbs a quarter row per column: the half at column 2 still stays on row 0,
    // and 0.75 moves to row 1. The second is the same line drawn backwards and must cover the same
    // pixels. In the last, x falls by 0.4 per row, giving 2, 1.6, 1.2, 0.8, 0.4, 0, rounded to the
    // nearest column.
    const std::vector<Walk> walks = {
        {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
        {4, 1, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {2, 0, 0, 5, {{2, 0}, {2, 1}, {1, 2}, {1, 3}, {0, 4}, {0, 5}}},
    };
    for (const Walk& w : walks) {
        for (int additive = 0; additive < 2; ++additive) {
            const Color c = RandomColor(false);
            const std::vector<uint32_t> before = View().All();
            // The walks are moved by 10 both ways to leave a margin on all sides; the lookup below
            // takes it off again.
            if (additive)
                mImage->SurfaceDrawLineAdditive(w.x1 + 10, w.y1 + 10, w.x2 + 10, w.y2 + 10, c);
            else
                mImage->SurfaceDrawLineNormal(w.x1 + 10, w.y1 + 10, w.x2 + 10, w.y2 + 10, c);
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    const uint32_t d = before[size_t(y * kW + x)];
                    const bool on = w.pixels.count({x - 10, y - 10}) != 0;
                    const uint32_t want = !on ? d : additive ? ref.Additive(d, c) : ref.LineNormal(d, c);
                    ASSERT_EQ(View().Get(x, y), want) << x << "," << y;
                }
            }
        }
    }
    mImage->SurfaceDrawLineNormal(1, 1, 30, 20, Color::White);
    // The line rule leaves white one below the maximum: 30 of 31 in a 5-bit channel, 62 of 63 in a
    // 6-bit one and 254 of 255 in 8 bits.
    const uint32_t white = ref.is16 ? ((30u << ref.shift[0]) | (62u << ref.shift[1]) | 30u)
                                    : 0xFEFEFEu;
    if (ref.is16 && ref.bits[1] == 5) // 5-5-5: 30 in each channel
        EXPECT_EQ(View().Get(1, 1), (30u << 10) | (30u << 5) | 30u);
    else
        EXPECT_EQ(View().Get(1, 1), white);
}

TEST_P(SurfaceLoops, RandomSteppedLinesStepOncePerMajorCoordinate)
{
    for (int round = 0; round < 30; ++round) {
        // A black ground makes every non-zero word a pixel of the line.
        mImage->SurfaceFillRectNormal(Rect(0, 0, kW, kH), Color(0, 0, 0));
        const int x1 = int(mRng() % kW), y1 = int(mRng() % kH);
        const int x2 = int(mRng() % kW), y2 = int(mRng() % kH);
        mImage->SurfaceDrawLineNormal(x1, y1, x2, y2, Color::White);
        std::vector<int> perMajor(size_t(std::max(kW, kH)), 0);
        // At exactly 45 degrees y counts as the major axis; either would do, as both coordinates
        // then change at each step.
        const bool xMajor = std::abs(x2 - x1) > std::abs(y2 - y1);
        int count = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (View().Get(x, y) != 0) {
                    ++count;
                    ++perMajor[size_t(xMajor ? x : y)];
                    EXPECT_GE(x, std::min(x1, x2));
                    EXPECT_LE(x, std::max(x1, x2));
                    EXPECT_GE(y, std::min(y1, y2));
                    EXPECT_LE(y, std::max(y1, y2));
                }
        EXPECT_NE(View().Get(x1, y1), 0u);
        EXPECT_NE(View().Get(x2, y2), 0u);
        // From (3, 2) to (10, 5) this gives 8 pixels. Together with the limit of one per major
        // coordinate below, it means there are no gaps; equal end points give a single pixel.
        EXPECT_EQ(count, std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1);
        for (int m : perMajor)
            EXPECT_LE(m, 1);
    }
}

// The anti-aliased walk written out plainly: the weights of every pixel in order.
std::vector<std::tuple<int, int, uint32_t>> AntiAliasedWeights(double x1, double y1, double x2,
                                                              double y2, int w, int h)
{
    // The pixels stay in a list, not a set, because the end points and neighbours can name one
    // pixel twice and each entry is blended in turn.
    std::vector<std::tuple<int, int, uint32_t>> out;
    int X1 = int(x1), Y1 = int(y1), X2 = int(x2), Y2 = int(y2);
    // The walk runs from top to bottom. The truncated and the exact coordinates are swapped
    // together so that they go on describing the same points.
    if (Y1 > Y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        std::swap(X1, X2);
        std::swap(Y1, Y2);
    }
    int dx = X2 - X1, dy = Y2 - Y1, dir = 1;
    double fdx = x2 - x1, fdy = y2 - y1;
    if (dx < 0) {
        dx = -dx;
        fdx = -fdx;
        dir = -1;
    }
    // The accumulator holds a 16-bit fraction that starts from the product of the two fractional
    // parts. From (1.5, 0.5) it is 0.25 × 65536 = 16384, so the first weight is 255 - 64 = 191.
    uint32_t acc = uint32_t(std::fabs(x1 - X1) * std::fabs(y1 - Y1) * 65536);
    auto weight = [&] { return 255 - ((acc >> 8) & 255); };
    out.emplace_back(X1, Y1, weight());
    int x = X1, y = Y1;
    if (dx >= dy) {
        // The ends are added outside the loop, so dx - 1 steps lie between them. The division is
        // reached only with dx of 2 or more, where fdx is above 1 and cannot be zero.
        for (int i = 0; i < dx - 1; ++i) {
            // When both ends truncate to the same row, fdy can be negative. Going through int32_t
            // makes the conversion defined, and the sum then wraps as unsigned: -3276 added to 0
            // is far above 65535 and takes the branch below.
            acc += uint32_t(int32_t(fdy / fdx * 65536));
            if (acc >= 65536) {
                // Just the fraction is kept, so a step moves on by one row at most, even where fdy
                // / fdx is above 1.
                acc &= 0xFFFF;
                ++y;
            }
            x += dir;
            out.emplace_back(x, y, weight());
            // The row below gets the rest of the 255. It is left out past the last row, whereas
            // the main pixel needs no test while both ends lie inside the image.
            if (y + 1 < h)
                out.emplace_back(x, y + 1, 255 - weight());
        }
    } else {
        for (int i = 0; i < dy - 1; ++i) {
            acc += uint32_t(int32_t(fdx / fdy * 65536));
            if (acc >= 65536) {
                acc &= 0xFFFF;
                x += dir;
            }
            ++y;
            out.emplace_back(x, y, weight());
            // The neighbour lies in the direction of travel, so both borders have to be tested.
            if (x + dir >= 0 && x + dir < w)
                out.emplace_back(x + dir, y, 255 - weight());
        }
    }
    // The end pixel takes its weight from the accumulator as the walk left it, not from the
    // fractions of x2 and y2.
    out.emplace_back(X2, Y2, weight());
    return out;
}

TEST_P(SurfaceLoops, AntiAliasedLinesMatchTheReferenceAndDrawDespiteNoReadBack)
{
    const Ref ref(*mDisplay);
    for (int round = 0; round < 30; ++round) {
        const Color c = RandomColor(round % 2 == 0);
        // Coordinates are hundredths from 0 to limit - 0.01, so columns truncate to 38 at most and
        // rows to 28, inside the last column and row.
        auto coord = [&](int limit) { return double(mRng() % uint32_t(limit * 100)) / 100.0; };
        const double x1 = coord(kW - 1), y1 = coord(kH - 1), x2 = coord(kW - 1), y2 = coord(kH - 1);
        std::vector<uint32_t> want = View().All();
        for (auto [x, y, w] : AntiAliasedWeights(x1, y1, x2, y2, kW, kH)) {
            // Full alpha uses the weight as it is; otherwise it is scaled by alpha + 1, so alpha
            // 127 and weight 255 give 128 × 255 >> 8 = 127.
            const uint32_t p = c.mAlpha == 255 ? w : ((uint32_t(c.mAlpha) + 1) * w) >> 8;
            uint32_t& d = want[size_t(y * kW + x)];
            d = ref.AntiAliased(d, c, p);
        }
        mImage->mNoReadBack = round % 5 == 0;
        mImage->SurfaceDrawLineAntiAliasedNormal(x1, y1, x2, y2, c);
        // The expected image holds a single pass, so the comparison passes only if this second
        // call changes no pixel.
        mImage->SurfaceDrawLineAntiAliasedAdditive(x1, y1, x2, y2, c);
        mImage->mNoReadBack = false;
        ASSERT_EQ(View().All(), want) << x1 << "," << y1 << " " << x2 << "," << y2;
    }
    // Nearly vertical, going left from column 1 down to column 0: no neighbour left of 0.
    mImage->SurfaceDrawLineAntiAliasedNormal(1.5, 0.5, 0.2, 25.0, Color(255, 0, 0));
}

TEST_P(SurfaceLoops, NoReadBackLocksAndOddDepthsDrawNothing)
{
    const std::vector<uint32_t> before = View().All();
    mImage->mNoReadBack = true;
    mImage->SurfaceFillRectNormal(Rect(0, 0, kW, kH), Color::White);
    mImage->SurfaceFillRectAdditive(Rect(0, 0, kW, kH), Color::White);
    mImage->SurfaceDrawLineNormal(0, 0, 10, 3, Color::White);
    mImage->SurfaceDrawLineAdditive(0, 0, 10, 3, Color::White);
    EXPECT_EQ(View().All(), before);
    mImage->mNoReadBack = false;

    // A locked surface cannot be locked by the loops: the lock of the device is busy.
    plat::DDSurfaceDesc desc;
    // The lock is taken on the surface itself, so the image's own count stays at 0 and must still
    // be 0 after the failed fill.
    ASSERT_EQ(mImage->mSurface->Lock(nullptr, &desc, 0), plat::DD_OK);
    mImage->SurfaceFillRectNormal(Rect(0, 0, kW, kH), Color::White);
    EXPECT_EQ(mImage->mLockCount, 0);
    mImage->mSurface->Unlock();
    EXPECT_EQ(View().All(), before);

    plat::DDSurfaceDesc odd;
    odd.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
    odd.width = 8;
    odd.height = 8;
    odd.caps = plat::DDSCAPS_SYSTEMMEMORY;
    // Three bytes per pixel is a depth with no loop of its own, so the fill and the line must
    // leave the zeroed pixels alone and hold no lock.
    odd.pixelFormat = plat::ddformat::R8G8B8;
    plat::DirectDrawSurface* s24 = nullptr;
    ASSERT_EQ(mDisplay->mDD->CreateSurface(&odd, &s24), plat::DD_OK);
    DDImage image24(mDisplay);
    image24.SetSurface(s24);
    // The test gives up its own reference here but still reads s24 below, which relies on image24
    // keeping the surface alive until the end of the test.
    s24->Release();
    image24.SurfaceFillRectNormal(Rect(0, 0, 8, 8), Color::White);
    image24.SurfaceDrawLineAntiAliasedNormal(0, 0, 7, 5, Color::White);
    EXPECT_EQ(image24.mLockCount, 0);
    EXPECT_FALSE(s24->IsLockedNow());
    for (int i = 0; i < 8 * 3; ++i)
        EXPECT_EQ(s24->Pixels()[i], 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, SurfaceLoops, ::testing::ValuesIn(SurfaceFormats()),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
