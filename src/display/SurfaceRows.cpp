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
namespace sse2 {
using Vec = __m128i;
constexpr int kLanes = 4, kFull = 0xFFFF;
inline Vec Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const Vec*>(p)); }
inline void Store(uint32_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<Vec*>(p), v); }
inline Vec Zero() { return _mm_setzero_si128(); }
inline Vec Set16(short v) { return _mm_set1_epi16(v); }
inline Vec Set32(int v) { return _mm_set1_epi32(v); }
inline Vec Set64(long long v) { return _mm_set1_epi64x(v); }
inline Vec UnpackLo8(Vec a, Vec b) { return _mm_unpacklo_epi8(a, b); }
inline Vec UnpackHi8(Vec a, Vec b) { return _mm_unpackhi_epi8(a, b); }
inline Vec PackUs16(Vec a, Vec b) { return _mm_packus_epi16(a, b); }
inline Vec Mullo16(Vec a, Vec b) { return _mm_mullo_epi16(a, b); }
inline Vec Add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
inline Vec Sub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
inline Vec Add32(Vec a, Vec b) { return _mm_add_epi32(a, b); }
inline Vec Srl16(Vec a, int n) { return _mm_srli_epi16(a, n); }
inline Vec Srl32(Vec a, int n) { return _mm_srli_epi32(a, n); }
inline Vec AddsU8(Vec a, Vec b) { return _mm_adds_epu8(a, b); }
inline Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
inline Vec AndNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }
inline Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
inline Vec CmpEq16(Vec a, Vec b) { return _mm_cmpeq_epi16(a, b); }
inline Vec CmpEq32(Vec a, Vec b) { return _mm_cmpeq_epi32(a, b); }
inline int MoveMask(Vec a) { return _mm_movemask_epi8(a); }
inline Vec Select(Vec mask, Vec a, Vec b) { return Or(And(mask, a), AndNot(mask, b)); }
struct Tail {
    int n; // lanes present, fewer than kLanes
};
inline Tail TailOf(int n) { return {n}; }
inline Vec LoadN(const uint32_t* p, Tail t)
{
    alignas(16) uint32_t v[kLanes] = {};
    for (int i = 0; i < t.n; ++i)
        v[i] = p[i];
    return _mm_load_si128(reinterpret_cast<const Vec*>(v));
}
inline void StoreN(uint32_t* p, Vec x, Tail t)
{
    alignas(16) uint32_t v[kLanes];
    _mm_store_si128(reinterpret_cast<Vec*>(v), x);
    for (int i = 0; i < t.n; ++i)
        p[i] = v[i];
}
inline Vec Alpha16(Vec p)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
// The alphas of the pixels UnpackLo8 and UnpackHi8 widen, in each of their 16-bit lanes.
inline Vec AlphaLo(Vec s) { return Alpha16(_mm_unpacklo_epi8(s, _mm_setzero_si128())); }
inline Vec AlphaHi(Vec s) { return Alpha16(_mm_unpackhi_epi8(s, _mm_setzero_si128())); }
#include "display/SurfaceRowsWide.inc"
} // namespace sse2

KELVARRA_AVX2_BEGIN
namespace avx2 {
using Vec = __m256i;
constexpr int kLanes = 8, kFull = -1;
inline Vec Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const Vec*>(p)); }
inline void Store(uint32_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<Vec*>(p), v); }
inline Vec Zero() { return _mm256_setzero_si256(); }
inline Vec Set16(short v) { return _mm256_set1_epi16(v); }
inline Vec Set32(int v) { return _mm256_set1_epi32(v); }
inline Vec Set64(long long v) { return _mm256_set1_epi64x(v); }
inline Vec UnpackLo8(Vec a, Vec b) { return _mm256_unpacklo_epi8(a, b); }
inline Vec UnpackHi8(Vec a, Vec b) { return _mm256_unpackhi_epi8(a, b); }
inline Vec PackUs16(Vec a, Vec b) { return _mm256_packus_epi16(a, b); }
inline Vec Mullo16(Vec a, Vec b) { return _mm256_mullo_epi16(a, b); }
inline Vec Add16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
inline Vec Sub16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
inline Vec Add32(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
inline Vec Srl16(Vec a, int n) { return _mm256_srli_epi16(a, n); }
inline Vec Srl32(Vec a, int n) { return _mm256_srli_epi32(a, n); }
inline Vec AddsU8(Vec a, Vec b) { return _mm256_adds_epu8(a, b); }
inline Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
inline Vec CmpEq16(Vec a, Vec b) { return _mm256_cmpeq_epi16(a, b); }
inline Vec CmpEq32(Vec a, Vec b) { return _mm256_cmpeq_epi32(a, b); }
inline int MoveMask(Vec a) { return _mm256_movemask_epi8(a); }
inline Vec Select(Vec mask, Vec a, Vec b) { return _mm256_blendv_epi8(b, a, mask); }
struct Tail {
    Vec mask; // lanes present
};
inline Tail TailOf(int n)
{
    return {_mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))};
}
inline Vec LoadN(const uint32_t* p, Tail t) { return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), t.mask); }
inline void StoreN(uint32_t* p, Vec x, Tail t) { _mm256_maskstore_epi32(reinterpret_cast<int*>(p), t.mask, x); }
// The alphas of the pixels UnpackLo8 and UnpackHi8 widen, in each of their 16-bit lanes, in one
// byte shuffle.
inline Vec AlphaLo(Vec s)
{
    const char z = char(0x80);
    return _mm256_shuffle_epi8(s, _mm256_setr_epi8(3, z, 3, z, 3, z, 3, z, 7, z, 7, z, 7, z, 7, z, 3, z, 3, z, 3, z,
                                                   3, z, 7, z, 7, z, 7, z, 7, z));
}
inline Vec AlphaHi(Vec s)
{
    const char z = char(0x80);
    return _mm256_shuffle_epi8(s, _mm256_setr_epi8(11, z, 11, z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z, 11, z, 11,
                                                   z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z));
}
#include "display/SurfaceRowsWide.inc"

