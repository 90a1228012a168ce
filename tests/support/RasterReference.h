#pragma once
// A slow, plainly written model of the filler formulas: each value is computed per row and per
// pixel from the triangle's set-up (no running sums), channel by channel (no packed words); and of
// the strip driver in front of them: the clipper's cuts in double precision, the corners turned
// into fixed point, and each clipped polygon drawn as a fan.
#include <cstdint>

#include "raster/RasterTypes.h"

namespace rasterref {

// Draws one triangle as table entry `index` (0-127) of the blend's fillers would.
void ReferenceFill(int index, const Vrim::RasterVertex* corners, uint8_t* destBits,
                   int32_t destPitch, const Vrim::RasterTexture& texture,
                   const Vrim::RasterColor& colour,
                   Vrim::RasterBlend blend = Vrim::RasterBlend::Normal);

// The texture of a strip: texels 0xAARRGGBB, rows adjoining, and whether some texel is not
// opaque.
struct ReferenceTexture {
    const uint32_t* texels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool alpha = false;
};

// Draws the strip's count - 2 triangles as the strip driver would, each clipped to clip with its
// last row and column included; texture null draws untextured.
void ReferenceStrip(const Vrim::TexVertex* vertices, int count, const ReferenceTexture* texture,
                    const Vrim::RasterColor& colour, const Vrim::RasterClip& clip, uint8_t* destBits,
                    int32_t destPitch, Vrim::RasterPixelFormat format, bool bilinear,
                    bool vertexColors);

} // namespace rasterref
