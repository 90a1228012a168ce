// Message boxes over the game, the clipboard, the error file of screen-saver mode, and what the
// crash reporter asks of the application.
#include <cstdio>
#include <ctime>

#include "app/VrimAppBase.h"
#include "display/DDInterface.h"
#include "files/Utilities.h"
#include "platform/Backend.h"
#include "platform/ddraw/DirectDraw.h"
#include "platform/Clock.h"
#include "platform/Window.h"

namespace Vrim {

// Puts message boxes over the running game and repairs the game's state once they close.
// PrepareSystemPopup brings the GDI surface to the front in full screen, and FinishSystemPopup
// restarts the clock and drops held input, so the two must bracket every box. In screen-saver mode
// the text goes to a file instead. While a demo plays, the clipboard and the not-saved notices are
// left alone.
void VrimAppBase::PrepareSystemPopup()
{
    if (mIsWindowedNow || !mDDInterface || !mDDInterface->mDD)
        return;
    mDDInterface->mDD->FlipToGDISurface();
    mSystemPopupShown = true;
}

void VrimAppBase::FinishSystemPopup()
{
    if (!mIsWindowedNow)
        mSystemPopupShown = false;
    // Restarting the clock here keeps the time the box stood open from counting as elapsed game
    // time.
    mLastTimeStamp = plat::TimeMs();
    mElapsedAccumulator = 0.0;
    ClearKeyStates();
    // The release of a button held when the box opened may have gone to the box, so the pressed
    // widget and the mouse capture are let go here.
    if (mWidgetManager->mDownButtons != 0) {
        mWidgetManager->ReleasePressedWidget();
        if (mMainWindow)
            mMainWindow->SetCapture(false);
    }
}

int VrimAppBase::ShowMessageBox(const std::string& text, const std::string& caption, int flags)
{
    if (mIsScreenSaver) {
        LogToErrorFile(text);
        return plat::IDOK;
    }
    PrepareSystemPopup();
    int result = plat::ShowMessageBox(mMainWindow.get(), text, caption, uint32_t(flags));
    FinishSystemPopup();
    return result;
}

void VrimAppBase::TellNotSaved(const std::string& what, const std::string& message)
{
    // insert reports true only for a new entry, so a repeated failure of the same kind stays
    // silent until NoteSaved erases it.
    if (mPlayingDemo || !mToldNotSaved.insert(what).second)
        return;
    ShowNotSaved(message);
}

void VrimAppBase::NoteSaved(const std::string& what) { mToldNotSaved.erase(what); }

void VrimAppBase::ShowNotSaved(const std::string& message)
{
    ShowMessageBox(message, "Not Saved", plat::MB_OK | plat::MB_ICONWARNING);
}

int VrimAppBase::ShowMessageBoxW(const std::wstring& text, const std::wstring& caption, int flags)
{
    return ShowMessageBox(NarrowText(text), NarrowText(caption), flags);
}

void VrimAppBase::ShowPopup(const std::string& text)
{
    if (mIsScreenSaver) {
        LogToErrorFile(text);
        return;
    }
    PrepareSystemPopup();
    // During shutdown no box appears, but the steps around it still run.
    if (!mShutdown)
        plat::ShowMessageBox(mMainWindow.get(), text,
                             GetStringPropertyOr("FATAL_ERROR", "FATAL ERROR"),
                             plat::MB_OK | plat::MB_ICONERROR);
    FinishSystemPopup();
}

void VrimAppBase::ShowPopupW(const std::wstring& text)
{
    ShowPopup(NarrowText(text));
}

void VrimAppBase::CopyTextToClipboard(const std::string& text)
{
    if (mPlayingDemo)
        return;
    plat::SetClipboardText(text);
}

std::string VrimAppBase::PasteTextFromClipboard()
{
    std::string text;
    if (!mPlayingDemo)
        text = plat::GetClipboardText();
    // Runs in both cases, since during a replay the text is still empty here.
    PassStringThroughDemo(text);
    return text;
}

void VrimAppBase::LogToErrorFile(const std::string& text)
{
    // The first successful open truncates the file and later ones append. A failed open leaves the
    // flag unset, so the next try still starts afresh.
    std::FILE* file = std::fopen("ScrError.txt", mErrorFileStarted ? "a" : "w");
    if (!file)
        return;
    mErrorFileStarted = true;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::strftime(clock, sizeof(clock), "%H:%M:%S", &local);
    std::fprintf(file, "%s %s %u\n", text.c_str(), clock, unsigned(plat::TimeMs()));
    std::fclose(file);
}

void VrimAppBase::SuspendForCrash()
{
    SetMusicVolume(0.0);
    if (mMainWindow)
        mMainWindow->Hide();
    // Must be set before ApplyCursor, which reads it to fall back to the plain arrow.
    mSuspendedForCrash = true;
    ApplyCursor();
}

std::string VrimAppBase::GetCrashReportHeader()
{
    // For example, 3,725,000 ms gives 3725 seconds, printed as 01:02:05.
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
