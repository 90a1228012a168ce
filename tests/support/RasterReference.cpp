/*
 * Draws triangles and triangle strips one pixel at a time in 16.16 fixed point, recomputing each
 * value from the corners instead of carrying it from row to row. ReferenceStrip clips each
 * triangle in floating point, converts it to fixed point and passes it as a fan to ReferenceFill.
 * That sorts the corners by height, walks the rows between the long edge and the two short ones,
 * and for each pixel has textured or fill decide on a colour and write store it. A member index
 * picks the behaviour: its low five bits are flags and the rest is the pixel format group.
 */
#include "support/RasterReference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace rasterref {

using Vrim::RasterColor;
using Vrim::RasterTexture;
using Vrim::RasterVertex;

namespace {

using u32 = uint32_t;
using i32 = int32_t;
using i64 = int64_t;

// Keeps the low 32 bits, so a sum past the range wraps as in 32-bit registers: 2^31 becomes
// INT32_MIN.
i32 wrap(i64 v) { return i32(uint32_t(uint64_t(v))); }
// Multiplies as unsigned because signed overflow is undefined in C++; the low 64 bits are the same
// either way.
i64 mul64(i64 a, i64 b) { return i64(uint64_t(a) * uint64_t(b)); }
// The high half of a product with recip, which is a 16.16 quotient. For 2.0 / 4.0, recip(0x40000)
// is 2^30, times 0x20000 is 2^47, and the high half is 0x8000, or 0.5.
i32 hi(i64 p) { return i32(uint64_t(p) >> 32); }
// Brings the product of two 16.16 numbers back to 16.16, rounding down.
i32 scaled(i64 p) { return i32(p >> 16); }
// 2^48 / d. d must not be 0; the callers see to that by first dropping triangles and edges without
// height or width.
i64 recip(i32 d) { return (i64(1) << 48) / i64(d); }
// Rounds a 16.16 number up to a whole one: 1.25 (0x14000) becomes 0x20000, and 2.0 stays. The mask
// also drops the carry out of 32 bits, so -0.5 becomes 0.
i32 ceilfix(i32 p) { return wrap((i64(u32(p)) + 65535) & 0xFFFF0000); }

// The flag bits of a member index: textured, texture alpha, vertex colours, constant colour and
// bilinear filter.
enum { T = 16, A = 8, V = 4, M = 2, B = 1 };

struct Rgb {
    u32 r, g, b;
};

// What is to be done with one pixel, decided before the target's format matters. sa, the source
// alpha, counts for Blend alone.
struct Pixel {
    enum Kind { Leave, Opaque, Blend, Add } kind = Leave;
    Rgb c{0, 0, 0}; // written colour (Opaque), premultiplied source (Blend), added (Add)
    u32 sa = 0;
};

using Vrim::RasterBlend;

// Interpolated channel taken as 0 .. 255.99.
u32 chan(u32 c)
{
    // Read as signed, since a value stepped along a row can fall a little below 0, which as
    // unsigned would look huge and be held at the top instead.
    i32 s = i32(c);
    if (s < 0)
        return 0;
    if (s > 0xFFFFFF)
        return 0xFFFFFF;
    return u32(s);
}

u32 texel(const RasterTexture& t, u32 index)
{
    // The index is unsigned, so this one comparison also catches negative positions. Texels
    // outside the texture read as transparent black.
    return index < u32(t.texelCount) ? t.bits[index] : 0;
}

void bilinear(const RasterTexture& t, u32 u, u32 v, Rgb& colour, u32& alpha)
{
    // Texel centres lie at half positions, so half a texel is taken off to find the upper left of
    // the four neighbours. At the left or top edge that gives column or row -1.
    i32 up = i32(u - 0x8000), vp = i32(v - 0x8000);
    i32 col = up >> 16, row = vp >> 16;
    // The bound applies to the whole index and not to each column: row 0, column -1 is outside and
    // transparent, but row 1, column -1 is the last texel of row 0.
    u32 base = u32(row) * u32(t.width) + u32(col);
    u32 taps[4] = {texel(t, base), texel(t, base + 1), texel(t, base + u32(t.width)),
                   texel(t, base + u32(t.width) + 1)};
    // The fractions are odd numbers from 1 to 0xFFFF, so neither they nor 0x10000 minus them reach
    // 0x10000, and each product below fits in 32 bits.
    u32 fx = (u32(up) & 0xFFFE) + 1, fy = (u32(vp) & 0xFFFE) + 1;
    u32 w[4] = {((0x10000 - fx) * (0x10000 - fy)) >> 16, (fx * (0x10000 - fy)) >> 16,
                ((0x10000 - fx) * fy) >> 16, (fx * fy) >> 16};
    u32 sr = 0, sg = 0, sb = 0;
    alpha = 0;
    for (int i = 0; i < 4; ++i) {
        // Colours are summed weighted by alpha, so the result is premultiplied. Truncation costs a
        // little: right at the centre of an opaque texel the weight is 0xFFFE, and 0xFFFE * 255 >>
        // 16 gives alpha 254.
        u32 wa = (w[i] * (taps[i] >> 24)) >> 16;
        alpha += wa;
        sr += ((taps[i] >> 16) & 0xFF) * wa;
        sg += ((taps[i] >> 8) & 0xFF) * wa;
        sb += (taps[i] & 0xFF) * wa;
    }
    colour = {sr >> 8, sg >> 8, sb >> 8};
}

// The factors of the constant colour, the vertex colours or both.
void factors(int flags, const RasterColor& k, const u32* c, u32& fa, u32& fr, u32& fg, u32& fb)
{
    // c holds u and v first, so the vertex channels are c[2] to c[5]. With both factors, 255 times
    // a full channel of 0xFF0000, shifted by 24, gives 254 and not 255.
    const bool vert = flags & V, mod = flags & M;
    if (vert && mod) {
        fa = (u32(k.alpha) * chan(c[2])) >> 24;
        fr = (u32(k.red) * chan(c[3])) >> 24;
        fg = (u32(k.green) * chan(c[4])) >> 24;
        fb = (u32(k.blue) * chan(c[5])) >> 24;
    } else if (vert) {
        fa = chan(c[2]) >> 16;
        fr = chan(c[3]) >> 16;
        fg = chan(c[4]) >> 16;
        fb = chan(c[5]) >> 16;
    } else {
        fa = u32(k.alpha);
        fr = u32(k.red);
        fg = u32(k.green);
        fb = u32(k.blue);
    }
}

// The textured members of the other blends: the sample modulated, then weighted by its alpha
// (Additive), added as it is (Add) or written opaque (Replace).
Pixel otherBlend(int flags, const Rgb& s, u32 raw, const RasterColor& k, const u32* c,
                 RasterBlend blend)
{
    const bool alphaTex = flags & A, factor = (flags & V) || (flags & M), bil = flags & B;
    Pixel p;
    // Faint samples leave the pixel alone under Additive; Add and Replace have no such threshold.
    if (blend == RasterBlend::Additive && alphaTex && raw <= 8)
        return p;
    Rgb m = s;
    u32 fa = 255, fr = 255, fg = 255, fb = 255;
    if (factor) {
        factors(flags, k, c, fa, fr, fg, fb);
        m = {((s.r * fr) >> 8) & 0xFF, ((s.g * fg) >> 8) & 0xFF, ((s.b * fb) >> 8) & 0xFF};
    }
    p.c = m;
    if (blend == RasterBlend::Replace) {
        p.kind = Pixel::Opaque;
        return p;
    }
    p.kind = Pixel::Add;
    if (blend == RasterBlend::Add)
        return p;
    // For a nearest sample with alpha 128 and factor alpha 128, the weight is 128 * 128 >> 8 = 64,
    // so a channel of 200 adds 200 * 64 >> 8 = 50.
    u32 w = 256; // the weight of the colour, out of 256
    if (bil)
        w = factor ? fa : 256; // the filter's colour is premultiplied already
    else if (factor)
        w = ((alphaTex ? raw : 255) * fa) >> 8;
    else if (alphaTex)
        w = raw;
    if (w < 256)
        p.c = {(m.r * w) >> 8, (m.g * w) >> 8, (m.b * w) >> 8};
    return p;
}

// The decision of a textured member: the member tables, channel by channel.
Pixel textured(int flags, const RasterTexture& t, const RasterColor& k, const u32* c,
               RasterBlend blend)
{
    // Without the filter, u and v are cut down to whole texels. Alpha up to 8 leaves the pixel,
    // 240 and above is written opaque, and what lies between is blended.
    const bool alphaTex = flags & A, vert = flags & V, mod = flags & M, bil = flags & B;
    Rgb s;
    u32 raw;
    if (bil) {
        bilinear(t, c[0], c[1], s, raw);
    } else {
        u32 tx = texel(t, (c[1] >> 16) * u32(t.width) + (c[0] >> 16));
        s = {(tx >> 16) & 0xFF, (tx >> 8) & 0xFF, tx & 0xFF};
        raw = tx >> 24;
    }
    Pixel p;
    if (blend != RasterBlend::Normal)
        return otherBlend(flags, s, raw, k, c, blend);
    if (alphaTex && raw <= 8)
        return p;
    if (!vert && !mod) {
        if (!alphaTex || raw >= 240) {
            p.kind = Pixel::Opaque;
            p.c = s;
            return p;
        }
        p.kind = Pixel::Blend;
        p.sa = raw;
        // A filtered sample is premultiplied already; weighting it again would darken it.
        p.c = bil ? s : Rgb{(s.r * raw) >> 8, (s.g * raw) >> 8, (s.b * raw) >> 8};
        return p;
    }
    u32 fa, fr, fg, fb;
    factors(flags, k, c, fa, fr, fg, fb);
    Rgb m{((s.r * fr) >> 8) & 0xFF, ((s.g * fg) >> 8) & 0xFF, ((s.b * fb) >> 8) & 0xFF};
    // Both at 255 give 255 * 255 >> 8 = 254, enough for opaque; 200 and 128 give 100, a blend. The
    // test for faint samples looked at the texture alone, so sa can still be 0 here.
    u32 sa = ((alphaTex ? raw : 255) * fa) >> 8;
    // The filtered colour already carries the texture's alpha and lacks just the factor's, while a
    // nearest sample needs the product of both.
    Rgb S = bil ? Rgb{(m.r * fa) >> 8, (m.g * fa) >> 8, (m.b * fa) >> 8}
                : Rgb{(m.r * sa) >> 8, (m.g * sa) >> 8, (m.b * sa) >> 8};
    if (sa >= 240) {
        p.kind = Pixel::Opaque;
        p.c = bil ? S : m;
        return p;
    }
    p.kind = Pixel::Blend;
    p.c = S;
    p.sa = sa;
    return p;
}

// Destination-alpha blend with the quotient held at 255; sa = 0 over alpha 0 leaves the pixel.
void blendArgb(uint8_t* px, const Rgb& S, u32 sa)
{
    u32 d;
    std::memcpy(&d, px, 4);
    u32 da = d >> 24;
    // One more than the resulting alpha. Over an opaque pixel with sa = 128 it is 256 - (1 * 128
    // >> 8) = 256, so the pixel stays opaque; it is 0 just when both alphas are 0, which would
    // divide by zero below.
    u32 D = 256 - (((256 - da) * (256 - sa)) >> 8);
    if (D == 0)
        return;
    u32 dc[3] = {(d >> 16) & 0xFF, (d >> 8) & 0xFF, d & 0xFF};
    u32 sc[3] = {S.r, S.g, S.b};
    u32 out = (D - 1) << 24;
    for (int i = 0; i < 3; ++i) {
        u32 q = (((dc[i] * da) >> 8) * (256 - sa) + sc[i] * 256) / D;
        // A small divisor can push the quotient past a byte: over alpha 0, sa = 1 and a channel of
        // 1 give 256 / 1, held at 255 so that it does not spill into the next channel.
        out |= std::min(q, 255u) << (16 - 8 * i);
    }
    std::memcpy(px, &out, 4);
}

// Each channel (or 5- and 6-bit field) plus the source's, held at its largest value; ARGB8888
// keeps the destination's alpha.
void add(int group, uint8_t* row, i32 x, const Rgb& s)
{
    if (group <= 1) {
        uint8_t* px = row + 4 * i64(x);
        u32 d;
        std::memcpy(&d, px, 4);
        // The RGB888 group has no alpha to keep, so its top byte is set to 0xFF.
        u32 out = group == 0 ? (d & 0xFF000000u) : 0xFF000000u;
        out |= std::min(255u, ((d >> 16) & 0xFF) + s.r) << 16;
        out |= std::min(255u, ((d >> 8) & 0xFF) + s.g) << 8;
        out |= std::min(255u, (d & 0xFF) + s.b);
        std::memcpy(px, &out, 4);
        return;
    }
    const int gbits = group == 2 ? 6 : 5;
    const int rshift = group == 2 ? 11 : 10;
    uint8_t* px = row + 2 * i64(x);
    uint16_t d;
    std::memcpy(&d, px, 2);
    const u32 gmax = (1u << gbits) - 1;
    // The source is cut to the field's width before the sum: a red of 200 becomes 25, and over 20
    // that makes 45, held at 31.
    const u32 r = std::min(31u, ((d >> rshift) & 31) + (s.r >> 3));
    const u32 g = std::min(gmax, ((d >> 5) & gmax) + (s.g >> (8 - gbits)));
    const u32 b = std::min(31u, (d & 31) + (s.b >> 3));
    const uint16_t out = uint16_t((r << rshift) | (g << 5) | b);
    std::memcpy(px, &out, 2);
}

// Stores the decision in the target's layout: group 0 is ARGB8888, 1 RGB888, 2 RGB565 and 3
// RGB555. memcpy is used because the row is addressed as bytes.
void write(int group, uint8_t* row, i32 x, const Pixel& p)
{
    if (p.kind == Pixel::Leave)
        return;
    if (p.kind == Pixel::Add) {
        add(group, row, x, p.c);
        return;
    }
    if (group <= 1) {
        uint8_t* px = row + 4 * i64(x);
        if (p.kind == Pixel::Opaque) {
            u32 out = 0xFF000000 | (p.c.r << 16) | (p.c.g << 8) | p.c.b;
            std::memcpy(px, &out, 4);
        } else if (group == 0) {
            blendArgb(px, p.c, p.sa);
        } else {
            // The source is premultiplied, so a channel is at most sa and the destination adds at
            // most 255 - sa; the sum needs no clamp.
            u32 d;
            std::memcpy(&d, px, 4);
            u32 w = 255 - p.sa;
            u32 r = p.c.r + ((((d >> 16) & 0xFF) * w) >> 8);
            u32 g = p.c.g + ((((d >> 8) & 0xFF) * w) >> 8);
            u32 b = p.c.b + (((d & 0xFF) * w) >> 8);
            u32 out = 0xFF000000 | (r << 16) | (g << 8) | b;
            std::memcpy(px, &out, 4);
        }
        return;
    }
    const int gbits = group == 2 ? 6 : 5;
    const int rshift = group == 2 ? 11 : 10;
    uint8_t* px = row + 2 * i64(x);
    u32 r = p.c.r >> 3, g = p.c.g >> (8 - gbits), b = p.c.b >> 3;
    if (p.kind == Pixel::Blend) {
        uint16_t d;
        std::memcpy(&d, px, 2);
        // The destination's weight is cut to 5 bits: sa = 100 gives 155 >> 3 = 19, and a full red
        // field of 31 keeps 31 * 19 >> 5 = 18.
        u32 w = (255 - p.sa) >> 3;
        r += (((d >> rshift) & 31) * w) >> 5;
        g += (((d >> 5) & ((1u << gbits) - 1)) * w) >> 5;
        b += ((d & 31) * w) >> 5;
    }
    uint16_t out = uint16_t((r << rshift) | (g << 5) | b);
    std::memcpy(px, &out, 2);
}

// Untextured vertex-colour fill at one pixel.
Pixel fill(int group, const u32* c, RasterBlend blend)
{
    // Without a texture there is no u and v, so the channels start at c[0], unlike in factors.
    u32 a = chan(c[0]), r = chan(c[1]), g = chan(c[2]), b = chan(c[3]);
    Pixel p;
    if (blend != RasterBlend::Normal) {
        p.kind = blend == RasterBlend::Replace ? Pixel::Opaque : Pixel::Add;
        p.c = {r >> 16, g >> 16, b >> 16};
        if (blend == RasterBlend::Additive) {
            const u32 sa = a >> 16;
            p.c = {(p.c.r * sa) >> 8, (p.c.g * sa) >> 8, (p.c.b * sa) >> 8};
        }
        return p;
    }
    // The limits are 240.0 and 8.0 with the fraction counted, and both are strict: exactly 240.0
    // still blends here, while textured writes 240 as opaque.
    if (a > 0xF00000) {
        p.kind = Pixel::Opaque;
        p.c = {r >> 16, g >> 16, b >> 16};
    } else if (a > 0x80000) {
        p.kind = Pixel::Blend;
        p.sa = a >> 16;
        // For ARGB8888 the channels keep different amounts of fraction: red 16 bits, green 8, blue
        // none. With sa = 230, a channel of 100.99 gives 90 in red and green but 89 in blue. The
        // other groups drop the fraction in all three.
        if (group == 0)
            p.c = {(r * p.sa) >> 24, ((g >> 8) * p.sa) >> 16, ((b >> 16) * p.sa) >> 8};
        else
            p.c = {((r >> 16) * p.sa) >> 8, ((g >> 16) * p.sa) >> 8, ((b >> 16) * p.sa) >> 8};
    }
    return p;
}

// An edge that moves 32768 or more columns per row has a slope that does not fit in signed 16.16.
bool tooFlat(i32 dx, i32 dy) { return std::abs(i64(dx)) >= (i64(dy) << 15); }

} // namespace

