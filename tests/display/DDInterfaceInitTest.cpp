// The display set-up on the emulated adapter: its decision table under injected faults, the
// error texts, the refresh clamp, the pixel-format analysis and tables, and the debug lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "platform/Debug.h"
#include "platform/d3d/Direct3D.h"

namespace {

using namespace plat;
using displaytest::DisplayTest;

// One row of the decision table: arrange sets up the adapter or application before the display is
// constructed, and result and error are what Init must then return and leave in mErrorString.
struct InitCase {
    const char* name;
    bool windowed;
    std::function<void(Vrim::VrimAppBase&)> arrange;
    int result;
    std::string error; // "" when the text stays empty
};

bool IsPrimary(const DDSurfaceDesc& d) { return (d.caps & DDSCAPS_PRIMARYSURFACE) != 0; }
// Goes by size alone, so a primary surface of 800 x 600 would match too; the full-screen row
// therefore adds its own test for the primary.
bool IsDrawSurface(const DDSurfaceDesc& d) { return d.width == 800 && d.height == 600; }

// Turns a predicate into a fault hook. A matching surface request fails with
// DDERR_OUTOFVIDEOMEMORY, and DD_OK for the others lets them go ahead, so Init gets as far as the
// step under test.
std::function<HRESULT(const DDSurfaceDesc&)> Refuse(bool (*which)(const DDSurfaceDesc&))
{
    return [which](const DDSurfaceDesc& d) { return which(d) ? DDERR_OUTOFVIDEOMEMORY : DD_OK; };
}

class DisplayInit : public DisplayTest {};

TEST_F(DisplayInit, DecisionTableUnderInjectedFaults)
{
    // Texts are compared letter for letter. The code's name is found from its value, and some
    // values have several names: E_FAIL appears as DSERR_GENERIC and DDERR_OUTOFMEMORY as
    // E_OUTOFMEMORY.
    const std::vector<InitCase> cases = {
        {"windowed", true, [](auto&) {}, Vrim::RESULT_OK, ""},
        {"full screen", false, [](auto&) {}, Vrim::RESULT_OK, ""},
        {"create ex", true, [](auto&) { DDrawAdapter::Faults().createEx = DDERR_NODIRECTDRAWHW; },
         Vrim::RESULT_DD_CREATE_FAIL, "DirectDrawCreateEx: DDERR_NODIRECTDRAWHW"},
        {"query", true, [](auto&) { DDrawAdapter::Faults().queryInterface = E_NOINTERFACE; },
         Vrim::RESULT_DD_CREATE_FAIL, "QueryrInterface IID_IDirectDraw: DSERR_NOINTERFACE"},
        {"old create", true,
         [](auto&) {
             // DirectDrawCreate is tried only when the newer entry point is absent, so that one
             // has to be hidden before the fault can be reached.
             DDrawAdapter::Config().haveCreateEx = false;
             DDrawAdapter::Faults().create = E_FAIL;
         },
         Vrim::RESULT_DD_CREATE_FAIL, "DirectDrawCreate: DSERR_GENERIC"},
        {"no entry point", true,
         [](auto&) {
             // With neither entry point there is no call that could return an error code, hence
             // the failure result with an empty text.
             DDrawAdapter::Config().haveCreateEx = false;
             DDrawAdapter::Config().haveCreate = false;
         },
         Vrim::RESULT_DD_CREATE_FAIL, ""},
        {"windowed primary", true, [](auto&) { DDrawAdapter::Faults().createSurface = Refuse(IsPrimary); },
         Vrim::RESULT_SURFACE_FAIL, "CreateSurface Windowed Primary: DDERR_OUTOFVIDEOMEMORY"},
        {"24-bit desktop", true,
         [](auto&) { DDrawAdapter::Config().desktopFormat = ddformat::R8G8B8; },
         Vrim::RESULT_INVALID_COLORDEPTH, ""},
        {"windowed draw surface", true,
         [](auto&) { DDrawAdapter::Faults().createSurface = Refuse(IsDrawSurface); },
         Vrim::RESULT_SURFACE_FAIL, "CreateSurface Windowed DrawSurface: DDERR_OUTOFVIDEOMEMORY"},
        {"windowed clipper", true, [](auto&) { DDrawAdapter::Faults().clipper = E_OUTOFMEMORY; },
         Vrim::RESULT_FAIL, "CreateClipper Windowed: E_OUTOFMEMORY"},
        {"exclusive refused", false,
         [](auto&) { DDrawAdapter::Faults().exclusiveLevel = DDERR_EXCLUSIVEMODEALREADYSET; },
         Vrim::RESULT_EXCLUSIVE_FAIL, "SetCooperativeLevel FullScreen: DDERR_EXCLUSIVEMODEALREADYSET"},
        {"mode refused", false,
         [](auto&) { DDrawAdapter::Config().modes = {{640, 480, 32}, {800, 600, 16}}; },
         Vrim::RESULT_DISPCHANGE_FAIL, "SetDisplayMode FullScreen: DDERR_INVALIDMODE"},
        {"full-screen primary", false,
         [](auto&) { DDrawAdapter::Faults().createSurface = Refuse(IsPrimary); },
         Vrim::RESULT_SURFACE_FAIL, "CreateSurface FullScreen Primary: DDERR_OUTOFVIDEOMEMORY"},
        {"24-bit full screen", false, [](Vrim::VrimAppBase& app) { app.mColorDepth = 24; },
         Vrim::RESULT_SURFACE_FAIL, "CreateSurface FullScreen Primary: DDERR_INVALIDPIXELFORMAT"},
        {"back buffer", false, [](auto&) { DDrawAdapter::Faults().attachedSurface = DDERR_SURFACELOST; },
         Vrim::RESULT_SURFACE_FAIL, "GetAttachedSurface: DDERR_SURFACELOST"},
        {"full-screen draw surface", false,
         [](auto&) {
             // The primary is let through whatever its size, so the refusal falls on the separate
             // draw surface and not on an earlier step.
             DDrawAdapter::Faults().createSurface = [](const DDSurfaceDesc& d) {
                 return IsDrawSurface(d) && !IsPrimary(d) ? DDERR_OUTOFVIDEOMEMORY : DD_OK;
             };
         },
         Vrim::RESULT_SURFACE_FAIL, "CreateSurface FullScreen DrawSurface: DDERR_OUTOFVIDEOMEMORY"},
        {"full-screen clipper", false, [](auto&) { DDrawAdapter::Faults().clipper = E_OUTOFMEMORY; },
         Vrim::RESULT_FAIL, "CreateClipper FullScreen: E_OUTOFMEMORY"},
        {"old cursor area", true,
         [](auto&) {
             // The cursor areas are told apart from the other surfaces by their width of 64.
             // Refusing each such request stops Init at the first one, the old area.
             DDrawAdapter::Faults().createSurface = [](const DDSurfaceDesc& d) {
                 return d.width == 64 ? DDERR_OUTOFMEMORY : DD_OK;
             };
         },
         Vrim::RESULT_SURFACE_FAIL, "CreateSurface OldCursorArea: E_OUTOFMEMORY"},
        {"new cursor area", true,
         [](auto&) {
             // The counter lives in the mutable lambda and, because && stops early, rises only for
             // surfaces 64 wide. The first, the old area, gives n = 1 and passes; the second gives
             // n = 2 and is refused.
             DDrawAdapter::Faults().createSurface = [n = 0](const DDSurfaceDesc& d) mutable {
                 return d.width == 64 && ++n == 2 ? DDERR_OUTOFMEMORY : DD_OK;
             };
         },
         Vrim::RESULT_SURFACE_FAIL, "CreateSurface NewCursorArea: E_OUTOFMEMORY"},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework sets the fixture up once per test, so each row renews it by hand. The
        // first TearDown undoes the framework's own SetUp, and the last row is left for the
        // framework to clean up. Without this a fault from one row would carry into the next.
        TearDown();
        SetUp();
        c.arrange(*mApp);
        // The entry points are looked up when the display is made.
        mApp->mDDInterface.reset();
        // The application owns the display through mDDInterface; mDisplay is only a borrowed
        // pointer and must be renewed together with it.
        mDisplay = new Vrim::DDInterface(mApp.get());
        mApp->mDDInterface.reset(mDisplay);
        EXPECT_EQ(mDisplay->Init(nullptr, c.windowed), c.result);
        EXPECT_EQ(mDisplay->mErrorString, c.error);
        // A failed Init must not leave a half-made display behind that looks usable: the flag and
        // the screen image appear only with RESULT_OK.
        EXPECT_EQ(mDisplay->mInitialized, c.result == Vrim::RESULT_OK);
        EXPECT_EQ(mDisplay->GetScreenImage() != nullptr, c.result == Vrim::RESULT_OK);
    }
}

TEST_F(DisplayInit, ThreeDimensionalDrawingStartsOnTheDrawSurface)
{
    D3DAdapter::Reset();
    // Has to be set before Init, because it decides whether the surfaces are requested with the 3D
    // device capability and whether a device is started.
    mDisplay->mIs3D = true;
    EXPECT_EQ(mDisplay->Init(nullptr, true), Vrim::RESULT_OK);
    EXPECT_EQ(mDisplay->mErrorString, "");
    EXPECT_TRUE(mDisplay->mInitialized);
    EXPECT_TRUE(mDisplay->mDrawSurface->Caps() & DDSCAPS_3DDEVICE);
    EXPECT_TRUE(mDisplay->mPrimarySurface->Caps() & DDSCAPS_3DDEVICE);
    ASSERT_NE(mDisplay->mD3D->mDevice, nullptr);
    EXPECT_EQ(mDisplay->mD3D->mDevice->RenderTarget(), mDisplay->mDrawSurface);
    // The start clears the target to opaque black.
    EXPECT_EQ(displaytest::SurfaceView{mDisplay->mDrawSurface}.Get(799, 599) & 0xFFFFFF, 0u);
    // The mD3D object outlives ReleaseAll, but its device does not. The adapter's count of live
    // devices confirms that the device was really released and not just forgotten.
    mDisplay->ReleaseAll();
    EXPECT_EQ(mDisplay->mD3D->mDevice, nullptr);
    EXPECT_EQ(D3DAdapter::LiveDevices(), 0u);
}

TEST_F(DisplayInit, ThreeDimensionalDrawingThatCannotStartNamesTheFailingCall)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no Direct3D", [] { D3DAdapter::Config().haveDirect3D = false; },
         "3D init error: QueryInterface IID_IDirect3D7: DSERR_NOINTERFACE"},
        {"device", [] { D3DAdapter::Faults().createDevice = DDERR_OUTOFVIDEOMEMORY; },
         "3D init error: CreateDevice IID_IDirect3DHALDevice: DDERR_OUTOFVIDEOMEMORY"},
        {"caps", [] { D3DAdapter::Faults().getCaps = D3DERR_INITFAILED; },
         "3D init error: : D3DERR_INITFAILED"},
    };
    // The same display serves all rows, so Init also has to cope with being called again after a
    // failure. Each row starts from a reset adapter, which removes the previous fault.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DAdapter::Reset();
        c.arrange();
        mDisplay->mIs3D = true;
        EXPECT_EQ(mDisplay->Init(nullptr, true), Vrim::RESULT_3D_FAIL);
        EXPECT_EQ(mDisplay->mErrorString, c.error);
        EXPECT_FALSE(mDisplay->mInitialized);
    }
    // The adapter's settings are static and outlast the fixture's objects, so the last fault is
    // cleared before other tests run.
    D3DAdapter::Reset();
}

