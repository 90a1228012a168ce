#pragma once
#include <cstdint>

#include "display/SurfaceTarget.h"
#include "graphics/Color.h"
#include "graphics/DrawMode.h"
#include "graphics/Rect.h"

namespace Vrim {

// The source of a surface rotation: plain 0xAARRGGBB texels.
struct RotatedSource {
    // The image's pixels, or its 256-entry colour table.
    const uint32_t* pixels = nullptr;
    // One colour-table index per pixel; null for direct pixels.
    const uint8_t* indices = nullptr;
    int32_t width = 0, height = 0;
};

struct RotatedBlt {
    float x = 0, y = 0;
    Rect srcRect;
    double angle = 0;
    float centerX = 0, centerY = 0;
    // The destination box of the rotated rectangle, clipped, not empty.
    RectD bounds;
    Color color = Color::White;
    DrawMode drawMode = DrawMode::Normal;
    // Every destination pixel that the source touches is drawn, texels beyond the source
    // rectangle counting as transparent; otherwise each row keeps to the pixels whose four texels
    // all lie inside it, so the outermost source columns and rows may be left out.
    bool wholeEdges = false;
};

// Bilinear rotation of the source rectangle about its centre point into a locked surface.
// rgbOrder is the display's blue-below-green-below-red flag, which selects the fast paths.
void SurfaceRotatedBlt(const SurfaceTarget& target, const SurfaceChannels& channels,
                       bool rgbOrder, const RotatedSource& source, const RotatedBlt& blt);

} // namespace Vrim
