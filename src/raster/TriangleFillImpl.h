#pragma once
// The shared scan conversion and per-pixel steps of the triangle fillers. Included only by the
// TriangleFill<group>.cpp files, which instantiate one filler per table entry.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/TriangleFillers.h"
#include "raster/TriangleSpansAvx2.h"

namespace Vrim::raster {

constexpr uint32_t TEX_ALPHA_SKIP_MAX = 8;
constexpr uint32_t TEX_ALPHA_OPAQUE_MIN = 240;

// 16.16 helpers: 32-bit differences and sums wrap, products are taken modulo 2^64.
inline int32_t Diff(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int64_t Product(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }
inline int32_t HighHalf(int64_t p) { return int32_t(uint64_t(p) >> 32); }
inline int32_t Scaled(int64_t p) { return int32_t(p >> 16); }
inline int64_t Reciprocal(int32_t d) { return (int64_t(1) << 48) / int64_t(d); }
inline int32_t Ceiling(int32_t p) { return int32_t((uint32_t(p) + 0xFFFFu) & 0xFFFF0000u); }

// An edge whose slope does not fit 16.16 (32768 pixels per row or more).
inline bool TooFlat(int32_t dx, int32_t dy)
{
    int64_t adx = dx < 0 ? -int64_t(dx) : int64_t(dx);
    return adx >= (int64_t(dy) << 15);
}

// An interpolated colour channel held to 0 .. 255.99: truncation can carry it a little past the
// corners' range, and a value below zero would otherwise read as 255 or as opaque.
inline uint32_t Channel(uint32_t c)
{
    int32_t s = int32_t(c);
    return s < 0 ? 0u : (s > 0xFFFFFF ? 0xFFFFFFu : uint32_t(s));
}

inline uint32_t Saturate(uint32_t d, uint32_t s, uint32_t max)
{
    const uint32_t sum = d + s;
    return sum > max ? max : sum;
}

constexpr int kBlendNormal = int(RasterBlend::Normal);
constexpr int kBlendAdditive = int(RasterBlend::Additive);
constexpr int kBlendAdd = int(RasterBlend::Add);
constexpr int kBlendReplace = int(RasterBlend::Replace);

// Scan conversion with a top-left rule; calls shade(pixel, interpolants) for every covered pixel.
template <class Shader>
inline void Walk(const RasterVertex* corners, uint8_t* destBits, int32_t destPitch,
                 const Shader& shade)
{
    constexpr int N = Shader::kInterpolants;
    using Pixel = typename Shader::Pixel;

    const RasterVertex* top = &corners[0];
    const RasterVertex* mid = &corners[1];
    const RasterVertex* bot = &corners[2];
    if (top->y > mid->y)
        std::swap(top, mid);
    if (mid->y > bot->y)
        std::swap(mid, bot);
    if (top->y > mid->y)
        std::swap(top, mid);

    const int32_t topRow = Ceiling(top->y) >> 16;
    const int32_t midRow = Ceiling(mid->y) >> 16;
    const int32_t bottomRow = Ceiling(bot->y) >> 16;
    if (topRow >= bottomRow)
        return;

    int32_t topC[N > 0 ? N : 1], midC[N > 0 ? N : 1], botC[N > 0 ? N : 1];
    Shader::Load(*top, topC);
    Shader::Load(*mid, midC);
    Shader::Load(*bot, botC);

    const int32_t dyLong = Diff(bot->y, top->y);
    const int64_t rLong = Reciprocal(dyLong);
    const int32_t slopeX = HighHalf(Product(Diff(bot->x, top->x), rLong));
    int32_t slopeC[N > 0 ? N : 1];
    for (int k = 0; k < N; ++k)
        slopeC[k] = HighHalf(Product(Diff(botC[k], topC[k]), rLong));

    const int32_t dyU = Diff(mid->y, top->y);
    const int32_t xAtMid = Add(top->x, Scaled(Product(slopeX, dyU)));
    if (mid->x == xAtMid)
        return;

    const int32_t p = Diff(int32_t(uint32_t(topRow) << 16), top->y);
    int32_t longX = Add(top->x, Scaled(Product(slopeX, p)));
    int32_t longC[N > 0 ? N : 1];
    for (int k = 0; k < N; ++k)
        longC[k] = Add(topC[k], Scaled(Product(slopeC[k], p)));

    const int64_t rW = Reciprocal(Diff(mid->x, xAtMid));
    int32_t grad[N > 0 ? N : 1];
    for (int k = 0; k < N; ++k) {
        int64_t dC = int64_t(midC[k]) - ((int64_t(slopeC[k]) * int64_t(dyU)) >> 16) -
                     int64_t(topC[k]);
        grad[k] = HighHalf(Product(dC, rW));
    }
    const bool longIsLeft = xAtMid < mid->x;

    // An edge too flat for 16.16 gives meaningless x positions: keep the spans inside the
    // triangle's columns then. Otherwise the edges never leave them and nothing is limited.
    const bool upper = midRow > topRow, lower = bottomRow > midRow;
    const bool flat = TooFlat(Diff(bot->x, top->x), dyLong) ||
                      (upper && TooFlat(Diff(mid->x, top->x), dyU)) ||
                      (lower && TooFlat(Diff(bot->x, mid->x), Diff(bot->y, mid->y)));
    int32_t minX = INT32_MIN, maxX = INT32_MAX;
    if (flat) {
        minX = Ceiling(std::min({top->x, mid->x, bot->x}));
        maxX = Ceiling(std::max({top->x, mid->x, bot->x}));
    }

    constexpr int kShift = sizeof(Pixel) == 4 ? 2 : 1;
    const intptr_t rowStep = intptr_t(destPitch >> kShift) << kShift;

    const RasterRowBand band = gRasterRowBand;
    auto rows = [&](int32_t firstRow, int32_t endRow, int32_t shortX, int32_t shortSlope) {
        // The long edge's values in locals of their own, kept in registers over the rows: in
        // the captured array each row's word-sized sums were read back as wider loads, which
        // wait for the stores to retire.
        int32_t x = longX;
        int32_t lc[N > 0 ? N : 1];
        for (int k = 0; k < N; ++k)
            lc[k] = longC[k];
        // Rows outside the band step the edges and interpolants n rows at once: n products
        // wrap as n additions do.
        auto skip = [&](int32_t n) {
            const uint32_t times = uint32_t(n);
            x = Add(x, int32_t(uint32_t(slopeX) * times));
            for (int k = 0; k < N; ++k)
                lc[k] = Add(lc[k], int32_t(uint32_t(slopeC[k]) * times));
            shortX = Add(shortX, int32_t(uint32_t(shortSlope) * times));
        };
        const int32_t from = std::clamp(band.first, firstRow, endRow);
        const int32_t to = std::clamp(band.end, from, endRow);
        skip(from - firstRow);
        uint8_t* row = destBits + intptr_t(from) * rowStep;
        for (int32_t y = from; y < to; ++y) {
            int32_t left = longIsLeft ? x : shortX;
            int32_t right = longIsLeft ? shortX : x;
            int32_t start = std::max(Ceiling(left), minX);
            int32_t end = std::min(Ceiling(right), maxX);
            int32_t count = Diff(end, start) >> 16;
            if (count > 0) {
                uint32_t c[N > 0 ? N : 1];
                const int32_t offset = Diff(start, x);
                for (int k = 0; k < N; ++k)
                    c[k] = uint32_t(Add(lc[k], Scaled(Product(grad[k], offset))));
                Pixel* px = reinterpret_cast<Pixel*>(row) + (start >> 16);
                if constexpr (requires { shade.Span(px, count, c, grad); }) {
                    shade.Span(px, count, c, grad);
                } else {
                    for (int32_t i = 0; i < count; ++i) {
                        shade(px[i], c);
                        for (int k = 0; k < N; ++k)
                            c[k] += uint32_t(grad[k]);
                    }
                }
            }
            x = Add(x, slopeX);
            for (int k = 0; k < N; ++k)
                lc[k] = Add(lc[k], slopeC[k]);
            shortX = Add(shortX, shortSlope);
            row += rowStep;
        }
        skip(endRow - to);
        longX = x;
        for (int k = 0; k < N; ++k)
            longC[k] = lc[k];
    };

    if (upper) {
        const int32_t shortSlope = HighHalf(Product(Diff(mid->x, top->x), Reciprocal(dyU)));
        rows(topRow, midRow, Add(top->x, Scaled(Product(shortSlope, p))), shortSlope);
    }
    if (lower) {
        const int32_t shortSlope =
            HighHalf(Product(Diff(bot->x, mid->x), Reciprocal(Diff(bot->y, mid->y))));
        const int32_t pL = Diff(int32_t(uint32_t(midRow) << 16), mid->y);
        rows(midRow, bottomRow, Add(mid->x, Scaled(Product(shortSlope, pL))), shortSlope);
    }
}

// Destination writes per group. rgb is a word 0x??RRGGBB; S channels and sa are 0-255, sa < 240.
template <int Group>
struct Dest;

template <>
struct Dest<RASTER_GROUP_ARGB8888> {
    using Pixel = uint32_t;
    static void Opaque(Pixel& d, uint32_t rgb) { d = 0xFF000000u | rgb; }
    static void Blend(Pixel& d, uint32_t sr, uint32_t sg, uint32_t sb, uint32_t sa)
    {
        const uint32_t dv = d;
        const uint32_t da = dv >> 24;
        const uint32_t D = 256 - (((256 - da) * (256 - sa)) >> 8);
        if (D == 0)
            return;
        const uint32_t ws = 256 - sa;
        // A quotient of 256 (premultiplied source equal to sa over alpha 0) is held at 255.
        auto ch = [&](uint32_t dc, uint32_t s) {
            return std::min((((dc * da) >> 8) * ws + s * 256) / D, 255u);
        };
        d = ((D - 1) << 24) | (ch((dv >> 16) & 0xFF, sr) << 16) | (ch((dv >> 8) & 0xFF, sg) << 8) |
            ch(dv & 0xFF, sb);
    }
    // The destination's alpha stays.
    static void Add(Pixel& d, uint32_t sr, uint32_t sg, uint32_t sb)
    {
        const uint32_t dv = d;
        d = (dv & 0xFF000000u) | (Saturate((dv >> 16) & 0xFF, sr, 255) << 16) |
            (Saturate((dv >> 8) & 0xFF, sg, 255) << 8) | Saturate(dv & 0xFF, sb, 255);
    }
};

template <>
struct Dest<RASTER_GROUP_RGB888> {
    using Pixel = uint32_t;
    static void Opaque(Pixel& d, uint32_t rgb) { d = 0xFF000000u | rgb; }
    static void Blend(Pixel& d, uint32_t sr, uint32_t sg, uint32_t sb, uint32_t sa)
    {
        const uint32_t w = 255 - sa;
        const uint32_t dv = d;
        const uint32_t rb = (((dv & 0xFF00FF) * w) >> 8) & 0xFF00FF;
        const uint32_t g = (((dv & 0xFF00) * w) >> 8) & 0xFF00;
        d = 0xFF000000u | ((rb | g) + ((sr << 16) | (sg << 8) | sb));
    }
    static void Add(Pixel& d, uint32_t sr, uint32_t sg, uint32_t sb)
    {
        const uint32_t dv = d;
        d = 0xFF000000u | (Saturate((dv >> 16) & 0xFF, sr, 255) << 16) |
            (Saturate((dv >> 8) & 0xFF, sg, 255) << 8) | Saturate(dv & 0xFF, sb, 255);
    }
};

template <>
struct Dest<RASTER_GROUP_RGB565> {
    using Pixel = uint16_t;
    static uint32_t Pack(uint32_t c)
    {
        return ((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F);
    }
    static void Opaque(Pixel& d, uint32_t rgb) { d = Pixel(Pack(rgb)); }
    static void Blend(Pixel& d, uint32_t sr, uint32_t sg, uint32_t sb, uint32_t sa)
    {
        const uint32_t w = (255 - sa) >> 3;
        const uint32_t dv = d;
        const uint32_t x = ((dv & 0x07E0) * w) >> 5;
        const uint32_t y = ((dv & 0xF81F) * w) >> 5;
        const uint32_t destPart = ((x ^ y) & 0x07E0) ^ y;
        d = Pixel(destPart + Pack((sr << 16) | (sg << 8) | sb));
    }
    static void Add(Pixel& d, uint32_t sr, uint32_t sg, uint32_t sb)
    {
        const uint32_t dv = d;
        d = Pixel((Saturate((dv >> 11) & 31, sr >> 3, 31) << 11) |
                  (Saturate((dv >> 5) & 63, sg >> 2, 63) << 5) | Saturate(dv & 31, sb >> 3, 31));
    }
};

template <>
struct Dest<RASTER_GROUP_RGB555> {
    using Pixel = uint16_t;
    static uint32_t Pack(uint32_t c)
    {
        return ((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x001F);
    }
    static void Opaque(Pixel& d, uint32_t rgb) { d = Pixel(Pack(rgb)); }
    static void Blend(Pixel& d, uint32_t sr, uint32_t sg, uint32_t sb, uint32_t sa)
    {
        const uint32_t w = (255 - sa) >> 3;
        const uint32_t dv = d;
        const uint32_t destPart = ((((dv & 0x7C1F) * w) >> 5) & 0x7C1F) |
                                  ((((dv & 0x03E0) * w) >> 5) & 0x03E0);
        d = Pixel(destPart + Pack((sr << 16) | (sg << 8) | sb));
    }
    static void Add(Pixel& d, uint32_t sr, uint32_t sg, uint32_t sb)
    {
        const uint32_t dv = d;
        d = Pixel((Saturate((dv >> 10) & 31, sr >> 3, 31) << 10) |
                  (Saturate((dv >> 5) & 31, sg >> 3, 31) << 5) | Saturate(dv & 31, sb >> 3, 31));
    }
};

// Untextured: a, r, g, b interpolated (the constant colour is folded into the corners first).
template <int Group, int Blend>
struct FillShader {
    static constexpr int kInterpolants = 4;
    using D = Dest<Group>;
    using Pixel = typename D::Pixel;

    static void Load(const RasterVertex& v, int32_t* c)
    {
        c[0] = v.a;
        c[1] = v.r;
        c[2] = v.g;
        c[3] = v.b;
    }

    // A span of one colour: opaque words are written once and copied, translucent ones blend
    // (eight pixels a step onto 32-bit words, as are spans whose colours change).
    void Span(Pixel* px, int32_t count, uint32_t* c, const int32_t* grad) const
    {
#if defined(VRIM_RASTER_AVX2)
        // The other blends onto 32-bit words, eight pixels a step (one colour or changing).
        if constexpr ((Group == RASTER_GROUP_RGB888 || Group == RASTER_GROUP_ARGB8888) &&
                      Blend != kBlendNormal) {
            if (count >= 2 && gRasterAvx2.load(std::memory_order_relaxed)) {
                constexpr avx2::Write kHow = Blend == kBlendReplace ? avx2::Write::Opaque
                                             : Blend == kBlendAdd   ? avx2::Write::Add
                                                                    : avx2::Write::Additive;
                avx2::UntexturedSpan<Group == RASTER_GROUP_ARGB8888, kHow>(
                    reinterpret_cast<uint32_t*>(px), count, c, grad);
                return;
            }
        }
#endif
        if ((grad[0] | grad[1] | grad[2] | grad[3]) == 0) {
            const uint32_t a = Channel(c[0]);
            if (Blend == kBlendReplace || (Blend == kBlendNormal && a > 0x00F00000)) {
                (*this)(px[0], c);
                std::fill(px + 1, px + count, px[0]);
                return;
            }
            if (Blend == kBlendNormal && a <= 0x00080000)
                return;
#if defined(VRIM_RASTER_AVX2)
            if constexpr (Group == RASTER_GROUP_RGB888 && Blend == kBlendNormal) {
                if (gRasterAvx2.load(std::memory_order_relaxed)) {
                    const uint32_t sa = a >> 16;
                    const uint32_t s = (((Channel(c[1]) >> 16) * sa) >> 8) << 16 |
                                       (((Channel(c[2]) >> 16) * sa) >> 8) << 8 |
                                       (((Channel(c[3]) >> 16) * sa) >> 8);
                    const int32_t done = avx2::BlendSpan(px, count, s, sa);
                    px += done;
                    count -= done;
                }
            }
#endif
            if constexpr (Group != RASTER_GROUP_ARGB8888) {
                for (int32_t i = 0; i < count; ++i)
                    (*this)(px[i], c);
                return;
            }
        }
#if defined(VRIM_RASTER_AVX2)
        // Colours that change along the span, and ARGB8888 spans of one colour.
        if constexpr ((Group == RASTER_GROUP_RGB888 || Group == RASTER_GROUP_ARGB8888) &&
                      Blend == kBlendNormal) {
            if (count >= 2 && gRasterAvx2.load(std::memory_order_relaxed)) {
                avx2::FillSpan<Group == RASTER_GROUP_ARGB8888>(reinterpret_cast<uint32_t*>(px),
                                                               count, c, grad);
                return;
            }
        }
#endif
        for (int32_t i = 0; i < count; ++i) {
            (*this)(px[i], c);
            for (int k = 0; k < kInterpolants; ++k)
                c[k] += uint32_t(grad[k]);
        }
    }

    void operator()(Pixel& d, const uint32_t* c) const
    {
        const uint32_t a = Channel(c[0]);
        const uint32_t r = Channel(c[1]), g = Channel(c[2]), b = Channel(c[3]);
        if constexpr (Blend == kBlendReplace) {
            D::Opaque(d, (r & 0xFF0000) | ((g >> 8) & 0xFF00) | (b >> 16));
            return;
        } else if constexpr (Blend == kBlendAdd) {
            D::Add(d, r >> 16, g >> 16, b >> 16);
            return;
        } else if constexpr (Blend == kBlendAdditive) {
            const uint32_t sa = a >> 16;
            D::Add(d, ((r >> 16) * sa) >> 8, ((g >> 16) * sa) >> 8, ((b >> 16) * sa) >> 8);
            return;
        }
        if (a > 0x00F00000) {
            D::Opaque(d, (r & 0xFF0000) | ((g >> 8) & 0xFF00) | (b >> 16));
        } else if (a > 0x00080000) {
            const uint32_t sa = a >> 16;
            if constexpr (Group == RASTER_GROUP_ARGB8888)
                D::Blend(d, (r * sa) >> 24, ((g >> 8) * sa) >> 16, ((b >> 16) * sa) >> 8, sa);
            else
                D::Blend(d, ((r >> 16) * sa) >> 8, ((g >> 16) * sa) >> 8, ((b >> 16) * sa) >> 8,
                         sa);
        }
    }
};

// Point fetch: unsigned top 16 bits of u and v, only the linear index is bounded.
[[gnu::always_inline]] inline uint32_t FetchPoint(const RasterTexture& t, uint32_t u, uint32_t v)
{
    const uint32_t index = (v >> 16) * uint32_t(t.width) + (u >> 16);
    return index < uint32_t(t.texelCount) ? t.bits[index] : 0u;
}

#if defined(__SSE2__)
// The filter on four taps given as two pairs of adjoining words (t0 t1 low in `upper`, t2 t3
// low in `lower`). Every factor lies below 0x10000 and every product of a channel and a weight
// below 0x10000, so 16-bit lanes give the same values: (a x b) >> 16 is the high half of a
// 16-bit product.
[[gnu::always_inline]] inline uint32_t FilterTaps(__m128i upper, __m128i lower, uint32_t fx,
                                                  uint32_t fy, uint32_t& alpha)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i low = _mm_unpacklo_epi8(upper, zero);  // t0, t1: b g r a per texel
    __m128i high = _mm_unpacklo_epi8(lower, zero); // t2, t3
    const __m128i alphaLow = _mm_shufflehi_epi16(_mm_shufflelo_epi16(low, 0xFF), 0xFF);
    const __m128i alphaHigh = _mm_shufflehi_epi16(_mm_shufflelo_epi16(high, 0xFF), 0xFF);
    const uint32_t gx = 0x10000 - fx, gy = 0x10000 - fy;
    __m128i xs = _mm_cvtsi32_si128(int(gx | fx << 16));
    xs = _mm_unpacklo_epi16(xs, xs);
    xs = _mm_unpacklo_epi32(xs, xs); // gx x 4, fx x 4
    const __m128i ys = _mm_shufflelo_epi16(_mm_cvtsi32_si128(int(gy | fy << 16)), 0x50);
    const __m128i yTop = _mm_shuffle_epi32(ys, 0x00);    // gy x 8
    const __m128i yBottom = _mm_shuffle_epi32(ys, 0x55); // fy x 8
    const __m128i wLow = _mm_mulhi_epu16(_mm_mulhi_epu16(xs, yTop), alphaLow);
    const __m128i wHigh = _mm_mulhi_epu16(_mm_mulhi_epu16(xs, yBottom), alphaHigh);
    // The alpha lanes become 1, so that their sum is the filtered alpha.
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i ones = _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0);
    low = _mm_or_si128(_mm_andnot_si128(alphaLanes, low), ones);
    high = _mm_or_si128(_mm_andnot_si128(alphaLanes, high), ones);
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(low, wLow), _mm_mullo_epi16(high, wHigh));
    sum = _mm_add_epi16(sum, _mm_unpackhi_epi64(sum, sum));
    const uint64_t lanes = uint64_t(_mm_cvtsi128_si64(sum));
    alpha = uint32_t(lanes >> 48);
    return ((uint32_t(lanes >> 32) & 0xFF00) << 8) | (uint32_t(lanes >> 16) & 0xFF00) |
           ((uint32_t(lanes) & 0xFF00) >> 8);
}
#endif

// Bilinear fetch weighted by texel alpha: the colour comes back premultiplied by the filtered
// alpha, as 0x00RRGGBB.
[[gnu::always_inline]] inline uint32_t FetchBilinear(const RasterTexture& t, uint32_t u, uint32_t v, uint32_t& alpha)
{
    const int32_t us = int32_t(u - 0x8000u), vs = int32_t(v - 0x8000u);
    const uint32_t width = uint32_t(t.width), count = uint32_t(t.texelCount);
    const uint32_t index = uint32_t(vs >> 16) * width + uint32_t(us >> 16);
    auto tap = [&](uint32_t i) { return i < count ? t.bits[i] : 0u; };
    const uint32_t t0 = tap(index), t1 = tap(index + 1), t2 = tap(index + width),
                   t3 = tap(index + width + 1);
    const uint32_t fx = (uint32_t(us) & 0xFFFE) + 1, fy = (uint32_t(vs) & 0xFFFE) + 1;
#if defined(__SSE2__)
    return FilterTaps(_mm_set_epi32(0, 0, int(t1), int(t0)), _mm_set_epi32(0, 0, int(t3), int(t2)),
                      fx, fy, alpha);
#else
    const uint32_t gx = 0x10000 - fx, gy = 0x10000 - fy;
    const uint32_t w0 = (((gx * gy) >> 16) * (t0 >> 24)) >> 16;
    const uint32_t w1 = (((fx * gy) >> 16) * (t1 >> 24)) >> 16;
    const uint32_t w2 = (((gx * fy) >> 16) * (t2 >> 24)) >> 16;
    const uint32_t w3 = (((fx * fy) >> 16) * (t3 >> 24)) >> 16;
    alpha = w0 + w1 + w2 + w3;
    const uint32_t rb = (t0 & 0xFF00FF) * w0 + (t1 & 0xFF00FF) * w1 + (t2 & 0xFF00FF) * w2 +
                        (t3 & 0xFF00FF) * w3;
    const uint32_t g =
        (t0 & 0xFF00) * w0 + (t1 & 0xFF00) * w1 + (t2 & 0xFF00) * w2 + (t3 & 0xFF00) * w3;
    return ((rb >> 8) & 0xFF00FF) | ((g >> 8) & 0xFF00);
#endif
}

// FetchBilinear where all four taps are known to lie inside the texture.
[[gnu::always_inline]] inline uint32_t FetchBilinearInside(const RasterTexture& t, uint32_t u,
                                                           uint32_t v, uint32_t& alpha)
{
#if defined(__SSE2__)
    const int32_t us = int32_t(u - 0x8000u), vs = int32_t(v - 0x8000u);
    const uint32_t width = uint32_t(t.width);
    const uint32_t index = uint32_t(vs >> 16) * width + uint32_t(us >> 16);
    const uint32_t fx = (uint32_t(us) & 0xFFFE) + 1, fy = (uint32_t(vs) & 0xFFFE) + 1;
    return FilterTaps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.bits + index)),
                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.bits + index + width)),
                      fx, fy, alpha);
