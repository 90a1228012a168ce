#include "graphics/MemoryImage.h"

namespace Vrim {

void MemoryImage::Blt(Image*, int, int, const Rect&, const Color&, DrawMode) {}
void MemoryImage::BltFloat(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                           const Color& color, DrawMode drawMode)
{
    BltRotated(source, x, y, srcRect, clip, color, drawMode, 0.0, 0.0f, 0.0f);
}
void MemoryImage::BltFlipped(Image*, int, int, const Rect&, const Color&, DrawMode) {}
void MemoryImage::StretchBltFlipped(Image*, const Rect&, const Rect&, const Rect&, const Color&,
                                    DrawMode, bool)
{
}
void MemoryImage::NormalBlt(MemoryImage*, int, int, const Rect&, const Color&) {}
void MemoryImage::AdditiveBlt(MemoryImage*, int, int, const Rect&, const Color&) {}

} // namespace Vrim
