/*
 * Draws fills, coverage spans and lines into a MemoryImage and compares the stored pixels exactly.
 * The randomised tests start the image and a plain reference picture from the same pixels, run the
 * matching operation on both and compare; fixed seeds make a failing trial repeatable. The small
 * cases assert exact words that follow from the blend formulas. Shapes reaching past the edge are
 * checked through the sentinel word behind the last pixel, which an overrun would change. The last
 * test draws one scene at three SIMD levels and has to switch SIMD back on when done.
 */
#include <random>

#include <gtest/gtest.h>

#include "MemoryImageReference.h"
#include "support/Images.h"
#include "support/PixelCompare.h"
#include "graphics/MemoryImage.h"
#include "graphics/PixelRows.h"

using namespace Vrim;

namespace {

// Pairs the image under test with the picture it should hold. Both start from the same pixels, so
// a test must apply its operation to image and to expected before calling Check.
struct Canvas {
    MemoryImage image{nullptr};
    ref::Img expected;
    explicit Canvas(const ref::Img& start) : expected(start) { ref::Load(image, start); }
    void Check(const char* what, int trial)
    {
        // A failed ASSERT returns from Check alone, so the caller's trial loop carries on with the
        // next trial.
        ref::Img got = ref::Read(image);
        ASSERT_EQ(got.px, expected.px) << what << " trial " << trial;
        // The index is width times height, one past the last pixel, where a row loop that writes
        // too far would land.
        ASSERT_EQ(image.GetPixels()[got.px.size()], MemoryImage::kSentinel);
    }
};

} // namespace

TEST(MemoryImageFillTest, FillRectMatchesReference)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 300; ++trial) {
        Canvas c(ref::RandomImage(rng, 23, 17));
        Rect r = ref::RandomRectIn(rng, 23, 17);
        Color col = ref::RandomColor(rng);
        // Trials 0, 3, 6 and so on are additive, yet the reference fill takes no mode: a filled
        // rectangle has to come out the same in both.
        DrawMode mode = trial % 3 ? DrawMode::Normal : DrawMode::Additive;
        c.image.FillRect(r, col, mode);
        ref::FillRect(c.expected, r, col);
        c.Check("FillRect", trial);
    }
}

TEST(MemoryImageFillTest, FillRectCases)
{
    MemoryImage image(nullptr);
    image.Create(2, 1);
    uint32_t px[2] = {0xFFFFFFFF, 0x00000000};
    image.SetPixels(px, 2, 1, true);
    image.FillRect(Rect(0, 0, 2, 1), Color(0, 0, 0, 128), DrawMode::Normal);
    // outA 255, f 128 over white; over a transparent pixel outA 128, f 255.
    EXPECT_EQ(PixelAt(image, 0, 0), 0xFF7F7F7Fu);
    EXPECT_EQ(PixelAt(image, 1, 0), 0x80000000u);

    // An opaque fill stores the colour exactly, even in additive mode: 10, 20, 30 become 0A, 14,
    // 1E without the loss of a 255/256 weight.
    image.FillRect(Rect(0, 0, 2, 1), Color(10, 20, 30, 255), DrawMode::Additive);
    EXPECT_EQ(PixelAt(image, 1, 0), 0xFF0A141Eu);

    image.ClearRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(PixelAt(image, 0, 0), 0u);
    // Alpha 0 over a cleared pixel gives a result alpha of 0, which the blend would divide by; the
    // pixel has to stay as it is.
    image.FillRect(Rect(0, 0, 1, 1), Color(200, 200, 200, 0), DrawMode::Normal);
    EXPECT_EQ(PixelAt(image, 0, 0), 0u);
}