#else
    return FetchBilinear(t, u, v, alpha);
#endif
}

// Whether every bilinear tap of a span lies inside the texture: the top-left taps' rows and
// columns each move one way along the span, so its two ends bound them.
inline bool SpanTapsInside(const RasterTexture& t, uint32_t u, uint32_t v, int32_t du, int32_t dv,
                           int32_t count)
{
    const int64_t u0 = int64_t(int32_t(u)) - 0x8000, v0 = int64_t(int32_t(v)) - 0x8000;
    const int64_t u1 = u0 + int64_t(du) * (count - 1), v1 = v0 + int64_t(dv) * (count - 1);
    // The interpolants wrap at 32 bits; a span that would wrap is left to the checked fetch.
    if (u1 < INT32_MIN || u1 > INT32_MAX || v1 < INT32_MIN || v1 > INT32_MAX)
        return false;
    const int64_t colLow = std::min(u0, u1) >> 16, colHigh = std::max(u0, u1) >> 16;
    const int64_t rowLow = std::min(v0, v1) >> 16, rowHigh = std::max(v0, v1) >> 16;
    const int64_t width = t.width;
    return rowLow * width + colLow >= 0 &&
           rowHigh * width + colHigh + width + 1 < int64_t(t.texelCount);
}

// The bilinear weights of a span whose texel coordinates advance by whole texels: its
// fractions, and so the four weights, are the same at every pixel.
struct SpanWeights {
    uint32_t w0, w1, w2, w3;
    bool single; // only the top-left tap weighs anything (the pixels sit on texel centres)
};