TEST_F(DisplayInit, WideDesktopInFullScreen3DScalesToItsHeightBetweenBlackBars)
{
    // 1280 x 800 is wider than 4:3. At full height the picture is 800 * 4 / 3 = 1066 wide, rounded
    // down, and starts at (1280 - 1066) / 2 = 107, which leaves bars on both sides.
    DDrawAdapter::Config().desktopWidth = 1280;
    DDrawAdapter::Config().desktopHeight = 800;
    mDisplay->mIs3D = true;
    ASSERT_EQ(mDisplay->Init(nullptr, false), Vrim::RESULT_OK);
    uint32_t w, h;
    DDPixelFormat f;
    DDrawAdapter::CurrentMode(w, h, f);
    // The desktop mode is kept rather than switched to 800 x 600. The draw surface retains the
    // application's size, and the presentation rectangle accounts for the scaling.
    EXPECT_EQ(w, 1280u);
    EXPECT_EQ(h, 800u);
    EXPECT_TRUE(mDisplay->mIsWidescreen);
    EXPECT_EQ(mDisplay->mPresentationRect, Vrim::Rect(107, 0, 1066, 800));
    EXPECT_EQ(mDisplay->mDrawSurface->Width(), 800u);
    EXPECT_EQ(mDisplay->mDrawSurface->Height(), 600u);
    displaytest::SurfaceView primary{mDisplay->mPrimarySurface};
    displaytest::SurfaceView back{mDisplay->mSecondarySurface};
    // The two points lie in the left bar and in the right one, which begins at 107 + 1066 = 1173.
    // Both the primary and the back buffer are checked, since a flip would otherwise bring up an
    // uncleared bar.
    EXPECT_EQ(primary.Get(0, 0), 0u);
    EXPECT_EQ(back.Get(1279, 799), 0u);
}

