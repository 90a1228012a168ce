// Construction, start-up, the run and shutdown of the application object.
#include "app/VrimAppBase.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "files/MersenneRandom.h"
#include "files/PakInterface.h"
#include "resources/ResourceManager.h"
#include "files/Utilities.h"
#include "graphics/ImageLib.h"
#include "graphics/SysFont.h"
#include "platform/Backend.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"
#include "platform/Window.h"
#include "widgets/Dialog.h"
#include "sound/MusicInterface.h"
#include "sound/SoundManager.h"

namespace Vrim {

VrimAppBase* gVrimApp = nullptr;
std::string VrimAppBase::sCommandLine;

namespace {

// Every fatal start-up failure ends the process with this code.
constexpr int kFatalExitCode = 1;

void SleepRealMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// Sets up only what needs neither the command line nor the stored settings; the window, display
// and sound wait for Init.
VrimAppBase::VrimAppBase()
{
    gVrimApp = this;
    gWidgetHost = this;
    gImageRegistry = this;
    gDisplayHost = this;
    ImageLib::OpenJpeg2000Codec();

    mProgramFolder = plat::ProgramFolder();
    mProductVersion = ReadProductVersion(plat::ProgramPath());
    // One reading serves all the time marks, so the differences between them start at zero.
    mStartTick = plat::TimeMs();
    mLastTimeStamp = mStartTick;
    mScreenModeChangeTime = mStartTick;
    mLastDrawTime = mStartTick;
    mLastPresentTime = mStartTick;
    // No real window stands behind this handle: the address of a member is non-null and belongs to
    // this object alone.
    mInvisWindow = &mInvisWindowTag;

    static const char* const kDefaultTexts[][2] = {
        {"DIALOG_BUTTON_OK", "OK"},
        {"DIALOG_BUTTON_CANCEL", "CANCEL"},
        {"UPDATE_CHECK_TITLE", "Update Check"},
        {"UPDATE_CHECK_BODY", "Checking if there are any updates available for this product ..."},
        {"UP_TO_DATE_TITLE", "Up to Date"},
        {"UP_TO_DATE_BODY", "There are no updates available for this product at this time."},
        {"NEW_VERSION_TITLE", "New Version"},
        {"NEW_VERSION_BODY", "There is an update available for this product.  Would you like to "
                             "visit the web site to download it?"},
    };
    for (const auto& text : kDefaultTexts)
        SetStringProperty(text[0], text[1]);

    mWidgetManager = std::make_unique<WidgetManager>(this);
    mResourceManager = std::make_unique<ResourceManager>(this);
}

VrimAppBase::~VrimAppBase()
{
    // Does nothing when the application has already been shut down. From here the virtual steps
    // reach only this class's versions, so a derived OnShutdown runs only if Shutdown was called
    // before the destructor.
    Shutdown();

    bool asked = false;
    if (m3DChanged && mDDInterface) {
        int32_t stored = 0;
        // A choice already stored is left alone. Without one, a session free of 3D trouble stores
        // its mode silently; after trouble with 3D on, the player decides and only a yes is
        // stored.
        if (!GetRegistryInt("Is3D", stored)) {
            if (!mDDInterface->m3DTrouble) {
                PutRegistryInt("Is3D", mDDInterface->mIs3D ? 1 : 0);
            } else if (mDDInterface->mIs3D) {
                asked = true;
                mDDInterface->mIs3D =
                    AskKeep3D("HARDWARE_ACCEL_SWITCHED_ON",
                              "Hardware Acceleration was switched on during this session.\r\n"
                              "If this resulted in slower performance, it should be switched "
                              "off.\r\nWould you like to keep Hardware Acceleration switched on?");
                if (mDDInterface->mIs3D)
                    PutRegistryInt("Is3D", 1);
            }
        }
    }
    // Not reached after the question above, so the player is asked at most once per exit. Here
    // only a no is written, replacing any stored choice; a yes leaves the store as it is.
    if (!asked && gD3DSceneFailed && !mIsScreenSaver && mDDInterface) {
        if (!AskKeep3D("HARDWARE_ACCEL_NOT_WORKING",
                       "Hardware Acceleration may not have been working correctly during this "
                       "session.\r\nIf you noticed graphics problems, you may want to turn off "
                       "Hardware Acceleration.\r\nWould you like to keep Hardware Acceleration "
                       "switched on?"))
            PutRegistryInt("Is3D", 0);
    }

    // The loading thread uses the widget manager, the shared images and the display: it ends
    // before any of them goes.
    AwaitLoadingThread();

    // Each dialog leaves the widget manager before it is deleted, so the manager keeps no pointer
    // to freed memory.
    for (Dialog* dialog : mDialogList) {
        mWidgetManager->RemoveWidget(dialog);
        delete dialog;
    }
    mDialogList.clear();
    mDialogMap.clear();
    // Closed dialogs and other widgets still waiting for the end of an update pass.
    FlushDeferredDeletes();

    // Freed here, not as members: each after what uses it, and the display after every image.
    mInvisWindow = nullptr;
    mWidgetManager.reset();
    mResourceManager.reset();
    FreeDebugOverlays();
    {
        std::lock_guard<std::recursive_mutex> lock(mImageLock);
        mSharedImages.clear();
    }

    {
        std::lock_guard<std::recursive_mutex> lock(mImageLock);
        mDDInterface.reset();
    }
    mMusicInterface.reset();
    DeleteSoundManager();
    {
        std::lock_guard<std::mutex> lock(mMainWindowLock);
        mMainWindow.reset();
    }

    // Comes after the registry calls above, whose results may still belong in a recording.
    WriteDemoFile();
    gVrimApp = nullptr;
    // Cleared only while it still points here: another object may have taken the role since the
    // constructor set it. The same goes for the next two.
    if (gWidgetHost == this)
        gWidgetHost = nullptr;
    if (gImageRegistry == this)
        gImageRegistry = nullptr;
    if (gDisplayHost == this)
        gDisplayHost = nullptr;
    // Kept to the end, so the claim to be the one running copy outlasts the teardown.
    mSingleInstance.reset();
}

// Both texts can be replaced through the string properties. The box has no owner window, and any
// answer other than yes counts as no.
bool VrimAppBase::AskKeep3D(const std::string& textKey, const std::string& text)
{
    std::string caption = GetStringPropertyOr("HARDWARE_ACCEL_CONFIRMATION",
                                              "Hardware Acceleration Confirmation");
    if (!mCaptionPrefix.empty())
        caption = mCaptionPrefix + " " + caption;
    return plat::ShowMessageBox(nullptr, GetStringPropertyOr(textKey, text), caption,
                                plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES;
}

void VrimAppBase::SetStringProperty(const std::string& name, const std::string& value)
{
    mProperties.SetStringProperty(name, WidenText(value));
}

// Turns a dialog's button into a single id for ButtonPressed: in dialog 5, button 1000 becomes
// 2005 and button 1001 becomes 3005. Other buttons are ignored. The results stay distinct as long
// as no two dialog ids differ by exactly 1000.
void VrimAppBase::DialogButtonPressed(int dialogId, int buttonId)
{
    if (buttonId == 1000)
        ButtonPressed(dialogId + 2000);
    else if (buttonId == 1001)
        ButtonPressed(dialogId + 3000);
}

// Must use the same offsets as DialogButtonPressed, so that the press and the click of one button
// carry the same id.
void VrimAppBase::DialogButtonClicked(int dialogId, int buttonId)
{
    if (buttonId == 1000)
        ButtonClicked(dialogId + 2000);
    else if (buttonId == 1001)
        ButtonClicked(dialogId + 3000);
}

void VrimAppBase::Init()
{
    // The thread that calls Init becomes the main thread, against which Shutdown checks its
    // caller.
    mMainThreadId = plat::CurrentThreadId();
    if (mShutdown)
        return;

    if (!mHaveDisplayLibrary || !mHaveSoundLibrary) {
        plat::ShowMessageBox(
            nullptr,
            GetStringPropertyOr("APP_REQUIRES_DIRECTX",
                                "This application requires DirectX to run.  You can get DirectX "
                                "at https://www.microsoft.com/download/details.aspx?id=35"),
            GetStringPropertyOr("YOU_NEED_DIRECTX", "You need DirectX"),
            plat::MB_OK | plat::MB_ICONERROR);
        ExitProcessNow(kFatalExitCode);
    }

    OnInitBegin();
    LoadRegistrySettings();

    std::string dataFolder = plat::AppDataFolder(mCompanyName, mProductName);
    if (!dataFolder.empty()) {
        SetDataFolder(EnsureTrailingSlash(dataFolder, false));
        // A relative name moves into the data folder, so the default becomes that folder followed
        // by vrimapp.dmo; an absolute one stays.
        if (!IsAbsoluteDemoPath(mDemoFileName))
            mDemoFileName = GetDataFolder() + mDemoFileName;
    }

    // Options are handled after the stored settings are loaded, so they can override them. The
    // flag spares a command line that was already processed.
    if (!mCmdLineParsed)
        ProcessCommandLine();
    // Has to precede the check for a running copy below, which reads this flag.
    if (mIsScreenSaver)
        mOnlyAllowOneCopyToRun = false;

    // True means a derived application has chosen the working folder itself. This comes before the
    // pack is mounted, because the pack's name is relative.
    if (!HandleChangeDirectory(mProgramFolder))
        plat::SetWorkingFolder(mProgramFolder);

    if (gPakInterface)
        (void)gPakInterface->MountPakFile("main.pak");  // without it the files are read from disk

    mNotifyMessage = plat::RegisterWindowMessage(("Notify" + mProductName).c_str());
    // The name is built from the product name, so copies exclude each other only within one
    // product.
    mSingleInstance =
        std::make_unique<plat::SingleInstance>(mProductName + "Mutex", mSingleInstanceFolder);
    // The call returns only when several copies are allowed; start-up then goes on as a further
    // copy.
    if (mSingleInstance->Acquire() == plat::SingleInstance::Result::AlreadyRunning)
        ExitIfAlreadyRunning();

    // A fresh seed for a normal run or a recording; a playback replaces it below.
    mRandomSeed = plat::TimeMs();
    SeedGlobalRandom(mRandomSeed);
    if (mPlayingDemo) {
        // Seeds the generator with the recorded seed.
        std::string error;
        if (!ReadDemoFile(error)) {
            // Cleared first, so that the popup and the exit are not treated as part of a playback.
            mPlayingDemo = false;
            ShowPopup(error);
            ExitProcessNow(kFatalExitCode);
        }
    }
    // From the seed, so that a demo's playback draws the same numbers as its recording.
    std::srand(mRandomSeed);
    // Until this is set, outside results bypass the demo stream, so the settings loaded above come
    // from the store even in a playback.
    mDemoStarted = mPlayingDemo || mRecordingDemo;

    OnBeforeDisplaySetup();
    mWidgetManager->SetScreenMapping(Rect(0, 0, mWidth, mHeight), Rect(0, 0, mWidth, mHeight));

    const plat::DesktopInfo desktop = plat::GetBackend().Desktop();
    // A window has to be smaller than the work area in both directions; an exact fit already
    // counts as too large. A game 800 wide on a work area 800 wide goes full screen. Decided
    // before the window is created below.
    if (mIsWindowed && (mWidth >= desktop.workWidth || mHeight >= desktop.workHeight)) {
        mIsWindowed = false;
        mForceFullscreen = true;
    }

    CreateMainWindow();
    if (mPlayingDemo)
        ReplayDemoDisplayRefresh();

    // A sound manager that already exists is kept.
    if (!mSoundManager)
        CreateSoundManager();
    // Passing the member back to its own setter applies the loaded volume to a sound manager that
    // may not have existed when the settings were read.
    SetSfxVolume(mSfxVolume);
    mMusicInterface = ChooseMusicInterface(mInvisWindow);
    SetMusicVolume(mMusicVolume);

    if (mIsScreenSaver) {
        mCursorKind = 11;
        ApplyCursor();
    }

    OnInitFinished();
    // Set after the hook, so OnInitFinished still sees an application that is not initialized.
    mInitialized = true;
}

// Returns only when several copies may run. Otherwise it notifies the first copy and ends this
// process with code 0, since this is no failure.
bool VrimAppBase::ExitIfAlreadyRunning()
{
    if (!mOnlyAllowOneCopyToRun)
        return false;
    if (mSingleInstance)
        mSingleInstance->NotifyFirst(0, 0);
    ExitProcessNow(0);
}

void VrimAppBase::SetCommandLine(int argc, char** argv)
{
    sCommandLine.clear();
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        if (i > 0)
            sCommandLine += ' ';
        // Quotes keep an argument with blanks in one piece for SplitCommandLine: the argument
        // name=a b is stored as "name=a b" and is read back as name with the value a b.
        if (arg.find(' ') != std::string::npos)
            sCommandLine += '"' + arg + '"';
        else
            sCommandLine += arg;
    }
}

void VrimAppBase::ProcessCommandLine()
{
    const std::string& line = sCommandLine;
    std::string rest;
    // Skips the program path, which is quoted when it holds blanks. After "/my games/app" a=1 the
    // rest is a blank and a=1; an unquoted app a=1 stays whole. In both cases the options start
    // after the first blank of the rest. An opening quote without a closing one leaves no options.
    if (!line.empty() && line[0] == '"') {
        size_t close = line.find('"', 1);
        if (close != std::string::npos)
            rest = line.substr(close + 1);
    } else {
        rest = line;
    }
    size_t blank = rest.find(' ');
    SplitCommandLine(blank == std::string::npos ? std::string() : rest.substr(blank + 1));
    mCmdLineParsed = true;
}

// Reads the text one character at a time into a name and a value, and hands over each pair at an
// unquoted blank. For a=1 b="x y" c the options are a with 1, b with x y, and c with an empty
// value. Quotes only switch the meaning of blanks and are dropped.
void VrimAppBase::SplitCommandLine(const std::string& text)
{
    std::string name;
    std::string value;
    bool inValue = false;
    bool quoted = false;
    auto flush = [&] {
        // Repeated blanks produce empty names, which are not options.
        if (!name.empty())
            HandleCommandLineOption(name, value);
        name.clear();
        value.clear();
        inValue = false;
    };
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            flush();
        } else if (c == '=') {
            inValue = true;
        } else {
            (inValue ? value : name) += c;
        }
    }
    // The last option has no blank after it to hand it over.
    flush();
}