inline SpanWeights WeightsAt(uint32_t u, uint32_t v)
{
    const uint32_t fx = ((u - 0x8000u) & 0xFFFE) + 1, fy = ((v - 0x8000u) & 0xFFFE) + 1;
    const uint32_t gx = 0x10000 - fx, gy = 0x10000 - fy;
    SpanWeights w{(gx * gy) >> 16, (fx * gy) >> 16, (gx * fy) >> 16, (fx * fy) >> 16, false};
    w.single = (w.w1 | w.w2 | w.w3) == 0;
    return w;
}

// FetchBilinear with the weights given.
[[gnu::always_inline]] inline uint32_t FetchBilinearWeighted(const RasterTexture& t, uint32_t u,
                                                             uint32_t v, const SpanWeights& w,
                                                             uint32_t& alpha)
{
    const int32_t us = int32_t(u - 0x8000u), vs = int32_t(v - 0x8000u);
    const uint32_t width = uint32_t(t.width), count = uint32_t(t.texelCount);
    const uint32_t index = uint32_t(vs >> 16) * width + uint32_t(us >> 16);
    auto tap = [&](uint32_t i) { return i < count ? t.bits[i] : 0u; };
    // A tap of weight 0 adds nothing, wherever it lies.
    if (w.single) {
        const uint32_t t0 = tap(index);
        const uint32_t w0 = (w.w0 * (t0 >> 24)) >> 16;
        alpha = w0;
        return ((((t0 & 0xFF00FF) * w0) >> 8) & 0xFF00FF) | ((((t0 & 0xFF00) * w0) >> 8) & 0xFF00);
    }
    const uint32_t t0 = tap(index), t1 = tap(index + 1), t2 = tap(index + width),
                   t3 = tap(index + width + 1);
    const uint32_t w0 = (w.w0 * (t0 >> 24)) >> 16, w1 = (w.w1 * (t1 >> 24)) >> 16,
                   w2 = (w.w2 * (t2 >> 24)) >> 16, w3 = (w.w3 * (t3 >> 24)) >> 16;
    alpha = w0 + w1 + w2 + w3;
    const uint32_t rb = (t0 & 0xFF00FF) * w0 + (t1 & 0xFF00FF) * w1 + (t2 & 0xFF00FF) * w2 +
                        (t3 & 0xFF00FF) * w3;
    const uint32_t g =
        (t0 & 0xFF00) * w0 + (t1 & 0xFF00) * w1 + (t2 & 0xFF00) * w2 + (t3 & 0xFF00) * w3;
    return ((rb >> 8) & 0xFF00FF) | ((g >> 8) & 0xFF00);
}

