#pragma once
#include "raster/RasterTypes.h"

namespace Vrim {

// Corners made by cuts. Reset by every ClipTriangleToRect, so a clipped polygon stays valid only
// until the next triangle is clipped. One per thread, for the device's row bands.
struct ClipVertexPool {
    static constexpr int kSize = 64;
    TexVertex entries[kSize];
    int count = 0;
};

extern thread_local ClipVertexPool gClipVertexPool;

// Keeps what lies inside left <= x <= right, top <= y <= bottom (Sutherland-Hodgman). result
// has room for 64 references and is ended by a null one. Returns 0, or 3 to 7 corners. A
// triangle with a corner that is not finite gives 0.
int ClipTriangleToRect(const TexVertex* const corners[3], const TexVertex** result, float left,
                       float right, float top, float bottom);

// One pass over a null-ended list; returns the number of references written.
int ClipPolygonLeft(const TexVertex* const* input, const TexVertex** output, float c);
int ClipPolygonRight(const TexVertex* const* input, const TexVertex** output, float c);
int ClipPolygonTop(const TexVertex* const* input, const TexVertex** output, float c);
int ClipPolygonBottom(const TexVertex* const* input, const TexVertex** output, float c);

// The point where the segment from outside to inside crosses x = c (or y = c); always
// interpolated from the outside corner, so a shared edge is cut at the same point for both
// triangles.
void InterpolateClipVertexX(const TexVertex& outside, const TexVertex& inside, float c,
                            TexVertex& target);
void InterpolateClipVertexY(const TexVertex& outside, const TexVertex& inside, float c,
                            TexVertex& target);

} // namespace Vrim
