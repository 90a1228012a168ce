#pragma once
// Rectangle loops of the 32-bit surface fills and blits, four (SSE2) or eight (AVX2) pixels at a
// time while PixelRows::SimdEnabled(); false when the caller must take its plain loop. The width
// is chosen once per rectangle. Channels sit in whole bytes of the word (lanes, a mask of the
// bytes that hold colour). Pitches count words; rows are w words, h of them.
#include <cstddef>
#include <cstdint>

namespace Vrim::SurfaceRows {

// True when red, green and blue each fill one whole byte of the low three.
bool ByteChannels(uint32_t red, uint32_t green, uint32_t blue);

// d = v.
bool Fill(uint32_t* d, ptrdiff_t pitch, int w, int h, uint32_t v);

// Each colour byte of d times keep / 256, rounded down, then s added to the word.
bool Fade(uint32_t* d, ptrdiff_t pitch, int w, int h, uint32_t colourBytes, uint32_t keep, uint32_t s);

// The words of n stored into d, but for words of alpha 0.
bool CopyKeyed(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h);

// The blend of premultiplied display words of alpha A onto d: A 0 keeps, A 255 stores the
// word, others add it to the colour of d times (256 - A) / 256.
bool BlendPremultiplied(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h);

// The tinted blend of premultiplied display words of alpha A onto d, k the tint's factor of
// each byte (in byte order of the word) and ca its alpha: A 0 keeps d; A 255 under an opaque
// tint gives n times k / 256; others give d times (256 - A × ca / 255) plus n times k, over
// 256. Each colour byte is rounded down, the other byte cleared.
bool BlendTinted(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h,
                 uint32_t colourBytes, const uint32_t k[4], uint32_t ca);

// Saturating addition of the colour bytes of n (each times k / 256 of its byte when k is
// given, k in byte order of the word) to those of d, alpha byte cleared; black words keep d.
bool AddSaturated(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h,
                  uint32_t colourBytes, const uint32_t* k);

} // namespace Vrim::SurfaceRows
