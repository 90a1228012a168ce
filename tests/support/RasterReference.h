#pragma once
// A slow, plainly written model of the filler formulas: each value is computed per row and per
// pixel from the triangle's set-up (no running sums), channel by channel (no packed words).
#include <cstdint>

#include "raster/RasterTypes.h"

namespace rasterref {

// Draws one triangle as table entry `index` (0-127) of the blend's fillers would.
void ReferenceFill(int index, const Vrim::RasterVertex* corners, uint8_t* destBits,
                   int32_t destPitch, const Vrim::RasterTexture& texture,
                   const Vrim::RasterColor& colour,
                   Vrim::RasterBlend blend = Vrim::RasterBlend::Normal);

} // namespace rasterref
