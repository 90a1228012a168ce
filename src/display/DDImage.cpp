// Display images: their surface, how it is made from the pixels and read back, and how the
// surface and the memory copies stay consistent.
#include "display/DDImage.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "display/DisplayHost.h"
#include "display/DDInterface.h"
#include "graphics/ImageRegistry.h"

namespace Vrim {

using namespace plat;

namespace {

// A zero or negative side gives 0 pixels, and the product is taken in size_t so that large sizes
// don't overflow int.
size_t PixelCount(int width, int height)
{
    return width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
}

// ARGB to the surface: each channel at the display's width and position, within the mask.
struct SurfaceConverter {
    uint32_t redMask, greenMask, blueMask;
    int redBits, greenBits, blueBits;
    int redShift, greenShift, blueShift;

    SurfaceConverter(const NativeDisplay& d, const DDPixelFormat& f)
        : redMask(f.redMask), greenMask(f.greenMask), blueMask(f.blueMask), redBits(d.mRedBits),
          greenBits(d.mGreenBits), blueBits(d.mBlueBits), redShift(d.mRedShift),
          greenShift(d.mGreenShift), blueShift(d.mBlueShift)
    {
    }

    // The whole ARGB word is shifted, so bits of higher channels come along and the caller's mask
    // must cut them. Six-bit green at shift 5 has drop 16 - 6 = 10: 0xFFFF8000 >> 10 = 0x3FFFE0,
    // << 5 = 0x7FFFC00, and & 0x7E0 leaves 0x400, which is green 32 of 63. A negative drop widens
    // a channel that has more than eight bits.
    static uint32_t Place(uint32_t value, int drop, int shift)
    {
        // A shift of 32 or more gives 0, as the narrow channel would.
        uint32_t v = drop >= 0 ? (drop < 32 ? value >> drop : 0) : value << -drop;
        return shift < 32 ? v << shift : 0;
    }

