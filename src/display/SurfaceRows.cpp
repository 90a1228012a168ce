#include "display/SurfaceRows.h"

#include "graphics/PixelRows.h"
#include "graphics/SimdTarget.h"

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace Vrim::SurfaceRows {

namespace {

bool IsByte(uint32_t m) { return m == 0xFF || m == 0xFF00 || m == 0xFF0000; }

#ifdef __SSE2__
inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i AlphaLanes(__m128i p16)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p16, _MM_SHUFFLE(3, 3, 3, 3)),
                               _MM_SHUFFLE(3, 3, 3, 3));
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Each byte of four words times k / 256 (k in 16-bit lanes), rounded down.
inline __m128i Scale(__m128i v, __m128i kLo, __m128i kHi)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), kLo), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), kHi), 8);
    return _mm_packus_epi16(lo, hi);
}
#endif

} // namespace

bool ByteChannels(uint32_t red, uint32_t green, uint32_t blue)
{
    return IsByte(red) && IsByte(green) && IsByte(blue) && (red | green | blue) == 0xFFFFFF;
}

#ifdef __SSE2__
KELVARRA_AVX2_BEGIN
// Eight words a store; returns how many it took, a multiple of eight.
int FillAvx2(uint32_t* d, int n, uint32_t v)
{
    const __m256i V = _mm256_set1_epi32(int(v));
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), V);
    return i;
}
KELVARRA_AVX2_END
#endif

bool Fill(uint32_t* d, int n, uint32_t v)
{
#ifdef __SSE2__
    if (!PixelRows::SimdEnabled())
        return false;
    if (PixelRows::SimdLevel() >= 2) {
        const int done = FillAvx2(d, n, v);
        d += done;
        n -= done;
    }
    const __m128i V = _mm_set1_epi32(int(v));
    int i = 0;
    for (; i + 4 <= n; i += 4)
        Store(d + i, V);
    for (; i < n; ++i)
        d[i] = v;
    return true;
#else
    (void)d, (void)n, (void)v;
    return false;
#endif
}

#ifdef __SSE2__
KELVARRA_AVX2_BEGIN
// Eight words at a time; returns how many it took, a multiple of eight.
int FadeAvx2(uint32_t* d, int n, uint32_t colourBytes, uint32_t keep, uint32_t s)
{
    const __m256i K = _mm256_set1_epi16(short(keep)), mask = _mm256_set1_epi32(int(colourBytes));
    const __m256i S = _mm256_set1_epi32(int(s)), zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i* at = reinterpret_cast<__m256i*>(d + i);
        const __m256i D = _mm256_loadu_si256(at);
        const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(D, zero), K), 8);
        const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(D, zero), K), 8);
        _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_and_si256(_mm256_packus_epi16(lo, hi), mask), S));
    }
    return i;
}
KELVARRA_AVX2_END
#endif

bool Fade(uint32_t* d, int n, uint32_t colourBytes, uint32_t keep, uint32_t s)
{
#ifdef __SSE2__
    if (!PixelRows::SimdEnabled())
        return false;
    if (PixelRows::SimdLevel() >= 2) {
        const int done = FadeAvx2(d, n, colourBytes, keep, s);
        d += done;
        n -= done;
    }
    const __m128i K = _mm_set1_epi16(short(keep)), mask = _mm_set1_epi32(int(colourBytes));
    const __m128i S = _mm_set1_epi32(int(s));
    int i = 0;
    for (; i + 4 <= n; i += 4)
        Store(d + i, _mm_add_epi32(_mm_and_si128(Scale(Load(d + i), K, K), mask), S));
    for (; i < n; ++i) {
        uint32_t out = 0;
        for (int b = 0; b < 32; b += 8)
            if ((colourBytes >> b) & 0xFF)
                out |= ((((d[i] >> b) & 0xFF) * keep) >> 8) << b;
        d[i] = out + s;
    }
    return true;
#else
    (void)d, (void)n, (void)colourBytes, (void)keep, (void)s;
    return false;
#endif
}

bool CopyKeyed(uint32_t* d, const uint32_t* n, int count)
{
#ifdef __SSE2__
    if (!PixelRows::SimdEnabled())
        return false;
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i N = Load(n + i);
        const __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(N, 24), zero);
        const int c = _mm_movemask_epi8(clear);
        if (c == 0xFFFF)
            continue;
        Store(d + i, c == 0 ? N : Select(clear, Load(d + i), N));
    }
    for (; i < count; ++i)
        if (n[i] >> 24)
            d[i] = n[i];
    return true;
#else
    (void)d, (void)n, (void)count;
    return false;
#endif
}

#ifdef __SSE2__
KELVARRA_AVX2_BEGIN
inline __m256i AlphaLanes8(__m256i p16)
{
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(p16, _MM_SHUFFLE(3, 3, 3, 3)),
                                  _MM_SHUFFLE(3, 3, 3, 3));
}