template <int Group, uint32_t Flags, int Blend>
struct TexShader {
    static constexpr bool kAlpha = (Flags & TRI_TEXTURE_ALPHA) != 0;
    static constexpr bool kVertex = (Flags & TRI_VERTEX_COLORS) != 0;
    static constexpr bool kMod = (Flags & TRI_MODULATE) != 0;
    static constexpr bool kBilinear = (Flags & TRI_BILINEAR) != 0;
    static constexpr bool kFactor = kVertex || kMod;
    static constexpr int kInterpolants = kVertex ? 6 : 2;
    using D = Dest<Group>;
    using Pixel = typename D::Pixel;

    const RasterTexture& tex;
    const RasterColor& colour;

    static void Load(const RasterVertex& v, int32_t* c)
    {
        c[0] = v.u;
        c[1] = v.v;
        if constexpr (kVertex) {
            c[2] = v.a;
            c[3] = v.r;
            c[4] = v.g;
            c[5] = v.b;
        }
    }

    // The factors of the constant colour, the vertex colours or both.
    void Factors(const uint32_t* c, uint32_t& fa, uint32_t& fr, uint32_t& fg, uint32_t& fb) const
    {
        if constexpr (kVertex && kMod) {
            fa = (uint32_t(colour.alpha) * Channel(c[2])) >> 24;
            fr = (uint32_t(colour.red) * Channel(c[3])) >> 24;
            fg = (uint32_t(colour.green) * Channel(c[4])) >> 24;
            fb = (uint32_t(colour.blue) * Channel(c[5])) >> 24;
        } else if constexpr (kVertex) {
            fa = Channel(c[2]) >> 16;
            fr = Channel(c[3]) >> 16;
            fg = Channel(c[4]) >> 16;
            fb = Channel(c[5]) >> 16;
        } else {
            fa = uint32_t(colour.alpha);
            fr = uint32_t(colour.red);
            fg = uint32_t(colour.green);
            fb = uint32_t(colour.blue);
        }
    }

