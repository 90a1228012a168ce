#pragma once
// Eight pixels per step for the spans onto 32-bit words: textured spans of the normal blend
// (point and bilinear; the texture's alpha, the constant colour and the vertex colours as
// factors; blended into ARGB8888 or RGB888 words, or written opaque), spans of the replacing
// blend without factors, and untextured spans of one colour or of per-vertex colours (every
// blend). Each lane
// does the scalar filler's arithmetic exactly (every product of two bytes fits a 16-bit lane;
// the ARGB8888 quotients are exact in single precision), so the pictures are bit for bit the
// scalar ones. Included by TriangleFillImpl.h only.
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

// The first n lanes (0 < n < 8).
[[gnu::always_inline]] inline Vec FirstLanes(int32_t n)
{
    return _mm256_cmpgt_epi32(Set(uint32_t(n)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// Lanes whose unsigned value lies below the unsigned bound.
[[gnu::always_inline]] inline Vec Below(Vec value, Vec bound)
{
    const Vec flip = Set(0x80000000u);
    return _mm256_cmpgt_epi32(_mm256_xor_si256(bound, flip), _mm256_xor_si256(value, flip));
}

// Channel(): an interpolant held to 0 .. 0xFFFFFF.
[[gnu::always_inline]] inline Vec Clamp(Vec c)
{
    return _mm256_max_epi32(_mm256_min_epi32(c, Set(0xFFFFFF)), _mm256_setzero_si256());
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

// Dest<ARGB8888>::Blend (s premultiplied 0x00RRGGBB, sa 0 .. 255). The quotient n / D of each
// channel is taken as (n + 1/2) x (1/D) truncated: (n + 1/2) / D lies at least 1/(2D) from a
// whole number, and with n below 2^17 the two roundings move it by less than n / D x 2^-22, so
// the truncation is the integer quotient. Where D is 0 the destination stays.
[[gnu::always_inline]] inline Vec BlendARGB8888(Vec d, Vec s, Vec sa)
{
    const Vec byte = Set(0xFF), c256 = Set(256);
    const Vec da = _mm256_srli_epi32(d, 24);
    const Vec ws = _mm256_sub_epi32(c256, sa);
    // Every factor below fits a signed 16-bit lane with a zero upper half, so madd multiplies words.
    const Vec D = _mm256_sub_epi32(
        c256, _mm256_srli_epi32(_mm256_madd_epi16(_mm256_sub_epi32(c256, da), ws), 8));
    const __m256 reciprocal = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(D));
    const __m256 half = _mm256_set1_ps(0.5f);
    auto channel = [&](int shift) {
        const Vec dc = _mm256_and_si256(_mm256_srli_epi32(d, shift), byte);
        const Vec sc = _mm256_and_si256(_mm256_srli_epi32(s, shift), byte);
        const Vec kept = _mm256_srli_epi32(_mm256_mullo_epi16(dc, da), 8);
        const Vec n = _mm256_add_epi32(_mm256_madd_epi16(kept, ws), _mm256_slli_epi32(sc, 8));
        const __m256 q = _mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(n), half), reciprocal);
        return _mm256_min_epi32(_mm256_cvttps_epi32(q), byte);
    };
    const Vec out = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi32(_mm256_sub_epi32(D, Set(1)), 24),
                        _mm256_slli_epi32(channel(16), 16)),
        _mm256_or_si256(_mm256_slli_epi32(channel(8), 8), channel(0)));
    return _mm256_blendv_epi8(out, d, _mm256_cmpeq_epi32(D, _mm256_setzero_si256()));
}

template <bool Argb>
[[gnu::always_inline]] inline Vec BlendInto(Vec d, Vec s, Vec sa)
{
    if constexpr (Argb)
        return BlendARGB8888(d, s, sa);
    else
        return BlendRGB888(d, s, sa);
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

// Eight adjoining words from p, or the lanes of mask only (the others give 0 and are not read).
template <bool Masked>
[[gnu::always_inline]] inline Vec LoadRun(const uint32_t* p, Vec mask)
{
    if constexpr (Masked)
        return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), mask);
    else
        return Load(p);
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

// Texels at the indices of the lanes of mask. Checked: an index at or above the texel count
// reads as 0 (the indices are unsigned); otherwise every index taken lies inside.
template <bool Masked, bool Checked>
[[gnu::always_inline]] inline Vec Taps(const RasterTexture& t, Vec index, Vec mask)
{
    if constexpr (Checked)
        return Gather<true>(t.bits, index,
                            _mm256_and_si256(mask, Below(index, Set(uint32_t(t.texelCount)))));
    else
        return Gather<Masked>(t.bits, index, mask);
}

