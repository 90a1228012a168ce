#pragma once
// Eight pixels per step for the commonest spans onto RGB888 words: point-sampled and bilinear
// textured spans with the texture's alpha (alone or times the constant colour) or written opaque
// (onto ARGB8888 words too), and spans of one translucent colour. Each lane does the scalar filler's arithmetic exactly (every product of
// two bytes fits a 16-bit lane), so the pictures are bit for bit the scalar ones. Included by
// TriangleFillImpl.h only.
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>

#include "raster/RasterSimd.h"
#include "raster/RasterTypes.h"

#define VRIM_RASTER_AVX2 1

KELVARRA_AVX2_BEGIN
namespace Vrim::raster::avx2 {

using Vec = __m256i;

[[gnu::always_inline]] inline Vec Set(uint32_t v) { return _mm256_set1_epi32(int(v)); }

// start, start + step, ... start + 7 x step, wrapping as the scalar interpolants do.
[[gnu::always_inline]] inline Vec Steps(uint32_t start, int32_t step)
{
    return _mm256_add_epi32(Set(start), _mm256_mullo_epi32(Set(uint32_t(step)),
                                                           _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}

// A 16-bit value in both halves of each word.
[[gnu::always_inline]] inline Vec Both(Vec w) { return _mm256_or_si256(w, _mm256_slli_epi32(w, 16)); }

// (channel x factor) >> 8 for red and blue (factors in both halves of rb) and
// (channel x factor) & 0xFF00 for green (factor g in the low half): 0x00RRGGBB words.
[[gnu::always_inline]] inline Vec Scale(Vec x, Vec rb, Vec g)
{
    const Vec rbMask = Set(0x00FF00FFu);
    const Vec r = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(x, rbMask), rb), 8);
    const Vec gg = _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(x, 8), Set(0xFF)), g);
    return _mm256_or_si256(r, _mm256_and_si256(gg, Set(0xFF00)));
}

// Dest<RGB888>::Blend: the destination weighed by 255 - sa, plus the premultiplied source s.
[[gnu::always_inline]] inline Vec BlendRGB888(Vec d, Vec s, Vec sa)
{
    const Vec w = _mm256_sub_epi32(Set(255), sa);
    const Vec kept = Scale(d, Both(w), w);
    return _mm256_or_si256(Set(0xFF000000u), _mm256_add_epi32(kept, s));
}

// Whether the eight indices run on one by one from the first (a span one texel per pixel):
// then plain loads fetch what a gather would.
[[gnu::always_inline]] inline bool Adjoining(Vec index)
{
    const Vec first = _mm256_permutevar8x32_epi32(index, _mm256_setzero_si256());
    const Vec expected = _mm256_add_epi32(first, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(index, expected)) == -1;
}

[[gnu::always_inline]] inline Vec Load(const uint32_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const Vec*>(p));
}

// Eight texels at the indices; Masked: only the lanes of mask are read (the others give 0).
template <bool Masked>
[[gnu::always_inline]] inline Vec Gather(const uint32_t* bits, Vec index, Vec mask)
{
    if constexpr (Masked)
        return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(bits),
                                           index, mask, 4);
    else
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(bits), index, 4);
}

// FetchPoint where every index of the lanes taken is known to lie inside the texture.
template <bool Masked>
[[gnu::always_inline]] inline Vec Point(const RasterTexture& t, Vec u, Vec v, Vec mask)
{
    const Vec index = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(v, 16), Set(uint32_t(t.width))),
                                       _mm256_srli_epi32(u, 16));
    if (!Masked && Adjoining(index))
        return Load(t.bits + uint32_t(_mm256_cvtsi256_si32(index)));
    return Gather<Masked>(t.bits, index, mask);
}