    // The fillers of the other blends: the same sample and factors, another write.
    void Other(Pixel& d, uint32_t sample, uint32_t rawAlpha, const uint32_t* c) const
    {
        if constexpr (Blend == kBlendAdditive && kAlpha) {
            if (rawAlpha <= TEX_ALPHA_SKIP_MAX)
                return;
        }
        uint32_t mr = (sample >> 16) & 0xFF, mg = (sample >> 8) & 0xFF, mb = sample & 0xFF;
        uint32_t fa = 255;
        if constexpr (kFactor) {
            uint32_t fr, fg, fb;
            Factors(c, fa, fr, fg, fb);
            mr = ((mr * fr) >> 8) & 0xFF;
            mg = ((mg * fg) >> 8) & 0xFF;
            mb = ((mb * fb) >> 8) & 0xFF;
        }
        if constexpr (Blend == kBlendReplace) {
            D::Opaque(d, (mr << 16) | (mg << 8) | mb);
        } else if constexpr (Blend == kBlendAdd) {
            D::Add(d, mr, mg, mb);
        } else if constexpr (kBilinear) {
            // Premultiplied by the filter already: scaled by the alpha factor only.
            if constexpr (kFactor)
                D::Add(d, (mr * fa) >> 8, (mg * fa) >> 8, (mb * fa) >> 8);
            else
                D::Add(d, mr, mg, mb);
        } else if constexpr (!kFactor && !kAlpha) {
            D::Add(d, mr, mg, mb);
        } else {
            const uint32_t sa = kFactor ? ((kAlpha ? rawAlpha : 255u) * fa) >> 8 : rawAlpha;
            D::Add(d, (mr * sa) >> 8, (mg * sa) >> 8, (mb * sa) >> 8);
        }
    }

