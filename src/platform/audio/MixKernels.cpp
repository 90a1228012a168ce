/*
 * Adds runs of 8-bit or 16-bit, mono or stereo source frames into a 32-bit stereo accumulator
 * several frames at a time, and turns accumulated sums into 16-bit output. MixWideRun picks the
 * kernels by level and format. The WideRun it is given acts as a cursor: a kernel moves the source
 * position, the accumulator pointer and the remaining frame count on by what it mixed, so the next
 * one carries on from there. Frames too few to fill a group stay counted in the run for the
 * caller. Without SSE2 the run is left untouched and the output conversions go a sample at a time.
 */
#include "platform/audio/MixKernels.h"

#include <algorithm>
#include <cstring>

#include "raster/RasterSimd.h"

#ifdef __SSE2__
#include <immintrin.h>
#endif

// The interpolation a + floor((b - a) * f / 65536) needs 33 bits; it is taken in 32-bit lanes as
// a + floor((d * (f >> 1) + floor(d * (f & 1) / 2)) / 32768) with d = b - a, which is the same
// number. Samples are scaled by gains of at most 65536, so their products fit 32 bits as well.

namespace plat {

#ifdef __SSE2__

namespace {

// Lanes 0 to 3 of x * y, the low 32 bits (the same for signed and unsigned lanes).
inline __m128i Mullo32(__m128i x, __m128i y)
{
    // SSE2 has no 32-bit low multiply, only one of lanes 0 and 2 into 64-bit products. Lanes 1 and
    // 3 are shifted down for a second multiply, then the low halves of both results are
    // interleaved back into lane order.
    const __m128i even = _mm_mul_epu32(x, y);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(x, 32), _mm_srli_epi64(y, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// The fraction is 0 to 65535 in each lane. With d at most 65535 in size, d * 32767 plus the half
// term stays within 2147418113, so the sum cannot overflow a signed lane. For a = 0, b = 3, frac =
// 32769: x = 3 * 16384 = 49152, the odd bit adds 3 >> 1 = 1, and 49153 >> 15 gives 1, the floor of
// 1.50.
inline __m128i Lerp4(__m128i a, __m128i b, __m128i frac)
{
    const __m128i d = _mm_sub_epi32(b, a);
    const __m128i x = Mullo32(d, _mm_srli_epi32(frac, 1));
    // Negating the low bit gives a mask of all zeros or all ones, so y is d for an odd fraction
    // and 0 for an even one, with no multiply.
    const __m128i y = _mm_and_si128(d, _mm_sub_epi32(_mm_setzero_si128(), _mm_and_si128(frac, _mm_set1_epi32(1))));
    return _mm_add_epi32(a, _mm_srai_epi32(_mm_add_epi32(x, _mm_srai_epi32(y, 1)), 15));
}

// Adds four frames to eight accumulator values, interleaving the sides as l0 r0 l1 r1, then l2 r2
// l3 r3. The loads and stores are unaligned, so acc needs no 16-byte alignment.
inline void AddFrames4(int32_t* acc, __m128i l, __m128i r)
{
    __m128i* p = reinterpret_cast<__m128i*>(acc);
    _mm_storeu_si128(p, _mm_add_epi32(_mm_loadu_si128(p), _mm_unpacklo_epi32(l, r)));
    _mm_storeu_si128(p + 1, _mm_add_epi32(_mm_loadu_si128(p + 1), _mm_unpackhi_epi32(l, r)));
}

// Gain 65536 is unity. The arithmetic shift rounds down, not towards zero: -1 at gain 32768 stays
// -1. Even -32768 * 65536 just fits, being exactly the lowest 32-bit value.
inline __m128i Scale4(__m128i v, __m128i gain) { return _mm_srai_epi32(Mullo32(v, gain), 16); }

// The 32-bit word at p: a 16-bit frame's sample and the next, or 8-bit samples from p on.
inline int32_t Word(const uint8_t* p)
{
    int32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// An 8-bit mono frame and the next.
inline int32_t Pair8(const uint8_t* p) { return int32_t(p[0] | p[1] << 8); }

// One frame's reading as 32-bit lanes: low and high 16 bits of a word, or one byte of it.
inline __m128i Low16(__m128i w) { return _mm_srai_epi32(_mm_slli_epi32(w, 16), 16); }
inline __m128i High16(__m128i w) { return _mm_srai_epi32(w, 16); }
// Moves the chosen byte to bits 8-15, which multiplies it by 256, then takes away the unsigned
// midpoint. So 0 becomes -32768, 128 becomes 0 and 255 becomes 32512, on the same scale as 16-bit
// samples.
inline __m128i Byte8(__m128i w, int byte)
{
    const __m128i b = byte == 0 ? _mm_slli_epi32(w, 8) : byte == 1 ? w : _mm_srli_epi32(w, (byte - 1) * 8);
    return _mm_sub_epi32(_mm_and_si128(b, _mm_set1_epi32(0xFF00)), _mm_set1_epi32(32768));
}

// Mixes whole groups of four frames and leaves 0 to 3 in r.frames. The position is 32.32 fixed
// point: the high word is the frame index, the low word the fraction. When interpolating, the
// frame after the one a position falls in is read too, even at fraction 0, so the source must be
// readable one frame past the last one reached.
template <int Bits, int Channels>
void RunSse2(WideRun& r)
{
    const size_t blocks = r.frames / 4;
    const __m128i gl = _mm_set1_epi32(r.gainLeft), gr = _mm_set1_epi32(r.gainRight);
    constexpr size_t kFrameBytes = size_t(Bits / 8 * Channels);
    uint64_t p = r.position;
    int32_t* acc = r.acc;
    // A whole position with a step of exactly one frame keeps its fraction at 0, so interpolation
    // would give back the source samples. They are read straight through instead, without touching
    // the frame after the group.
    if ((p & 0xFFFFFFFFull) == 0 && r.step == (1ull << 32)) {
        const uint8_t* at = r.bytes + size_t(p >> 32) * kFrameBytes;
        for (size_t k = 0; k < blocks; ++k, at += 4 * kFrameBytes, acc += 8) {
            __m128i l, rr;
            if constexpr (Bits == 16 && Channels == 1) {
                const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
                // Pairing a sample with itself puts it in the top half of a 32-bit lane, and the
                // arithmetic shift brings it down with its sign.
                l = rr = _mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16);
            } else if constexpr (Bits == 16) {
                const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                l = Low16(w);
                rr = High16(w);
            } else if constexpr (Channels == 1) {
                const __m128i s = _mm_cvtsi32_si128(Word(at));
                const __m128i w = _mm_unpacklo_epi16(_mm_unpacklo_epi8(s, _mm_setzero_si128()), _mm_setzero_si128());
                l = rr = Byte8(w, 0);
            } else {
                const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
                const __m128i w = _mm_unpacklo_epi8(s, _mm_setzero_si128());
                // w's lanes: left in bits 0-7, right in bits 16-23.
                l = Byte8(w, 0);
                rr = _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(w, 8), _mm_set1_epi32(0xFF00)), _mm_set1_epi32(32768));
            }
            AddFrames4(acc, Scale4(l, gl), Scale4(rr, gr));
        }
        p += static_cast<uint64_t>(blocks * 4) << 32;
    } else {
        // The fractions from the positions' low words (which may wrap); the frames from the whole.
        const uint64_t advance = r.step * 4;
        __m128i low = _mm_setr_epi32(static_cast<int32_t>(p), static_cast<int32_t>(p + r.step),
                                     static_cast<int32_t>(p + 2 * r.step), static_cast<int32_t>(p + 3 * r.step));
        // Only the low word of the advance matters here, as carries into the frame index are kept
        // by the 64-bit p. With a step of half a frame the low words are 0, 0x80000000, 0,
        // 0x80000000, the frames 0, 0, 1, 1, and the advance of two whole frames adds 0.
        const __m128i addLow = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(advance)));
        for (size_t k = 0; k < blocks; ++k, acc += 8, p += advance) {
            const uint8_t* at[4];
            for (int i = 0; i < 4; ++i)
                at[i] = r.bytes + size_t((p + uint64_t(i) * r.step) >> 32) * kFrameBytes;
            // The top 16 bits of the low word are the fraction Lerp4 takes; the lower bits count
            // only towards later positions.
            const __m128i f = _mm_srli_epi32(low, 16);
            low = _mm_add_epi32(low, addLow);
            __m128i a;
            if constexpr (Bits == 8 && Channels == 1) {
                a = _mm_setr_epi32(Pair8(at[0]), Pair8(at[1]), Pair8(at[2]), Pair8(at[3]));
            } else {
                a = _mm_setr_epi32(Word(at[0]), Word(at[1]), Word(at[2]), Word(at[3]));
            }
            __m128i l, rr;
            if constexpr (Bits == 16 && Channels == 1) {
                l = rr = Lerp4(Low16(a), High16(a), f);
            } else if constexpr (Bits == 16) {
                // A 16-bit stereo frame fills a whole word, so the following frame needs a second
                // read four bytes on. In the other formats one read holds both frames.
                const __m128i b = _mm_setr_epi32(Word(at[0] + 4), Word(at[1] + 4), Word(at[2] + 4), Word(at[3] + 4));
                l = Lerp4(Low16(a), Low16(b), f);
                rr = Lerp4(High16(a), High16(b), f);
            } else if constexpr (Channels == 1) {
                l = rr = Lerp4(Byte8(a, 0), Byte8(a, 1), f);
            } else {
                // The word's bytes are left, right, next left, next right, so each side is
                // interpolated between bytes two apart.
                l = Lerp4(Byte8(a, 0), Byte8(a, 2), f);
                rr = Lerp4(Byte8(a, 1), Byte8(a, 3), f);
            }
            AddFrames4(acc, Scale4(l, gl), Scale4(rr, gr));
        }
    }
    // Written back so that the next kernel or the caller resumes at the first frame not mixed.
    r.position = p;
    r.acc = acc;
    r.frames -= blocks * 4;
}

} // namespace

