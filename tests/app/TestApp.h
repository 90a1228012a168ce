/*
 * Gives application tests a real framework object whose surroundings are controlled. AppTest
 * installs the fake clock and the headless back end, then builds a TestApp, which owns a recording
 * widget manager and a counting display and hands out a recording music interface when Init asks
 * for one. The app, the manager and the music write to one shared log, so a test can check the
 * order of calls across them; input goes to a list of its own. Tests drive time and messages by
 * hand through Step, Send and RunFor. The app must go before the back end and the clock.
 */
#pragma once
// A small application derived from VrimAppBase that records what the framework calls, over the
// headless back end and the fake clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/VrimAppBase.h"
#include "display/DDInterface.h"
#include "platform/Backend.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "platform/headless/HeadlessBackend.h"
#include "sound/MusicInterface.h"
#include "widgets/WidgetManager.h"
#include "support/TestAppFolder.h"

namespace apptest {

using Log = std::vector<std::string>;

// Most overrides take a note and then call the base class, so the real widget handling still runs.
// KeyChar and MouseWheel stop at the note.
class RecordingWidgetManager : public Vrim::WidgetManager {
public:
    // The log belongs to the app and is held by reference, so the manager must not outlive it. The
    // canvas has the same 800 by 600 size as the app.
    RecordingWidgetManager(Vrim::VrimAppBase* app, Log& log) : WidgetManager(app), mLog(log)
    {
        mCanvas.Resize(0, 0, 800, 600);
        AddWidget(&mCanvas);
    }
    // mCanvas is destroyed before the base class part, so it is taken out first; otherwise the
    // base would be left with a pointer to a dead widget.
    ~RecordingWidgetManager() override { RemoveWidget(&mCanvas); }

    bool UpdateFrame() override
    {
        ++mUpdates;
        // Marking and the hook come before the base call, so what they change belongs to this same
        // frame.
        if (mDirtyEveryUpdate)
            mCanvas.MarkDirty();
        if (mOnUpdate)
            mOnUpdate();
        return WidgetManager::UpdateFrame();
    }
    bool UpdateFramePartial(float fraction) override
    {
        ++mPartialUpdates;
        mLastFraction = fraction;
        return WidgetManager::UpdateFramePartial(fraction);
    }
    bool KeyDown(int key) override
    {
        mInput.push_back("down " + std::to_string(key));
        return WidgetManager::KeyDown(key);
    }
    bool KeyUp(int key) override
    {
        mInput.push_back("up " + std::to_string(key));
        return WidgetManager::KeyUp(key);
    }
    bool KeyChar(char ch) override
    {
        mInput.push_back(std::string("char ") + ch);
        return true;
    }
    bool MouseMove(int x, int y) override
    {
        mInput.push_back("move " + std::to_string(x) + " " + std::to_string(y));
        return WidgetManager::MouseMove(x, y);
    }
    bool MouseDown(int x, int y, int code) override
    {
        mInput.push_back("press " + std::to_string(code));
        return WidgetManager::MouseDown(x, y, code);
    }
    bool MouseUp(int x, int y, int code) override
    {
        mInput.push_back("release " + std::to_string(code));
        return WidgetManager::MouseUp(x, y, code);
    }
    void MouseWheel(int delta) override { mInput.push_back("wheel " + std::to_string(delta)); }
    void AppGotFocus() override
    {
        // Goes to the shared log rather than mInput, so its order against the app's own hooks can
        // be checked.
        mLog.push_back("AppGotFocus");
        WidgetManager::AppGotFocus();
    }
    void AppLostFocus() override
    {
        mLog.push_back("AppLostFocus");
        WidgetManager::AppLostFocus();
    }

