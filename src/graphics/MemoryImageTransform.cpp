#include "graphics/MemoryImage.h"

namespace Vrim {

void MemoryImage::BltRotated(Image*, float, float, const Rect&, const Rect&, const Color&,
                             DrawMode, double, float, float)
{
}
void MemoryImage::StretchBlt(Image*, const Rect&, const Rect&, const Rect&, const Color&, DrawMode,
                             bool)
{
}
void MemoryImage::BltTransformed(Image*, float, float, const Matrix3x3&, const Rect&, const Color&,
                                 DrawMode, const Rect&, bool)
{
}
void MemoryImage::DrawTexturedTriangles(Image*, const TexVertex (*)[3], int, const Rect&,
                                        const Color&, DrawMode, float, float, bool)
{
}
void MemoryImage::BltTransformedToPixels(Image*, float, float, const Matrix3x3&, const Rect&,
                                         const Color&, DrawMode, const Rect&, uint32_t*, int,
                                         RasterPixelFormat, bool)
{
}
void MemoryImage::DrawTexturedTrianglesToPixels(Image*, const TexVertex (*)[3], int, const Rect&,
                                                const Color&, DrawMode, uint32_t*, int,
                                                RasterPixelFormat, float, float, bool)
{
}
bool MemoryImage::ComputeStretchBltRects(const Rect&, const Rect&, const Rect&, RectD&, Rect&)
{
    return false;
}
bool MemoryImage::ComputeStretchBltFlippedRects(const Rect&, const Rect&, const Rect&, RectD&,
                                                Rect&)
{
    return false;
}
bool MemoryImage::GetRotatedBltBounds(float, float, const Rect&, const Rect&, double, RectD&,
                                      float, float)
{
    return false;
}
void MemoryImage::StretchBltNearest(MemoryImage*, const Rect&, const RectD&, const Color&) {}
void MemoryImage::StretchBltFiltered(MemoryImage*, const Rect&, const RectD&) {}

} // namespace Vrim