    [[gnu::always_inline]] void operator()(Pixel& d, const uint32_t* c) const
    {
        uint32_t rawAlpha, sample;
        if constexpr (kBilinear) {
            sample = FetchBilinear(tex, c[0], c[1], rawAlpha);
        } else {
            sample = FetchPoint(tex, c[0], c[1]);
            rawAlpha = sample >> 24;
        }
        Write(d, c, sample, rawAlpha);
    }

    // Whether every point fetch of a span lies inside the texture: the unsigned coordinates
    // move one way along a span that does not wrap, so its two ends bound the indices.
    static bool PointsInside(const RasterTexture& t, uint32_t u, uint32_t v, int32_t du, int32_t dv,
                             int32_t count)
    {
        const int64_t u1 = int64_t(u) + int64_t(du) * (count - 1);
        const int64_t v1 = int64_t(v) + int64_t(dv) * (count - 1);
        if (u1 < 0 || u1 > int64_t(UINT32_MAX) || v1 < 0 || v1 > int64_t(UINT32_MAX))
            return false;
        const int64_t colHigh = std::max(int64_t(u), u1) >> 16;
        const int64_t rowHigh = std::max(int64_t(v), v1) >> 16;
        return rowHigh * int64_t(t.width) + colHigh < int64_t(t.texelCount);
    }

