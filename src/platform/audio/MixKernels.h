#pragma once
// The mixer's inner loops several frames at a time (SSE2, or AVX2 where the processor has it).
// Not for use outside src/platform/audio.

#include <cstddef>
#include <cstdint>

namespace plat {

// A run of one voice's frames, each with its successor in the source: interleaved samples of
// `bits` (8 unsigned or 16 signed) and `channels` (1 or 2) from `bytes`, read at the 32.32
// `position` advancing by `step` per output frame, interpolated, scaled by the gains (at most
// 65536) and added into interleaved stereo sums.
struct WideRun {
    const uint8_t* bytes;
    int bits, channels;
    uint64_t position, step;
    int32_t gainLeft, gainRight;
    int32_t* acc;
    size_t frames;
};

// Mixes the run's leading frames in whole steps of the level's width (1 SSE2, 2 AVX2) exactly as
// the frame-by-frame loop does; advances position, acc and frames past them.
void MixWideRun(int level, WideRun& run);

// Interleaved sums clamped to 16 bits; or first scaled by master / 65535 (truncated) for a
// system volume below full.
void ClampToOutputSse2(const int32_t* acc, int16_t* out, size_t samples);
void ScaleToOutputSse2(const int32_t* acc, int16_t* out, size_t samples, uint32_t master);

// 2 when the processor has AVX2, 1 with SSE2 only, 0 elsewhere.
int WidestMixLevel();

}  // namespace plat
