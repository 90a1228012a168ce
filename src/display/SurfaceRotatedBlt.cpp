#include "display/SurfaceRotatedBlt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "graphics/PixelRows.h"
#include "graphics/SimdTarget.h"
#include "graphics/TurnedLanes.h"

namespace Vrim {

namespace {

struct Params {
    uint32_t mask[3];
    int32_t shift[3];
    int32_t bits[3];
    const int32_t* table[3];
    uint32_t color[3]; // components, for the normal tint
    uint32_t factor[3]; // (component x alpha) / 255, for the additive mode
    uint32_t alpha;
};

// The four filtered channel sums of a pixel, each channel's byte left in its place.
struct Sums {
    uint32_t s[3];
    int32_t dw;
};

constexpr int32_t kTop[3] = {32, 24, 16};

struct NormalGeneric {
    static constexpr bool kTint = false;
    static uint32_t Apply(const Params& p, uint32_t d, const Sums& s)
    {
        uint32_t r = 0;
        for (int c = 0; c < 3; ++c)
            r |= ((s.s[c] >> (kTop[c] - p.bits[c])) << p.shift[c]) +
                 ((((d & p.mask[c]) * uint32_t(s.dw)) >> 8) & p.mask[c]);
        return r;
    }
};

struct TintedGeneric {
    static constexpr bool kTint = true;
    static uint32_t Apply(const Params& p, uint32_t d, const Sums& s)
    {
        uint32_t r = 0;
        for (int c = 0; c < 3; ++c)
            r |= ((((s.s[c] >> 8) * (p.color[c] + 1)) >> (kTop[c] - p.bits[c])) << p.shift[c]) +
                 ((((d & p.mask[c]) * uint32_t(s.dw)) >> 8) & p.mask[c]);
        return r;
    }
};

template <uint32_t K, int GreenDown, int RedShift>
struct Spread16 {
    static constexpr bool kTint = false;
    static uint32_t Apply(const Params&, uint32_t d, const Sums& s)
    {
        const uint32_t r8 = s.s[0] >> 24, g8 = s.s[1] >> 16, b8 = s.s[2] >> 8;
        uint32_t D = (d | (d << 16)) & K;
        D = ((D * uint32_t(s.dw >> 3)) >> 5) & K;
        const uint32_t X = D + (((g8 >> GreenDown) << 21) + ((r8 >> 3) << RedShift) + (b8 >> 3));
        return ((X >> 16) | X) & 0xFFFF;
    }
};
using Fast565 = Spread16<0x07e0f81fu, 2, 11>;
using Fast555 = Spread16<0x03e07c1fu, 3, 10>;

struct Fast888 {
    static constexpr bool kTint = false;
    static uint32_t Apply(const Params&, uint32_t d, const Sums& s)
    {
        const uint32_t dw = uint32_t(s.dw);
        const uint32_t r = (s.s[0] >> 24) + ((((d >> 16) & 0xFF) * dw) >> 8);
        const uint32_t g = (s.s[1] >> 16) + ((((d >> 8) & 0xFF) * dw) >> 8);
        const uint32_t b = (s.s[2] >> 8) + (((d & 0xFF) * dw) >> 8);
        return r << 16 | g << 8 | b;
    }
};

struct Additive {
    static constexpr bool kTint = false;
    static uint32_t Apply(const Params& p, uint32_t d, const Sums& s)
    {
        // Red is reduced to its width before the tint factor, green and blue after.
        const uint32_t k[3] = {((s.s[0] >> (32 - p.bits[0])) * p.factor[0]) >> 8,
                               (s.s[1] * p.factor[1]) >> (32 - p.bits[1]),
                               (s.s[2] * p.factor[2]) >> (24 - p.bits[2])};
        uint32_t r = 0;
        for (int c = 0; c < 3; ++c)
            r |= uint32_t(p.table[c][k[c] + ((d & p.mask[c]) >> p.shift[c])]) << p.shift[c];
        return r;
    }
};

// Fetches the texel at source-rectangle position (i, j).
struct DirectTexels {
    const uint32_t* pixels;
    uint32_t operator[](size_t at) const { return pixels[at]; }
};
struct PaletteTexels {
    const uint32_t* table;
    const uint8_t* indices;
    uint32_t operator[](size_t at) const { return table[indices[at]]; }
};

template <typename Formula>
inline bool Filter(const Params& p, const uint32_t t[4], uint32_t u, uint32_t v, Sums& out,
                   bool skipEmpty)
{
    const uint32_t fx = (u & 0xfffe) + 1, fy = (v & 0xfffe) + 1;
    uint32_t w[4] = {((65536 - fx) * (65536 - fy)) >> 16, (fx * (65536 - fy)) >> 16,
                     ((65536 - fx) * fy) >> 16, (fx * fy) >> 16};
    uint32_t total = 0;
    for (int i = 0; i < 4; ++i) {
        w[i] = (w[i] * (t[i] >> 24)) >> 16;
        if (Formula::kTint)
            w[i] = (w[i] * p.alpha) >> 8;
        total += w[i];
    }
    if (skipEmpty && total == 0)
        return false;
    out.dw = 256 - int32_t(total);
    out.s[0] = out.s[1] = out.s[2] = 0;
    for (int i = 0; i < 4; ++i) {
        out.s[0] += (t[i] & 0xff0000) * w[i];
        out.s[1] += (t[i] & 0xff00) * w[i];
        out.s[2] += (t[i] & 0xff) * w[i];
    }
    return true;
}

#ifdef __SSE2__
// Fast888 of a pixel whose four texels lie inside, the weighted sums by pairs of texels.
inline uint32_t Fast888Inner(uint32_t d, const uint32_t* top, const uint32_t* bottom, uint32_t u,
                             uint32_t v)
{
    const uint32_t fx = (u & 0xfffe) + 1, fy = (v & 0xfffe) + 1;
    const uint32_t w0 = ((((65536 - fx) * (65536 - fy)) >> 16) * (top[0] >> 24)) >> 16;
    const uint32_t w1 = (((fx * (65536 - fy)) >> 16) * (top[1] >> 24)) >> 16;
    const uint32_t w2 = (((((65536 - fx) * fy) >> 16)) * (bottom[0] >> 24)) >> 16;
    const uint32_t w3 = (((fx * fy) >> 16) * (bottom[1] >> 24)) >> 16;
    const uint32_t dw = 256 - (w0 + w1 + w2 + w3);
    const __m128i zero = _mm_setzero_si128();
    auto pair = [&](const uint32_t* at, uint32_t wa, uint32_t wb) {
        const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
        const __m128i channels = _mm_unpacklo_epi8(_mm_unpacklo_epi8(x, _mm_srli_si128(x, 4)), zero);
        return _mm_madd_epi16(channels, _mm_set1_epi32(int(wa | wb << 16)));
    };
    const __m128i sums = _mm_srli_epi32(_mm_add_epi32(pair(top, w0, w1), pair(bottom, w2, w3)), 8);
    const __m128i dest = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(d)), zero), zero);
    const __m128i kept = _mm_srli_epi32(_mm_mullo_epi16(dest, _mm_set1_epi32(int(dw))), 8);
    const __m128i out = _mm_add_epi32(sums, kept);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(out, out), zero))) & 0xFFFFFF;
}
#endif

