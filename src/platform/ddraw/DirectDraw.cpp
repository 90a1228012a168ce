/*
 * Emulates the DirectDraw interface in ordinary memory, with one process-wide adapter state behind
 * every object. A DirectDraw object must be created and given a cooperative level before it makes
 * surfaces, and it must hold the exclusive level before it sets a mode or builds a flip chain.
 * Pixels sit in a byte vector per surface and are reached through Lock, a 32-bit device context
 * copy, Blt or Flip. Changes to the primary are passed to an observer once the adapter mutex has
 * been let go. Settings and injected failures in the same state decide what modes, memory and
 * errors callers see.
 */
#include "platform/ddraw/DirectDraw.h"

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>

#include "platform/Backend.h"
#include "platform/Workers.h"

namespace plat {

namespace {

// CreateSurface returns this while another primary surface is still alive.
constexpr HRESULT kPrimaryExists = MakeDDResult(564);
// Bounds the sides of display modes and off-screen surfaces, so a row of 16384 pixels at 4 bytes
// is 65536 bytes and fits easily in 32-bit arithmetic.
constexpr uint32_t kMaxSide = 16384;

// Holds what all DirectDraw objects and surfaces share. The raw pointers own nothing: the
// destructors of the surfaces and of DirectDraw clear or erase their own entries.
struct AdapterState {
    // Recursive because destroying a front surface releases its back buffers under this lock, and
    // their destructors take it again on the same thread.
    std::recursive_mutex mutex;
    DDrawConfig config;
    DDrawFaults faults;
    std::set<DirectDrawSurface*> surfaces;
    // Sum of mVideoBytes over the live surfaces; CreateSurface adds to it and the surface
    // destructor subtracts.
    uint64_t usedVideo = 0;
    DirectDrawSurface* primary = nullptr;
    DirectDraw* exclusiveOwner = nullptr;
    // While false, the mode fields below are stale and ModeOf answers with the desktop instead.
    bool modeSet = false;
    uint32_t modeWidth = 0, modeHeight = 0;
    DDPixelFormat modeFormat;
    PrimaryObserver* observer = nullptr;
};

AdapterState& State()
{
    static AdapterState* state = new AdapterState; // outlives every static surface holder
    return *state;
}

// The configured size counts only when both sides are set. With 1920 by 0, both sides come from
// the backend, each raised to at least 1 so that a surface made from them is not empty.
void DesktopSize(AdapterState& s, uint32_t& width, uint32_t& height)
{
    width = s.config.desktopWidth;
    height = s.config.desktopHeight;
    if (width == 0 || height == 0) {
        DesktopInfo d = GetBackend().Desktop();
        width = uint32_t(std::max(d.width, 1));
        height = uint32_t(std::max(d.height, 1));
    }
}

// The one place that decides between a set mode and the desktop. Callers hold the adapter mutex,
// so size and format belong to the same mode.
void ModeOf(AdapterState& s, uint32_t& width, uint32_t& height, DDPixelFormat& format)
{
    if (s.modeSet) {
        width = s.modeWidth;
        height = s.modeHeight;
        format = s.modeFormat;
        return;
    }
    DesktopSize(s, width, height);
    format = s.config.desktopFormat;
}

bool OfferedFormat(const DDPixelFormat& f)
{
    static const DDPixelFormat kFormats[] = {
        ddformat::R5G6B5,   ddformat::X1R5G5B5, ddformat::R8G8B8,   ddformat::X8R8G8B8,
        ddformat::X8B8G8R8, ddformat::A8R8G8B8, ddformat::A4R4G4B4, ddformat::P8,
        ddformat::RGBP8,
    };
    for (const DDPixelFormat& k : kFormats)
        if (SameFormat(k, f))
            return true;
    return false;
}

uint32_t ReadPixel(const uint8_t* p, uint32_t bytes)
{
    // Starting from zero keeps the unread high bytes clear: the two bytes 00 F8 give 0x0000F800.
    // The caller must keep the byte count at 4 or less.
    uint32_t v = 0;
    std::memcpy(&v, p, bytes); // little-endian words, as the surfaces are laid out
    return v;
}

// Stores the low bytes only, so 0x12345678 written to a 2-byte pixel leaves 0x5678.
void WritePixel(uint8_t* p, uint32_t v, uint32_t bytes) { std::memcpy(p, &v, bytes); }

// Shrinks r in place. Right and bottom are exclusive, so rectangles that merely touch return
// false, and r then holds an empty or inverted area that must not be used.
bool Intersect(DDRect& r, const DDRect& bounds)
{
    r.left = std::max(r.left, bounds.left);
    r.top = std::max(r.top, bounds.top);
    r.right = std::min(r.right, bounds.right);
    r.bottom = std::min(r.bottom, bounds.bottom);
    return r.left < r.right && r.top < r.bottom;
}

bool Inside(const DDRect& r, const DDRect& bounds)
{
    return r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right &&
           r.bottom <= bounds.bottom;
}

} // namespace

// ---- DDObject ----

uint32_t DDObject::AddRef() { return ++mRefs; }

uint32_t DDObject::Release()
{
    // The count is kept in a local because the members are gone once the object has deleted
    // itself.
    uint32_t left = --mRefs;
    if (left == 0)
        delete this;
    return left;
}

// ---- Clipper and palette ----

HRESULT DirectDrawClipper::SetHWnd(uint32_t, Window* window)
{
    // Only the pointer is stored. Blt does not look at this window; it asks only whether a clipper
    // is attached.
    mWindow = window;
    return DD_OK;
}

HRESULT DirectDrawClipper::GetHWnd(Window** window) const
{
    if (!window)
        return DDERR_INVALIDPARAMS;
    *window = mWindow;
    return DD_OK;
}

namespace {

// Unique across every surface and palette of the run, so that a stamp also tells them apart.
std::atomic<uint64_t> gContentStamps{0};
uint64_t NextContentStamp() { return ++gContentStamps; }

} // namespace

DirectDrawPalette::DirectDrawPalette(const uint32_t* entries) : mStamp(NextContentStamp())
{
    if (entries)
        std::memcpy(mEntries, entries, sizeof(mEntries));
}

HRESULT DirectDrawPalette::GetEntries(uint32_t first, uint32_t count, uint32_t* out) const
{
    // Testing count against 256 - first avoids the overflow that first + count could have. From
    // entry 250, a count of 6 passes and 7 fails; first 256 with count 0 is accepted and copies
    // nothing.
    if (!out || first > 256 || count > 256 - first)
        return DDERR_INVALIDPARAMS;
    std::memcpy(out, mEntries + first, count * sizeof(uint32_t));
    return DD_OK;
}

HRESULT DirectDrawPalette::SetEntries(uint32_t first, uint32_t count, const uint32_t* entries)
{
    if (!entries || first > 256 || count > 256 - first)
        return DDERR_INVALIDPARAMS;
    std::memcpy(mEntries + first, entries, count * sizeof(uint32_t));
    // A new stamp tells holders of an older one that the colours have changed, even if the same
    // values were written again.
    mStamp = NextContentStamp();
    return DD_OK;
}

// ---- Surface ----

DirectDrawSurface::DirectDrawSurface(uint32_t width, uint32_t height, const DDPixelFormat& format,
                                     uint32_t caps)
    : mWidth(width), mHeight(height), mFormat(format), mCaps(caps)
{
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 2 bytes take 10 bytes and get a pitch
    // of 12. CreateSurface and GetDisplayMode round the same way, and the three must agree for the
    // memory accounting and the reported pitch to hold.
    mPitch = int32_t((width * BytesPerPixel() + 3) & ~3u);
    mPixels.assign(size_t(mPitch) * height, 0);
    mStamp = NextContentStamp();
}

DirectDrawSurface::~DirectDrawSurface()
{
    // Comes before anything is torn down, while the pixels and the adapter's entry for this
    // surface still exist.
    CompleteDeferred();
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    s.surfaces.erase(this);
    s.usedVideo -= mVideoBytes;
    if (s.primary == this)
        s.primary = nullptr;
    // Gives back the references taken by SetClipper and SetPalette.
    if (mClipper)
        mClipper->Release();
    if (mPalette)
        mPalette->Release();
    for (DirectDrawSurface* back : mBackBuffers) {
        // The link is cut before the release because a caller of GetAttachedSurface may still hold
        // a reference. Such a back buffer outlives its front and must not point at it.
        back->mFront = nullptr;
        back->Release();
    }
}

// Flip exchanges the pixel vectors of the chain, so a pointer handed out by Lock on one member
// would end up belonging to another surface. One locked member therefore blocks the whole flip.
bool DirectDrawSurface::ChainBusy() const
{
    if (mLocked)
        return true;
    for (const DirectDrawSurface* back : mBackBuffers)
        if (back->mLocked)
            return true;
    return false;
}

HRESULT DirectDrawSurface::Lock(const DDRect* rect, DDSurfaceDesc* desc, uint32_t)
{
    // Done before the mutex is taken, as in the other methods here that hand out or change pixels.
    CompleteDeferred();
    std::lock_guard lock(State().mutex);
    if (!desc)
        return DDERR_INVALIDPARAMS;
    if (mLost)
        return DDERR_SURFACELOST;
    // A surface has one lock at a time, whatever the rectangle: two locks on separate areas still
    // conflict, and an open device context counts as busy too.
    if (mLocked || mDCOut)
        return DDERR_SURFACEBUSY;
    if ((mCaps & DDSCAPS_TEXTURE) && Failed(State().faults.lockTexture))
        return State().faults.lockTexture;
    DDRect whole{0, 0, int32_t(mWidth), int32_t(mHeight)};
    DDRect area = rect ? *rect : whole;
    // The area must lie fully within the surface; it is refused rather than clipped, because the
    // caller gets a raw pointer and could write past the end.
    if (area.Width() <= 0 || area.Height() <= 0 || !Inside(area, whole))
        return DDERR_INVALIDRECT;
    // Resets the whole descriptor, so the extra flag and the surface pointer have to be set after
    // it.
    GetSurfaceDesc(desc);
    desc->flags |= DDSD_PITCH | DDSD_LPSURFACE;
    // Points at the first pixel of the area, while the pitch stays that of the full surface. For
    // left 10 and top 2, with a pitch of 1280 and 2-byte pixels, the offset is 2 * 1280 + 20 =
    // 2580.
    desc->surface =
        mPixels.data() + size_t(area.top) * size_t(mPitch) + size_t(area.left) * BytesPerPixel();
    mLocked = true;
    return DD_OK;
}

// Differs from Lock in that it does not call CompleteDeferred, skips the injected texture failure
// and gives the whole surface. It shares mLocked with Lock, so the two exclude each other. The
// descriptor must not be null.
HRESULT DirectDrawSurface::LockRecording(DDSurfaceDesc* desc)
{
    std::lock_guard lock(State().mutex);
    if (mLost)
        return DDERR_SURFACELOST;
    if (mLocked || mDCOut)
        return DDERR_SURFACEBUSY;
    GetSurfaceDesc(desc);
    desc->flags |= DDSD_PITCH | DDSD_LPSURFACE;
    desc->surface = mPixels.data();
    mLocked = true;
    return DD_OK;
}

// Counterpart of LockRecording: stamps the new content but, unlike Unlock, neither calls
// CompleteDeferred nor tells the observer.
HRESULT DirectDrawSurface::UnlockRecording()
{
    std::lock_guard lock(State().mutex);
    if (!mLocked)
        return DDERR_NOTLOCKED;
    mLocked = false;
    mStamp = NextContentStamp();
    return DD_OK;
}

HRESULT DirectDrawSurface::Unlock()
{
    CompleteDeferred();
    {
        std::lock_guard lock(State().mutex);
        if (!mLocked)
            return DDERR_NOTLOCKED;
        mLocked = false;
        // Lock ignores its flags, so a read-only lock cannot be told apart, and every successful
        // unlock counts as a change.
        mStamp = NextContentStamp();
    }
    // Outside the block above, so this call no longer holds the mutex when the observer runs. The
    // locked area was not kept, hence the full rectangle.
    if (IsPrimary())
        DDrawAdapter::NotifyPrimary(this, DDRect{0, 0, int32_t(mWidth), int32_t(mHeight)});
    return DD_OK;
}

namespace {

// Position of the lowest set bit: 0x07E0 gives 5. The test for zero is needed because an empty
// mask would never show a set bit and the loop would not end.
int MaskShift(uint32_t mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int MaskBits(uint32_t mask)
{
    int bits = 0;
    // Each round clears the lowest set bit, so 0x07E0 takes 6 rounds.
    for (; mask != 0; mask &= mask - 1)
        ++bits;
    return bits;
}

// One channel of a surface pixel widened to 8 bits by repeating its top bits, and back.
uint32_t ChannelTo8(uint32_t pixel, uint32_t mask)
{
    const int bits = MaskBits(mask);
    if (bits == 0)
        return 0;
    uint32_t c = (pixel & mask) >> MaskShift(mask);
    // Channels wider than 8 bits keep their top 8.
    if (bits >= 8)
        return c >> (bits - 8);
    uint32_t wide = 0;
    // Appends copies of the channel until at least 8 bits are filled. The 5-bit value 10000
    // becomes 1000010000 after two rounds.
    for (int filled = 0; filled < 8; filled += bits)
        wide = (wide << bits) | c;
    // Counts the bits filled beyond 8. For 5 bits, two copies make 10, so 2 are dropped and
    // 1000010000 becomes 10000100, or 132. Full intensity, 11111, comes out as 255.
    const int extra = ((8 + bits - 1) / bits) * bits - 8;
    return wide >> extra;
}

uint32_t ChannelFrom8(uint32_t value, uint32_t mask)
{
    const int bits = MaskBits(mask);
    if (bits == 0)
        return 0;
    // Keeps the top bits of the value, which undoes ChannelTo8 for channels of up to 8 bits: 132
    // >> 3 is 16, the 5-bit value it came from. Pixels left alone in a device context thus return
    // unchanged.
    const uint32_t c = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
    return (c << MaskShift(mask)) & mask;
}

} // namespace

// Hands out a converted copy of the pixels as 0x00RRGGBB words. Drawing into it does not reach the
// surface until ReleaseDC converts it back, and until then mDCOut makes Lock and a second GetDC
// fail.
HRESULT DirectDrawSurface::GetDC(SurfaceDC* dc)
{
    CompleteDeferred();
    std::lock_guard lock(State().mutex);
    if (!dc)
        return DDERR_INVALIDPARAMS;
    if (mLost)
        return DDERR_SURFACELOST;
    if (mLocked || mDCOut)
        return DDERR_SURFACEBUSY;
    const uint32_t bytes = BytesPerPixel();
    if (bytes < 2 || mFormat.redMask == 0)
        return DDERR_INVALIDPIXELFORMAT; // palette surfaces have no context here
    mDCPixels.resize(size_t(mWidth) * mHeight);
    for (uint32_t y = 0; y < mHeight; ++y) {
        const uint8_t* row = mPixels.data() + size_t(y) * size_t(mPitch);
        for (uint32_t x = 0; x < mWidth; ++x) {
            const uint32_t v = ReadPixel(row + size_t(x) * bytes, bytes);
            mDCPixels[size_t(y) * mWidth + x] = ChannelTo8(v, mFormat.redMask) << 16 |
                                                ChannelTo8(v, mFormat.greenMask) << 8 |
                                                ChannelTo8(v, mFormat.blueMask);
        }
    }
    dc->pixels = mDCPixels.data();
    dc->width = int(mWidth);
    dc->height = int(mHeight);
    // Counted in pixels, not bytes, since the copy is an array of 32-bit words without padding.
    dc->pitch = int(mWidth);
    mDCOut = true;
    return DD_OK;
}

HRESULT DirectDrawSurface::ReleaseDC(SurfaceDC* dc)
{
    CompleteDeferred();
    {
        std::lock_guard lock(State().mutex);
        // The pixel pointer identifies the context, so one taken from another surface is turned
        // away, as is a second release.
        if (!mDCOut || !dc || dc->pixels != mDCPixels.data())
            return DDERR_INVALIDPARAMS;
        const uint32_t bytes = BytesPerPixel();
        const uint32_t colour = mFormat.redMask | mFormat.greenMask | mFormat.blueMask;
        for (uint32_t y = 0; y < mHeight; ++y) {
            uint8_t* row = mPixels.data() + size_t(y) * size_t(mPitch);
            for (uint32_t x = 0; x < mWidth; ++x) {
                const uint32_t c = mDCPixels[size_t(y) * mWidth + x];
                uint8_t* p = row + size_t(x) * bytes;
                // Bits outside the colour channels (the X byte) keep what the surface had.
                const uint32_t kept = ReadPixel(p, bytes) & ~colour;
                WritePixel(p,
                           kept | ChannelFrom8((c >> 16) & 0xFF, mFormat.redMask) |
                               ChannelFrom8((c >> 8) & 0xFF, mFormat.greenMask) |
                               ChannelFrom8(c & 0xFF, mFormat.blueMask),
                           bytes);
            }
        }
        // The copy is dropped and the caller's struct reset, since its pixel pointer no longer
        // refers to anything.
        mDCOut = false;
        mDCPixels.clear();
        mDCPixels.shrink_to_fit();
        *dc = SurfaceDC{};
    }
    if (IsPrimary())
        DDrawAdapter::NotifyPrimary(this, DDRect{0, 0, int32_t(mWidth), int32_t(mHeight)});
    return DD_OK;
}

HRESULT DirectDrawSurface::Blt(const DDRect* destRect, DirectDrawSurface* source,
                               const DDRect* sourceRect, uint32_t flags, const DDBltFx* fx)
{
    // Both surfaces need this, as the blit reads one and writes the other; it is done before the
    // shared mutex is taken.
    CompleteDeferred();
    if (source)
        source->CompleteDeferred();
    DDRect changed;
    {
        std::lock_guard lock(State().mutex);
        if (mLost || (source && source->mLost))
            return DDERR_SURFACELOST;
        if (mLocked || (source && source->mLocked))
            return DDERR_SURFACEBUSY;
        const DDRect whole{0, 0, int32_t(mWidth), int32_t(mHeight)};
        const DDRect dst = destRect ? *destRect : whole;
        if (dst.Width() <= 0 || dst.Height() <= 0)
            return DDERR_INVALIDRECT;
        // The unclipped dst is kept alongside, because the source position of each pixel is worked
        // out from dst. Using the clipped edge instead would shift or rescale the picture.
        DDRect clipped = dst;
        // An attached clipper only allows the target to stick out of the surface; the visible
        // region is the surface itself. With nothing visible the call succeeds without a new stamp
        // or a notification. Without a clipper, a target that sticks out is an error.
        if (mClipper) {
            if (!Intersect(clipped, whole))
                return DD_OK;
        } else if (!Inside(dst, whole)) {
            return DDERR_INVALIDRECT;
        }
        const uint32_t bpp = BytesPerPixel();

        // A fill takes precedence: source and its rectangle are not used for pixels, though a lost
        // or locked source has already failed the call.
        if (flags & DDBLT_COLORFILL) {
            if (!fx)
                return DDERR_INVALIDPARAMS;
            for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
                uint8_t* row = mPixels.data() + size_t(y) * size_t(mPitch);
                for (int32_t x = clipped.left; x < clipped.right; ++x)
                    WritePixel(row + size_t(x) * bpp, fx->fillColor, bpp);
            }
        } else {
            if (!source)
                return DDERR_INVALIDPARAMS;
            const DDRect srcWhole{0, 0, int32_t(source->mWidth), int32_t(source->mHeight)};
            const DDRect src = sourceRect ? *sourceRect : srcWhole;
            if (src.Width() <= 0 || src.Height() <= 0 || !Inside(src, srcWhole))
                return DDERR_INVALIDRECT;
            // Only the pixel size has to match. Raw values are copied, with no conversion between
            // channel orders.
            if (source->mFormat.bitCount != mFormat.bitCount)
                return DDERR_INVALIDPIXELFORMAT;
            const bool keyed = (flags & DDBLT_KEYSRC) != 0;
            if (keyed && !source->mHasSrcKey)
                return DDERR_NOCOLORKEY;

            // A copy within one surface reads from a snapshot.
            std::vector<uint8_t> snapshot;
            const uint8_t* from = source->mPixels.data();
            if (source == this) {
                // Without the copy, overlapping rectangles would read pixels that this same blit
                // had already overwritten.
                snapshot = mPixels;
                from = snapshot.data();
            }
            const int32_t sw = src.Width(), sh = src.Height();
            const int32_t dw = dst.Width(), dh = dst.Height();
            const bool plain = sw == dw && sh == dh && !keyed;
            // Cuts the key to the bits a pixel can have, since ReadPixel returns zeros above them.
            // 32 bits is a separate case because shifting a 32-bit value by 32 is undefined.
            const uint32_t valueMask =
                mFormat.bitCount >= 32 ? 0xFFFFFFFFu : (1u << mFormat.bitCount) - 1;
            const uint32_t low = source->mSrcKey.low & valueMask;
            const uint32_t high = source->mSrcKey.high & valueMask;
            if (plain) {
                // Rows of two surfaces (a copy within one surface reads the snapshot).
                const size_t rowBytes = size_t(clipped.right - clipped.left) * bpp;
                const int32_t rows = clipped.bottom - clipped.top;
                // Each call copies only its own rows, first up to but not including end, so ranges
                // do not touch each other's target. The lambda must not ask for the adapter mutex:
                // the calling thread holds it, and another thread would wait. If dst.left is -10
                // and src.left is 0, column 0 of the target reads source column 10.
                Workers::ForRows(rows, int64_t(rowBytes) * rows, [&](int32_t first, int32_t end) {
                    for (int32_t y = clipped.top + first; y < clipped.top + end; ++y)
                        std::memcpy(mPixels.data() + size_t(y) * size_t(mPitch) +
                                        size_t(clipped.left) * bpp,
                                    from + size_t(src.top + y - dst.top) * size_t(source->mPitch) +
                                        size_t(src.left + clipped.left - dst.left) * bpp,
                                    rowBytes);
                });
            } else {
                for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
                    // Nearest-row scaling, in 64 bits so the product cannot overflow. Going from 4
                    // rows to 8, target row 5 reads 5 * 4 / 8 = 2. As y - dst.top is below dh, the
                    // result stays below sh and within the source rectangle.
                    const int32_t sy = src.top + int32_t(int64_t(y - dst.top) * sh / dh);
                    const uint8_t* srow = from + size_t(sy) * size_t(source->mPitch);
                    uint8_t* drow = mPixels.data() + size_t(y) * size_t(mPitch);
                    for (int32_t x = clipped.left; x < clipped.right; ++x) {
                        const int32_t sx = src.left + int32_t(int64_t(x - dst.left) * sw / dw);
                        const uint32_t v = ReadPixel(srow + size_t(sx) * bpp, bpp);
                        // Both ends of the key range are included; a matching pixel leaves the
                        // target as it was.
                        if (keyed && v >= low && v <= high)
                            continue;
                        WritePixel(drow + size_t(x) * bpp, v, bpp);
                    }
                }
            }
        }
        // Reports the clipped area, so the observer is not given coordinates outside the surface.
        changed = clipped;
        mStamp = NextContentStamp();
    }
    if (IsPrimary())
        DDrawAdapter::NotifyPrimary(this, changed);
    return DD_OK;
}