// The functions up to the matching end marker use AVX2 instructions and are reached only through
// MixWideRun at level 2 or more, so that level must not be passed on a processor without them.
KELVARRA_AVX2_BEGIN
namespace {

// Same arithmetic as Lerp4, but the low word comes unshifted: a shift by 17 gives the fraction
// halved, a shift by 16 brings its lowest bit down.
inline __m256i Lerp8(__m256i a, __m256i b, __m256i low32)
{
    // The fraction is the position's low word's top half.
    const __m256i d = _mm256_sub_epi32(b, a);
    const __m256i x = _mm256_mullo_epi32(d, _mm256_srli_epi32(low32, 17));
    const __m256i odd = _mm256_and_si256(_mm256_srli_epi32(low32, 16), _mm256_set1_epi32(1));
    const __m256i y = _mm256_and_si256(d, _mm256_sub_epi32(_mm256_setzero_si256(), odd));
    return _mm256_add_epi32(a, _mm256_srai_epi32(_mm256_add_epi32(x, _mm256_srai_epi32(y, 1)), 15));
}

inline __m256i Scale8(__m256i v, __m256i gain) { return _mm256_srai_epi32(_mm256_mullo_epi32(v, gain), 16); }

inline void AddFrames8(int32_t* acc, __m256i l, __m256i r)
{
    // The 256-bit unpacks work within each 128-bit half, so lo holds frames 0, 1, 4, 5 and hi
    // holds 2, 3, 6, 7. The permutes below join the low halves and then the high halves to restore
    // frame order.
    const __m256i lo = _mm256_unpacklo_epi32(l, r), hi = _mm256_unpackhi_epi32(l, r);
    __m256i* p = reinterpret_cast<__m256i*>(acc);
    _mm256_storeu_si256(p, _mm256_add_epi32(_mm256_loadu_si256(p), _mm256_permute2x128_si256(lo, hi, 0x20)));
    _mm256_storeu_si256(p + 1, _mm256_add_epi32(_mm256_loadu_si256(p + 1), _mm256_permute2x128_si256(lo, hi, 0x31)));
}

inline __m256i Low16x8(__m256i w) { return _mm256_srai_epi32(_mm256_slli_epi32(w, 16), 16); }
inline __m256i High16x8(__m256i w) { return _mm256_srai_epi32(w, 16); }
inline __m256i Byte8x8(__m256i w, int byte)
{
    const __m256i b = byte == 0 ? _mm256_slli_epi32(w, 8) : byte == 1 ? w : _mm256_srli_epi32(w, (byte - 1) * 8);
    return _mm256_sub_epi32(_mm256_and_si256(b, _mm256_set1_epi32(0xFF00)), _mm256_set1_epi32(32768));
}

// The eight-frame counterpart of RunSse2, with the same reach past the last frame when
// interpolating. It leaves 0 to 7 frames, of which RunSse2 can still take four.
template <int Bits, int Channels>
void RunAvx2(WideRun& r)
{
    const size_t blocks = r.frames / 8;
    const __m256i gl = _mm256_set1_epi32(r.gainLeft), gr = _mm256_set1_epi32(r.gainRight);
    constexpr size_t kFrameBytes = size_t(Bits / 8 * Channels);
    int32_t* acc = r.acc;
    if ((r.position & 0xFFFFFFFFull) == 0 && r.step == (1ull << 32)) {
        const uint8_t* at = r.bytes + size_t(r.position >> 32) * kFrameBytes;
        for (size_t k = 0; k < blocks; ++k, at += 8 * kFrameBytes, acc += 16) {
            if constexpr (Bits == 16 && Channels == 2) {
                // Already interleaved: scale by left and right gains in turn.
                const __m256i glr = _mm256_unpacklo_epi32(gl, gr);
                const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
                // This widening keeps memory order across both 128-bit halves, so lo is frames 0
                // to 3 and hi frames 4 to 7, and no permute is needed.
                const __m256i lo = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(s));
                const __m256i hi = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(s, 1));
                __m256i* p = reinterpret_cast<__m256i*>(acc);
                _mm256_storeu_si256(p, _mm256_add_epi32(_mm256_loadu_si256(p), Scale8(lo, glr)));
                _mm256_storeu_si256(p + 1, _mm256_add_epi32(_mm256_loadu_si256(p + 1), Scale8(hi, glr)));
            } else {
                __m256i l, rr;
                if constexpr (Bits == 16) {
                    l = rr = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
                } else if constexpr (Channels == 1) {
                    l = rr = Byte8x8(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))), 0);
                } else {
                    // Each 32-bit lane gets one frame's two bytes side by side, so right is byte 1
                    // here, unlike the SSE2 path, where it lands in bits 16-23.
                    const __m256i w = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
                    l = Byte8x8(w, 0);
                    rr = Byte8x8(w, 1);
                }
                AddFrames8(acc, Scale8(l, gl), Scale8(rr, gr));
            }
        }
        r.position += static_cast<uint64_t>(blocks * 8) << 32;
    } else if (blocks > 0) {
        // The fractions from the positions' low words (which may wrap); the frames from the whole.
        uint64_t p = r.position;
        const uint64_t advance = r.step * 8;
        // The aligned load below requires 32-byte alignment and may fault without it.
        alignas(32) uint32_t low[8];
        for (int i = 0; i < 8; ++i)
            low[i] = static_cast<uint32_t>(p + uint64_t(i) * r.step);
        __m256i vl = _mm256_load_si256(reinterpret_cast<const __m256i*>(low));
        const __m256i addLow = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(advance)));
        for (size_t k = 0; k < blocks; ++k, acc += 16, p += advance) {
            const uint8_t* at[8];
            for (int i = 0; i < 8; ++i)
                at[i] = r.bytes + size_t((p + uint64_t(i) * r.step) >> 32) * kFrameBytes;
            // Gathers one word per frame, offset bytes into it; offset 4 reaches the next 16-bit
            // stereo frame.
            auto words = [&](size_t offset) {
                return _mm256_setr_epi32(Word(at[0] + offset), Word(at[1] + offset), Word(at[2] + offset),
                                         Word(at[3] + offset), Word(at[4] + offset), Word(at[5] + offset),
                                         Word(at[6] + offset), Word(at[7] + offset));
            };
            __m256i l, rr;
            if constexpr (Bits == 16 && Channels == 1) {
                const __m256i w = words(0);
                l = rr = Lerp8(Low16x8(w), High16x8(w), vl);
            } else if constexpr (Bits == 16) {
                const __m256i a = words(0), b = words(4);
                l = Lerp8(Low16x8(a), Low16x8(b), vl);
                rr = Lerp8(High16x8(a), High16x8(b), vl);
            } else if constexpr (Channels == 1) {
                const __m256i w = _mm256_setr_epi32(Pair8(at[0]), Pair8(at[1]), Pair8(at[2]), Pair8(at[3]),
                                                    Pair8(at[4]), Pair8(at[5]), Pair8(at[6]), Pair8(at[7]));
                l = rr = Lerp8(Byte8x8(w, 0), Byte8x8(w, 1), vl);
            } else {
                const __m256i w = words(0);
                l = Lerp8(Byte8x8(w, 0), Byte8x8(w, 2), vl);
                rr = Lerp8(Byte8x8(w, 1), Byte8x8(w, 3), vl);
            }
            AddFrames8(acc, Scale8(l, gl), Scale8(rr, gr));
            // Moved on only after use, so that the fractions match the frame addresses taken from
            // p in the same pass.
            vl = _mm256_add_epi32(vl, addLow);
        }
        r.position += advance * blocks;
    }
    r.acc = acc;
    r.frames -= blocks * 8;
}

