/*
 * Checks SurfaceStretchBlt in two ways. A seeded random run draws into a surface with the tested
 * call and into a copy of it with ReferenceStretch, a slow per-pixel form of the same arithmetic,
 * then compares the two byte buffers. The other tests use tiny sources whose results can be worked
 * out by hand: doubling, a fractional start, mirroring, single-pixel blend rules and an area
 * larger than the source. Source holds what is drawn and lends it out through View, while Surface
 * packs the colours and owns the saturation tables.
 */
#include "display/SurfaceStretchBlt.h"

#include <gtest/gtest.h>

#include "SurfaceTestSupport.h"

using namespace Vrim;
using namespace surface_test;

namespace {

struct Source {
    int width, height;
    std::vector<uint32_t> data;    // display words, or the 256 table entries
    std::vector<uint8_t> indices;  // empty for direct pixels

    // The view borrows the vectors' storage, so this Source must outlive it and stay unchanged.
    // Null indices are what mark the pixels as direct.
    StretchSource View() const
    {
        StretchSource s;
        s.displayData = data.data();
        s.indices = indices.empty() ? nullptr : indices.data();
        s.width = width;
        s.height = height;
        return s;
    }
    uint32_t Sample(int col, int row) const
    {
        const size_t at = size_t(row) * width + col;
        return indices.empty() ? data[at] : data[indices[at]];
    }
};

Source MakeSource(const Surface& s, int w, int h, bool palette, std::mt19937& rng)
{
    Source src{w, h, {}, {}};
    if (palette) {
        for (int i = 0; i < 256; ++i)
            src.data.push_back(s.DisplayWord(RandomPixel(rng)));
        // The cast keeps the low 8 bits, so an index stays within the 256 entries pushed above.
        for (int i = 0; i < w * h; ++i)
            src.indices.push_back(uint8_t(rng()));
    } else {
        for (int i = 0; i < w * h; ++i)
            src.data.push_back(s.DisplayWord(RandomPixel(rng)));
    }
    return src;
}

// The formulas as written, one destination pixel at a time.
void ReferenceStretch(Surface& s, const Source& src, const Rect& dest, const RectD& area,
                      const Color& color, bool additive, bool mirrored)
{
    // Positions are 16.16 fixed point. A source width of 3 over 6 destination pixels gives du =
    // 32768, so pixel 3 reads column 98304 >> 16 = 1. The steps are cut, not rounded, so the last
    // sample cannot pass the end of the area.
    const int32_t us = int32_t(area.mX * 65536), vs = int32_t(area.mY * 65536);
    const int32_t du = int32_t(area.mWidth * 65536 / dest.mWidth);
    const int32_t dv = int32_t(area.mHeight * 65536 / dest.mHeight);
    const uint32_t masks[3] = {s.format.red, s.format.green, s.format.blue};
    const int shifts[3] = {s.channels.redShift, s.channels.greenShift, s.channels.blueShift};
    const uint32_t alpha = uint32_t(color.mAlpha);
    // The tint is scaled by its own alpha once, up front: red 200 at alpha 170 gives 200 * 170 /
    // 255 = 133.
    const uint32_t k[3] = {uint32_t(color.mRed) * alpha / 255, uint32_t(color.mGreen) * alpha / 255,
                           uint32_t(color.mBlue) * alpha / 255};
    // Only exact white takes the untinted formulas; white at alpha 254 goes through the tinted
    // ones with k = 254.
    const bool white = color == Color::White;
    for (int j = 0; j < dest.mHeight; ++j) {
        for (int i = 0; i < dest.mWidth; ++i) {
            // Mirroring reverses the walk through the source, not the destination: at width 3,
            // pixel 0 takes step 2.
            const int walk = mirrored ? dest.mWidth - 1 - i : i;
            const int col = int((int64_t(us) + int64_t(walk) * du) >> 16);
            const int row = int((int64_t(vs) + int64_t(j) * dv) >> 16);
            const uint32_t n = src.Sample(col, row);
            const uint32_t a = n >> 24;
            const int px = dest.mX + i, py = dest.mY + j;
            const uint32_t d = s.Get(px, py);
            uint32_t out = 0;
            if (!additive && white) {
                if (a == 0)
                    continue;
                // The sample is already premultiplied, so it is added whole, top byte included. At
                // a = 255 the destination's weight is 1 of 256, which the shift and mask reduce to
                // nothing.
                out = n;
                for (int c = 0; c < 3; ++c)
                    out += (((d & masks[c]) * (256 - a)) >> 8) & masks[c];
            } else if (!additive) {
                const uint32_t a2 = a * alpha / 255;
                // Skipping differs from blending with weight 256: a written pixel would lose its
                // top byte, since out holds channel bits only.
                if (a2 == 0)
                    continue;
                for (int c = 0; c < 3; ++c)
                    out += (((n & masks[c]) * k[c] + (d & masks[c]) * (256 - a2)) >> 8) & masks[c];
            } else {
                // The test is on the whole word, not on alpha. Opaque black passes it and is
                // written back with nothing added.
                if (n == 0)
                    continue;
                for (int c = 0; c < 3; ++c) {
                    const uint32_t dc = (d & masks[c]) >> shifts[c];
                    const uint32_t nc = (n & masks[c]) >> shifts[c];
                    const uint32_t add = white ? nc : (nc * k[c]) >> 8;
                    // Two full channels sum to 2n, the last index of the table, so the lookup
                    // clamps without a range check.
                    out |= uint32_t(s.tables[c][add + dc]) << shifts[c];
                }
            }
            s.Set(px, py, s.format.bitCount == 16 ? out & 0xFFFF : out);
        }
    }
}

TEST(SurfaceStretchBlt, EveryLoopMatchesTheReferenceOnRandomInput)
{
    // The fixed seed makes a failing round repeatable; the trace below names its combination.
    std::mt19937 rng(7);
    const Color colors[] = {Color::White, Color(200, 90, 30, 170), Color(255, 255, 255, 254)};
    for (const Format& f : kFormats)
        for (bool palette : {false, true})
            for (bool additive : {false, true})
                for (bool mirrored : {false, true})
                    for (const Color& color : colors)
                        for (int round = 0; round < 4; ++round) {
                            SCOPED_TRACE(testing::Message()
                                         << f.name << " palette " << palette << " additive "
                                         << additive << " mirrored " << mirrored << " color "
                                         << color.mRed << "," << color.mAlpha << " round " << round);
                            Surface s(f, 37, 29);
                            s.Randomise(rng);
                            const Source src = MakeSource(s, 11, 7, palette, rng);
                            // The largest rectangle ends at x = 7 + 29 = 36 and y = 5 + 22 = 27,
                            // inside 37 x 29, so the reference needs no clipping.
                            const Rect dest(int(rng() % 8), int(rng() % 6), 5 + int(rng() % 25),
                                            3 + int(rng() % 20));
                            const double sx = (rng() % 300) / 100.0, sy = (rng() % 200) / 100.0;
                            // The area takes 10 to 99 percent of what remains right of sx and
                            // below sy, so its samples stay inside the 11 x 7 source. With sx = 2
                            // and 50 percent it is 4.5 wide.
                            const RectD area(sx, sy, (11 - sx) * (rng() % 90 + 10) / 100.0,
                                             (7 - sy) * (rng() % 90 + 10) / 100.0);
                            Surface expect = s;
                            ReferenceStretch(expect, src, dest, area, color, additive, mirrored);
                            SurfaceStretchBlt(s.Target(), s.channels, src.View(), dest, area, color,
                                              additive ? DrawMode::Additive : DrawMode::Normal,
                                              mirrored);
                            // Comparing the raw bytes covers the row padding too, so a write past
                            // the end of a row fails here.
                            ASSERT_EQ(expect.bytes, s.bytes);
                        }
}

// A zeroed surface and six opaque greys, 0xFF101010 to 0xFF606060. They are all different and none
// is 0, so a pixel shows which sample it got or that it was not drawn.
struct Opaque {
    Surface surface{k888, 8, 6};
    Source src{3, 2, {}, {}};
    Opaque()
    {
        for (uint32_t i = 0; i < 6; ++i)
            src.data.push_back(surface.DisplayWord(0xFF000000 | (i + 1) * 0x101010));
    }
};

TEST(SurfaceStretchBlt, DoublingRepeatsEachPixelInBlocksAndAFractionShiftsThem)
{
    Opaque o;
    SurfaceStretchBlt(o.surface.Target(), o.surface.channels, o.src.View(), Rect(0, 0, 6, 4),
                      RectD(0, 0, 3, 2), Color::White, DrawMode::Normal, false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(o.surface.Get(x, y), o.src.data[size_t(y / 2) * 3 + x / 2]) << x << "," << y;

    // Starting half a pixel in: column i samples (0x8000 + i x 0x8000) >> 16.
    Opaque shifted;
    SurfaceStretchBlt(shifted.surface.Target(), shifted.surface.channels, shifted.src.View(),
                      Rect(0, 0, 5, 1), RectD(0.5, 0, 2.5, 1), Color::White, DrawMode::Normal,
                      false);
    const int expected[] = {0, 1, 1, 2, 2};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(shifted.surface.Get(x, 0), shifted.src.data[size_t(expected[x])]) << x;
}

TEST(SurfaceStretchBlt, MirroredPutsTheFirstSampledColumnAtTheRightEdge)
{
    Opaque o;
    SurfaceStretchBlt(o.surface.Target(), o.surface.channels, o.src.View(), Rect(2, 1, 3, 1),
                      RectD(0, 0, 3, 1), Color::White, DrawMode::Normal, true);
    // The destination covers x = 2 to 4, so source column 0 lands on 4; columns 1 and 5 check that
    // nothing spills over.
    EXPECT_EQ(o.surface.Get(4, 1), o.src.data[0]);
    EXPECT_EQ(o.surface.Get(3, 1), o.src.data[1]);
    EXPECT_EQ(o.surface.Get(2, 1), o.src.data[2]);
    EXPECT_EQ(o.surface.Get(1, 1), 0u);
    EXPECT_EQ(o.surface.Get(5, 1), 0u);
}

TEST(SurfaceStretchBlt, PixelRules)
{
    struct Case {
        const char* name;
        uint32_t dest, sourceArgb;
        Color color;
        DrawMode mode;
        uint32_t expected;
    };
    // The saturating case by channel: red 0xFF + 0x00 stays 0xFF, green 0x90 + 0x80 = 0x110 is
    // clamped to 0xFF, and blue 0x20 + 0x10 = 0x30. The top byte comes out 0.
    const Case cases[] = {
        {"tint of alpha 0 draws nothing", 0x123456, 0xFFFFFFFF, Color(255, 0, 0, 0),
         DrawMode::Normal, 0x123456},
        {"opaque white replaces, top byte from the sample", 0x00FFFFFF, 0xFF102030, Color::White,
         DrawMode::Normal, 0xFF102030},
        {"transparent sample keeps the destination", 0x00ABCDEF, 0x00FFFFFF, Color::White,
         DrawMode::Normal, 0x00ABCDEF},
        {"additive of a transparent black word leaves it", 0x00445566, 0x00000000, Color::White,
         DrawMode::Additive, 0x00445566},
        {"additive of opaque black adds nothing", 0x00445566, 0xFF000000, Color::White,
         DrawMode::Additive, 0x00445566},
        {"additive saturates each channel", 0x00FF8010, 0xFFFF9020, Color::White,
         DrawMode::Additive, 0x00FFFF30},
        {"additive tinted black adds nothing", 0x00445566, 0xFFFFFFFF, Color(0, 0, 0, 255),
         DrawMode::Additive, 0x00445566},
    };
    for (const Case& c : cases) {
        Surface s(k888, 1, 1);
        s.Set(0, 0, c.dest);
        // DisplayWord premultiplies, so the transparent white 0x00FFFFFF reaches the call as the
        // word 0.
        Source src{1, 1, {s.DisplayWord(c.sourceArgb)}, {}};
        SurfaceStretchBlt(s.Target(), s.channels, src.View(), Rect(0, 0, 1, 1), RectD(0, 0, 1, 1),
                          c.color, c.mode, false);
        EXPECT_EQ(s.Get(0, 0), c.expected) << c.name;
    }
}

TEST(SurfaceStretchBlt, AnAreaReachingPastTheSourceIsCutToTheSource)
{
    Opaque o;
    // Twice the source's width from column -1.5: only samples inside the 3 x 2 source are drawn.
    SurfaceStretchBlt(o.surface.Target(), o.surface.channels, o.src.View(), Rect(0, 0, 6, 4),
                      RectD(-1.5, 0, 6, 4), Color::White, DrawMode::Normal, false);
    for (int x = 0; x < 6; ++x) {
        // The shift rounds down, so x = 0 to 5 give columns -2, -1, 0, 1, 2 and 3, and only x = 2
        // to 4 are drawn. Cutting the area does not change the scale.
        const int col = int((int64_t(-1.5 * 65536) + int64_t(x) * 65536) >> 16);
        EXPECT_EQ(o.surface.Get(x, 0), col >= 0 && col < 3 ? o.src.data[size_t(col)] : 0u) << x;
        EXPECT_EQ(o.surface.Get(x, 3), 0u) << x; // source rows 2 and 3 do not exist
    }
}

} // namespace