TEST_F(DisplayInit, RefreshRateIsClampedAndMarksVerticalSyncBroken)
{
    // Rates are held between 60 and 100, and the frame time is 1000 / rate rounded down: 75 gives
    // 13 and 60 gives 16. A rate that had to be changed marks vertical sync as broken, and so does
    // a failed query, which falls back to 60 whatever the adapter is set to.
    const struct {
        uint32_t hz;
        HRESULT fault;
        int32_t rate, millis;
        bool broken;
    } cases[] = {
        {0, DD_OK, 60, 16, true},   {59, DD_OK, 60, 16, true}, {120, DD_OK, 100, 10, true},
        {75, DD_OK, 75, 13, false}, {60, DD_OK, 60, 16, false}, {85, DDERR_UNSUPPORTED, 60, 16, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        // Cleared for each row, so that a true value left by an earlier rate cannot pass for the
        // result of this Init.
        mApp->mVSyncBroken = false;
        DDrawAdapter::Config().refreshRate = c.hz;
        DDrawAdapter::Faults().monitorFrequency = c.fault;
        ASSERT_EQ(mDisplay->Init(nullptr, true), Vrim::RESULT_OK);
        EXPECT_EQ(mDisplay->mRefreshRate, c.rate);
        EXPECT_EQ(mDisplay->mMillisecondsPerFrame, c.millis);
        EXPECT_EQ(mApp->mVSyncBroken, c.broken);
    }
}

TEST_F(DisplayInit, PixelFormatFieldsAndTablesOf565And32Bit)
{
    ASSERT_EQ(InitWindowed(ddformat::R5G6B5), Vrim::RESULT_OK);
    EXPECT_EQ(mDisplay->mBitCount, 16);
    EXPECT_EQ(mDisplay->mRedMask, 0xF800u);
    EXPECT_EQ(mDisplay->mGreenMask, 0x07E0u);
    EXPECT_EQ(mDisplay->mBlueMask, 0x001Fu);
    EXPECT_EQ(mDisplay->mRedBits, 5);
    EXPECT_EQ(mDisplay->mGreenBits, 6);
    EXPECT_EQ(mDisplay->mBlueBits, 5);
    EXPECT_EQ(mDisplay->mRedShift, 11);
    EXPECT_EQ(mDisplay->mGreenShift, 5);
    EXPECT_EQ(mDisplay->mBlueShift, 0);
    // The table is indexed by the sum of two 5-bit channels, at most 31 + 31 = 62, hence 63
    // entries. Sums above 31 stay at 31: entry 40 holds 31, so adding colours cannot spill into
    // the next channel. Green has 63 + 63 + 1 = 127 entries.
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(mDisplay->mRedSaturate[i], i < 31 ? i : 31);
    for (int i = 0; i < 127; ++i)
        EXPECT_EQ(mDisplay->mGreenSaturate[i], i < 63 ? i : 63);
    EXPECT_EQ(mDisplay->mRedTable[255], 0xF800);
    // The 8-bit value is scaled, not shifted: 128 * 31 / 255 is 15 after rounding down, and 15 <<
    // 11 is 0x7800. A plain shift by 3 would give 16 and 0x8000.
    EXPECT_EQ(mDisplay->mRedTable[128], 0x7800);
    EXPECT_TRUE(Vrim::SurfaceRgbOrder);

    ASSERT_EQ(InitWindowed(ddformat::X8R8G8B8), Vrim::RESULT_OK);
    EXPECT_EQ(mDisplay->mBitCount, 32);
    EXPECT_EQ(mDisplay->mRedBits, 8);
    EXPECT_EQ(mDisplay->mRedShift, 16);
    EXPECT_EQ(mDisplay->mGreenShift, 8);
    // Two 8-bit channels add up to at most 510, which gives 511 entries capped at 255.
    for (int i = 0; i < 511; ++i)
        EXPECT_EQ(mDisplay->mBlueSaturate[i], i < 255 ? i : 255);
    // With 8 bits per channel the scaling changes nothing, so each table entry is just the index
    // moved to its channel's place.
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(mDisplay->mRedTable[i], i << 16);
        EXPECT_EQ(mDisplay->mGreenTable[i], i << 8);
        EXPECT_EQ(mDisplay->mBlueTable[i], i);
    }

    // Red and blue change places in this format. SurfaceRgbOrder belongs to the namespace and not
    // to the display, so it follows the latest Init.
    ASSERT_EQ(InitWindowed(ddformat::X8B8G8R8), Vrim::RESULT_OK);
    EXPECT_EQ(mDisplay->mRedShift, 0);
    EXPECT_EQ(mDisplay->mBlueShift, 16);
    EXPECT_FALSE(Vrim::SurfaceRgbOrder);
}

