#pragma once
// The image layer's way into the triangle rasteriser: its colours, rectangles, draw modes and
// memory images turned into the rasteriser's own records.
#include "graphics/Color.h"
#include "graphics/DrawMode.h"
#include "graphics/MemoryImage.h"
#include "graphics/Rect.h"
#include "raster/TriangleRasterizer.h"

namespace Vrim {

// texture may be null (untextured); its alpha flags are brought up to date first, even when
// nothing is drawn. Additive drawing adds the source weighted by its alpha.
void RasterizeTriangleStrip(const TexVertex* vertices, int count, MemoryImage* texture,
                            const Color& color, DrawMode drawMode, const Rect& clip, void* target,
                            int pitch, RasterPixelFormat format, bool bilinear,
                            bool vertexColors);

} // namespace Vrim
