// Start-up, the run and shutdown of the application object: their order, a second copy, shutdown
// asked for from another thread, the command line, settings and the fatal paths.
#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "app/TestApp.h"
#include "files/Buffer.h"
#include "files/PakInterface.h"
#include "platform/Debug.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"
#include "widgets/Dialog.h"

namespace apptest {
namespace {

using namespace plat;
using LifecycleTest = AppTest;

// The entries of the log that are named in wanted, in their order.
Log Only(const Log& log, const Log& wanted)
{
    Log seen;
    for (const std::string& entry : log) {
        // Entries keep their log order and repeats are kept too. Comparing the result with the
        // wanted list therefore fails when a step is missing, out of place or run twice.
        if (std::find(wanted.begin(), wanted.end(), entry) != wanted.end())
            seen.push_back(entry);
    }
    return seen;
}

TEST_F(LifecycleTest, InitRunsItsStepsInOrder)
{
    TestApp& app = MakeApp();
    // Marks the command line as still unread, so that Init runs ProcessCommandLine and the step
    // shows in the log.
    app.mCmdLineParsed = false;
    app.Init();
    const Log expected = {"OnInitBegin",      "LoadRegistrySettings", "ProcessCommandLine",
                          "OnBeforeDisplaySetup", "CreateMainWindow", "ChooseMusicInterface",
                          "OnInitFinished"};
    EXPECT_EQ(Only(app.mLog, expected), expected);
    EXPECT_TRUE(app.mInitialized);
    ASSERT_NE(app.Window(), nullptr);
    EXPECT_EQ(app.Window()->Width(), 800);
    EXPECT_NE(app.mSoundManager, nullptr);
    EXPECT_EQ(app.mMainThreadId, CurrentThreadId());
    EXPECT_TRUE(app.mVSyncTiming); // on from construction
    EXPECT_EQ(app.mRefreshRate, 100);
}

TEST_F(LifecycleTest, AGameAreaAsLargeAsTheDesktopStartsFullScreen)
{
    DesktopInfo desktop = HeadlessBackend::DefaultDesktop();
    // The game area of 1024 by 768 takes up the full work width and is taller than the 740 rows of
    // the work area, so a window has no room. The desktop has to be set before Init, which makes
    // the choice.
    desktop.workWidth = 1024;
    desktop.workHeight = 740;
    mBackend->SetDesktop(desktop);
    TestApp& app = MakeApp();
    app.mWidth = 1024;
    app.mHeight = 768;
    app.Init();
    EXPECT_TRUE(app.mForceFullscreen);
    EXPECT_FALSE(app.mIsWindowedNow);
    EXPECT_TRUE(app.Window()->IsFullScreen());
}

TEST_F(LifecycleTest, StartRunsTheLoopUntilTheWindowClosesThenShutsDownInOrder)
{
    TestApp& app = InitApp();
    std::atomic<bool> loaded{false};
    app.mLoadingWork = [&] { loaded = true; };
    // Stays -1 until the loading thread has been handed over, then is fixed once at 50 updates
    // later: a handover at update 12 closes the window at update 62.
    int closeAt = -1;
    app.mManager->mOnUpdate = [&] {
        if (app.mLoadingHandedOver && closeAt < 0)
            closeAt = app.mUpdateCount + 50;
        if (app.mUpdateCount == closeAt)
            app.Window()->PushMessage(Message{WM_CLOSE, 0, 0});
    };
    // Drops what Init logged, so that the comparison at the end covers Start alone.
    app.mLog.clear();
    app.Start();
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(app.mShutdown);
    EXPECT_FALSE(app.mCursorThreadRunning);
    EXPECT_FALSE(app.mMainLoopRunning);
    EXPECT_FALSE(app.Window()->IsVisible());
    EXPECT_GE(app.mUpdateCount, 50);
    // The settings are saved twice, once as part of the shutdown and once more after
    // OnAfterMainLoop, so changes made in that last hook are stored as well.
    const Log expected = {"OnLoadingFinished", "OnShutdown",      "StopAllSongs",
                          "SaveRegistrySettings", "OnAfterMainLoop", "SaveRegistrySettings"};
    EXPECT_EQ(Only(app.mLog, expected), expected);
}

TEST_F(LifecycleTest, TheCursorThreadDrawsTheCursorOnlyWhenNoFrameWasPresentedLately)
{
    for (bool stalled : {false, true}) {
        SCOPED_TRACE(stalled ? "frames stalled" : "frames recent");
        TestApp& app = InitApp();
        // Something has to be drawn on each update, or there would be no recent present to measure
        // from.
        app.mManager->mDirtyEveryUpdate = true;
        bool done = false;
        bool seen = false;
        bool drawnAtOnce = false;
        app.mManager->mOnUpdate = [&] {
            // Waits until three frames have been drawn, then runs the body a single time.
            if (done || app.mDrawCount < 3)
                return;
            done = true;
            // The test sets the clock by hand, so the age of the last frame is exact: at least 100
            // ms when stalled, 0 when recent.
            if (stalled)
                mClock.Advance(100); // no present for longer than a frame and 5 ms
            else
                mClock.Set(app.mLastPresentTime);
            app.Window()->PushMessage(Message{WM_MOUSEMOVE, 0, MakeLParam(123, 45)});
            // The main thread is busy here; the cursor thread runs on.
            for (int i = 0; i < 1000 && !seen; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // mNextCursorX shows that the cursor thread has noticed the pointer, mCursorX that
                // it has drawn the cursor there. Waiting for the first keeps a late thread from
                // being taken for one that decided not to draw.
                seen = app.mDisplay->mNextCursorX == 123;
            }
            // Stalled, the cursor thread draws soon: wait for it. Otherwise a short while shows
            // that it does not (a slow machine can only make that wait longer).
            for (int i = 0; i < (stalled ? 5000 : 30) && !drawnAtOnce; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                drawnAtOnce = app.mDisplay->mCursorX == 123;
            }
            app.Window()->PushMessage(Message{WM_CLOSE, 0, 0});
        };
        app.Start();
        EXPECT_TRUE(seen);
        EXPECT_EQ(drawnAtOnce, stalled);
        mApp.reset();
    }
}

TEST_F(LifecycleTest, ShutdownFromAnotherThreadOnlyAsksTheMainThread)
{
    TestApp& app = InitApp();
    std::atomic<bool> askedWhileRunning{false};
    app.mLoadingWork = [&] {
        app.Shutdown();
        // Read on the loading thread straight after the call. The request is already noted, but
        // the shutdown itself has not been done.
        askedWhileRunning = app.mShutdownRequested && !app.mShutdown;
    };
    app.LaunchLoadingThread();
    app.AwaitLoadingThread();
    EXPECT_TRUE(askedWhileRunning);
    EXPECT_FALSE(app.mShutdown);
    // The request is carried out by the main thread's own passes, so nothing happens until the
    // loop runs.
    RunFor(20);
    EXPECT_TRUE(app.mShutdown);
}

TEST_F(LifecycleTest, ASecondCopyBringsTheFirstToTheFrontAndEndsWithoutFailure)
{
    TestApp& first = InitApp();
    first.Window()->Show(true);
    first.Window()->Minimise();
    RunFor(30);
    ASSERT_TRUE(first.Window()->IsMinimised());

    {
        // Turns the end of the process into an ExitRequested exception, so the test can check the
        // exit code and go on.
        ExitInterceptor intercept;
        // The same product and folder as the first application make this one count as a second
        // copy.
        TestApp second(mClock, mProduct, mFolder);
        try {
            second.Init();
            ADD_FAILURE() << "the second copy ran on";
        } catch (const ExitRequested& exit) {
            // Finding another copy running is a normal end, so the code is 0, unlike in the
            // start-up failures further down.
            EXPECT_EQ(exit.code, 0);
        }
        EXPECT_EQ(second.Window(), nullptr); // it never opened a window
    }
    // The second application has used these globals and is gone now. They must point to the first
    // again before it takes another step.
    Vrim::gVrimApp = &first;
    Vrim::gImageRegistry = &first;

    // The second copy's request may take some real time to arrive, so the first is stepped until
    // its window is restored, for at most 200 turns.
    for (int i = 0; i < 200 && first.Window()->IsMinimised(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        first.Step();
    }
    EXPECT_FALSE(first.Window()->IsMinimised());
    EXPECT_TRUE(first.Window()->HasFocus());
}

TEST_F(LifecycleTest, CommandLineOptionsAreSplitAtBlanksOutsideQuotes)
{
    struct Case {
        const char* line;
        std::vector<std::pair<std::string, std::string>> options;
    };
    // The first word is the program name and is skipped, quoted or not. An option without "=" gets
    // an empty value, "=2" has no name and is dropped, and a quote that is not closed swallows the
    // rest of the line.
    const Case cases[] = {
        {"\"C:\\Program Files\\game.exe\" a=1 b=\"2 3\"", {{"a", "1"}, {"b", "2 3"}}},
        {"game c", {{"c", ""}}},
        {"game  x=1  =2 y=", {{"x", "1"}, {"y", ""}}},
        {"\"unterminated a=1", {}},
        {"game", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TestApp& app = MakeApp();
        Vrim::VrimAppBase::sCommandLine = c.line;
        app.ProcessCommandLine();
        EXPECT_EQ(app.mOptions, c.options);
        EXPECT_TRUE(app.mCmdLineParsed);
        mApp.reset();
    }
    // The command line is static and would otherwise carry over into the next test.
    Vrim::VrimAppBase::sCommandLine.clear();
}

TEST_F(LifecycleTest, DialogButtonsBecomeApplicationButtons)
{
    struct ButtonApp : TestApp {
        using TestApp::TestApp;
        void ButtonPressed(int id) override { mPressed.push_back(id); }
        // Stores the number negated, so that a recorded click cannot pass for a press.
        void ButtonClicked(int id) override { mClicked.push_back(-id); }
        std::vector<int> mPressed, mClicked;
    };
    ButtonApp app(mClock, mProduct, mFolder);
    app.DialogButtonPressed(7, 1000);
    app.DialogButtonPressed(7, 1001);
    app.DialogButtonPressed(7, 1002);
    app.DialogButtonClicked(7, 1001);
    // Button 1000 of dialog 7 becomes 2000 + 7 and button 1001 becomes 3000 + 7. Button 1002 has
    // no application button, so the third press is not reported.
    EXPECT_EQ(app.mPressed, (std::vector<int>{2007, 3007}));
    EXPECT_EQ(app.mClicked, (std::vector<int>{-3007}));
}

TEST_F(LifecycleTest, AFatalStartUpFailureEndsWithANonZeroCode)
{
    ExitInterceptor intercept;
    TestApp& app = MakeApp();
    app.mHaveDisplayLibrary = false;
    try {
        app.Init();
        // Reached if Init returns. A fatal failure must leave it by way of the exit.
        ADD_FAILURE() << "Init went on without the display library";
    } catch (const ExitRequested& exit) {
        EXPECT_NE(exit.code, 0);
    }
    ASSERT_EQ(mBackend->ShownBoxes().size(), 1u);
    EXPECT_EQ(mBackend->ShownBoxes()[0].caption, "You need DirectX");
}

TEST_F(LifecycleTest, ADisplayThatCannotStartEndsWithANonZeroCode)
{
    ExitInterceptor intercept;
    TestApp& app = MakeApp();
    // Set before Init, which asks the display to start. The message box is then expected to join
    // the name of this result with the error string.
    app.mDisplay->mInitResult = Vrim::RESULT_SURFACE_FAIL;
    app.mDisplay->mErrorString = "no surface";
    try {
        app.Init();
        ADD_FAILURE() << "Init went on without a display";
    } catch (const ExitRequested& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    ASSERT_EQ(mBackend->ShownBoxes().size(), 1u);
    EXPECT_EQ(mBackend->ShownBoxes()[0].text,
              "Failed to initialize DirectDraw: RESULT_SURFACE_FAIL no surface");
}

// 0 before the work starts, 1 while it runs, 2 when it got its image, 3 when it did not. It is a
// global because the test reads it after the application has been deleted.
std::atomic<int> gLoadingStage{0};

// Its loading work uses the widget manager and the shared images, as a game's does. Its own
// destructor awaits the loading thread first, as every application's must: the thread's virtual
// calls would otherwise race with the destructors' change of the object's type.
class SlowLoadingApp : public Vrim::VrimAppBase {
public:
    ~SlowLoadingApp() override { AwaitLoadingThread(); }
    void LoadingThreadWork() override { Work(this); }
    static void Work(Vrim::VrimAppBase* app)
    {
        gLoadingStage = 1;
        // Gives the main thread time to enter the destructor while this work still has the widget
        // manager and the image table to use.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        app->mWidgetManager->MarkTreeDirty();
        bool isNew = false;
        // The "!" path needs no file, and naming the base class calls its version directly,
        // without a virtual call.
        Vrim::SharedImageHandle handle =
            app->VrimAppBase::AcquireSharedImage("!loading", "", &isNew);
        gLoadingStage = handle.GetImage() ? 2 : 3;
    }
};

TEST_F(LifecycleTest, TheDestructorWaitsForTheLoadingThreadBeforeDeletingWhatItUses)
{
    gLoadingStage = 0;
    auto* app = new SlowLoadingApp();
    app->LaunchLoadingThread();
    // The delete has to wait for stage 1. Earlier, the destructor might run before the work had
    // begun, and the test would prove little.
    while (gLoadingStage == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    delete app; // under the sanitizers a use after free shows here
    // Stage 2 shows that the work ran to its end before the delete returned.
    EXPECT_EQ(gLoadingStage, 2);
}

TEST_F(LifecycleTest, SettingsRoundTripAndOutOfRangeValuesAreClamped)
{
    struct Case {
        int32_t stored;
        double volume;
        float sensitivity;
    };
    // Stored values are percentages. Volumes are held within 0 to 1 and the sensitivity within 0.2
    // to 1.7, so 150 gives a volume of 1.0 but a sensitivity of 1.5, and 0 still leaves the mouse
    // usable at 0.2.
    const Case cases[] = {
        {85, 0.85, 0.85f}, {150, 1.0, 1.5f}, {250, 1.0, 1.7f}, {-40, 0.0, 0.2f}, {0, 0.0, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        {
            // This store lives in its own block, so it is gone before the application opens the
            // same file.
            SettingsStore store(mFolder + "/settings.cfg");
            store.Load();
            const std::string key = "SOFTWARE\\Quorel Studio\\Test";
            store.PutNumber(key, "MusicVolume", c.stored);
            store.PutNumber(key, "SfxVolume", c.stored);
            store.PutNumber(key, "MouseSensitivity", c.stored);
            // A stored 1 means full screen, so mIsWindowed is expected to be false.
            store.PutNumber(key, "ScreenMode", 1);
            store.PutString(key, "PreferredX", "not a number");
        }
        TestApp& app = MakeApp();
        // The key may end in a backslash. Its values are still found under the name without one,
        // below SOFTWARE.
        app.mRegKey = "Quorel Studio\\Test\\";
        app.LoadRegistrySettings();
        EXPECT_DOUBLE_EQ(app.mMusicVolume, c.volume);
        EXPECT_DOUBLE_EQ(app.mSfxVolume, c.volume);
        EXPECT_FLOAT_EQ(app.mMouseSensitivity, c.sensitivity);
        EXPECT_FALSE(app.mIsWindowed);
        EXPECT_EQ(app.mPreferredX, -1); // a string where a number belongs is ignored
        int32_t inProgress = 0;
        // Loading sets this mark to 1 and saving sets it back to 0, so a run that ended without
        // saving leaves a 1 behind.
        EXPECT_TRUE(app.GetRegistryInt("InProgress", inProgress));
        EXPECT_EQ(inProgress, 1);
        app.SaveRegistrySettings();
        // A fresh store reads the file again, so the checks see what was written and not what the
        // application holds in memory.
        SettingsStore saved(mFolder + "/settings.cfg");
        saved.Load();
        // The clamped volume is what gets saved: a stored 150 comes back as 100.
        EXPECT_EQ(saved.GetNumber("SOFTWARE\\Quorel Studio\\Test", "MusicVolume"),
                  int32_t(c.volume * 100));
        EXPECT_EQ(saved.GetNumber("SOFTWARE\\Quorel Studio\\Test", "InProgress"), 0);
        mApp.reset();
        std::filesystem::remove(mFolder + "/settings.cfg");
    }
}

TEST_F(LifecycleTest, WithoutARegistryKeyNoSettingIsReadOrWritten)
{
    TestApp& app = MakeApp();
    app.LoadRegistrySettings();
    app.SaveRegistrySettings();
    // With mRegKey left as constructed there is no place to store values. Writing reports failure
    // and does not create the settings file.
    EXPECT_FALSE(app.PutRegistryInt("Test3D\\Version", 1));
    EXPECT_FALSE(std::filesystem::exists(mFolder + "/settings.cfg"));
}

TEST_F(LifecycleTest, ValueNamesWithAPathLiveInASubkey)
{
    TestApp& app = MakeApp();
    app.mRegKey = "Quorel Studio\\Test";
    // The part before the last backslash extends the key and the rest is the value name, so the
    // number ends up as "Version" in the subkey Test3D.
    ASSERT_TRUE(app.PutRegistryInt("Test3D\\Version", 7));
    // Lets go of the application's store before a second one reads the same file.
    app.mSettings.reset();
    SettingsStore store(mFolder + "/settings.cfg");
    store.Load();
    EXPECT_EQ(store.GetNumber("SOFTWARE\\Quorel Studio\\Test\\Test3D", "Version"), 7);
}

// Reads one byte less than asked for.
class ShortReadPak : public PakInterface {
public:
    size_t Read(void* destination, size_t elementSize, size_t count, PakFile* file) override
    {
        // The check for 0 matters because count is unsigned: 0 - 1 would wrap round to a huge
        // number.
        return PakInterface::Read(destination, elementSize, count > 0 ? count - 1 : 0, file);
    }
};

TEST_F(LifecycleTest, AShortReadOfAWholeFileIsAFailure)
{
    const std::string path = mFolder + "/whole.bin";
    std::ofstream(path, std::ios::binary) << "0123456789";
    TestApp& app = MakeApp();
    Vrim::Buffer buffer;
    ASSERT_TRUE(app.ReadFileToBuffer(path, buffer));
    EXPECT_EQ(buffer.GetByteLength(), 10);

    ShortReadPak shortPak;
    PakInterfaceBase* previous = SetSharedPakInterface(&shortPak);
    Vrim::Buffer shortBuffer;
    shortBuffer.SetData("keep", 4);
    // The file holds 10 bytes and the read delivers fewer, so the call has to fail instead of
    // handing over a cut-off file.
    EXPECT_FALSE(app.ReadFileToBuffer(path, shortBuffer));
    EXPECT_EQ(shortBuffer.GetByteLength(), 4); // left as it was
    SetSharedPakInterface(previous);

    EXPECT_FALSE(app.ReadFileToBuffer(mFolder + "/missing.bin", buffer));
}

TEST_F(LifecycleTest, RegisteredDialogsLeaveTheManagerAndAreDeletedWithTheApplication)
{
    struct CountedDialog : Vrim::Dialog {
        CountedDialog(int id, int& deleted)
            : Dialog(nullptr, nullptr, id, false, "header", "body", "footer", 0), mDeleted(deleted)
        {
        }
        // The count goes up once for each destructor run, through a reference to a variable that
        // outlives the application.
        ~CountedDialog() override { ++mDeleted; }
        int& mDeleted;
    };
    int deleted = 0;
    TestApp& app = InitApp();
    for (int id : {3, 5}) {
        auto* dialog = new CountedDialog(id, deleted);
        // Each dialog is known in three places: the map, the list and the widget manager. The
        // application must take it out of the manager and delete it once, so two dialogs give
        // exactly 2.
        app.mDialogMap[id] = dialog;
        app.mDialogList.push_back(dialog);
        app.mWidgetManager->AddWidget(dialog);
    }
    mApp.reset();
    EXPECT_EQ(deleted, 2);
}

TEST_F(LifecycleTest, TheRegistryKeyPropertyReplacesTheKeyWhenSettingsLoad)
{
    TestApp& app = MakeApp();
    app.mRegKey = "Quorel Studio\\Old";
    // Set before loading, the property wins over the key already in mRegKey, and the values are
    // read from and written to the new one.
    app.SetStringProperty("RegistryKey", "Quorel Studio\\New");
    app.LoadRegistrySettings();
    EXPECT_EQ(app.mRegKey, "Quorel Studio\\New");
    app.mSettings.reset();
    SettingsStore store(mFolder + "/settings.cfg");
    store.Load();
    // Loading writes this mark, so finding it under the new key shows that the replacement came
    // before the first write.
    EXPECT_EQ(store.GetNumber("SOFTWARE\\Quorel Studio\\New", "InProgress"), 1);
}

TEST_F(LifecycleTest, AtExitHardwareAccelerationIsKeptOnlyWhenTheUserSaysSo)
{
    struct Case {
        const char* name;
        bool changed, is3D, trouble, sceneFailed;
        int answer;                  // 0: no question expected
        // Without a value, nothing may be stored under "Is3D".
        std::optional<int32_t> is3DValue;
    };
    // A change without trouble is stored unasked. After trouble or failed scenes the user is
    // asked: yes to a new change stores 1, while no leaves it unstored. When acceleration was
    // already on, no stores 0 and yes has nothing to write.
    const Case cases[] = {
        {"switched without trouble", true, true, false, false, 0, 1},
        {"switched off without trouble", true, false, false, false, 0, 0},
        {"switched on with trouble, kept", true, true, true, false, IDYES, 1},
        {"switched on with trouble, dropped", true, true, true, false, IDNO, std::nullopt},
        {"scenes failed, dropped", false, true, false, true, IDNO, 0},
        {"scenes failed, kept", false, true, false, true, IDYES, std::nullopt},
        {"nothing happened", false, true, false, false, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(mFolder + "/settings.cfg");
        auto backend = std::make_unique<HeadlessBackend>();
        // SetBackend takes over ownership, so a bare pointer is kept to script the answer and to
        // count the boxes. A new backend for each case starts that count at 0.
        HeadlessBackend* boxes = backend.get();
        SetBackend(std::move(backend));
        if (c.answer)
            boxes->ScriptAnswer(c.answer);
        TestApp& app = MakeApp();
        app.mRegKey = "Quorel Studio\\Test";
        app.m3DChanged = c.changed;
        app.mDisplay->mIs3D = c.is3D;
        app.mDisplay->m3DTrouble = c.trouble;
        Vrim::gD3DSceneFailed = c.sceneFailed;
        // The question and the write happen while the application is destroyed, so the flags above
        // must be set before this.
        mApp.reset();
        // The flag is a global and would otherwise affect later tests.
        Vrim::gD3DSceneFailed = false;
        EXPECT_EQ(boxes->ShownBoxes().size(), c.answer ? 1u : 0u);
        SettingsStore store(mFolder + "/settings.cfg");
        store.Load();
        EXPECT_EQ(store.GetNumber("SOFTWARE\\Quorel Studio\\Test", "Is3D"), c.is3DValue);
    }
    // The fixture's pointer refers to the backend that the first SetBackend call replaced, so it
    // must not be used again.
    mBackend = nullptr;
}

TEST_F(LifecycleTest, CrashReportHeaderNamesTheRun)
{
    TestApp& app = InitApp();
    app.mProductVersion = "1.10";
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, which the header shows as 01:02:05.
    mClock.Advance(3725 * 1000);
    const std::string header = app.GetCrashReportHeader();
    EXPECT_NE(header.find("Product: " + mProduct + "\r\n"), std::string::npos);
    EXPECT_NE(header.find("Version: 1.10\r\n"), std::string::npos);
    EXPECT_NE(header.find("Time Loaded: 01:02:05\r\n"), std::string::npos);
    EXPECT_NE(header.find("Fullscreen: No\r\n"), std::string::npos);
}

} // namespace
} // namespace apptest
