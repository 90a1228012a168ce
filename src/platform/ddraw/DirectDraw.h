#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ddraw/DDrawTypes.h"

// A DirectDraw-like device over surfaces in CPU memory, the same in every back end. The display
// mode, refresh rate, video memory and adapter identity are emulated by DDrawAdapter, which
// also injects faults for tests. A presenter reads the primary surface through a PrimaryObserver.
namespace plat {

class Window;
class DirectDraw;
class DirectDrawSurface;

// Reference counted like the interfaces it stands for: made with one reference, deleted by the
// last Release.
class DDObject {
public:
    DDObject() = default;
    DDObject(const DDObject&) = delete;
    DDObject& operator=(const DDObject&) = delete;
    uint32_t AddRef();
    uint32_t Release();

protected:
    virtual ~DDObject() = default;

private:
    std::atomic<uint32_t> mRefs{1};
};

class DirectDrawClipper : public DDObject {
public:
    HRESULT SetHWnd(uint32_t flags, Window* window);
    HRESULT GetHWnd(Window** window) const;

private:
    Window* mWindow = nullptr;
};

class DirectDrawPalette : public DDObject {
public:
    explicit DirectDrawPalette(const uint32_t* entries);
    HRESULT GetEntries(uint32_t first, uint32_t count, uint32_t* out) const;
    HRESULT SetEntries(uint32_t first, uint32_t count, const uint32_t* entries);
    // Changes with every change of the entries; no two palettes or surfaces share a value.
    uint64_t Stamp() const { return mStamp; }

private:
    uint32_t mEntries[256] = {};
    uint64_t mStamp = 0;
};

// A surface's pixels opened for the system's drawing (text): 0x00RRGGBB words, the pitch counted
// in pixels, whatever the surface's own format.
struct SurfaceDC {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// Drawing recorded against surfaces and not yet done (the 3D device's scene): every call that
// reads, changes, moves or frees a surface's pixels has it done first, so that what the caller
// sees is what immediate drawing gives.
class DeferredPixelWork {
public:
    virtual void Complete() = 0;

protected:
    ~DeferredPixelWork() = default;
};

class Direct3DDevice;

class DirectDrawSurface : public DDObject {
public:
    // The whole surface when rect is null.
    HRESULT Lock(const DDRect* rect, DDSurfaceDesc* desc, uint32_t flags);
    HRESULT Unlock();
    // Busy while the surface is locked or its context is out; a lock is busy while the context is
    // out. Releasing writes the context's pixels back in the surface's format.
    [[nodiscard]] HRESULT GetDC(SurfaceDC* dc);
    HRESULT ReleaseDC(SurfaceDC* dc);
    bool IsDCOut() const { return mDCOut; }
    // Copies (stretching by nearest pixel when the sizes differ) or fills; busy while either
    // surface is locked. With a clipper the destination is clipped to the surface and the
    // clipper's window, without one it has to lie inside the surface.
    HRESULT Blt(const DDRect* destRect, DirectDrawSurface* source, const DDRect* sourceRect,
                uint32_t flags, const DDBltFx* fx);
    // Shows the next back buffer of the flip chain; the front buffer goes to the chain's end.
    HRESULT Flip(DirectDrawSurface* target, uint32_t flags);
    [[nodiscard]] HRESULT GetAttachedSurface(uint32_t caps, DirectDrawSurface** out);
    HRESULT GetSurfaceDesc(DDSurfaceDesc* desc) const;
    HRESULT GetPixelFormat(DDPixelFormat* format) const;
    HRESULT SetColorKey(uint32_t flags, const DDColorKey* key);
    HRESULT GetColorKey(uint32_t flags, DDColorKey* key) const;
    HRESULT SetClipper(DirectDrawClipper* clipper);
    HRESULT SetPalette(DirectDrawPalette* palette);
    HRESULT GetPalette(DirectDrawPalette** palette) const;
    HRESULT IsLost() const;
    HRESULT Restore();
    // The version 1 or version 7 interface of the same surface: one more reference.
    [[nodiscard]] HRESULT QueryInterface(DirectDrawSurface** out);