void VrimAppBase::Start()
{
    if (mShutdown)
        return;

    if (!mCursorThreadRunning) {
        // Set before the thread starts: set afterwards, it could overwrite the false that Shutdown
        // waits for.
        mCursorThreadRunning = true;
        // Raises the calling thread to the priority the cursor thread gets, so neither is favoured
        // over the other.
        plat::SetCurrentThreadPriority(plat::ThreadPriority::AboveNormal);
        mCursorThread = plat::Thread("cursor", [this] { CursorThreadProc(); },
                                     plat::ThreadPriority::AboveNormal);
    }
    if (mUseLoadingThread)
        LaunchLoadingThread();

    if (mMainWindow)
        mMainWindow->Show(true);

    // The time marks restart here, so the time spent in start-up does not count as missed updates.
    const uint32_t start = plat::TimeMs();
    mMainLoopRunning = true;
    mLastTimeStamp = start;
    mScreenModeChangeTime = start;
    mLastTimerTick = start;
    RunMainLoop();
    // Widgets handed over for deletion in the last pass have no further pass to free them.
    FlushDeferredDeletes();
    mMainLoopRunning = false;
    // The loading work has to end before OnAfterMainLoop and the saving of the settings.
    AwaitLoadingThread();

    // The unsigned difference stays right even if the tick counter wraps during the run.
    const uint32_t elapsed = plat::TimeMs() - start;
    plat::DebugOutputF("Seconds       = %g\r\n", elapsed * 0.001);
    plat::DebugOutputF("Sleep Count   = %d\r\n", mSleepCount);
    plat::DebugOutputF("Update Count  = %d\r\n", int(mUpdateCount));
    plat::DebugOutputF("Draw Count    = %d\r\n", int(mDrawCount));
    plat::DebugOutputF("Draw Time     = %d\r\n", mDrawTime);
    plat::DebugOutputF("Screen Blt    = %d\r\n", mPresentTime);
    // Counts only the time spent drawing and presenting: 300 frames with 2000 ms of drawing and
    // 1000 ms of presenting give 100. The test avoids a division by zero when nothing was drawn.
    if (mDrawTime + mPresentTime > 0)
        plat::DebugOutputF("Avg FPS       = %d\r\n",
                           int(mDrawCount) * 1000 / (mDrawTime + mPresentTime));

    OnAfterMainLoop();
    SaveRegistrySettings();
}

