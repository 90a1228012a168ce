/*
 * Brings up a DirectDraw display in a window or full screen, keeps the surfaces that drawing goes
 * through, and tears it all down again. Init releases the earlier state, creates the DirectDraw
 * object, settles sizes and aspect, makes the surfaces, then derives channel layout and lookup
 * tables from the primary's pixel format before Direct3D starts. Later steps depend on earlier
 * ones, so their order matters. The lock comes from the host and guards the image set and the
 * surfaces; methods holding it call others that take it again, so it must be recursive.
 */
#include "display/DDInterface.h"

#include <algorithm>
#include <cstring>

#include "display/DisplayHost.h"
#include "files/DebugPrintf.h"
#include "display/D3DTester.h"
#include "display/DDImage.h"
#include "display/DirectXErrors.h"
#include "graphics/Graphics.h"
#include "platform/Window.h"

namespace Vrim {

using namespace plat;

std::atomic<bool> gD3DSceneFailed{false};
// Set by CreateSurface whenever it reads the primary's format: true if the masks rise from blue
// over green to red, as with 0xFF, 0xFF00 and 0xFF0000.
std::atomic<bool> SurfaceRgbOrder{false};
DisplayHost* gDisplayHost = nullptr;

namespace {

constexpr HRESULT kNotInitialised = MakeResult(0x800401F0u);

// 0x7E0 gives 5. An empty mask gives 0, just like a mask that starts at bit 0, so InitImpl tests
// for zero before it calls.
int LowestBit(uint32_t mask)
{
    for (int i = 0; i < 32; ++i)
        if (mask & (1u << i))
            return i;
    return 0;
}

// The largest k with shift + k - 1 < 32 whose top bit position still holds a mask bit above.
int BitCountFrom(uint32_t mask, int shift)
{
    // 0x7E0 with shift 5 counts 6: bit 10 still holds something and bit 11 does not. The distance
    // to the highest set bit is what counts, so a gap inside the mask would be included.
    int bits = 0;
    for (int k = 1; shift + k - 1 < 32; ++k)
        if ((mask >> (shift + k - 1)) != 0)
            bits = k;
    return bits;
}

// Indexed by the sum of two channel values, each 0 to n, hence 2n + 1 entries. Five bits give n =
// 31 and 63 entries, and 25 + 12 = 37 reads 31. The caller owns the array and frees it with
// delete[].
int32_t* MakeSaturation(int bits)
{
    const int32_t n = int32_t((1u << bits) - 1);
    int32_t* table = new int32_t[size_t(2 * n + 1)];
    for (int32_t i = 0; i <= 2 * n; ++i)
        table[i] = i < n ? i : n;
    return table;
}

template <typename T>
void ReleaseObject(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace

DDInterface::DDInterface(DisplayHost* app)
    : mApp(app), mCritSect(app->GetImageLock()), mLibrary(LoadDDrawLibrary())
{
    mHasDirectDraw = mLibrary.create || mLibrary.createEx;
    // Drawing contexts learn from the display whether they draw through Direct3D.
    Graphics::SetAccelerated3DTest([](Image* image) {
        // The cast gives null for images that are not display images, and those answer false. The
        // lambda captures nothing, so it does not depend on this display staying alive.
        const DDImage* surfaceImage = dynamic_cast<DDImage*>(image);
        return surfaceImage && surfaceImage->IsDrawSurface3D();
    });
}


DDInterface::~DDInterface()
{
    // ReleaseAll leaves the tables alone, so they are freed here; between two Inits BuildTables
    // replaces them.
    delete[] mRedSaturate;
    delete[] mGreenSaturate;
    delete[] mBlueSaturate;
    mRedSaturate = mGreenSaturate = mBlueSaturate = nullptr;
    {
        // Images that outlive the display keep their pixels and forget it.
        std::lock_guard lock(mCritSect);
        // Walks a copy, so the loop stays valid even if an image takes itself out of mImages while
        // its surface is released. Each image lets go of its surface while it still points to this
        // display.
        const std::set<DDImage*> images = mImages;
        for (DDImage* image : images) {
            image->ReleaseSurface();
            image->mDDInterface = nullptr;
        }
        mImages.clear();
    }
    ReleaseAll();
}

// True means failure. The text is written only then, so after a success mErrorString still holds
// the last error.
bool DDInterface::CheckResult(HRESULT result, const char* context)
{
    if (result >= 0)
        return false;
    mErrorString = std::string(context) + ": " + GetDirectXErrorName(result);
    return true;
}

std::string DDInterface::ResultText(int result)
{
    // The result code is the index, so the texts must keep the order of the codes. Anything out of
    // range reads RESULT_UNKNOWN.
    static const char* const kTexts[] = {
        "RESULT_OK",           "RESULT_FAIL",           "RESULT_DD_CREATE_FAIL",
        "RESULT_SURFACE_FAIL", "RESULT_EXCLUSIVE_FAIL", "RESULT_DISPCHANGE_FAIL",
        "RESULT_INVALID_COLORDEPTH",
    };
    if (result < 0 || result >= int(std::size(kTexts)))
        return "RESULT_UNKNOWN";
    return kTexts[result];
}

// Goes from users to owners: the renderer first, then each image before the surface it wraps, and
// the DirectDraw objects last. Pointers are cleared on the way, so it can run on a half-built
// display or twice in a row. InitImpl relies on this to clean up after a failed attempt.
void DDInterface::ReleaseAll()
{
    std::lock_guard lock(mCritSect);
    mInitialized = false;
    if (mD3D)
        mD3D->ReleaseAll();
    delete mOldCursorAreaImage;
    mOldCursorAreaImage = nullptr;
    delete mNewCursorAreaImage;
    mNewCursorAreaImage = nullptr;
    ReleaseObject(mOldCursorArea);
    ReleaseObject(mNewCursorArea);
    delete mScreenImage;
    mScreenImage = nullptr;
    ReleaseObject(mDrawSurface);
    ReleaseObject(mSecondarySurface);
    ReleaseObject(mPrimarySurface);
    if (mDD) {
        // This still needs the window of the earlier Init, which is why InitImpl releases before
        // it stores a new mWindow.
        mDD->SetCooperativeLevel(mWindow, DDSCL_NORMAL);
        ReleaseObject(mDD);
    }
    ReleaseObject(mDD7);
}

HRESULT DDInterface::CreateSurface(DDSurfaceDesc* desc, DirectDrawSurface** out)
{
    std::lock_guard lock(mCritSect);
    *out = nullptr;
    HRESULT hr;
    if (mDD7) {
        DirectDrawSurface* surface7 = nullptr;
        hr = mDD7->CreateSurface(desc, &surface7);
        // The newer surface is exchanged for the older interface. QueryInterface adds its own
        // reference, so the first one is released and the caller ends up owning just the one in
        // *out.
        if (Succeeded(hr)) {
            hr = surface7->QueryInterface(out);
            surface7->Release();
        }
    } else if (mDD) {
        hr = mDD->CreateSurface(desc, out);
    } else {
        hr = kNotInitialised;
    }
    if (Failed(hr))
        return hr;

    // Until a primary exists, only a surface that is itself the primary gets the format check.
    // Afterwards each successful creation reads the primary's format again.
    DirectDrawSurface* primary = mPrimarySurface ? mPrimarySurface
                                 : ((*out)->Caps() & DDSCAPS_PRIMARYSURFACE) ? *out
                                                                               : nullptr;
    if (primary) {
        DDPixelFormat format;
        primary->GetPixelFormat(&format);
        SurfaceRgbOrder = format.blueMask < format.greenMask && format.greenMask < format.redMask;
        // The new surface is released before the error returns, so the caller has nothing to free.
        // Windowed Init turns this code into RESULT_INVALID_COLORDEPTH; full screen reports
        // RESULT_SURFACE_FAIL.
        if (format.bitCount != 16 && format.bitCount != 32) {
            (*out)->Release();
            *out = nullptr;
            return DDERR_INVALIDPIXELFORMAT;
        }
    }
    return hr;
}

void DDInterface::ClearSurface(DirectDrawSurface* surface)
{
    if (!surface)
        return;
    DDSurfaceDesc desc;
    if (Failed(surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY)))
        return;
    auto* row = static_cast<uint8_t*>(desc.surface);
    // Clears only the visible part of a row, 1280 bytes for 640 pixels at 16 bits, and moves on by
    // the pitch, which may be larger.
    const size_t bytes = size_t(desc.width) * (desc.pixelFormat.bitCount / 8);
    for (uint32_t y = 0; y < desc.height; ++y, row += desc.pitch)
        std::memset(row, 0, bytes);
    surface->Unlock();
}

void DDInterface::SetDrawToVideoMemory(bool on)
{
    std::lock_guard lock(mCritSect);
    mDrawToVideoMemory = on;
    // Full screen already has the attached back buffer here; a window gets its secondary surface
    // now. If that fails, drawing falls back to mDrawSurface.
    if (!mSecondarySurface) {
        DDSurfaceDesc desc;
        desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        desc.width = uint32_t(mWidth);
        desc.height = uint32_t(mHeight);
        desc.caps = DDSCAPS_VIDEOMEMORY;
        if (Failed(CreateSurface(&desc, &mSecondarySurface)))
            mDrawToVideoMemory = false;
    }
    // The screen image is replaced on each call, so a pointer to the old one must not be kept
    // across it.
    delete mScreenImage;
    mScreenImage = new DDImage(this);
    mScreenImage->SetSurface(mDrawToVideoMemory ? mSecondarySurface : mDrawSurface);
    mScreenImage->mNoReadBack = mDrawToVideoMemory;
    mScreenImage->mWantVideoMemory = mDrawToVideoMemory;
    mScreenImage->ForceAlphaFlags(false, false);
}

void DDInterface::AddImage(DDImage* image)
{
    std::lock_guard lock(mCritSect);
    mImages.insert(image);
}

void DDInterface::RemoveImage(DDImage* image)
{
    std::lock_guard lock(mCritSect);
    mImages.erase(image);
}

void DDInterface::RemoveImageTextures(MemoryImage* image)
{
    if (mD3D)
        mD3D->RemoveImage(image);
}

bool DDInterface::RunD3DTest(void* window)
{
    // The test runs once per display: mTester stays set, and a later Init keeps the mIs3D found
    // the first time.
    if (mTester || (!mWant3D && !mAskTest3D))
        return false;
    mTester = std::make_unique<D3DTester>(mApp);
    // A negative size from the host would turn into a huge unsigned requirement, so it is raised
    // to zero.
    mTester->mMinVidMemory = uint32_t(std::max(mApp->GetMinVidMemory3D(), 0));
    mTester->mRecVidMemory = uint32_t(std::max(mApp->GetRecommendedVidMemory3D(), 0));
    mTester->Run(static_cast<Window*>(window), mDD7);
    const bool failed = !mTester->mFailureText.empty();
    const bool warned = !mTester->mWarningText.empty();
    // Direct3D is switched on only if it was wanted and the test had no complaint. A failure
    // switches it off; a warning does so only when the result is fresh, while a cached one leaves
    // mIs3D as it was.
    if (mWant3D && !failed && !warned)
        mIs3D = true;
    if (failed || (mTester->mNotCached && warned))
        mIs3D = false;
    return true;
}

void DDInterface::RestoreDisplayMode()
{
    std::lock_guard lock(mCritSect);
    if (mDD)
        mDD->RestoreDisplayMode();
}

HRESULT DDInterface::CreateClipperFor(const char* context)
{
    DirectDrawClipper* clipper = nullptr;
    HRESULT hr = mDD->CreateClipper(0, &clipper);
    if (CheckResult(hr, context))
        return hr;
    // A window that cannot be attached is not treated as an error; the primary simply gets no
    // clipper. The surface keeps its own reference, so the local one is released either way.
    if (Succeeded(clipper->SetHWnd(0, mWindow)))
        mPrimarySurface->SetClipper(clipper);
    clipper->Release();
    return DD_OK;
}

int DDInterface::Init(void* window, bool windowed)
{
    std::lock_guard lock(mCritSect);
    return InitImpl(window, windowed);
}

int DDInterface::InitImpl(void* window, bool windowed)
{
    mInitialized = false;
    ReleaseAll();

    // Failure of the older entry point is remembered here and reported only after the sizes and
    // aspects are stored. The check further down must stay ahead of the first direct use of mDD.
    HRESULT oldCreate = DD_OK;
    if (mLibrary.createEx) {
        if (CheckResult(mLibrary.createEx(nullptr, &mDD7), "DirectDrawCreateEx"))
            return RESULT_DD_CREATE_FAIL;
        if (CheckResult(mDD7->QueryInterface(&mDD), "QueryrInterface IID_IDirectDraw"))
            return RESULT_DD_CREATE_FAIL;
    } else if (mLibrary.create) {
        oldCreate = mLibrary.create(nullptr, &mDD);
    } else {
        return RESULT_DD_CREATE_FAIL;
    }

    // Must come after mDD7 is created, which the tester receives, and before mIs3D decides the
    // surface caps below.
    RunD3DTest(window);

    mWindow = static_cast<Window*>(window);
    // Sizes start again from the game's own values, because the widescreen branches below
    // overwrite them and a second Init would otherwise widen an already widened size.
    mWidth = mApp->GetGameWidth();
    mHeight = mApp->GetGameHeight();
    mAspect.Set(mWidth, mHeight);
    {
        uint32_t w, h;
        DDPixelFormat f;
        DDrawAdapter::CurrentMode(w, h, f);
        mDesktopWidth = int32_t(w);
        mDesktopHeight = int32_t(h);
    }
    mDesktopAspect.Set(mDesktopWidth, mDesktopHeight);
    mDisplayWidth = mWidth;
    mDisplayHeight = mHeight;
    mDisplayAspect = mAspect;
    mPresentationRect = Rect(0, 0, mWidth, mHeight);
    mIsWidescreen = false;
    mColorDepth = mApp->GetGameColorDepth();
    mIsWindowed = windowed;

    // unsigned long for %lu: the sizes are 32-bit, the format's argument is 64-bit here.
    DebugPrintf("Application requests %4lu x %4lu [%2d:%2d]\n", (unsigned long)mWidth,
                (unsigned long)mHeight, mAspect.mNumerator, mAspect.mDenominator);

    if (mLibrary.createEx == nullptr && CheckResult(oldCreate, "DirectDrawCreate"))
        return RESULT_DD_CREATE_FAIL;

    const uint32_t caps3D = mIs3D ? DDSCAPS_3DDEVICE : 0;
    // Reads mWidth when called, so both branches call it after the aspect is settled. With
    // Direct3D the surface is a render target in video memory, otherwise it lies in system memory.
    auto createDrawSurface = [&](const char* context) {
        DDSurfaceDesc desc;
        desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        desc.width = uint32_t(mWidth);
        desc.height = uint32_t(mHeight);
        desc.caps = mIs3D ? DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY
                          : DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        return !CheckResult(CreateSurface(&desc, &mDrawSurface), context);
    };

    if (windowed) {
        DebugPrintf("Hack aspect is                   [%2d:%2d]\n", mForcedAspect.mNumerator,
                    mForcedAspect.mDenominator);
        // A 640 x 480 game forced to 16:9 gets a window 16 * 480 / 9 = 853 wide, moved left by 106
        // to keep its centre. Stretched, the game draws at 853; otherwise its 640 columns sit at x
        // 106.
        if (mForceAspect && mAspect.IsLess(mForcedAspect)) {
            mIsWidescreen = true;
            mDisplayWidth = mForcedAspect.mNumerator * mHeight / mForcedAspect.mDenominator;
            mDisplayHeight = mHeight;
            mDisplayAspect = mForcedAspect;
            if (mWindow) {
                int x = 0, y = 0;
                mWindow->GetPosition(x, y);
                x -= (mDisplayWidth - mWidth) / 2;
                y -= (mDisplayHeight - mHeight) / 2;
                const FrameExtents frame = mWindow->Frame();
                // Keeps the outer frame on the screen: with x 3 and a left frame of 8 the client
                // area starts at 8.
                mWindow->SetPosition(std::max(x - frame.left, 0) + frame.left,
                                     std::max(y - frame.top, 0) + frame.top);
                mWindow->SetSize(mDisplayWidth, mDisplayHeight);
            }
            if (mStretchToWide) {
                mWidth = mDisplayWidth;
                mAspect = mDisplayAspect;
                mPresentationRect = Rect(0, 0, mDisplayWidth, mDisplayHeight);
            } else {
                mPresentationRect = Rect((mDisplayWidth - mWidth) / 2, 0, mWidth, mHeight);
            }
        }
        DebugPrintf("Window is            %4lu x %4lu [%2d:%2d]\n", (unsigned long)mDisplayWidth,
                    (unsigned long)mDisplayHeight, mDisplayAspect.mNumerator,
                    mDisplayAspect.mDenominator);

        mDD->SetCooperativeLevel(mWindow, DDSCL_NORMAL);

        DDSurfaceDesc desc;
        desc.flags = DDSD_CAPS;
        desc.caps = DDSCAPS_PRIMARYSURFACE | caps3D;
        HRESULT hr = CreateSurface(&desc, &mPrimarySurface);
        if (hr == DDERR_INVALIDPIXELFORMAT)
            return RESULT_INVALID_COLORDEPTH;
        if (CheckResult(hr, "CreateSurface Windowed Primary"))
            return RESULT_SURFACE_FAIL;
        if (!createDrawSurface("CreateSurface Windowed DrawSurface"))
            return RESULT_SURFACE_FAIL;
        if (Failed(CreateClipperFor("CreateClipper Windowed")))
            return RESULT_FAIL;
    } else {
        DebugPrintf("Desktop is           %4lu x %4lu [%2d:%2d]\n", (unsigned long)mDesktopWidth,
                    (unsigned long)mDesktopHeight, mDesktopAspect.mNumerator,
                    mDesktopAspect.mDenominator);
        // On a 1920 x 1080 desktop a 640 x 480 game is either stretched, drawing 853 wide, or
        // shown 640 * 1080 / 480 = 1440 wide at x 240. mAltVideoInit puts the stretched case back
        // to the game's own size.
        if (mIs3D && mAspect.IsLess(mDesktopAspect)) {
            mIsWidescreen = true;
            mDisplayWidth = mDesktopWidth;
            mDisplayHeight = mDesktopHeight;
            mDisplayAspect = mDesktopAspect;
            if (mStretchToWide) {
                mAspect = mDesktopAspect;
                mWidth = mDesktopAspect.mNumerator * mHeight / mDesktopAspect.mDenominator;
                if (mAltVideoInit) {
                    mDisplayWidth = mApp->GetGameWidth();
                    mDisplayHeight = mApp->GetGameHeight();
                    mWidth = mApp->GetGameWidth();
                }
                mPresentationRect = Rect(0, 0, mDisplayWidth, mDisplayHeight);
            } else {
                const int32_t w = mWidth * mDesktopHeight / mHeight;
                mPresentationRect = Rect((mDesktopWidth - w) / 2, 0, w, mDesktopHeight);
            }
        }
        DebugPrintf("Display is           %4lu x %4lu [%2d:%2d]\n", (unsigned long)mDisplayWidth,
                    (unsigned long)mDisplayHeight, mDisplayAspect.mNumerator,
                    mDisplayAspect.mDenominator);

        // DirectDraw needs exclusive mode before it lets the display mode change, so these two
        // calls cannot be swapped.
        if (CheckResult(mDD->SetCooperativeLevel(mWindow, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
                        "SetCooperativeLevel FullScreen"))
            return RESULT_EXCLUSIVE_FAIL;
        const HRESULT mode =
            mAltVideoInit
                ? mDD->SetDisplayMode(uint32_t(mApp->GetGameWidth()), uint32_t(mApp->GetGameHeight()),
                                      uint32_t(mColorDepth))
                : mDD->SetDisplayMode(uint32_t(mDisplayWidth), uint32_t(mDisplayHeight),
                                      uint32_t(mColorDepth));
        if (CheckResult(mode, "SetDisplayMode FullScreen"))
            return RESULT_DISPCHANGE_FAIL;

        DDSurfaceDesc desc;
        desc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.backBufferCount = 1;
        desc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | caps3D;
        if (CheckResult(CreateSurface(&desc, &mPrimarySurface), "CreateSurface FullScreen Primary"))
            return RESULT_SURFACE_FAIL;
        if (CheckResult(mPrimarySurface->GetAttachedSurface(DDSCAPS_BACKBUFFER, &mSecondarySurface),
                        "GetAttachedSurface"))
            return RESULT_SURFACE_FAIL;
        // The bars beside the picture lie outside the presentation rect. Both buffers are cleared,
        // since flipping shows either one.
        if (mIsWidescreen) {
            ClearSurface(mPrimarySurface);
            ClearSurface(mSecondarySurface);
        }
        if (!createDrawSurface("CreateSurface FullScreen DrawSurface"))
            return RESULT_SURFACE_FAIL;
        if (Failed(CreateClipperFor("CreateClipper FullScreen")))
            return RESULT_FAIL;
        if (!mApp->IsPageFlippingAllowed())
            mDD->FlipToGDISurface();
    }

    DebugPrintf("Draw buffer is       %4lu x %4lu [%2d:%2d]\n", (unsigned long)mWidth,
                (unsigned long)mHeight, mAspect.mNumerator, mAspect.mDenominator);

    uint32_t hz = 0;
    const HRESULT frequency = mDD->GetMonitorFrequency(&hz);
    // The rate is held between 60 and 100, which gives 16 to 10 milliseconds per frame and keeps a
    // zero rate out of the division. Whenever the value is replaced, the host is told.
    if (Failed(frequency) || hz < 60) {
        hz = 60;
        mApp->NoteVSyncBroken();
    } else if (hz > 100) {
        hz = 100;
        mApp->NoteVSyncBroken();
    }
    mRefreshRate = int32_t(hz);
    mMillisecondsPerFrame = int32_t(1000u / hz);

    auto createCursorArea = [&](DirectDrawSurface*& surface, DDImage*& image,
                                const char* context) {
        DDSurfaceDesc desc;
        desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        desc.width = uint32_t(mCursorAreaWidth);
        desc.height = uint32_t(mCursorAreaHeight);
        desc.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        if (CheckResult(CreateSurface(&desc, &surface), context))
            return false;
        image = new DDImage(this);
        image->SetSurface(surface);
        image->ForceAlphaFlags(false, false);
        return true;
    };
    if (!createCursorArea(mOldCursorArea, mOldCursorAreaImage, "CreateSurface OldCursorArea"))
        return RESULT_SURFACE_FAIL;
    if (!createCursorArea(mNewCursorArea, mNewCursorAreaImage, "CreateSurface NewCursorArea"))
        return RESULT_SURFACE_FAIL;

    DDSurfaceDesc primaryDesc;
    mPrimarySurface->GetSurfaceDesc(&primaryDesc);
    const DDPixelFormat& pf = primaryDesc.pixelFormat;
    if (pf.bitCount != 16 && pf.bitCount != 32)
        return RESULT_INVALID_COLORDEPTH;
    mBitCount = int32_t(pf.bitCount);
    mRedMask = pf.redMask;
    mGreenMask = pf.greenMask;
    mBlueMask = pf.blueMask;
    // For red 0xF800 this gives shift 11 and 5 bits. A channel with an empty mask keeps the shift
    // and bit count it had.
    if (mRedMask) {
        mRedShift = LowestBit(mRedMask);
        mRedBits = BitCountFrom(mRedMask, mRedShift);
    }
    if (mGreenMask) {
        mGreenShift = LowestBit(mGreenMask);
        mGreenBits = BitCountFrom(mGreenMask, mGreenShift);
    }
    if (mBlueMask) {
        mBlueShift = LowestBit(mBlueMask);
        mBlueBits = BitCountFrom(mBlueMask, mBlueShift);
    }

    // The tables need the bit counts just found, and the screen image needs the surfaces, so both
    // steps wait until here.
    BuildTables();
    SetDrawToVideoMemory(mDrawToVideoMemory);

    // The renderer comes last because it is handed this display with surfaces and masks in place.
    // If it fails, they stay until the next ReleaseAll, and mInitialized stays false.
    if (mIs3D && !mD3D->InitFromDisplay(*this)) {
        const std::string& why = mD3D->ErrorText();
        mErrorString = "3D init error: " + (why.empty() ? std::string("Direct3D is not available") : why);
        return RESULT_3D_FAIL;
    }

    mInitialized = true;
    return RESULT_OK;
}

void DDInterface::BuildTables()
{
    delete[] mRedSaturate;
    delete[] mGreenSaturate;
    delete[] mBlueSaturate;
    mRedSaturate = MakeSaturation(mRedBits);
    mGreenSaturate = MakeSaturation(mGreenBits);
    mBlueSaturate = MakeSaturation(mBlueBits);
    for (uint32_t i = 0; i < 256; ++i) {
        // Maps an 8-bit component to its place in the pixel. For 128 and red 0xF800 the division
        // gives 0x7C7C, and the mask leaves 0x7800, level 15; 255 gives the full mask. The product
        // must be unsigned: 255 * 0xFF0000 does not fit a signed 32-bit value.
        mRedTable[i] = int32_t((i * uint32_t(mRedMask)) / 255u & uint32_t(mRedMask));
        mGreenTable[i] = int32_t((i * uint32_t(mGreenMask)) / 255u & uint32_t(mGreenMask));
        mBlueTable[i] = int32_t((i * uint32_t(mBlueMask)) / 255u & uint32_t(mBlueMask));
    }
}

} // namespace Vrim
