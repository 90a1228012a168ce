/*
 * Runs rectangle operations on 32-bit surface pixels (fills, fades, keyed copies and blends) with
 * the widest vector code that the processor level allows. The row kernels come from one include,
 * built once with four-pixel lanes and once with eight-pixel lanes, each in its own namespace.
 * Each public operation picks one of the two by level and returns true once it has drawn. A false
 * return means that no pixel was touched, so the caller has to draw the rectangle with its own
 * plain loop. Builds without SSE2 return false from every drawing function, which leaves callers
 * on that same path.
 */
#include "display/SurfaceRows.h"

#include "graphics/PixelRows.h"
#include "graphics/PixelLanes.h"
#include "graphics/SimdTarget.h"

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace Vrim::SurfaceRows {

namespace {

// Accepts a mask that fills exactly one of the three low bytes; 0xFF000000 fails, so a colour
// channel in the top byte is refused.
bool IsByte(uint32_t m) { return m == 0xFF || m == 0xFF00 || m == 0xFF0000; }

#ifdef __SSE2__
namespace sse2 {
using namespace PixelLanes::sse2;
#include "display/SurfaceRowsWide.inc"
} // namespace sse2

// The same include is compiled a second time here. Only the using-directive differs, so a change
// to the shared kernels alters both widths, and the namespaces keep the equal names apart.
KELVARRA_AVX2_BEGIN
namespace avx2 {
using namespace PixelLanes::avx2;
#include "display/SurfaceRowsWide.inc"

// The public functions below enter the eight-pixel kernels only through these forwarders, so a new
// kernel needs one here as well as a case in its switch.
void FillRect8(uint32_t* d, ptrdiff_t pitch, int w, int h, uint32_t v) { FillRect(d, pitch, w, h, v); }
void FadeRect8(uint32_t* d, ptrdiff_t pitch, int w, int h, uint32_t colourBytes, uint32_t keep, uint32_t s)
{
    FadeRect(d, pitch, w, h, colourBytes, keep, s);
}
void CopyKeyedRect8(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h)
{
    CopyKeyedRect(d, dPitch, n, nPitch, w, h);
}
void BlendPremultipliedRect8(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h)
{
    BlendPremultipliedRect(d, dPitch, n, nPitch, w, h);
}
void BlendTintedRect8(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h,
                      uint32_t colourBytes, const uint32_t k[4], uint32_t ca)
{
    BlendTintedRect(d, dPitch, n, nPitch, w, h, colourBytes, k, ca);
}
void AddSaturatedRect8(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h,
                       uint32_t colourBytes, const uint32_t* k)
{
    AddSaturatedRect(d, dPitch, n, nPitch, w, h, colourBytes, k);
}
} // namespace avx2
KELVARRA_AVX2_END

#endif

// 0 for the plain loops, 1 for four pixels, 2 for eight.
int Level()
{
#ifdef __SSE2__
    return PixelRows::SimdLevel();
#else
    return 0;
#endif
}

} // namespace

// The combined test also proves that the three masks are distinct: 0xFF, 0xFF and 0xFF00 each pass
// IsByte but join to 0xFFFF, not 0xFFFFFF. Order is free, so red may be the lowest or the highest
// byte.
bool ByteChannels(uint32_t red, uint32_t green, uint32_t blue)
{
    return IsByte(red) && IsByte(green) && IsByte(blue) && (red | green | blue) == 0xFFFFFF;
}

#ifdef __SSE2__
bool Fill(uint32_t* d, ptrdiff_t pitch, int w, int h, uint32_t v)
{
#if defined(__x86_64__)
    // Whole rows of a surface are one block of memory; from 16 KB on, the processor's string
    // store fills it in whole cache lines faster than vector stores row by row.
    if (Level() > 0 && pitch == w && size_t(w) * size_t(h) >= 4096) {
        // The count is in pixels, as stosl writes four bytes a step; a 64 by 64 block gives 4096,
        // just enough to come here. The pitch must equal the width, or the single run would
        // overwrite the gap between rows. Both registers are in-out operands because the
        // instruction advances them, and the memory clobber tells the compiler that the pixels
        // changed.
        size_t count = size_t(w) * size_t(h);
        asm volatile("rep stosl" : "+D"(d), "+c"(count) : "a"(v) : "memory");
        return true;
    }
#endif
    switch (Level()) {
    case 0: return false;
    case 1: sse2::FillRect(d, pitch, w, h, v); return true;
    // As the default case, this also takes any level above 2.
    default: avx2::FillRect8(d, pitch, w, h, v); return true;
    }
}

bool Fade(uint32_t* d, ptrdiff_t pitch, int w, int h, uint32_t colourBytes, uint32_t keep, uint32_t s)
{
    switch (Level()) {
    case 0: return false;
    case 1: sse2::FadeRect(d, pitch, w, h, colourBytes, keep, s); return true;
    default: avx2::FadeRect8(d, pitch, w, h, colourBytes, keep, s); return true;
    }
}

bool CopyKeyed(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h)
{
    switch (Level()) {
    case 0: return false;
    case 1: sse2::CopyKeyedRect(d, dPitch, n, nPitch, w, h); return true;
    default: avx2::CopyKeyedRect8(d, dPitch, n, nPitch, w, h); return true;
    }
}

bool BlendPremultiplied(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h)
{
    switch (Level()) {
    case 0: return false;
    case 1: sse2::BlendPremultipliedRect(d, dPitch, n, nPitch, w, h); return true;
    default: avx2::BlendPremultipliedRect8(d, dPitch, n, nPitch, w, h); return true;
    }
}

bool BlendTinted(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h,
                 uint32_t colourBytes, const uint32_t k[4], uint32_t ca)
{
    switch (Level()) {
    case 0: return false;
    case 1: sse2::BlendTintedRect(d, dPitch, n, nPitch, w, h, colourBytes, k, ca); return true;
    default: avx2::BlendTintedRect8(d, dPitch, n, nPitch, w, h, colourBytes, k, ca); return true;
    }
}

// Unlike the tint factors of BlendTinted, k is declared here without a length; it is handed to the
// kernel unchecked, like the other arguments.
bool AddSaturated(uint32_t* d, ptrdiff_t dPitch, const uint32_t* n, ptrdiff_t nPitch, int w, int h,
                  uint32_t colourBytes, const uint32_t* k)
{
    switch (Level()) {
    case 0: return false;
    case 1: sse2::AddSaturatedRect(d, dPitch, n, nPitch, w, h, colourBytes, k); return true;
    default: avx2::AddSaturatedRect8(d, dPitch, n, nPitch, w, h, colourBytes, k); return true;
    }
}
#else
// These keep the signatures of the vector versions, so callers need no conditional code of their
// own.
bool Fill(uint32_t*, ptrdiff_t, int, int, uint32_t) { return false; }
bool Fade(uint32_t*, ptrdiff_t, int, int, uint32_t, uint32_t, uint32_t) { return false; }
bool CopyKeyed(uint32_t*, ptrdiff_t, const uint32_t*, ptrdiff_t, int, int) { return false; }
bool BlendPremultiplied(uint32_t*, ptrdiff_t, const uint32_t*, ptrdiff_t, int, int) { return false; }
bool BlendTinted(uint32_t*, ptrdiff_t, const uint32_t*, ptrdiff_t, int, int, uint32_t, const uint32_t*, uint32_t)
{
    return false;
}
bool AddSaturated(uint32_t*, ptrdiff_t, const uint32_t*, ptrdiff_t, int, int, uint32_t, const uint32_t*)
{
    return false;
}
#endif

} // namespace Vrim::SurfaceRows