    // Direct reading for presenters and tests, outside the lock protocol.
    const uint8_t* Pixels() const
    {
        CompleteDeferred();
        return mPixels.data();
    }
    int32_t Pitch() const { return mPitch; }
    uint32_t Width() const { return mWidth; }
    uint32_t Height() const { return mHeight; }
    uint32_t Caps() const { return mCaps; }
    const DDPixelFormat& Format() const { return mFormat; }
    bool IsLockedNow() const { return mLocked; }
    // Changes with every change of the pixels (unlock, blit, flip, palette); no two surfaces
    // share a value.
    uint64_t Stamp() const { return mStamp; }
    bool IsPrimary() const { return (mCaps & DDSCAPS_PRIMARYSURFACE) != 0; }

private:
    friend class DirectDraw;
    friend class DDrawAdapter;
    friend class Direct3DDevice;
    DirectDrawSurface(uint32_t width, uint32_t height, const DDPixelFormat& format, uint32_t caps);
    void CompleteDeferred() const
    {
        if (DeferredPixelWork* work = mDeferred.load(std::memory_order_acquire))
            work->Complete();
    }
    // The device's own access while it records: no deferred work is done.
    HRESULT LockRecording(DDSurfaceDesc* desc);
    HRESULT UnlockRecording();
    ~DirectDrawSurface() override;
    uint32_t BytesPerPixel() const { return (mFormat.bitCount + 7) / 8; }
    bool ChainBusy() const;