KELVARRA_AVX2_BEGIN
// Fast888Inner of eight pixels at a time along a row whose pixels from k to last all have their
// four texels inside; returns the first pixel left and moves u and v to it. Every weight, sum
// and product fits in 16 bits (the four weights add up to at most 255), so two channels share
// each 32-bit lane: blue with red, green with alpha.
inline __m256i BothHalves(__m256i w) { return _mm256_or_si256(w, _mm256_slli_epi32(w, 16)); }
inline __m256i EvenBytes(__m256i x) { return _mm256_and_si256(x, _mm256_set1_epi32(0x00FF00FF)); }
inline __m256i OddBytes(__m256i x) { return EvenBytes(_mm256_srli_epi32(x, 8)); }
inline __m256i Weigh(__m256i x0, __m256i x1, __m256i x2, __m256i x3, __m256i s0, __m256i s1, __m256i s2,
                     __m256i s3)
{
    const __m256i p = _mm256_add_epi16(_mm256_mullo_epi16(x0, s0), _mm256_mullo_epi16(x1, s1));
    const __m256i q = _mm256_add_epi16(_mm256_mullo_epi16(x2, s2), _mm256_mullo_epi16(x3, s3));
    return _mm256_srli_epi16(_mm256_add_epi16(p, q), 8);
}
// The weighted texels plus the kept share of the destination, at most 255.
inline __m256i Channels(__m256i weighed, __m256i dest, __m256i dw)
{
    return _mm256_min_epu16(_mm256_add_epi16(weighed, _mm256_srli_epi16(_mm256_mullo_epi16(dest, dw), 8)),
                            _mm256_set1_epi16(255));
}

