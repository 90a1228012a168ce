/*
 * Checks the stretched, rotated, fractional, transformed and triangle drawing of MemoryImage. The
 * larger tests draw one scene twice, with the image and with the plain code in namespace ref, and
 * require equal pixels; they repeat this for the PixelRows SIMD levels 2, 1 and 0. Smaller tests
 * use pictures simple enough to give the expected values by hand. The SIMD level is shared state,
 * so a test that changes it turns SIMD back on at its end. The sentinel word behind the last pixel
 * is read after many draws to catch writes past the buffer.
 */
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "MemoryImageReference.h"
#include "support/Images.h"
#include "support/PixelCompare.h"
#include "graphics/MemoryImage.h"
#include "graphics/PixelRows.h"

using namespace Vrim;

namespace {

// Gives the image a new size along with its colour, so one image can be filled again at other
// dimensions. The vector ends with the call, so the image has to keep its own copy of the pixels.
void Fill(MemoryImage& image, int w, int h, uint32_t value)
{
    std::vector<uint32_t> px(size_t(w) * size_t(h), value);
    image.SetPixels(px.data(), w, h, true);
}

// The right and bottom edges do not belong to the rectangle: Rect(3, 4, 10, 10) covers columns 3
// to 12 and rows 4 to 13.
bool Covers(const Rect& r, int x, int y)
{
    return x >= r.mX && x < r.mX + r.mWidth && y >= r.mY && y < r.mY + r.mHeight;
}

} // namespace

TEST(MemoryImageTransformTest, StretchBltMatchesReference)
{
    // Each width of the row loops and the plain ones against the same reference.
    for (int level : {2, 1, 0}) {
        SCOPED_TRACE(level == 2 ? "eight-pixel rows" : level == 1 ? "four-pixel rows" : "plain rows");
        PixelRows::SetSimdLevel(level);
        // Seeding inside the level loop gives each level the same 600 scenes, so a failure at one
        // level only points to that level's row loop.
        std::mt19937 rng(31);
        std::uniform_int_distribution<int> coin(0, 1), pos(-10, 30), size(1, 40);
        // The choice of an opaque target has a generator of its own, so it takes no numbers from
        // rng and the other random values do not depend on it.
        std::mt19937 opaqueRng(32);
        std::uniform_int_distribution<int> opaqueDest(0, 2);
        int drawn = 0;
        for (int trial = 0; trial < 600; ++trial) {
            const int sw = 17, sh = 13, dw = 31, dh = 27;
            ref::Img srcPx = ref::RandomImage(rng, sw, sh);
            ref::Img dstPx = ref::RandomImage(rng, dw, dh);
            if (opaqueDest(opaqueRng) == 0) // an opaque destination takes the four-pixel path
                for (uint32_t& p : dstPx.px)
                    p |= 0xFF000000;
            MemoryImage src(nullptr), dst(nullptr);
            ref::Load(src, srcPx);
            ref::Load(dst, dstPx);
            // Takes about one trial in four. The second coin is tossed only when the first one
            // succeeds.
            if (coin(rng) && coin(rng)) {
                // Two bits are kept for alpha and for each colour channel. Alpha becomes 0, 85,
                // 170 or 255 and a channel 0, 63, 126 or 189, too small to carry into the next
                // one. That makes at most 4 * 4 * 4 * 4 = 256 colours, so the conversion to a
                // palette below cannot run out of entries.
                for (uint32_t& p : srcPx.px)
                    p = ((p >> 30) * 85) << 24 | ((p >> 4) & 0x030303) * 0x3F;
                ref::Load(src, srcPx);
                ASSERT_TRUE(src.ConvertToPalette());
            }
            Rect sr = ref::RandomRectIn(rng, sw, sh);
            // Positions from -10 to 30 with sizes from 1 to 40 on a 31 by 27 target give
            // rectangles cut at an edge as well as some that miss the target, such as one starting
            // at row 28.
            Rect dest(pos(rng), pos(rng), size(rng), size(rng));
            Rect clip = coin(rng) ? Rect(0, 0, dw, dh) : ref::RandomRectIn(rng, dw, dh);
            bool fast = coin(rng);
            Color col = coin(rng) ? Color::White : ref::RandomColor(rng);

            dst.StretchBlt(&src, dest, sr, clip, col, DrawMode::Normal, fast);
            RectD area;
            Rect dc;
            // ComputeStretchBltRects supplies the clipped target rectangle and the matching source
            // area in fractions of a pixel. The reference works from these, so it checks the
            // sampling and blending; the clipping arithmetic has its own test in ClippedAreas.
            if (MemoryImage::ComputeStretchBltRects(sr, clip, dest, area, dc) && dc.mWidth > 0 &&
                dc.mHeight > 0) {
                // A fast stretch with a tint reaches neither branch, so the target must then stay
                // unchanged. The filtered reference is given no tint, because that path ignores
                // it.
                if (!fast)
                    ref::StretchFiltered(dstPx, srcPx, dc, area);
                else if (col == Color::White)
                    ref::StretchNearest(dstPx, srcPx, dc, area);
                ++drawn;
            }
            ASSERT_EQ(ref::Read(dst).px, dstPx.px) << "trial " << trial << " fast " << fast;
            ASSERT_EQ(dst.GetPixels()[dw * dh], MemoryImage::kSentinel);
        }
        // Guards against a run in which nearly every random rectangle misses, since comparing two
        // untouched pictures would pass without testing anything.
        EXPECT_GT(drawn, 250);
    }
    // The level is kept in PixelRows and not in the image, so without this the tests that follow
    // would run with the plain loops.
    PixelRows::SetSimdEnabled(true);
}

