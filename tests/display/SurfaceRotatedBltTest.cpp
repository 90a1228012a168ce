/*
 * Checks SurfaceRotatedBlt byte for byte against a slow model of the same draw, and checks a few
 * edge and colour rules directly. ReferenceRotated maps each destination row back into the source
 * in 16.16 fixed point, asks RowRange which pixels the clipping keeps, and lets ReferencePixel
 * blend four neighbouring texels. The random tests give the model and the real call the same
 * starting surface, source and RotatedBlt, then compare the whole buffers. Bounds reads the other
 * placement fields of a blit, so those are set before it is called. The random comparisons also
 * switch the SIMD level, which is shared state, and turn SIMD back on at the end.
 */
#include "display/SurfaceRotatedBlt.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SurfaceTestSupport.h"
#include "graphics/PixelRows.h"

using namespace Vrim;
using namespace surface_test;

namespace {

// Owns the source pixels. Empty indices mean that pixels holds width * height ARGB values;
// otherwise each index picks one of the table's entries.
struct Texels {
    int width, height;
    std::vector<uint32_t> pixels;  // ARGB, or the 256-entry table
    std::vector<uint8_t> indices;

    // The result points into this object's vectors, so the Texels must outlive it and its vectors
    // must not grow meanwhile.
    RotatedSource View() const
    {
        RotatedSource s;
        s.pixels = pixels.data();
        s.indices = indices.empty() ? nullptr : indices.data();
        s.width = width;
        s.height = height;
        return s;
    }
    uint32_t At(int x, int y) const
    {
        const size_t at = size_t(y) * width + x;
        return indices.empty() ? pixels[at] : pixels[indices[at]];
    }
};

Texels RandomTexels(int w, int h, bool palette, std::mt19937& rng)
{
    Texels t{w, h, {}, {}};
    const int count = palette ? 256 : w * h;
    for (int i = 0; i < count; ++i)
        t.pixels.push_back(RandomPixel(rng));
    if (palette)
        for (int i = 0; i < w * h; ++i)
            t.indices.push_back(uint8_t(rng()));
    return t;
}

// Which pixels of a row the specified clipping draws, written out case by case.
bool RowRange(int32_t us, int32_t vs, int32_t du, int32_t dv, int32_t Wr, int32_t Hr, int64_t L,
              int64_t& first, int64_t& last)
{
    // The range is inclusive and starts as the whole row, 0 to L; each axis can only narrow it. us
    // and vs are the source position of pixel 0, and du and dv the step per pixel, all in 16.16.
    // With us = 0, du = 65536, Wr = 4 and L = 3, first becomes 1 and last 163841 / 65536 = 2, so
    // both outer columns drop out.
    first = 0;
    last = L;
    auto raise = [&](int32_t c) { first = std::max<int64_t>(first, c); };
    auto lower = [&](int32_t c) { last = std::min<int64_t>(last, c); };
    if (du < 0) {
        // The row starts left of the source and moves further left, so it can never enter. The
        // tests on the other moving cases follow the same idea.
        if ((us >> 16) < 0)
            return false;
        // The divisions truncate toward zero, and a negative result has no effect on first, which
        // is already 0. The branch guarantees a nonzero divisor.
        raise(int32_t(Wr * 65536 - us - 0x27fff) / du);
        lower(int32_t(0x7fff - us) / du);
    } else if (du > 0) {
        if ((us >> 16) >= Wr - 1)
            return false;
        raise(int32_t(0x10000 - us) / du);
        lower(int32_t(Wr * 65536 - us - 0x17fff) / du);
    } else if (us < 0 || us >= Wr * 65536 - 0x10000) {
        return false;
    }
    if (dv < 0) {
        if ((vs >> 16) < 0)
            return false;
        raise(int32_t(Hr * 65536 - vs - 0x27fff) / dv);
        // Rows moving up may run down to v = 0, whereas columns moving left stop near half a
        // texel, at 0x7fff. The two axes are not mirror images, so their limits can't share one
        // helper.
        lower(-(vs / dv));
    } else if (dv > 0) {
        if ((vs >> 16) >= Hr - 1)
            return false;
        raise(int32_t(0x10000 - vs) / dv);
        lower(int32_t(Hr * 65536 - vs - 0x17fff) / dv);
    } else if (vs < 0 || vs >= Hr * 65536 - 0x10000) {
        // With no vertical step the whole row stands or falls together. v must lie in the first Hr
        // - 1 source rows so that the row below also exists: for Hr = 3, v = 0 and v = 65536 pass
        // and v = 131072 fails.
        return false;
    }
    return first <= last;
}

// One pixel by the formulas; false when the edge rule leaves it.
bool ReferencePixel(const Surface& s, bool rgbOrder, const RotatedBlt& b, const uint32_t t[4],
                    uint32_t u, uint32_t v, uint32_t d, bool skipEmpty, uint32_t& out)
{
    const bool additive = b.drawMode == DrawMode::Additive;
    const bool white = b.color == Color::White;
    const uint32_t alpha = uint32_t(b.color.mAlpha);
    // Forcing the fraction odd keeps fx and 65536 - fx within 1 to 65535, so the products of two
    // weights fit in 32 bits. A fraction of 0 on both axes would otherwise give 65536 * 65536,
    // which wraps to 0.
    const uint32_t fx = (u & 0xfffe) + 1, fy = (v & 0xfffe) + 1;
    uint32_t w[4] = {((65536 - fx) * (65536 - fy)) >> 16, (fx * (65536 - fy)) >> 16,
                     ((65536 - fx) * fy) >> 16, (fx * fy) >> 16};
    uint32_t total = 0;
    for (int i = 0; i < 4; ++i) {
        // Turns the 16-bit position weight into an 8-bit one scaled by texel alpha. An opaque
        // texel hit exactly has weight 65535 * 65535 >> 16 = 65534, then 65534 * 255 >> 16 = 254,
        // which is where the 254 in the tests below comes from.
        w[i] = (w[i] * (t[i] >> 24)) >> 16;
        // Additive drawing applies the tint alpha later, through f, so applying it here too would
        // count it twice.
        if (!additive && !white)
            w[i] = (w[i] * alpha) >> 8;
        total += w[i];
    }
    // Returning false leaves every bit of the destination alone. Going on with a total of 0 would
    // keep the channels but clear a 32-bit pixel's top byte, since out is built from channel bits
    // only.
    if (skipEmpty && total == 0)
        return false;
    const uint32_t dw = 256 - total;
    uint32_t S[3] = {0, 0, 0};
    const uint32_t fields[3] = {0xff0000, 0xff00, 0xff};
    // The fields are multiplied in place, so the sums end just below bits 32, 24 and 16, the
    // values in top. The four weights add up to at most 255, so the red sum still fits in 32 bits.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 4; ++i)
            S[c] += (t[i] & fields[c]) * w[i];
    const uint32_t M[3] = {s.format.red, s.format.green, s.format.blue};
    const int Sh[3] = {s.channels.redShift, s.channels.greenShift, s.channels.blueShift};
    const int n[3] = {s.channels.redBits, s.channels.greenBits, s.channels.blueBits};
    const int top[3] = {32, 24, 16};
    const uint32_t comp[3] = {uint32_t(b.color.mRed), uint32_t(b.color.mGreen),
                              uint32_t(b.color.mBlue)};
    const uint32_t R8 = S[0] >> 24, G8 = S[1] >> 16, B8 = S[2] >> 8;
    out = 0;
    if (additive) {
        const uint32_t f[3] = {comp[0] * alpha / 255, comp[1] * alpha / 255, comp[2] * alpha / 255};
        // Red already fills 32 bits and has to be shifted before the multiplication; green and
        // blue have room to multiply first. Changing that order for one channel would change its
        // rounding.
        const uint32_t k[3] = {((S[0] >> (32 - n[0])) * f[0]) >> 8, (S[1] * f[1]) >> (32 - n[1]),
                               (S[2] * f[2]) >> (24 - n[2])};
        // The index is the sum of two channel values, so each table needs entries beyond the
        // channel's own maximum.
        for (int c = 0; c < 3; ++c)
            out |= uint32_t(s.tables[c][k[c] + ((d & M[c]) >> Sh[c])]) << Sh[c];
    } else if (!white) {
        // Dropping eight bits first leaves room for a factor of up to 256. Component 255 becomes
        // 256 and keeps full strength; component 0 becomes 1, whose product is shifted out
        // entirely.
        for (int c = 0; c < 3; ++c)
            out |= ((((S[c] >> 8) * (comp[c] + 1)) >> (top[c] - n[c])) << Sh[c]) +
                   (((d & M[c]) * dw) >> 8 & M[c]);
    } else if (s.format.bitCount == 16 && rgbOrder && (M[1] == 0x7e0 || M[1] == 0x3e0)) {
        const bool six = M[1] == 0x7e0;
        const uint32_t K = six ? 0x07e0f81f : 0x03e07c1f;
        // The destination weight falls to 32nds here, so dw = 135 counts as 16/32. The general
        // branch at the end uses all of dw, which is why the two can differ slightly.
        const uint32_t D = (((d | (d << 16)) & K) * (dw >> 3) >> 5) & K;
        const uint32_t X = D + (six ? ((G8 >> 2) << 21) + ((R8 >> 3) << 11) + (B8 >> 3)
                                    : ((G8 >> 3) << 21) + ((R8 >> 3) << 10) + (B8 >> 3));
        out = ((X >> 16) | X) & 0xFFFF;
    } else if (s.format.bitCount == 32 && rgbOrder) {
        out = (R8 + ((((d >> 16) & 0xFF) * dw) >> 8)) << 16 |
              (G8 + ((((d >> 8) & 0xFF) * dw) >> 8)) << 8 | (B8 + (((d & 0xFF) * dw) >> 8));
    } else {
        for (int c = 0; c < 3; ++c)
            out |= ((S[c] >> (top[c] - n[c])) << Sh[c]) + (((d & M[c]) * dw) >> 8 & M[c]);
    }
    if (s.format.bitCount == 16)
        out &= 0xFFFF;
    return true;
}

void ReferenceRotated(Surface& s, bool rgbOrder, const Texels& src, const RotatedBlt& b)
{
    // A step along a destination row moves by the cosine in u and the sine in v, both truncated to
    // 16.16.
    const double c = std::cos(b.angle), sn = std::sin(b.angle);
    const int32_t du = int32_t(c * 65536), dv = int32_t(sn * 65536);
    const Rect& r = b.srcRect;
    auto texel = [&](int i, int j) -> uint32_t {
        // Neighbours outside the source rectangle read as transparent, even where the texture
        // itself has pixels there, so they add no weight.
        if (i < 0 || j < 0 || i >= r.mWidth || j >= r.mHeight)
            return 0;
        return src.At(r.mX + i, r.mY + j);
    };
    int bx = int(b.bounds.mX), by = int(b.bounds.mY);
    // L is the index of the last pixel, not a count: width 4.0 gives 3, and 4.5 also gives 3. Rows
    // are rounded up instead, so a height of 3.2 gives 4.
    int64_t L = int64_t(b.bounds.mWidth - 1.0);
    int rows = 0;
    while (rows < b.bounds.mHeight)
        ++rows;
    // Rounds the box outward to whole pixels. From x = 3.5 with width 4, bx is 3 and L is 8 - 3 -
    // 1 = 4, which covers columns 3 to 7.
    if (b.wholeEdges) {
        bx = int(std::floor(b.bounds.mX));
        by = int(std::floor(b.bounds.mY));
        L = int64_t(std::ceil(b.bounds.mX + b.bounds.mWidth)) - bx - 1;
        rows = int(std::ceil(b.bounds.mY + b.bounds.mHeight)) - by;
    }
    for (int row = 0; row < rows; ++row) {
        const int y = by + row;
        // Takes the destination pixel relative to the rotation centre and turns it back into
        // source space, the inverse of the rotation in Bounds.
        const double rx = double(bx) - b.x - b.centerX, ry = double(y) - b.y - b.centerY;
        const int32_t us = int32_t((c * rx - sn * ry + b.centerX) * 65536);
        const int32_t vs = int32_t((sn * rx + c * ry + b.centerY) * 65536);
        int64_t first, last;
        const bool any = RowRange(us, vs, du, dv, r.mWidth, r.mHeight, L, first, last);
        for (int64_t k = 0; k <= L; ++k) {
            // Pixels outside the clipped range are tried only with wholeEdges, and then they are
            // written only if some texel has weight. That is how partly covered edges appear
            // without disturbing the pixels around them.
            const bool specified = any && k >= first && k <= last;
            if (!specified && !b.wholeEdges)
                continue;
            // k is 64-bit, so the product can't overflow before the cast. The shift then rounds
            // down, so a position just left of the source gives i = -1 and blends a transparent
            // texel with column 0.
            const int32_t u = int32_t(us + k * du), v = int32_t(vs + k * dv);
            const int i = u >> 16, j = v >> 16;
            const uint32_t t[4] = {texel(i, j), texel(i + 1, j), texel(i, j + 1),
                                   texel(i + 1, j + 1)};
            uint32_t out;
            const int x = bx + int(k);
            if (ReferencePixel(s, rgbOrder, b, t, uint32_t(u), uint32_t(v), s.Get(x, y),
                               !specified, out))
                s.Set(x, y, out);
        }
    }
}

// The destination box as the image code computes it: the rotated corners, clipped.
RectD Bounds(const RotatedBlt& b, const Rect& clip)
{
    // Works in float, and widens to double only for the box size. The rounding of the corners
    // decides which pixels belong to the box, so switching to double could move an edge.
    const float c = float(std::cos(b.angle)), sn = float(std::sin(b.angle));
    const float w = float(b.srcRect.mWidth), h = float(b.srcRect.mHeight);
    const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    float minX = 1e7f, minY = 1e7f, maxX = -1e7f, maxY = -1e7f;
    for (const auto& p : corners) {
        const float px = p[0] - b.centerX, py = p[1] - b.centerY;
        const float X = px * c + py * sn + b.centerX + b.x, Y = py * c - px * sn + b.centerY + b.y;
        minX = std::min(minX, X);
        maxX = std::max(maxX, X);
        minY = std::min(minY, Y);
        maxY = std::max(maxY, Y);
    }
    return RectD(minX, minY, double(maxX) - minX, double(maxY) - minY)
        .Intersection(RectD(clip.mX, clip.mY, clip.mWidth, clip.mHeight));
}

TEST(SurfaceRotatedBlt, EveryLoopMatchesTheReferenceOnRandomInput)
{
    // The eight- and four-pixel loops and the plain ones against the same reference.
    for (int level : {2, 1, 0}) {
        SCOPED_TRACE(level);
        Vrim::PixelRows::SetSimdLevel(level);
        // Reseeding for each level gives all three levels the same sequence of inputs.
        std::mt19937 rng(11);
        const Color colors[] = {Color::White, Color(180, 60, 250, 200), Color(0, 255, 40, 255)};
        for (const Format& f : kFormats)
            for (bool rgbOrder : {true, false})
                for (bool palette : {false, true})
                    for (DrawMode mode : {DrawMode::Normal, DrawMode::Additive})
                        for (const Color& color : colors)
                            for (bool edges : {false, true})
                                for (int round = 0; round < 6; ++round) {
                                    SCOPED_TRACE(testing::Message()
                                                 << f.name << " rgbOrder " << rgbOrder << " palette "
                                                 << palette << " mode " << int(mode) << " colour "
                                                 << color.mRed << " edges " << edges << " round "
                                                 << round);
                                    Surface s(f, 41, 37);
                                    s.Randomise(rng);
                                    const Texels src = RandomTexels(14, 11, palette, rng);
                                    RotatedBlt b;
                                    // Offset plus size stays inside the 14 x 11 source: at most 2
                                    // + 11 = 13 columns and 2 + 9 = 11 rows.
                                    b.srcRect = Rect(int(rng() % 3), int(rng() % 3), 8 + int(rng() % 4),
                                                     6 + int(rng() % 4));
                                    b.x = float(rng() % 2000) / 100.0f;
                                    b.y = float(rng() % 2000) / 100.0f;
                                    // Round 0 is unrotated, so dv is 0 and RowRange takes its
                                    // no-step case. The cast to int comes before the subtraction
                                    // so that negative angles don't wrap.
                                    b.angle = round == 0 ? 0.0 : (int(rng() % 6283) - 3141) / 1000.0;
                                    b.centerX = float(rng() % 800) / 100.0f;
                                    b.centerY = float(rng() % 600) / 100.0f;
                                    b.color = color;
                                    b.drawMode = mode;
                                    b.wholeEdges = edges;
                                    b.bounds = Bounds(b, Rect(0, 0, s.width, s.height));
                                    if (b.bounds.mWidth <= 0 || b.bounds.mHeight <= 0)
                                        continue;
                                    // Taken before the draw so that both sides blend over the same
                                    // pixels. Comparing all bytes also catches writes outside the
                                    // box.
                                    Surface expect = s;
                                    ReferenceRotated(expect, rgbOrder, src, b);
                                    SurfaceRotatedBlt(s.Target(), s.channels, rgbOrder, src.View(), b);
                                    ASSERT_EQ(expect.bytes, s.bytes);
                                }
    }
    Vrim::PixelRows::SetSimdEnabled(true);
}

TEST(SurfaceRotatedBlt, LongRowsMatchTheReference)
{
    // Rows long enough for several groups of the eight- and four-pixel loops and a remainder,
    // turned and not, at fractional positions, onto every target format in both channel orders,
    // from direct and palette sources, plain, tinted (alpha full, partial and none; components 0
    // and 255) and additive.
    const struct {
        Color color;
        DrawMode mode;
    } blends[] = {
        {Color::White, DrawMode::Normal},
        {Color(180, 60, 250, 200), DrawMode::Normal},
        {Color(255, 0, 255, 255), DrawMode::Normal},
        {Color(17, 140, 3, 0), DrawMode::Normal},
        {Color::White, DrawMode::Additive},
        {Color(180, 60, 250, 200), DrawMode::Additive},
        {Color(0, 255, 90, 255), DrawMode::Additive},
    };
    for (int level : {2, 1, 0}) {
        Vrim::PixelRows::SetSimdLevel(level);
        std::mt19937 rng(12);
        for (const Format& f : kFormats)
        for (bool palette : {false, true})
        for (const auto& blend : blends)
            for (bool rgbOrder : {true, false})
                for (int round = 0; round < 24; ++round) {
                    SCOPED_TRACE(testing::Message() << "level " << level << " " << f.name << " palette " << palette
                                                    << " rgbOrder " << rgbOrder << " round " << round << " colour "
                                                    << blend.color.mRed << "," << blend.color.mAlpha << " mode "
                                                    << int(blend.mode));
                    Surface s(f, 90, 70);
                    s.Randomise(rng);
                    // Bits outside the channels (the unused top byte) stay where nothing is drawn.
                    if (f.bitCount == 32 && round % 4 < 2)
                        for (int y = 0; y < s.height; ++y)
                            for (int x = 0; x < s.width; ++x)
                                s.Set(x, y, s.Get(x, y) | (rng() & 0xFF000000));
                    const Texels src = RandomTexels(61, 45, palette, rng);
                    RotatedBlt b;
                    b.srcRect = Rect(int(rng() % 5), int(rng() % 5), 37 + int(rng() % 20), 30 + int(rng() % 10));
                    b.x = float(rng() % 3000) / 100.0f;
                    b.y = float(rng() % 2000) / 100.0f;
                    b.angle = round % 3 == 0 ? 0.0 : (int(rng() % 6283) - 3141) / 1000.0;
                    b.centerX = float(rng() % 3000) / 100.0f;
                    b.centerY = float(rng() % 2000) / 100.0f;
                    b.color = blend.color;
                    b.drawMode = blend.mode;
                    b.wholeEdges = round % 2 == 0;
                    b.bounds = Bounds(b, Rect(0, 0, s.width, s.height));
                    if (b.bounds.mWidth <= 0 || b.bounds.mHeight <= 0)
                        continue;
                    Surface expect = s;
                    ReferenceRotated(expect, rgbOrder, src, b);
                    SurfaceRotatedBlt(s.Target(), s.channels, rgbOrder, src.View(), b);
                    ASSERT_EQ(expect.bytes, s.bytes);
                }
    }
    Vrim::PixelRows::SetSimdEnabled(true);
}

// An opaque 4 x 3 source at whole-number coordinates with angle 0, as a float-positioned blit.
struct FloatBlt {
    Surface surface{k888, 10, 8};
    Texels src{4, 3, {}, {}};
    RotatedBlt blt;
    FloatBlt(bool edges)
    {
        // The greys run from 0x20 to 0xD0 and none is black. Even the darkest ends as 32 * 254 >>
        // 8 = 31, so Drawn can tell a drawn pixel from a zero background.
        for (uint32_t i = 0; i < 12; ++i)
            src.pixels.push_back(0xFF000000 | (0x20 + i * 0x10) * 0x010101);
        blt.x = 3;
        blt.y = 2;
        blt.srcRect = Rect(0, 0, 4, 3);
        blt.wholeEdges = edges;
        blt.bounds = Bounds(blt, Rect(0, 0, 10, 8));
        // The constructor already performs the blit, so a test only inspects the surface.
        SurfaceRotatedBlt(surface.Target(), surface.channels, true, src.View(), blt);
    }
    bool Drawn(int x, int y) const { return surface.Get(x, y) != 0; }
};

TEST(SurfaceRotatedBlt, ExactRowClippingLeavesOutTheOuterColumnsAndTheLastRow)
{
    FloatBlt f(false);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(f.Drawn(x, y), x >= 4 && x <= 5 && y >= 2 && y <= 3) << x << "," << y;
    // Each drawn pixel is its own source pixel at nearly full weight: (254 x c) >> 8 on black.
    const uint32_t c = (f.src.pixels[1] & 0xFF) * 254 >> 8;
    // Column 4 is the first one drawn and maps to source column 1: 0x30 gives 48 * 254 >> 8 = 47.
    EXPECT_EQ(f.surface.Get(4, 2), c << 16 | c << 8 | c);
}

TEST(SurfaceRotatedBlt, WholeEdgesDrawEverySourceColumnAndRow)
{
    FloatBlt f(true);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 3 && x <= 6 && y >= 2 && y <= 4;
            ASSERT_EQ(f.Drawn(x, y), inside) << x << "," << y;
            if (!inside)
                continue;
            const uint32_t c = (f.src.At(x - 3, y - 2) & 0xFF) * 254 >> 8;
            EXPECT_EQ(f.surface.Get(x, y), c << 16 | c << 8 | c) << x << "," << y;
        }