// FetchBilinearInside: the premultiplied colour as 0x00RRGGBB, the filtered alpha beside it.
template <bool Masked>
[[gnu::always_inline]] inline Vec Bilinear(const RasterTexture& t, Vec u, Vec v, Vec mask, Vec& alpha)
{
    const Vec us = _mm256_sub_epi32(u, Set(0x8000)), vs = _mm256_sub_epi32(v, Set(0x8000));
    const Vec width = Set(uint32_t(t.width));
    const Vec index = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(vs, 16), width),
                                       _mm256_srai_epi32(us, 16));
    const Vec below = _mm256_add_epi32(index, width);
    Vec t0, t1, t2, t3;
    if (!Masked && Adjoining(index)) {
        const uint32_t* at = t.bits + uint32_t(_mm256_cvtsi256_si32(index));
        t0 = Load(at);
        t1 = Load(at + 1);
        t2 = Load(at + t.width);
        t3 = Load(at + t.width + 1);
    } else {
        t0 = Gather<Masked>(t.bits, index, mask);
        t1 = Gather<Masked>(t.bits + 1, index, mask);
        t2 = Gather<Masked>(t.bits, below, mask);
        t3 = Gather<Masked>(t.bits + 1, below, mask);
    }
    // Fractions 1 .. 0xFFFF and their complements: the upper half of every word stays 0.
    const Vec fx = _mm256_add_epi32(_mm256_and_si256(us, Set(0xFFFE)), Set(1));
    const Vec fy = _mm256_add_epi32(_mm256_and_si256(vs, Set(0xFFFE)), Set(1));
    const Vec gx = _mm256_sub_epi32(Set(0x10000), fx), gy = _mm256_sub_epi32(Set(0x10000), fy);
    const Vec w0 = _mm256_mulhi_epu16(_mm256_mulhi_epu16(gx, gy), _mm256_srli_epi32(t0, 24));
    const Vec w1 = _mm256_mulhi_epu16(_mm256_mulhi_epu16(fx, gy), _mm256_srli_epi32(t1, 24));
    const Vec w2 = _mm256_mulhi_epu16(_mm256_mulhi_epu16(gx, fy), _mm256_srli_epi32(t2, 24));
    const Vec w3 = _mm256_mulhi_epu16(_mm256_mulhi_epu16(fx, fy), _mm256_srli_epi32(t3, 24));
    alpha = _mm256_add_epi32(_mm256_add_epi32(w0, w1), _mm256_add_epi32(w2, w3));
    const Vec b0 = Both(w0), b1 = Both(w1), b2 = Both(w2), b3 = Both(w3);
    const Vec rbMask = Set(0x00FF00FFu);
    // Sums of 16-bit products, wrapping as the scalar lanes do; the top halves of the green
    // sums hold alpha products and are masked off.
    const Vec rb = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(t0, rbMask), b0),
                         _mm256_mullo_epi16(_mm256_and_si256(t1, rbMask), b1)),
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(t2, rbMask), b2),
                         _mm256_mullo_epi16(_mm256_and_si256(t3, rbMask), b3)));
    const Vec g = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(t0, 8), b0),
                         _mm256_mullo_epi16(_mm256_srli_epi16(t1, 8), b1)),
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(t2, 8), b2),
                         _mm256_mullo_epi16(_mm256_srli_epi16(t3, 8), b3)));
    return _mm256_or_si256(_mm256_srli_epi16(rb, 8), _mm256_and_si256(g, Set(0xFF00)));
}

// TexShader's Write for RGB888 and the normal blend, with the texture's alpha: pixels of alpha
// 8 or less stay, 240 or more are written opaque, the others blended.
template <bool Bilinear, bool Modulate>
[[gnu::always_inline]] inline Vec Shade(Vec d, Vec sample, Vec rawAlpha, Vec factorRB, Vec factorG,
                                        Vec factorA)
{
    Vec m = sample, sa = rawAlpha;
    if constexpr (Modulate) {
        m = Scale(m, factorRB, factorG);
        sa = _mm256_srli_epi32(_mm256_mullo_epi16(rawAlpha, factorA), 8);
        if constexpr (Bilinear)
            m = Scale(m, Both(factorA), factorA);
    }
    const Vec opaque = _mm256_or_si256(m, Set(0xFF000000u));
    // Bilinear samples are premultiplied by the filter already; point samples scale by sa.
    const Vec s = Bilinear ? m : Scale(m, Both(sa), sa);
    Vec out = _mm256_blendv_epi8(BlendRGB888(d, s, sa), opaque, _mm256_cmpgt_epi32(sa, Set(239)));
    return _mm256_blendv_epi8(d, out, _mm256_cmpgt_epi32(rawAlpha, Set(8)));
}

