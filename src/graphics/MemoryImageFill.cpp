#include "graphics/MemoryImage.h"

namespace Vrim {

void MemoryImage::FillRect(const Rect&, const Color&, DrawMode) {}
void MemoryImage::ClearRect(const Rect&) {}
void MemoryImage::DrawLine(double, double, double, double, const Color&, DrawMode) {}
void MemoryImage::DrawLineAntiAliased(double, double, double, double, const Color&, DrawMode) {}
void MemoryImage::FillSpansCoverage(const Span*, int, const Color&, DrawMode, const uint8_t*, int,
                                    int, int, int)
{
}

} // namespace Vrim
