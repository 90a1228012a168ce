/*
 * Adds the frame clock, settings and debug keys to the framework's application. Init publishes the
 * clock functions before the base class initialises, and fractional updates then advance the clock
 * before the base update runs. The destructor shuts the clock down while gCustomVrimApp is still
 * set.
 */
#include "game/CustomVrimAppBase.h"

#include <tinyxml.h>

#include <cstdio>

#include "files/TinyXmlLoader.h"
#include "game/FrameClock.h"
#include "game/SettingsFile.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "sound/MusicInterface.h"
#include "sound/DSoundManager.h"
#include "widgets/WidgetManager.h"

namespace Vrim {

CustomVrimAppBase* gCustomVrimApp = nullptr;

CustomVrimAppBase::CustomVrimAppBase() { gCustomVrimApp = this; }

CustomVrimAppBase::~CustomVrimAppBase()
{
    ShutdownClock();
    // If another instance has since taken over the pointer, it is left in place.
    if (gCustomVrimApp == this)
        gCustomVrimApp = nullptr;
}

void CustomVrimAppBase::Init()
{
    PublishClockFunctions();
    VrimAppBase::Init();
    mInitialized = true;
}

void CustomVrimAppBase::PerformFractionalUpdate(float fraction)
{
    // Clock time stands still before Init has finished and while minimized. The fraction must be
    // added before TickClock, which samples the accumulator.
    if (mInitialized && !mMinimized) {
        mTickAccumulator += fraction;
        TickClock();
    }
    VrimAppBase::PerformFractionalUpdate(fraction);
}

std::unique_ptr<MusicInterface> CustomVrimAppBase::ChooseMusicInterface(WindowHandle window)
{
    if (mNoSoundNeeded)
        return std::make_unique<MusicInterface>();
    return VrimAppBase::ChooseMusicInterface(window);
}

void CustomVrimAppBase::RecreateSound()
{
    // Resetting first destroys the old manager before the new one is built; assignment alone would
    // have both alive for a while. The music interface is handled the same way, and each new
    // object is given the stored volume again.
    mSoundManager.reset();
    mSoundManager = std::make_unique<DSoundManager>(mNoSoundNeeded ? nullptr : mMainWindow.get(), mUseFMod);
    SetSfxVolume(mSfxVolume);
    mMusicInterface.reset();
    mMusicInterface = ChooseMusicInterface(mNoSoundNeeded ? nullptr : mInvisWindow);
    SetMusicVolume(mMusicVolume);
}

void CustomVrimAppBase::OnActivated()
{
    mPaused = false;
    if (mLoadingFinished)
        SetCursorKind(11);
}

void CustomVrimAppBase::OnDeactivated()
{
    SetCursorKind(0);
    mPaused = true;
}

bool CustomVrimAppBase::HandleDebugKey(int key)
{
    const bool shift = mWidgetManager && mWidgetManager->IsKeyDown(int(plat::VK_SHIFT));
    switch (key) {
    case int(plat::VK_F1) + 2:  // F3
        if (shift) {
            // Changing the overlay mode also turns the display on, so the new mode can be seen.
            mFPSMode = NextFPSMode(mFPSMode);
            ShowFrameRate(true);
        } else {
            ShowFrameRate(!mShowFPS);
        }
        return false;
    case int(plat::VK_F1) + 7:  // F8
        if (shift) {
            SwitchDisplay3D(!Is3DModeOn(), true);
            char text[32];
            // The mode is queried again after the switch, so the message tells what was reached,
            // not what was asked for.
            std::snprintf(text, sizeof text, "3D-Mode: %s", Is3DModeOn() ? "ON" : "OFF");
            ShowMessageBox(text, "Mode Switch", 0);
            mScreenModeChangeTime = plat::TimeMs();
        } else {
            ShowVideoStats();
        }
        return true;
    case int(plat::VK_F1) + 10:  // F11
        SaveScreenshot();
        return true;
    default:
        return false;
    }
}

bool CustomVrimAppBase::LoadSettingsFile(const std::string& fileName)
{
    TiXmlDocument document;
    if (!LoadXmlDocument(document, fileName))
        return false;
    ReadSettingsDocument(document, mProperties, mRects);
    return true;
}

void CustomVrimAppBase::SetRect(const std::string& name, int32_t x, int32_t y, int32_t width,
                                int32_t height)
{
    mRects[name] = Rect(x, y, width, height);
}

} // namespace Vrim