HRESULT DirectDrawSurface::Flip(DirectDrawSurface* target, uint32_t)
{
    // The chain's pixels change hands.
    CompleteDeferred();
    for (DirectDrawSurface* back : mBackBuffers)
        back->CompleteDeferred();
    {
        AdapterState& s = State();
        std::lock_guard lock(s.mutex);
        if (mBackBuffers.empty())
            return DDERR_NOTFLIPPABLE;
        // A target must belong to this chain. That also guarantees equal size and format, without
        // which swapped pixels would not fit the surface's width and pitch.
        if (target && std::find(mBackBuffers.begin(), mBackBuffers.end(), target) ==
                          mBackBuffers.end())
            return DDERR_INVALIDPARAMS;
        if (mLost)
            return DDERR_SURFACELOST;
        if (ChainBusy())
            return DDERR_SURFACEBUSY;
        if (Failed(s.faults.flip))
            return s.faults.flip;
        // All members are stamped, even those that a flip to a given target leaves in place.
        mStamp = NextContentStamp();
        for (DirectDrawSurface* back : mBackBuffers)
            back->mStamp = NextContentStamp();
        if (target) {
            // Only the front and the named buffer trade places; the order of the others stays.
            std::swap(mPixels, target->mPixels);
        } else {
            // front <- first back buffer, each back buffer <- the next, last <- old front.
            std::swap(mPixels, mBackBuffers[0]->mPixels);
            // With front A and backs B and C, the swap above gives B, A, C, and this loop carries
            // A to the end: B, C, A. Whole vectors change owner, so no pixels are copied and the
            // surface objects keep their identity.
            for (size_t i = 1; i < mBackBuffers.size(); ++i)
                std::swap(mBackBuffers[i - 1]->mPixels, mBackBuffers[i]->mPixels);
        }
    }
    // No IsPrimary test is needed, because CreateSurface gives back buffers only to a primary.
    DDrawAdapter::NotifyPrimary(this, DDRect{0, 0, int32_t(mWidth), int32_t(mHeight)});
    return DD_OK;
}