TEST(MemoryImageTransformTest, ClippedAreas)
{
    RectD area;
    Rect dc;
    // The target is twice the source size, so each target pixel is half a source pixel. The 5
    // columns cut on the left remove 2.5 source columns and leave 7.5 of the 10.
    ASSERT_TRUE(MemoryImage::ComputeStretchBltRects(Rect(0, 0, 10, 10), Rect(0, 0, 100, 100),
                                                    Rect(-5, 0, 20, 20), area, dc));
    EXPECT_EQ(dc, Rect(0, 0, 15, 20));
    EXPECT_DOUBLE_EQ(area.mX, 2.5);
    EXPECT_DOUBLE_EQ(area.mY, 0.0);
    EXPECT_DOUBLE_EQ(area.mWidth, 7.5);
    EXPECT_DOUBLE_EQ(area.mHeight, 10.0);
    // Mirrored, the part cut on the left is measured from the source's right side.
    ASSERT_TRUE(MemoryImage::ComputeStretchBltFlippedRects(
        Rect(0, 0, 10, 10), Rect(0, 0, 100, 100), Rect(-5, 0, 20, 20), area, dc));
    EXPECT_DOUBLE_EQ(area.mX, 0.0);
    EXPECT_DOUBLE_EQ(area.mWidth, 7.5);
    // The target rectangle ends at 20 and the clip begins at 50, so nothing is left to draw and
    // the call returns false.
    EXPECT_FALSE(MemoryImage::ComputeStretchBltRects(Rect(0, 0, 10, 10), Rect(50, 50, 10, 10),
                                                     Rect(0, 0, 20, 20), area, dc));

    RectD b;
    // The centre (0, 0) puts the pivot on the drawing position (10, 20). A positive quarter turn
    // carries the right end of the 8 pixel side upwards, to (10, 12), and the lower left corner to
    // (14, 20), so the box is 4 wide and 8 high.
    ASSERT_TRUE(MemoryImage::GetRotatedBltBounds(10, 20, Rect(0, 0, 8, 4), Rect(0, 0, 100, 100),
                                                 M_PI / 2, b, 0, 0));
    EXPECT_NEAR(b.mX, 10, 1e-5);
    EXPECT_NEAR(b.mY, 12, 1e-5);
    EXPECT_NEAR(b.mWidth, 4, 1e-5);
    EXPECT_NEAR(b.mHeight, 8, 1e-5);
    // At angle 0 the centre does not move the box, which runs from 10 to 18 across. The clip ends
    // at 12 and leaves 2 columns.
    ASSERT_TRUE(MemoryImage::GetRotatedBltBounds(10, 20, Rect(0, 0, 8, 4), Rect(0, 0, 12, 100),
                                                 0, b, 4, 2));
    EXPECT_DOUBLE_EQ(b.mX, 10);
    EXPECT_DOUBLE_EQ(b.mWidth, 2);
    EXPECT_DOUBLE_EQ(b.mHeight, 4);
    // The clip's right edge at 10 is exactly where the box begins. Touching edges share no pixel,
    // so the result is false.
    EXPECT_FALSE(MemoryImage::GetRotatedBltBounds(10, 20, Rect(0, 0, 8, 4), Rect(0, 0, 10, 100),
                                                  0, b, 0, 0));
}