// Pixels are not checked against the target's bounds, so the corners must be clipped to it
// beforehand, as ReferenceStrip does.
void ReferenceFill(int index, const RasterVertex* corners, uint8_t* destBits, int32_t destPitch,
                   const RasterTexture& texture, const RasterColor& colour, RasterBlend blend)
{
    const int group = index >> 5, flags = index & 31;
    if (!(flags & T) && !(flags & V))
        return;
    // The RGB888 group's plain and bilinear-only members are the ARGB8888 ones.
    const int writeGroup =
        (blend == RasterBlend::Normal && group == 1 && (flags & ~B) == T) ? 0 : group;

    RasterVertex v[3] = {corners[0], corners[1], corners[2]};
    // Untextured members take the constant colour into the corners before interpolating, where
    // textured ones apply it at each pixel. Here 255.0 times 128 >> 8 gives 127.5, and the
    // fraction is kept.
    if (!(flags & T) && (flags & M)) {
        for (auto& c : v) {
            c.a = i32((u32(c.a) * u32(colour.alpha)) >> 8);
            c.r = i32((u32(c.r) * u32(colour.red)) >> 8);
            c.g = i32((u32(c.g) * u32(colour.green)) >> 8);
            c.b = i32((u32(c.b) * u32(colour.blue)) >> 8);
        }
    }
    // Sorts by y, swapping just on a strict difference, so corners of equal height keep the order
    // they came in.
    std::vector<int> order = {0, 1, 2};
    if (v[order[0]].y > v[order[1]].y)
        std::swap(order[0], order[1]);
    if (v[order[1]].y > v[order[2]].y)
        std::swap(order[1], order[2]);
    if (v[order[0]].y > v[order[1]].y)
        std::swap(order[0], order[1]);
    const RasterVertex& top = v[order[0]];
    const RasterVertex& mid = v[order[1]];
    const RasterVertex& bot = v[order[2]];

    // The order of this list fixes the channel indices that textured, factors and fill read.
    auto values = [&](const RasterVertex& c) {
        std::vector<i32> out;
        if (flags & T) {
            out.push_back(c.u);
            out.push_back(c.v);
        }
        if (flags & V) {
            out.push_back(c.a);
            out.push_back(c.r);
            out.push_back(c.g);
            out.push_back(c.b);
        }
        return out;
    };
    const std::vector<i32> ct = values(top), cm = values(mid), cb = values(bot);
    const size_t n = ct.size();

    // A triangle covers the rows from its top rounded up to just before its bottom rounded up: y
    // from 1.25 to 3.0 gives row 2 alone. Triangles that share a horizontal edge therefore do not
    // both draw its row.
    const i32 topRow = ceilfix(top.y) >> 16, midRow = ceilfix(mid.y) >> 16,
              bottomRow = ceilfix(bot.y) >> 16;
    if (topRow >= bottomRow)
        return;
    const i64 R = recip(wrap(i64(bot.y) - top.y));
    const i32 slopeX = hi(mul64(wrap(i64(bot.x) - top.x), R));
    std::vector<i32> slopeC(n), grad(n);
    for (size_t k = 0; k < n; ++k)
        slopeC[k] = hi(mul64(wrap(i64(cb[k]) - ct[k]), R));
    const i32 dyU = wrap(i64(mid.y) - top.y);
    // Where the long edge, from top to bottom corner, passes the middle corner's height. If it
    // meets that corner, the triangle has no width, and recip would divide by zero below.
    const i32 xAtMid = wrap(i64(top.x) + scaled(mul64(slopeX, dyU)));
    if (mid.x == xAtMid)
        return;
    // The distance from the top corner down to the first row: for y = 1.25 the first row is 2, so
    // 0.75.
    const i32 p = wrap(i64(topRow) * 65536 - top.y);
    const i64 RW = recip(wrap(i64(mid.x) - xAtMid));
    for (size_t k = 0; k < n; ++k) {
        // The middle corner's value less the long edge's value at the same height; divided by the
        // width there, it is the change per column, the same for every row.
        i64 dC = i64(cm[k]) - ((i64(slopeC[k]) * dyU) >> 16) - i64(ct[k]);
        grad[k] = hi(mul64(dC, RW));
    }
    const bool longLeft = xAtMid < mid.x;

    i32 minX = INT32_MIN, maxX = INT32_MAX;
    // With an edge too flat for its slope to fit, the computed span ends can be far off, so the
    // columns are held to the corners' own range.
    const bool flat = tooFlat(wrap(i64(bot.x) - top.x), wrap(i64(bot.y) - top.y)) ||
                      (midRow > topRow && tooFlat(wrap(i64(mid.x) - top.x), dyU)) ||
                      (bottomRow > midRow &&
                       tooFlat(wrap(i64(bot.x) - mid.x), wrap(i64(bot.y) - mid.y)));
    if (flat) {
        minX = ceilfix(std::min({top.x, mid.x, bot.x}));
        maxX = ceilfix(std::max({top.x, mid.x, bot.x}));
    }

    const int bytes = group >= 2 ? 2 : 4;
    // The pitch is cut down to whole pixels, so an odd pitch with 2-byte pixels loses its last
    // byte.
    const i64 rowStep = i64(destPitch >> (bytes == 4 ? 2 : 1)) * bytes;
    for (i32 y = topRow; y < bottomRow; ++y) {
        const i64 rowsDown = y - topRow;
        const i32 longX = wrap(i64(top.x) + scaled(mul64(slopeX, p)) + rowsDown * slopeX);
        i32 shortX;
        if (y < midRow) {
            // Above the middle row the short side runs from top to middle, below it from middle to
            // bottom with its own first step pL. In either branch the edge spans at least one row,
            // so its height is not 0.
            i32 s = hi(mul64(wrap(i64(mid.x) - top.x), recip(dyU)));
            shortX = wrap(i64(top.x) + scaled(mul64(s, p)) + rowsDown * s);
        } else {
            i32 s = hi(mul64(wrap(i64(bot.x) - mid.x), recip(wrap(i64(bot.y) - mid.y))));
            i32 pL = wrap(i64(midRow) * 65536 - mid.y);
            shortX = wrap(i64(mid.x) + scaled(mul64(s, pL)) + i64(y - midRow) * s);
        }
        const i32 left = longLeft ? longX : shortX, right = longLeft ? shortX : longX;
        // Both ends round up, so a pixel is drawn when left <= x < right, and neighbours sharing
        // an edge do not draw it twice. An empty or reversed span gives a count of 0 or less.
        const i32 start = std::max(ceilfix(left), minX), end = std::min(ceilfix(right), maxX);
        const i32 count = wrap(i64(end) - start) >> 16;
        uint8_t* row = destBits + y * rowStep;
        for (i32 i = 0; i < count; ++i) {
            std::vector<u32> c(n);
            for (size_t k = 0; k < n; ++k) {
                i32 longC = wrap(i64(ct[k]) + scaled(mul64(slopeC[k], p)) + rowsDown * slopeC[k]);
                // The value is carried from the long edge to the first drawn pixel. When that edge
                // is on the right, the distance is negative and the step goes backwards.
                i32 first = wrap(i64(longC) + scaled(mul64(grad[k], wrap(i64(start) - longX))));
                c[k] = u32(first) + u32(i) * u32(grad[k]);
            }
            Pixel px = (flags & T) ? textured(flags, texture, colour, c.data(), blend)
                                   : fill(group, c.data(), blend);
            write(writeGroup, row, (start >> 16) + i, px);
        }
    }
}

