#pragma once
// Row loops of the 32-bit surface fills and blits, four pixels at a time with SSE2 while
// PixelRows::SimdEnabled(); false when the caller must take its plain loop. Channels sit in
// whole bytes of the word (lanes, a mask of the bytes that hold colour).
#include <cstdint>

namespace Vrim::SurfaceRows {

// True when red, green and blue each fill one whole byte of the low three.
bool ByteChannels(uint32_t red, uint32_t green, uint32_t blue);

// d = v.
bool Fill(uint32_t* d, int n, uint32_t v);

// Each colour byte of d times keep / 256, rounded down, then s added to the word.
bool Fade(uint32_t* d, int n, uint32_t colourBytes, uint32_t keep, uint32_t s);

// The words of n stored into d, but for words of alpha 0 when keyed.
bool CopyKeyed(uint32_t* d, const uint32_t* n, int count);

// The blend of premultiplied display words of alpha A onto d: A 0 keeps, A 255 stores the
// word, others add it to the colour of d times (256 - A) / 256.
bool BlendPremultiplied(uint32_t* d, const uint32_t* n, int count);

// Saturating addition of the colour bytes of n (each times k / 256 of its byte when k is
// given, k in byte order of the word) to those of d, alpha byte cleared; black words keep d.
bool AddSaturated(uint32_t* d, const uint32_t* n, int count, uint32_t colourBytes, const uint32_t* k);

} // namespace Vrim::SurfaceRows