    uint32_t operator()(uint32_t p) const
    {
        // 24, 16 and 8 are the bit positions just above red, green and blue in an ARGB word. Alpha
        // is dropped here, so transparency has to be carried by a colour key.
        return (Place(p, 24 - redBits, redShift) & redMask) |
               (Place(p, 16 - greenBits, greenShift) & greenMask) |
               (Place(p, 8 - blueBits, blueShift) & blueMask);
    }
};

// Surface to ARGB: ((p >> shift) << (8 - bits)) & 0xFF per channel.
uint32_t ChannelBack(uint32_t p, int shift, int bits)
{
    // The low bits lost on the way in come back as zeros: five-bit red 0xF800 >> 11 = 31, and 31
    // << 3 = 248, not 255. A round trip through a 16-bit surface therefore darkens slightly.
    uint32_t v = shift < 32 ? p >> shift : 0;
    v = bits <= 8 ? v << (8 - bits) : v >> (bits - 8);
    return v & 0xFF;
}

} // namespace

DDImage::DDImage(DDInterface* display)
    : MemoryImage(display && display->mApp ? display->mApp->GetImageRegistry() : nullptr),
      mDDInterface(display)
{
    // The destructor takes the image out of the display again, so the two calls must stay paired.
    if (mDDInterface)
        mDDInterface->AddImage(this);
}

// With no registry, or a native display of another type, the image gets a null display. It then
// works from memory alone, as CreateSurfaceFromPixels refuses to make a surface.
DDImage::DDImage()
    : DDImage(gImageRegistry ? dynamic_cast<DDInterface*>(gImageRegistry->GetNativeDisplay()) : nullptr)
{
}

DDImage::~DDImage()
{
    // The pixels die with the image, so reading them back first would be wasted work.
    ReleaseSurfaceNoReadBack();
    if (mDDInterface)
        mDDInterface->RemoveImage(this);
}

bool DDImage::IsDrawSurface3D() const
{
    return mDDInterface && mDDInterface->mIs3D && mSurface &&
           mSurface == mDDInterface->mDrawSurface;
}

DDImage::DrawPath DDImage::ChooseDrawPath()
{
    if (IsDrawSurface3D())
        return DrawPath::Direct3D;
    // The flags tested below may be stale until this call. Translucent images, and transparent
    // ones without a first-pixel key, go to software, as does an image on a 3D display that isn't
    // its draw surface.
    UpdateAlphaFlags();
    const bool is3D = mDDInterface && mDDInterface->mIs3D;
    if (!mSoftwareOnly && !mHasTranslucency && (!mHasTransparency || mFirstPixelKey) && !is3D)
        return DrawPath::Surface;
    return DrawPath::Software;
}

void DDImage::ReleaseSurfaceNoReadBack()
{
    if (mSurface) {
        mSurface->Release();
        mSurface = nullptr;
    }
    // The count belongs to the surface just released; a later surface must start as unlocked or
    // LockSurface would skip the real lock.
    mLockCount = 0;
}

void DDImage::SecurePixels()
{
    // A colour table, the ARGB array or a texture grid each counts as a copy of the pixels; the
    // surface is read back when none of them exists.
    if (!mColorTable && !mBits && !mTextureGrid)
        GetPixels();
}

DirectDrawSurface* DDImage::GetSurface()
{
    if (!mSurface)
        CreateSurfaceFromPixels();
    return mSurface;
}

void DDImage::ReleaseSurface()
{
    if (!mSurface)
        return;
    // The order matters: GetPixels can read from the surface only while mSurface is still set.
    SecurePixels();
    ReleaseSurfaceNoReadBack();
}

void DDImage::DropMemoryCopies()
{
    // With mBits gone, the next GetPixels reads the surface back. If it stayed, GetPixels would
    // return the pixels from before the drawing.
    delete[] mBits;
    mBits = nullptr;
    delete[] mDisplayData;
    mDisplayData = nullptr;
    delete[] mAdditiveRuns;
    mAdditiveRuns = nullptr;
    delete[] mAlphaRuns;
    mAlphaRuns = nullptr;
    delete[] mAdditiveTexels;
    mAdditiveTexels = nullptr;
    delete[] mColorTable;
    mColorTable = nullptr;
    delete[] mColorIndices;
    mColorIndices = nullptr;
}

bool DDImage::LockSurface()
{
    if (IsDrawSurface3D())
        return false;
    // Nested calls only raise the count and share the first call's mLockedDesc. A failed call
    // leaves the count alone, so it must not be paired with UnlockSurface. Creating the surface
    // locks and unlocks through this same method, so the count is back at 0 before the real lock
    // below.
    if (mLockCount == 0) {
        mLockedDesc = DDSurfaceDesc{};
        if (!mSurface && !CreateSurfaceFromPixels())
            return false;
        if (!mSurface || Failed(mSurface->Lock(nullptr, &mLockedDesc, DDLOCK_WAIT)))
            return false;
    }
    ++mLockCount;
    return true;
}

bool DDImage::UnlockSurface()
{
    if (IsDrawSurface3D())
        return false;
    if (mLockCount == 0)
        return true;
    // The surface is unlocked when the outermost user is done; until then pointers from
    // mLockedDesc stay in use.
    if (--mLockCount == 0 && mSurface)
        mSurface->Unlock();
    return true;
}

void DDImage::SetSurface(DirectDrawSurface* surface)
{
    // From now on MarkPixelsChanged keeps the surface, and DiscardPixels, FreeDisplayCaches and
    // FreeAllCaches return at once.
    mAdopted = true;
    // This reference is given back by ReleaseSurfaceNoReadBack, so the caller keeps its own.
    if (surface)
        surface->AddRef();
    mSurface = surface;
    if (surface) {
        DDSurfaceDesc desc;
        surface->GetSurfaceDesc(&desc);
        mWidth = int32_t(desc.width);
        mHeight = int32_t(desc.height);
    }
    mNoReadBack = false;
}

bool DDImage::CreateSurfaceFromPixels()
{
    if (mSurface)
        return true;
    UpdateAlphaFlags();
    if (mHasTranslucency || !mDDInterface)
        return false;
    // The wish is remembered, so that DiscardPixels and ReapplyStorageOptions make the surface
    // again after it has been dropped.
    mWantSurface = true;
    // The loops below read mBits, so a palette form has to be expanded first.
    if (mColorTable)
        GetPixels();

    std::lock_guard lock(mDDInterface->mCritSect);
    DDSurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.width = uint32_t(mWidth);
    desc.height = uint32_t(mHeight);
    desc.caps = mWantVideoMemory ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
    if (Failed(mDDInterface->CreateSurface(&desc, &mSurface)) || !LockSurface())
        return false;

    const uint32_t bitCount = mLockedDesc.pixelFormat.bitCount;
    if (bitCount != 16 && bitCount != 32) {
        UnlockSurface();
        return false;
    }
    const SurfaceConverter convert(*mDDInterface, mLockedDesc.pixelFormat);
    auto* base = static_cast<uint8_t*>(mLockedDesc.surface);
    const size_t pitch = size_t(mLockedDesc.pitch);
    const int w = mWidth, h = mHeight;
    const uint32_t* bits = mBits;
    auto store = [&](int px, int py, uint32_t value) {
        uint8_t* row = base + size_t(py) * pitch;
        if (bitCount == 16)
            reinterpret_cast<uint16_t*>(row)[px] = uint16_t(value);
        else
            reinterpret_cast<uint32_t*>(row)[px] = value;
    };

    // Without transparency no key is needed and alpha is ignored.
    if (bits && !mHasTransparency) {
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px)
                store(px, py, convert(bits[size_t(py) * size_t(w) + size_t(px)]));
    } else if (bits) {
        const size_t n = PixelCount(w, h);
        uint32_t key = 0;
        // Here pixel 0 defines the key and all pixels are stored with their own colours, so
        // whatever converts to the same value as pixel 0 is skipped by a keyed copy.
        if (mFirstPixelKey) {
            key = n ? convert(bits[0]) : 0;
            for (int py = 0; py < h; ++py)
                for (int px = 0; px < w; ++px)
                    store(px, py, convert(bits[size_t(py) * size_t(w) + size_t(px)]));
        } else {
            const bool wide = bitCount == 32;
            // The first candidate for the key is the colour of the first pixel that isn't fully
            // opaque.
            size_t first = 0;
            while (first < n && (bits[first] >> 24) == 255)
                ++first;
            if (first < n)
                key = wide ? bits[first] : convert(bits[first]);
            auto valueOf = [&](uint32_t p) { return wide ? (p & 0xFFFFFF) : convert(p); };
            bool collides = false;
            // An opaque pixel with the key's value would vanish in keyed copies, so any such match
            // forces another key.
            for (size_t i = 0; i < n && !collides; ++i)
                collides = (bits[i] >> 24) == 255 && valueOf(bits[i]) == (wide ? key & 0xFFFFFF : key);
            if (collides) {
                const size_t values = wide ? size_t(1) << 24 : size_t(1) << 16;
                // One bit per possible value: 2 MB for 24-bit colour, 8 KB for 16-bit. Value 10
                // sits in byte 1, bit 2. The lowest value no visible pixel uses becomes the key;
                // if all are taken, the first candidate stays.
                std::vector<uint8_t> used(values / 8, 0);
                for (size_t i = 0; i < n; ++i) {
                    if ((bits[i] >> 24) == 0)
                        continue;
                    const uint32_t v = valueOf(bits[i]);
                    used[v >> 3] |= uint8_t(1u << (v & 7));
                }
                for (size_t v = 0; v < values; ++v) {
                    if (!(used[v >> 3] & (1u << (v & 7)))) {
                        key = uint32_t(v);
                        break;
                    }
                }
            }
            if (wide)
                key &= 0xFFFFFF;
            for (int py = 0; py < h; ++py) {
                for (int px = 0; px < w; ++px) {
                    const uint32_t p = bits[size_t(py) * size_t(w) + size_t(px)];
                    // Pixels below full alpha lose their own colour here and all become the key.
                    store(px, py, (p >> 24) < 255 ? key : convert(p));
                }
            }
        }
        const uint32_t keyValue = bitCount == 16 ? (key & 0xFFFF) : key;
        // Equal low and high ends make the key a single colour rather than a range.
        const DDColorKey colorKey{keyValue, keyValue};
        mSurface->SetColorKey(DDCKEY_SRCBLT, &colorKey);
    }
    UnlockSurface();
    return true;
}