// FetchPoint.
template <bool Masked, bool Checked>
[[gnu::always_inline]] inline Vec Point(const RasterTexture& t, Vec u, Vec v, Vec mask)
{
    const Vec index = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(v, 16), Set(uint32_t(t.width))),
                                       _mm256_srli_epi32(u, 16));
    if (!Checked && Adjoining(index))
        return LoadRun<Masked>(t.bits + uint32_t(_mm256_cvtsi256_si32(index)), mask);
    return Taps<Masked, Checked>(t, index, mask);
}

// FetchBilinear: the premultiplied colour as 0x00RRGGBB, the filtered alpha beside it.
template <bool Masked, bool Checked>
[[gnu::always_inline]] inline Vec Bilinear(const RasterTexture& t, Vec u, Vec v, Vec mask, Vec& alpha)
{
    const Vec us = _mm256_sub_epi32(u, Set(0x8000)), vs = _mm256_sub_epi32(v, Set(0x8000));
    const Vec width = Set(uint32_t(t.width));
    const Vec index = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(vs, 16), width),
                                       _mm256_srai_epi32(us, 16));
    const Vec below = _mm256_add_epi32(index, width);
    Vec t0, t1, t2, t3;
    if (!Checked && Adjoining(index)) {
        const uint32_t* at = t.bits + uint32_t(_mm256_cvtsi256_si32(index));
        t0 = LoadRun<Masked>(at, mask);
        t1 = LoadRun<Masked>(at + 1, mask);
        t2 = LoadRun<Masked>(at + t.width, mask);
        t3 = LoadRun<Masked>(at + t.width + 1, mask);
    } else if constexpr (Checked) {
        const Vec one = Set(1);
        t0 = Taps<Masked, true>(t, index, mask);
        t1 = Taps<Masked, true>(t, _mm256_add_epi32(index, one), mask);
        t2 = Taps<Masked, true>(t, below, mask);
        t3 = Taps<Masked, true>(t, _mm256_add_epi32(below, one), mask);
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

// What a textured span writes: the sample weighed by its alpha and factors and blended (or
// written opaque from alpha 240 on); the sample written opaque (Dest::Opaque of the 32-bit
// groups, which the replacing blend and the fillers without the texture's alpha or a factor
// write); the sample weighed by its alpha and factors and added (the additive blend), or
// scaled by the factors only and added (the unweighted additive blend).
enum class Write { Weighed, Opaque, Additive, Add };

// The options of a textured span, as the filler has them.
struct SpanKind {
    bool bilinear = false;
    bool modulate = false;     // the constant colour is a factor
    bool vertex = false;       // the interpolated vertex colours are a factor
    bool textureAlpha = false; // the texture's alpha weighs; 8 or less leaves the pixel
    bool argb = false;         // blended as ARGB8888 words, else as RGB888 words
    Write how = Write::Weighed;
};

// The factors of a lane: the constant colour's, the vertex colours' or their products.
struct Factors {
    Vec rb, g, a;
};

// TexShader's Write for the normal blend onto 32-bit words, with the factors given, taken
// apart: the pixel written opaque, the premultiplied source and its alpha, the lanes written
// opaque (alpha 240 or more) and the lanes drawn at all (texture alpha above 8).
struct Source {
    Vec opaque, s, sa, solid, shown;
};

template <SpanKind K>
[[gnu::always_inline]] inline Source Weigh(Vec sample, Vec rawAlpha, const Factors& f)
{
    constexpr bool kFactor = K.modulate || K.vertex;
    Vec m = sample, sa = rawAlpha;
    if constexpr (kFactor) {
        m = Scale(m, f.rb, f.g);
        sa = K.textureAlpha ? _mm256_srli_epi32(_mm256_mullo_epi16(rawAlpha, f.a), 8)
                            : _mm256_srli_epi32(_mm256_mullo_epi16(Set(255), f.a), 8);
        if constexpr (K.bilinear)
            m = Scale(m, Both(f.a), f.a);
    }
    Source out;
    out.opaque = _mm256_or_si256(m, Set(0xFF000000u));
    // Bilinear samples are premultiplied by the filter already; point samples scale by sa.
    out.s = K.bilinear ? m : Scale(m, Both(sa), sa);
    out.sa = sa;
    out.solid = _mm256_cmpgt_epi32(sa, Set(239));
    out.shown = K.textureAlpha ? _mm256_cmpgt_epi32(rawAlpha, Set(8)) : Set(0xFFFFFFFFu);
    return out;
}

// TexShader's Other for the two additive blends onto 32-bit words: the channels added with
// saturation, ARGB8888 words keeping their alpha, RGB888 words given 255.
template <SpanKind K>
[[gnu::always_inline]] inline Vec Added(Vec d, Vec sample, Vec rawAlpha, const Factors& f)
{
    constexpr bool kFactor = K.modulate || K.vertex;
    const Vec rgb = Set(0xFFFFFF);
    Vec m = kFactor ? Scale(sample, f.rb, f.g) : _mm256_and_si256(sample, rgb);
    if constexpr (K.how == Write::Additive) {
        if constexpr (K.bilinear) {
            // Premultiplied by the filter already: scaled by the alpha factor only.
            if constexpr (kFactor)
                m = Scale(m, Both(f.a), f.a);
        } else if constexpr (kFactor || K.textureAlpha) {
            const Vec raw = K.textureAlpha ? rawAlpha : Set(255);
            const Vec sa = kFactor ? _mm256_srli_epi32(_mm256_mullo_epi16(raw, f.a), 8) : raw;
            m = Scale(m, Both(sa), sa);
        }
    }
    Vec out = _mm256_adds_epu8(d, m);
    if constexpr (!K.argb)
        out = _mm256_or_si256(out, Set(0xFF000000u));
    if constexpr (K.how == Write::Additive && K.textureAlpha)
        out = _mm256_blendv_epi8(d, out, _mm256_cmpgt_epi32(rawAlpha, Set(8)));
    return out;
}

[[gnu::always_inline]] inline int Lanes(Vec mask) { return _mm256_movemask_ps(_mm256_castsi256_ps(mask)); }

// Eight pixels of a textured span, or the lanes of mask only. Weighed steps whose lanes are
// all left, or all written opaque, do not read the destination.
template <SpanKind K, bool Masked, bool Checked>
[[gnu::always_inline]] inline void TexturedStep(uint32_t* px, const RasterTexture& t, Vec u, Vec v,
                                                Vec mask, const Factors& f)
{
    Vec sample, rawAlpha;
    if constexpr (K.bilinear) {
        sample = avx2::Bilinear<Masked, Checked>(t, u, v, mask, rawAlpha);
    } else {
        sample = Point<Masked, Checked>(t, u, v, mask);
        rawAlpha = _mm256_srli_epi32(sample, 24);
    }
    int* at = reinterpret_cast<int*>(px);
    Vec out;
    if constexpr (K.how == Write::Opaque) {
        out = _mm256_or_si256(sample, Set(0xFF000000u));
    } else if constexpr (K.how == Write::Additive || K.how == Write::Add) {
        const Vec d = Masked ? _mm256_maskload_epi32(at, mask) : Load(px);
        out = Added<K>(d, sample, rawAlpha, f);
    } else {
        const Source src = Weigh<K>(sample, rawAlpha, f);
        const Vec shown = Masked ? _mm256_and_si256(src.shown, mask) : src.shown;
        const int shownLanes = Lanes(shown);
        if (shownLanes == 0)
            return;
        if ((Lanes(src.solid) & shownLanes) == shownLanes) {
            if (!Masked && shownLanes == 0xFF)
                _mm256_storeu_si256(reinterpret_cast<Vec*>(px), src.opaque);
            else
                _mm256_maskstore_epi32(at, shown, src.opaque);
            return;
        }
        const Vec d = Masked ? _mm256_maskload_epi32(at, mask) : Load(px);
        out = _mm256_blendv_epi8(BlendInto<K.argb>(d, src.s, src.sa), src.opaque, src.solid);
        out = _mm256_blendv_epi8(d, out, src.shown);
    }
    if constexpr (Masked)
        _mm256_maskstore_epi32(at, mask, out);
    else
        _mm256_storeu_si256(reinterpret_cast<Vec*>(px), out);
}

// The vertex colours' factors at eight pixels (a, r, g, b interpolants, 16.16).
template <bool Modulate>
[[gnu::always_inline]] inline Factors VertexFactors(const Vec* c, const RasterColor& colour)
{
    auto factor = [&](Vec ch, int32_t k) {
        if constexpr (Modulate)
            return _mm256_srli_epi32(_mm256_mullo_epi32(Set(uint32_t(k)), Clamp(ch)), 24);
        else
            return _mm256_srli_epi32(Clamp(ch), 16);
    };
    const Vec a = factor(c[0], colour.alpha), r = factor(c[1], colour.red),
              g = factor(c[2], colour.green), b = factor(c[3], colour.blue);
    return {_mm256_or_si256(_mm256_slli_epi32(r, 16), b), g, a};
}

// A textured span, eight pixels a step and the rest through masks. c and grad: u, v and, with
// vertex colours, a, r, g, b. Checked: fetches may fall outside the texture.
template <SpanKind K, bool Checked>
void TexturedSpan(uint32_t* px, int32_t count, const uint32_t* c, const int32_t* grad,
                  const RasterTexture& t, const RasterColor& colour)
{
    const int32_t whole = count & ~7;
    Vec uu = Steps(c[0], grad[0]), vv = Steps(c[1], grad[1]);
    const Vec du8 = Set(uint32_t(grad[0]) * 8u), dv8 = Set(uint32_t(grad[1]) * 8u);
    Factors f{Set(uint32_t(colour.red) << 16 | uint32_t(colour.blue)), Set(uint32_t(colour.green)),
              Set(uint32_t(colour.alpha))};
    Vec vc[4], vc8[4];
    if constexpr (K.vertex) {
        for (int k = 0; k < 4; ++k) {
            vc[k] = Steps(c[2 + k], grad[2 + k]);
            vc8[k] = Set(uint32_t(grad[2 + k]) * 8u);
        }
    }
    const Vec all = Set(0xFFFFFFFFu);
    for (int32_t i = 0; i < whole; i += 8) {
        if constexpr (K.vertex) {
            f = VertexFactors<K.modulate>(vc, colour);
            for (int k = 0; k < 4; ++k)
                vc[k] = _mm256_add_epi32(vc[k], vc8[k]);
        }
        TexturedStep<K, false, Checked>(px + i, t, uu, vv, all, f);
        uu = _mm256_add_epi32(uu, du8);
        vv = _mm256_add_epi32(vv, dv8);
    }
    if (whole < count) {
        if constexpr (K.vertex)
            f = VertexFactors<K.modulate>(vc, colour);
        TexturedStep<K, true, Checked>(px + whole, t, uu, vv, FirstLanes(count - whole), f);
    }
}

// FillShader's normal blend onto 32-bit words at eight pixels of interpolated a, r, g, b:
// above alpha 240 opaque, above 8 blended, else left.
template <bool Argb>
[[gnu::always_inline]] inline Vec FillStep(Vec d, const Vec* c)
{
    const Vec a = Clamp(c[0]), r = Clamp(c[1]), g = Clamp(c[2]), b = Clamp(c[3]);
    const Vec rgb = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(r, Set(0xFF0000)),
                        _mm256_and_si256(_mm256_srli_epi32(g, 8), Set(0xFF00))),
        _mm256_srli_epi32(b, 16));
    const Vec sa = _mm256_srli_epi32(a, 16);
    Vec sr, sg, sb;
    if constexpr (Argb) {
        sr = _mm256_srli_epi32(_mm256_mullo_epi32(r, sa), 24);
        sg = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(g, 8), sa), 16);
        sb = _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_srli_epi32(b, 16), sa), 8);
    } else {
        sr = _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_srli_epi32(r, 16), sa), 8);
        sg = _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_srli_epi32(g, 16), sa), 8);
        sb = _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_srli_epi32(b, 16), sa), 8);
    }
    const Vec s = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(sr, 16), _mm256_slli_epi32(sg, 8)), sb);
    const Vec blended = _mm256_blendv_epi8(d, BlendInto<Argb>(d, s, sa), _mm256_cmpgt_epi32(a, Set(0x80000)));
    return _mm256_blendv_epi8(blended, _mm256_or_si256(rgb, Set(0xFF000000u)),
                              _mm256_cmpgt_epi32(a, Set(0xF00000)));
}