TEST(MemoryImageTransformTest, StretchCases)
{
    MemoryImage src(nullptr);
    uint32_t two[2] = {0xFFFF0000, 0xFF00FF00};
    src.SetPixels(two, 2, 1, true);
    MemoryImage dst(nullptr);
    Fill(dst, 4, 1, 0xFF000000);
    // Two source pixels over four columns give each of them two columns. A channel of 255 is
    // stored as 254, while the target's alpha stays at 255.
    dst.StretchBlt(&src, Rect(0, 0, 4, 1), Rect(0, 0, 2, 1), Rect(0, 0, 4, 1), Color::White,
                   DrawMode::Normal, true);
    EXPECT_EQ(PixelAt(dst, 0, 0), 0xFFFE0000u);
    EXPECT_EQ(PixelAt(dst, 1, 0), 0xFFFE0000u);
    EXPECT_EQ(PixelAt(dst, 2, 0), 0xFF00FE00u);
    EXPECT_EQ(PixelAt(dst, 3, 0), 0xFF00FE00u);

    // A tinted fast stretch draws nothing.
    Fill(dst, 4, 1, 0xFF000000);
    // An alpha of 254 is the smallest step away from white, and it is already enough to count as a
    // tint.
    dst.StretchBlt(&src, Rect(0, 0, 4, 1), Rect(0, 0, 2, 1), Rect(0, 0, 4, 1),
                   Color(255, 255, 255, 254), DrawMode::Normal, true);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(PixelAt(dst, x, 0), 0xFF000000u);

    // A filtered stretch at the same size gives 254 for 255, and ignores a tint.
    MemoryImage white(nullptr);
    Fill(white, 3, 3, 0xFFFFFFFF);
    for (Color tint : {Color::White, Color(255, 0, 0, 128)}) {
        Fill(dst, 3, 3, 0xFF000000);
        dst.StretchBlt(&white, Rect(0, 0, 3, 3), Rect(0, 0, 3, 3), Rect(0, 0, 3, 3), tint,
                       DrawMode::Normal, false);
        // The middle pixel is checked because it has white neighbours on every side, so no edge of
        // the source can affect the filter.
        EXPECT_EQ(PixelAt(dst, 1, 1), 0xFFFEFEFEu);
    }
}

TEST(MemoryImageTransformTest, StretchOfSourceReachingOutsideStaysInside)
{
    std::mt19937 rng(32);
    MemoryImage src(nullptr);
    ref::Load(src, ref::RandomImage(rng, 6, 5));
    for (bool fast : {true, false})
        for (Rect sr : {Rect(-4, -3, 8, 8), Rect(3, 2, 9, 9), Rect(5, 4, 1, 1)}) {
            MemoryImage dst(nullptr);
            Fill(dst, 20, 20, 0xFF000000);
            // The clip is far larger than the 20 by 20 target, so StretchBlt has to limit itself
            // to the image. Index 400 is the word straight after the last pixel.
            dst.StretchBlt(&src, Rect(-5, -5, 40, 30), sr, Rect(-100, -100, 500, 500),
                           Color::White, DrawMode::Normal, fast);
            EXPECT_EQ(dst.GetPixels()[400], MemoryImage::kSentinel);
        }
}

TEST(MemoryImageTransformTest, NearestStretchOfAreasReachingOutsideMatchesReference)
{
    // Columns and rows outside the source are left as they are, on each side, at odd widths,
    // magnified (rows sharing their samples) and shrunk, and from the target itself.
    struct Case {
        Rect dest, src;
    } cases[] = {
        {{0, 0, 37, 29}, {-4, -3, 12, 9}}, {{3, 1, 21, 30}, {3, 2, 9, 9}}, {{-5, -2, 40, 33}, {-2, 0, 11, 5}},
        {{1, 1, 9, 7}, {-3, -1, 14, 12}},  {{0, 0, 33, 31}, {5, 4, 1, 1}}, {{2, 0, 17, 31}, {0, 0, 6, 31}},
    };
    for (int level : {2, 1, 0}) {
        PixelRows::SetSimdLevel(level);
        std::mt19937 rng(33);
        for (const Case& c : cases)
            for (bool self : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "level " << level << " self " << self << " dest "
                                                  << c.dest.mX << "," << c.dest.mY << " src " << c.src.mX
                                                  << "," << c.src.mY);
                const ref::Img srcPx = ref::RandomImage(rng, 7, 6);
                ref::Img dstPx = ref::RandomImage(rng, 35, 31);
                MemoryImage src(nullptr), dst(nullptr);
                ref::Load(src, srcPx);
                ref::Load(dst, dstPx);
                const Rect clip(0, 0, 35, 31);
                // When self is set the image is both source and target, so pixels written early in
                // the stretch can be sampled again later. The order of reading and writing then
                // becomes part of the result.
                dst.StretchBlt(self ? &dst : &src, c.dest, c.src, clip, Color::White, DrawMode::Normal, true);
                RectD area;
                Rect dc;
                ASSERT_TRUE(MemoryImage::ComputeStretchBltRects(c.src, clip, c.dest, area, dc));
                // From itself, each sample is read just before its pixel is written, as the
                // reference reads and writes one picture in place.
                ref::StretchNearest(dstPx, self ? dstPx : srcPx, dc, area);
                EXPECT_EQ(ref::Read(dst).px, dstPx.px);
                EXPECT_EQ(dst.GetPixels()[35 * 31], MemoryImage::kSentinel);
            }
    }
    PixelRows::SetSimdEnabled(true);
}

