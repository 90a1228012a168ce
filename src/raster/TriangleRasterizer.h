#pragma once
#include "graphics/Color.h"
#include "graphics/DrawMode.h"
#include "graphics/MemoryImage.h"
#include "graphics/Rect.h"
#include "graphics/TexVertex.h"

namespace Vrim {

// Writes the filler table again; it is usable from program start without this.
void InitTriangleRasters();

// Draws the strip's count - 2 triangles, each clipped to clip (its last row and column
// included), into target. texture may be null (untextured); color multiplies every pixel unless
// it is opaque white; drawMode is accepted and not used. target and pitch must cover clip.
void RasterizeTriangleStrip(const TexVertex* vertices, int count, MemoryImage* texture,
                            const Color& color, DrawMode drawMode, const Rect& clip, void* target,
                            int pitch, RasterPixelFormat format, bool bilinear,
                            bool vertexColors);

} // namespace Vrim
