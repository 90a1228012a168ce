// Message boxes over the game, and what the crash reporter asks of the application.
#include <cstdio>

#include "app/VrimAppBase.h"
#include "display/DDInterface.h"
#include "platform/Backend.h"
#include "platform/Clock.h"
#include "platform/Window.h"

namespace Vrim {

void VrimAppBase::PrepareSystemPopup()
{
    if (!mIsWindowedNow && mDDInterface && mDDInterface->mHasDirectDraw)
        mSystemPopupShown = true;
}

void VrimAppBase::FinishSystemPopup()
{
    if (!mIsWindowedNow)
        mSystemPopupShown = false;
    mLastTimeStamp = plat::TimeMs();
    mElapsedAccumulator = 0.0;
    ClearKeyStates();
    if (mWidgetManager->mDownButtons != 0) {
        mWidgetManager->ReleasePressedWidget();
        if (mMainWindow)
            mMainWindow->SetCapture(false);
    }
}

int VrimAppBase::ShowMessageBox(const std::string& text, const std::string& caption, int flags)
{
    if (mIsScreenSaver)
        return 1;
    PrepareSystemPopup();
    int result = plat::ShowMessageBox(mMainWindow.get(), text, caption, uint32_t(flags));
    FinishSystemPopup();
    return result;
}

void VrimAppBase::ShowPopup(const std::string& text)
{
    if (mIsScreenSaver)
        return;
    PrepareSystemPopup();
    if (!mShutdown)
        plat::ShowMessageBox(mMainWindow.get(), text,
                             GetStringPropertyOr("FATAL_ERROR", "FATAL ERROR"),
                             plat::MB_OK | plat::MB_ICONERROR);
    FinishSystemPopup();
}

void VrimAppBase::SuspendForCrash()
{
    SetMusicVolume(0.0);
    if (mMainWindow)
        mMainWindow->Hide();
    mSuspendedForCrash = true;
    ApplyCursor();
}

std::string VrimAppBase::GetCrashReportHeader()
{
    const uint32_t seconds = (plat::TimeMs() - mStartTick) / 1000;
    char loaded[32];
    std::snprintf(loaded, sizeof(loaded), "%02d:%02d:%02d", int(seconds / 3600),
                  int(seconds / 60 % 60), int(seconds % 60));
    char thread[16];
    std::snprintf(thread, sizeof(thread), "%X", unsigned(mMainThreadId));
    return "Product: " + mProductName + "\r\n" + "Version: " + mProductVersion + "\r\n" +
           "Time Loaded: " + loaded + "\r\n" + "Fullscreen: " + (mIsWindowed ? "No" : "Yes") +
           "\r\n" + "Primary ThreadId: " + thread + "\r\n";
}

} // namespace Vrim