TEST(MemoryImageFillTest, RectanglesReachingOutsideStayInside)
{
    // A negative-size DrawRect puts one of its fills above the image.
    MemoryImage image(nullptr);
    image.Create(8, 8);
    image.ClearPixels();
    image.DrawRect(Rect(2, 2, 3, -5), Color(255, 0, 0), DrawMode::Normal);
    // Rows -4 to -2 lie wholly above the image, so this fill must draw nothing.
    image.FillRect(Rect(-4, -4, 100, 3), Color(0, 255, 0), DrawMode::Normal);
    image.FillRect(Rect(6, 6, 10, 10), Color(0, 0, 255, 128), DrawMode::Normal);
    // Clears row 7 after the blue fill has touched columns 6 and 7 of it, so the zero expected at
    // (7, 7) shows that the clipped clear ran.
    image.ClearRect(Rect(-10, 7, 30, 30));
    const uint32_t* p = image.GetPixels();
    EXPECT_EQ(p[64], MemoryImage::kSentinel);
    EXPECT_EQ(p[2 * 8 + 2], 0xFFFF0000u); // the top edge, inside, is drawn
    EXPECT_EQ(p[7 * 8 + 7], 0u);
    EXPECT_EQ(p[6 * 8 + 7], 0x800000FEu); // f = 255 weights the source by 255/256
}

TEST(MemoryImageFillTest, FillSpansCoverageMatchesReference)
{
    std::mt19937 rng(12);
    for (int trial = 0; trial < 200; ++trial) {
        Canvas c(ref::RandomImage(rng, 20, 12));
        const int covX = 3, covY = 2, pitch = 40;
        // The coverage map has its own origin at image pixel (3, 2) and a pitch wider than the
        // image, so mixing up either one with the image's values shows.
        std::vector<uint8_t> coverage(size_t(pitch) * 20);
        std::uniform_int_distribution<int> byte(0, 255), pick(0, 3);
        for (uint8_t& b : coverage)
            b = uint8_t(pick(rng) == 0 ? 0 : pick(rng) == 1 ? 255 : byte(rng));
        std::vector<Span> spans;
        std::uniform_int_distribution<int> ys(covY, 11), xs(covX, 19);
        for (int i = 0; i < 6; ++i) {
            int x = xs(rng);
            // The width is limited to what is left of the 20 columns and may be 0, which covers
            // empty spans. Spans can overlap, so the reference must blend them in list order.
            spans.push_back({ys(rng), x, std::uniform_int_distribution<int>(0, 20 - x)(rng)});
        }
        Color col = ref::RandomColor(rng);
        // The mode is additive, but the expected pixels below use the ordinary composite blend:
        // coverage spans do not add.
        c.image.FillSpansCoverage(spans.data(), int(spans.size()), col, DrawMode::Additive,
                                  coverage.data(), covX, covY, pitch, 0);
        for (const Span& s : spans)
            for (int x = s.x; x < s.x + s.width; ++x) {
                int cov = coverage[size_t((s.y - covY) * pitch + x - covX)];
                // Using cov + 1 lets full coverage keep the alpha, 255 * 256 >> 8 = 255, while
                // coverage 0 gives 0 for any alpha. Alpha 100 at coverage 128 gives 12900 >> 8 =
                // 50.
                int w = (col.mAlpha * (cov + 1)) >> 8;
                if (w > 0)
                    c.expected.at(x, s.y) =
                        ref::Composite(c.expected.at(x, s.y), col.mRed, col.mGreen, col.mBlue, w);
            }
        c.Check("FillSpansCoverage", trial);
    }
}

TEST(MemoryImageFillTest, CoverageZeroLeavesPixel)
{
    MemoryImage image(nullptr);
    image.Create(3, 1);
    image.ClearPixels();
    const uint8_t cov[3] = {255, 0, 255};
    const Span span{0, 0, 3};
    // Full coverage of opaque white still goes through the blend, so 255 * 255 >> 8 stores 254,
    // where FillRect would store 255.
    image.FillSpansCoverage(&span, 1, Color(255, 255, 255, 255), DrawMode::Normal, cov, 0, 0, 3, 0);
    EXPECT_EQ(PixelAt(image, 0, 0), 0xFFFEFEFEu);
    EXPECT_EQ(PixelAt(image, 1, 0), 0u);
    EXPECT_EQ(PixelAt(image, 2, 0), 0xFFFEFEFEu);
}

