#pragma once
// Pixel access and channel helpers shared by the surface fills, lines and blits.
#include <cstddef>
#include <cstdint>

#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "platform/ddraw/DDrawTypes.h"

namespace Vrim::surface {

template <typename P>
inline P* PixelAt(const plat::DDSurfaceDesc& desc, int x, int y)
{
    // y × pitch / (bytes per pixel) pixels, then x.
    return static_cast<P*>(desc.surface) + ptrdiff_t(y) * desc.pitch / ptrdiff_t(sizeof(P)) + x;
}

inline bool Inside(const plat::DDSurfaceDesc& desc, int x, int y)
{
    return x >= 0 && y >= 0 && uint32_t(x) < desc.width && uint32_t(y) < desc.height;
}

// One channel of the surface with the display's position and saturation table.
struct Channel {
    uint32_t mask;
    int shift;
    int bits;
    const int32_t* saturate;
    uint32_t top; // the table's last index, 2^(bits+1) - 2

    uint32_t Saturated(uint32_t index) const
    {
        return uint32_t(saturate[index < top ? index : top]);
    }
};

struct Channels {
    Channel c[3]; // red, green, blue

    Channels(const DDInterface& d, const plat::DDPixelFormat& f)
    {
        c[0] = {f.redMask, d.mRedShift, d.mRedBits, d.mRedSaturate, 0};
        c[1] = {f.greenMask, d.mGreenShift, d.mGreenBits, d.mGreenSaturate, 0};
        c[2] = {f.blueMask, d.mBlueShift, d.mBlueBits, d.mBlueSaturate, 0};
        for (Channel& ch : c)
            ch.top = (2u << ch.bits) - 2u;
    }
};

constexpr uint32_t kSpread565 = 0x7E0F81F;
constexpr uint32_t kSpread555 = 0x3E07C1F;

inline uint32_t Spread(uint32_t v, uint32_t k) { return ((v << 16) | v) & k; }
inline uint32_t Fold(uint32_t v) { return ((v >> 16) | v) & 0xFFFF; }

// The spread mask for the 16-bit layouts that blend in one multiplication, else 0.
inline uint32_t SpreadMaskOf(const plat::DDPixelFormat& f)
{
    if (f.greenMask == 0x7E0)
        return kSpread565;
    if (f.greenMask == 0x3E0)
        return kSpread555;
    return 0;
}

} // namespace Vrim::surface

namespace Vrim {

// The frame of every surface-raster operation: lock, the 16- or 32-bit variant, unlock.
template <typename Draw16, typename Draw32>
void DDImage::InLockedSurface(bool honourNoReadBack, Draw16 draw16, Draw32 draw32)
{
    if (honourNoReadBack && mNoReadBack)
        return;
    if (!LockSurface())
        return;
    if (mLockedDesc.pixelFormat.bitCount == 16)
        draw16();
    else if (mLockedDesc.pixelFormat.bitCount == 32)
        draw32();
    UnlockSurface();
}

} // namespace Vrim
