#pragma once
#include <array>
#include <cstdint>
#include <climits>

#include "raster/RasterTypes.h"

namespace Vrim {

// corners: three records, read and never written; 32-bit fillers step rows by (destPitch >> 2) x 4
// bytes, 16-bit fillers by (destPitch >> 1) x 2.
using TriangleRaster = void (*)(const RasterVertex* corners, uint8_t* destBits, int32_t destPitch,
                                const RasterTexture& texture, const RasterColor& colour);

enum : uint32_t {
    TRI_BILINEAR = 1,
    TRI_MODULATE = 2,
    TRI_VERTEX_COLORS = 4,
    TRI_TEXTURE_ALPHA = 8,
    TRI_TEXTURED = 16,
};

enum : int {
    RASTER_GROUP_ARGB8888 = 0,
    RASTER_GROUP_RGB888 = 1,
    RASTER_GROUP_RGB565 = 2,
    RASTER_GROUP_RGB555 = 3,
};

// 0x888 -> 1, 0x565 -> 2, 0x555 -> 3, anything else -> 0 (ARGB8888).
constexpr int RasterFormatGroup(int32_t format)
{
    switch (format) {
    case 0x888: return RASTER_GROUP_RGB888;
    case 0x565: return RASTER_GROUP_RGB565;
    case 0x555: return RASTER_GROUP_RGB555;
    default: return RASTER_GROUP_ARGB8888;
    }
}

constexpr int TriangleRasterIndex(bool textured, bool textureAlpha, bool vertexColors,
                                  bool modulated, bool bilinear, int32_t format)
{
    return 32 * RasterFormatGroup(format) + (textured ? 16 : 0) + (textureAlpha ? 8 : 0) +
           (vertexColors ? 4 : 0) + (modulated ? 2 : 0) + (bilinear ? 1 : 0);
}

// Filled at compile time, so triangles draw from program start; InitTriangleRasters writes the
// same values again.
extern std::array<TriangleRaster, 128> TriangleRasterTable;

// The fillers of the blends Additive, Add and Replace, indexed the same way; fixed.
extern const std::array<std::array<TriangleRaster, 128>, 3> TriangleRasterBlendTables;

void InitTriangleRasters();

// The rows this thread fills, first included, end excluded; the rows outside are walked the
// same way and left untouched, so bands drawn on several threads give the one picture.
struct RasterRowBand {
    int32_t first = INT32_MIN;
    int32_t end = INT32_MAX;
};
extern thread_local RasterRowBand gRasterRowBand;

void SelectTriangleRaster(bool textured, bool textureAlpha, bool vertexColors, bool modulated,
                          const RasterVertex* corners, uint8_t* destBits, int32_t destPitch,
                          const RasterTexture& texture, const RasterColor& colour, int32_t format,
                          bool bilinear, RasterBlend blend = RasterBlend::Normal);

// Entries without texture and without vertex colours: draws nothing.
void TriangleRasterNone(const RasterVertex* corners, uint8_t* destBits, int32_t destPitch,
                        const RasterTexture& texture, const RasterColor& colour);

} // namespace Vrim