uint32_t* DDImage::GetPixels()
{
    if (mBits)
        return mBits;
    if (!mSurface)
        return MemoryImage::GetPixels();
    if (mNoReadBack || !mDDInterface || !LockSurface())
        return nullptr;

    const size_t n = PixelCount(mWidth, mHeight);
    // The array is zeroed, so a surface of another depth yields clear pixels, and the extra last
    // word holds the sentinel.
    mBits = new uint32_t[n + 1]();
    mBits[n] = kSentinel;
    const uint32_t bitCount = mLockedDesc.pixelFormat.bitCount;
    if (bitCount == 16 || bitCount == 32) {
        const NativeDisplay& d = *mDDInterface;
        // Pixels of the colour key were written for transparent ones: they come back clear.
        DDColorKey key;
        const bool keyed = Succeeded(mSurface->GetColorKey(DDCKEY_SRCBLT, &key));
        // Bits outside the three masks carry no colour and may differ from the key's, so the
        // comparison below leaves them out.
        const uint32_t colourBits = mLockedDesc.pixelFormat.redMask |
                                    mLockedDesc.pixelFormat.greenMask |
                                    mLockedDesc.pixelFormat.blueMask;
        const auto* base = static_cast<const uint8_t*>(mLockedDesc.surface);
        for (int py = 0; py < mHeight; ++py) {
            const uint8_t* row = base + size_t(py) * size_t(mLockedDesc.pitch);
            uint32_t* out = mBits + size_t(py) * size_t(mWidth);
            for (int px = 0; px < mWidth; ++px) {
                const uint32_t p = bitCount == 16 ? reinterpret_cast<const uint16_t*>(row)[px]
                                                  : reinterpret_cast<const uint32_t*>(row)[px];
                const uint32_t rgb = ChannelBack(p, d.mRedShift, d.mRedBits) << 16 |
                                     ChannelBack(p, d.mGreenShift, d.mGreenBits) << 8 |
                                     ChannelBack(p, d.mBlueShift, d.mBlueBits);
                const bool clear = keyed && ((p ^ key.low) & colourBits) == 0;
                // A clear pixel keeps its colour bits and gets alpha 0; the rest become fully
                // opaque, since the surface stores no partial alpha.
                out[px] = clear ? rgb : 0xFF000000u | rgb;
            }
        }
    }
    UnlockSurface();
    return mBits;
}

