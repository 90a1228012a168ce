/*
 * Blends, adds, copies, tints and samples rows and rectangles of 32-bit pixels at the width gLevel
 * allows. A rectangle routine reads the level once, then hands the work to the avx2 or sse2
 * namespace or runs a plain loop over one-pixel helpers. The tinted blend and Gather have only an
 * AVX2 form, so level 1 takes their plain loop. Pitches count pixels, not bytes. The wide tinted
 * code repeats the rounding of PixelOps::TintedPixel and falls back to it for translucent
 * destinations, so a change to either has to be made in both.
 */
#include "graphics/PixelRows.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "graphics/PixelOps.h"
#include "graphics/PixelLanes.h"
#include "graphics/SimdTarget.h"

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace Vrim::PixelRows {

namespace {

// 0 plain, 1 SSE2, 2 AVX2: the widest the processor has unless a narrower one is asked for.
int Widest()
{
#ifdef __SSE2__
    // The processor is asked once, on the first call; later calls from SetSimdLevel reuse the
    // answer.
    static const int widest = [] {
        // gLevel's initialiser runs this during static initialisation, so the processor data is
        // set up explicitly before it is queried.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? 2 : 1;
    }();
    return widest;
#else
    return 0;
#endif
}
// Relaxed access is enough, since the level only picks a code path and no other data is published
// with it. A change takes effect at the next call; a running one keeps the level it read.
std::atomic<int> gLevel{Widest()};

// Red and green round the sum of both weighted channels, blue each part on its own, as the
// packed two-channel form computes them.
inline uint32_t Mix(uint32_t d, uint32_t s, uint32_t f, uint32_t outA)
{
    // The red sum's fraction lies in bits 8 to 15 and can carry into red, while blue's fractions
    // are shifted out before the addition. With f = 128 and a channel of 1 in both pixels, red and
    // green come out as 1 and blue as 0.
    const uint32_t rb = (((d & 0x00FF00FF) * (256 - f)) >> 8) + (((s & 0x00FF00FF) * f) >> 8);
    const uint32_t g = (((d & 0xFF00) * (256 - f)) >> 8) + (((s & 0xFF00) * f) >> 8);
    return (rb & 0x00FF00FF) | (g & 0xFF00) | outA << 24;
}

inline uint32_t BlendOntoOpaquePixel(uint32_t d, uint32_t s)
{
    const uint32_t a = s >> 24;
    // The two ends need their own cases: Mix at f = 255 would turn a 255 over 0 into 254, and a
    // clear source has to leave d whole, its alpha included. Otherwise the result's alpha is 255
    // whatever d holds.
    return a == 255 ? s : a == 0 ? d : Mix(d, s, a, 255);
}

inline uint32_t BlendOverPixel(uint32_t d, uint32_t s)
{
    // OutAlpha supplies both the new alpha and the source's share. For alpha 128 over 128, outA =
    // 128 + 127 * 128 / 255 = 191 and f = 128 * 255 / 191 = 170. An opaque source gets f = 255 and
    // still goes through Mix, unlike in BlendOntoOpaquePixel.
    uint32_t sa = s >> 24, outA, f;
    if (sa == 0 || !PixelOps::OutAlpha(d, sa, outA, f))
        return d;
    return Mix(d, s, f, outA);
}

// Keeps the destination's alpha and adds the three colour channels through the saturation table. k
// may be null for no scaling; it runs blue, green, red, whereas the tint arrays of the blends run
// red, green, blue, alpha.
inline uint32_t AddPixel(uint32_t d, uint32_t s, bool translucent, const uint32_t* k)
{
    const uint32_t sa = s >> 24;
    uint32_t out = d & 0xFF000000;
    for (int c = 0; c < 3; ++c) {
        uint32_t v = (s >> (8 * c)) & 0xFF;
        if (k)
            v = (v * k[c]) >> 8;
        // Each scaling truncates on its own, so the order counts. Division is by 256, so even
        // alpha 255 takes one off a nonzero channel: 200 * 255 >> 8 = 199.
        if (translucent)
            v = (v * sa) >> 8;
        out |= PixelOps::Sat(int64_t((d >> (8 * c)) & 0xFF) + v) << (8 * c);
    }
    return out;
}

#ifdef __SSE2__
namespace sse2 {
using namespace PixelLanes::sse2;
#include "graphics/PixelRowsWide.inc"
} // namespace sse2

// The row loops are included a second time below, now resolving Vec, kLanes and the operations to
// the AVX2 lanes. Nothing in this region may run unless the level is 2.
KELVARRA_AVX2_BEGIN
namespace avx2 {
using namespace PixelLanes::avx2;
// Eight columns within eight pixels of the first (stretches up, or down by less than eight to
// seven) are one load and a permutation; others a gather.
inline void GatherRow(uint32_t* out, const uint32_t* line, int lineWidth, const int* columns, int n)
{
    const int* base = reinterpret_cast<const int*>(line);
    const __m256i seven = _mm256_set1_epi32(7);
    int i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        const __m256i at = Load(reinterpret_cast<const uint32_t*>(columns + i));
        const int first = columns[i];
        // Columns relative to the group's first. Repeats are fine: 10, 10, 11, 11, 12, 12, 13, 13
        // become 0, 0, 1, 1, 2, 2, 3, 3. A descending group has negative offsets and goes to the
        // gather.
        const __m256i offset = _mm256_sub_epi32(at, _mm256_set1_epi32(first));
        // Offsets in 0 to 7: none above seven, none negative.
        if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpgt_epi32(offset, seven),
                                                 _mm256_cmpgt_epi32(Zero(), offset))) == 0) {
            // Near the end of the line fewer than eight pixels remain, and the masked load keeps
            // from reading past it. With lineWidth 100 and first 96, four are loaded; valid
            // columns have offsets 0 to 3, so the zeroed lanes are never picked.
            const int present = lineWidth - first;
            const __m256i pixels = present >= kLanes ? Load(line + first) : LoadN(line + first, TailOf(present));
            Store(out + i, _mm256_permutevar8x32_epi32(pixels, offset));
        } else {
            // Columns count pixels, so the gather scales them by 4 bytes.
            Store(out + i, _mm256_i32gather_epi32(base, at, 4));
        }
    }
    for (; i < n; ++i)
        out[i] = line[columns[i]];
}
#include "graphics/PixelRowsWide.inc"