    Log& mLog;
    // Input as text in order of arrival, such as "down 65" or "move 10 20".
    Log mInput;
    bool mDirtyEveryUpdate = false;
    Vrim::Widget mCanvas; // a full-screen widget that repaints when asked
    std::function<void()> mOnUpdate;
    int mUpdates = 0;
    int mPartialUpdates = 0;
    float mLastFraction = 0.0f;
};

// Presents take the given fake time, as a flip that waits for the vertical blank would.
class CountingDisplay : public Vrim::DDInterface {
public:
    CountingDisplay(Vrim::VrimAppBase* app, plat::FakeClock& clock, int refreshRate)
        : DDInterface(app), mClock(clock)
    {
        // The display's Init reads the rate from the emulated monitor.
        plat::DDrawAdapter::Config().refreshRate = uint32_t(refreshRate);
        // Set here as well, so the rate is already right before Init has run.
        mRefreshRate = refreshRate;
    }
    int Init(void* window, bool windowed) override
    {
        int result = DDInterface::Init(window, windowed);
        // The real set-up runs even when a failure is requested; mInitResult then replaces its
        // result. Left at RESULT_OK, the real result comes through.
        return mInitResult != Vrim::RESULT_OK ? mInitResult : result;
    }
    bool Redraw(const Vrim::Rect* rect) override
    {
        ++mPresents;
        mClock.Advance(mPresentCost);
        // A requested failure still draws: the base call comes first and only its result is turned
        // to false.
        return DDInterface::Redraw(rect) && !mFailPresent;
    }

    plat::FakeClock& mClock;
    // Fake milliseconds added to the clock by each Redraw.
    uint32_t mPresentCost = 0;
    bool mFailPresent = false;
    int mInitResult = Vrim::RESULT_OK;
    int mPresents = 0;
};

class RecordingMusic : public Vrim::MusicInterface {
public:
    explicit RecordingMusic(Log& log) : mLog(log) {}
    void SetMasterVolume(double volume) override { mVolume = volume; }
    void Update() override { ++mUpdates; }
    void StopAllSongs() override { mLog.push_back("StopAllSongs"); }
    Log& mLog;
    // Below any real volume, so a test can tell that none has been set yet.
    double mVolume = -1.0;
    int mUpdates = 0;
};

class TestApp : public Vrim::VrimAppBase {
public:
    // Settings and the single-instance lock go into the test's own folder, so runs do not touch
    // each other or the user's files.
    TestApp(plat::FakeClock& clock, const std::string& product, const std::string& folder,
            int refreshRate = 100)
    {
        mProductName = product;
        mTitle = product;
        mWidth = 800;
        mHeight = 600;
        mSettingsFile = folder + "/settings.cfg";
        mSingleInstanceFolder = folder;
        mCmdLineParsed = true;
        mManager = new RecordingWidgetManager(this, mLog);
        // The base class owns the manager and the display. mManager and mDisplay are plain
        // pointers to the same objects and must be cleared or replaced when the owner is reset.
        mWidgetManager.reset(mManager);
        mDisplay = new CountingDisplay(this, clock, refreshRate);
        mDDInterface.reset(mDisplay);
    }

    // The recorders below write into this object's log: shut down while it still exists.
    ~TestApp() override { Shutdown(); }

    void OnInitBegin() override { mLog.push_back("OnInitBegin"); }
    void LoadRegistrySettings() override
    {
        // Noted before the base call, so entries made during the call follow this one in the log.
        mLog.push_back("LoadRegistrySettings");
        VrimAppBase::LoadRegistrySettings();
    }
    void SaveRegistrySettings() override
    {
        mLog.push_back("SaveRegistrySettings");
        VrimAppBase::SaveRegistrySettings();
    }
    void ProcessCommandLine() override
    {
        mLog.push_back("ProcessCommandLine");
        VrimAppBase::ProcessCommandLine();
    }
    void HandleCommandLineOption(const std::string& name, const std::string& value) override
    {
        mOptions.emplace_back(name, value);
    }
    void OnBeforeDisplaySetup() override { mLog.push_back("OnBeforeDisplaySetup"); }
    void CreateMainWindow() override
    {
        mLog.push_back("CreateMainWindow");
        VrimAppBase::CreateMainWindow();
    }
    std::unique_ptr<Vrim::MusicInterface> ChooseMusicInterface(Vrim::WindowHandle) override
    {
        mLog.push_back("ChooseMusicInterface");
        auto music = std::make_unique<RecordingMusic>(mLog);
        // The pointer is taken before ownership passes to the caller. Until the framework asks for
        // music, mMusic is null.
        mMusic = music.get();
        return music;
    }
    void OnInitFinished() override { mLog.push_back("OnInitFinished"); }
    void OnShutdown() override { mLog.push_back("OnShutdown"); }
    void OnAfterMainLoop() override { mLog.push_back("OnAfterMainLoop"); }
    void LoadingThreadWork() override
    {
        // Calling an empty std::function throws, so an unset hook is skipped.
        if (mLoadingWork)
            mLoadingWork();
    }
    void OnLoadingFinished() override { mLog.push_back("OnLoadingFinished"); }
    void OnActivated() override { mLog.push_back("OnActivated"); }
    void OnDeactivated() override
    {
        mLog.push_back("OnDeactivated");
        if (mPauseWhenInactive)
            mPaused = true;
    }
    void PerformUpdate() override
    {
        // The base update runs first, so this hook sees its results, unlike the manager's hook,
        // which runs before its frame.
        VrimAppBase::PerformUpdate();
        if (mOnUpdate)
            mOnUpdate();
    }

