#include "graphics/PixelRows.h"

#include <algorithm>
#include <atomic>

#include "graphics/PixelOps.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Vrim::PixelRows {

namespace {

#ifdef __SSE2__
std::atomic<bool> gSimd{true};
#else
std::atomic<bool> gSimd{false};
#endif

// Red and green round the sum of both weighted channels, blue each part on its own, as the
// packed two-channel form computes them.
inline uint32_t Mix(uint32_t d, uint32_t s, uint32_t f, uint32_t outA)
{
    const uint32_t rb = (((d & 0x00FF00FF) * (256 - f)) >> 8) + (((s & 0x00FF00FF) * f) >> 8);
    const uint32_t g = (((d & 0xFF00) * (256 - f)) >> 8) + (((s & 0xFF00) * f) >> 8);
    return (rb & 0x00FF00FF) | (g & 0xFF00) | outA << 24;
}

inline uint32_t BlendOntoOpaquePixel(uint32_t d, uint32_t s)
{
    const uint32_t a = s >> 24;
    return a == 255 ? s : a == 0 ? d : Mix(d, s, a, 255);
}

inline uint32_t BlendOverPixel(uint32_t d, uint32_t s)
{
    uint32_t sa = s >> 24, outA, f;
    if (sa == 0 || !PixelOps::OutAlpha(d, sa, outA, f))
        return d;
    return Mix(d, s, f, outA);
}

inline uint32_t AddPixel(uint32_t d, uint32_t s, bool translucent, const uint32_t* k)
{
    const uint32_t sa = s >> 24;
    uint32_t out = d & 0xFF000000;
    for (int c = 0; c < 3; ++c) {
        uint32_t v = (s >> (8 * c)) & 0xFF;
        if (k)
            v = (v * k[c]) >> 8;
        if (translucent)
            v = (v * sa) >> 8;
        out |= PixelOps::Sat(int64_t((d >> (8 * c)) & 0xFF) + v) << (8 * c);
    }
    return out;
}

#ifdef __SSE2__
inline __m128i AlphaLanes(__m128i p16)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p16, _MM_SHUFFLE(3, 3, 3, 3)),
                               _MM_SHUFFLE(3, 3, 3, 3));
}

// Mix of two pixels widened to 16-bit lanes, weight f per lane.
inline __m128i Mix16(__m128i d16, __m128i s16, __m128i f16)
{
    const __m128i blue = _mm_set_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    const __m128i dk = _mm_mullo_epi16(d16, _mm_sub_epi16(_mm_set1_epi16(256), f16));
    const __m128i sf = _mm_mullo_epi16(s16, f16);
    const __m128i joint = _mm_srli_epi16(_mm_add_epi16(dk, sf), 8);
    const __m128i apart = _mm_add_epi16(_mm_srli_epi16(dk, 8), _mm_srli_epi16(sf, 8));
    return _mm_or_si128(_mm_and_si128(blue, apart), _mm_andnot_si128(blue, joint));
}

// Four pixels mixed by their source alphas, alpha 255.
inline __m128i Mix4BySourceAlpha(__m128i D, __m128i S)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i slo = _mm_unpacklo_epi8(S, zero), shi = _mm_unpackhi_epi8(S, zero);
    const __m128i lo = Mix16(_mm_unpacklo_epi8(D, zero), slo, AlphaLanes(slo));
    const __m128i hi = Mix16(_mm_unpackhi_epi8(D, zero), shi, AlphaLanes(shi));
    return _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(int(0xFF000000u)));
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

void BlendOntoOpaqueSse2(uint32_t* d, const uint32_t* s, int n)
{
    int i = 0;
    const __m128i full = _mm_set1_epi32(255), zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128i S = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i A = _mm_srli_epi32(S, 24);
        const __m128i opaque = _mm_cmpeq_epi32(A, full), clear = _mm_cmpeq_epi32(A, zero);
        const int o = _mm_movemask_epi8(opaque), c = _mm_movemask_epi8(clear);
        __m128i* at = reinterpret_cast<__m128i*>(d + i);
        if (c == 0xFFFF)
            continue;
        if (o == 0xFFFF) {
            _mm_storeu_si128(at, S);
            continue;
        }
        const __m128i D = _mm_loadu_si128(at);
        const __m128i mixed = Mix4BySourceAlpha(D, S);
        _mm_storeu_si128(at, Select(opaque, S, Select(clear, D, mixed)));
    }
    for (; i < n; ++i)
        d[i] = BlendOntoOpaquePixel(d[i], s[i]);
}