// The tinted blend onto eight opaque pixels at a time, each channel in a 32-bit lane (every
// product stays below 2^25); groups with a translucent destination go pixel by pixel.
// The tinted blend of opaque pixels, each channel in a 32-bit lane (every product stays below
// 2^25), at either width.
template <bool Grey, typename V, typename Ops>
inline V TintedLanes(V S, V D, const uint32_t* t, Ops o)
{
    const V byte = o.set(255), k256 = o.set(256);
    // Multiplying by 0x8081 and shifting by 23 divides by 255 exactly for products of two bytes:
    // alpha 128 with tint alpha 200 gives 25600, and w = 100. The largest product stays below
    // 2^31. Because the destination is opaque, w is also the source's share, and a lane with w = 0
    // gets keep = 256 and returns its destination unchanged.
    const V w = o.srl(o.mul(o.mul(o.srl(S, 24), o.set(int(t[3]))), o.set(0x8081)), 23), keep = o.sub(k256, w);
    const V b = o.band(S, byte), g = o.band(o.srl(S, 8), byte), r = o.band(o.srl(S, 16), byte);
    const V db = o.band(D, byte), dg = o.band(o.srl(D, 8), byte), dr = o.band(o.srl(D, 16), byte);
    const V cr = o.set(int(t[0]));
    V R, B;
    // One formula serves both tints, since TintedPixel rounds green the same way in either case
    // and a grey tint has t[1] equal to t[0].
    const V G = o.srl(o.add(o.srl(o.mul(o.mul(g, w), o.set(int(t[1]))), 8), o.mul(dg, keep)), 8);
    if (Grey) {
        // A grey tint is applied and truncated before the weight; the coloured form multiplies all
        // three first. Source red 10, tint 100, w = 255 over 0 gives 1000 >> 8 = 3, then 765 >> 8
        // = 2 here, but 255000 >> 16 = 3 there. Choosing the wrong form would therefore change
        // pixels.
        R = o.srl(o.add(o.mul(o.srl(o.mul(r, cr), 8), w), o.mul(dr, keep)), 8);
        // Blue truncates its two parts separately, unlike red, to match the packed arithmetic of
        // TintedPixel.
        B = o.add(o.srl(o.mul(o.srl(o.mul(b, cr), 8), w), 8), o.srl(o.mul(db, keep), 8));
    } else {
        R = o.srl(o.add(o.mul(o.mul(r, w), cr), o.sll(o.mul(dr, keep), 8)), 16);
        B = o.add(o.srl(o.mul(o.mul(b, w), o.set(int(t[2]))), 16), o.srl(o.mul(db, keep), 8));
    }
    // Alpha is written as 255 outright, which is why callers may pass only groups whose
    // destination is wholly opaque.
    return o.bor(o.bor(o.sll(R, 16), o.sll(G, 8)), o.bor(B, o.set(int(0xFF000000u))));
}

