#pragma once
// Pixel arithmetic shared by the software drawing routines of MemoryImage.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "graphics/MemoryImage.h"
#include "graphics/Saturation.h"

namespace Vrim::PixelOps {

inline uint32_t Sat(int64_t sum)
{
    return gSaturationTable[size_t(std::clamp<int64_t>(sum, 0, 511))];
}

// The alpha of a blend with weight w toward the destination's alpha, and the source's share f;
// false when the pixel stays. Opaque and transparent destinations skip the divisions, with the
// same results.
inline bool OutAlpha(uint32_t d, uint32_t w, uint32_t& outA, uint32_t& f)
{
    uint32_t da = d >> 24;
    if (da == 255) {
        outA = 255;
        f = w;
        return true;
    }
    if (da == 0 && w != 0) {
        outA = w;
        f = 255;
        return true;
    }
    outA = da + ((255 - da) * w) / 255;
    if (outA == 0)
        return false;
    f = (w * 255) / outA;
    return true;
}

// The normal blend of source s tinted by (cr, cg, cb, ca); a grey tint takes its own rounding.
inline uint32_t TintedPixel(uint32_t d, uint32_t s, uint32_t cr, uint32_t cg, uint32_t cb, uint32_t ca)
{
    uint32_t w = ((s >> 24) * ca) / 255, outA, f;
    if (w == 0 || !OutAlpha(d, w, outA, f))
        return d;
    if (cr == cg && cg == cb) {
        uint32_t rb = (((((s & 0x00FF00FF) * cr) >> 8) & 0x00FF00FF) * f) >> 8;
        rb += ((d & 0x00FF00FF) * (256 - f)) >> 8;
        uint32_t g = ((s & 0xFF00) * f * cr) >> 16;
        g += ((d & 0xFF00) * (256 - f)) >> 8;
        return (rb & 0x00FF00FF) | (g & 0xFF00) | outA << 24;
    }
    uint32_t rr = (((((s & 0xFF0000) * f) >> 8) * cr) >> 8) + (((d & 0xFF0000) * (256 - f)) >> 8);
    uint32_t bb = (((s & 0xFF) * f * cb) >> 16) + (((d & 0xFF) * (256 - f)) >> 8);
    uint32_t gg = (((s & 0xFF00) * f * cg) >> 16) + (((d & 0xFF00) * (256 - f)) >> 8);
    return (rr & 0xFF0000) | (gg & 0xFF00) | (bb & 0xFF) | outA << 24;
}

// Blend of a colour with weight w onto a non-premultiplied pixel; a weight of 0 on a fully
// transparent pixel leaves it as it is.
inline uint32_t Composite(uint32_t d, int sr, int sg, int sb, int w)
{
    int da = int(d >> 24);
    int outA, f;
    if (da == 255 && w >= 0) {
        outA = 255;
        f = w;
    } else {
        outA = da + ((255 - da) * w) / 255;
        if (outA == 0)
            return d;
        f = (w * 255) / outA;
    }
    int inv = 256 - f;
    int r = ((int((d >> 16) & 0xFF) * inv + sr * f) >> 8) & 0xFF;
    int g = ((int((d >> 8) & 0xFF) * inv + sg * f) >> 8) & 0xFF;
    int b = ((int(d & 0xFF) * inv + sb * f) >> 8) & 0xFF;
    return uint32_t(outA) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Readers of a source's pixels; a source in palette form is read through its table and stays so.
struct DirectTexels {
    const uint32_t* bits;
    uint32_t operator[](size_t i) const { return bits[i]; }
    void Copy(uint32_t* to, size_t from, size_t n) const
    {
        std::memmove(to, bits + from, n * sizeof(uint32_t)); // the source may be the target
    }
};

struct PaletteTexels {
    const uint32_t* table;
    const uint8_t* indices;
    uint32_t operator[](size_t i) const { return table[indices[i]]; }
    void Copy(uint32_t* to, size_t from, size_t n) const
    {
        for (size_t k = 0; k < n; ++k)
            to[k] = table[indices[from + k]];
    }
};

template <typename Body>
void WithTexels(MemoryImage* source, Body body)
{
    if (source->IsPaletteForm())
        body(PaletteTexels{source->mColorTable, source->mColorIndices});
    else
        body(DirectTexels{source->GetPixels()});
}

} // namespace Vrim::PixelOps