namespace {

// A point of a polygon being clipped.
struct ClipPoint {
    // u and v are fractions of the texture here, not texels; the colour is packed as 0xAARRGGBB.
    float x, y, u, v;
    uint32_t colour;
};

// The point where the edge from the outside corner o to the inside corner i meets the line where
// the coordinate `along` (x or y) is c: t from o's side, in double precision; each colour
// channel interpolated on its own and truncated.
ClipPoint Cut(const ClipPoint& o, const ClipPoint& i, double c, bool alongX)
{
    const double oa = alongX ? o.x : o.y, ia = alongX ? i.x : i.y;
    // One point is inside and the other outside, so their coordinates differ and the divisor is
    // not 0.
    const double t = (c - oa) / (ia - oa);
    auto mix = [t](double a, double b) { return float(a + t * (b - a)); };
    ClipPoint p;
    p.x = mix(o.x, i.x);
    p.y = mix(o.y, i.y);
    p.u = mix(o.u, i.u);
    p.v = mix(o.v, i.v);
    p.colour = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double oc = double((o.colour >> shift) & 0xFF), ic = double((i.colour >> shift) & 0xFF);
        // Halfway between 0 and 255 gives 127.
        p.colour |= uint32_t(int(oc + t * (ic - oc))) << shift;
    }
    return p;
}