struct Ops256 {
    static __m256i set(int v) { return _mm256_set1_epi32(v); }
    static __m256i mul(__m256i a, __m256i b) { return _mm256_mullo_epi32(a, b); }
    static __m256i add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
    static __m256i sub(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
    static __m256i band(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
    static __m256i bor(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
    static __m256i srl(__m256i a, int n) { return _mm256_srli_epi32(a, n); }
    static __m256i sll(__m256i a, int n) { return _mm256_slli_epi32(a, n); }
};
// Lets TintedLanes run on four pixels. _mm_mullo_epi32 belongs to SSE4.1, not SSE2, so this type
// has to stay within the AVX2 region.
struct Ops128 {
    static __m128i set(int v) { return _mm_set1_epi32(v); }
    static __m128i mul(__m128i a, __m128i b) { return _mm_mullo_epi32(a, b); }
    static __m128i add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
    static __m128i sub(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
    static __m128i band(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
    static __m128i bor(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
    static __m128i srl(__m128i a, int n) { return _mm_srli_epi32(a, n); }
    static __m128i sll(__m128i a, int n) { return _mm_slli_epi32(a, n); }
};

// The tinted blend eight pixels at a time, then four, then one by one; clear groups are
// skipped, groups with a translucent destination go pixel by pixel.
template <bool Grey>
void BlendTintedRow(uint32_t* d, const uint32_t* s, int n, const uint32_t* t)
{
    auto plain = [&](int from, int to) {
        for (int k = from; k < to; ++k)
            d[k] = PixelOps::TintedPixel(d[k], s[k], t[0], t[1], t[2], t[3]);
    };
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i S = Load(s + i);
        // A group whose source alphas are all 0 changes nothing, so it is skipped before the
        // destination is even loaded.
        if (MoveMask(CmpEq32(Srl32(S, 24), Zero())) == kFull)
            continue;
        const __m256i D = Load(d + i);
        // A single translucent destination pixel sends the whole group through TintedPixel, which
        // works out the alpha.
        if (MoveMask(CmpEq32(Srl32(D, 24), Set32(255))) != kFull)
            plain(i, i + 8);
        else
            Store(d + i, TintedLanes<Grey>(S, D, t, Ops256{}));
    }
    // At most seven pixels remain, so one group of four is enough: n = 15 goes as 8, 4 and 3.
    if (i + 4 <= n) {
        const __m128i S = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i D = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        // The empty branch skips a clear group but still reaches the step of i below; without that
        // step the last loop would go over these four again.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(S, 24), _mm_setzero_si128())) == 0xFFFF) {
        } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(D, 24), _mm_set1_epi32(255))) != 0xFFFF) {
            plain(i, i + 4);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), TintedLanes<Grey>(S, D, t, Ops128{}));
        }
        i += 4;
    }
    plain(i, n);
}

