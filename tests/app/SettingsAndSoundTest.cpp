// The user's settings under the product's key, volumes and muting, debug keys, screenshots,
// browser opens and the crash-report header.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "TestApp.h"
#include "display/DDImage.h"
#include "files/Utilities.h"
#include "graphics/Graphics.h"
#include "graphics/ImageLib.h"
#include "diagnostics/PerfProfiler.h"
#include "resources/ResourceManager.h"
#include "platform/Debug.h"
#include "platform/SafeFile.h"
#include "platform/SettingsStore.h"

using namespace apptest;

namespace {

class SettingsAndSoundTest : public AppTest {
protected:
    // The app is built but not started, so a test decides when settings are loaded. The key ends
    // in a backslash on purpose: the values must still be found under kKey, which has none and
    // starts with SOFTWARE.
    TestApp& MakeKeyedApp()
    {
        TestApp& app = MakeApp();
        app.mRegKey = "Kelvarra\\";
        return app;
    }
    // The number as the file on disk holds it.
    std::optional<int32_t> Stored(const std::string& key, const std::string& name)
    {
        // Each call loads the file afresh through a second store, so the result cannot come from
        // what the app holds in memory. An absent value gives an empty optional.
        plat::SettingsStore store(mFolder + "/settings.cfg", false);
        store.Load();
        return store.GetNumber(key, name);
    }
    static constexpr const char* kKey = "SOFTWARE\\Kelvarra";
};

} // namespace

TEST_F(SettingsAndSoundTest, SettingsRoundTrip)
{
    {
        TestApp& app = MakeKeyedApp();
        app.LoadRegistrySettings();
        // Volumes are kept as whole percents: 0.855 * 100 = 85.5 is stored as 85 and comes back as
        // 0.85, so this value shows the loss and 0.3 shows an exact round trip.
        app.mMusicVolume = 0.855;
        app.mSfxVolume = 0.3;
        app.mMouseSensitivity = 1.5f;
        app.mIsWindowed = false;
        app.mPreferredX = 120;
        app.mPreferredY = -1;
        app.mCustomCursors = true;
        app.mWaitForVSyncInWindow = true;
        // Three mutes, two of them automatic (true), so 3 - 2 = 1 is the user's own. That one must
        // reach the file as Muted and be the whole count after the next load.
        app.Mute(true);
        app.Mute(true);
        app.Mute(false);
        app.SaveRegistrySettings();
        EXPECT_TRUE(app.mSettingsWriteError.empty());
    }
    // ScreenMode is the inverse of mIsWindowed, so full screen is 1. The sensitivity is scaled by
    // 100 like the volumes (1.5 gives 150), and -1 must keep its sign. InProgress is 0 because an
    // explicit save marks the run as ended.
    const std::pair<const char*, int32_t> saved[] = {
        {"MusicVolume", 85}, {"SfxVolume", 30},   {"Muted", 1},        {"ScreenMode", 1},
        {"PreferredX", 120}, {"PreferredY", -1},  {"CustomCursors", 1}, {"InProgress", 0},
        {"WaitForVSync", 1}, {"MouseSensitivity", 150},
    };
    for (const auto& [name, value] : saved)
        EXPECT_EQ(Stored(kKey, name), value) << name;
    // MakeApp constructs the new app before it drops the old one. Without this reset the old app's
    // save at shutdown would come after the new app exists.
    mApp.reset();

    TestApp& app = MakeKeyedApp();
    app.LoadRegistrySettings();
    EXPECT_DOUBLE_EQ(app.mMusicVolume, 0.85);
    EXPECT_DOUBLE_EQ(app.mSfxVolume, 0.3);
    EXPECT_FLOAT_EQ(app.mMouseSensitivity, 1.5f);
    EXPECT_EQ(app.mMuteCount, 1) << "only the user's mute is kept";
    EXPECT_FALSE(app.mIsWindowed);
    EXPECT_EQ(app.mPreferredX, 120);
    EXPECT_EQ(app.mPreferredY, -1);
    EXPECT_TRUE(app.mCustomCursors);
    EXPECT_TRUE(app.mWaitForVSyncInWindow);
    // The load first reads InProgress as 0, which means a clean last run, and then writes 1 for
    // the run now starting.
    EXPECT_TRUE(app.mLastRunClean);
    EXPECT_EQ(Stored(kKey, "InProgress"), 1) << "a run is in progress";

    // A run that ends without saving is read as an unclean end by the next.
    mApp.reset();
    ASSERT_EQ(Stored(kKey, "InProgress"), 0) << "saved at shutdown";
    {
        // Puts back the mark that a run cut short would leave. The scope ends this store before
        // the next app reads the file.
        plat::SettingsStore crashed(mFolder + "/settings.cfg");
        crashed.Load();
        crashed.PutNumber(kKey, "InProgress", 1);
    }
    TestApp& next = MakeKeyedApp();
    next.LoadRegistrySettings();
    EXPECT_FALSE(next.mLastRunClean);
}