TEST(MemoryImageTransformTest, RotatedBltMatchesReference)
{
    // The eight- and four-pixel spans and the plain ones against the same reference.
    for (int level : {2, 1, 0}) {
    SCOPED_TRACE(level == 2 ? "eight-pixel spans" : level == 1 ? "four-pixel spans" : "plain spans");
    PixelRows::SetSimdLevel(level);
    std::mt19937 rng(33);
    // The range goes a little beyond a full turn (about 6.28) in both directions, so angles
    // outside the usual range are drawn too.
    std::uniform_real_distribution<double> angle(-7, 7);
    std::uniform_real_distribution<float> pos(-15, 40), centre(-5, 20);
    std::uniform_int_distribution<int> coin(0, 1), kind(0, 4);
    int drawn = 0;
    // The reference counts samples that fall outside the source rectangle. The counter is global,
    // so it is reset for each level before the check at the end of the loop.
    ref::gRotatedOutside = 0;
    for (int trial = 0; trial < 600; ++trial) {
        const int sw = 21, sh = 15, dw = 40, dh = 32;
        ref::Img srcPx = ref::RandomImage(rng, sw, sh);
        ref::Img dstPx = ref::RandomImage(rng, dw, dh);
        MemoryImage src(nullptr), dst(nullptr);
        ref::Load(src, srcPx);
        ref::Load(dst, dstPx);
        // The rectangle is picked for an area 3 smaller each way and then widened by 3. It still
        // fits the 21 by 15 source and is not reduced to a sliver that a rotated span would hardly
        // meet.
        Rect sr = ref::RandomRectIn(rng, sw - 3, sh - 3);
        sr.mWidth += 3;
        sr.mHeight += 3;
        Rect clip = coin(rng) ? Rect(0, 0, dw, dh) : ref::RandomRectIn(rng, dw, dh);
        double a = angle(rng);
        switch (kind(rng)) { // the axis-aligned angles take the du = 0 or dv = 0 paths
        case 0: a = 0; break;
        // Whole quarter turns from -4 to 4, so the same direction is reached through different
        // angles, among them full turns whose sine is not exactly 0 in floating point.
        case 1: a = M_PI / 2 * std::uniform_int_distribution<int>(-4, 4)(rng); break;
        default: break;
        }
        float x = pos(rng), y = pos(rng);
        // Random floats are hardly ever whole numbers, so about half the trials are rounded down
        // to test positions that fall exactly on the pixel grid.
        if (coin(rng)) {
            x = std::floor(x);
            y = std::floor(y);
        }
        float cx = centre(rng), cy = centre(rng);
        Color col = ref::RandomColor(rng);
        int mode = coin(rng);
        dst.BltRotated(&src, x, y, sr, clip, col, DrawMode(mode), a, cx, cy);
        // Comparing the reference's checksum before and after its draw tells whether the trial
        // changed a pixel. The total shows that enough of the 600 trials drew something.
        uint32_t before = ref::Checksum(dstPx) & 0xFFFFFFFF;
        ref::BltRotated(dstPx, srcPx, x, y, sr, clip, col, mode, a, cx, cy);
        drawn += (ref::Checksum(dstPx) & 0xFFFFFFFF) != before;
        ASSERT_EQ(ref::Read(dst).px, dstPx.px) << "trial " << trial;
    }
    EXPECT_GT(drawn, 100);
    // The span formulas keep every sample inside the source rectangle.
    EXPECT_EQ(ref::gRotatedOutside, 0);
    }
    PixelRows::SetSimdEnabled(true);
}