// What the eight-pixel span blends: the plain filtered texels, tinted ones, or an additive sum.
enum class SpanKind { Plain, Tinted, Additive };

// The weighted sums of both halves' channels, at most 65025 in each 16-bit lane.
inline __m256i WeighSum(__m256i x0, __m256i x1, __m256i x2, __m256i x3, __m256i s0, __m256i s1, __m256i s2,
                        __m256i s3)
{
    const __m256i p = _mm256_add_epi16(_mm256_mullo_epi16(x0, s0), _mm256_mullo_epi16(x1, s1));
    const __m256i q = _mm256_add_epi16(_mm256_mullo_epi16(x2, s2), _mm256_mullo_epi16(x3, s3));
    return _mm256_add_epi16(p, q);
}

// Eight pixels at a time along a row whose pixels from k to last all have their four texels
// inside; returns the first pixel left and moves u and v to it. The target's channels are the
// three low bytes of 32-bit words. Plain and tinted spans are the filtered texels (their weights
// times the tint's alpha / 256, their channels by (component + 1) / 256, blue after its sum is
// cut to eight bits) plus the kept share of the destination; additive spans add the sums
// weighed by factor / 256 (red cut to eight bits first), saturating. Every weight, sum and
// product fits in 16 bits (the four weights add up to at most 255), so two channels share each
// 32-bit lane: blue with red, green with alpha.
template <SpanKind Kind>
inline int64_t Span888(uint32_t* row, int64_t k, int64_t last, int32_t& u, int32_t& v, int32_t du, int32_t dv,
                       const uint32_t* base, size_t W, const Params& params)
{
    if (k + 7 > last)
        return k;
    const int64_t first = k;
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i uStep = _mm256_set1_epi32(int(uint32_t(du) * 8u)), vStep = _mm256_set1_epi32(int(uint32_t(dv) * 8u));
    __m256i U = _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(steps, _mm256_set1_epi32(du)));
    __m256i V = _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(steps, _mm256_set1_epi32(dv)));
    const __m256i width = _mm256_set1_epi32(int(W)), low = _mm256_set1_epi32(0xfffe), one = _mm256_set1_epi32(1);
    const __m256i full = _mm256_set1_epi32(65536), dwBase = _mm256_set1_epi32(256 | 256 << 16);
    // Per 16-bit lane: blue and red, then green (and alpha, which is dropped).
    const uint32_t* f = Kind == SpanKind::Additive ? params.factor : params.color;
    const int add = Kind == SpanKind::Tinted ? 1 : 0;
    const __m256i kRB = _mm256_set1_epi32(int((f[2] + add) | (f[0] + add) << 16));
    const __m256i kG = _mm256_set1_epi32(int(f[1] + add));
    const __m256i alpha = _mm256_set1_epi16(short(params.alpha));
    const int* t0 = reinterpret_cast<const int*>(base);
    const int* t1 = t0 + 1;
    const int* t2 = t0 + W;
    const int* t3 = t2 + 1;
    // Unturned, the texels of a group lie side by side.
    const bool straight = du == 65536 && dv == 0;
    const TurnedBox box{0, 0, 0, 0, 0, int32_t(W), 0};
    for (; k + 7 <= last; k += 8) {
        if (!straight) { // turned rows walk the source across its rows
            constexpr int kAhead = 48;
            turned_avx2::PrefetchTexels(base, 4, int32_t(uint32_t(u) + uint32_t(k - first + kAhead) * uint32_t(du)),
                                        int32_t(uint32_t(v) + uint32_t(k - first + kAhead) * uint32_t(dv)), box);
        }
        __m256i a, b, c, d;
        if (straight) {
            const int* at = t0 + size_t(v >> 16) * W + size_t(int32_t(uint32_t(u) + uint32_t(k - first) * 65536u) >> 16);
            a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
            b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
            c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + W));
            d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + W + 1));
        } else {
            const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(V, 16), width), _mm256_srai_epi32(U, 16));
            a = _mm256_i32gather_epi32(t0, at, 4);
            b = _mm256_i32gather_epi32(t1, at, 4);
            c = _mm256_i32gather_epi32(t2, at, 4);
            d = _mm256_i32gather_epi32(t3, at, 4);
        }
        const __m256i fx = _mm256_add_epi32(_mm256_and_si256(U, low), one);
        const __m256i fy = _mm256_add_epi32(_mm256_and_si256(V, low), one);
        const __m256i gx = _mm256_sub_epi32(full, fx), gy = _mm256_sub_epi32(full, fy);
        // Each weight by its texel's alpha, as (x * y) >> 16 of 16-bit values.
        __m256i s0 = BothHalves(_mm256_mulhi_epu16(_mm256_mulhi_epu16(gx, gy), _mm256_srli_epi32(a, 24)));
        __m256i s1 = BothHalves(_mm256_mulhi_epu16(_mm256_mulhi_epu16(fx, gy), _mm256_srli_epi32(b, 24)));
        __m256i s2 = BothHalves(_mm256_mulhi_epu16(_mm256_mulhi_epu16(gx, fy), _mm256_srli_epi32(c, 24)));
        __m256i s3 = BothHalves(_mm256_mulhi_epu16(_mm256_mulhi_epu16(fx, fy), _mm256_srli_epi32(d, 24)));
        if (Kind == SpanKind::Tinted) {
            s0 = _mm256_srli_epi16(_mm256_mullo_epi16(s0, alpha), 8);
            s1 = _mm256_srli_epi16(_mm256_mullo_epi16(s1, alpha), 8);
            s2 = _mm256_srli_epi16(_mm256_mullo_epi16(s2, alpha), 8);
            s3 = _mm256_srli_epi16(_mm256_mullo_epi16(s3, alpha), 8);
        }
        __m256i* out = reinterpret_cast<__m256i*>(row + k);
        const __m256i D = _mm256_loadu_si256(out);
        __m256i rb, ga;
        if (Kind == SpanKind::Plain) {
            const __m256i dw =
                _mm256_sub_epi16(dwBase, _mm256_add_epi16(_mm256_add_epi16(s0, s1), _mm256_add_epi16(s2, s3)));
            rb = Channels(Weigh(EvenBytes(a), EvenBytes(b), EvenBytes(c), EvenBytes(d), s0, s1, s2, s3), EvenBytes(D),
                          dw);
            ga = Channels(Weigh(OddBytes(a), OddBytes(b), OddBytes(c), OddBytes(d), s0, s1, s2, s3), OddBytes(D), dw);
        } else {
            const __m256i sumRB = WeighSum(EvenBytes(a), EvenBytes(b), EvenBytes(c), EvenBytes(d), s0, s1, s2, s3);
            const __m256i sumG = WeighSum(OddBytes(a), OddBytes(b), OddBytes(c), OddBytes(d), s0, s1, s2, s3);
            // (sum x k) >> 16 for the even lanes' one channel, ((sum >> 8) x k) >> 8 for the other.
            const __m256i whole = _mm256_mulhi_epu16(sumRB, kRB);
            const __m256i cut = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(sumRB, 8), kRB), 8);
            const __m256i g = _mm256_mulhi_epu16(sumG, kG);
            if (Kind == SpanKind::Tinted) {
                const __m256i dw =
                    _mm256_sub_epi16(dwBase, _mm256_add_epi16(_mm256_add_epi16(s0, s1), _mm256_add_epi16(s2, s3)));
                rb = Channels(_mm256_blend_epi16(cut, whole, 0xAA), EvenBytes(D), dw); // blue cut, red whole
                ga = Channels(g, OddBytes(D), dw);
            } else {
                const __m256i top = _mm256_set1_epi16(255); // red cut, blue whole
                rb = _mm256_min_epu16(_mm256_add_epi16(_mm256_blend_epi16(whole, cut, 0xAA), EvenBytes(D)), top);
                ga = _mm256_min_epu16(_mm256_add_epi16(g, OddBytes(D)), top);
            }
        }
        _mm256_storeu_si256(out, _mm256_and_si256(_mm256_or_si256(rb, _mm256_slli_epi32(ga, 8)),
                                                  _mm256_set1_epi32(0x00FFFFFF)));
        U = _mm256_add_epi32(U, uStep);
        V = _mm256_add_epi32(V, vStep);
    }
    u = _mm256_extract_epi32(U, 0);
    v = _mm256_extract_epi32(V, 0);
    return k;
}
KELVARRA_AVX2_END