    plat::Window* Window() { return mMainWindow.get(); }
    // A message as the platform delivers it to the main window.
    int32_t Send(uint32_t message, uint32_t wParam = 0, int32_t lParam = 0)
    {
        // Calls the window procedure directly, so the handler has run by the time Send returns.
        return WindowProc(mMainWindow.get(), message, wParam, lParam);
    }
    size_t QueueSize() const { return mInputQueue.size(); }
    bool Step()
    {
        // StepMessagesAndUpdate reports through this whether an update ran; callers of Step get
        // just the return value.
        bool updated = false;
        return StepMessagesAndUpdate(updated);
    }

    Log mLog;
    std::vector<std::pair<std::string, std::string>> mOptions;
    RecordingWidgetManager* mManager = nullptr;
    CountingDisplay* mDisplay = nullptr;
    RecordingMusic* mMusic = nullptr;
    std::function<void()> mLoadingWork;
    std::function<void()> mOnUpdate;
    bool mPauseWhenInactive = false;
};

// Fake clock, a fresh headless back end and a private folder for settings, data and the lock.
class AppTest : public testing::Test {
protected:
    void SetUp() override
    {
        plat::SetClock(&mClock);
        auto backend = std::make_unique<plat::HeadlessBackend>();
        // Kept for the tests after ownership has moved to the platform layer; it is valid until
        // TearDown replaces the back end.
        mBackend = backend.get();
        plat::SetBackend(std::move(backend));
        MakeTestAppFolder("App", mProduct, mFolder);
    }
    void TearDown() override
    {
        // The app shuts down first, while clock, back end and folder still exist, because its
        // shutdown saves the settings. The folder is removed last so that this save cannot leave
        // files behind.
        mApp.reset();
        plat::SetBackend(nullptr);
        plat::SetClock(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    TestApp& MakeApp(int refreshRate = 100)
    {
        // The new app is built before the old one is destroyed, and references to the old one
        // become invalid. Reset mApp first when the old shutdown has to come before the new app.
        mApp = std::make_unique<TestApp>(mClock, mProduct, mFolder, refreshRate);
        return *mApp;
    }
    TestApp& InitApp(int refreshRate = 100)
    {
        MakeApp(refreshRate).Init();
        return *mApp;
    }
    // Passes until the fake time has moved on by ms. Sleeps and presents move it; passes that
    // spin without sleeping cost a millisecond every fifty, as a real pass costs some time.
    void RunFor(uint32_t ms)
    {
        const uint32_t start = mClock.Milliseconds();
        int idle = 0;
        // Unsigned subtraction stays right when the clock wraps. The guard ends a run whose time
        // does not advance: with idle passes alone, 1000000 / 50 allows 20000 ms.
        for (int guard = 0; mClock.Milliseconds() - start < ms && guard < 1000000; ++guard) {
            const uint32_t before = mClock.Milliseconds();
            mApp->Step();
            // A pass that moved the clock has paid for itself, so counting starts again.
            if (mClock.Milliseconds() != before)
                idle = 0;
            else if (++idle == 50) {
                mClock.Advance(1);
                idle = 0;
            }
        }
    }

    plat::FakeClock mClock{100000};
    plat::HeadlessBackend* mBackend = nullptr;
    std::string mProduct;
    std::string mFolder;
    // Declared last, so it is also the first member to be destroyed, before the clock it refers
    // to.
    std::unique_ptr<TestApp> mApp;
};

} // namespace apptest