    // A half-pixel position blends the outer columns with the background.
    Surface s(k888, 10, 8);
    RotatedBlt b = f.blt;
    b.x = 3.5f;
    // The box depends on x and has to be computed again after the move.
    b.bounds = Bounds(b, Rect(0, 0, 10, 8));
    SurfaceRotatedBlt(s.Target(), s.channels, true, f.src.View(), b);
    // Column 3 now starts half a texel before the source, so texel 0 gets weight 127: 32 * 127 >>
    // 8 = 15, against 31 at full weight.
    const uint32_t left = s.Get(3, 2) & 0xFF, full = (f.src.pixels[0] & 0xFF) * 254 >> 8;
    EXPECT_GT(left, 0u);
    EXPECT_LT(left, full);
    EXPECT_NE(s.Get(7, 2), 0u); // the last column's right half
}

TEST(SurfaceRotatedBlt, PixelRules)
{
    struct Case {
        const char* name;
        uint32_t texel;
        Color color;
        DrawMode mode;
        uint32_t dest;
        bool unchanged;
    };
    const Case cases[] = {
        {"transparent texels leave the destination", 0x00FFFFFF, Color::White, DrawMode::Normal,
         0x00345678, true},
        {"tint of alpha 0 leaves the destination", 0xFFFFFFFF, Color(255, 255, 255, 0),
         DrawMode::Normal, 0x00345678, true},
        {"additive black adds nothing", 0xFFFFFFFF, Color(0, 0, 0, 255), DrawMode::Additive,
         0x00345678, true},
        {"additive saturates", 0xFFFFFFFF, Color::White, DrawMode::Additive, 0x00F0F0F0, false},
    };
    for (const Case& c : cases)
        for (const Format& f : kFormats) {
            Surface s(f, 6, 6);
            // The 32-bit destination has a zero top byte, so a pixel that is rewritten with the
            // same channels still compares equal.
            const uint32_t dest = f.bitCount == 16 ? s.Pack(0x34, 0x56, 0x78) : c.dest;
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 6; ++x)
                    s.Set(x, y, c.unchanged ? dest : s.Pack(0xF0, 0xF0, 0xF0));
            // All texels are alike, so the interpolation can't bring in other colours and the
            // rotation only decides which pixels are touched.
            Texels src{4, 4, std::vector<uint32_t>(16, c.texel), {}};
            RotatedBlt b;
            b.x = 1;
            b.y = 1;
            b.srcRect = Rect(0, 0, 4, 4);
            b.angle = 0.3;
            b.centerX = 2;
            b.centerY = 2;
            b.color = c.color;
            b.drawMode = c.mode;
            b.bounds = Bounds(b, Rect(0, 0, 6, 6));
            SurfaceRotatedBlt(s.Target(), s.channels, true, src.View(), b);
            const uint32_t all = f.red | f.green | f.blue;
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 6; ++x) {
                    const uint32_t got = s.Get(x, y);
                    if (c.unchanged) {
                        EXPECT_EQ(got, dest) << c.name << " " << f.name;
                    } else {
                        // Pixels the blit misses keep 0xF0, and a touched one must reach the full
                        // mask. An overflowing channel would give some third value.
                        EXPECT_TRUE(got == s.Pack(0xF0, 0xF0, 0xF0) || got == all)
                            << c.name << " " << f.name << " " << std::hex << got;
                    }
                }
            if (!c.unchanged) {
                // The centre lands at 1 + 2 = 3 on both axes and maps to source position 2, 2 at
                // any angle, so this pixel has to be drawn. Without this check a blit that did
                // nothing would pass.
                EXPECT_EQ(s.Get(3, 3), all) << c.name << " " << f.name;
            }
        }
}

