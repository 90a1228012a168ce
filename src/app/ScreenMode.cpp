// The game window and the display on it, screen-mode switches and the mouse cursor.
#include "app/VrimAppBase.h"
#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "platform/Backend.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "sound/SoundManager.h"

namespace Vrim {

namespace {

constexpr uint32_t kUpdateTimerId = 100;

plat::SystemCursor CursorOfKind(int kind)
{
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

void VrimAppBase::ShowDisplayFailure(int result)
{
    ShowPopup(GetStringPropertyOr("FAILED_INIT_DIRECTDRAW", "Failed to initialize DirectDraw: ") +
              DDInterface::ResultText(result) + " " + mDDInterface->mErrorString);
}

void VrimAppBase::CreateMainWindow()
{
    if (mMainWindow) {
        std::lock_guard<std::mutex> lock(mMainWindowLock);
        mMainWindow.reset();
        mWidgetManager->SetImage(nullptr);
    }

    plat::WindowDesc desc;
    desc.title = mTitle;
    desc.width = mWidth;
    desc.height = mHeight;
    const bool fullScreen = !mIsWindowed && !mPlayingDemo;
    desc.fullScreen = fullScreen;
    desc.visible = fullScreen;
    if (!fullScreen) {
        desc.x = mPreferredX;
        desc.y = mPreferredY;
    }
    std::unique_ptr<plat::Window> window = plat::GetBackend().CreateWindow(desc);
    {
        std::lock_guard<std::mutex> lock(mMainWindowLock);
        mMainWindow = std::move(window);
    }
    mIsWindowedNow = !fullScreen;

    if (!mDDInterface) {
        mDDInterface = new DDInterface(this);
        int32_t is3D = 0;
        if (GetRegistryInt("Is3D", is3D)) {
            mDDInterface->mIs3D = is3D != 0;
            m3DDecided = is3D != 0 || mTry3DOnce;
            mTry3DOnce = false;
        }
    }

    const int result = InitDisplay();
    if (mDDInterface->m3DTrouble)
        DeleteRegistryValue("Is3D");
    if (result != RESULT_OK) {
        if (mDDInterface->mIs3D) {
            SwitchDisplay3D(false, true);
            return;
        }
        ShowDisplayFailure(result);
        ExitProcessNow(1);
    }

    mActive = mMainWindow->HasFocus();
    mMinimizedBySize = false;
    if (mMinimized) {
        mMinimized = false;
        if (mMuteOnLostFocus)
            Unmute(true);
    }
    UpdateFocusState();
    RebuildAllImages();
    mWidgetManager->SetImage(mDDInterface->GetScreenImage());
    mWidgetManager->MarkTreeDirty();
    mMainWindow->SetTimer(kUpdateTimerId, uint32_t(mUpdatePeriod));
}

int VrimAppBase::InitDisplay()
{
    OnBeforeDisplayInit();
    FreeNativeImageData();
    const int result = mDDInterface->Init(mMainWindow.get(), mIsWindowedNow);
    mRefreshRate = mDDInterface->mRefreshRate;
    if (result == RESULT_OK) {
        const int w = mDDInterface->mWidth;
        const int h = mDDInterface->mHeight;
        mGameArea = Rect((mWidth - w) / 2, (mHeight - h) / 2, w, h);
        mWidgetManager->SetScreenMapping(mGameArea, mDDInterface->mPresentationRect);
        OnAfterDisplayInit();
    }
    return result;
}

void VrimAppBase::ChangeScreenModeWindowed(bool windowed)
{
    ChangeScreenMode(windowed, mDDInterface && mDDInterface->mIs3D, false);
}

void VrimAppBase::ChangeScreenMode(bool windowed, bool is3D, bool force)
{
    const bool w = windowed && !mForceFullscreen;
    if (w == mIsWindowed && !force) {
        SwitchDisplay3D(is3D, true);
        return;
    }
    SwitchDisplay3D(is3D, false);
    mIsWindowed = w;
    CreateMainWindow();
    mMainWindow->Show(true);
    mMainWindow->BringToFront();
    if (mSoundManager)
        mSoundManager->AttachWindow(mMainWindow.get(), mIsWindowed);
    mScreenModeChangeTime = plat::TimeMs();
}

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

void VrimAppBase::ApplyCursor()
{
    if (!mDDInterface || !mMainWindow)
        return;
    if (!mSuspendedForCrash && mMouseInside) {
        Image* image = mCursorKind >= 0 && mCursorKind < 13 ? mCursorImages[mCursorKind] : nullptr;
        if (image && (mPlayingDemo || mCustomCursors || mCursorKind == 12)) {
            if (mDDInterface->SetCursorImage(image))
                mForceDraw = true;
            mMainWindow->SetCursor(plat::SystemCursor::None);
            return;
        }
    }
    const bool inside = !mSuspendedForCrash && mMouseInside;
    mMainWindow->SetCursor(inside ? CursorOfKind(mCursorKind) : plat::SystemCursor::Arrow);
    if (mDDInterface->SetCursorImage(nullptr))
        mForceDraw = true;
}

} // namespace Vrim
