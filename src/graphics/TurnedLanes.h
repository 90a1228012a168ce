#pragma once
// Lanes of 32-bit integers for the turned (rotated) blits' row spans: four with SSE2 (namespace
// turned_sse2), eight with AVX2 (turned_avx2, compiled for AVX2; callers choose it at run
// time). Both offer the same operations, so one span template serves either width.
#include <cstdint>
#include <cstring>

#include "graphics/SimdTarget.h"

namespace Vrim {
// The texels of a source rectangle that exist, columns loU to hiU and rows loV to hiV counted
// from texel origin of an image W wide with count texels.
struct TurnedBox {
    int32_t loU, hiU, loV, hiV, origin, W, count;
};
} // namespace Vrim

#ifdef __SSE2__
#include <immintrin.h>

namespace Vrim::turned_sse2 {

using Vec = __m128i;
constexpr int kLanes = 4;

inline Vec Set(int v) { return _mm_set1_epi32(v); }
inline Vec Zero() { return _mm_setzero_si128(); }
inline Vec Steps() { return _mm_setr_epi32(0, 1, 2, 3); }
inline Vec Add(Vec a, Vec b) { return _mm_add_epi32(a, b); }
inline Vec Sub(Vec a, Vec b) { return _mm_sub_epi32(a, b); }
// The low 32 bits of each product.
inline Vec Mul(Vec a, Vec b)
{
    const Vec even = _mm_mul_epu32(a, b);
    const Vec odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}
// Products of 16-bit halves: the low 16 bits, and the high 16 bits of unsigned ones.
inline Vec Mul16(Vec a, Vec b) { return _mm_mullo_epi16(a, b); }
// 16-bit halves: sums (wrapping), shifts, and bytes added with saturation.
inline Vec Add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
inline Vec Srl16(Vec a, int n) { return _mm_srl_epi16(a, _mm_cvtsi32_si128(n)); }
inline Vec Sll16(Vec a, int n) { return _mm_sll_epi16(a, _mm_cvtsi32_si128(n)); }
inline Vec AddsU8(Vec a, Vec b) { return _mm_adds_epu8(a, b); }
inline Vec MulHi16(Vec a, Vec b) { return _mm_mulhi_epu16(a, b); }
inline Vec Sub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
inline Vec CmpEq16(Vec a, Vec b) { return _mm_cmpeq_epi16(a, b); }
inline Vec CmpGt16(Vec a, Vec b) { return _mm_cmpgt_epi16(a, b); } // signed
// The 32-bit lanes of a, then of b, as 16-bit ones (each within 0 to 32767); and the 16-bit
// lanes of the first (UnpackLo16) or second half of a pack, each doubled into a 32-bit lane.
inline Vec Pack16(Vec a, Vec b) { return _mm_packs_epi32(a, b); }
inline Vec UnpackLo16(Vec a) { return _mm_unpacklo_epi16(a, a); }
inline Vec UnpackHi16(Vec a) { return _mm_unpackhi_epi16(a, a); }
inline Vec Srl(Vec a, int n) { return _mm_srl_epi32(a, _mm_cvtsi32_si128(n)); }
inline Vec Sll(Vec a, int n) { return _mm_sll_epi32(a, _mm_cvtsi32_si128(n)); }
inline Vec Sra(Vec a, int n) { return _mm_sra_epi32(a, _mm_cvtsi32_si128(n)); }
inline Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
inline Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
inline Vec AndNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); } // ~a & b
inline Vec CmpEq(Vec a, Vec b) { return _mm_cmpeq_epi32(a, b); }
inline Vec CmpGt(Vec a, Vec b) { return _mm_cmpgt_epi32(a, b); } // signed
inline Vec Select(Vec mask, Vec a, Vec b) { return Or(And(mask, a), AndNot(mask, b)); }
inline Vec Min(Vec a, Vec b) { return Select(CmpGt(a, b), b, a); } // signed
inline bool None(Vec mask) { return _mm_movemask_epi8(mask) == 0; }
inline bool All(Vec mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }
inline int First(Vec a) { return _mm_cvtsi128_si32(a); }
// Truncated quotients of n / d, exact for 0 <= n < 2^24 and 0 < d < 2^24: the float quotient
// is within n / d x 2^-24 < 1 / d of the true one, nearer than the next whole number.
inline Vec Divide(Vec n, Vec d) { return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), _mm_cvtepi32_ps(d))); }