TEST_F(DisplayInit, RepeatedInitLeavesOneSetOfSurfacesAndOldEntryPointWorks)
{
    ASSERT_EQ(mDisplay->Init(nullptr, true), Vrim::RESULT_OK);
    // The count after one Init is the yardstick: an equal count after the second means that the
    // first set was released and not leaked.
    const size_t once = DDrawAdapter::LiveSurfaces();
    ASSERT_EQ(mDisplay->Init(nullptr, true), Vrim::RESULT_OK);
    EXPECT_EQ(DDrawAdapter::LiveSurfaces(), once);
    // Goes from a window to full screen and then repeats that, so the changed mode must survive a
    // second Init and still be undone by one ReleaseAll.
    ASSERT_EQ(mDisplay->Init(nullptr, false), Vrim::RESULT_OK);
    ASSERT_EQ(mDisplay->Init(nullptr, false), Vrim::RESULT_OK);
    EXPECT_TRUE(DDrawAdapter::IsModeChanged());
    mDisplay->ReleaseAll();
    EXPECT_FALSE(DDrawAdapter::IsModeChanged());
    EXPECT_EQ(DDrawAdapter::LiveSurfaces(), 0u);
}

TEST_F(DisplayInit, OnlyTheOldEntryPointStillMakesAWorkingDisplay)
{
    // The old display goes first and the newer entry point is hidden before the next one is
    // constructed, because the lookup happens in the constructor.
    mApp->mDDInterface.reset();
    DDrawAdapter::Config().haveCreateEx = false;
    mDisplay = new Vrim::DDInterface(mApp.get());
    mApp->mDDInterface.reset(mDisplay);
    ASSERT_EQ(mDisplay->Init(nullptr, true), Vrim::RESULT_OK);
    // Only the older interface, mDD, is available, so the image's surface below has to be created
    // through it.
    EXPECT_EQ(mDisplay->mDD7, nullptr);
    ASSERT_NE(mDisplay->mDD, nullptr);
    Vrim::DDImage image(mDisplay);
    const uint32_t pixels[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
    image.SetPixels(pixels, 2, 2, true);
    ASSERT_TRUE(image.CreateSurfaceFromPixels());
    EXPECT_EQ(displaytest::SurfaceView{image.mSurface}.Get(1, 1), 0xA0B0C0u);
}

TEST_F(DisplayInit, WindowedPresentBlitsTheFrameToTheWindowOnThePrimary)
{
    ASSERT_EQ(mDisplay->Init(nullptr, true), Vrim::RESULT_OK);
    Vrim::DDImage* screen = mDisplay->GetScreenImage();
    // The screen is locked while its memory is written through the view, and unlocked before
    // Redraw because DirectDraw does not blit from a locked surface.
    ASSERT_TRUE(screen->LockSurface());
    displaytest::SurfaceView draw{mDisplay->mDrawSurface};
    draw.Set(5, 7, 0x00123456);
    screen->UnlockSurface();
    EXPECT_TRUE(mDisplay->Redraw(nullptr));
    displaytest::SurfaceView primary{mDisplay->mPrimarySurface};
    EXPECT_EQ(primary.Get(5, 7), 0x00123456u);

    // Makes the next blit fail, and Redraw must pass that on as false along with an error text
    // naming the step.
    DDrawAdapter::LoseAllSurfaces();
    EXPECT_FALSE(mDisplay->Redraw(nullptr));
    EXPECT_EQ(mDisplay->mErrorString, "Redraw Windowed: DDERR_SURFACELOST");
}

TEST_F(DisplayInit, DebugLinesCarryTheSizesAtTheirWidths)
{
    std::string text;
    // The sink holds a reference to the local text, so it is removed before the test ends. The
    // enabled state is saved and put back because it is shared by the whole process.
    SetDebugOutputSink([&](std::string_view s) { text += s; });
    const bool was = IsDebugOutputEnabled();
    SetDebugOutputEnabled(true);
    ASSERT_EQ(mDisplay->Init(nullptr, true), Vrim::RESULT_OK);
    ASSERT_EQ(mDisplay->Init(nullptr, false), Vrim::RESULT_OK);
    SetDebugOutputSink({});
    SetDebugOutputEnabled(was);
    // Sizes are padded to four places and ratios to two, so 800 has a leading blank where 1024 has
    // none. The first four lines come from the windowed Init and the rest from the full-screen
    // one. 1024 x 768 divided by 256 gives the 4: 3.
    EXPECT_EQ(text, "Application requests  800 x  600 [ 4: 3]\n"
                    "Hack aspect is                   [ 4: 3]\n"
                    "Window is             800 x  600 [ 4: 3]\n"
                    "Draw buffer is        800 x  600 [ 4: 3]\n"
                    "Application requests  800 x  600 [ 4: 3]\n"
                    "Desktop is           1024 x  768 [ 4: 3]\n"
                    "Display is            800 x  600 [ 4: 3]\n"
                    "Draw buffer is        800 x  600 [ 4: 3]\n");
}

} // namespace