    // A span: eights of pixels at a time where the processor and the filler allow, then
    // bilinear spans whose fractions stay put take their weights once.
    void Span(Pixel* px, int32_t count, uint32_t* c, const int32_t* grad) const
    {
        // Texels of alpha 255 weigh as the opaque filler's do: a span whose point fetches all
        // lie inside the texture is that filler's span (outside, this one leaves the pixel
        // where that one writes black).
        if constexpr (kAlpha && !kBilinear && Blend == kBlendNormal) {
            if (tex.opaque && PointsInside(tex, c[0], c[1], grad[0], grad[1], count)) {
                TexShader<Group, Flags & ~TRI_TEXTURE_ALPHA, Blend>{tex, colour}.Span(px, count, c,
                                                                                     grad);
                return;
            }
        }
#if defined(VRIM_RASTER_AVX2)
        constexpr bool kWords = Group == RASTER_GROUP_RGB888 || Group == RASTER_GROUP_ARGB8888;
        constexpr bool kOpaque =
            !kFactor && ((Blend == kBlendNormal && !kAlpha) || Blend == kBlendReplace);
        constexpr bool kWeighed = Blend == kBlendNormal && (kAlpha || kFactor);
        constexpr bool kAdded = Blend == kBlendAdditive || Blend == kBlendAdd;
        if constexpr (kWords && (kWeighed || kOpaque || kAdded)) {
            if (count >= 2 && gRasterAvx2.load(std::memory_order_relaxed)) {
                constexpr avx2::SpanKind kKind{kBilinear,
                                               kMod,
                                               kVertex,
                                               kAlpha,
                                               Group == RASTER_GROUP_ARGB8888,
                                               kOpaque    ? avx2::Write::Opaque
                                               : kWeighed ? avx2::Write::Weighed
                                               : Blend == kBlendAdd ? avx2::Write::Add
                                                                    : avx2::Write::Additive};
                uint32_t* words = reinterpret_cast<uint32_t*>(px);
                // Spans whose fetches all lie inside read without bounds and in runs where they adjoin.
                if (kBilinear ? SpanTapsInside(tex, c[0], c[1], grad[0], grad[1], count)
                              : PointsInside(tex, c[0], c[1], grad[0], grad[1], count))
                    avx2::TexturedSpan<kKind, false>(words, count, c, grad, tex, colour);
                else
                    avx2::TexturedSpan<kKind, true>(words, count, c, grad, tex, colour);
                return;
            }
        }
#endif
        if constexpr (kBilinear) {
            if (SpanTapsInside(tex, c[0], c[1], grad[0], grad[1], count)) {
                for (int32_t i = 0; i < count; ++i) {
                    uint32_t rawAlpha;
                    const uint32_t sample = FetchBilinearInside(tex, c[0], c[1], rawAlpha);
                    Write(px[i], c, sample, rawAlpha);
                    for (int k = 0; k < kInterpolants; ++k)
                        c[k] += uint32_t(grad[k]);
                }
                return;
            }
            if (((uint32_t(grad[0]) | uint32_t(grad[1])) & 0xFFFF) == 0) {
                const SpanWeights w = WeightsAt(c[0], c[1]);
                for (int32_t i = 0; i < count; ++i) {
                    uint32_t rawAlpha;
                    const uint32_t sample = FetchBilinearWeighted(tex, c[0], c[1], w, rawAlpha);
                    Write(px[i], c, sample, rawAlpha);
                    for (int k = 0; k < kInterpolants; ++k)
                        c[k] += uint32_t(grad[k]);
                }
                return;
            }
        }
        for (int32_t i = 0; i < count; ++i) {
            (*this)(px[i], c);
            for (int k = 0; k < kInterpolants; ++k)
                c[k] += uint32_t(grad[k]);
        }
    }

    [[gnu::always_inline]] void Write(Pixel& d, const uint32_t* c, uint32_t sample,
                                      uint32_t rawAlpha) const
    {
        if constexpr (Blend != kBlendNormal) {
            Other(d, sample, rawAlpha, c);
            return;
        }
        if constexpr (kAlpha) {
            if (rawAlpha <= TEX_ALPHA_SKIP_MAX)
                return;
        }
        uint32_t sr = (sample >> 16) & 0xFF, sg = (sample >> 8) & 0xFF, sb = sample & 0xFF;
        uint32_t sa;
        if constexpr (!kFactor) {
            if constexpr (!kAlpha) {
                D::Opaque(d, sample);
                return;
            } else {
                sa = rawAlpha;
                if (sa >= TEX_ALPHA_OPAQUE_MIN) {
                    D::Opaque(d, sample);
                    return;
                }
                if constexpr (!kBilinear) {
                    sr = (sr * sa) >> 8;
                    sg = (sg * sa) >> 8;
                    sb = (sb * sa) >> 8;
                }
            }
        } else {
            uint32_t fa, fr, fg, fb;
            Factors(c, fa, fr, fg, fb);
            uint32_t mr = ((sr * fr) >> 8) & 0xFF, mg = ((sg * fg) >> 8) & 0xFF,
                     mb = ((sb * fb) >> 8) & 0xFF;
            sa = ((kAlpha ? rawAlpha : 255u) * fa) >> 8;
            // Point samples are straight and scale by sa; bilinear ones are premultiplied by the
            // filter already and scale by the alpha factor only.
            if constexpr (kBilinear) {
                mr = (mr * fa) >> 8;
                mg = (mg * fa) >> 8;
                mb = (mb * fa) >> 8;
            }
            if (sa >= TEX_ALPHA_OPAQUE_MIN) {
                D::Opaque(d, (mr << 16) | (mg << 8) | mb);
                return;
            }
            if constexpr (kBilinear) {
                sr = mr;
                sg = mg;
                sb = mb;
            } else {
                sr = (mr * sa) >> 8;
                sg = (mg * sa) >> 8;
                sb = (mb * sa) >> 8;
            }
        }
        D::Blend(d, sr, sg, sb, sa);
    }
};