HRESULT DirectDrawSurface::GetAttachedSurface(uint32_t caps, DirectDrawSurface** out)
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (Failed(s.faults.attachedSurface))
        return s.faults.attachedSurface;
    // Finds the first back buffer only. The caller receives its own reference and has to release
    // it.
    if ((caps & DDSCAPS_BACKBUFFER) && !mBackBuffers.empty()) {
        *out = mBackBuffers.front();
        (*out)->AddRef();
        return DD_OK;
    }
    return DDERR_NOTFOUND;
}

// Takes no lock itself; Lock and LockRecording call it with the mutex held.
HRESULT DirectDrawSurface::GetSurfaceDesc(DDSurfaceDesc* desc) const
{
    if (!desc)
        return DDERR_INVALIDPARAMS;
    *desc = DDSurfaceDesc{};
    desc->flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->width = mWidth;
    desc->height = mHeight;
    desc->pitch = mPitch;
    desc->pixelFormat = mFormat;
    desc->caps = mCaps;
    desc->backBufferCount = uint32_t(mBackBuffers.size());
    if (!mBackBuffers.empty())
        desc->flags |= DDSD_BACKBUFFERCOUNT;
    return DD_OK;
}

HRESULT DirectDrawSurface::GetPixelFormat(DDPixelFormat* format) const
{
    if (!format)
        return DDERR_INVALIDPARAMS;
    *format = mFormat;
    return DD_OK;
}