void DDImage::Create(int width, int height)
{
    delete[] mBits;
    mBits = nullptr;
    // A palette form of the old size would be expanded over the new one.
    delete[] mColorIndices;
    mColorIndices = nullptr;
    delete[] mColorTable;
    mColorTable = nullptr;
    mWidth = width;
    mHeight = height;
    // This also drops a surface of the old size, unless it was adopted. No pixels are allocated
    // here.
    MarkPixelsChanged();
}

void DDImage::MarkPixelsChanged()
{
    // The memory pixels are now the current ones, so the surface is dropped without reading it
    // back; a later GetSurface or LockSurface builds a new one.
    MemoryImage::MarkPixelsChanged();
    // An adopted surface is the image itself, kept for life.
    if (!mAdopted)
        ReleaseSurfaceNoReadBack();
}

void DDImage::UpdateAlphaFlags()
{
    // While a surface exists the flags keep their earlier values, which may be the only record of
    // them once the memory copies are gone.
    if (mSurface)
        return;
    MemoryImage::UpdateAlphaFlags();
}

void DDImage::DiscardPixels()
{
    if (mAdopted)
        return;
    // Set before the outcome is known, so that ReapplyStorageOptions tries again later.
    mWantDiscard = true;
    UpdateAlphaFlags();
    const bool is3D = mApp && mApp->IsDisplay3D();
    // In 3D the surface is given up after its pixels are in memory, and the base class decides
    // what to discard. In 2D a wanted surface becomes the holder of the pixels, and the arrays may
    // go only after it has been filled from them.
    if (is3D && mSurface) {
        GetPixels();
        ReleaseSurface();
        MemoryImage::DiscardPixels();
    } else if (!is3D && mWantSurface && CreateSurfaceFromPixels()) {
        delete[] mBits;
        mBits = nullptr;
        delete[] mColorIndices;
        mColorIndices = nullptr;
        delete[] mColorTable;
        mColorTable = nullptr;
    } else {
        MemoryImage::DiscardPixels();
    }
}

