// The main loop: input, fixed update ticks, fractional updates and drawing, plus the cursor and
// loading threads that run beside it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "app/VrimAppBase.h"
#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "platform/Clock.h"
#include "platform/Backend.h"
#include "platform/Debug.h"
#include "platform/Thread.h"
#include "platform/Window.h"
#include "sound/MusicInterface.h"

namespace Vrim {

namespace {

// Held while the system screen saver is taken to be running; no update or drawing happens then.
std::atomic<bool> gScreenSaverRunning{false};

// Signed distance between two clock readings, right across a wrap of the 32-bit clock: later 5 and
// earlier 0xFFFFFFFB give 10. It is negative when "later" is in fact the earlier one, and holds
// for distances below 2^31 ms.
int32_t Since(uint32_t later, uint32_t earlier)
{
    return static_cast<int32_t>(later - earlier);
}

} // namespace

void VrimAppBase::RunMainLoop()
{
    if (mShutdown)
        return;
    while (!mShutdown) {
        // Cleared on each round, so a request to leave ends the inner loop but not this one, which
        // stops on mShutdown.
        mLeaveLoop = false;
        RunUntilUpdated();
    }
}

// Steps until one of them has advanced the update count, and returns false if the loop was told to
// leave before that.
bool VrimAppBase::RunUntilUpdated()
{
    bool updated = false;
    while (StepMessagesAndUpdate(updated)) {
        if (updated)
            return true;
    }
    return false;
}

bool VrimAppBase::StepMessagesAndUpdate(bool& updated)
{
    updated = false;
    if (mLeaveLoop)
        return false;
    // While paused, the state goes back to the start on every step, so messages are still handled
    // one at a time, with 100 ms between steps.
    if (mPaused) {
        mSchedulerState = SchedulerStep::Restart;
        plat::SleepMs(100);
    }
    if (mSchedulerState == SchedulerStep::Restart)
        mSchedulerState = SchedulerStep::Messages;
    // The depth marks how many loop steps are nested on the stack; the deferred deletes use it to
    // tell which widgets an outer step may still be using.
    ++mUpdateDepth;
    if (mSchedulerState == SchedulerStep::Messages) {
        PumpWindowMessages();
        if (mPlayingDemo && !mShutdown)
            ReplayDemoRecords();
        // One message is dispatched for each step, and the scheduler gets its turn once the
        // dispatch returns false.
        if (!DispatchQueuedMessage(true))
            mSchedulerState = SchedulerStep::Update;
    } else {
        // The count is compared because the scheduler's return value does not say whether an
        // update ran.
        int32_t before = mUpdateCount;
        RunUpdateScheduler(true);
        updated = mUpdateCount != before;
    }
    --mUpdateDepth;
    return true;
}

// Does one stage of a frame for each call. Update runs the first tick and leads to CatchUp, which
// runs the ticks still owed and goes to Restart; when no tick is due, it draws or sleeps instead.
// Returns false when a sleep was needed but allowSleep forbids it.
bool VrimAppBase::RunUpdateScheduler(bool allowSleep)
{
    if (mShutdownRequested && !mShutdown)
        Shutdown();

    const bool fullScreen = !mIsWindowedNow;
    // When this holds, presenting sets the pace. A skipped draw means nothing waited on the
    // display, so the next pass goes back to the clock.
    const bool vsyncDriven = !mPlayingDemo && mVSyncTiming && !mLastDrawSkipped && !mVSyncBroken &&
                             (fullScreen || (mWaitForVSyncInWindow && mWindowedSyncAllowed));

    double frameTime;
    double ticksPerFrame;
    if (mVSyncTiming) {
        frameTime = (1000.0 / mRefreshRate) / mSpeed;
        // With a 10 ms period at 60 Hz and speed 1, a frame lasts 16.67 ms and holds 1000 / 600 =
        // 1.67 ticks.
        ticksPerFrame = 1000.0 / (double(mUpdatePeriod) * mRefreshRate);
    } else {
        frameTime = mUpdatePeriod / mSpeed;
        ticksPerFrame = 1.0;
    }

    if (RunDemoJump()) {
        FlushDeferredDeletes();
        return true;
    }
    if (mPaused || mSpeed <= 0.0) {
        FlushDeferredDeletes();
        return true;
    }

    const uint32_t now = plat::TimeMs();
    int32_t slept = 0;
    // In the vsync case time is added after the present in DrawIfDirty instead.
    if (!vsyncDriven)
        AccumulateElapsedTime();

    bool draw = false;
    if (mSchedulerState == SchedulerStep::Update) {
        ++mUpdatesSinceDraw;
        bool update;
        // Forces a draw when updates keep falling behind: at speed 1 the limit is a count of 10
        // since the last draw.
        if (mLoadingHandedOver && mUpdatesSinceDraw >= int32_t(std::ceil(mSpeed * 10.0)))
            update = false;
        else if (vsyncDriven)
            update = !mUpdatedSinceDraw || int32_t(frameTime * 0.75) <= mElapsedAccumulator;
        else
            update = mElapsedAccumulator >= frameTime;

        if (update) {
            if (!mPlayingDemo && mSpeed == 1.0) {
                // Checks that vsync really holds the loop back. With a 10 ms period a batch is
                // 1009 / 10 = 100 passes; one finished within 800 ms is a strike, a slower one
                // clears the strikes, and three in a row turn vsync pacing off.
                if (++mVSyncCheckCount >= (mUpdatePeriod + 999) / mUpdatePeriod) {
                    if (Since(now, mVSyncCheckTime) <= 800) {
                        if (++mVSyncStrikes >= 3)
                            mVSyncBroken = true;
                    } else {
                        mVSyncStrikes = 0;
                    }
                    mVSyncCheckTime = now;
                    mVSyncCheckCount = 0;
                }
            }
            // If the update was held back the state stays at Update, so the same tick is tried
            // again on a later pass.
            if (AdvanceOneUpdate())
                mSchedulerState = SchedulerStep::CatchUp;
            mUpdatedSinceDraw = true;
        } else {
            draw = true;
        }
    } else if (mSchedulerState == SchedulerStep::CatchUp) {
        mSchedulerState = SchedulerStep::Restart;
        // The first tick of the frame already ran, so the rest is carried over. At 1.67 ticks per
        // frame the carry is 0.67, then 1.33, which runs one extra tick and leaves 0.33.
        mUpdateAccumulator += ticksPerFrame - 1.0;
        FlushDeferredDeletes();
        while (mUpdateAccumulator >= 1.0) {
            ++mUpdatesSinceDraw;
            // A tick that is held back stays in the accumulator for a later frame.
            if (!AdvanceOneUpdate())
                break;
            FlushDeferredDeletes();
            mUpdateAccumulator -= 1.0;
        }
        PerformFractionalUpdate(float(ticksPerFrame));
        FlushDeferredDeletes();
        // Subtracting, rather than clearing, keeps the time beyond this frame, so the rate does
        // not drift.
        mElapsedAccumulator -= frameTime;
        if (vsyncDriven)
            mElapsedAccumulator = std::max(0.0, mElapsedAccumulator - 0.2);
    } else {
        draw = true;
    }

    if (draw) {
        mSchedulerState = SchedulerStep::Restart;
        mUpdatesSinceDraw = 0;
        if (mUpdatedSinceDraw) {
            DrawIfDirty();
        } else {
            // Nothing is new to draw, so it waits for the rest of the frame: a 10 ms frame with 7
            // ms elapsed sleeps 3.
            int32_t sleepMs = int32_t(frameTime - mElapsedAccumulator);
            if (sleepMs > 0) {
                if (!allowSleep)
                    return false;
                ++mSleepCount;
                plat::SleepMs(uint32_t(sleepMs));
                slept = sleepMs;
            }
        }
    }

    if (mShareTimeWithLoading) {
        int32_t busy = Since(plat::TimeMs(), now) - slept;
        // Rests about twice as long as it worked, less the sleep already taken, so the loading
        // thread gets time. 20 ms of work and 10 ms slept give a pause of 30; the cap is 250.
        int32_t pause = std::min(2 * busy - slept, 250);
        if (pause >= 0) {
            if (!allowSleep)
                return false;
            plat::SleepMs(uint32_t(pause));
        }
    }

    FlushDeferredDeletes();
    return true;
}

void VrimAppBase::AccumulateElapsedTime()
{
    uint32_t t = plat::TimeMs();
    // Zero means no reading has been taken yet, so the first call just sets the starting point.
    if (mLastTimeStamp != 0) {
        mElapsedAccumulator += Since(t, mLastTimeStamp);
        // Limits what a long stall can leave to catch up: with 10 ms frames, at most 20 of them.
        mElapsedAccumulator = std::min(mElapsedAccumulator, 200.0);
    }
    mLastTimeStamp = t;
}

// Runs one update, or returns false when it must wait for the screen saver, a demo record or the
// loading thread. The update count does not move in that case.
bool VrimAppBase::AdvanceOneUpdate()
{
    if (gScreenSaverRunning)
        return false;
    if (mPlayingDemo) {
        // The records of an update are applied before it runs; a recorded hand-over waits for
        // the loading thread.
        ReplayDemoRecords();
        if (IsDemoRecordDue())
            return false;
        if (mDemoLoadingDone && mLoadingStarted && !mLoadingFinished && !mLoadingHandedOver)
            return false;
    }
    if (mLoadingFinished && !mLoadingHandedOver && (!mPlayingDemo || mDemoLoadingDone)) {
        plat::SetCurrentThreadPriority(plat::ThreadPriority::Normal);
        // Set before the update below, so widgets that were waiting on the loading thread are
        // added in that same update, after OnLoadingFinished has run.
        mLoadingHandedOver = true;
        mShareTimeWithLoading = false;
        OnLoadingFinished();
        if (mRecordingDemo)
            WriteDemoRecordHeader(DEMO_LOADING_COMPLETE);
    }
    PerformUpdate();
    return true;
}

void VrimAppBase::PerformUpdate()
{
    // Widgets made while loading join at the hand-over, an update fixed however fast the loading
    // thread ran (a demo replays the hand-over at its recorded update).
    if (!mLoadingStarted || mLoadingHandedOver)
        AddPendingWidgets();
    ++mUpdateCount;
    // A minimized application still counts updates and keeps its music going; just the widgets
    // stand still.
    if (!mMinimized && mWidgetManager->UpdateFrame())
        ++mFPSChangedUpdates;
    if (mMusicInterface)
        mMusicInterface->Update();

    std::lock_guard<std::recursive_mutex> lock(mImageLock);
    // Taken before the sweep: a release during it asks for the next one.
    if (mCleanSharedImages.exchange(false)) {
        // The lock held here is the one AcquireSharedImage takes, so an unused entry cannot be
        // handed out again while it is being erased.
        for (auto it = mSharedImages.begin(); it != mSharedImages.end();) {
            if (it->second.mRefCount == 0) {
                it = mSharedImages.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void VrimAppBase::PerformFractionalUpdate(float fraction)
{
    if (mVSyncTiming && !mMinimized)
        mWidgetManager->UpdateFramePartial(fraction);
}

bool VrimAppBase::DrawIfDirty()
{
    // After a failed present nothing is drawn; the call goes to PresentFrame for its recovery
    // attempt. Marking the draw as skipped also keeps vsync pacing off meanwhile.
    if (mPresentFailing) {
        PresentFrame(nullptr);
        mUpdatedSinceDraw = false;
        mLastDrawSkipped = true;
        return false;
    }

    const uint32_t t0 = plat::TimeMs();
    if (Since(t0, mLastIdleCheck) > 1000)
        ScreenSaverIdleCheck(t0);

    bool skip = gScreenSaverRunning;
    if (!skip) {
        // While this is set PresentFrame returns at once, so a half-drawn screen is not shown.
        mDrawing = true;
        PrepareDebugOverlays();
        bool drew = mWidgetManager->DrawScreen();
        mDrawing = false;
        // An unchanged screen is still presented when a second has passed since the last draw, or
        // when a draw is forced.
        if (!drew && Since(t0, mLastDrawTime) < 1000 && !mForceDraw)
            skip = true;
        else if (Since(t0, mLastPresentTime) < 0)
            skip = true;
    }
    if (skip) {
        mLastDrawSkipped = true;
        mUpdatedSinceDraw = false;
        return false;
    }

    ++mDrawCount;
    mLastDrawSkipped = false;
    int32_t drawTime = Since(plat::TimeMs(), t0);
    mDrawTime += drawTime;
    mFPSTime += drawTime;
    ++mFPSCount;

    if (mWaitForVSyncInWindow && mIsWindowedNow && mWindowedSyncAllowed && mDDInterface) {
        // Spaces windowed frames: with 16 ms per frame and 10 ms gone since the last draw, it
        // sleeps 6.
        int32_t wait = mDDInterface->mMillisecondsPerFrame - Since(plat::TimeMs(), mLastDrawTime);
        if (wait > 0)
            plat::SleepMs(uint32_t(wait));
    }

    if (mShowFPS && mDDInterface)
        DrawDebugOverlays(mDDInterface->GetScreenImage());
    const uint32_t t1 = plat::TimeMs();
    mLastDrawTime = t1;
    PresentFrame(nullptr);
    AccumulateElapsedTime();
    const uint32_t now = plat::TimeMs();
    mPresentTime = Since(now, t1);
    if (mLoadingStarted && !mLoadingFinished) {
        // Spaces presents at least 50 ms apart while loading. With a last present at 1000, now
        // 1010 and 10 ms of drawing, d is 15 and the stored time becomes 1050.
        int32_t d = std::max(Since(now, t0), 15);
        uint32_t next = mLastPresentTime + uint32_t(d + 35);
        mLastPresentTime = Since(next, now) > 0 ? next : now;
    } else {
        mLastPresentTime = now;
    }
    mUpdatedSinceDraw = false;
    mForceDraw = false;
    return true;
}

// Presents the screen image and, if that fails, tries to restore the display. mPresentFailing
// stays set until a later Redraw succeeds, so the attempt is repeated from DrawIfDirty.
void VrimAppBase::PresentFrame(const Rect* rect)
{
    if (mDrawing || mShutdown || gScreenSaverRunning || !mDDInterface)
        return;

    if (mDDInterface->Redraw(rect)) {
        mPresentFailing = false;
        mLastRecoveryTime = 0;
    } else {
        gD3DSceneFailed = false;
        mPresentFailing = true;
        const uint32_t tick = plat::TimeMs();
        // An inactive application does not retry in full screen, and in a window it retries about
        // once a second. An active one tries at once.
        const bool wait = !mActive && (Since(tick, mLastRecoveryTime) < 1001 || !mIsWindowedNow);
        if (!wait && !mMinimized) {
            mLastRecoveryTime = tick;
            // The widgets are detached from the screen image before the display is set up again;
            // the successful path below attaches the new one.
            mWidgetManager->SetImage(nullptr);
            const plat::DesktopInfo desktop = plat::GetBackend().Desktop();
            if ((mWidth >= desktop.workWidth || mHeight >= desktop.workHeight) && mIsWindowedNow) {
                if (mFullScreenFailed) {
                    ShowPopup(GetStringPropertyOr(
                        "PLEASE_SET_COLOR_DEPTH", "Please set your desktop color depth to 16 bit."));
                    Shutdown();
                } else {
                    mForceFullscreen = true;
                    ChangeScreenModeWindowed(false);
                }
            } else {
                int result = InitDisplay();
                if (result == RESULT_INVALID_COLORDEPTH && mIsWindowedNow) {
                    if (mActive) {
                        mForceFullscreen = true;
                        ChangeScreenModeWindowed(false);
                    }
                } else if (result == RESULT_3D_FAIL) {
                    SwitchDisplay3D(false, true);
                } else if (result != RESULT_OK) {
                    return;
                } else {
                    // Images are rebuilt before the manager gets its screen image back, and the
                    // whole tree is marked dirty because nothing drawn earlier can be relied on.
                    RebuildAllImages();
                    mWidgetManager->SetImage(mDDInterface->GetScreenImage());
                    mWidgetManager->MarkTreeDirty();
                    mScreenModeChangeTime = plat::TimeMs();
                }
            }
        }
    }
    ++mPresentCount;
}

void VrimAppBase::ScreenSaverIdleCheck(uint32_t now)
{
    mLastIdleCheck = now;
    if (mIsScreenSaver || !mIsWindowedNow)
        return;
    // The platform offers no screen-saver state: the system screen saver counts as inactive.
    gScreenSaverRunning = false;
}

void VrimAppBase::DeleteWidgetLater(Widget* widget)
{
    // Tagged with the current depth, so the widget outlives the step that asked for its deletion.
    mDeferredDeletes.emplace_back(mUpdateDepth, widget);
}

void VrimAppBase::FlushDeferredDeletes()
{
    for (auto it = mDeferredDeletes.begin(); it != mDeferredDeletes.end();) {
        // A widget queued at depth 1 is kept by a flush at depth 2, since the outer step may still
        // be using it; one queued at depth 2 can go at depth 2 or 1.
        if (it->first >= mUpdateDepth) {
            Widget* widget = it->second;
            // The entry goes before the widget, so nothing reached from the destructor finds it
            // still queued.
            it = mDeferredDeletes.erase(it);
            delete widget;
        } else {
            ++it;
        }
    }
}

bool VrimAppBase::IsMainThread() const
{
    // Until the main thread's id is set, every caller counts as the main thread.
    return mMainThreadId == 0 || plat::CurrentThreadId() == mMainThreadId;
}

void VrimAppBase::AddWidgetFromAnyThread(Widget* widget)
{
    if (IsMainThread()) {
        mWidgetManager->AddWidget(widget);
        return;
    }
    std::lock_guard lock(mPendingWidgetsLock);
    mPendingWidgets.push_back(widget);
}

// Must be called before a waiting widget is destroyed, or AddPendingWidgets would add a dangling
// pointer. A widget that is not waiting is no error.
void VrimAppBase::CancelPendingWidget(Widget* widget)
{
    std::lock_guard lock(mPendingWidgetsLock);
    std::erase(mPendingWidgets, widget);
}

void VrimAppBase::AddPendingWidgets()
{
    std::vector<Widget*> widgets;
    {
        std::lock_guard lock(mPendingWidgetsLock);
        // Swapping the list out lets the widgets be added without holding the lock, so other
        // threads can queue more meanwhile.
        widgets.swap(mPendingWidgets);
    }
    for (Widget* widget : widgets)
        mWidgetManager->AddWidget(widget);
}

void VrimAppBase::LaunchLoadingThread()
{
    if (mLoadingStarted)
        return;
    mShareTimeWithLoading = true;
    plat::SetCurrentThreadPriority(plat::ThreadPriority::AboveNormal);
    // Set before the thread starts, so a second call returns early. The raised priority lasts
    // until the hand-over in AdvanceOneUpdate.
    mLoadingStarted = true;
    mLoadingThread = plat::Thread("loading", [this] {
        LoadingThreadWork();
        plat::DebugOutputF("Resource Loading Time: %d\r\n", Since(plat::TimeMs(), mStartTick));
        // Set as the thread's last act; it is what the main loop and AwaitLoadingThread watch for.
        mLoadingFinished = true;
    });
}

void VrimAppBase::AwaitLoadingThread()
{
    while (mLoadingStarted && !mLoadingFinished)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (mLoadingThread.Joinable())
        mLoadingThread.Join();
}

double VrimAppBase::GetLoadingProgress()
{
    if (mLoadingHandedOver)
        return 1.0;
    // Read once, so the zero test and the division see the same value.
    int32_t total = mLoadingStepsTotal;
    if (!mLoadingStarted || total == 0)
        return 0.0;
    return std::min(double(mLoadingStepsDone) / total, 1.0);
}

// Moves the cursor between presents, about every 10 ms, so it stays smooth when the main loop is
// slow. Its return to the loop test on mShutdown is what ends the thread.
void VrimAppBase::CursorThreadProc()
{
    plat::SetCurrentThreadPriority(plat::ThreadPriority::AboveNormal);
    int32_t lastX = 0;
    int32_t lastY = 0;
    while (!mShutdown) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The display's lock is held for the whole step: the main thread makes and deletes the
        // display under it.
        std::lock_guard<std::recursive_mutex> displayLock(mImageLock);
        DDInterface* display = mDDInterface.get();
        int x = 0;
        int y = 0;
        {
            std::lock_guard<std::mutex> lock(mMainWindowLock);
            if (!display || !mMainWindow)
                continue;
            mMainWindow->GetPointerPosition(x, y);
        }
        int32_t drawnX = lastX;
        int32_t drawnY = lastY;
        // Once a frame has been drawn the display knows where the cursor was put; before that,
        // this thread's own last move is used.
        if (mDrawCount > 0) {
            drawnX = display->mCursorX;
            drawnY = display->mCursorY;
        }
        if (x == drawnX && y == drawnY)
            continue;
        // No present for over a frame plus 5 ms, 21 ms at 16 ms per frame, means this thread moves
        // the cursor itself. Otherwise the position is left with the display as the next one.
        if (Since(plat::TimeMs(), mLastPresentTime) > display->mMillisecondsPerFrame + 5) {
            display->MoveCursor(x, y);
            lastX = x;
            lastY = y;
        } else {
            display->mNextCursorX = x;
            display->mNextCursorY = y;
        }
    }
    mCursorThreadRunning = false;
}

} // namespace Vrim