HRESULT DirectDrawSurface::SetColorKey(uint32_t flags, const DDColorKey* key)
{
    std::lock_guard lock(State().mutex);
    if (!(flags & DDCKEY_SRCBLT))
        return DDERR_UNSUPPORTED;
    // A null key removes the current one, after which keyed blits from this surface fail with
    // DDERR_NOCOLORKEY.
    mHasSrcKey = key != nullptr;
    if (key)
        mSrcKey = *key;
    return DD_OK;
}

HRESULT DirectDrawSurface::GetColorKey(uint32_t flags, DDColorKey* key) const
{
    std::lock_guard lock(State().mutex);
    if (!key || !(flags & DDCKEY_SRCBLT))
        return DDERR_INVALIDPARAMS;
    if (!mHasSrcKey)
        return DDERR_NOCOLORKEY;
    *key = mSrcKey;
    return DD_OK;
}

HRESULT DirectDrawSurface::SetClipper(DirectDrawClipper* clipper)
{
    std::lock_guard lock(State().mutex);
    // The new reference is taken before the old one is dropped, so setting the clipper that is
    // already attached cannot destroy it. Null detaches.
    if (clipper)
        clipper->AddRef();
    if (mClipper)
        mClipper->Release();
    mClipper = clipper;
    return DD_OK;
}