// The same over a rectangle: the rows' last few pixels go as one masked group, so that narrow
// rectangles (glyphs) take one step a row.
template <bool Grey>
void BlendTintedRect(uint32_t* d, size_t dPitch, const uint32_t* s, size_t sPitch, int w, int h,
                     const uint32_t* t)
{
    // All rows share one width, so the mask is built once. A width of 19 gives 16 whole pixels and
    // a tail of 3; a multiple of 8 gives an empty tail, which the i == w test below passes over.
    const Tail tail = TailOf(w % 8);
    const int whole = w - w % 8;
    for (int row = 0; row < h; ++row, d += dPitch, s += sPitch) {
        int i = 0;
        for (; i < whole; i += 8) {
            const __m256i S = Load(s + i);
            if (MoveMask(CmpEq32(Srl32(S, 24), Zero())) == kFull)
                continue;
            const __m256i D = Load(d + i);
            if (MoveMask(CmpEq32(Srl32(D, 24), Set32(255))) != kFull) {
                for (int k = i; k < i + 8; ++k)
                    d[k] = PixelOps::TintedPixel(d[k], s[k], t[0], t[1], t[2], t[3]);
            } else {
                Store(d + i, TintedLanes<Grey>(S, D, t, Ops256{}));
            }
        }
        if (i == w)
            continue;
        // Lanes past the row read as clear pixels over opaque ones and are not stored.
        const __m256i S = LoadN(s + i, tail);
        if (MoveMask(CmpEq32(Srl32(S, 24), Zero())) == kFull)
            continue;
        const __m256i D = LoadN(d + i, tail);
        // Absent lanes load with alpha 0 and would fail the opaque test, so the inverted mask
        // marks them as passing.
        if (MoveMask(Or(CmpEq32(Srl32(D, 24), Set32(255)), AndNot(tail.mask, Set32(-1)))) != kFull) {
            for (int k = i; k < w; ++k)
                d[k] = PixelOps::TintedPixel(d[k], s[k], t[0], t[1], t[2], t[3]);
        } else {
            StoreN(d + i, TintedLanes<Grey>(S, D, t, Ops256{}), tail);
        }
    }
}
} // namespace avx2
KELVARRA_AVX2_END
#endif

} // namespace

bool SimdEnabled() { return gLevel.load(std::memory_order_relaxed) > 0; }

// Turning it on asks for level 2 and lets SetSimdLevel lower that to what the processor has, so a
// narrower level set earlier is not restored.
void SetSimdEnabled(bool on) { SetSimdLevel(on ? 2 : 0); }

// Requests outside the range are clamped, not refused: -1 becomes 0, and 2 becomes 1 on a
// processor without AVX2.
void SetSimdLevel(int level) { gLevel.store(std::clamp(level, 0, Widest()), std::memory_order_relaxed); }

int SimdLevel() { return gLevel.load(std::memory_order_relaxed); }

// A row is a rectangle of height 1; the pitches can be 0 because no second row is reached.
void BlendOntoOpaque(uint32_t* d, const uint32_t* s, int n) { BlendOntoOpaque(d, 0, s, 0, n, 1); }

void BlendOver(uint32_t* d, const uint32_t* s, int n) { BlendOver(d, 0, s, 0, n, 1); }

void Add(uint32_t* d, const uint32_t* s, int n, bool translucent, const uint32_t* k)
{
    Add(d, 0, s, 0, n, 1, translucent, k);
}

void BlendOntoOpaque(uint32_t* d, size_t dPitch, const uint32_t* s, size_t sPitch, int w, int h)
{
#ifdef __SSE2__
    // Level 0 matches no case and falls through to the plain loop.
    switch (SimdLevel()) {
    case 2: return avx2::BlendOntoOpaqueRect(d, dPitch, s, sPitch, w, h);
    case 1: return sse2::BlendOntoOpaqueRect(d, dPitch, s, sPitch, w, h);
    }
#endif
    for (int row = 0; row < h; ++row)
        for (int i = 0; i < w; ++i)
            d[size_t(row) * dPitch + size_t(i)] =
                BlendOntoOpaquePixel(d[size_t(row) * dPitch + size_t(i)], s[size_t(row) * sPitch + size_t(i)]);
}

void Copy(uint32_t* d, size_t dPitch, const uint32_t* s, size_t sPitch, int w, int h)
{
#ifdef __SSE2__
    switch (SimdLevel()) {
    case 2: return avx2::CopyRect(d, dPitch, s, sPitch, w, h);
    case 1: return sse2::CopyRect(d, dPitch, s, sPitch, w, h);
    }
#endif
    // memcpy requires that source and target rows do not overlap. w must not be negative, as the
    // cast to size_t would make it a huge count.
    for (int row = 0; row < h; ++row)
        std::memcpy(d + size_t(row) * dPitch, s + size_t(row) * sPitch, size_t(w) * sizeof(uint32_t));
}