TEST_F(SettingsAndSoundTest, ValuesOfTheWrongTypeOrKeyAreIgnored)
{
    TestApp& app = MakeKeyedApp();
    // One value has the wrong type and the other the wrong size: two bytes do not make an int32_t.
    // Were they accepted, the volumes would be 0.90 and 0.16; both must stay at the default of
    // 0.85.
    EXPECT_TRUE(app.PutRegistryString("MusicVolume", "90"));
    EXPECT_TRUE(app.PutRegistryValue("SfxVolume", plat::SETTING_NUMBER, "\x10\x00", 2));
    app.LoadRegistrySettings();
    EXPECT_DOUBLE_EQ(app.mMusicVolume, 0.85);
    EXPECT_DOUBLE_EQ(app.mSfxVolume, 0.85);

    // A value name with a subkey path makes the subkey.
    EXPECT_TRUE(app.PutRegistryInt("Test3D\\RuntimeError", 7));
    // The path before the last backslash joins the app's key, and only RuntimeError is left as the
    // value's name.
    EXPECT_EQ(Stored("SOFTWARE\\Kelvarra\\Test3D", "RuntimeError"), 7);
    uint32_t type = 0;
    char text[8] = {};
    // size goes in as the room in the buffer and comes out as the length of the data. One byte is
    // too few for "90", so the call fails but still reports the 2 bytes needed; size must then be
    // set again before the retry.
    size_t size = 1;
    EXPECT_FALSE(app.GetRegistryValue("MusicVolume", type, text, size)) << "buffer too small";
    EXPECT_EQ(size, 2u);
    size = sizeof(text);
    ASSERT_TRUE(app.GetRegistryValue("MusicVolume", type, text, size));
    EXPECT_EQ(type, plat::SETTING_STRING);
    EXPECT_EQ(std::string(text, size), "90") << "no terminating zero";
    bool flag = false;
    EXPECT_FALSE(app.GetRegistryBool("MusicVolume", flag));
    app.DeleteRegistryValue("Test3D\\RuntimeError");
    int32_t number = 0;
    EXPECT_FALSE(app.GetRegistryInt("Test3D\\RuntimeError", number));
}

TEST_F(SettingsAndSoundTest, AnEmptyKeyReadsAndWritesNothing)
{
    TestApp& app = MakeApp();
    app.mRegKey.clear();
    app.LoadRegistrySettings();
    app.SaveRegistrySettings();
    EXPECT_FALSE(app.PutRegistryInt("MusicVolume", 1));
    // Destroying the app runs its shutdown too, so the check below also covers the save made
    // there.
    mApp.reset();
    EXPECT_FALSE(std::filesystem::exists(mFolder + "/settings.cfg"));
}

TEST_F(SettingsAndSoundTest, AFailedWriteIsReportedAndKeepsTheLastFile)
{
    using Fault = plat::SettingsStore::Fault;
    // Each round saves 40, fails to save 60, then saves again. The file must hold 40 after the
    // failure and 60 after the retry, whichever step of the write was broken.
    for (Fault fault : {Fault::WriteFails, Fault::RenameFails, Fault::CrashDuringWrite}) {
        SCOPED_TRACE(int(fault));
        std::filesystem::remove(mFolder + "/settings.cfg");
        TestApp& app = MakeKeyedApp();
        app.LoadRegistrySettings();
        app.mMusicVolume = 0.4;
        app.SaveRegistrySettings();
        ASSERT_EQ(Stored(kKey, "MusicVolume"), 40);

        app.mMusicVolume = 0.6;
        // The fault spoils one save: the next one goes through without anything being cleared
        // here.
        app.mSettings->InjectFault(fault);
        app.SaveRegistrySettings();
        EXPECT_FALSE(app.mSettingsWriteError.empty());
        EXPECT_EQ(Stored(kKey, "MusicVolume"), 40) << "the last good file stays";

        app.SaveRegistrySettings();
        EXPECT_TRUE(app.mSettingsWriteError.empty());
        EXPECT_EQ(Stored(kKey, "MusicVolume"), 60);
        // Lets the shutdown save finish before the next round removes the file. Otherwise that
        // save would bring the file back with 60 in it.
        mApp.reset();
    }
}