HRESULT DirectDrawSurface::SetPalette(DirectDrawPalette* palette)
{
    CompleteDeferred();
    std::lock_guard lock(State().mutex);
    if (!(mFormat.flags & DDPF_PALETTEINDEXED8))
        return DDERR_INVALIDPIXELFORMAT;
    // Same order as in SetClipper, for the same reason.
    if (palette)
        palette->AddRef();
    if (mPalette)
        mPalette->Release();
    mPalette = palette;
    // The index bytes stay the same, but the colours they stand for do not, so the content counts
    // as new.
    mStamp = NextContentStamp();
    return DD_OK;
}

HRESULT DirectDrawSurface::GetPalette(DirectDrawPalette** palette) const
{
    std::lock_guard lock(State().mutex);
    if (!palette)
        return DDERR_INVALIDPARAMS;
    *palette = mPalette;
    // The output has already been set to null at this point, so a caller sees no stale pointer
    // along with the error.
    if (!mPalette)
        return DDERR_NOPALETTEATTACHED;
    mPalette->AddRef();
    return DD_OK;
}

HRESULT DirectDrawSurface::IsLost() const
{
    std::lock_guard lock(State().mutex);
    return mLost ? DDERR_SURFACELOST : DD_OK;
}

HRESULT DirectDrawSurface::Restore()
{
    std::lock_guard lock(State().mutex);
    // Losing a surface only sets a flag and leaves the pixel vector alone, so clearing the flag
    // brings back the old content. Restoring the front restores its whole chain.
    mLost = false;
    for (DirectDrawSurface* back : mBackBuffers)
        back->mLost = false;
    return DD_OK;
}

