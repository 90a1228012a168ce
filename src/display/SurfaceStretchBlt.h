#pragma once
#include <cstdint>

#include "display/SurfaceTarget.h"
#include "graphics/Color.h"
#include "graphics/DrawMode.h"
#include "graphics/Rect.h"

namespace Vrim {

// The source of a surface stretch in the display's premultiplied form.
struct StretchSource {
    // One display word per pixel, or the 256 converted colour-table entries.
    const uint32_t* displayData = nullptr;
    // One colour-table index per pixel; null for direct pixels.
    const uint8_t* indices = nullptr;
    int32_t width = 0, height = 0;
};

// Nearest-pixel stretch in 16.16 fixed point of sourceArea onto dest (both already clipped) in a
// locked surface; mirrored walks the destination from its right edge. Samples that would fall
// outside the source image are not drawn.
void SurfaceStretchBlt(const SurfaceTarget& target, const SurfaceChannels& channels,
                       const StretchSource& source, const Rect& dest, const RectD& sourceArea,
                       const Color& color, DrawMode drawMode, bool mirrored);

} // namespace Vrim