void BlendOver(uint32_t* d, size_t dPitch, const uint32_t* s, size_t sPitch, int w, int h)
{
#ifdef __SSE2__
    switch (SimdLevel()) {
    case 2: return avx2::BlendOverRect(d, dPitch, s, sPitch, w, h);
    case 1: return sse2::BlendOverRect(d, dPitch, s, sPitch, w, h);
    }
#endif
    for (int row = 0; row < h; ++row)
        for (int i = 0; i < w; ++i)
            d[size_t(row) * dPitch + size_t(i)] =
                BlendOverPixel(d[size_t(row) * dPitch + size_t(i)], s[size_t(row) * sPitch + size_t(i)]);
}

void Add(uint32_t* d, size_t dPitch, const uint32_t* s, size_t sPitch, int w, int h, bool translucent,
         const uint32_t* k)
{
#ifdef __SSE2__
    switch (SimdLevel()) {
    case 2: return avx2::AddAnyRect(d, dPitch, s, sPitch, w, h, translucent, k);
    case 1: return sse2::AddAnyRect(d, dPitch, s, sPitch, w, h, translucent, k);
    }
#endif
    for (int row = 0; row < h; ++row)
        for (int i = 0; i < w; ++i)
            d[size_t(row) * dPitch + size_t(i)] =
                AddPixel(d[size_t(row) * dPitch + size_t(i)], s[size_t(row) * sPitch + size_t(i)], translucent, k);
}

void PremultiplyForAdd(uint32_t* out, const uint32_t* s, size_t n)
{
#ifdef __SSE2__
    switch (SimdLevel()) {
    case 2: return avx2::PremultiplyForAddRow(out, s, n);
    case 1: return sse2::PremultiplyForAddRow(out, s, n);
    }
#endif
    // Adding onto a pixel of 0 leaves the source's channels scaled by its alpha, with a result
    // alpha of 0: a channel of 200 at alpha 128 is looked up as 100.
    for (size_t i = 0; i < n; ++i)
        out[i] = AddPixel(0, s[i], true, nullptr);
}

void BlendTinted(uint32_t* d, const uint32_t* s, int n, const uint32_t* tint)
{
#ifdef __SSE2__
    if (SimdLevel() == 2) {
        // Grey is decided once for the call and compiled into the loop. The test has to be the one
        // TintedPixel makes, or the rounding would differ between levels.
        if (tint[0] == tint[1] && tint[1] == tint[2])
            return avx2::BlendTintedRow<true>(d, s, n, tint);
        return avx2::BlendTintedRow<false>(d, s, n, tint);
    }
#endif
    for (int i = 0; i < n; ++i)
        d[i] = PixelOps::TintedPixel(d[i], s[i], tint[0], tint[1], tint[2], tint[3]);
}

void BlendTinted(uint32_t* d, size_t dPitch, const uint32_t* s, size_t sPitch, int w, int h, const uint32_t* tint)
{
#ifdef __SSE2__
    if (SimdLevel() == 2) {
        if (tint[0] == tint[1] && tint[1] == tint[2])
            return avx2::BlendTintedRect<true>(d, dPitch, s, sPitch, w, h, tint);
        return avx2::BlendTintedRect<false>(d, dPitch, s, sPitch, w, h, tint);
    }
#endif
    for (int row = 0; row < h; ++row)
        for (int i = 0; i < w; ++i)
            d[size_t(row) * dPitch + size_t(i)] = PixelOps::TintedPixel(
                d[size_t(row) * dPitch + size_t(i)], s[size_t(row) * sPitch + size_t(i)], tint[0], tint[1], tint[2],
                tint[3]);
}

// Columns are not checked: each has to lie in 0 to lineWidth - 1. Only the AVX2 form uses
// lineWidth, to limit its loads.
void Gather(uint32_t* out, const uint32_t* line, int lineWidth, const int* columns, int n)
{
#ifdef __SSE2__
    if (SimdLevel() == 2)
        return avx2::GatherRow(out, line, lineWidth, columns, n);
#endif
    for (int i = 0; i < n; ++i)
        out[i] = line[columns[i]];
}

} // namespace Vrim::PixelRows
