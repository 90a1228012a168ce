// The game window and the display on it, screen-mode switches and the mouse cursor.
#include <algorithm>

#include "app/VrimAppBase.h"
#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "platform/Backend.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Window.h"
#include "sound/SoundManager.h"

namespace Vrim {

namespace {

// Builds the game window and the display on it, and moves both between windowed and full screen
// and between 2D and 3D. ChangeScreenMode makes a new window through CreateMainWindow when the
// mode changes, and otherwise only switches the display through SwitchDisplay3D. Both paths set
// the display up in InitDisplay, after which the images must be rebuilt and the widget manager
// given the new screen image. mIsWindowed is the mode wished for, mIsWindowedNow the mode the
// present window was made in.
constexpr uint32_t kUpdateTimerId = 100;

plat::SystemCursor CursorOfKind(int kind)
{
    // The cursor kind is the index, so the order is fixed. Kinds 11 and 12 show no system cursor,
    // and a number outside 0 to 12 gives the arrow.
    static const plat::SystemCursor kCursors[] = {
        plat::SystemCursor::Arrow,    plat::SystemCursor::Hand,     plat::SystemCursor::Drag,
        plat::SystemCursor::IBeam,    plat::SystemCursor::No,       plat::SystemCursor::SizeAll,
        plat::SystemCursor::SizeNESW, plat::SystemCursor::SizeNS,   plat::SystemCursor::SizeNWSE,
        plat::SystemCursor::SizeWE,   plat::SystemCursor::Wait,     plat::SystemCursor::None,
        plat::SystemCursor::None,
    };
    if (kind < 0 || kind >= int(sizeof(kCursors) / sizeof(kCursors[0])))
        return plat::SystemCursor::Arrow;
    return kCursors[kind];
}

} // namespace

// Reads the error text from mDDInterface, so the display object must exist by now.
void VrimAppBase::ShowDisplayFailure(int result)
{
    ShowPopup(GetStringPropertyOr("FAILED_INIT_DIRECTDRAW", "Failed to initialize DirectDraw: ") +
              DDInterface::ResultText(result) + " " + mDDInterface->mErrorString);
}

namespace {

// The outer top-left corner of a window of outer size width x height on the work area
// (left, top, right, bottom): the preferred corner kept 4 pixels inside, or centred across and a
// golden-section step down when there is none.
void PlaceWindow(int width, int height, int left, int top, int right, int bottom, int preferredX,
                 int preferredY, int& x, int& y)
{
    // Only the horizontal value is tested for -1, the sign that no corner is preferred.
    if (preferredX != -1) {
        x = std::max(preferredX, left + 4);
        y = std::max(preferredY, top + 4);
        // With a work area from 0 to 1920, a window 806 wide and a preferred 1500, the right edge
        // would be at 2306, so x becomes 1916 - 806 = 1110. This check comes after the left one
        // and wins when the window is too wide for both.
        if (x + width >= right - 4)
            x = right - 4 - width;
        if (y + height >= bottom - 4)
            y = bottom - 4 - height;
        return;
    }
    // A window of 806 x 632 on a work area of 1920 x 1040 at the origin lands at x 557 and y 155.
    x = left + (right - left - width) / 2;
    y = top + int(0.382 * (bottom - top - height));
}

} // namespace

void VrimAppBase::CreateMainWindow()
{
    if (mMainWindow) {
        // The lock covers just the change of the pointer, here and where the new window is stored,
        // so the slow creation in between does not hold up other threads.
        std::lock_guard<std::mutex> lock(mMainWindowLock);
        mMainWindow.reset();
        mWidgetManager->SetImage(nullptr);
    }

    plat::WindowDesc desc;
    desc.title = mTitle;
    desc.width = mWidth;
    desc.height = mHeight;
    // A playing demo gets a window even when full screen is wished for, so mIsWindowedNow can
    // differ from mIsWindowed.
    const bool fullScreen = !mIsWindowed && !mPlayingDemo;
    desc.fullScreen = fullScreen;
    // A windowed one starts hidden, is placed below, and is shown by ChangeScreenMode.
    desc.visible = fullScreen;
    if (fullScreen) {
        desc.x = 0;
        desc.y = 0;
    } else {
        // Made where it does no harm, then moved once its frame is known.
        desc.x = 64;
        desc.y = 64;
    }
    std::string error;
    std::unique_ptr<plat::Window> window = plat::GetBackend().CreateWindow(desc, error);
    if (!window) {
        // Nothing can run without the window: the reason is shown and the process ends.
        plat::DebugOutputF("The main window was refused: %s\n", error.c_str());
        ShowPopup("Failed to create the window: " + error);
        ExitProcessNow(1);
    }
    if (!fullScreen) {
        const plat::FrameExtents frame = window->Frame();
        const plat::DesktopInfo desktop = plat::GetBackend().Desktop();
        int x = 0;
        int y = 0;
        // The frame is added to get the outer size for placing. Its left and top extents are added
        // again for SetPosition: an outer x of 100 with a left frame of 8 passes 108.
        PlaceWindow(mWidth + frame.left + frame.right, mHeight + frame.top + frame.bottom,
                    desktop.workX, desktop.workY, desktop.workX + desktop.workWidth,
                    desktop.workY + desktop.workHeight, mPreferredX, mPreferredY, x, y);
        window->SetPosition(x + frame.left, y + frame.top);
    }
    {
        std::lock_guard<std::mutex> lock(mMainWindowLock);
        mMainWindow = std::move(window);
    }
    // Must be set before InitDisplay, which hands it to the display.
    mIsWindowedNow = !fullScreen;

    if (!mDDInterface) {
        {
            std::lock_guard<std::recursive_mutex> lock(mImageLock);
            mDDInterface = std::make_unique<DDInterface>(this);
        }
        bool is3D = false;
        if (GetRegistryBool("Is3D", is3D)) {
            mDDInterface->mIs3D = is3D;
            m3DDecided = is3D || mTry3DOnce;
            mTry3DOnce = false;
        }
        // The wish and the test request decide whether the display tests the card.
        mDDInterface->mWant3D = mTry3DOnce;
        mDDInterface->mAskTest3D = m3DDecided;
    }

    const int result = InitDisplay();
    // Removes the stored choice, so a later start does not read it back.
    if (mDDInterface->m3DTrouble)
        DeleteRegistryValue("Is3D");
    if (result != RESULT_OK) {
        const bool refused = result == RESULT_EXCLUSIVE_FAIL || result == RESULT_DISPCHANGE_FAIL;
        if (!mIsWindowedNow && refused) {
            // Remembered so that a window then refused for its colour depth ends the process
            // below, instead of trying full screen again and going round without end.
            mFullScreenFailed = true;
            // A full screen that was forced cannot be had either: without this the mode change
            // below would keep full screen and set nothing up again.
            mForceFullscreen = false;
            ChangeScreenModeWindowed(true);
        } else if (mIsWindowedNow && result == RESULT_INVALID_COLORDEPTH) {
            if (mFullScreenFailed) {
                ShowPopup(GetStringPropertyOr("PLEASE_SET_COLOR_DEPTH",
                                              "Please set your desktop color depth to 16 bit."));
                ExitProcessNow(1);
            }
            // Makes ChangeScreenMode ignore later requests for a window.
            mForceFullscreen = true;
            ChangeScreenModeWindowed(false);
            // The nested call has already made the new window and finished its setup.
            return;
        } else if (result == RESULT_3D_FAIL || mDDInterface->mIs3D) {
            // Falls back to 2D or ends the process; the window is then set up as on success.
            SwitchDisplay3D(false, true);
        } else {
            ShowDisplayFailure(result);
            ExitProcessNow(1);
        }
    }

    const bool active = mMainWindow->HasFocus();
    const bool activeChanged = active != mActive;
    mActive = active;
    mMinimizedBySize = false;
    // The new window is not minimized, so the automatic mute is taken back here.
    if (mMinimized) {
        mMinimized = false;
        if (mMuteOnLostFocus)
            Unmute(true);
        UpdateFocusState();
    }
    if (activeChanged)
        UpdateFocusState();
    RebuildAllImages();
    mWidgetManager->SetImage(mDDInterface->GetScreenImage());
    mWidgetManager->MarkTreeDirty();
    // The timer is set on the window, so each new window needs its own.
    mMainWindow->SetTimer(kUpdateTimerId, uint32_t(mUpdatePeriod));
}

// Sets up the display on the present window and returns its result without showing a failure,
// leaving the fallback to the caller. Callers must rebuild the images afterwards, since their
// native data is freed before the display starts.
int VrimAppBase::InitDisplay()
{
    OnBeforeDisplayInit();
    FreeNativeImageData();
    const int result = mDDInterface->Init(mMainWindow.get(), mIsWindowedNow);
    TakeDisplayRefreshRate();
    if (result == RESULT_OK) {
        const int w = mDDInterface->mWidth;
        const int h = mDDInterface->mHeight;
        // Centres the display's area on the game's size: a game of 800 x 600 on a display of 1024
        // x 768 gives the corner (-112, -84).
        mGameArea = Rect((mWidth - w) / 2, (mHeight - h) / 2, w, h);
        mWidgetManager->SetScreenMapping(mGameArea, mDDInterface->mPresentationRect);
        OnAfterDisplayInit();
    }
    return result;
}

void VrimAppBase::ChangeScreenModeWindowed(bool windowed)
{
    ChangeScreenMode(windowed, Is3DModeOn(), false);
}

void VrimAppBase::ChangeScreenMode(bool windowed, bool is3D, bool force)
{
    // A forced full screen overrides the request for a window.
    const bool w = windowed && !mForceFullscreen;
    if (w == mIsWindowed && !force) {
        SwitchDisplay3D(is3D, true);
        return;
    }
    // Only the flag changes here, because CreateMainWindow sets the display up anyway. It must
    // come first so that setup uses the new choice.
    SwitchDisplay3D(is3D, false);
    mIsWindowed = w;
    CreateMainWindow();
    // A browser being opened keeps the activation.
    mMainWindow->Show(!mUrlOpenPending);
    if (!mUrlOpenPending)
        mMainWindow->BringToFront();
    // The sound manager still refers to the old window and has to be given the new one.
    if (mSoundManager)
        mSoundManager->AttachWindow(mMainWindow.get(), mIsWindowed);
    mScreenModeChangeTime = plat::TimeMs();
}

void VrimAppBase::ReapplyScreenMode()
{
    // The force flag makes a new window even though the mode stays the same.
    ChangeScreenMode(mIsWindowed, Is3DModeOn(), true);
}

bool VrimAppBase::Is3DModeOn()
{
    return mDDInterface && mDDInterface->mIs3D;
}

void VrimAppBase::TakeDisplayRefreshRate()
{
    mRefreshRate = mDDInterface->mRefreshRate;
    RecordDemoDisplayRefresh();
}

void VrimAppBase::SetDrawToVideoMemory(bool on)
{
    if (on == mDrawToVideoMemory)
        return;
    mDrawToVideoMemory = on;
    if (!mDDInterface)
        return;
    mDDInterface->SetDrawToVideoMemory(on);
    mWidgetManager->SetImage(mDDInterface->GetScreenImage());
    mWidgetManager->MarkTreeDirty();
}

// Without reinitialise only the flags change and the caller must set up the display itself. Asking
// for the mode already in use does nothing.
void VrimAppBase::SwitchDisplay3D(bool is3D, bool reinitialise)
{
    if (!mDDInterface || mDDInterface->mIs3D == is3D)
        return;
    m3DChanged = true;
    mDDInterface->mIs3D = is3D;
    if (!reinitialise)
        return;
    const int result = InitDisplay();
    if (result != RESULT_OK) {
        if (is3D) {
            // The flag is still true here, so this call switches it back and sets up 2D. If that
            // fails too, the process ends below, so the recursion goes one level at most.
            SwitchDisplay3D(false, reinitialise);
            return;
        }
        ShowDisplayFailure(result);
        ExitProcessNow(1);
    }
    RebuildAllImages();
    mWidgetManager->SetImage(mDDInterface->GetScreenImage());
    mWidgetManager->MarkTreeDirty();
}

void VrimAppBase::SetCursorKind(int kind)
{
    mCursorKind = kind;
    ApplyCursor();
}

// Chooses between an image drawn by the display and the system cursor, and switches the other one
// off so that both never show together. Does nothing until the window and the display exist.
void VrimAppBase::ApplyCursor()
{
    if (!mDDInterface || !mMainWindow)
        return;
    const bool inside = !mSuspendedForCrash && mMouseInside;
    if (inside) {
        Image* image = mCursorKind >= 0 && mCursorKind < 13 ? mCursorImages[mCursorKind] : nullptr;
        // Kind 12 uses its image even with custom cursors turned off, as its system cursor is
        // None.
        if (image && (mPlayingDemo || mCustomCursors || mCursorKind == 12)) {
            if (mDDInterface->SetCursorImage(image))
                mForceDraw = true;
            mMainWindow->SetCursor(plat::SystemCursor::None);
            mSystemCursorShown = false;
            return;
        }
    }
    plat::SystemCursor cursor = plat::SystemCursor::Arrow;
    // Inside the window an override wins over the kind; outside it, or after a crash, the arrow
    // stays.
    if (inside)
        cursor = mHasCursorOverride ? mCursorOverride : CursorOfKind(mCursorKind);
    mMainWindow->SetCursor(cursor);
    if (mDDInterface->SetCursorImage(nullptr))
        mForceDraw = true;
    mSystemCursorShown = true;
}

} // namespace Vrim