void VrimAppBase::Shutdown()
{
    // Another thread only leaves a request, as the teardown belongs to the main thread. Before
    // Init the id is 0 and any thread may go on.
    if (mMainThreadId != 0 && plat::CurrentThreadId() != mMainThreadId) {
        mShutdownRequested = true;
        return;
    }
    if (mShutdown)
        return;
    mLeaveLoop = true;
    // Set before the hook, so a call of Shutdown from within OnShutdown returns at once.
    mShutdown = true;
    OnShutdown();

    while (mCursorThreadRunning)
        SleepRealMs(10);
    // There is nothing to join when Start never launched the cursor thread.
    if (mCursorThread.Joinable())
        mCursorThread.Join();

    if (mMusicInterface)
        mMusicInterface->StopAllSongs();
    // Only a full-screen display that uses DirectDraw has a mode to give back.
    if (!mIsWindowedNow && mDDInterface && mDDInterface->mHasDirectDraw)
        mDDInterface->RestoreDisplayMode();
    if (mMainWindow)
        mMainWindow->Hide();
    // Without this test, a run that ends before the settings were loaded would write its defaults
    // over the stored ones.
    if (mRegistrySettingsLoaded)
        SaveRegistrySettings();
    // Closes what the constructor opened; mShutdown keeps it from happening twice.
    ImageLib::CloseJpeg2000Codec();
}

void VrimAppBase::ExitProcessNow(int code)
{
    plat::ExitProcessNow(code);
}

std::string VrimAppBase::ReadProductVersion(const std::string& /*file*/)
{
    // Programs here carry no version resource.
    return "";
}

} // namespace Vrim