TEST_F(SettingsAndSoundTest, AFailedSaveOfTheSettingsIsToldToThePlayerOnce)
{
    TestApp& app = MakeKeyedApp();
    app.LoadRegistrySettings();
    // Counts the matching boxes anew at each call, and ignores boxes about other matters.
    auto told = [&] {
        return std::count_if(mBackend->ShownBoxes().begin(), mBackend->ShownBoxes().end(),
                             [](const plat::HeadlessBackend::ShownBox& box) { return box.text.find("settings") != std::string::npos; });
    };
    {
        // Every call in the settings folder fails: each write, each save at the end.
        plat::ScopedFileFaultHook full([&](plat::FileCall, const std::string& path) {
            // rfind with position 0 tests whether the path starts with the folder. Returning 0
            // lets calls on other paths through.
            return path.rfind(mFolder, 0) == 0 ? ENOSPC : 0;
        });
        // Three failures in a row, two single values and a full save, must give one box between
        // them.
        EXPECT_FALSE(app.PutRegistryInt("MusicVolume", 10));
        EXPECT_FALSE(app.PutRegistryInt("SfxVolume", 10));
        app.SaveRegistrySettings();
    }
    ASSERT_EQ(told(), 1);
    const plat::HeadlessBackend::ShownBox& box = mBackend->ShownBoxes().back();
    EXPECT_NE(box.text.find(std::strerror(ENOSPC)), std::string::npos) << box.text;
    // The flags also carry other bits, so the mask leaves just the icon to compare.
    EXPECT_EQ(box.flags & plat::MB_ICONMASK, plat::MB_ICONWARNING);

    // Saved again, then failing again: told again.
    app.SaveRegistrySettings();
    // A save that succeeds clears the error and allows the next failure to be told, which raises
    // the count from 1 to 2.
    EXPECT_TRUE(app.mSettingsWriteError.empty());
    app.mSettings->InjectFault(plat::SettingsStore::Fault::RenameFails);
    app.SaveRegistrySettings();
    EXPECT_EQ(told(), 2);
}

TEST_F(SettingsAndSoundTest, MutingAndVolumes)
{
    // A full Init is needed here, as mMusic is set when the framework asks for its music
    // interface.
    TestApp& app = InitApp();
    ASSERT_NE(app.mMusic, nullptr);
    app.mMuteCount = 0; // whatever the headless window's focus did
    app.mAutoMuteCount = 0;
    // Two automatic mutes and one by the user make a count of 3. A volume set meanwhile is
    // remembered as 0.5, while the music interface is held at 0.0.
    app.Mute(true);
    app.Mute(true);
    app.Mute(false);
    app.SetMusicVolume(0.5);
    EXPECT_DOUBLE_EQ(app.GetMusicVolume(), 0.5);
    EXPECT_DOUBLE_EQ(app.mMusic->mVolume, 0.0);
    // Taking back both automatic mutes leaves the user's one, so the sound must stay off until
    // Unmute(false) brings the count to 0 and passes 0.5 on.
    app.Unmute(true);
    app.Unmute(true);
    EXPECT_TRUE(app.IsMuted());
    EXPECT_DOUBLE_EQ(app.mMusic->mVolume, 0.0);
    app.Unmute(false);
    EXPECT_FALSE(app.IsMuted());
    EXPECT_DOUBLE_EQ(app.mMusic->mVolume, 0.5);
    // One unmute too many must not take the count below 0, or the next mute would have no effect.
    app.Unmute(false);
    EXPECT_EQ(app.mMuteCount, 0);

    app.SetSfxVolume(0.25);
    // The first toggle sets both volumes to 0 and the second restores each to its own earlier
    // value, 0.5 and 0.25.
    app.ToggleSoundOnOff();
    EXPECT_DOUBLE_EQ(app.GetMusicVolume(), 0.0);
    EXPECT_DOUBLE_EQ(app.GetSfxVolume(), 0.0);
    app.ToggleSoundOnOff();
    EXPECT_DOUBLE_EQ(app.GetMusicVolume(), 0.5);
    EXPECT_DOUBLE_EQ(app.GetSfxVolume(), 0.25);
}