// A span of interpolated a, r, g, b (c and grad) blended as FillShader's normal blend.
template <bool Argb>
void FillSpan(uint32_t* px, int32_t count, const uint32_t* c, const int32_t* grad)
{
    const int32_t whole = count & ~7;
    Vec vc[4], vc8[4];
    for (int k = 0; k < 4; ++k) {
        vc[k] = Steps(c[k], grad[k]);
        vc8[k] = Set(uint32_t(grad[k]) * 8u);
    }
    for (int32_t i = 0; i < whole; i += 8) {
        Vec* at = reinterpret_cast<Vec*>(px + i);
        _mm256_storeu_si256(at, FillStep<Argb>(_mm256_loadu_si256(at), vc));
        for (int k = 0; k < 4; ++k)
            vc[k] = _mm256_add_epi32(vc[k], vc8[k]);
    }
    if (whole < count) {
        const Vec mask = FirstLanes(count - whole);
        int* at = reinterpret_cast<int*>(px + whole);
        _mm256_maskstore_epi32(at, mask, FillStep<Argb>(_mm256_maskload_epi32(at, mask), vc));
    }
}

// FillShader's other blends onto 32-bit words at eight pixels of interpolated a, r, g, b:
// written opaque (the replacing blend), added unweighted, or added weighed by alpha, with
// saturation (ARGB8888 words keep their alpha, RGB888 words get 255).
template <bool Argb, Write How>
[[gnu::always_inline]] inline Vec UntexturedStep(Vec d, const Vec* c)
{
    const Vec r = Clamp(c[1]), g = Clamp(c[2]), b = Clamp(c[3]);
    Vec rgb = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(r, Set(0xFF0000)),
                        _mm256_and_si256(_mm256_srli_epi32(g, 8), Set(0xFF00))),
        _mm256_srli_epi32(b, 16));
    if constexpr (How == Write::Opaque)
        return _mm256_or_si256(rgb, Set(0xFF000000u));
    if constexpr (How == Write::Additive) {
        const Vec sa = _mm256_srli_epi32(Clamp(c[0]), 16);
        rgb = Scale(rgb, Both(sa), sa);
    }
    const Vec out = _mm256_adds_epu8(d, rgb);
    return Argb ? out : _mm256_or_si256(out, Set(0xFF000000u));
}

