#pragma once
// Row loops of the software blits, eight pixels at a time with AVX2 or four with SSE2 as the
// processor has them, and a plain loop per pixel with the same results. The source never
// overlaps the row.
#include <cstdint>

namespace Vrim::PixelRows {

// Whether the wide loops run; the plain ones otherwise (tests run both against one reference).
bool SimdEnabled();
void SetSimdEnabled(bool on);
// 0 plain, 1 SSE2, 2 AVX2; cut to what the processor has.
void SetSimdLevel(int level);
int SimdLevel();

// The blend of a source of alpha A onto an opaque row: A 255 copies, A 0 keeps, others
// blend by A / 256 toward the source.
void BlendOntoOpaque(uint32_t* d, const uint32_t* s, int n);

// The blend of each source pixel by its alpha onto any row: A 0 keeps; onto an opaque pixel
// by A / 256, else by the share of the source in the new alpha.
void BlendOver(uint32_t* d, const uint32_t* s, int n);

// Saturating additive: each channel gains the source's (times alpha / 256 when translucent,
// after the factor k / 256 of its channel when tinted; k = blue, green, red). Alpha stays.
void Add(uint32_t* d, const uint32_t* s, int n, bool translucent, const uint32_t* k);

} // namespace Vrim::PixelRows