void BlendOverSse2(uint32_t* d, const uint32_t* s, int n)
{
    int i = 0;
    const __m128i full = _mm_set1_epi32(255), zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128i S = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(S, 24), zero);
        if (_mm_movemask_epi8(clear) == 0xFFFF)
            continue;
        __m128i* at = reinterpret_cast<__m128i*>(d + i);
        const __m128i D = _mm_loadu_si128(at);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(D, 24), full)) != 0xFFFF) {
            for (int k = i; k < i + 4; ++k)
                d[k] = BlendOverPixel(d[k], s[k]);
            continue;
        }
        _mm_storeu_si128(at, Select(clear, D, Mix4BySourceAlpha(D, S)));
    }
    for (; i < n; ++i)
        d[i] = BlendOverPixel(d[i], s[i]);
}

template <bool Translucent, bool Tinted>
void AddSse2(uint32_t* d, const uint32_t* s, int n, const uint32_t* k)
{
    const __m128i zero = _mm_setzero_si128(), colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i k16 = Tinted ? _mm_set_epi16(0, short(k[2]), short(k[1]), short(k[0]), 0,
                                               short(k[2]), short(k[1]), short(k[0]))
                               : zero;
    auto scale = [&](__m128i s16) {
        __m128i v = s16;
        if (Tinted)
            v = _mm_srli_epi16(_mm_mullo_epi16(v, k16), 8);
        if (Translucent)
            v = _mm_srli_epi16(_mm_mullo_epi16(v, AlphaLanes(s16)), 8);
        return v;
    };
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i S = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (Translucent || Tinted)
            S = _mm_packus_epi16(scale(_mm_unpacklo_epi8(S, zero)),
                                 scale(_mm_unpackhi_epi8(S, zero)));
        __m128i* at = reinterpret_cast<__m128i*>(d + i);
        _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), _mm_and_si128(S, colour)));
    }
    for (; i < n; ++i)
        d[i] = AddPixel(d[i], s[i], Translucent, Tinted ? k : nullptr);
}
#endif

} // namespace

bool SimdEnabled() { return gSimd.load(std::memory_order_relaxed); }

void SetSimdEnabled(bool on)
{
#ifdef __SSE2__
    gSimd.store(on, std::memory_order_relaxed);
#else
    (void)on;
#endif
}

void BlendOntoOpaque(uint32_t* d, const uint32_t* s, int n)
{
#ifdef __SSE2__
    if (SimdEnabled())
        return BlendOntoOpaqueSse2(d, s, n);
#endif
    for (int i = 0; i < n; ++i)
        d[i] = BlendOntoOpaquePixel(d[i], s[i]);
}

void BlendOver(uint32_t* d, const uint32_t* s, int n)
{
#ifdef __SSE2__
    if (SimdEnabled())
        return BlendOverSse2(d, s, n);
#endif
    for (int i = 0; i < n; ++i)
        d[i] = BlendOverPixel(d[i], s[i]);
}

void Add(uint32_t* d, const uint32_t* s, int n, bool translucent, const uint32_t* k)
{
#ifdef __SSE2__
    if (SimdEnabled()) {
        if (k)
            return translucent ? AddSse2<true, true>(d, s, n, k) : AddSse2<false, true>(d, s, n, k);
        return translucent ? AddSse2<true, false>(d, s, n, k) : AddSse2<false, false>(d, s, n, k);
    }
#endif
    for (int i = 0; i < n; ++i)
        d[i] = AddPixel(d[i], s[i], translucent, k);
}

} // namespace Vrim::PixelRows
