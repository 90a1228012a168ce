#pragma once
// Pixel arithmetic shared by the software drawing routines of MemoryImage.
#include <algorithm>
#include <cstdint>

#include "graphics/Saturation.h"

namespace Vrim::PixelOps {

inline uint32_t Sat(int64_t sum)
{
    return gSaturationTable[size_t(std::clamp<int64_t>(sum, 0, 511))];
}

// Blend of a colour with weight w onto a non-premultiplied pixel; a weight of 0 on a fully
// transparent pixel leaves it as it is.
inline uint32_t Composite(uint32_t d, int sr, int sg, int sb, int w)
{
    int da = int(d >> 24);
    int outA = da + ((255 - da) * w) / 255;
    if (outA == 0)
        return d;
    int f = (w * 255) / outA;
    int inv = 256 - f;
    int r = ((int((d >> 16) & 0xFF) * inv + sr * f) >> 8) & 0xFF;
    int g = ((int((d >> 8) & 0xFF) * inv + sg * f) >> 8) & 0xFF;
    int b = ((int(d & 0xFF) * inv + sb * f) >> 8) & 0xFF;
    return uint32_t(outA) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

} // namespace Vrim::PixelOps
