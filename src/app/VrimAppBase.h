#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/Buffer.h"
#include "display/DisplayHost.h"
#include "files/PropertyTables.h"
#include "graphics/ImageRegistry.h"
#include "graphics/Rect.h"
#include "graphics/SharedImage.h"
#include "platform/Thread.h"
#include "resources/ResourceManager.h"
#include "widgets/AppServices.h"
#include "widgets/WidgetManager.h"

namespace plat {
enum class SystemCursor;
class SettingsStore;
class SingleInstance;
class Window;
} // namespace plat

namespace Vrim {

class Buffer;
class DDImage;
class Dialog;
class DDInterface;
class Image;
class MemoryImage;
class MusicInterface;
class ResourceManager;
class SysFont;
class SoundManager;

using WindowHandle = void*;

struct DemoMarker {
    std::string mName;
    int32_t mUpdate = 0;
};

// Record types of the demo stream.
enum DemoRecordType : int32_t {
    DEMO_MOUSE_POSITION = 0,
    DEMO_ACTIVATION = 1,
    DEMO_MINIMIZED = 2,
    DEMO_KEY_DOWN = 3,
    DEMO_KEY_UP = 4,
    DEMO_KEY_CHAR = 5,
    DEMO_CLOSE = 6,
    DEMO_MOUSE_ENTER = 7,
    DEMO_MOUSE_LEAVE = 8,
    DEMO_LOADING_COMPLETE = 9,
    DEMO_REGISTRY_READ = 11,
    DEMO_REGISTRY_WRITE = 12,
    DEMO_FILE_EXISTS = 14,
    DEMO_FILE_READ = 15,
    DEMO_HTTP_RESULT = 17,
    DEMO_SYNC = 18,
    DEMO_MOUSE_WHEEL = 21,
    DEMO_REFRESH_RATE = 23,
    DEMO_IDLE = 31,
};

// One input or state-change message waiting for the main loop.
// Where the main loop's scheduler stands between two calls of StepMessagesAndUpdate.
enum class SchedulerStep : int32_t {
    Messages,  // pump the window messages, dispatch one queued message
    Update,    // no message waited: run an update when one is due, else draw
    CatchUp,   // an update ran: the missed whole updates and the fractional one
    Restart,   // drawn, slept or paused: back to the messages next time
};

// What the frame-rate overlay (F3) shows; shift+F3 steps through them.
enum class FPSMode : int32_t { FrameRate, MousePosition };
inline FPSMode NextFPSMode(FPSMode mode)
{
    return mode == FPSMode::FrameRate ? FPSMode::MousePosition : FPSMode::FrameRate;
}

struct QueuedMessage {
    WindowHandle mWindow;
    uint32_t mMessage;
    uint32_t mWParam;
    int32_t mLParam;
};

// The application object: owns the window, display, sound, widget manager and image registry,
// and runs start-up, the main loop and shutdown. Derived applications replace the virtual steps.
// Its members are grouped by concern, each group's functions before its state: start-up and
// shutdown, the loop, the window and input, the display, images, sound, settings, dialogs, the
// demo, and the debug tools.
class VrimAppBase : public ButtonListener, public DialogListener, public ImageRegistry, public WidgetHost,
                    public ResourceHost, public DisplayHost {
public:
    VrimAppBase();
    ~VrimAppBase() override;

    // Declared first so that it outlives everything the application deletes: the display lock,
    // which also guards the registered-image set and the shared-image table.
    std::recursive_mutex mImageLock;

    // Start-up and shutdown: identity, the command line, the one running copy, the parts the
    // application owns.
    virtual void Init();
    virtual void Start();
    virtual void OnInitBegin() {}
    virtual void OnInitFinished() {}
    virtual bool HandleChangeDirectory(const std::string& /*folder*/) { return false; }
    virtual bool ExitIfAlreadyRunning();
    virtual void HandleNotifyMessage(uint32_t wParam, int32_t lParam);
    virtual void ProcessCommandLine();
    virtual void SplitCommandLine(const std::string& text);
    virtual void HandleCommandLineOption(const std::string& name, const std::string& value);
    [[noreturn]] void ExitForInvalidOption(const std::string& name);
    // The process command line as one text: the program path, then the arguments.
    static void SetCommandLine(int argc, char** argv);
    static std::string sCommandLine;
    virtual std::string ReadProductVersion(const std::string& file);
    // Parses "properties\resources.xml"; a failure is shown and ends the process.
    virtual void LoadDefaultResourceManifest();
    virtual void ReportResourceError(bool exit);
    virtual void Shutdown();
    virtual void OnShutdown() {}
    virtual void OnAfterMainLoop() {}
    [[noreturn]] void ExitProcessNow(int code);

    uint32_t mRandomSeed = 0;
    std::string mCaptionPrefix;
    std::string mCompanyName;
    std::string mProductName = "Product";
    std::string mTitle = "VrimApp";
    std::string mRegKey;
    std::string mProgramFolder;
    std::string mProductVersion;
    bool mCmdLineParsed = false;
    bool mOnlyAllowOneCopyToRun = true;
    uint32_t mNotifyMessage = 0;
    std::unique_ptr<plat::SingleInstance> mSingleInstance;
    std::string mSingleInstanceFolder;
    // Stand for the display and sound libraries; without either Init refuses to run.
    bool mHaveDisplayLibrary = true;
    bool mHaveSoundLibrary = true;
    bool mInitialized = false;
    bool mLastRunClean = true;
    // Owned; the destructor frees them in its own order (the loading thread first, the display
    // after every image).
    std::unique_ptr<WidgetManager> mWidgetManager;
    std::unique_ptr<ResourceManager> mResourceManager;

    // The loop: the update scheduler, drawing and presenting a frame, deferred deletes, widgets
    // made on other threads, and the loading thread.
    virtual void RunMainLoop();
    bool StepMessagesAndUpdate(bool& updated) override;
    virtual bool RunUntilUpdated();
    virtual bool RunUpdateScheduler(bool allowSleep);
    virtual void PerformUpdate();
    virtual bool AdvanceOneUpdate();
    virtual void PerformFractionalUpdate(float fraction);
    void AccumulateElapsedTime();
    virtual bool DrawIfDirty();
    virtual void PresentFrame(const Rect* rect);
    virtual void DeleteWidgetLater(Widget* widget);
    void FlushDeferredDeletes();
    // On the main thread the widget joins the widget manager at once; from another thread it
    // joins at the main thread's next update.
    void AddWidgetFromAnyThread(Widget* widget);
    // A widget still waiting to join is forgotten (it is being deleted).
    void CancelPendingWidget(Widget* widget);
    // Main thread: the waiting widgets join the widget manager.
    void AddPendingWidgets();
    bool IsMainThread() const;
    void LaunchLoadingThread();
    // Every derived application's destructor calls it first: the loading work may use what that
    // destructor deletes, and its virtual calls race with the object's type changing under them.
    void AwaitLoadingThread();
    // The loading work makes and draws images in steps (a resource, a screen built), each under the
    // loading step lock, which the main thread's walks over every image take before the image lock:
    // a walk (a display set up again) never meets an image that the loading thread is halfway through.
    virtual void LoadingThreadWork() {}
    template <typename Step>
    auto RunLoadingStep(Step&& step)
    {
        std::lock_guard<std::mutex> lock(mLoadingStepLock);
        return step();
    }
    virtual void OnLoadingFinished() {}
    virtual double GetLoadingProgress();

    std::atomic<uint32_t> mMainThreadId{0};
    std::atomic<bool> mShutdown{false};
    std::atomic<bool> mLeaveLoop{false};
    std::atomic<bool> mShutdownRequested{false};
    bool mCloseRequested = false;
    std::atomic<bool> mMainLoopRunning{false};
    uint32_t mStartTick = 0;
    int32_t mUpdatesSinceDraw = 0;
    int32_t mUpdatePeriod = 10;
    bool mDrawing = false;
    bool mLastDrawSkipped = false;
    bool mUpdatedSinceDraw = true;
    double mUpdateAccumulator = 0.0;
    double mElapsedAccumulator = 0.0;
    uint32_t mLastTimeStamp = 0;
    uint32_t mScreenModeChangeTime = 0;
    uint32_t mLastInputTime = 0;
    int32_t mSleepCount = 0;
    std::atomic<int32_t> mDrawCount{0};
    std::atomic<int32_t> mUpdateCount{0};
    SchedulerStep mSchedulerState = SchedulerStep::Messages;
    int32_t mUpdateDepth = 0;
    double mSpeed = 1.0;
    bool mPaused = false;
    uint32_t mLastDrawTime = 0;
    std::atomic<uint32_t> mLastPresentTime{0};
    bool mPresentFailing = false;
    uint32_t mLastRecoveryTime = 0;
    uint32_t mLastIdleCheck = 0;
    int32_t mDrawTime = 0;
    int32_t mPresentTime = 0;
    int32_t mPresentCount = 0;
    int32_t mFPSCount = 0;
    int32_t mFPSTime = 0;
    int32_t mFPSChangedUpdates = 0;
    bool mForceDraw = false;
    uint32_t mLastTimerTick = 0;
    uint32_t mTimerResumeTick = 0;
    std::list<std::pair<int32_t, Widget*>> mDeferredDeletes;
    std::mutex mPendingWidgetsLock;
    std::vector<Widget*> mPendingWidgets;  // made on another thread, to join on the main thread
    bool mUseLoadingThread = true;
    std::atomic<bool> mLoadingStarted{false};
    std::atomic<bool> mLoadingFinished{false};
    std::atomic<bool> mLoadingHandedOver{false};
    std::atomic<bool> mShareTimeWithLoading{false};
    std::atomic<int32_t> mLoadingStepsTotal{0};
    std::atomic<int32_t> mLoadingStepsDone{0};
    std::mutex mLoadingStepLock;

    // The window and input: the window procedure, the message queue, focus and activation, keys,
    // the mouse, cursors and the screen-saver mode.
    virtual void CreateMainWindow();
    virtual bool IsMainWindowEnabled() { return !mWindowDisabled; }
    int32_t WindowProc(WindowHandle window, uint32_t message, uint32_t wParam, int32_t lParam);
    bool DispatchQueuedMessage(bool onlyOne);
    void UpdateFocusState();
    void ClearKeyStates();
    virtual void OnActivated() {}
    virtual void OnDeactivated() {}
    virtual void OnCloseRequested() {}
    virtual bool ConsumesSystemKey(int key);
    virtual bool PreviewKeyFromWindow(int /*key*/, bool /*ctrlDown*/, bool /*altDown*/)
    {
        return false;
    }
    virtual void ApplyCursor();
    void SetCursorKind(int kind) override;
    // Screen-saver mode only: ends the program on user input; true when the message is taken.
    bool ScreenSaverFilter(uint32_t message, uint32_t wParam, int32_t lParam);
    void ScreenSaverIdleCheck(uint32_t now);

    std::unique_ptr<plat::Window> mMainWindow;
    // Held while the main window is replaced and while the cursor thread reads the pointer.
    std::mutex mMainWindowLock;
    WindowHandle mInvisWindow = nullptr;
    int32_t mPreferredX = -1;
    int32_t mPreferredY = -1;
    bool mAllowMaximize = false;
    bool mTabletPC = false;
    std::deque<QueuedMessage> mInputQueue;
    bool mMouseInside = false;
    std::atomic<bool> mActive{true};
    bool mMinimized = false;
    std::atomic<bool> mMinimizedBySize{false};
    bool mWindowDisabled = false;
    bool mHasFocus = true;
    bool mCtrlDown = false;
    bool mAltDown = false;
    float mMouseSensitivity = 1.0f;
    // Mouse-sensitivity scaling state.
    int32_t mScaledMouseX = 0;
    int32_t mScaledMouseY = 0;
    float mMouseRemainderX = 0.0f;
    float mMouseRemainderY = 0.0f;
    bool mScaledMouseSet = false;
    int32_t mCursorKind = 0;
    bool mCustomCursors = false;
    std::atomic<bool> mCursorThreadRunning{false};
    Image* mCursorImages[13] = {};
    bool mHasCursorOverride = false;
    plat::SystemCursor mCursorOverride{};
    bool mSystemCursorShown = true;
    bool mIsScreenSaver = false;
    // The screen-saver filter's mouse moves to a new position, and the last position seen.
    int mScreenSaverMoves = 0;
    int32_t mScreenSaverLastMove = -1;
    bool mAllowMonitorPowersave = true;

    // The display: the game's size and depth, windowed or full screen, 3D, the refresh rate and
    // vertical sync; what the display asks of the application (DisplayHost).
    int InitDisplay();
    virtual void OnBeforeDisplaySetup() {}
    virtual void OnBeforeDisplayInit() {}
    virtual void OnAfterDisplayInit() {}
    virtual void ChangeScreenMode(bool windowed, bool is3D, bool force);
    virtual void ChangeScreenModeWindowed(bool windowed);
    virtual void ReapplyScreenMode();
    void SwitchDisplay3D(bool is3D, bool reinitialise);
    bool Is3DModeOn();
    virtual void SetDrawToVideoMemory(bool on);
    void TakeDisplayRefreshRate();
    std::recursive_mutex& GetImageLock() override { return mImageLock; }
    ImageRegistry* GetImageRegistry() override { return this; }
    int32_t GetGameWidth() override { return mWidth; }
    int32_t GetGameHeight() override { return mHeight; }
    int32_t GetGameColorDepth() override { return mColorDepth; }
    bool IsPageFlippingAllowed() override { return mPageFlippingAllowed; }
    bool IsSystemPopupShown() override { return mSystemPopupShown; }
    bool IsMinimized() override { return mMinimized; }
    bool WaitsForVSyncInWindow() override { return mWaitForVSyncInWindow; }
    bool HasVSyncTiming() override { return mVSyncTiming; }
    void NoteVSyncBroken() override { mVSyncBroken = true; }
    int32_t GetMinVidMemory3D() override { return mMinVidMemory3D; }
    int32_t GetRecommendedVidMemory3D() override { return mRecommendedVidMemory3D; }
    bool HasRegistryKey() override { return !mRegKey.empty(); }
    bool IsPlayingDemo() override { return mPlayingDemo; }
    void KeepOutOfDemo(bool on) override { mDemoUnrecorded += on ? 1 : -1; }

    // Owned; replaced and freed under the image lock.
    std::unique_ptr<DDInterface> mDDInterface;
    int32_t mWidth = 640;
    int32_t mHeight = 480;
    int32_t mColorDepth = 16;
    Rect mGameArea;
    bool mIsWindowed = true;
    bool mIsWindowedNow = true;
    bool mForceFullscreen = false;
    bool mFullScreenFailed = false;
    bool mPageFlippingAllowed = true;
    bool mDrawToVideoMemory = false;
    int32_t mRefreshRate = 100;
    bool mVSyncTiming = true;
    bool mVSyncBroken = false;
    int32_t mVSyncStrikes = 0;
    uint32_t mVSyncCheckTime = 0;
    int32_t mVSyncCheckCount = 0;
    bool mWaitForVSyncInWindow = false;
    bool mWindowedSyncAllowed = true;
    bool m3DChanged = false;
    bool mTry3DOnce = false;
    bool m3DDecided = false;
    int32_t mMinVidMemory3D = 6;
    int32_t mRecommendedVidMemory3D = 14;

    // Images: the registry of live images and the shared-image table (ImageRegistry), device
    // images, copies, and rebuilding them when the display changes.
    void RegisterMemoryImage(MemoryImage* image) override;
    void UnregisterMemoryImage(MemoryImage* image) override;
    void DropImageTexture(MemoryImage* image) override;
    NativeDisplay* GetNativeDisplay() override;
    bool IsDisplay3D() override;
    bool CopyTexturesToPixels(MemoryImage* image) override;
    void SetSharedImagesToClean() override { mCleanSharedImages = true; }
    // A new image that the caller owns, null on failure; alphaOnlyColor: the colour of a picture
    // found only as its alpha companion.
    [[nodiscard]] DDImage* LoadDeviceImage(const std::string& path, bool updateAlpha,
                                     uint32_t alphaOnlyColor = 0xFFFFFF) override;
    [[nodiscard]] SharedImageHandle AcquireSharedImage(const std::string& path,
                                                 const std::string& variant, bool* isNew,
                                                 uint32_t alphaOnlyColor = 0xFFFFFF) override;
    // New images that the caller owns.
    [[nodiscard]] DDImage* CopyImageRegion(Image* image, const Rect& rect);
    [[nodiscard]] DDImage* CopyWholeImage(Image* image);
    virtual void RebuildAllImages();
    virtual void FreeNativeImageData();
    virtual void FreeExtraImageBuffers();

    std::set<MemoryImage*> mMemoryImages;
    std::map<std::pair<std::string, std::string>, SharedImageEntry> mSharedImages;
    std::atomic<bool> mCleanSharedImages{false};

    // Sound and music: effects, volumes, muting, the music interface and the sound manager (which
    // the resource manager loads into, ResourceHost).
    // A new music interface for the settings: the plain one while sound is off.
    [[nodiscard]] virtual std::unique_ptr<MusicInterface> ChooseMusicInterface(WindowHandle window);
    virtual void PlaySoundEffectPanned(int id, int pan);
    virtual void PlaySoundEffect(int id);
    virtual double GetMusicVolume() { return mMusicVolume; }
    virtual double GetSfxVolume() { return mSfxVolume; }
    virtual bool IsMuted() { return mMuteCount > 0; }
    virtual void SetMusicVolume(double volume);
    virtual void SetSfxVolume(double volume);
    double GetMasterVolume();
    void SetMasterVolume(double volume);
    virtual void Mute(bool automatic);
    virtual void Unmute(bool automatic);
    void ToggleSoundOnOff();
    SoundManager* GetResourceSoundManager() override { return mSoundManager.get(); }

    std::unique_ptr<SoundManager> mSoundManager;
    std::unique_ptr<MusicInterface> mMusicInterface;
    double mMusicVolume = 0.85;
    double mSfxVolume = 0.85;
    double mDemoMusicVolume = 0.0;
    double mDemoSfxVolume = 0.0;
    bool mNoSoundNeeded = false;
    bool mUseFMod = false;
    int32_t mMuteCount = 0;
    int32_t mAutoMuteCount = 0;
    bool mMuteOnLostFocus = true;

    // Settings: the property tables (settings and texts by name), the files they are read from,
    // the settings store under the registry key, and failed saves told to the player.
    std::string GetStringProperty(const std::string& name) const
    {
        return mProperties.GetStringProperty(name);
    }
    std::string GetStringPropertyOr(const std::string& name, const std::string& value) const
    {
        return mProperties.GetStringPropertyOr(name, value);
    }
    bool GetBoolProperty(const std::string& name, bool value) const
    {
        return mProperties.GetBoolProperty(name, value);
    }
    int32_t GetIntProperty(const std::string& name) const
    {
        return mProperties.GetIntProperty(name);
    }
    int32_t GetIntPropertyOr(const std::string& name, int32_t value) const
    {
        return mProperties.GetIntPropertyOr(name, value);
    }
    double GetDoubleProperty(const std::string& name) const
    {
        return mProperties.GetDoubleProperty(name);
    }
    double GetDoublePropertyOr(const std::string& name, double value) const
    {
        return mProperties.GetDoublePropertyOr(name, value);
    }
    void SetStringProperty(const std::string& name, const std::string& value);
    void SetBoolProperty(const std::string& name, bool value)
    {
        mProperties.SetBoolProperty(name, value);
    }
    void SetIntProperty(const std::string& name, int32_t value)
    {
        mProperties.SetIntProperty(name, value);
    }
    void SetDoubleProperty(const std::string& name, double value)
    {
        mProperties.SetDoubleProperty(name, value);
    }
    // False when the file cannot be opened or read whole.
    [[nodiscard]] bool ReadFileToBuffer(const std::string& fileName, Buffer& buffer);
    bool FileExistsReplayable(const std::string& fileName);
    // Whether the file's bytes carry a valid signature; the base refuses every file.
    virtual bool CheckFileSignature(const Buffer& /*buffer*/, const std::string& /*fileName*/) { return false; }
    // Reads a properties file into the property tables. A file that cannot be read is true for
    // an optional one; otherwise it, a refused signature or a parse error shows a popup and gives
    // false (values stored before a parse error stay).
    [[nodiscard]] bool LoadPropertiesFile(const std::string& fileName, bool required, bool checkSignature);
    // Settings store access under the registry key; a value name may hold a subkey path.
    [[nodiscard]] bool GetRegistryInt(const std::string& name, int32_t& value);
    bool PutRegistryInt(const std::string& name, int32_t value) override;
    bool DeleteRegistryValue(const std::string& name);
    // Settings store values of any type; false when the store cannot be read or written.
    bool PutRegistryValue(const std::string& name, uint32_t type, const void* data, size_t size) override;
    bool PutRegistryString(const std::string& name, const std::string& text) override;
    // size: the buffer's size in, the value's size out; false when the value does not fit.
    [[nodiscard]] bool GetRegistryValue(const std::string& name, uint32_t& type, void* data, size_t& size) override;
    [[nodiscard]] bool GetRegistryBool(const std::string& name, bool& value);
    virtual void SaveRegistrySettings();
    virtual void LoadRegistrySettings();
    // A failed save of the player's data (what: "settings", a profile slot), told to the player
    // once: until what saves again (NoteSaved), its later failures are not told again.
    void TellNotSaved(const std::string& what, const std::string& message);
    void NoteSaved(const std::string& what);
    // How the player is told: a message box, unless the game has a window of its own for it.
    virtual void ShowNotSaved(const std::string& message);

    PropertyTables mProperties;
    std::unique_ptr<plat::SettingsStore> mSettings;
    // Empty: the platform's defaults (the user's config folder, the runtime folder).
    std::string mSettingsFile;
    bool mRegistrySettingsLoaded = false;
    // Where the last settings write failed; empty after a good one.
    std::string mSettingsWriteError;
    // Failed saves already told to the player (TellNotSaved).
    std::set<std::string> mToldNotSaved;
    int mSettingsWriteBatch = 0;  // inside SaveRegistrySettings: one outcome for all its writes

    // Dialogs, message boxes, popups, the clipboard and the browser; what the controls ask of the
    // application (WidgetHost).
    // Dialogs kept by id; the application owns them while they are registered.
    virtual Dialog* CreateDialogWidget(int id, bool modal, const std::string& title,
                                       const std::string& header, const std::string& footer,
                                       int buttonMode);
    virtual Dialog* OpenDialog(int id, bool modal, const std::string& title,
                               const std::string& header, const std::string& footer,
                               int buttonMode);
    virtual Dialog* FindDialog(int id);
    virtual void RegisterDialogObject(Dialog* dialog);
    virtual void RegisterDialog(int id, Dialog* dialog);
    virtual void CloseDialogObject(Dialog* dialog);
    bool CloseDialogById(int id) override;
    virtual bool CloseDialog(int id, bool removeWidget, bool deleteWidget);
    virtual int CountDialogs();
    virtual void OnDialogAdded() {}
    virtual void OnDialogRemoved() {}
    void DialogButtonPressed(int dialogId, int buttonId) override;
    void DialogButtonClicked(int dialogId, int buttonId) override;
    DialogListener* WidgetDialogListener() override { return this; }
    virtual int ShowMessageBox(const std::string& text, const std::string& caption, int flags);
    virtual int ShowMessageBoxW(const std::wstring& text, const std::wstring& caption, int flags);
    void ShowPopup(const std::string& text) override;
    virtual void ShowPopupW(const std::wstring& text);
    virtual void PrepareSystemPopup();
    virtual void FinishSystemPopup();
    void CopyTextToClipboard(const std::string& text) override;
    std::string PasteTextFromClipboard() override;
    virtual bool OpenUrlInBrowser(const std::string& url, bool shutDownAfter);
    virtual void OnUrlOpenFailed(const std::string& url);
    virtual void OnUrlOpened(const std::string& url);
    // Settles a pending browser open from the window timer.
    void CheckUrlOpen(uint32_t now);

    // Registered dialogs, owned: by id, and in the order of registration.
    std::map<int32_t, Dialog*> mDialogMap;
    std::list<Dialog*> mDialogList;
    bool mSystemPopupShown = false;
    bool mUrlOpenPending = false;
    bool mShutdownAfterUrl = false;
    std::string mPendingUrl;
    uint32_t mUrlOpenTime = 0;

    // Demo recording and playback.
    // False, and reported to the debug output, when recording and the file cannot be written whole.
    bool WriteDemoFile();
    [[nodiscard]] bool ReadDemoFile(std::string& error);
    void PassBufferThroughDemo(Buffer& buffer);
    void PassBoolThroughDemo(bool& value) override;
    void PassStringThroughDemo(std::string& text) override;
    void WriteDemoRecordTiming();
    void WriteDemoRecordHeader(int32_t type);
    void WriteDemoShortRecordHeader(int32_t kind);
    bool IsDemoRecordDue();
    void ReplayDemoRecords();
    // Writes the records of a message the loop is about to dispatch.
    void RecordDemoMessage(const QueuedMessage& msg);
    void RecordDemoMouse(int32_t x, int32_t y, uint32_t message);
    void RecordDemoDisplayRefresh();
    // Applies the stream's first record when it gives the windowed flag and refresh rate.
    void ReplayDemoDisplayRefresh();
    // A pass-through record of the expected type while playing: false (and the stream is given
    // up) when the next record is another type.
    bool ReadDemoPassThroughHeader(int32_t type);
    // Stops the replay of a stream found corrupt; the first reason is kept.
    void AbandonDemoStream(const std::string& reason);
    bool IsDemoPassingThrough() const;
    // Results of outside operations: recorded while recording; while playing, the recorded
    // result replaces the operation's own (false when the stream holds no such record).
    void RecordDemoResult(int32_t type, bool ok);
    bool ReplayDemoResult(int32_t type, bool& ok);
    void RecordDemoFileRead(bool ok, const Buffer& content);
    bool ReplayDemoFileRead(bool& ok, Buffer& content);
    void RecordDemoRegistryRead(bool ok, int32_t valueType, const std::string& data);
    bool ReplayDemoRegistryRead(bool& ok, int32_t& valueType, std::string& data);
    // Whether outside results go into the stream, or come from it: once Init has started the demo,
    // on the main thread only (the stream is the main thread's, its records in the order of its
    // updates), and not while an operation that playback does not repeat runs (DemoUnrecorded).
    bool IsDemoRecordingResults() const
    {
        return mRecordingDemo && mDemoStarted && mDemoUnrecorded == 0 && IsMainThread();
    }
    bool IsDemoReplayingResults() const
    {
        return mPlayingDemo && mDemoStarted && !mCloseRequested && mDemoUnrecorded == 0 && IsMainThread();
    }
    // Registry integers through the demo: the Record forms return ok.
    bool IsDemoReplayingRegistry() const { return IsDemoReplayingResults(); }
    bool RecordDemoRegistryInt(bool ok, int32_t value);
    bool ReplayDemoRegistryInt(int32_t& value);
    bool RecordDemoRegistryWrite(bool ok);
    bool ReplayDemoRegistryWrite();
    // The demo player's keys; false for a character it does not use.
    bool HandleDemoPlayerChar(char c);
    // The entries of the marker list dialog, with the update each stands for.
    std::vector<std::pair<std::string, int32_t>> GetDemoMarkerEntries();
    // "h:m:s" counted back from the demo's end.
    void SetDemoJumpTime(const std::string& text);
    // The player's modal windows; each resets the scheduler's time reference when it closes.
    void ShowDemoMarkerList();
    void ShowDemoJumpDialog();
    // Playing: runs the updates up to the jump target back to back; false when not behind it.
    bool RunDemoJump();
    int PickDemoFileNumber(const std::string& demoName, int keep, bool deleteOldest);
    static bool IsAbsoluteDemoPath(const std::string& name);
    static std::string MakeDemoPathAbsolute(const std::string& name);

    bool mRecordingDemo = false;
    bool mPlayingDemo = false;
    std::string mDemoName = "vrimapp";
    std::string mDemoFileName = "vrimapp.dmo";
    Buffer mDemoBuffer;
    int32_t mLastDemoUpdate = 0;
    bool mDemoHeaderPending = true;
    bool mDemoIsShort = false;
    int32_t mDemoRecordType = 0;
    int32_t mDemoRecordCount = 0;
    int32_t mLastDemoMouseX = 0;
    int32_t mLastDemoMouseY = 0;
    int32_t mDemoMouseX = 0;
    int32_t mDemoMouseY = 0;
    int32_t mDemoLength = 0;
    std::list<DemoMarker> mDemoMarkers;
    int32_t mDemoJumpTarget = 0;
    bool mDemoLoadingDone = false;
    bool mDemoStarted = false; // Init has read the demo, or begun recording
    int32_t mDemoUnrecorded = 0; // above 0: outside results bypass the stream (DemoUnrecorded)
    std::string mDemoStreamError; // set when playback met a corrupt record

    // Debug keys, overlays and diagnostics: the profiler key, screenshots, video statistics, the
    // error file and crash reports.
    virtual bool HandleDebugKey(int key);
    virtual void SaveScreenshot();
    void ShowVideoStats();
    // Debug overlays in the bottom right corner.
    void ShowFrameRate(bool on);
    void DrawFrameRateOverlay();
    void DrawMousePositionOverlay(int x, int y);
    void DrawDemoTime();
    // Prepares the shown overlays, and draws them into the screen image.
    void PrepareDebugOverlays();
    void DrawDebugOverlays(Image* screen);
    void FreeDebugOverlays();
    void LogToErrorFile(const std::string& text);
    virtual void SuspendForCrash();
    virtual std::string GetCrashReportHeader();
    virtual std::string GetCrashReportExtra() { return ""; }
    virtual void ProvokeCrash();

    // The profiler behind the F2 debug key, filled by the diagnostics layer (PerfProfiler::KeyControls);
    // while it is empty F2 does nothing.
    struct ProfilerControls {
        bool (*isRunning)() = nullptr;
        void (*start)() = nullptr;
        void (*stop)() = nullptr;
        std::string (*results)() = nullptr;
    };
    ProfilerControls mProfilerControls;
    bool mDebugKeysEnabled = false;
    bool mShowFPS = false;
    FPSMode mFPSMode = FPSMode::FrameRate;
    bool mFPSRestart = false;
    int32_t mFPSFrames = 0;
    int32_t mFPSValue = 0;
    uint32_t mFPSTimerStart = 0; // tick clock
    // The overlays' images and fonts, made on first use; FreeDebugOverlays frees them.
    std::unique_ptr<DDImage> mFPSImage;
    std::unique_ptr<SysFont> mFPSFont;
    std::unique_ptr<SysFont> mMousePosFont;
    std::unique_ptr<DDImage> mDemoTimeImage;
    std::unique_ptr<SysFont> mDemoTimeFont;
    uint32_t mLastDemoTimeDraw = 0;
    bool mDemoTimeDrawn = false;
    bool mErrorFileStarted = false;
    std::atomic<bool> mSuspendedForCrash{false};

private:
    int32_t DefaultHandling(WindowHandle window, uint32_t message, uint32_t wParam, int32_t lParam);
    void PumpWindowMessages();
    bool QueueMessage(WindowHandle window, uint32_t message, uint32_t wParam, int32_t lParam);
    void HandleQueuedMessage(const QueuedMessage& msg);
    void CursorThreadProc();
    void ApplyVolumes();

    void CreateSoundManager();
    bool AskKeep3D(const std::string& textKey, const std::string& text);
    void ShowDisplayFailure(int result);
    void DeleteSoundManager();
    std::string RegistryKeyPath() const;
    plat::SettingsStore* SettingsStoreForRegistry();
    // Keeps the last write error and tells the player of a failed one.
    void SettingsWritten(plat::SettingsStore* store, bool ok);

    plat::Thread mCursorThread;
    plat::Thread mLoadingThread;
    char mInvisWindowTag = 0;
};

// Keeps the outside results of an operation out of the demo stream while it lives: for work that a
// playback skips, whose results a playback would otherwise read in place of later ones.
class DemoUnrecorded {
public:
    explicit DemoUnrecorded(VrimAppBase* app) : mApp(app)
    {
        if (mApp)
            ++mApp->mDemoUnrecorded;
    }
    ~DemoUnrecorded()
    {
        if (mApp)
            --mApp->mDemoUnrecorded;
    }
    DemoUnrecorded(const DemoUnrecorded&) = delete;
    DemoUnrecorded& operator=(const DemoUnrecorded&) = delete;

private:
    VrimAppBase* mApp;
};

// The one application object; null before its construction and after its destruction.
extern VrimAppBase* gVrimApp;

} // namespace Vrim