TEST_F(SettingsAndSoundTest, DebugKeys)
{
    TestApp& app = InitApp();
    struct Case {
        int key;
        bool shift;
        bool stops;
    };
    // F3, F10, F8 and a plain letter. The stops field is the result expected from HandleDebugKey.
    const Case cases[] = {
        {plat::VK_F1 + 2, false, false}, {plat::VK_F1 + 9, false, true},
        {plat::VK_F1 + 7, false, true},  {'A', false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app.HandleDebugKey(c.key), c.stops) << c.key;
    EXPECT_TRUE(app.mShowFPS) << "F3 switched the frame rate on";
    // F3 is a toggle: the loop above pressed it once, so this press switches the display off.
    EXPECT_FALSE(app.HandleDebugKey(plat::VK_F1 + 2));
    EXPECT_FALSE(app.mShowFPS);
    // Sets the held state of Shift directly in the widget manager, where the key handler looks for
    // it. With Shift down, F3 selects the mouse position instead of the frame rate.
    app.mWidgetManager->mKeyDown[plat::VK_SHIFT] = 1;
    EXPECT_FALSE(app.HandleDebugKey(plat::VK_F1 + 2));
    EXPECT_TRUE(app.mShowFPS);
    EXPECT_EQ(app.mFPSMode, Vrim::FPSMode::MousePosition);
}

TEST_F(SettingsAndSoundTest, ScreenshotsAreNumberedPngFiles)
{
    TestApp& app = InitApp();
    Vrim::DDImage* screen = app.mDDInterface->GetScreenImage();
    ASSERT_NE(screen, nullptr);
    {
        // The scope ends the drawing before the screen is captured.
        Vrim::Graphics g(screen);
        g.SetColor(Vrim::Color(0, 0, 0));
        g.FillRect(0, 0, screen->mWidth, screen->mHeight);
        g.SetColor(Vrim::Color(255, 0, 0));
        g.FillRect(10, 20, 30, 40);
    }
    const std::string folder = GetDataFolder() + "_screenshots";
    std::filesystem::create_directories(folder);
    // The next number follows the highest one, compared as a number: 10 beats 2 although it sorts
    // before it as text. A name without a number or with another prefix does not count, so the
    // next file is image11.png.
    for (const char* name : {"image2.png", "image10.png", "imagex.png", "picture99.png"})
        std::ofstream(folder + "/" + name) << "x";

    // Sets up time owed to the game. After the screenshot the accumulator must be 0 and the last
    // time stamp must equal the clock, so that this time is not carried into later updates.
    mClock.Advance(500);
    app.mElapsedAccumulator = 300.0;
    app.SaveScreenshot();
    EXPECT_EQ(app.mElapsedAccumulator, 0.0);
    EXPECT_EQ(app.mLastTimeStamp, mClock.Milliseconds());
    std::unique_ptr<Vrim::ImageLib::Image> shot(
        Vrim::ImageLib::LoadPng(folder + "/image11.png"));
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->mWidth, screen->mWidth);
    EXPECT_EQ(shot->mHeight, screen->mHeight);
    // Index 25 * width + 15 is the pixel at x 15, y 25, inside the red rectangle. Its top byte is
    // the alpha.
    EXPECT_EQ(shot->mPixels[25 * shot->mWidth + 15] >> 24, 0xFFu) << "opaque";

    // image11.png now has the highest number, so this one becomes 12.
    app.SaveScreenshot();
    EXPECT_TRUE(std::filesystem::exists(folder + "/image12.png"));
}

TEST_F(SettingsAndSoundTest, OnlyWebAddressesReachTheDesktopsOpener)
{
    TestApp& app = InitApp();
    // The scheme may be in either case but must be http or https, followed by two slashes and a
    // host. A space or a line break refuses the whole address.
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://example.org/", true},
        {"http://example.org/a?b=c", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"https:example.org", false},
        {"https://", false},
        {"https://example.org/ --help", false},
        {"https://example.org/\nx", false},
        {"ftp://example.org/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const size_t before = mBackend->OpenedUrls().size();
        // While an open is pending a further request returns true without starting the browser,
        // which would spoil the count for the next case.
        app.mUrlOpenPending = false;
        EXPECT_EQ(app.OpenUrlInBrowser(c.url, false), c.opens);
        EXPECT_EQ(mBackend->OpenedUrls().size(), before + (c.opens ? 1 : 0));
    }
}