TEST(MemoryImageTransformTest, TurnedRowsAtEveryLaneWidthMatchTheReference)
{
    // Source widths around the four- and eight-pixel groups, unturned (every pixel the source
    // touches, edges included), a quarter and half turn and arbitrary angles, clipped or not,
    // each blend, direct and palette sources, onto opaque and translucent pixels.
    const int widths[] = {2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 24, 31, 33};
    const double angles[] = {0.0, M_PI / 2, -M_PI / 2, M_PI, 0.3, -2.2, 1.0};
    // The tints cover white, colour alone, alpha alone, and an alpha of 0. The last two entries
    // repeat white and a full tint in the other draw mode.
    const struct {
        Color color;
        int mode;
    } blends[] = {
        {Color::White, 0},          {Color(200, 90, 30, 255), 0}, {Color(255, 255, 255, 140), 0},
        {Color(10, 250, 128, 0), 0}, {Color::White, 1},           {Color(200, 90, 30, 170), 1},
    };
    for (int level : {2, 1, 0}) {
        PixelRows::SetSimdLevel(level);
        std::mt19937 rng(36);
        std::uniform_real_distribution<float> frac(0, 1);
        for (int w : widths)
            for (double a : angles)
                for (const auto& blend : blends)
                    for (bool palette : {false, true})
                        for (bool opaque : {true, false}) {
                            SCOPED_TRACE(::testing::Message() << "level " << level << " width " << w << " angle " << a
                                                              << " colour " << blend.color.mRed << ","
                                                              << blend.color.mAlpha << " mode " << blend.mode
                                                              << " palette " << palette << " opaque " << opaque);
                            // The source is one pixel larger on each side than the rectangle drawn
                            // from it. That border holds random colours, so a span reading one
                            // pixel too far tends to change the result instead of going unnoticed.
                            const int sw = w + 2, sh = 9, dw = 48, dh = 40;
                            ref::Img srcPx = ref::RandomImage(rng, sw, sh);
                            if (palette) // few enough colours for a palette
                                for (uint32_t& p : srcPx.px)
                                    p = ((p >> 30) * 85) << 24 | ((p >> 4) & 0x030303) * 0x3F;
                            ref::Img dstPx = ref::RandomImage(rng, dw, dh);
                            if (opaque)
                                for (uint32_t& p : dstPx.px)
                                    p |= 0xFF000000;
                            MemoryImage src(nullptr), dst(nullptr);
                            ref::Load(src, srcPx);
                            if (palette) {
                                ASSERT_TRUE(src.ConvertToPalette());
                            }
                            ref::Load(dst, dstPx);
                            const Rect sr(1, 1, w, sh - 2);
                            const Rect clip = rng() % 3 == 0 ? Rect(5, 3, 30, 25) : Rect(0, 0, dw, dh);
                            // About half the columns start on a whole pixel, while the rows get a
                            // random fraction, so the upper and lower edges usually carry partial
                            // weight.
                            const float x = 8 + (rng() % 2 ? frac(rng) : 0.0f), y = 6 + frac(rng);
                            // The centre is the middle of the w by 7 rectangle, so it turns in
                            // place. The widest strip turned upright reaches above the target: its
                            // middle lies near row 10 and it extends 16.5 rows each way.
                            const float cx = float(w) / 2, cy = 3.5f;
                            dst.BltRotated(&src, x, y, sr, clip, blend.color, DrawMode(blend.mode), a, cx, cy);
                            ref::BltRotated(dstPx, srcPx, x, y, sr, clip, blend.color, blend.mode, a, cx, cy);
                            ASSERT_EQ(ref::Read(dst).px, dstPx.px);
                        }
    }
    PixelRows::SetSimdEnabled(true);
}