    uint32_t mWidth, mHeight;
    int32_t mPitch;
    DDPixelFormat mFormat;
    uint32_t mCaps;
    uint64_t mVideoBytes = 0;
    std::vector<uint8_t> mPixels;
    uint64_t mStamp = 0;
    bool mLocked = false;
    bool mDCOut = false;
    std::vector<uint32_t> mDCPixels;
    bool mLost = false;
    bool mHasSrcKey = false;
    DDColorKey mSrcKey;
    DirectDrawClipper* mClipper = nullptr;
    DirectDrawPalette* mPalette = nullptr;
    // The front buffer holds the chain of its back buffers; each back buffer knows its front.
    std::vector<DirectDrawSurface*> mBackBuffers;
    DirectDrawSurface* mFront = nullptr;
    // Set by the device whose recorded drawing reads or writes these pixels, until it is done.
    std::atomic<DeferredPixelWork*> mDeferred{nullptr};
};

class DirectDraw : public DDObject {
public:
    HRESULT SetCooperativeLevel(Window* window, uint32_t flags);
    HRESULT SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitCount);
    HRESULT RestoreDisplayMode();
    HRESULT GetDisplayMode(DDSurfaceDesc* desc) const;
    // *out: the surface (one reference), null on failure.
    [[nodiscard]] HRESULT CreateSurface(const DDSurfaceDesc* desc, DirectDrawSurface** out);
    [[nodiscard]] HRESULT CreateClipper(uint32_t flags, DirectDrawClipper** out);
    [[nodiscard]] HRESULT CreatePalette(uint32_t flags, const uint32_t* entries, DirectDrawPalette** out);
    HRESULT GetMonitorFrequency(uint32_t* hz) const;
    HRESULT GetAvailableVidMem(uint32_t caps, uint32_t* total, uint32_t* free) const;
    HRESULT GetScanLine(uint32_t* line) const;
    HRESULT WaitForVerticalBlank(uint32_t flags);
    HRESULT FlipToGDISurface();
    HRESULT GetDeviceIdentifier(DDAdapterIdentity* identity, uint32_t flags) const;
    // The version 1 interface of a version 7 object: one more reference.
    [[nodiscard]] HRESULT QueryInterface(DirectDraw** out);

private:
    friend class DDrawAdapter;
    friend HRESULT DirectDrawCreate(const void*, DirectDraw**);
    friend HRESULT DirectDrawCreateEx(const void*, DirectDraw**);
    DirectDraw() = default;
    ~DirectDraw() override;
    bool mCooperative = false;
    bool mExclusive = false;
};

[[nodiscard]] HRESULT DirectDrawCreate(const void* guid, DirectDraw** out);
[[nodiscard]] HRESULT DirectDrawCreateEx(const void* guid, DirectDraw** out);

// The entry points of the display library; either may be missing.
struct DDrawLibrary {
    HRESULT (*create)(const void*, DirectDraw**) = nullptr;
    HRESULT (*createEx)(const void*, DirectDraw**) = nullptr;
};
[[nodiscard]] DDrawLibrary LoadDDrawLibrary();

// Told after every blit into the primary surface and every flip of its chain, on the thread that
// did it, with no surface locked: the presenter reads the primary's pixels from here.
class PrimaryObserver {
public:
    virtual ~PrimaryObserver() = default;
    virtual void PrimaryChanged(DirectDrawSurface& primary, const DDRect& area) = 0;
};

// The emulated display hardware, one per process.
struct DDrawConfig {
    bool haveCreate = true;
    bool haveCreateEx = true;
    // 0: the back end's desktop.
    uint32_t desktopWidth = 0, desktopHeight = 0;
    DDPixelFormat desktopFormat = ddformat::X8R8G8B8;
    DDPixelFormat format16 = ddformat::R5G6B5;
    DDPixelFormat format32 = ddformat::X8R8G8B8;
    uint32_t refreshRate = 60;
    uint32_t videoMemory = 64u << 20;
    // Empty: every size in 16, 24 or 32 bits is accepted.
    struct Mode {
        uint32_t width, height, bitCount;
    };
    std::vector<Mode> modes;
    DDAdapterIdentity identity;
    // The emulated beam's clock in microseconds and the vertical-blank wait's sleep; empty: the
    // steady clock and a real sleep. Tests drive the scan line with them.
    std::function<int64_t()> beamClock;
    std::function<void(int64_t micros)> beamSleep;
};

// Results to give instead of doing the call; DD_OK does the call.
struct DDrawFaults {
    HRESULT create = DD_OK;
    HRESULT createEx = DD_OK;
    HRESULT queryInterface = DD_OK;
    HRESULT cooperativeLevel = DD_OK;
    HRESULT exclusiveLevel = DD_OK;
    HRESULT displayMode = DD_OK;
    HRESULT clipper = DD_OK;
    HRESULT attachedSurface = DD_OK;
    HRESULT monitorFrequency = DD_OK;
    HRESULT flip = DD_OK;
    HRESULT createPalette = DD_OK;
    // Every lock of a texture surface.
    HRESULT lockTexture = DD_OK;
    // Every scan line reading.
    HRESULT scanLine = DD_OK;
    // Asked before every surface creation; a failure result refuses it.
    std::function<HRESULT(const DDSurfaceDesc&)> createSurface;
};

class DDrawAdapter {
public:
    // Back to the defaults: no faults, desktop mode, no observer. Live objects stay valid.
    static void Reset();
    static DDrawConfig& Config();
    static DDrawFaults& Faults();
    // Every live surface reports DDERR_SURFACELOST until restored.
    static void LoseAllSurfaces();
    static void SetPrimaryObserver(PrimaryObserver* observer);
    static size_t LiveSurfaces();
    static uint32_t FreeVideoMemory();
    // The screen's current mode (the desktop unless a full-screen mode is set).
    static void CurrentMode(uint32_t& width, uint32_t& height, DDPixelFormat& format);
    static bool IsModeChanged();

private:
    friend class DirectDraw;
    friend class DirectDrawSurface;
    static void NotifyPrimary(DirectDrawSurface* surface, const DDRect& area);
};

} // namespace plat