// What a textured span writes: the texture's alpha weighs (Shade), or the sample goes opaque
// (Dest::Opaque of the 32-bit groups, which the replacing blend and the fillers without the
// texture's alpha or a factor write).
enum class Write { Weighed, Opaque };

// Eight pixels of a textured span, or the first lanes of mask only.
template <bool Bilinear, bool Modulate, bool Masked, Write How>
[[gnu::always_inline]] inline void TexturedStep(uint32_t* px, const RasterTexture& t, Vec u, Vec v,
                                                Vec mask, Vec factorRB, Vec factorG, Vec factorA)
{
    Vec sample, rawAlpha;
    if constexpr (Bilinear) {
        sample = avx2::Bilinear<Masked>(t, u, v, mask, rawAlpha);
    } else {
        sample = Point<Masked>(t, u, v, mask);
        rawAlpha = _mm256_srli_epi32(sample, 24);
    }
    int* at = reinterpret_cast<int*>(px);
    Vec out;
    if constexpr (How == Write::Opaque) {
        out = _mm256_or_si256(sample, Set(0xFF000000u));
    } else {
        const Vec d = Masked ? _mm256_maskload_epi32(at, mask) : Load(px);
        out = Shade<Bilinear, Modulate>(d, sample, rawAlpha, factorRB, factorG, factorA);
    }
    if constexpr (Masked)
        _mm256_maskstore_epi32(at, mask, out);
    else
        _mm256_storeu_si256(reinterpret_cast<Vec*>(px), out);
}

// A textured span whose fetches all lie inside the texture, eight pixels a step and the rest
// through masks.
template <bool Bilinear, bool Modulate, Write How>
void TexturedSpan(uint32_t* px, int32_t count, uint32_t u, uint32_t v, int32_t du, int32_t dv,
                  const RasterTexture& t, const RasterColor& colour)
{
    const int32_t whole = count & ~7;
    Vec uu = Steps(u, du), vv = Steps(v, dv);
    const Vec du8 = Set(uint32_t(du) * 8u), dv8 = Set(uint32_t(dv) * 8u);
    const Vec factorRB = Set(uint32_t(colour.red) << 16 | uint32_t(colour.blue));
    const Vec factorG = Set(uint32_t(colour.green)), factorA = Set(uint32_t(colour.alpha));
    const Vec all = Set(0xFFFFFFFFu);
    for (int32_t i = 0; i < whole; i += 8) {
        TexturedStep<Bilinear, Modulate, false, How>(px + i, t, uu, vv, all, factorRB, factorG, factorA);
        uu = _mm256_add_epi32(uu, du8);
        vv = _mm256_add_epi32(vv, dv8);
    }
    if (whole < count) {
        const Vec mask = _mm256_cmpgt_epi32(Set(uint32_t(count - whole)),
                                            _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        TexturedStep<Bilinear, Modulate, true, How>(px + whole, t, uu, vv, mask, factorRB, factorG,
                                               factorA);
    }
}

// The whole eights of a span of one colour blended with Dest<RGB888>::Blend (s premultiplied,
// sa below 240); returns the pixels done.
inline int32_t BlendSpan(uint32_t* px, int32_t count, uint32_t s, uint32_t sa)
{
    const int32_t whole = count & ~7;
    const Vec source = Set(s), alpha = Set(sa);
    for (int32_t i = 0; i < whole; i += 8) {
        Vec* at = reinterpret_cast<Vec*>(px + i);
        _mm256_storeu_si256(at, BlendRGB888(_mm256_loadu_si256(at), source, alpha));
    }
    return whole;
}

} // namespace Vrim::raster::avx2
KELVARRA_AVX2_END

#endif