// Turns the run-time format into a template instance, keeping format tests out of the loops. Any
// bits value other than 16 is read as 8-bit, and any channel count other than 2 as mono.
void MixWideRunAvx2(WideRun& r)
{
    if (r.bits == 16)
        r.channels == 2 ? RunAvx2<16, 2>(r) : RunAvx2<16, 1>(r);
    else
        r.channels == 2 ? RunAvx2<8, 2>(r) : RunAvx2<8, 1>(r);
}

} // namespace
KELVARRA_AVX2_END

void MixWideRun(int level, WideRun& r)
{
    // No return follows, because the SSE2 kernel picks up the remainder. Of 23 frames at level 2,
    // AVX2 mixes 16, SSE2 mixes 4 of the remaining 7, and 3 stay in r.frames.
    if (level >= 2)
        MixWideRunAvx2(r);
    if (level < 1)
        return;
    // What is left, or all of it at level 1.
    if (r.bits == 16)
        r.channels == 2 ? RunSse2<16, 2>(r) : RunSse2<16, 1>(r);
    else
        r.channels == 2 ? RunSse2<8, 2>(r) : RunSse2<8, 1>(r);
}

// Counts single values, not frames. The pack saturates to -32768 and 32767, which is what the
// clamp does for the last 0 to 7 values.
void ClampToOutputSse2(const int32_t* acc, int16_t* out, size_t samples)
{
    size_t i = 0;
    for (; i + 8 <= samples; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
    }
    for (; i < samples; ++i)
        out[i] = static_cast<int16_t>(std::clamp<int32_t>(acc[i], -32768, 32767));
}

