#pragma once
// Row loops of the software blits, eight pixels at a time with AVX2 or four with SSE2 as the
// processor has them, and a plain loop per pixel with the same results. The source never
// overlaps the row.
#include <cstddef>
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

// The normal blend of each source pixel tinted by tint = {red, green, blue, alpha}.
void BlendTinted(uint32_t* d, const uint32_t* s, int n, const uint32_t* tint);

// The same over rectangles of h rows of w pixels, each side stepping by its own pitch in pixels.
void BlendOntoOpaque(uint32_t* d, size_t dPitch, const uint32_t* s, size_t sPitch, int w, int h);
void BlendOver(uint32_t* d, size_t dPitch, const uint32_t* s, size_t sPitch, int w, int h);
void Add(uint32_t* d, size_t dPitch, const uint32_t* s, size_t sPitch, int w, int h, bool translucent,
         const uint32_t* k);
void BlendTinted(uint32_t* d, size_t dPitch, const uint32_t* s, size_t sPitch, int w, int h, const uint32_t* tint);
// The rows of s copied into d; the two do not overlap.
void Copy(uint32_t* d, size_t dPitch, const uint32_t* s, size_t sPitch, int w, int h);

// What an untinted translucent additive blit adds: each colour channel times alpha / 256, alpha 0.
// Added opaquely (Add with translucent false) these words give the translucent result.
void PremultiplyForAdd(uint32_t* out, const uint32_t* s, size_t n);

// out[i] = line[columns[i]] for n columns, each inside the line of lineWidth pixels.
void Gather(uint32_t* out, const uint32_t* line, int lineWidth, const int* columns, int n);

} // namespace Vrim::PixelRows