TEST(SurfaceRotatedBlt, FastAndGenericSixteenBitPathsAgreeClosely)
{
    std::mt19937 rng(3);
    Surface fast(k565, 20, 20);
    fast.Randomise(rng);
    Surface generic = fast;
    const Texels src = RandomTexels(12, 12, false, rng);
    RotatedBlt b;
    b.x = 4.25f;
    b.y = 3.5f;
    b.srcRect = Rect(0, 0, 12, 12);
    b.angle = 0.7;
    b.centerX = 6;
    b.centerY = 6;
    b.bounds = Bounds(b, Rect(0, 0, 20, 20));
    // The two calls differ only in the channel-order flag, which in the reference formulas chooses
    // between the packed 16-bit blend and the per-channel one.
    SurfaceRotatedBlt(fast.Target(), fast.channels, true, src.View(), b);
    SurfaceRotatedBlt(generic.Target(), generic.channels, false, src.View(), b);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const uint32_t a = fast.Get(x, y), g = generic.Get(x, y);
            // Allows for the coarser destination weight: red 31 at dw = 135 gives 31 * 16 >> 5 =
            // 15 in the packed form and 31 * 135 >> 8 = 16 in the other. Green has six bits, so
            // its steps are finer and its limit is one higher.
            EXPECT_LE(std::abs(int(a >> 11) - int(g >> 11)), 2) << x << "," << y;
            EXPECT_LE(std::abs(int((a >> 5) & 63) - int((g >> 5) & 63)), 3) << x << "," << y;
            EXPECT_LE(std::abs(int(a & 31) - int(g & 31)), 2) << x << "," << y;
        }
}

} // namespace