TEST(MemoryImageTransformTest, UnturnedPlainRowsOfSpriteRunsMatchTheReference)
{
    // Unturned plain blits of long rows, which draw two lane groups at a time onto opaque pixels:
    // sources of runs of clear, opaque and partial pixels (whole groups of weight 0 among them),
    // widths around one and two groups of each lane width, fractional positions, clips cutting
    // the rows, onto opaque pixels with translucent ones here and there (where the pairs stop and
    // start again) or none.
    const int widths[] = {1, 2, 7, 8, 9, 15, 16, 17, 18, 31, 32, 33, 47, 64};
    const float offsets[] = {0.0f, 0.25f, 0.5f, 0.9f};
    // The sprite starts at column 9. The first clip leaves it whole, the second ends the wide ones
    // after column 46, and the third begins at 13 and so cuts off the first 4 columns.
    const Rect clips[] = {Rect(0, 0, 80, 14), Rect(6, 2, 41, 9), Rect(13, 0, 67, 14)};
    for (int level : {2, 1, 0}) {
        PixelRows::SetSimdLevel(level);
        std::mt19937 rng(52);
        std::uniform_int_distribution<int> kind(0, 2), run(1, 24), gap(3, 40);
        std::uniform_int_distribution<uint32_t> any(0, 0xFFFFFFFF);
        for (int w : widths)
            for (float fx : offsets)
                for (const Rect& clip : clips)
                    for (bool holes : {false, true}) {
                        SCOPED_TRACE(::testing::Message() << "level " << level << " width " << w << " x " << fx
                                                          << " clip " << clip.mX << "," << clip.mWidth
                                                          << " holes " << holes);
                        ref::Img srcPx(w, 7);
                        // The inner loop moves i forward and a run is at least 1 long, so the
                        // outer loop needs no step of its own. Runs may continue from one row into
                        // the next.
                        for (size_t i = 0; i < srcPx.px.size();) {
                            const int k = kind(rng);
                            for (int n = run(rng); n > 0 && i < srcPx.px.size(); --n, ++i) {
                                const uint32_t v = any(rng);
                                // Kind 0 clears only the alpha and keeps a random colour, so a
                                // clear pixel that was drawn by mistake would show. Kind 1 is
                                // opaque, and kind 2 keeps whatever alpha came up.
                                srcPx.px[i] = k == 0 ? v & 0xFFFFFF : k == 1 ? v | 0xFF000000 : v;
                            }
                        }
                        ref::Img dstPx = ref::RandomImage(rng, 80, 14);
                        for (size_t i = 0; i < dstPx.px.size(); ++i)
                            dstPx.px[i] |= 0xFF000000;
                        // Clearing the top bit lowers the alpha from 255 to 127 at intervals of 3
                        // to 40 pixels, so that stretches of opaque target pixels of many lengths
                        // lie between the translucent ones.
                        if (holes)
                            for (size_t i = size_t(gap(rng)); i < dstPx.px.size(); i += size_t(gap(rng)))
                                dstPx.px[i] &= 0x7FFFFFFF;
                        MemoryImage src(nullptr), dst(nullptr);
                        ref::Load(src, srcPx);
                        ref::Load(dst, dstPx);
                        const Rect sr(0, 0, w, 7);
                        // The row fraction is half the column fraction, so the two differ whenever
                        // fx is not 0. A mix-up of horizontal and vertical weights would then
                        // show.
                        const float x = 9 + fx, y = 3 + fx / 2;
                        dst.BltRotated(&src, x, y, sr, clip, Color::White, DrawMode::Normal, 0, 0, 0);
                        ref::BltRotated(dstPx, srcPx, x, y, sr, clip, Color::White, 0, 0, 0, 0);
                        ASSERT_EQ(ref::Read(dst).px, dstPx.px);
                    }
    }
    PixelRows::SetSimdEnabled(true);
}

TEST(MemoryImageTransformTest, BltFloatDrawsEverySourceColumnAndRow)
{
    MemoryImage src(nullptr);
    Fill(src, 10, 10, 0xFFFFFFFF);
    // Bilinear weights of an opaque white texel sum to 254: 254 * 255 >> 8 = 253. At a half
    // position the outer columns or rows carry half the weight, 127: 127 * 255 >> 8 = 126.
    struct Case {
        float x, y;
        Rect box; // the pixels drawn
        Rect full; // those of them at full weight
    };
    // In the second case 10 columns starting at 3.5 touch the 11 columns 3 to 13, and the first
    // and last of them are half covered. In the fourth the sprite spans -2.5 to 7.5, so its left
    // edge is cut away and only column 7 has half weight.
    const Case cases[] = {
        {3.0f, 4.0f, Rect(3, 4, 10, 10), Rect(3, 4, 10, 10)},
        {3.5f, 4.0f, Rect(3, 4, 11, 10), Rect(4, 4, 9, 10)},
        {3.0f, 4.5f, Rect(3, 4, 10, 11), Rect(3, 5, 10, 9)},
        {-2.5f, 14.0f, Rect(0, 14, 8, 6), Rect(0, 14, 7, 6)}, // clipped by the target
    };
    for (const Case& c : cases) {
        MemoryImage dst(nullptr);
        Fill(dst, 20, 20, 0xFF000000);
        dst.BltFloat(&src, c.x, c.y, Rect(0, 0, 10, 10), Rect(0, 0, 20, 20), Color::White,
                     DrawMode::Normal);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                // The full rectangle lies inside the box, so it has to be tested first. 0xFD is
                // the 253 and 0x7E the 126 worked out above.
                const uint32_t expect = Covers(c.full, x, y) ? 0xFFFDFDFDu
                                        : Covers(c.box, x, y) ? 0xFF7E7E7Eu
                                                               : 0xFF000000u;
                ASSERT_EQ(PixelAt(dst, x, y), expect) << c.x << "," << c.y << ": " << x << "," << y;
            }
    }

    MemoryImage dst(nullptr);
    Fill(dst, 20, 20, 0xFF000000);
    uint32_t count = dst.mChangeCount;
    // A blit that lies wholly outside the target must not count as a change, because a change
    // drops the image's caches.
    dst.BltFloat(&src, 30, 30, Rect(0, 0, 10, 10), Rect(0, 0, 20, 20), Color::White,
                 DrawMode::Normal);
    EXPECT_EQ(dst.mChangeCount, count);
}

