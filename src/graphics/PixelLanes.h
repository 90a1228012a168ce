/*
 * Wraps SSE2 and AVX2 intrinsics under one set of names, so a loop written against Vec, kLanes and
 * kFull compiles at either width. Such a loop can load whole groups, widen bytes to 16-bit lanes,
 * compute, pack back and store, then finish the row with a Tail from TailOf given to LoadN and
 * StoreN. Comparisons yield lanes of all ones or all zeros, which Select, AndNot and MoveMask take
 * as masks. The AVX2 unpacks, packs and byte shuffles work inside each 128-bit half, so they have
 * to be paired with one another to keep pixels in order.
 */
#pragma once
// Lanes of 32-bit pixels for the wide row loops of memory images and surfaces: four with SSE2
// (namespace PixelLanes::sse2), eight with AVX2 (PixelLanes::avx2, compiled for AVX2; callers
// choose it at run time). Both offer the same operations, so one loop text serves either width.
#include <cstdint>

#include "graphics/SimdTarget.h"

#ifdef __SSE2__
#include <immintrin.h>

namespace Vrim::PixelLanes::sse2 {
using Vec = __m128i;
// kFull is what MoveMask gives when every byte of a comparison is set: 16 bytes fill the low 16
// bits.
constexpr int kLanes = 4, kFull = 0xFFFF;
inline Vec Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const Vec*>(p)); }
inline void Store(uint32_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<Vec*>(p), v); }
inline Vec Zero() { return _mm_setzero_si128(); }
inline Vec Set16(short v) { return _mm_set1_epi16(v); }
inline Vec Set32(int v) { return _mm_set1_epi32(v); }
inline Vec Set64(long long v) { return _mm_set1_epi64x(v); }
inline Vec UnpackLo8(Vec a, Vec b) { return _mm_unpacklo_epi8(a, b); }
inline Vec UnpackHi8(Vec a, Vec b) { return _mm_unpackhi_epi8(a, b); }
// Lanes are read as signed, so 0x8000 and above pack to 0. Shift products down first: 255 * 255 =
// 65025 would pack to 0, but after Srl16 by 8 it packs to 254.
inline Vec PackUs16(Vec a, Vec b) { return _mm_packus_epi16(a, b); }
// Keeps the low 16 bits, which is exact for a byte times a factor up to 256 (255 * 256 = 65280).
inline Vec Mullo16(Vec a, Vec b) { return _mm_mullo_epi16(a, b); }
inline Vec Add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
inline Vec Sub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
inline Vec Add32(Vec a, Vec b) { return _mm_add_epi32(a, b); }
inline Vec Srl16(Vec a, int n) { return _mm_srli_epi16(a, n); }
inline Vec Srl32(Vec a, int n) { return _mm_srli_epi32(a, n); }
// Saturates per byte: 200 + 100 gives 255 and carries nothing into the next channel.
inline Vec AddsU8(Vec a, Vec b) { return _mm_adds_epu8(a, b); }
inline Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
// The first operand is the one complemented, so the mask goes first and b survives where the mask
// is clear.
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
// Copies through a zeroed array, so nothing past the tail is read and absent lanes are 0.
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
// All ones in the lanes past the tail.
inline Vec Absent(Tail t) { return _mm_cmpgt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(t.n - 1)); }
// After widening, each 64-bit half holds one pixel with its alpha in word 3; the two shuffles copy
// that word over all four.
inline Vec Alpha16(Vec p)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
// The alphas of the pixels UnpackLo8 and UnpackHi8 widen, in each of their 16-bit lanes.
inline Vec AlphaLo(Vec s) { return Alpha16(_mm_unpacklo_epi8(s, _mm_setzero_si128())); }
inline Vec AlphaHi(Vec s) { return Alpha16(_mm_unpackhi_epi8(s, _mm_setzero_si128())); }
} // namespace Vrim::PixelLanes::sse2

KELVARRA_AVX2_BEGIN
namespace Vrim::PixelLanes::avx2 {
using Vec = __m256i;
// All 32 mask bits set, read as an int, are -1.
constexpr int kLanes = 8, kFull = -1;
inline Vec Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const Vec*>(p)); }
inline void Store(uint32_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<Vec*>(p), v); }
inline Vec Zero() { return _mm256_setzero_si256(); }
inline Vec Set16(short v) { return _mm256_set1_epi16(v); }
inline Vec Set32(int v) { return _mm256_set1_epi32(v); }
inline Vec Set64(long long v) { return _mm256_set1_epi64x(v); }
// Takes pixels 0, 1, 4 and 5, and UnpackHi8 takes 2, 3, 6 and 7. PackUs16 also works by halves, so
// packing the two results restores the order 0 to 7.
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
inline Vec AndNot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }
inline Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
inline Vec CmpEq16(Vec a, Vec b) { return _mm256_cmpeq_epi16(a, b); }
inline Vec CmpEq32(Vec a, Vec b) { return _mm256_cmpeq_epi32(a, b); }
inline int MoveMask(Vec a) { return _mm256_movemask_epi8(a); }
// Picks by the top bit of each mask byte, so it matches the bitwise SSE2 form only for masks whose
// bytes are all ones or all zeros.
inline Vec Select(Vec mask, Vec a, Vec b) { return _mm256_blendv_epi8(b, a, mask); }
struct Tail {
    Vec mask; // lanes present
};
inline Tail TailOf(int n)
{
    // Lane i is set when n > i: for n = 3, lanes 0 to 2 are set and 3 to 7 are clear.
    return {_mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))};
}
// Absent lanes load as 0 and their memory is not accessed, so a tail may end right at the end of a
// buffer.
inline Vec LoadN(const uint32_t* p, Tail t) { return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), t.mask); }
inline void StoreN(uint32_t* p, Vec x, Tail t) { _mm256_maskstore_epi32(reinterpret_cast<int*>(p), t.mask, x); }
// All ones in the lanes past the tail.
inline Vec Absent(Tail t) { return _mm256_andnot_si256(t.mask, _mm256_set1_epi32(-1)); }
inline Vec Alpha16(Vec p)
{
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(p, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
// The alphas of the pixels UnpackLo8 and UnpackHi8 widen, in each of their 16-bit lanes, in one
// byte shuffle.
inline Vec AlphaLo(Vec s)
{
    // A shuffle index with its top bit set writes a zero byte, which becomes the high byte of each
    // 16-bit alpha.
    const char z = char(0x80);
    return _mm256_shuffle_epi8(s, _mm256_setr_epi8(3, z, 3, z, 3, z, 3, z, 7, z, 7, z, 7, z, 7, z, 3, z, 3, z, 3, z,
                                                   3, z, 7, z, 7, z, 7, z, 7, z));
}
inline Vec AlphaHi(Vec s)
{
    const char z = char(0x80);
    // Bytes 11 and 15 are the alphas of the third and fourth pixel of each half, the ones
    // UnpackHi8 widens.
    return _mm256_shuffle_epi8(s, _mm256_setr_epi8(11, z, 11, z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z, 11, z, 11,
                                                   z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z));
}
} // namespace Vrim::PixelLanes::avx2
KELVARRA_AVX2_END

#endif