TEST_F(SettingsAndSoundTest, BrowserOpens)
{
    TestApp& app = InitApp();
    EXPECT_TRUE(app.OpenUrlInBrowser("https://example.org/", false));
    EXPECT_TRUE(app.OpenUrlInBrowser("https://example.org/", false));
    EXPECT_EQ(mBackend->OpenedUrls().size(), 1u) << "the browser starts once";

    // Still active long after the open: it failed.
    app.mActive = true;
    // Puts the app in the state of a running main loop, with its timers starting from now.
    app.mMainLoopRunning = true;
    app.mLastTimerTick = mClock.Milliseconds();
    app.mTimerResumeTick = mClock.Milliseconds();
    // At most 140 passes of 100 ms give 14000 ms, enough to go past the 12000 ms after which a
    // pending open is given up.
    for (int i = 0; i < 140 && app.mUrlOpenPending; ++i) {
        mClock.Advance(100);
        app.Send(plat::WM_TIMER, 100);
        app.Step();
    }
    EXPECT_FALSE(app.mUrlOpenPending);
    EXPECT_GT(mClock.Milliseconds() - app.mUrlOpenTime, 12000u);
    // The open was requested without ending the game, and it failed, so the game goes on.
    EXPECT_FALSE(app.mShutdown);

    mBackend->FailUrlOpen(true);
    // When the back end refuses at once, nothing may stay pending, or a later loss of focus would
    // be taken for a successful open.
    EXPECT_FALSE(app.OpenUrlInBrowser("https://example.org/b", true));
    EXPECT_FALSE(app.mUrlOpenPending);
    mBackend->FailUrlOpen(false);

    // Losing the activation to the browser counts as opened, and ends the game when asked.
    EXPECT_TRUE(app.OpenUrlInBrowser("https://example.org/c", true));
    // A wParam of 0 means that the application is being deactivated.
    app.Send(plat::WM_ACTIVATEAPP, 0);
    for (int i = 0; i < 20 && app.mUrlOpenPending; ++i)
        app.Step();
    EXPECT_FALSE(app.mUrlOpenPending);
    EXPECT_TRUE(app.mShutdown);
}

TEST_F(SettingsAndSoundTest, CrashReportHeader)
{
    TestApp& app = MakeApp();
    app.mProductName = "Kelvarra";
    app.mProductVersion = "1.10";
    // 3725000 ms is 3600000 + 120000 + 5000, which gives 01:02:05. The fake clock starts at
    // 100000, so the start tick lies before its zero, and the elapsed time must still come out
    // right.
    app.mStartTick = mClock.Milliseconds() - 3725000;
    app.mMainThreadId = 0xBEEF;
    app.mIsWindowed = false;
    EXPECT_EQ(app.GetCrashReportHeader(), "Product: Kelvarra\r\nVersion: 1.10\r\n"
                                          "Time Loaded: 01:02:05\r\nFullscreen: Yes\r\n"
                                          "Primary ThreadId: BEEF\r\n");
}

TEST_F(SettingsAndSoundTest, ProfilerKeyStartsAndStopsTheProfiler)
{
    TestApp& app = InitApp();
    // The profiler's state is static and outlives the app, so the test checks that it starts
    // stopped and leaves it stopped.
    ASSERT_FALSE(Vrim::PerfProfiler::IsRunning());
    EXPECT_FALSE(app.HandleDebugKey(plat::VK_F1 + 1));
    EXPECT_FALSE(Vrim::PerfProfiler::IsRunning()) << "F2 does nothing until the profiler is hooked up";
    app.mProfilerControls = Vrim::PerfProfiler::KeyControls();
    EXPECT_FALSE(app.HandleDebugKey(plat::VK_F1 + 1));
    EXPECT_TRUE(Vrim::PerfProfiler::IsRunning());
    EXPECT_FALSE(app.HandleDebugKey(plat::VK_F1 + 1));
    EXPECT_FALSE(Vrim::PerfProfiler::IsRunning());
}

TEST_F(SettingsAndSoundTest, AnUnreadableResourceManifestEndsTheStartUpWithAFailureCode)
{
    TestApp& app = InitApp();
    // Turns the process exit into an ExitRequested exception, so the test can go on and read the
    // exit code. It must exist before the call that exits.
    plat::ExitInterceptor intercept;
    try {
        app.LoadDefaultResourceManifest();
        ADD_FAILURE() << "the start-up went on without its manifest";
    } catch (const plat::ExitRequested& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    // The failed manager stays with the app, so its error text can still be read after the exit
    // request.
    ASSERT_NE(app.mResourceManager, nullptr);
    EXPECT_TRUE(app.mResourceManager->HasFailed());
    EXPECT_FALSE(app.mResourceManager->GetFailureText().empty());
}