TEST(MemoryImageTransformTest, FloatBlitsSideBySideLeaveNoSeam)
{
    // Two copies of an opaque strip meeting at a fractional position cover the seam column.
    MemoryImage src(nullptr);
    Fill(src, 8, 2, 0xFFFFFFFF);
    for (float x : {0.0f, 0.25f, 0.5f, 0.75f}) {
        MemoryImage dst(nullptr);
        Fill(dst, 20, 2, 0xFF000000);
        dst.BltFloat(&src, x, 0, Rect(0, 0, 8, 2), Rect(0, 0, 20, 2), Color::White,
                     DrawMode::Normal);
        dst.BltFloat(&src, x + 8, 0, Rect(0, 0, 8, 2), Rect(0, 0, 20, 2), Color::White,
                     DrawMode::Normal);
        // At x = 0.5 the first strip leaves 126 in column 8, just under the limit of 0x80. The
        // second adds its own half weight over that and brings it to about 189, so losing either
        // edge fails the test. Columns 0 and 16 are left out because only one strip reaches them,
        // at times with part of its weight.
        for (int i = 1; i < 16; ++i)
            EXPECT_GE(PixelAt(dst, i, 0) & 0xFF, 0x80u) << x << ": " << i;
    }
}

TEST(MemoryImageTransformTest, RotatedSourceRectangleOutsideSourceIsNotRead)
{
    std::mt19937 rng(34);
    MemoryImage src(nullptr);
    ref::Load(src, ref::RandomImage(rng, 8, 8));
    // The rectangles pass the 8 by 8 source at the top left, at the bottom right, and on the left
    // and right at once. The clip is larger than the target too, so both limits must come from the
    // images themselves.
    for (Rect sr : {Rect(-5, -5, 10, 10), Rect(4, 4, 10, 10), Rect(-3, 2, 20, 3)})
        for (double a : {0.0, 0.7, -2.2, M_PI}) {
            MemoryImage dst(nullptr);
            Fill(dst, 24, 24, 0xFF000000);
            dst.BltRotated(&src, 6, 6, sr, Rect(-50, -50, 200, 200), Color(9, 99, 199, 200),
                           DrawMode::Normal, a, 5, 5);
            EXPECT_EQ(dst.GetPixels()[24 * 24], MemoryImage::kSentinel);
        }
}

TEST(MemoryImageTransformTest, TransformedBltHandsTheTargetFormat)
{
    // A half-transparent source over a transparent target: a 0x8888 target blends its alpha,
    // a target declared opaque is written with alpha 255.
    MemoryImage src(nullptr);
    Fill(src, 8, 8, 0x80FF0000);
    Matrix3x3 identity;
    for (bool opaque : {false, true}) {
        MemoryImage dst(nullptr);
        Fill(dst, 16, 16, 0x00000000);
        // Forcing both alpha flags to false is what declares the target opaque:
        // GetTargetPixelFormat then answers RGB888, although the stored pixels have alpha 0.
        if (opaque)
            dst.ForceAlphaFlags(false, false);
        EXPECT_EQ(dst.GetTargetPixelFormat(),
                  opaque ? RasterPixelFormat::RGB888 : RasterPixelFormat::ARGB8888);
        // One transformed blit must raise the change count by exactly one.
        uint32_t count = dst.mChangeCount;
        dst.BltTransformed(&src, 8, 8, identity, Rect(0, 0, 16, 16), Color::White,
                           DrawMode::Normal, Rect(0, 0, 8, 8), false);
        EXPECT_EQ(dst.mChangeCount, count + 1);
        uint32_t centre = PixelAt(dst, 8, 8);
        if (opaque)
            EXPECT_EQ(centre >> 24, 255u);
        else
            EXPECT_LT(centre >> 24, 255u);
        EXPECT_NE(centre & 0xFF0000, 0u);
        EXPECT_EQ(PixelAt(dst, 1, 1), 0u); // outside the quad
        EXPECT_EQ(dst.GetPixels()[256], MemoryImage::kSentinel);
    }
}