HRESULT DirectDrawSurface::QueryInterface(DirectDrawSurface** out)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    AddRef();
    *out = this;
    return DD_OK;
}

// ---- DirectDraw ----

DirectDraw::~DirectDraw()
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    // An exclusive owner takes its display mode with it; otherwise the mode would stay set with
    // nobody entitled to change it. Other instances leave the mode as it is.
    if (s.exclusiveOwner == this) {
        s.exclusiveOwner = nullptr;
        s.modeSet = false;
    }
}

HRESULT DirectDraw::SetCooperativeLevel(Window*, uint32_t flags)
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    if (Failed(s.faults.cooperativeLevel))
        return s.faults.cooperativeLevel;
    if (flags & DDSCL_EXCLUSIVE) {
        if (!(flags & DDSCL_FULLSCREEN))
            return DDERR_INVALIDPARAMS;
        if (Failed(s.faults.exclusiveLevel))
            return s.faults.exclusiveLevel;
        // One instance at a time may be exclusive, but the owner may ask again.
        if (s.exclusiveOwner && s.exclusiveOwner != this)
            return DDERR_EXCLUSIVEMODEALREADYSET;
        s.exclusiveOwner = this;
        mExclusive = true;
    } else if (mExclusive) {
        mExclusive = false;
        s.exclusiveOwner = nullptr;
        s.modeSet = false;
    }
    // CreateSurface refuses to work until this is set, and a failed call above leaves it as it
    // was.
    mCooperative = true;
    return DD_OK;
}

HRESULT DirectDraw::SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitCount)
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    if (!mExclusive)
        return DDERR_NOEXCLUSIVEMODE;
    if (Failed(s.faults.displayMode))
        return s.faults.displayMode;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return DDERR_INVALIDMODE;
    if (bitCount != 16 && bitCount != 24 && bitCount != 32)
        return DDERR_INVALIDMODE;
    // An empty list accepts every size within the limits; otherwise width, height and depth must
    // all match one entry.
    if (!s.config.modes.empty()) {
        bool found = false;
        for (const DDrawConfig::Mode& m : s.config.modes)
            found |= m.width == width && m.height == height && m.bitCount == bitCount;
        if (!found)
            return DDERR_INVALIDMODE;
    }
    s.modeSet = true;
    s.modeWidth = width;
    s.modeHeight = height;
    // For 16 and 32 bits the channel layout comes from the settings; 24 bits has just the one.
    s.modeFormat = bitCount == 16   ? s.config.format16
                   : bitCount == 24 ? ddformat::R8G8B8
                                    : s.config.format32;
    return DD_OK;
}

HRESULT DirectDraw::RestoreDisplayMode()
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    // Reports success even when another instance owns the mode, in which case nothing changes.
    if (!s.exclusiveOwner || s.exclusiveOwner == this)
        s.modeSet = false;
    return DD_OK;
}

HRESULT DirectDraw::GetDisplayMode(DDSurfaceDesc* desc) const
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    if (!desc)
        return DDERR_INVALIDPARAMS;
    *desc = DDSurfaceDesc{};
    desc->flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_PITCH;
    ModeOf(s, desc->width, desc->height, desc->pixelFormat);
    // The row size in bytes rounded up to 4: 1366 pixels at 24 bits are 4098 bytes, giving a pitch
    // of 4100.
    desc->pitch = int32_t((desc->width * ((desc->pixelFormat.bitCount + 7) / 8) + 3) & ~3u);
    desc->refreshRate = s.config.refreshRate;
    return DD_OK;
}

