// The framework's debug keys, screenshots, browser opens and file tests that replay from demos.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "app/VrimAppBase.h"
#include "resources/ResourceManager.h"
#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "files/PakInterface.h"
#include "files/Utilities.h"
#include "graphics/ImageLib.h"
#include "platform/Backend.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Messages.h"

namespace Vrim {

// The result is true for F8 and F10 only; F2 and F3 do their work and still return false.
bool VrimAppBase::HandleDebugKey(int key)
{
    const bool shift = mWidgetManager->IsKeyDown(plat::VK_SHIFT);
    switch (key) {
    case plat::VK_F1 + 1: // F2
        // Only isRunning is tested, so whoever sets it must set start, stop and results as well.
        if (const ProfilerControls& profiler = mProfilerControls; profiler.isRunning) {
            if (profiler.isRunning()) {
                profiler.stop();
                ShowMessageBox(profiler.results(), "Perf Results", plat::MB_OK);
            } else {
                profiler.start();
            }
        }
        // The time spent in the results box must not count as elapsed game time, or the updates
        // would try to catch up with it.
        mElapsedAccumulator = 0.0;
        mLastTimeStamp = plat::TimeMs();
        return false;
    case plat::VK_F1 + 2: // F3
        if (shift) {
            mFPSMode = NextFPSMode(mFPSMode);
            // Turning the display on again also restarts the frame count for the new mode.
            ShowFrameRate(true);
        } else {
            ShowFrameRate(!mShowFPS);
        }
        return false;
    case plat::VK_F1 + 7: // F8
        if (shift) {
            SwitchDisplay3D(!Is3DModeOn(), true);
            // The mode is asked for again after the switch, so the box names the mode in force and
            // not the one requested.
            ShowMessageBox(FormatText("3D-Mode: %s", Is3DModeOn() ? "ON" : "OFF"), "Mode Switch",
                           plat::MB_OK);
            // Taken after the box closes, so the time it stood open is not counted as time since
            // the switch.
            mScreenModeChangeTime = plat::TimeMs();
        } else {
            ShowVideoStats();
        }
        return true;
    case plat::VK_F1 + 9: // F10
        return true;
    default:
        return false;
    }
}

// Having no manager counts as a failed load, and either one ends the process.
void VrimAppBase::LoadDefaultResourceManifest()
{
    if (mResourceManager == nullptr || !mResourceManager->LoadManifest("properties\\resources.xml"))
        ReportResourceError(true);
}

void VrimAppBase::ReportResourceError(bool exit)
{
    ShowPopup(mResourceManager != nullptr ? mResourceManager->GetFailureText() : std::string());
    // A start-up that cannot read its resources has failed: a non-zero code.
    if (exit)
        ExitProcessNow(1);
}

namespace {

// The number of "image<n>.png", or -1 for any other name.
int ScreenshotNumber(const std::string& name)
{
    // Lower case makes "Image3.PNG" count as well. The fixed parts take 5 + 4 = 9 characters, so
    // "image12.png" with 11 leaves the two digits "12".
    const std::string lower = LowerCase(name);
    if (lower.size() <= 9 || lower.compare(0, 5, "image") != 0 ||
        lower.compare(lower.size() - 4, 4, ".png") != 0)
        return -1;
    const std::string digits = lower.substr(5, lower.size() - 9);
    // Nine digits at most keep the number within an int, where std::stoi would otherwise throw.
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(digits);
}

} // namespace

// The new number is one above the highest in the folder and gaps are not filled: after image1 and
// image4 comes image5, and an empty folder starts at image1.
void VrimAppBase::SaveScreenshot()
{
    if (!mDDInterface || !mDDInterface->mDrawSurface)
        return;
    const std::string folder = GetDataFolder() + "_screenshots";
    CreateDirectoryPath(folder);
    int highest = 0;
    std::error_code error;
    // Other names give -1, which cannot raise the starting 0. A folder that cannot be opened
    // yields no entries instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        highest = std::max(highest, ScreenshotNumber(entry.path().filename().string()));

    {
        // Held over the whole copy, because the interface has no draw surface for part of it.
        std::lock_guard<std::recursive_mutex> lock(mDDInterface->mCritSect);
        // The frame is in the screen image's surface: the draw surface, or the video-memory
        // surface while drawing goes there.
        DDImage* screen = mDDInterface->GetScreenImage();
        plat::DirectDrawSurface* drawSurface = mDDInterface->mDrawSurface;
        plat::DirectDrawSurface* surface = screen && screen->mSurface ? screen->mSurface : drawSurface;
        // Detached while it is read, so that even the 3D draw surface can be locked.
        mDDInterface->mDrawSurface = nullptr;
        DDImage copy(mDDInterface.get());
        copy.SetSurface(surface);
        const uint32_t* pixels = copy.GetPixels();
        // Put back before any test of the result, so no branch below can leave the interface
        // without its surface. The pixels are still read after this, so the copy object has to
        // live on until then.
        mDDInterface->mDrawSurface = drawSurface;
        if (pixels && copy.mWidth > 0 && copy.mHeight > 0) {
            ImageLib::Image picture(copy.mWidth, copy.mHeight);
            if (picture.mPixels) {
                std::copy(pixels, pixels + size_t(copy.mWidth) * size_t(copy.mHeight),
                          picture.mPixels);
                const std::string file = folder + "/image" + std::to_string(highest + 1) + ".png";
                if (!ImageLib::SavePng(file, &picture))
                    plat::DebugOutputF("Screenshot not written: %s\r\n", file.c_str());
            }
        }
    }
    // Writing the picture takes time that the update loop must not try to make up.
    mElapsedAccumulator = 0.0;
    mLastTimeStamp = plat::TimeMs();
}

namespace {

// Only web addresses go to the desktop's opener: anything else (a file, a program, another scheme)
// would be opened or run by it.
bool IsWebAddress(const std::string& url)
{
    // Without a colon the whole text becomes the scheme and fails the test below.
    std::string scheme;
    for (char c : url.substr(0, url.find(':')))
        scheme += char(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https")
        return false;
    const std::string rest = url.substr(scheme.size());
    if (rest.rfind("://", 0) != 0 || rest.size() == 3)
        return false;
    for (unsigned char c : url)
        if (c <= ' ' || c >= 0x7F)
            return false;
    return true;
}

}  // namespace

// Only starts the request; CheckUrlOpen settles later whether it worked. Asking again for the
// pending address returns true without a second browser, and the shutdown choice of the first
// request stays.
bool VrimAppBase::OpenUrlInBrowser(const std::string& url, bool shutDownAfter)
{
    if (!IsWebAddress(url))
        return false;
    if (mUrlOpenPending && mPendingUrl == url)
        return true;
    mShutdownAfterUrl = shutDownAfter;
    // The pending state is set before the backend is called, so that OnUrlOpenFailed can clear it
    // when the call fails.
    mUrlOpenPending = true;
    mPendingUrl = url;
    mUrlOpenTime = plat::TimeMs();
    if (plat::GetBackend().OpenUrl(url))
        return true;
    OnUrlOpenFailed(url);
    return false;
}

void VrimAppBase::OnUrlOpenFailed(const std::string& /*url*/)
{
    mUrlOpenPending = false;
}

void VrimAppBase::OnUrlOpened(const std::string& /*url*/)
{
    mUrlOpenPending = false;
    if (mShutdownAfterUrl)
        Shutdown();
}

// Success is judged by focus, since a browser coming to the front makes the game inactive.
// Inactive more than 8 s after the request counts as opened, and still active after more than 12 s
// as failed. Nothing is decided in the first 5 s after the timer resumes.
void VrimAppBase::CheckUrlOpen(uint32_t now)
{
    if (!mUrlOpenPending || now - mTimerResumeTick <= 5000)
        return;
    // Unsigned subtraction stays right when the millisecond counter wraps around.
    const uint32_t sinceOpen = now - mUrlOpenTime;
    if (!mActive && sinceOpen > 8000)
        OnUrlOpened(mPendingUrl);
    else if (mActive && sinceOpen > 12000)
        OnUrlOpenFailed(mPendingUrl);
}

// On playback the recorded answer replaces the look at the disk, so the run takes the same branch
// as when it was recorded. After a close request the answer is true and the stream is left alone.
bool VrimAppBase::FileExistsReplayable(const std::string& fileName)
{
    bool exists = false;
    if (mPlayingDemo && mCloseRequested)
        return true;
    if (IsDemoReplayingResults()) {
        ReplayDemoResult(DEMO_FILE_EXISTS, exists);
        return exists;
    }
    if (PakFile* file = OpenDataFile(fileName, "rb")) {
        exists = true;
        PakFileClose(file);
    }
    RecordDemoResult(DEMO_FILE_EXISTS, exists);
    return exists;
}

} // namespace Vrim