TEST(MemoryImageFillTest, LinesMatchReference)
{
    std::mt19937 rng(13);
    // The upper bounds stay just under 31 and 21, so truncated ends fall on the last column and
    // row at most. The reference does not clip and relies on that.
    std::uniform_real_distribution<double> xs(0, 30.999), ys(0, 20.999);
    std::uniform_int_distribution<int> whole(0, 3);
    for (int trial = 0; trial < 600; ++trial) {
        Canvas c(ref::RandomImage(rng, 31, 21));
        double x1 = xs(rng), y1 = ys(rng), x2 = xs(rng), y2 = ys(rng);
        switch (whole(rng)) { // whole coordinates and straight lines too
        case 0: x1 = int(x1); y1 = int(y1); x2 = int(x2); y2 = int(y2); break;
        case 1: y2 = y1; break;
        case 2: x2 = x1; break;
        default: break;
        }
        Color col = ref::RandomColor(rng);
        // Mode 2 is neither normal nor additive: the reference leaves a sloped line undrawn for it
        // but still fills a straight one.
        int mode = trial % 5 == 4 ? 2 : trial % 2;
        bool aa = trial % 3 == 0;
        if (aa) {
            c.image.DrawLineAntiAliased(x1, y1, x2, y2, col, DrawMode(mode));
            // For a sloped anti-aliased line in mode 1 or 2 the expected picture stays untouched,
            // so Check verifies that nothing was drawn.
            if (mode == 0 || x1 == x2 || y1 == y2) {
                if (mode == 0)
                    ref::DrawLineAA(c.expected, x1, y1, x2, y2, col);
                else if (mode == 1)
                    ref::DrawLine(c.expected, x1, y1, x2, y2, col, 1);
                else
                    ref::DrawLine(c.expected, x1, y1, x2, y2, col, 2);
            }
        } else {
            c.image.DrawLine(x1, y1, x2, y2, col, DrawMode(mode));
            ref::DrawLine(c.expected, x1, y1, x2, y2, col, mode);
        }
        c.Check(aa ? "DrawLineAntiAliased" : "DrawLine", trial);
    }
}

TEST(MemoryImageFillTest, LineCases)
{
    MemoryImage image(nullptr);
    image.Create(12, 6);
    image.ClearPixels();
    image.DrawLine(0, 0, 10, 3, Color::White, DrawMode::Normal);
    int lit = 0;
    for (int i = 0; i < 72; ++i)
        if (image.GetPixels()[i]) {
            ++lit;
            // An opaque white sloped line stores 254 in its colour channels.
            EXPECT_EQ(image.GetPixels()[i], 0xFFFEFEFEu);
        }
    // The line is wider than high, so it lights one pixel in each column from 0 to 10.
    EXPECT_EQ(lit, 11);
    EXPECT_EQ(PixelAt(image, 10, 3), 0xFFFEFEFEu);

    image.ClearPixels();
    // Fractional ends are truncated and both are included: 2.5 to 7.9 covers columns 2 to 7.
    image.DrawLine(2.5, 4, 7.9, 4, Color(1, 2, 3), DrawMode::Normal);
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(PixelAt(image, x, 4), x >= 2 && x <= 7 ? 0xFF010203u : 0u) << x;

    // An additive sloped anti-aliased line draws nothing but still counts as a change.
    image.ClearPixels();
    uint32_t count = image.mChangeCount;
    image.DrawLineAntiAliased(1, 1, 9, 4, Color::White, DrawMode::Additive);
    EXPECT_EQ(image.mChangeCount, count + 1);
    for (int i = 0; i < 72; ++i)
        ASSERT_EQ(image.GetPixels()[i], 0u);
}

TEST(MemoryImageFillTest, AntiAliasedLineOnBottomRowStaysInside)
{
    for (int w : {5, 9, 16}) {
        MemoryImage image(nullptr);
        image.Create(w, 3);
        image.ClearPixels();
        // Both ends truncate to row 2, the last one, so the lower neighbour that shares the light
        // would be in row 3, outside.
        image.DrawLineAntiAliased(0.5, 2.2, w - 0.5, 2.9, Color::White, DrawMode::Normal);
        // This steep line ends in the last column, where the sideways neighbour would be outside.
        // The next line stays within column 0.
        image.DrawLineAntiAliased(w - 1.2, 0.1, w - 0.6, 2.9, Color::White, DrawMode::Normal);
        image.DrawLineAntiAliased(0.2, 0.1, 0.9, 2.9, Color::White, DrawMode::Normal);
        EXPECT_EQ(image.GetPixels()[w * 3], MemoryImage::kSentinel);
        // Guards against passing by drawing nothing at all.
        EXPECT_NE(PixelAt(image, 1, 2), 0u);
    }
}