HRESULT DirectDraw::CreateSurface(const DDSurfaceDesc* desc, DirectDrawSurface** out)
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!desc || !(desc->flags & DDSD_CAPS))
        return DDERR_INVALIDPARAMS;
    if (!mCooperative)
        return DDERR_NOCOOPERATIVELEVELSET;
    // Runs ahead of the caps and size checks, so an injected failure hides errors those would
    // report.
    if (s.faults.createSurface) {
        HRESULT hr = s.faults.createSurface(*desc);
        if (Failed(hr))
            return hr;
    }
    uint32_t caps = desc->caps;
    if ((caps & DDSCAPS_VIDEOMEMORY) && (caps & DDSCAPS_SYSTEMMEMORY))
        return DDERR_INVALIDCAPS;

    uint32_t width, height;
    DDPixelFormat format;
    uint32_t backBuffers = 0;
    if (caps & DDSCAPS_PRIMARYSURFACE) {
        if (s.primary)
            return kPrimaryExists;
        // The primary takes its size and format from the current mode, so a caller may not name
        // them.
        if (desc->flags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT))
            return DDERR_INVALIDPARAMS;
        if (caps & DDSCAPS_FLIP) {
            if (!(caps & DDSCAPS_COMPLEX) || !(desc->flags & DDSD_BACKBUFFERCOUNT) ||
                desc->backBufferCount == 0)
                return DDERR_INVALIDCAPS;
            if (!mExclusive)
                return DDERR_NOEXCLUSIVEMODE;
            backBuffers = desc->backBufferCount;
        }
        ModeOf(s, width, height, format);
        // The primary always counts as video memory, even if system memory was asked for, and can
        // therefore fail below for lack of it.
        caps = (caps & ~DDSCAPS_SYSTEMMEMORY) | DDSCAPS_VIDEOMEMORY;
        if (backBuffers)
            caps |= DDSCAPS_FRONTBUFFER;
    } else {
        if ((desc->flags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT))
            return DDERR_INVALIDPARAMS;
        width = desc->width;
        height = desc->height;
        if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
            return DDERR_INVALIDPARAMS;
        uint32_t w, h;
        ModeOf(s, w, h, format);
        // Without this flag the surface uses the format of the current mode, found by the ModeOf
        // call above.
        if (desc->flags & DDSD_PIXELFORMAT) {
            if (!OfferedFormat(desc->pixelFormat))
                return DDERR_INVALIDPIXELFORMAT;
            format = desc->pixelFormat;
        }
    }

    // Covers the whole chain, so it is created completely or not at all. A 16384 by 16384 front
    // with three backs at 32 bits needs 2^32 bytes, one more than 32 bits can hold, hence the
    // 64-bit product.
    const uint64_t bytes = uint64_t((width * ((format.bitCount + 7) / 8) + 3) & ~3u) * height *
                           (1 + backBuffers);
    // Settings can be lowered below what live surfaces already use, so the difference is held at 0
    // instead of wrapping round.
    const uint64_t freeVideo =
        s.config.videoMemory > s.usedVideo ? s.config.videoMemory - s.usedVideo : 0;
    // With no placement asked for, video memory is preferred and system memory is the fallback. An
    // explicit request for video memory gets no fallback and fails in the next check.
    if (!(caps & (DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY)))
        caps |= bytes <= freeVideo ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
    if ((caps & DDSCAPS_VIDEOMEMORY) && bytes > freeVideo)
        return DDERR_OUTOFVIDEOMEMORY;

    auto* surface = new DirectDrawSurface(width, height, format, caps);
    if (caps & DDSCAPS_VIDEOMEMORY) {
        // Each member carries its own share, as each is destroyed on its own. A 640 by 480 chain
        // at 16 bits with two backs needs 1843200 bytes, 614400 for each surface.
        surface->mVideoBytes = bytes / (1 + backBuffers);
        s.usedVideo += surface->mVideoBytes;
    }
    s.surfaces.insert(surface);
    const uint32_t chainCaps =
        (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | DDSCAPS_BACKBUFFER;
    for (uint32_t i = 0; i < backBuffers; ++i) {
        auto* back = new DirectDrawSurface(width, height, format, chainCaps);
        back->mVideoBytes = surface->mVideoBytes;
        s.usedVideo += back->mVideoBytes;
        back->mFront = surface;
        s.surfaces.insert(back);
        // The front keeps the creation reference and drops it in its destructor.
        surface->mBackBuffers.push_back(back);
    }
    // Registered only after every check has passed, so a failed call does not block the next
    // attempt to create a primary.
    if (caps & DDSCAPS_PRIMARYSURFACE)
        s.primary = surface;
    *out = surface;
    return DD_OK;
}

HRESULT DirectDraw::CreateClipper(uint32_t, DirectDrawClipper** out)
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (Failed(s.faults.clipper))
        return s.faults.clipper;
    *out = new DirectDrawClipper;
    return DD_OK;
}

HRESULT DirectDraw::CreatePalette(uint32_t, const uint32_t* entries, DirectDrawPalette** out)
{
    if (!out || !entries)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    {
        AdapterState& s = State();
        std::lock_guard lock(s.mutex);
        if (Failed(s.faults.createPalette))
            return s.faults.createPalette;
    }
    *out = new DirectDrawPalette(entries);
    return DD_OK;
}

HRESULT DirectDraw::GetMonitorFrequency(uint32_t* hz) const
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    if (!hz)
        return DDERR_INVALIDPARAMS;
    if (Failed(s.faults.monitorFrequency))
        return s.faults.monitorFrequency;
    *hz = s.config.refreshRate;
    return DD_OK;
}

HRESULT DirectDraw::GetAvailableVidMem(uint32_t, uint32_t* total, uint32_t* free) const
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    // Either output may be null if the caller wants only the other.
    if (total)
        *total = s.config.videoMemory;
    if (free)
        *free = uint32_t(s.config.videoMemory > s.usedVideo ? s.config.videoMemory - s.usedVideo
                                                            : 0);
    return DD_OK;
}