namespace {

class DrawToVideoMemory : public displaytest::DisplayTest {};

TEST_F(DrawToVideoMemory, ScreenImageMovesToTheSecondarySurfaceUnlessVideoMemoryRunsOut)
{
    ASSERT_EQ(mDisplay->Init(nullptr, true), Vrim::RESULT_OK);
    Vrim::DDImage* screen = mDisplay->GetScreenImage();
    EXPECT_EQ(screen->mSurface, mDisplay->mDrawSurface);
    ASSERT_NE(mDisplay->mSecondarySurface, nullptr); // made in a window whatever the flag
    EXPECT_TRUE(mDisplay->mSecondarySurface->Caps() & DDSCAPS_VIDEOMEMORY);
    EXPECT_FALSE(screen->mNoReadBack);
    EXPECT_FALSE(screen->mHasTransparency);
    EXPECT_FALSE(screen->mHasTranslucency);

    mDisplay->SetDrawToVideoMemory(true);
    // The screen image is fetched again after the switch, since the pointer taken before it may no
    // longer be the current one.
    screen = mDisplay->GetScreenImage();
    EXPECT_TRUE(mDisplay->mDrawToVideoMemory);
    EXPECT_EQ(screen->mSurface, mDisplay->mSecondarySurface);
    EXPECT_TRUE(screen->mNoReadBack);
    EXPECT_TRUE(screen->mWantVideoMemory);
    // With mNoReadBack set the image gives no pixels, so code that draws in software must be ready
    // for null here.
    EXPECT_EQ(screen->GetPixels(), nullptr);

    // Too little video memory for the secondary surface: drawing stays in system memory.
    DDrawAdapter::Config().videoMemory = 1024 * 768 * 4;
    // The limit equals one 1024 x 768 frame at 4 bytes a pixel, 3145728 bytes. Running out is not
    // an error: Init still succeeds, clears mDrawToVideoMemory itself and points the screen image
    // back at mDrawSurface.
    ASSERT_EQ(mDisplay->Init(nullptr, true), Vrim::RESULT_OK);
    EXPECT_EQ(mDisplay->mSecondarySurface, nullptr);
    EXPECT_FALSE(mDisplay->mDrawToVideoMemory);
    EXPECT_EQ(mDisplay->GetScreenImage()->mSurface, mDisplay->mDrawSurface);
}

} // namespace