TEST(MemoryImageFillTest, LinesReachingOutsideStayInside)
{
    MemoryImage image(nullptr);
    image.Create(8, 8);
    image.ClearPixels();
    // These lines enter or leave across the edges, some from right to left. The reference has no
    // clipping to compare with, so the sentinel is what is checked.
    const double lines[][4] = {{-5, -5, 50, 30}, {3.5, -20, 4.5, 40}, {12, 2, -9, 7.5},
                               {-3, 9, 11, -1}, {7.9, 7.9, 20.5, 8.5}};
    for (const auto& l : lines)
        for (DrawMode mode : {DrawMode::Normal, DrawMode::Additive}) {
            image.DrawLine(l[0], l[1], l[2], l[3], Color(200, 100, 50, 150), mode);
            image.DrawLineAntiAliased(l[0], l[1], l[2], l[3], Color::White, mode);
        }
    EXPECT_EQ(image.GetPixels()[64], MemoryImage::kSentinel);
}

TEST(MemoryImageFillTest, GoldenScene)
{
    // Each width of the row loops and the plain ones.
    for (int level : {2, 1, 0}) {
        SCOPED_TRACE(level == 2 ? "eight-pixel rows" : level == 1 ? "four-pixel rows" : "plain rows");
        PixelRows::SetSimdLevel(level);
        // Each operation drawn by the image and by the reference.
        MemoryImage image(nullptr);
        image.Create(64, 48);
        // The starting contents do not matter to the scene, because the first fill is opaque and
        // covers the whole image.
        ref::Img want = ref::Read(image);
        image.FillRect(Rect(0, 0, 64, 48), Color(20, 40, 60), DrawMode::Normal);
        ref::FillRect(want, Rect(0, 0, 64, 48), Color(20, 40, 60));
        image.FillRect(Rect(8, 6, 30, 20), Color(255, 128, 0, 100), DrawMode::Normal);
        ref::FillRect(want, Rect(8, 6, 30, 20), Color(255, 128, 0, 100));
        image.ClearRect(Rect(40, 30, 10, 10));
        ref::ClearRect(want, Rect(40, 30, 10, 10));
        image.FillRect(Rect(36, 26, 20, 20), Color(0, 200, 255, 77), DrawMode::Normal);
        ref::FillRect(want, Rect(36, 26, 20, 20), Color(0, 200, 255, 77));
        image.DrawRect(Rect(2, 2, 59, 43), Color::White, DrawMode::Normal);
        ref::DrawRect(want, Rect(2, 2, 59, 43), Color::White);
        for (int i = 0; i < 12; ++i) {
            // Steps of about 30 degrees send twelve lines of length 20 around the centre, covering
            // the slopes in each direction and switching between normal and additive.
            double a = i * 0.5236;
            Color c(i * 20, 255 - i * 20, 128, 90 + i * 13);
            image.DrawLine(32, 24, 32 + 20 * std::cos(a), 24 + 20 * std::sin(a), c,
                           DrawMode(i % 2));
            ref::DrawLine(want, 32, 24, 32 + 20 * std::cos(a), 24 + 20 * std::sin(a), c, i % 2);
            image.DrawLineAntiAliased(10.5 + i, 40.25, 30.75 + i * 2, 5.5, c, DrawMode::Normal);
            ref::DrawLineAA(want, 10.5 + i, 40.25, 30.75 + i * 2, 5.5, c);
        }
        // The checksum notices any change; the reference says whether the change is right.
        EXPECT_EQ(ref::Checksum(ref::Read(image)), 8686186472082130241ull);
        EXPECT_TRUE(SamePixels(ref::Read(image).px, want.px, want.w));
    }
    // The last pass leaves the plain rows selected. EXPECT failures do not return early, so this
    // line is still reached and later tests get SIMD back.
    PixelRows::SetSimdEnabled(true);
}
