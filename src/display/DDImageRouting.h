#pragma once
// What the blit and drawing routing of display images share.
#include "display/D3DInterface.h"
#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "display/SurfaceTarget.h"

namespace Vrim::routing {

inline bool Is3DOn(const DDImage& image)
{
    return image.mDDInterface && image.mDDInterface->mIs3D;
}

inline D3DInterface& Renderer(const DDImage& image) { return *image.mDDInterface->mD3D; }

// The surface may be drawn into without losing transparency the surface cannot show.
inline bool SurfaceCapable(const DDImage& image)
{
    return !image.mSoftwareOnly && !image.mHasTranslucency &&
           (!image.mHasTransparency || image.mFirstPixelKey);
}

inline bool IsCursorArea(const DDImage& image)
{
    const DDInterface* d = image.mDDInterface;
    return d && (&image == d->mOldCursorAreaImage || &image == d->mNewCursorAreaImage);
}

// The image has a surface or can have one made now. Without one (no display, or the display
// refused it) a surface route would draw nothing: the memory pixels are drawn instead.
inline bool SurfaceAvailable(DDImage& image) { return image.mDDInterface && image.GetSurface(); }

inline Rect ImageRect(const Image& image) { return Rect(0, 0, image.mWidth, image.mHeight); }

// The locked surface of an image between LockSurface and UnlockSurface.
inline SurfaceTarget TargetOf(const DDImage& image)
{
    const plat::DDSurfaceDesc& desc = image.mLockedDesc;
    SurfaceTarget t;
    t.bits = static_cast<uint8_t*>(desc.surface);
    t.pitch = desc.pitch;
    t.bitCount = desc.pixelFormat.bitCount;
    t.redMask = desc.pixelFormat.redMask;
    t.greenMask = desc.pixelFormat.greenMask;
    t.blueMask = desc.pixelFormat.blueMask;
    return t;
}

inline SurfaceChannels ChannelsOf(const DDInterface& d)
{
    SurfaceChannels c;
    c.redShift = d.mRedShift;
    c.greenShift = d.mGreenShift;
    c.blueShift = d.mBlueShift;
    c.redBits = d.mRedBits;
    c.greenBits = d.mGreenBits;
    c.blueBits = d.mBlueBits;
    c.redSaturate = d.mRedSaturate;
    c.greenSaturate = d.mGreenSaturate;
    c.blueSaturate = d.mBlueSaturate;
    return c;
}

} // namespace Vrim::routing
