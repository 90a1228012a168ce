#pragma once
#include "raster/RasterTypes.h"

namespace Vrim {

// Writes the filler table again; it is usable from program start without this.
void InitTriangleRasters();

// Draws the strip's count - 2 triangles, each clipped to clip (its last row and column
// included), into target. texture may be null (untextured); colour multiplies every pixel unless
// it is opaque white; blend chooses the fillers (Normal: the filler table). target and pitch
// must cover clip.
void RasterizeTriangleStrip(const TexVertex* vertices, int count, const RasterSource* texture,
                            const RasterColor& colour, RasterBlend blend, const RasterClip& clip,
                            void* target, int pitch, RasterPixelFormat format, bool bilinear,
                            bool vertexColors);

// Limits the rows that this thread's draws fill (see RasterRowBand); INT32_MIN, INT32_MAX
// fills all.
void SetRasterRowBand(int32_t first, int32_t end);

// Whether the fillers take their eight-pixel AVX2 spans (only where the processor has AVX2; on
// by then). The pictures are the same either way; this is for comparing the two.
void SetRasterSimdEnabled(bool on);
bool RasterSimdEnabled();

} // namespace Vrim