// Eight words at a time; returns how many it took, a multiple of eight.
int BlendPremultipliedAvx2(uint32_t* d, const uint32_t* n, int count)
{
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi32(255);
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF), k256 = _mm256_set1_epi16(256);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i N = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n + i));
        const __m256i A = _mm256_srli_epi32(N, 24);
        const __m256i clear = _mm256_cmpeq_epi32(A, zero), opaque = _mm256_cmpeq_epi32(A, full);
        __m256i* at = reinterpret_cast<__m256i*>(d + i);
        if (_mm256_movemask_epi8(clear) == -1)
            continue;
        if (_mm256_movemask_epi8(opaque) == -1) {
            _mm256_storeu_si256(at, N);
            continue;
        }
        const __m256i D = _mm256_loadu_si256(at);
        const __m256i kLo = _mm256_sub_epi16(k256, AlphaLanes8(_mm256_unpacklo_epi8(N, zero)));
        const __m256i kHi = _mm256_sub_epi16(k256, AlphaLanes8(_mm256_unpackhi_epi8(N, zero)));
        const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(D, zero), kLo), 8);
        const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(D, zero), kHi), 8);
        const __m256i mixed = _mm256_add_epi32(_mm256_and_si256(_mm256_packus_epi16(lo, hi), colour), N);
        const __m256i out = _mm256_blendv_epi8(_mm256_blendv_epi8(mixed, D, clear), N, opaque);
        _mm256_storeu_si256(at, out);
    }
    return i;
}
KELVARRA_AVX2_END
#endif

bool BlendPremultiplied(uint32_t* d, const uint32_t* n, int count)
{
#ifdef __SSE2__
    if (!PixelRows::SimdEnabled())
        return false;
    if (PixelRows::SimdLevel() >= 2) {
        const int done = BlendPremultipliedAvx2(d, n, count);
        d += done;
        n += done;
        count -= done;
    }
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi32(255);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF), k256 = _mm_set1_epi16(256);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i N = Load(n + i);
        const __m128i A = _mm_srli_epi32(N, 24);
        const __m128i clear = _mm_cmpeq_epi32(A, zero), opaque = _mm_cmpeq_epi32(A, full);
        if (_mm_movemask_epi8(clear) == 0xFFFF)
            continue;
        if (_mm_movemask_epi8(opaque) == 0xFFFF) {
            Store(d + i, N);
            continue;
        }
        const __m128i D = Load(d + i);
        const __m128i kLo = _mm_sub_epi16(k256, AlphaLanes(_mm_unpacklo_epi8(N, zero)));
        const __m128i kHi = _mm_sub_epi16(k256, AlphaLanes(_mm_unpackhi_epi8(N, zero)));
        const __m128i mixed = _mm_add_epi32(_mm_and_si128(Scale(D, kLo, kHi), colour), N);
        Store(d + i, Select(opaque, N, Select(clear, D, mixed)));
    }
    for (; i < count; ++i) {
        const uint32_t A = n[i] >> 24, keep = 256 - A, v = d[i];
        if (A == 255)
            d[i] = n[i];
        else if (A != 0)
            d[i] = ((((v & 0xFF00FF) * keep) >> 8) & 0xFF00FF) + ((((v & 0xFF00) * keep) >> 8) & 0xFF00) + n[i];
    }
    return true;
#else
    (void)d, (void)n, (void)count;
    return false;
#endif
}

bool AddSaturated(uint32_t* d, const uint32_t* n, int count, uint32_t colourBytes, const uint32_t* k)
{
#ifdef __SSE2__
    if (!PixelRows::SimdEnabled())
        return false;
    const __m128i zero = _mm_setzero_si128(), mask = _mm_set1_epi32(int(colourBytes));
    const __m128i K = k ? _mm_set_epi16(short(k[3]), short(k[2]), short(k[1]), short(k[0]), short(k[3]),
                                        short(k[2]), short(k[1]), short(k[0]))
                        : zero;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i N = _mm_and_si128(Load(n + i), mask);
        const __m128i black = _mm_cmpeq_epi32(N, zero);
        if (_mm_movemask_epi8(black) == 0xFFFF)
            continue;
        if (k)
            N = Scale(N, K, K);
        const __m128i D = Load(d + i);
        Store(d + i, Select(black, D, _mm_adds_epu8(_mm_and_si128(D, mask), N)));
    }
    for (; i < count; ++i) {
        const uint32_t w = n[i] & colourBytes;
        if (w == 0)
            continue;
        uint32_t out = 0;
        for (int b = 0; b < 4; ++b) {
            if (!((colourBytes >> (8 * b)) & 0xFF))
                continue;
            uint32_t c = (w >> (8 * b)) & 0xFF;
            if (k)
                c = (c * k[b]) >> 8;
            const uint32_t sum = c + ((d[i] >> (8 * b)) & 0xFF);
            out |= (sum > 255 ? 255 : sum) << (8 * b);
        }
        d[i] = out;
    }
    return true;
#else
    (void)d, (void)n, (void)count, (void)colourBytes, (void)k;
    return false;
#endif
}

} // namespace Vrim::SurfaceRows
