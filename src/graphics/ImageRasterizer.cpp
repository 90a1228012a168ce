/*
 * Converts the image layer's colour, clip, draw mode and texture into the rasteriser's records,
 * then hands the strip to the overload that takes them.
 */
#include "graphics/ImageRasterizer.h"

namespace Vrim {

void RasterizeTriangleStrip(const TexVertex* vertices, int count, MemoryImage* texture,
                            const Color& color, DrawMode drawMode, const Rect& clip, void* target,
                            int pitch, RasterPixelFormat format, bool bilinear,
                            bool vertexColors)
{
    RasterSource source;
    if (texture) {
        texture->UpdateAlphaFlags();
        if (count < 3)
            return;
        // Fetched only once the strip is known to have a triangle, which takes three vertices.
        source.bits = texture->GetPixels();
        source.width = texture->mWidth;
        source.height = texture->mHeight;
        source.alpha = texture->mHasTranslucency || texture->mHasTransparency;
    }
    const RasterColor colour{color.mAlpha, color.mRed, color.mGreen, color.mBlue};
    const RasterClip rasterClip{clip.mX, clip.mY, clip.mWidth, clip.mHeight};
    const RasterBlend blend =
        drawMode == DrawMode::Normal ? RasterBlend::Normal : RasterBlend::Additive;
    // source lives on this stack frame, so the pointer is good only during the call; null means
    // untextured.
    RasterizeTriangleStrip(vertices, count, texture ? &source : nullptr, colour, blend,
                           rasterClip, target, pitch, format, bilinear, vertexColors);
}

} // namespace Vrim