inline Vec Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const Vec*>(p)); }
inline void Store(uint32_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<Vec*>(p), v); }
inline Vec Load(const uint16_t* p)
{
    return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const Vec*>(p)), _mm_setzero_si128());
}
// The low 16 bits of each lane.
inline void Store(uint16_t* p, Vec v)
{
    const Vec signedLow = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
    _mm_storel_epi64(reinterpret_cast<Vec*>(p), _mm_packs_epi32(signedLow, signedLow));
}

// Four bytes, one to a lane.
inline Vec LoadBytes(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    const Vec x = _mm_cvtsi32_si128(v);
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(x, _mm_setzero_si128()), _mm_setzero_si128());
}

// The first n lanes (fewer than kLanes) of pixels, the others 0; and their store.
template <typename P>
inline Vec LoadPart(const P* p, int n)
{
    alignas(16) P v[kLanes] = {};
    std::memcpy(v, p, size_t(n) * sizeof(P));
    return Load(v);
}
template <typename P>
inline void StorePart(P* p, Vec x, int n)
{
    alignas(16) P v[kLanes];
    Store(v, x);
    std::memcpy(p, v, size_t(n) * sizeof(P));
}

struct Lanes {
    alignas(16) int32_t v[kLanes];
    explicit Lanes(Vec x) { _mm_store_si128(reinterpret_cast<Vec*>(v), x); }
};
inline Vec FromLanes(const uint32_t* v) { return Load(v); }
// base[at] of each lane.
inline Vec Gather(const uint32_t* base, Vec at)
{
    const Lanes i(at);
    return _mm_setr_epi32(int(base[i.v[0]]), int(base[i.v[1]]), int(base[i.v[2]]), int(base[i.v[3]]));
}
// The same where mask is set, 0 elsewhere, reading nothing there.
inline Vec Gather(const uint32_t* base, Vec at, Vec mask)
{
    const Lanes i(at), m(mask);
    alignas(16) uint32_t out[kLanes];
    for (int k = 0; k < kLanes; ++k)
        out[k] = m.v[k] ? base[i.v[k]] : 0;
    return FromLanes(out);
}
// base[at + k] in lane k where mask is set, 0 elsewhere, reading nothing there.
inline Vec MaskLoad(const uint32_t* base, int32_t at, Vec mask)
{
    const Lanes m(mask);
    alignas(16) uint32_t out[kLanes];
    for (int k = 0; k < kLanes; ++k)
        out[k] = m.v[k] ? base[at + k] : 0;
    return FromLanes(out);
}
// The four bytes from base + at of each lane, the first lowest.
inline Vec GatherBytes(const uint8_t* base, Vec at)
{
    const Lanes i(at);
    alignas(16) uint32_t out[kLanes];
    for (int k = 0; k < kLanes; ++k)
        std::memcpy(&out[k], base + i.v[k], 4);
    return FromLanes(out);
}
// table[indices[at]] where mask is set, 0 elsewhere.
inline Vec GatherIndexed(const uint32_t* table, const uint8_t* indices, Vec at, Vec mask)
{
    const Lanes i(at), m(mask);
    alignas(16) uint32_t out[kLanes];
    for (int k = 0; k < kLanes; ++k)
        out[k] = m.v[k] ? table[indices[i.v[k]]] : 0;
    return FromLanes(out);
}

#include "graphics/TurnedFetch.inc"

} // namespace Vrim::turned_sse2