struct Geometry {
    int32_t sx, sy, wr, hr; // the source rectangle
    int32_t imageWidth, imageHeight;
    // Texel positions inside both the rectangle and the image, in rectangle coordinates.
    int32_t loU, hiU, loV, hiV;
};

#ifdef __SSE2__
namespace sse2 {
using namespace turned_sse2;
#include "display/SurfaceRotatedBltWide.inc"
} // namespace sse2
KELVARRA_AVX2_BEGIN
namespace avx2 {
using namespace turned_avx2;
#include "display/SurfaceRotatedBltWide.inc"
} // namespace avx2
KELVARRA_AVX2_END
#endif

template <typename P, typename Formula, typename Texels>
void Draw(const SurfaceTarget& target, const Params& p, const Texels& texels, const Geometry& g,
          const RotatedBlt& blt)
{
    const double cosA = std::cos(blt.angle), sinA = std::sin(blt.angle);
    const int32_t du = int32_t(cosA * 65536), dv = int32_t(sinA * 65536);
    const RectD& b = blt.bounds;
    const size_t W = size_t(g.imageWidth);
    const size_t origin = size_t(g.sy) * W + size_t(g.sx);

    int32_t bx, by, rows, L;
    if (blt.wholeEdges) {
        bx = int32_t(std::floor(b.mX));
        by = int32_t(std::floor(b.mY));
        L = int32_t(std::ceil(b.mX + b.mWidth)) - bx - 1;
        rows = int32_t(std::ceil(b.mY + b.mHeight)) - by;
    } else {
        bx = int32_t(b.mX);
        by = int32_t(b.mY);
        L = int32_t(b.mWidth - 1.0);
        rows = int32_t(std::ceil(b.mHeight)); // r < bh
    }
    auto fixed = [](double value) {
        value *= 65536;
        constexpr double lo = std::numeric_limits<int32_t>::min();
        constexpr double hi = std::numeric_limits<int32_t>::max();
        return int32_t(std::clamp(value, lo, hi));
    };

#ifdef __SSE2__
    constexpr bool kWide = std::is_same_v<P, uint32_t> && std::is_same_v<Formula, Fast888> &&
                           std::is_same_v<Texels, DirectTexels>;
    const bool wide = kWide && PixelRows::SimdEnabled();
    // Tinted and additive spans onto words of three byte channels (the saturation tables of such
    // targets hold each sum up to 255 and 255 above).
    constexpr bool kWideOther = std::is_same_v<P, uint32_t> && std::is_same_v<Texels, DirectTexels> &&
                                (std::is_same_v<Formula, TintedGeneric> || std::is_same_v<Formula, Additive>);
    const bool byteChannels = p.mask[0] == 0xFF0000 && p.mask[1] == 0xFF00 && p.mask[2] == 0xFF &&
                              p.shift[0] == 16 && p.shift[1] == 8 && p.shift[2] == 0 && p.bits[0] == 8 &&
                              p.bits[1] == 8 && p.bits[2] == 8;
    const bool wideOther = kWideOther && byteChannels && PixelRows::SimdLevel() >= 2;
#endif
    // A pixel whose four texels all lie inside: read directly.
    auto inner = [&](P& d, int32_t u, int32_t v) {
        const size_t at = origin + size_t(v >> 16) * W + size_t(u >> 16);
#ifdef __SSE2__
        if constexpr (kWide) {
            if (wide) {
                const uint32_t* top = &texels.pixels[at];
                d = Fast888Inner(d, top, top + W, uint32_t(u), uint32_t(v));
                return;
            }
        }
#endif
        const uint32_t t[4] = {texels[at], texels[at + 1], texels[at + W], texels[at + W + 1]};
        Sums s;
        Filter<Formula>(p, t, uint32_t(u), uint32_t(v), s, false);
        d = P(Formula::Apply(p, d, s));
    };
    // A pixel on the edge: texels beyond the rectangle or the image count as transparent.
    auto edge = [&](P& d, int32_t u, int32_t v) {
        const int32_t i = u >> 16, j = v >> 16;
        uint32_t t[4];
        for (int n = 0; n < 4; ++n) {
            const int32_t ti = i + (n & 1), tj = j + (n >> 1);
            const bool in = ti >= g.loU && ti <= g.hiU && tj >= g.loV && tj <= g.hiV;
            t[n] = in ? texels[origin + size_t(ptrdiff_t(tj) * ptrdiff_t(W) + ti)] : 0;
        }
        Sums s;
        if (Filter<Formula>(p, t, uint32_t(u), uint32_t(v), s, true))
            d = P(Formula::Apply(p, d, s));
    };

    const int64_t Wr = g.wr, Hr = g.hr;
    const int level = PixelRows::SimdLevel();
    const int32_t origin32 = g.sy * g.imageWidth + g.sx, W32 = g.imageWidth;
    for (int32_t r = 0; r < rows; ++r) {
        if (!blt.wholeEdges && !(double(r) < b.mHeight))
            break;
        const int32_t y = by + r;
        const double rx = double(bx) - blt.x - blt.centerX;
        const double ry = double(y) - blt.y - blt.centerY;
        const int32_t us = fixed(cosA * rx - sinA * ry + blt.centerX);
        const int32_t vs = fixed(sinA * rx + cosA * ry + blt.centerY);
        P* row = target.Row<P>(y, bx);

        // The specified row clipping: the four texels of every pixel inside the rectangle.
        int64_t first = 0, last = L;
        bool skipped = false;
        if (du < 0) {
            skipped |= (us >> 16) < 0;
            first = std::max<int64_t>(first, int32_t((Wr << 16) - us - 0x27fff) / du);
            last = std::min<int64_t>(last, int32_t(0x7fff - int64_t(us)) / du);
        } else if (du > 0) {
            skipped |= (us >> 16) >= Wr - 1;
            first = std::max<int64_t>(first, int32_t(0x10000 - int64_t(us)) / du);
            last = std::min<int64_t>(last, int32_t((Wr << 16) - us - 0x17fff) / du);
        } else {
            skipped |= us < 0 || us >= (Wr << 16) - 0x10000;
        }
        if (dv < 0) {
            skipped |= (vs >> 16) < 0;
            first = std::max<int64_t>(first, int32_t((Hr << 16) - vs - 0x27fff) / dv);
            last = std::min<int64_t>(last, -(vs / dv));
        } else if (dv > 0) {
            skipped |= (vs >> 16) >= Hr - 1;
            first = std::max<int64_t>(first, int32_t(0x10000 - int64_t(vs)) / dv);
            last = std::min<int64_t>(last, int32_t((Hr << 16) - vs - 0x17fff) / dv);
        } else {
            skipped |= vs < 0 || vs >= (Hr << 16) - 0x10000;
        }
        // A rectangle reaching past the image is read only where the image has texels.
        auto inside = [&](int64_t k) {
            const int64_t tu = (int64_t(us) + k * du) >> 16, tv = (int64_t(vs) + k * dv) >> 16;
            return tu >= g.loU && tu + 1 <= g.hiU && tv >= g.loV && tv + 1 <= g.hiV;
        };
        if (!skipped) {
            while (first <= last && !inside(first))
                ++first;
            while (first <= last && !inside(last))
                --last;
        }
        if (skipped || first > last) {
            if (!blt.wholeEdges)
                continue;
            first = L + 1;
            last = L;
        }

#ifdef __SSE2__
        // By lanes: the whole row, or the edges and what the eight-pixel 32-bit loops leave.
        if (level >= 2 || (level == 1 && !kWide)) {
            auto lanes = [&](int64_t from, int64_t to) {
                if (level >= 2)
                    avx2::SpanLanes<P, Formula, Texels>(row, from, to, first, last, us, vs, du, dv, texels, g, origin32, W32, p);
                else
                    sse2::SpanLanes<P, Formula, Texels>(row, from, to, first, last, us, vs, du, dv, texels, g, origin32, W32, p);
            };
            int64_t k = blt.wholeEdges ? 0 : first;
            // A left edge of a pixel or two (a float-positioned blit's) costs less alone than a
            // group of lanes.
            for (; k < std::min<int64_t>(first, 2) && first <= last; ++k)
                edge(row[k], int32_t(us + k * du), int32_t(vs + k * dv));
            bool span888 = false;
            if constexpr (kWide)
                span888 = wide && level >= 2;
            else if constexpr (kWideOther)
                span888 = wideOther;
            if (span888 && first <= last) {
                lanes(k, first - 1);
                int32_t u = int32_t(us + first * du), v = int32_t(vs + first * dv);
                if constexpr (kWide)
                    k = Span888<SpanKind::Plain>(reinterpret_cast<uint32_t*>(row), first, last, u, v, du, dv,
                                                 &texels.pixels[origin], W, p);
                else if constexpr (kWideOther)
                    k = Span888<std::is_same_v<Formula, Additive> ? SpanKind::Additive : SpanKind::Tinted>(
                        reinterpret_cast<uint32_t*>(row), first, last, u, v, du, dv, &texels.pixels[origin], W, p);
            }
            lanes(k, blt.wholeEdges ? L : last);
            continue;
        }
#endif
        if (blt.wholeEdges)
            for (int64_t k = 0; k < std::min<int64_t>(first, L + 1); ++k)
                edge(row[k], int32_t(us + k * du), int32_t(vs + k * dv));
        int64_t k = first;
        for (int32_t u = int32_t(us + k * du), v = int32_t(vs + k * dv); k <= last; ++k, u += du, v += dv)
            inner(row[k], u, v);
        if (blt.wholeEdges)
            for (int64_t e = std::max<int64_t>(last + 1, first); e <= L; ++e)
                edge(row[e], int32_t(us + e * du), int32_t(vs + e * dv));
    }
}