namespace {

// The emulated beam: the visible lines take 95 % of each refresh period.
int64_t PeriodMicros(uint32_t hz) { return 1000000 / std::max<uint32_t>(hz, 1); }

int64_t NowMicros()
{
    // The steady clock does not jump when the system time is changed, so the beam moves on evenly.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A clock from the settings replaces real time, which lets the caller place the beam exactly.
int64_t BeamMicros(AdapterState& s) { return s.config.beamClock ? s.config.beamClock() : NowMicros(); }

} // namespace

HRESULT DirectDraw::GetScanLine(uint32_t* line) const
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    if (!line)
        return DDERR_INVALIDPARAMS;
    if (Failed(s.faults.scanLine))
        return s.faults.scanLine;
    uint32_t w, h;
    DDPixelFormat f;
    ModeOf(s, w, h, f);
    const int64_t period = PeriodMicros(s.config.refreshRate);
    const int64_t visible = period * 95 / 100;
    const int64_t at = BeamMicros(s) % period;
    if (at >= visible)
        return DDERR_VERTICALBLANKINPROGRESS;
    *line = uint32_t(at * h / visible);
    return DD_OK;
}

HRESULT DirectDraw::WaitForVerticalBlank(uint32_t)
{
    int64_t wait;
    std::function<void(int64_t)> sleep;
    {
        AdapterState& s = State();
        std::lock_guard lock(s.mutex);
        const int64_t period = PeriodMicros(s.config.refreshRate);
        // Time left until the visible part ends. At 7916 of 15832 microseconds that is another
        // 7916; inside the blank it is zero or negative and the call returns at once.
        wait = period * 95 / 100 - BeamMicros(s) % period;
        // Copied so that the wait happens after the mutex is released. Sleeping with it held would
        // stop all other adapter calls for up to a frame.
        sleep = s.config.beamSleep;
    }
    if (wait > 0) {
        if (sleep)
            sleep(wait);
        else
            std::this_thread::sleep_for(std::chrono::microseconds(wait));
    }
    return DD_OK;
}

HRESULT DirectDraw::FlipToGDISurface() { return DD_OK; }

HRESULT DirectDraw::GetDeviceIdentifier(DDAdapterIdentity* identity, uint32_t) const
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    if (!identity)
        return DDERR_INVALIDPARAMS;
    *identity = s.config.identity;
    if (!identity->driver[0]) {
        // readlink adds no terminator, so one byte is kept free for it. On failure it returns -1,
        // and the line below then stores an empty string.
        const ssize_t n = readlink("/proc/self/exe", identity->driver, sizeof(identity->driver) - 1);
        identity->driver[n > 0 ? n : 0] = '\0';
    }
    return DD_OK;
}

HRESULT DirectDraw::QueryInterface(DirectDraw** out)
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (Failed(s.faults.queryInterface))
        return s.faults.queryInterface;
    AddRef();
    *out = this;
    return DD_OK;
}

HRESULT DirectDrawCreate(const void*, DirectDraw** out)
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (Failed(s.faults.create))
        return s.faults.create;
    *out = new DirectDraw;
    return DD_OK;
}

HRESULT DirectDrawCreateEx(const void*, DirectDraw** out)
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (Failed(s.faults.createEx))
        return s.faults.createEx;
    *out = new DirectDraw;
    return DD_OK;
}

DDrawLibrary LoadDDrawLibrary()
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    DDrawLibrary lib;
    // An entry point that is switched off keeps the default value from DDrawLibrary.
    if (s.config.haveCreate)
        lib.create = &DirectDrawCreate;
    if (s.config.haveCreateEx)
        lib.createEx = &DirectDrawCreateEx;
    return lib;
}

// ---- Adapter ----

void DDrawAdapter::Reset()
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    // Restores settings, failures, observer and mode only. The surface set, used memory, primary
    // and exclusive owner describe objects that may still be alive, and their destructors keep
    // those up to date.
    s.config = DDrawConfig{};
    s.faults = DDrawFaults{};
    s.observer = nullptr;
    s.modeSet = false;
}

// The reference stays valid across Reset, which assigns to the same object.
DDrawConfig& DDrawAdapter::Config() { return State().config; }
DDrawFaults& DDrawAdapter::Faults() { return State().faults; }

void DDrawAdapter::LoseAllSurfaces()
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    // Back buffers and system memory surfaces are in the set as well, so they are lost too.
    for (DirectDrawSurface* surface : s.surfaces)
        surface->mLost = true;
}

void DDrawAdapter::SetPrimaryObserver(PrimaryObserver* observer)
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    // The pointer is not owned; the observer must stay alive until it is replaced, cleared with
    // null or dropped by Reset.
    s.observer = observer;
}

size_t DDrawAdapter::LiveSurfaces()
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    return s.surfaces.size();
}

uint32_t DDrawAdapter::FreeVideoMemory()
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    return uint32_t(s.config.videoMemory > s.usedVideo ? s.config.videoMemory - s.usedVideo : 0);
}

void DDrawAdapter::CurrentMode(uint32_t& width, uint32_t& height, DDPixelFormat& format)
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    ModeOf(s, width, height, format);
}

bool DDrawAdapter::IsModeChanged()
{
    AdapterState& s = State();
    std::lock_guard lock(s.mutex);
    // Tells whether a mode is set, not whether it differs: a mode equal to the desktop also gives
    // true.
    return s.modeSet;
}

void DDrawAdapter::NotifyPrimary(DirectDrawSurface* surface, const DDRect& area)
{
    PrimaryObserver* observer;
    {
        AdapterState& s = State();
        std::lock_guard lock(s.mutex);
        // Copied under the mutex but called after its release, so an observer may wait for a
        // thread that itself needs the adapter.
        observer = s.observer;
    }
    if (observer)
        observer->PrimaryChanged(*surface, area);
}

} // namespace plat