KELVARRA_AVX2_BEGIN
namespace Vrim::turned_avx2 {

using Vec = __m256i;
constexpr int kLanes = 8;

inline Vec Set(int v) { return _mm256_set1_epi32(v); }
inline Vec Zero() { return _mm256_setzero_si256(); }
inline Vec Steps() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
inline Vec Add(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
inline Vec Sub(Vec a, Vec b) { return _mm256_sub_epi32(a, b); }
inline Vec Mul(Vec a, Vec b) { return _mm256_mullo_epi32(a, b); }
inline Vec Mul16(Vec a, Vec b) { return _mm256_mullo_epi16(a, b); }
inline Vec Add16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
inline Vec Srl16(Vec a, int n) { return _mm256_srl_epi16(a, _mm_cvtsi32_si128(n)); }
inline Vec Sll16(Vec a, int n) { return _mm256_sll_epi16(a, _mm_cvtsi32_si128(n)); }
inline Vec AddsU8(Vec a, Vec b) { return _mm256_adds_epu8(a, b); }
inline Vec MulHi16(Vec a, Vec b) { return _mm256_mulhi_epu16(a, b); }
inline Vec Sub16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
inline Vec CmpEq16(Vec a, Vec b) { return _mm256_cmpeq_epi16(a, b); }
inline Vec CmpGt16(Vec a, Vec b) { return _mm256_cmpgt_epi16(a, b); }
// Within each 128-bit half, as the SSE2 ones: UnpackLo16 and UnpackHi16 of Pack16(a, b) give
// a's lanes and b's in their order.
inline Vec Pack16(Vec a, Vec b) { return _mm256_packs_epi32(a, b); }
inline Vec UnpackLo16(Vec a) { return _mm256_unpacklo_epi16(a, a); }
inline Vec UnpackHi16(Vec a) { return _mm256_unpackhi_epi16(a, a); }
inline Vec Srl(Vec a, int n) { return _mm256_srl_epi32(a, _mm_cvtsi32_si128(n)); }
inline Vec Sll(Vec a, int n) { return _mm256_sll_epi32(a, _mm_cvtsi32_si128(n)); }
inline Vec Sra(Vec a, int n) { return _mm256_sra_epi32(a, _mm_cvtsi32_si128(n)); }
inline Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
inline Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
inline Vec AndNot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }
inline Vec CmpEq(Vec a, Vec b) { return _mm256_cmpeq_epi32(a, b); }
inline Vec CmpGt(Vec a, Vec b) { return _mm256_cmpgt_epi32(a, b); }
inline Vec Select(Vec mask, Vec a, Vec b) { return _mm256_blendv_epi8(b, a, mask); }
inline Vec Min(Vec a, Vec b) { return _mm256_min_epi32(a, b); }
inline bool None(Vec mask) { return _mm256_testz_si256(mask, mask) != 0; }
inline bool All(Vec mask) { return _mm256_movemask_epi8(mask) == -1; }
inline int First(Vec a) { return _mm256_cvtsi256_si32(a); }
inline Vec Divide(Vec n, Vec d)
{
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), _mm256_cvtepi32_ps(d)));
}

inline Vec Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const Vec*>(p)); }
inline void Store(uint32_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<Vec*>(p), v); }
inline Vec Load(const uint16_t* p) { return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
inline void Store(uint16_t* p, Vec v)
{
    const Vec packed = _mm256_packus_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0xFFFF)), _mm256_setzero_si256());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08)));
}

inline Vec LoadBytes(const uint8_t* p) { return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }

// The first n lanes (fewer than kLanes) of pixels, the others 0; and their store.
inline Vec LoadPart(const uint32_t* p, int n)
{
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), _mm256_cmpgt_epi32(Set(n), Steps()));
}
inline void StorePart(uint32_t* p, Vec x, int n)
{
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), _mm256_cmpgt_epi32(Set(n), Steps()), x);
}
inline Vec LoadPart(const uint16_t* p, int n)
{
    alignas(16) uint16_t v[kLanes] = {};
    std::memcpy(v, p, size_t(n) * 2);
    return Load(v);
}
inline void StorePart(uint16_t* p, Vec x, int n)
{
    alignas(16) uint16_t v[kLanes];
    Store(v, x);
    std::memcpy(p, v, size_t(n) * 2);
}

inline Vec Gather(const uint32_t* base, Vec at) { return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), at, 4); }
inline Vec Gather(const uint32_t* base, Vec at, Vec mask)
{
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(base), at, mask, 4);
}
// The address is formed as a number: lanes masked out may lie outside the image.
inline Vec MaskLoad(const uint32_t* base, int32_t at, Vec mask)
{
    const uintptr_t p = reinterpret_cast<uintptr_t>(base) + uintptr_t(intptr_t(at) * 4);
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), mask);
}
inline Vec GatherBytes(const uint8_t* base, Vec at) { return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), at, 1); }
inline Vec GatherIndexed(const uint32_t* table, const uint8_t* indices, Vec at, Vec mask)
{
    alignas(32) int32_t i[kLanes], m[kLanes];
    _mm256_store_si256(reinterpret_cast<Vec*>(i), at);
    _mm256_store_si256(reinterpret_cast<Vec*>(m), mask);
    alignas(32) uint32_t out[kLanes];
    for (int k = 0; k < kLanes; ++k)
        out[k] = m[k] ? table[indices[i[k]]] : 0;
    return Load(out);
}

#include "graphics/TurnedFetch.inc"

} // namespace Vrim::turned_avx2
KELVARRA_AVX2_END

#endif