void DDImage::FreeDisplayCaches()
{
    if (mAdopted)
        return;
    // Unlike in SecurePixels, a texture grid doesn't count as a copy here, so the pixels are
    // fetched even when one exists.
    if (!mBits && !mColorIndices)
        GetPixels();
    delete[] mDisplayData;
    mDisplayData = nullptr;
    delete[] mAdditiveRuns;
    mAdditiveRuns = nullptr;
    ReleaseSurface();
}

void DDImage::FreeAllCaches()
{
    if (mAdopted)
        return;
    FreeSoftwareCaches();
    Free3DTextures();
    // Last, so that SecurePixels judges by what the two calls above have left.
    ReleaseSurface();
}

void DDImage::ReapplyStorageOptions()
{
    // The palette step comes first because a successful conversion releases the surface, which the
    // later steps may then create again.
    if (mWantPalette)
        ConvertToPalette();
    if (mWantDiscard)
        DiscardPixels();
    if (mWantSurface)
        CreateSurfaceFromPixels();
}

bool DDImage::ConvertToPalette()
{
    if (!MemoryImage::ConvertToPalette())
        return false;
    ReleaseSurface();
    return true;
}

void DDImage::SetWantVideoMemory(bool want)
{
    if (want == mWantVideoMemory)
        return;
    mWantVideoMemory = want;
    // The pixels are fetched before the surface goes; the next use builds one in the newly chosen
    // kind of memory.
    GetPixels();
    ReleaseSurface();
}

bool DDImage::SetSurfaceColorKey()
{
    if (!CreateSurfaceFromPixels() || mNoReadBack || !mHasTransparency || !mFirstPixelKey)
        return false;
    DirectDrawSurface* primary = mDDInterface->mPrimarySurface;
    DDSurfaceDesc desc;
    if (!primary || Failed(primary->GetSurfaceDesc(&desc)))
        return false;
    const uint32_t bitCount = desc.pixelFormat.bitCount;
    if (bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    if (!LockSurface())
        return false;
    // The key is the raw top-left pixel as the surface holds it, so no conversion or rounding can
    // make the two differ.
    uint32_t value = 0;
    if (bitCount == 16)
        value = *static_cast<const uint16_t*>(mLockedDesc.surface);
    else
        std::memcpy(&value, mLockedDesc.surface, sizeof(value));
    const DDColorKey key{value, value};
    mSurface->SetColorKey(DDCKEY_SRCBLT, &key);
    UnlockSurface();
    return true;
}

} // namespace Vrim