TEST(MemoryImageTransformTest, TexturedTrianglesWithoutVertexColoursUseTheTexture)
{
    MemoryImage src(nullptr);
    Fill(src, 4, 4, 0xFF00FF00);
    MemoryImage dst(nullptr);
    Fill(dst, 16, 16, 0xFF000000);
    // A vertex lists x, y, u, v and colour. The triangle covers the half of the target nearest the
    // origin, so (3, 3) is inside it. A colour of 0 in the vertices means that they carry none and
    // the texture is used as it is.
    TexVertex tri[1][3] = {{{0, 0, 0, 0, 0}, {16, 0, 1, 0, 0}, {0, 16, 0, 1, 0}}};
    dst.DrawTexturedTriangles(&src, tri, 1, Rect(0, 0, 16, 16), Color::White, DrawMode::Normal,
                              0, 0, false);
    EXPECT_EQ(PixelAt(dst, 3, 3) & 0xFFFF00, 0x00FF00u);

    // Vertex colours on: a black vertex colour darkens the texture.
    Fill(dst, 16, 16, 0xFF000000);
    for (TexVertex& v : tri[0])
        v.color = 0xFF000000;
    dst.DrawTexturedTriangles(&src, tri, 1, Rect(0, 0, 16, 16), Color::White, DrawMode::Normal,
                              0, 0, false);
    EXPECT_EQ(PixelAt(dst, 3, 3) & 0xFFFF00, 0u);

    // The translation moves the triangle; a clip past the image is kept inside it.
    Fill(dst, 16, 16, 0xFF000000);
    // The vertices still hold opaque black from the draw before. With that left in place the moved
    // triangle would be black, and the check for green at (10, 10) would fail.
    for (TexVertex& v : tri[0])
        v.color = 0;
    // Moved by 8 each way, the triangle has its corner at (8, 8), so (10, 10) is inside it and (3,
    // 3) keeps the black background.
    dst.DrawTexturedTriangles(&src, tri, 1, Rect(-10, -10, 100, 100), Color::White,
                              DrawMode::Normal, 8, 8, false);
    EXPECT_EQ(PixelAt(dst, 3, 3), 0xFF000000u);
    EXPECT_NE(PixelAt(dst, 10, 10) & 0xFF00, 0u);
    EXPECT_EQ(dst.GetPixels()[256], MemoryImage::kSentinel);
}

TEST(MemoryImageTransformTest, GoldenScene)
{
    // Each width of the row loops and the plain ones.
    for (int level : {2, 1, 0}) {
        SCOPED_TRACE(level == 2 ? "eight-pixel rows" : level == 1 ? "four-pixel rows" : "plain rows");
        PixelRows::SetSimdLevel(level);
        std::mt19937 rng(35);
        MemoryImage screen(nullptr);
        Fill(screen, 96, 72, 0xFF102030);
        MemoryImage sprite(nullptr);
        ref::Load(sprite, ref::RandomImage(rng, 20, 14));
        // Each draw by the image and by the reference.
        ref::Img want = ref::Read(screen);
        const ref::Img spritePx = ref::Read(sprite);
        const Rect clip(0, 0, 96, 72);
        for (int i = 0; i < 10; ++i) {
            const Color tint = i % 2 ? Color(255, 200, 100, 190) : Color::White;
            screen.BltRotated(&sprite, 10.0f + i * 7.3f, 8.0f + i * 5.1f, Rect(0, 0, 20, 14), clip, tint,
                              DrawMode(i % 3 == 1), i * 0.61, 10, 7);
            ref::BltRotated(want, spritePx, 10.0f + i * 7.3f, 8.0f + i * 5.1f, Rect(0, 0, 20, 14), clip, tint,
                            i % 3 == 1, i * 0.61, 10, 7);
            // The first rectangle starts at column -5 and the last spans columns 76 to 115 and
            // rows 49 to 75, so the 96 by 72 screen cuts both. The source offsets stay small
            // enough (3 + 14 and 2 + 10) to keep within the 20 by 14 sprite.
            const Rect dest(i * 9 - 5, 40 + i, 13 + i * 3, 9 + i * 2), source(i % 4, i % 3, 14, 10);
            const bool fast = i % 2 == 0;
            screen.StretchBlt(&sprite, dest, source, clip, Color::White, DrawMode::Normal, fast);
            RectD area;
            Rect dc;
            if (MemoryImage::ComputeStretchBltRects(source, clip, dest, area, dc) && dc.mWidth > 0 && dc.mHeight > 0) {
                if (fast)
                    ref::StretchNearest(want, spritePx, dc, area);
                else
                    ref::StretchFiltered(want, spritePx, dc, area);
            }
        }
        // The first sprite is unrotated and so reaches its source's edge columns and last row. The
        // checksum notices any change; the reference says whether the change is right.
        EXPECT_EQ(ref::Checksum(ref::Read(screen)), 17844506885295981688ull);
        EXPECT_TRUE(SamePixels(ref::Read(screen).px, want.px, want.w));
    }
    PixelRows::SetSimdEnabled(true);
}
