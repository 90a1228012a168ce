// Fills, lines, coverage spans, transformed blits and textured triangles of display images:
// Direct3D on the 3D draw surface, straight into the surface, or the memory image's software.
#include <algorithm>
#include <cmath>
#include <vector>

#include "display/DDImageRouting.h"
#include "graphics/Span.h"
#include "graphics/TexVertex.h"

namespace Vrim {

using namespace plat;
using namespace routing;

namespace {

// After a draw into the surface, the copies in memory are out of date and must go. Without a
// surface, those copies are the picture itself and have to stay.
void DropAfterSurfaceDraw(DDImage& image)
{
    if (image.mSurface)
        image.DropMemoryCopies();
}

// The raster format of a locked surface; false for 16-bit masks other than 5-6-5 and 5-5-5.
bool RasterFormatOf(const DDSurfaceDesc& desc, RasterPixelFormat& format)
{
    const DDPixelFormat& f = desc.pixelFormat;
    // At 32 bits the masks are not compared; at 16 bits they decide between the two layouts, which
    // differ in the width of green and the place of red.
    if (f.bitCount == 32) {
        format = RasterPixelFormat::RGB888;
        return true;
    }
    if (f.bitCount == 16 && f.redMask == 0xF800 && f.greenMask == 0x07E0 && f.blueMask == 0x001F) {
        format = RasterPixelFormat::RGB565;
        return true;
    }
    if (f.bitCount == 16 && f.redMask == 0x7C00 && f.greenMask == 0x03E0 && f.blueMask == 0x001F) {
        format = RasterPixelFormat::RGB555;
        return true;
    }
    return false;
}

// Blends one colour into a locked surface, weighted by a coverage byte for each pixel. P must be
// as wide as the surface's pixels, and coverage starts at surface position (coverX, coverY) with
// stride bytes to a row.
template <typename P>
void BlendSpans(const DDSurfaceDesc& desc, const Span* spans, int count, const Color& color,
                const uint8_t* coverage, int coverX, int coverY, int stride)
{
    const uint32_t M[3] = {desc.pixelFormat.redMask, desc.pixelFormat.greenMask,
                           desc.pixelFormat.blueMask};
    const uint32_t rgb[3] = {uint32_t(std::clamp(color.mRed, 0, 255)),
                             uint32_t(std::clamp(color.mGreen, 0, 255)),
                             uint32_t(std::clamp(color.mBlue, 0, 255))};
    const uint32_t alpha = uint32_t(std::clamp(color.mAlpha, 0, 255));
    uint32_t colour[3];
    // Scales each channel straight into its mask's position, so the loop below never has to shift
    // by channel. Red 128 with mask 0xF800 gives 0x7C0000, then 0x7C00 after the shift, and 0x7800
    // once the mask cuts the bits below the channel.
    for (int c = 0; c < 3; ++c)
        colour[c] = ((rgb[c] * M[c]) >> 8) & M[c];
    const int32_t width = int32_t(desc.width), height = int32_t(desc.height);
    // The pitch is in bytes but rows are stepped in pixels: 1280 bytes are 640 pixels of 16 bits.
    const ptrdiff_t step = desc.pitch / int32_t(sizeof(P));
    for (int s = 0; s < count; ++s) {
        const Span& span = spans[s];
        if (span.y < 0 || span.y >= height)
            continue;
        // Spans are kept inside the surface.
        const int32_t from = std::max(span.x, 0);
        // A span at x -3 with width 10 becomes columns 0 to 6. A span wholly outside gives a range
        // with from at or past to, and the loop does not run.
        const int32_t to = std::min(span.x + span.width, width);
        P* row = static_cast<P*>(desc.surface) + ptrdiff_t(span.y) * step;
        // Shifted by coverX so that the surface column indexes it directly. A span cut at the left
        // therefore still reads the coverage that belongs to its remaining pixels.
        const uint8_t* cover = coverage + ptrdiff_t(span.y - coverY) * stride - coverX;
        for (int32_t px = from; px < to; ++px) {
            // The weight runs from 0 to 255. Adding one lets full coverage pass alpha on
            // unchanged: 255 with alpha 128 gives 128. Coverage 0 gives 0 for any alpha, and the
            // pixel's colour stays as it was.
            const uint32_t w = ((uint32_t(cover[px]) + 1) * alpha) >> 8;
            const uint32_t d = row[px];
            uint32_t out = 0;
            for (int c = 0; c < 3; ++c)
                out |= (((d & M[c]) * (256 - w) + colour[c] * w) >> 8) & M[c];
            row[px] = P(out);
        }
    }
}

} // namespace

bool DDImage::FillPolygonHW(const void* points, int count, const Rect* clip, const Color& color,
                            DrawMode drawMode, int tx, int ty, int /*flags*/)
{
    // False tells the caller that nothing was drawn; polygons are filled here only on the 3D draw
    // surface.
    if (!IsDrawSurface3D())
        return false;
    Renderer(*this).FillPolygon(points, count, clip, color, drawMode, tx, ty);
    return true;
}

void DDImage::FillRect(const Rect& rect, const Color& color, DrawMode drawMode)
{
    switch (ChooseDrawPath()) {
    case DrawPath::Direct3D:
        Renderer(*this).FillRect(rect, color, drawMode);
        return;
    case DrawPath::Surface:
        // The surface path can still be refused at this point, and then the fill falls back to
        // software like the last case.
        if (!SurfaceAvailable(*this)) {
            MemoryImage::FillRect(rect, color, drawMode);
            return;
        }
        if (drawMode == DrawMode::Normal)
            SurfaceFillRectNormal(rect, color);
        else if (drawMode == DrawMode::Additive)
            SurfaceFillRectAdditive(rect, color);
        DropAfterSurfaceDraw(*this);
        return;
    case DrawPath::Software:
        MemoryImage::FillRect(rect, color, drawMode);
        return;
    }
}

// Both line methods end here. antiAliased has an effect only on sloping lines drawn by the surface
// loops; the renderer and the software path are not told of it.
void DDImage::LineRoute(double x0, double y0, double x1, double y1, const Color& color,
                        DrawMode drawMode, bool antiAliased)
{
    if (IsDrawSurface3D()) {
        Renderer(*this).DrawLine(x0, y0, x1, y1, color, drawMode);
        return;
    }
    // Unlike fills, any transparency sends a line to software, and the flags are not refreshed.
    if (mSoftwareOnly || mHasTranslucency || mHasTransparency || Is3DOn(*this) ||
        !SurfaceAvailable(*this)) {
        MemoryImage::DrawLine(x0, y0, x1, y1, color, drawMode);
        return;
    }
    // Cuts towards zero, so -0.5 becomes 0 and not -1.
    auto trunc = [](double v) { return int32_t(v); };
    if (y0 == y1) {
        // Both end pixels belong to the line, hence the extra one: from 2.7 to 7.2 it covers
        // columns 2 to 7, a width of 6. A line of no length also lands here and fills one pixel.
        // FillRect picks its own path and drops the memory copies itself, so this returns straight
        // after.
        const int32_t a = trunc(std::min(x0, x1)), b = trunc(std::max(x0, x1));
        FillRect(Rect(a, trunc(y0), b - a + 1, 1), color, drawMode);
        return;
    }
    if (x0 == x1) {
        const int32_t a = trunc(std::min(y0, y1)), b = trunc(std::max(y0, y1));
        FillRect(Rect(trunc(x0), a, 1, b - a + 1), color, drawMode);
        return;
    }
    // The refresh comes after the route is chosen, so the test above worked with the flags as they
    // stood.
    UpdateAlphaFlags();
    if (drawMode == DrawMode::Normal) {
        if (antiAliased)
            SurfaceDrawLineAntiAliasedNormal(x0, y0, x1, y1, color);
        else
            SurfaceDrawLineNormal(x0, y0, x1, y1, color);
    } else if (drawMode == DrawMode::Additive) {
        if (antiAliased)
            SurfaceDrawLineAntiAliasedAdditive(x0, y0, x1, y1, color);
        else
            SurfaceDrawLineAdditive(x0, y0, x1, y1, color);
    }
    DropAfterSurfaceDraw(*this);
}

void DDImage::DrawLine(double x0, double y0, double x1, double y1, const Color& color,
                       DrawMode drawMode)
{
    LineRoute(x0, y0, x1, y1, color, drawMode, false);
}

void DDImage::DrawLineAntiAliased(double x0, double y0, double x1, double y1, const Color& color,
                                  DrawMode drawMode)
{
    LineRoute(x0, y0, x1, y1, color, drawMode, true);
}

// On the 3D target the spans are first drawn in software into a small image, which is then blitted
// as a picture. Otherwise they are blended straight into the locked surface or left to the
// software path.
void DDImage::FillSpansCoverage(const Span* spans, int count, const Color& color,
                                DrawMode drawMode, const uint8_t* coverage, int coverX, int coverY,
                                int coverPitch, int reserved)
{
    if (count <= 0)
        return;
    if (IsDrawSurface3D()) {
        // The bounding box has inclusive edges. Spans at x 10 with width 5 and x 12 with width 8
        // give 10 to 19, so the image is 10 wide. spans[0] can be read because an empty list has
        // already returned.
        int32_t minX = spans[0].x, maxX = spans[0].x + spans[0].width - 1;
        int32_t minY = spans[0].y, maxY = spans[0].y;
        for (int i = 1; i < count; ++i) {
            minX = std::min(minX, spans[i].x);
            maxX = std::max(maxX, spans[i].x + spans[i].width - 1);
            minY = std::min(minY, spans[i].y);
            maxY = std::max(maxY, spans[i].y);
        }
        // The caller's spans stay as they are; the moved ones are a copy.
        std::vector<Span> moved(spans, spans + count);
        for (Span& s : moved) {
            s.x -= minX;
            s.y -= minY;
        }
        const int32_t w = maxX - minX + 1, h = maxY - minY + 1;
        if (w <= 0 || h <= 0)
            return;
        // Just large enough for the box, so its origin stands for (minX, minY) on this image. It
        // is marked as having both kinds of alpha because its uncovered and partly covered pixels
        // must let the background through.
        MemoryImage shape(mApp);
        shape.Create(w, h);
        shape.mHasTransparency = true;
        shape.mHasTranslucency = true;
        shape.MarkPixelsChanged();
        // Spans and coverage origin move by the same amount, so each pixel still finds its own
        // coverage byte. The qualified name calls the software version directly.
        shape.MemoryImage::FillSpansCoverage(moved.data(), count, color, drawMode, coverage,
                                             coverX - minX, coverY - minY, coverPitch, reserved);
        // The colour is already in the pixels of the shape, so the blit uses white to avoid
        // tinting it a second time.
        Blt(&shape, minX, minY, Rect(0, 0, w, h), Color::White, drawMode);
        return;
    }
    if (!SurfaceAvailable(*this)) {
        MemoryImage::FillSpansCoverage(spans, count, color, drawMode, coverage, coverX, coverY,
                                       coverPitch, reserved);
        return;
    }
    // If the lock fails, nothing is drawn and the memory copies are kept.
    if (!LockSurface())
        return;
    // The depth selects the pixel type, which has to match for BlendSpans to step through rows
    // correctly.
    const uint32_t bits = mLockedDesc.pixelFormat.bitCount;
    if (bits == 16)
        BlendSpans<uint16_t>(mLockedDesc, spans, count, color, coverage, coverX, coverY, coverPitch);
    else if (bits == 32)
        BlendSpans<uint32_t>(mLockedDesc, spans, count, color, coverage, coverX, coverY, coverPitch);
    UnlockSurface();
    DropMemoryCopies();
}

void DDImage::BltTransformed(Image* source, float x, float y, const Matrix3x3& matrix,
                             const Rect& clip, const Color& color, DrawMode drawMode,
                             const Rect& srcRect, bool bilinear)
{
    MarkDrawn(source);
    if (IsDrawSurface3D()) {
        Renderer(*this).BltTransformed(source, &clip, color, drawMode, srcRect, matrix, bilinear,
                                       x, y, true);
        return;
    }
    // Tested before locking, so the software path runs without a lock taken here.
    if (!SurfaceAvailable(*this)) {
        MemoryImage::BltTransformed(source, x, y, matrix, clip, color, drawMode, srcRect,
                                    bilinear);
        return;
    }
    if (!LockSurface())
        return;
    RasterPixelFormat format;
    // The format can be read only once the lock has filled mLockedDesc. The pointer type is the
    // same for both depths; format tells the rasteriser how the pixels are really laid out. The
    // clip is limited to the image because the rasteriser writes straight into surface memory.
    if (RasterFormatOf(mLockedDesc, format))
        BltTransformedToPixels(source, x, y, matrix, clip.Intersection(ImageRect(*this)), color,
                               drawMode, srcRect, static_cast<uint32_t*>(mLockedDesc.surface),
                               mLockedDesc.pitch, format, bilinear);
    UnlockSurface();
    DropMemoryCopies();
}

void DDImage::DrawTexturedTriangles(Image* source, const TexVertex (*triangles)[3], int count,
                                    const Rect& clip, const Color& color, DrawMode drawMode,
                                    float tx, float ty, bool bilinear)
{
    MarkDrawn(source);
    if (IsDrawSurface3D()) {
        // Clipped like the other paths.
        Renderer(*this).DrawTexturedTriangles(triangles ? triangles[0] : nullptr, count, color,
                                              drawMode, source, tx, ty, bilinear, &clip);
        return;
    }
    if (!SurfaceAvailable(*this)) {
        MemoryImage::DrawTexturedTriangles(source, triangles, count, clip, color, drawMode, tx, ty,
                                           bilinear);
        return;
    }
    if (!LockSurface())
        return;
    RasterPixelFormat format;
    // Same pattern as BltTransformed: format and pitch come from the current lock, and the unlock
    // below runs whether or not the format was recognised.
    if (RasterFormatOf(mLockedDesc, format))
        DrawTexturedTrianglesToPixels(source, triangles, count, clip.Intersection(ImageRect(*this)),
                                      color, drawMode, static_cast<uint32_t*>(mLockedDesc.surface),
                                      mLockedDesc.pitch, format, tx, ty, bilinear);
    UnlockSurface();
    DropMemoryCopies();
}

} // namespace Vrim