template <typename P, typename Formula>
void BySource(const SurfaceTarget& target, const Params& p, const RotatedSource& source,
              const Geometry& g, const RotatedBlt& blt)
{
    if (source.indices)
        Draw<P, Formula>(target, p, PaletteTexels{source.pixels, source.indices}, g, blt);
    else
        Draw<P, Formula>(target, p, DirectTexels{source.pixels}, g, blt);
}

} // namespace

void SurfaceRotatedBlt(const SurfaceTarget& target, const SurfaceChannels& channels,
                       bool rgbOrder, const RotatedSource& source, const RotatedBlt& blt)
{
    if (!target.bits || !source.pixels || (target.bitCount != 16 && target.bitCount != 32))
        return;
    if (blt.bounds.mWidth <= 0 || blt.bounds.mHeight <= 0)
        return;
    const int32_t bits[3] = {channels.redBits, channels.greenBits, channels.blueBits};
    for (int32_t n : bits)
        if (n < 1 || n > 8)
            return;
    const bool additive = blt.drawMode != DrawMode::Normal;
    if (additive && !channels.HasTables())
        return;

    Geometry g;
    g.sx = blt.srcRect.mX;
    g.sy = blt.srcRect.mY;
    g.wr = blt.srcRect.mWidth;
    g.hr = blt.srcRect.mHeight;
    g.imageWidth = source.width;
    g.imageHeight = source.height;
    g.loU = std::max(0, -g.sx);
    g.hiU = std::min(g.wr, source.width - g.sx) - 1;
    g.loV = std::max(0, -g.sy);
    g.hiV = std::min(g.hr, source.height - g.sy) - 1;
    if (g.wr < 1 || g.hr < 1 || g.hiU < g.loU || g.hiV < g.loV)
        return;

    auto component = [](int32_t v) { return uint32_t(std::clamp(v, 0, 255)); };
    Params p;
    p.mask[0] = target.redMask;
    p.mask[1] = target.greenMask;
    p.mask[2] = target.blueMask;
    p.shift[0] = channels.redShift;
    p.shift[1] = channels.greenShift;
    p.shift[2] = channels.blueShift;
    p.table[0] = channels.redSaturate;
    p.table[1] = channels.greenSaturate;
    p.table[2] = channels.blueSaturate;
    p.alpha = component(blt.color.mAlpha);
    const int32_t rgb[3] = {blt.color.mRed, blt.color.mGreen, blt.color.mBlue};
    for (int c = 0; c < 3; ++c) {
        p.bits[c] = bits[c];
        p.color[c] = component(rgb[c]);
        p.factor[c] = p.color[c] * p.alpha / 255;
    }

    const bool white = blt.color == Color::White;
    if (target.bitCount == 16) {
        if (additive)
            BySource<uint16_t, Additive>(target, p, source, g, blt);
        else if (!white)
            BySource<uint16_t, TintedGeneric>(target, p, source, g, blt);
        else if (rgbOrder && target.greenMask == 0x7e0)
            BySource<uint16_t, Fast565>(target, p, source, g, blt);
        else if (rgbOrder && target.greenMask == 0x3e0)
            BySource<uint16_t, Fast555>(target, p, source, g, blt);
        else
            BySource<uint16_t, NormalGeneric>(target, p, source, g, blt);
    } else {
        if (additive)
            BySource<uint32_t, Additive>(target, p, source, g, blt);
        else if (!white)
            BySource<uint32_t, TintedGeneric>(target, p, source, g, blt);
        else if (rgbOrder)
            BySource<uint32_t, Fast888>(target, p, source, g, blt);
        else
            BySource<uint32_t, NormalGeneric>(target, p, source, g, blt);
    }
}

} // namespace Vrim