// A span of interpolated a, r, g, b (c and grad) written as FillShader's replacing, unweighted
// additive or additive blend.
template <bool Argb, Write How>
void UntexturedSpan(uint32_t* px, int32_t count, const uint32_t* c, const int32_t* grad)
{
    const int32_t whole = count & ~7;
    Vec vc[4], vc8[4];
    for (int k = 0; k < 4; ++k) {
        vc[k] = Steps(c[k], grad[k]);
        vc8[k] = Set(uint32_t(grad[k]) * 8u);
    }
    if ((grad[0] | grad[1] | grad[2] | grad[3]) == 0) {
        // One colour: the word written, or the channels added, are the same at every pixel.
        const Vec one = UntexturedStep<true, How>(_mm256_setzero_si256(), vc);
        auto step = [&](Vec d) {
            if constexpr (How == Write::Opaque)
                return one;
            const Vec out = _mm256_adds_epu8(d, one);
            return Argb ? out : _mm256_or_si256(out, Set(0xFF000000u));
        };
        for (int32_t i = 0; i < whole; i += 8) {
            Vec* at = reinterpret_cast<Vec*>(px + i);
            _mm256_storeu_si256(at, step(How == Write::Opaque ? one : _mm256_loadu_si256(at)));
        }
        if (whole < count) {
            const Vec mask = FirstLanes(count - whole);
            int* at = reinterpret_cast<int*>(px + whole);
            _mm256_maskstore_epi32(at, mask, step(How == Write::Opaque ? one : _mm256_maskload_epi32(at, mask)));
        }
        return;
    }
    for (int32_t i = 0; i < whole; i += 8) {
        Vec* at = reinterpret_cast<Vec*>(px + i);
        const Vec d = How == Write::Opaque ? _mm256_setzero_si256() : _mm256_loadu_si256(at);
        _mm256_storeu_si256(at, UntexturedStep<Argb, How>(d, vc));
        for (int k = 0; k < 4; ++k)
            vc[k] = _mm256_add_epi32(vc[k], vc8[k]);
    }
    if (whole < count) {
        const Vec mask = FirstLanes(count - whole);
        int* at = reinterpret_cast<int*>(px + whole);
        const Vec d = How == Write::Opaque ? _mm256_setzero_si256() : _mm256_maskload_epi32(at, mask);
        _mm256_maskstore_epi32(at, mask, UntexturedStep<Argb, How>(d, vc));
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