template <int Group, uint32_t Flags, int Blend>
void Fill(const RasterVertex* corners, uint8_t* destBits, int32_t destPitch,
          const RasterTexture& texture, const RasterColor& colour)
{
    if constexpr ((Flags & TRI_TEXTURED) != 0) {
        Walk(corners, destBits, destPitch, TexShader<Group, Flags, Blend>{texture, colour});
    } else if constexpr ((Flags & TRI_MODULATE) != 0) {
        // The constant colour is folded into the filler's own copy of the corners.
        RasterVertex scaled[3];
        for (int i = 0; i < 3; ++i) {
            scaled[i] = corners[i];
            scaled[i].a = int32_t((uint32_t(corners[i].a) * uint32_t(colour.alpha)) >> 8);
            scaled[i].r = int32_t((uint32_t(corners[i].r) * uint32_t(colour.red)) >> 8);
            scaled[i].g = int32_t((uint32_t(corners[i].g) * uint32_t(colour.green)) >> 8);
            scaled[i].b = int32_t((uint32_t(corners[i].b) * uint32_t(colour.blue)) >> 8);
        }
        Walk(scaled, destBits, destPitch, FillShader<Group, Blend>{});
    } else {
        Walk(corners, destBits, destPitch, FillShader<Group, Blend>{});
    }
}

} // namespace Vrim::raster

namespace Vrim {

template <int Group, uint32_t Flags, int Blend>
void TriangleFill(const RasterVertex* corners, uint8_t* destBits, int32_t destPitch,
                  const RasterTexture& texture, const RasterColor& colour)
{
    raster::Fill<Group, Flags, Blend>(corners, destBits, destPitch, texture, colour);
}

} // namespace Vrim

// The fillers of one group: two fills and the textured members.
#define VRIM_INSTANTIATE_TRIANGLE_FILL_BLEND(G, F, B)                                              \
    template void Vrim::TriangleFill<G, F, B>(const RasterVertex*, uint8_t*, int32_t,             \
                                              const RasterTexture&, const RasterColor&);
// Every blend of one filler.
#define VRIM_INSTANTIATE_TRIANGLE_FILL(G, F)                                                      \
    VRIM_INSTANTIATE_TRIANGLE_FILL_BLEND(G, F, 0)                                                 \
    VRIM_INSTANTIATE_TRIANGLE_FILL_BLEND(G, F, 1)                                                 \
    VRIM_INSTANTIATE_TRIANGLE_FILL_BLEND(G, F, 2)                                                 \
    VRIM_INSTANTIATE_TRIANGLE_FILL_BLEND(G, F, 3)
#define VRIM_INSTANTIATE_TRIANGLE_GROUP(G)                                                        \
    VRIM_INSTANTIATE_TRIANGLE_FILL(G, TRI_VERTEX_COLORS)                                          \
    VRIM_INSTANTIATE_TRIANGLE_FILL(G, TRI_VERTEX_COLORS | TRI_MODULATE)                           \
    VRIM_INSTANTIATE_TRIANGLE_FILL(G, TRI_TEXTURED | 2)                                           \
    VRIM_INSTANTIATE_TRIANGLE_FILL(G, TRI_TEXTURED | 3)                                           \
    VRIM_INSTANTIATE_TRIANGLE_FILL(G, TRI_TEXTURED | 4)                                           \
    VRIM_INSTANTIATE_TRIANGLE_FILL(G, TRI_TEXTURED | 5)                                           \
    VRIM_INSTANTIATE_TRIANGLE_FILL(G, TRI_TEXTURED | 6)                                           \
    VRIM_INSTANTIATE_TRIANGLE_FILL(G, TRI_TEXTURED | 7)                                           \
    VRIM_INSTANTIATE_TRIANGLE_FILL(G, TRI_TEXTURED | 8)                                           \
    VRIM_INSTANTIATE_TRIANGLE_FILL(G, TRI_TEXTURED | 9)                                           \
    VRIM_INSTANTIATE_TRIANGLE_FILL(G, TRI_TEXTURED | 10)                                          \
    VRIM_INSTANTIATE_TRIANGLE_FILL(G, TRI_TEXTURED | 11)                                          \
    VRIM_INSTANTIATE_TRIANGLE_FILL(G, TRI_TEXTURED | 12)                                          \
    VRIM_INSTANTIATE_TRIANGLE_FILL(G, TRI_TEXTURED | 13)                                          \
    VRIM_INSTANTIATE_TRIANGLE_FILL(G, TRI_TEXTURED | 14)                                          \
    VRIM_INSTANTIATE_TRIANGLE_FILL(G, TRI_TEXTURED | 15)