namespace Vrim {

// Lends out the surface's pixels for system text through a device context. After true, the context
// stays out until EndSystemText gives it back, and target's pixels are valid only that long. After
// false, target is unchanged.
bool DDImage::BeginSystemText(PixelTarget& target)
{
    if (!mSurface && !CreateSurfaceFromPixels())
        return false;
    if (!mSurface)
        return false;
    // The context cannot be had while the surface is locked: the lock is let go meanwhile.
    mTextRelocks = mLockCount > 0 && mSurface->IsLockedNow();
    if (mTextRelocks)
        mSurface->Unlock();
    // Nothing may draw on a surface the 3D device is drawing into.
    if (mDDInterface && mDDInterface->mIs3D && this == mDDInterface->GetScreenImage() && mDDInterface->mD3D)
        mDDInterface->mD3D->CloseScene();
    mTextDC = SurfaceDC{};
    if (Failed(mSurface->GetDC(&mTextDC))) {
        // A failed attempt puts the caller's lock back and clears the flag, so that a later
        // EndSystemText does not lock a second time.
        if (mTextRelocks)
            mSurface->Lock(nullptr, &mLockedDesc, DDLOCK_WAIT);
        mTextRelocks = false;
        return false;
    }
    target = PixelTarget{mTextDC.pixels, mTextDC.width, mTextDC.height, mTextDC.pitch};
    return true;
}

void DDImage::EndSystemText()
{
    // Makes the call harmless when BeginSystemText failed or was not called, as no context is out
    // then.
    if (!mSurface || !mSurface->IsDCOut())
        return;
    // The context has to go back before the relock, since a surface cannot be locked while its
    // context is out. Locking again also renews mLockedDesc for the drawing code that held the
    // lock.
    mSurface->ReleaseDC(&mTextDC);
    if (mTextRelocks)
        mSurface->Lock(nullptr, &mLockedDesc, DDLOCK_WAIT);
    mTextRelocks = false;
    // The text went into the surface alone, so the copies in memory lack it.
    DropMemoryCopies();
}

} // namespace Vrim