void FillRect8(uint32_t* d, ptrdiff_t pitch, int w, int h, uint32_t v) { FillRect(d, pitch, w, h, v); }
void FadeRect8(uint32_t* d, ptrdiff_t pitch, int w, int h, uint32_t colourBytes, uint32_t keep, uint32_t s)
{
    FadeRect(d, pitch, w, h, colourBytes, keep, s);
}
void CopyKeyedRect8(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h)
{
    CopyKeyedRect(d, dPitch, n, nPitch, w, h);
}
void BlendPremultipliedRect8(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h)
{
    BlendPremultipliedRect(d, dPitch, n, nPitch, w, h);
}
void BlendTintedRect8(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h,
                      uint32_t colourBytes, const uint32_t k[4], uint32_t ca)
{
    BlendTintedRect(d, dPitch, n, nPitch, w, h, colourBytes, k, ca);
}
void AddSaturatedRect8(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h,
                       uint32_t colourBytes, const uint32_t* k)
{
    AddSaturatedRect(d, dPitch, n, nPitch, w, h, colourBytes, k);
}
} // namespace avx2
KELVARRA_AVX2_END

#endif

// 0 for the plain loops, 1 for four pixels, 2 for eight.
int Level()
{
#ifdef __SSE2__
    return PixelRows::SimdLevel();
#else
    return 0;
#endif
}

} // namespace

bool ByteChannels(uint32_t red, uint32_t green, uint32_t blue)
{
    return IsByte(red) && IsByte(green) && IsByte(blue) && (red | green | blue) == 0xFFFFFF;
}

#ifdef __SSE2__
bool Fill(uint32_t* d, ptrdiff_t pitch, int w, int h, uint32_t v)
{
#if defined(__x86_64__)
    // Whole rows of a surface are one block of memory; from 16 KB on, the processor's string
    // store fills it in whole cache lines faster than vector stores row by row.
    if (Level() > 0 && pitch == w && size_t(w) * size_t(h) >= 4096) {
        size_t count = size_t(w) * size_t(h);
        asm volatile("rep stosl" : "+D"(d), "+c"(count) : "a"(v) : "memory");
        return true;
    }
#endif
    switch (Level()) {
    case 0: return false;
    case 1: sse2::FillRect(d, pitch, w, h, v); return true;
    default: avx2::FillRect8(d, pitch, w, h, v); return true;
    }
}

bool Fade(uint32_t* d, ptrdiff_t pitch, int w, int h, uint32_t colourBytes, uint32_t keep, uint32_t s)
{
    switch (Level()) {
    case 0: return false;
    case 1: sse2::FadeRect(d, pitch, w, h, colourBytes, keep, s); return true;
    default: avx2::FadeRect8(d, pitch, w, h, colourBytes, keep, s); return true;
    }
}

bool CopyKeyed(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h)
{
    switch (Level()) {
    case 0: return false;
    case 1: sse2::CopyKeyedRect(d, dPitch, n, nPitch, w, h); return true;
    default: avx2::CopyKeyedRect8(d, dPitch, n, nPitch, w, h); return true;
    }
}

bool BlendPremultiplied(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h)
{
    switch (Level()) {
    case 0: return false;
    case 1: sse2::BlendPremultipliedRect(d, dPitch, n, nPitch, w, h); return true;
    default: avx2::BlendPremultipliedRect8(d, dPitch, n, nPitch, w, h); return true;
    }
}

bool BlendTinted(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h,
                 uint32_t colourBytes, const uint32_t k[4], uint32_t ca)
{
    switch (Level()) {
    case 0: return false;
    case 1: sse2::BlendTintedRect(d, dPitch, n, nPitch, w, h, colourBytes, k, ca); return true;
    default: avx2::BlendTintedRect8(d, dPitch, n, nPitch, w, h, colourBytes, k, ca); return true;
    }
}

bool AddSaturated(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h,
                  uint32_t colourBytes, const uint32_t* k)
{
    switch (Level()) {
    case 0: return false;
    case 1: sse2::AddSaturatedRect(d, dPitch, n, nPitch, w, h, colourBytes, k); return true;
    default: avx2::AddSaturatedRect8(d, dPitch, n, nPitch, w, h, colourBytes, k); return true;
    }
}
#else
bool Fill(uint32_t*, ptrdiff_t, int, int, uint32_t) { return false; }
bool Fade(uint32_t*, ptrdiff_t, int, int, uint32_t, uint32_t, uint32_t) { return false; }
bool CopyKeyed(uint32_t*, ptrdiff_t, const uint32_t*, ptrdiff_t, int, int) { return false; }
bool BlendPremultiplied(uint32_t*, ptrdiff_t, const uint32_t*, ptrdiff_t, int, int) { return false; }
bool BlendTinted(uint32_t*, ptrdiff_t, const uint32_t*, ptrdiff_t, int, int, uint32_t, const uint32_t*, uint32_t)
{
    return false;
}
bool AddSaturated(uint32_t*, ptrdiff_t, const uint32_t*, ptrdiff_t, int, int, uint32_t, const uint32_t*)
{
    return false;
}
#endif

} // namespace Vrim::SurfaceRows