// Scales by master / 65535, so 65535 leaves the sums as they are before clamping. For a master up
// to 65535 the product stays within 2^47, inside the 53 bits a double holds exactly.
void ScaleToOutputSse2(const int32_t* acc, int16_t* out, size_t samples, uint32_t master)
{
    // sum * master is exact in a double; so is its quotient by 65535 truncated: a quotient that
    // is not whole lies at least 1/65535 from the next whole number, far beyond its rounding.
    const __m128d m = _mm_set1_pd(double(master)), d = _mm_set1_pd(65535.0);
    const __m128d lo = _mm_set1_pd(-32768.0), hi = _mm_set1_pd(32767.0);
    auto scaled = [&](__m128i two) {
        const __m128d q = _mm_div_pd(_mm_mul_pd(_mm_cvtepi32_pd(two), m), d);
        // The conversion truncates towards zero like the integer division in the tail loop: -3 at
        // master 32767 is about -1.5 and gives -1. Clamping first does not change the result,
        // since the limits are whole numbers.
        return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(q, lo), hi));
    };
    size_t i = 0;
    for (; i + 4 <= samples; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i));
        // The conversion takes only the two low lanes, so the shuffle brings lanes 2 and 3 down
        // for a second call.
        const __m128i q = _mm_unpacklo_epi64(scaled(x), scaled(_mm_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 3, 2))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(q, q));
    }
    // The 64-bit cast keeps the product signed and wide; multiplying an int32_t by a uint32_t
    // directly would turn negative sums into large positive values.
    for (; i < samples; ++i)
        out[i] = static_cast<int16_t>(std::clamp<int64_t>(int64_t(acc[i]) * master / 65535, -32768, 32767));
}

// SSE2 is settled at compile time by the surrounding condition, so the answer is at least 1 and
// only AVX2 is asked of the processor.
int WidestMixLevel()
{
    // Static initialisers may run before the processor's features are read in.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? 2 : 1;
}

#else

// Leaves r.frames as it was, so the whole run remains for the caller to mix.
void MixWideRun(int, WideRun&) {}

// Gives the same values as the vector version by 64-bit integer arithmetic, under the same name so
// that callers need no condition of their own.
void ScaleToOutputSse2(const int32_t* acc, int16_t* out, size_t samples, uint32_t master)
{
    for (size_t i = 0; i < samples; ++i)
        out[i] = static_cast<int16_t>(std::clamp<int64_t>(int64_t(acc[i]) * master / 65535, -32768, 32767));
}

void ClampToOutputSse2(const int32_t* acc, int16_t* out, size_t samples)
{
    for (size_t i = 0; i < samples; ++i)
        out[i] = static_cast<int16_t>(std::clamp<int32_t>(acc[i], -32768, 32767));
}

int WidestMixLevel() { return 0; }

#endif

} // namespace plat