// One pass of the polygon against one edge: inside(p) keeps p.
template <typename Inside>
std::vector<ClipPoint> ClipPass(const std::vector<ClipPoint>& in, Inside inside, double c, bool alongX)
{
    std::vector<ClipPoint> out;
    for (size_t k = 0; k < in.size(); ++k) {
        const ClipPoint& a = in[k];
        // The last point is paired with the first, which closes the polygon.
        const ClipPoint& b = in[(k + 1) % in.size()];
        const bool aIn = inside(a), bIn = inside(b);
        if (aIn)
            out.push_back(a);
        // Cut gets the outside point first whichever way the edge is crossed, so two triangles
        // that walk a shared edge in opposite directions get the same point.
        if (aIn && !bIn)
            out.push_back(Cut(b, a, c, alongX));
        else if (!aIn && bIn)
            out.push_back(Cut(a, b, c, alongX));
    }
    // What is left with fewer than three points has no area; an empty list passes through the
    // later passes unchanged.
    return out.size() < 3 ? std::vector<ClipPoint>() : out;
}

// Converts towards zero and holds values at the ends of the range, because casting a NaN or an
// out-of-range double to int is undefined.
int32_t Truncated(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return int32_t(value);
}

} // namespace

void ReferenceStrip(const Vrim::TexVertex* vertices, int count, const ReferenceTexture* texture,
                    const Vrim::RasterColor& colour, const Vrim::RasterClip& clip, uint8_t* destBits,
                    int32_t destPitch, Vrim::RasterPixelFormat format, bool bilinear,
                    bool vertexColors)
{
    // A null texture means an untextured strip, but a texture without texels draws nothing.
    if (count < 3 || (texture && !texture->texels))
        return;
    const double left = float(clip.x), right = float(double(clip.x) + clip.width);
    const double top = float(clip.y), bottom = float(double(clip.y) + clip.height);
    const bool textured = texture != nullptr;
    // The filter yields alpha of its own, as texels beyond the edge count as transparent, so
    // bilinear members are alpha members even for an opaque texture.
    const bool textureAlpha = textured && (texture->alpha || bilinear);
    const bool modulated =
        colour.alpha != 255 || colour.red != 255 || colour.green != 255 || colour.blue != 255;
    const int32_t code = int32_t(format);
    const int group = code == 0x888 ? 1 : code == 0x565 ? 2 : code == 0x555 ? 3 : 0;
    // A textured strip with vertex colours on RGB565 gives 64 + 16 + 4 = 84, which ReferenceFill
    // splits back into group 2 and flags 20.
    const int index = 32 * group + (textured ? 16 : 0) + (textureAlpha ? 8 : 0) +
                      (vertexColors ? 4 : 0) + (modulated ? 2 : 0) + (bilinear ? 1 : 0);
    RasterTexture rasterTexture{nullptr, 0, 0};
    if (textured)
        rasterTexture = {texture->texels, texture->width, texture->width * texture->height};

    for (int k = 0; k + 2 < count; ++k) {
        const Vrim::TexVertex* corner[3] = {&vertices[k], &vertices[k + 1], &vertices[k + 2]};
        // Each odd triangle of a strip runs the other way round; swapping its last two corners
        // gives all of them the same winding.
        if (k % 2 == 1)
            std::swap(corner[1], corner[2]);
        std::vector<ClipPoint> polygon;
        bool finite = true;
        for (const Vrim::TexVertex* c : corner) {
            finite = finite && std::isfinite(c->x) && std::isfinite(c->y);
            polygon.push_back({c->x, c->y, c->u, c->v, c->color});
        }
        // One corner at infinity or NaN cannot be interpolated, so this triangle is skipped and
        // the strip goes on.
        if (!finite)
            continue;
        // Points on the clip's edge are kept. The right and bottom ones still draw no pixel there,
        // since the fill leaves out the end of its rows and columns.
        polygon = ClipPass(polygon, [&](const ClipPoint& p) { return p.x >= left; }, left, true);
        polygon = ClipPass(polygon, [&](const ClipPoint& p) { return p.x <= right; }, right, true);
        polygon = ClipPass(polygon, [&](const ClipPoint& p) { return p.y >= top; }, top, false);
        polygon = ClipPass(polygon, [&](const ClipPoint& p) { return p.y <= bottom; }, bottom, false);
        if (polygon.empty())
            continue;

        std::vector<RasterVertex> fixed;
        for (const ClipPoint& p : polygon) {
            RasterVertex r{};
            r.x = Truncated(double(p.x) * 65536.0);
            r.y = Truncated(double(p.y) * 65536.0);
            if (textured) {
                // Scaled to texels in 16.16: u = 0.5 on a texture 64 wide becomes 32.0, or
                // 0x200000.
                r.u = Truncated(double(p.u) * double(texture->width) * 65536.0);
                r.v = Truncated(double(p.v) * double(texture->height) * 65536.0);
            }
            if (vertexColors) {
                r.a = int32_t(((p.colour >> 24) & 0xFF) << 16);
                r.r = int32_t(((p.colour >> 16) & 0xFF) << 16);
                r.g = int32_t(((p.colour >> 8) & 0xFF) << 16);
                r.b = int32_t((p.colour & 0xFF) << 16);
            }
            fixed.push_back(r);
        }
        // A convex polygon of n points makes n - 2 triangles around its first point. Each of the
        // four passes can add one point, so there are at most 7 points and 5 triangles.
        for (size_t j = 2; j < fixed.size(); ++j) {
            const RasterVertex fan[3] = {fixed[0], fixed[j - 1], fixed[j]};
            ReferenceFill(index, fan, destBits, destPitch, rasterTexture, colour);
        }
    }
}

} // namespace rasterref
