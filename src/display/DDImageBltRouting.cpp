// The blits of display images: Direct3D on the 3D draw surface, a DirectDraw copy or stretch,
// the surface loops straight into the locked surface, or the memory image's software drawing.
#include "display/DDImageRouting.h"
#include "display/SurfaceRotatedBlt.h"
#include "display/SurfaceStretchBlt.h"

namespace Vrim {

using namespace plat;
using namespace routing;

namespace {

// The surface now holds the only current pixels. Without a surface nothing was drawn, and the
// memory pixels are the picture: they are kept.
void DropAfterSurfaceDraw(DDImage& image)
{
    if (image.mSurface)
        image.DropMemoryCopies();
}

// DirectDraw rectangles hold edges, not sizes, and the right and bottom edges are exclusive: x 10
// with width 5 gives left 10 and right 15.
DDRect ToDDRect(const Rect& r) { return DDRect{r.mX, r.mY, r.mX + r.mWidth, r.mY + r.mHeight}; }

// A DirectDraw copy into the destination's surface; a lock held by the destination's drawing
// code is given up for the blit and taken again after it. False when that relock failed.
bool HardwareBlt(DDImage& dest, DirectDrawSurface* destSurface, const DDRect& destRect,
                 DDImage& source, const DDRect& srcRect)
{
    // With DDBLT_KEYSRC, source pixels that match the source surface's colour key are skipped,
    // which is how a transparent source keeps its holes. The copy can neither tint nor blend, so
    // callers send only white, Normal draws of sources without translucency here. They also check
    // that the source has a surface, since source.mSurface is passed on as it is.
    const uint32_t flags = DDBLT_WAIT | (source.mHasTransparency ? DDBLT_KEYSRC : 0);
    DDBltFx fx;
    // DirectDraw refuses to blit to a locked surface. Only the surface's own lock is let go:
    // mLockCount stays as it was, so the destination's drawing code still counts itself as the
    // holder.
    if (dest.mLockCount > 0)
        destSurface->Unlock();
    destSurface->Blt(&destRect, source.mSurface, &srcRect, flags, &fx);
    // The relock fills mLockedDesc afresh, because the pixel address may differ after the blit.
    // Pointers taken from the old description must not be used past this call.
    if (dest.mLockCount > 0)
        return Succeeded(destSurface->Lock(nullptr, &dest.mLockedDesc, DDLOCK_WAIT));
    return true;
}

} // namespace

// Chooses between three routes in a fixed order: the 3D draw surface, the surface loops, then
// software. Only the surface route drops the memory copies here, since the software route draws
// into those very pixels.
void DDImage::Blt(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                  DrawMode drawMode)
{
    MarkDrawn(source);
    UpdateAlphaFlags();
    if (IsDrawSurface3D()) {
        auto* dd = dynamic_cast<DDImage*>(source);
        // A plain copy needs all of these at once. A pending transform, a tint, another draw mode
        // or partial alpha is beyond a DirectDraw copy and goes to the renderer instead.
        if (dd && dd->mSurface && Renderer(*this).TransformStackEmpty() &&
            drawMode == DrawMode::Normal && color == Color::White && !dd->mHasTranslucency) {
            HardwareBlt(*this, mSurface, DDRect{x, y, x + srcRect.mWidth, y + srcRect.mHeight},
                        *dd, ToDDRect(srcRect));
        } else {
            Renderer(*this).Blt(source, float(x), float(y), srcRect, color, drawMode, false);
        }
        return;
    }
    // With 3D on, the surface loops are normally ruled out, but the cursor area is an exception
    // and may still use them.
    if (SurfaceCapable(*this) && (!Is3DOn(*this) || IsCursorArea(*this)) &&
        SurfaceAvailable(*this)) {
        if (drawMode == DrawMode::Normal)
            SurfaceBltNormal(source, x, y, srcRect, color);
        else
            SurfaceBltAdditive(source, x, y, srcRect, color);
        DropAfterSurfaceDraw(*this);
        return;
    }
    MemoryImage::Blt(source, x, y, srcRect, color, drawMode);
}

void DDImage::BltFloat(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                       const Color& color, DrawMode drawMode)
{
    MarkDrawn(source);
    if (IsDrawSurface3D()) {
        const RectD dest(x, y, srcRect.mWidth, srcRect.mHeight);
        // If the intersection is as large as the destination, the clip cuts nothing off and the
        // plain blit will do. A source 32 wide at x -8 against a clip starting at 0 keeps 24
        // columns and takes the clipped blit; at x -32 it keeps none and nothing is drawn.
        const RectD inside = dest.Intersection(RectD(clip.mX, clip.mY, clip.mWidth, clip.mHeight));
        if (inside.mWidth == dest.mWidth && inside.mHeight == dest.mHeight)
            Renderer(*this).Blt(source, x, y, srcRect, color, drawMode, true);
        else if (inside.mWidth > 0 && inside.mHeight > 0)
            Renderer(*this).BltClipped(source, x, y, srcRect, clip, color, drawMode);
        return;
    }
    // Off the 3D target a float position is a rotation by 0, drawn to the source's edges.
    RotatedRoute(source, x, y, srcRect, clip, color, drawMode, 0.0, 0.0f, 0.0f, true);
}

void DDImage::BltRotated(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                         const Color& color, DrawMode drawMode, double angle, float centerX,
                         float centerY)
{
    MarkDrawn(source);
    // Unrotated, the surface draws to the source's edges as the software path does.
    RotatedRoute(source, x, y, srcRect, clip, color, drawMode, angle, centerX, centerY, angle == 0.0);
}

// Shared by BltFloat off the 3D target and by BltRotated. Both have already called MarkDrawn on
// the source, so it is not repeated here. wholeEdges matters only to the surface loops; the
// renderer and the software path are not given it.
void DDImage::RotatedRoute(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                           const Color& color, DrawMode drawMode, double angle, float centerX,
                           float centerY, bool wholeEdges)
{
    // Tested before any route is chosen, so such an image gets nothing from this method, in 3D or
    // in software.
    if (mNoReadBack)
        return;
    UpdateAlphaFlags();
    if (IsDrawSurface3D()) {
        Renderer(*this).BltRotated(source, x, y, clip, color, drawMode, angle, centerX, centerY,
                                   srcRect);
        return;
    }
    // Unlike Blt, there is no exception for the cursor area: with 3D on, this goes to software.
    if (!SurfaceCapable(*this) || Is3DOn(*this) || !SurfaceAvailable(*this)) {
        MemoryImage::BltRotated(source, x, y, srcRect, clip, color, drawMode, angle, centerX,
                                centerY);
        return;
    }
    RectD bounds;
    // The clip is kept inside the image: the loops write every row and column of the box.
    if (!GetRotatedBltBounds(x, y, srcRect, clip.Intersection(ImageRect(*this)), angle, bounds,
                             centerX, centerY))
        return;
    MemoryImage* src = AsMemoryImage(source);
    if (!src) {
        DropAfterSurfaceDraw(*this);
        return;
    }
    src->UpdateAlphaFlags();

    RotatedSource texels;
    // A paletted source hands over its colour table as pixels, with one index per texel to look up
    // in it. Any other source hands over its pixels directly and sets no indices.
    if (src->IsPaletteForm()) {
        texels.pixels = src->mColorTable;
        texels.indices = src->mColorIndices;
    } else {
        texels.pixels = src->GetPixels();
    }
    texels.width = src->mWidth;
    texels.height = src->mHeight;
    // The pixels are tested first, so a source without any returns before the lock is taken and
    // there is no lock to undo. From here on, LockSurface must be matched by the UnlockSurface
    // below.
    if (!texels.pixels || !LockSurface())
        return;
    RotatedBlt blt;
    blt.x = x;
    blt.y = y;
    blt.srcRect = srcRect;
    blt.angle = angle;
    blt.centerX = centerX;
    blt.centerY = centerY;
    blt.bounds = bounds;
    blt.color = color;
    blt.drawMode = drawMode;
    blt.wholeEdges = wholeEdges;
    SurfaceRotatedBlt(TargetOf(*this), ChannelsOf(*mDDInterface), SurfaceRgbOrder.load(), texels,
                      blt);
    UnlockSurface();
    DropMemoryCopies();
}

// The common end of the fast stretch and the flipped stretch. The caller has already clipped
// destClipped to the image and worked out the matching part of the source, so nothing is clipped
// again here.
void DDImage::StretchRoute(MemoryImage* source, const Rect& destClipped, const RectD& sourceArea,
                           const Color& color, DrawMode drawMode, bool mirrored)
{
    source->UpdateAlphaFlags();
    StretchSource data;
    data.displayData = source->GetDisplayPremultipliedData(mDDInterface);
    // Palette data is useless without the index of each texel, so missing indices end the draw
    // below, before the surface is locked.
    data.indices = source->mDisplayDataFromPalette ? source->mColorIndices : nullptr;
    data.width = source->mWidth;
    data.height = source->mHeight;
    if (!data.displayData || (source->mDisplayDataFromPalette && !data.indices))
        return;
    if (!LockSurface())
        return;
    SurfaceStretchBlt(TargetOf(*this), ChannelsOf(*mDDInterface), data, destClipped, sourceArea,
                      color, drawMode, mirrored);
    UnlockSurface();
    DropMemoryCopies();
}

// The fast stretch may use DirectDraw or the surface loops. The slow one filters in memory first
// and then blits the result at its final size.
void DDImage::StretchBlt(Image* source, const Rect& destRect, const Rect& srcRect,
                         const Rect& clip, const Color& color, DrawMode drawMode, bool fastStretch)
{
    MarkDrawn(source);
    UpdateAlphaFlags();
    if (IsDrawSurface3D()) {
        Renderer(*this).StretchBlt(source, destRect, srcRect, clip, color, drawMode, fastStretch,
                                   false);
        return;
    }
    RectD area;
    Rect dest;
    // Yields the visible destination in whole pixels and the part of the source that fills it, in
    // fractions. False means nothing is left to draw. The software fallbacks below get the
    // caller's original rectangles, not these.
    if (!ComputeStretchBltRects(srcRect, clip.Intersection(ImageRect(*this)), destRect, area,
                                dest))
        return;

    if (!fastStretch) {
        // These flags are this image's own, refreshed by UpdateAlphaFlags above, so that call has
        // to stay ahead of this test.
        if (mSoftwareOnly || mHasTranslucency || mHasTransparency || Is3DOn(*this) ||
            !SurfaceAvailable(*this)) {
            MemoryImage::StretchBlt(source, destRect, srcRect, clip, color, drawMode, false);
            return;
        }
        MemoryImage* src = AsMemoryImage(source);
        if (!src)
            return;
        // Filtered in memory, then one blit applies the colour and the draw mode.
        MemoryImage filtered(mApp);
        // The temporary image is exactly the size of the visible part. For a destination of 100 by
        // 50 at (20, 30) it is 100 by 50, and Blt then places it at (20, 30) without scaling.
        filtered.Create(dest.mWidth, dest.mHeight);
        filtered.StretchBltFiltered(src, Rect(0, 0, dest.mWidth, dest.mHeight), area);
        Blt(&filtered, dest.mX, dest.mY, Rect(0, 0, dest.mWidth, dest.mHeight), color, drawMode);
        DropAfterSurfaceDraw(*this);
        return;
    }

    if (!SurfaceAvailable(*this)) {
        MemoryImage::StretchBlt(source, destRect, srcRect, clip, color, drawMode, true);
        return;
    }
    auto* dd = dynamic_cast<DDImage*>(source);
    // The source's surface is asked for last, so only a draw that DirectDraw could do as a plain
    // stretch gets that far.
    if (dd && color == Color::White && drawMode == DrawMode::Normal && !dd->mHasTranslucency &&
        dd->GetSurface()) {
        DirectDrawSurface* surface = GetSurface();
        if (!surface)
            return;
        // DirectDraw takes whole texels, so the fractions are cut off at both edges: a left edge
        // of 2.75 with width 10.5 becomes 2 to 13.
        const DDRect from{int32_t(area.mX), int32_t(area.mY), int32_t(area.mX + area.mWidth),
                          int32_t(area.mY + area.mHeight)};
        // When the relock fails, the memory copies are kept.
        if (HardwareBlt(*this, surface, ToDDRect(dest), *dd, from))
            DropAfterSurfaceDraw(*this);
        return;
    }
    MemoryImage* src = AsMemoryImage(source);
    if (!src) {
        DropAfterSurfaceDraw(*this);
        return;
    }
    StretchRoute(src, dest, area, color, drawMode, false);
}

void DDImage::BltFlipped(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                         DrawMode drawMode)
{
    MarkDrawn(source);
    UpdateAlphaFlags();
    if (IsDrawSurface3D()) {
        Renderer(*this).BltFlipped(source, float(x), float(y), srcRect, color, drawMode, false);
        return;
    }
    if (!SurfaceAvailable(*this)) {
        MemoryImage::BltFlipped(source, x, y, srcRect, color, drawMode);
        return;
    }
    // Every mode other than Normal is drawn as additive, as in Blt.
    if (drawMode == DrawMode::Normal)
        SurfaceBltFlippedNormal(source, x, y, srcRect, color);
    else
        SurfaceBltFlippedAdditive(source, x, y, srcRect, color);
    DropAfterSurfaceDraw(*this);
}

void DDImage::StretchBltFlipped(Image* source, const Rect& destRect, const Rect& srcRect,
                                const Rect& clip, const Color& color, DrawMode drawMode,
                                bool fastStretch)
{
    MarkDrawn(source);
    UpdateAlphaFlags();
    if (IsDrawSurface3D()) {
        Renderer(*this).StretchBlt(source, destRect, srcRect, clip, color, drawMode, fastStretch,
                                   true);
        return;
    }
    if (!SurfaceAvailable(*this)) {
        MemoryImage::StretchBltFlipped(source, destRect, srcRect, clip, color, drawMode,
                                       fastStretch);
        return;
    }
    RectD area;
    Rect dest;
    // The flipped variant pairs the clipped destination with the source area for a mirrored draw,
    // so its result belongs with the mirrored flag passed to StretchRoute below. fastStretch plays
    // no part on this route.
    if (!ComputeStretchBltFlippedRects(srcRect, clip.Intersection(ImageRect(*this)), destRect,
                                       area, dest))
        return;
    MemoryImage* src = AsMemoryImage(source);
    if (!src) {
        DropAfterSurfaceDraw(*this);
        return;
    }
    StretchRoute(src, dest, area, color, drawMode, true);
}

} // namespace Vrim
