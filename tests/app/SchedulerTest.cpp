// The update scheduler under the fake clock: tick rates, drawing decisions, falling behind and
// catching up, vertical-sync pacing and its fallback, pausing, nested loops and deferred deletes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/TestApp.h"

namespace apptest {
namespace {

using SchedulerTest = AppTest;

struct RateCase {
    int refreshRate;
    bool vsyncTiming;
};

TEST_F(SchedulerTest, TicksFollowElapsedTimeInAWindowAtAnyRefreshRate)
{
    for (RateCase c : {RateCase{60, true}, RateCase{75, true}, RateCase{100, true},
                       RateCase{60, false}}) {
        SCOPED_TRACE(testing::Message() << c.refreshRate << " Hz, vsync timing " << c.vsyncTiming);
        TestApp& app = InitApp(c.refreshRate);
        app.mVSyncTiming = c.vsyncTiming;
        app.mManager->mDirtyEveryUpdate = true;
        // The first 200 ms stay out of the counts, so start-up work does not blur the measured
        // span.
        RunFor(200);
        const int updates = app.mUpdateCount;
        const int draws = app.mDrawCount;
        RunFor(2000);
        // Two seconds at one update per 10 ms make 200 updates, whatever the refresh rate. The
        // margin of 3 allows for where the span begins and ends within a tick.
        EXPECT_NEAR(app.mUpdateCount - updates, 200, 3);
        // One draw per frame: every 1000 / refresh ms in vsync timing, else every tick.
        const int frames = c.vsyncTiming ? 2 * c.refreshRate : 200;
        // At 75 Hz this expects 2 * 75 = 150 draws for 200 updates, so some frames must carry more
        // than one update.
        EXPECT_NEAR(app.mDrawCount - draws, frames, 3);
        EXPECT_FALSE(app.mVSyncBroken);
        mApp.reset();
    }
}

TEST_F(SchedulerTest, FractionalUpdateReceivesTheTicksOfOneFrame)
{
    TestApp& app = InitApp(60);
    app.mManager->mDirtyEveryUpdate = true;
    RunFor(100);
    ASSERT_GT(app.mManager->mPartialUpdates, 0);
    // A 60 Hz frame lasts 1000 / 60 = 16.67 ms and a tick 10 ms, so one frame is worth 1000 / 600
    // = 1.667 ticks.
    EXPECT_FLOAT_EQ(app.mManager->mLastFraction, float(1000.0 / 600.0));

    app.mVSyncTiming = false;
    const int partial = app.mManager->mPartialUpdates;
    RunFor(100);
    EXPECT_EQ(app.mManager->mPartialUpdates, partial); // no fractional update without vsync timing
}

TEST_F(SchedulerTest, DrawsOnlyWhenSomethingChangedOrOnceASecond)
{
    TestApp& app = InitApp();
    RunFor(50);
    const int presents = app.mDisplay->mPresents;
    RunFor(3500);
    // Nothing is dirty, so the once-a-second draw is all that remains. The span ends about halfway
    // between the third and the fourth, which keeps the exact count stable.
    EXPECT_EQ(app.mDisplay->mPresents - presents, 3);
    // This is the total since the start and not a difference: 50 + 3500 ms at 10 ms each make 355.
    EXPECT_NEAR(app.mUpdateCount, 355, 3); // updates go on without drawing

    app.mManager->mDirtyEveryUpdate = true;
    const int before = app.mDisplay->mPresents;
    RunFor(500);
    EXPECT_NEAR(app.mDisplay->mPresents - before, 50, 2);
}

TEST_F(SchedulerTest, AStallIsCaughtUpForAtMostTwoHundredMilliseconds)
{
    TestApp& app = InitApp();
    RunFor(100);
    const int updates = app.mUpdateCount;
    // The first sleep after the jump marks the point where the owed time is spent, so the loop
    // below runs until this count changes. Its guard ends the test if no sleep ever comes.
    const int sleeps = app.mSleepCount;
    mClock.Advance(5000);
    // Catch-up runs without sleeping until the owed time is spent.
    for (int guard = 0; app.mSleepCount == sleeps && guard < 10000; ++guard)
        app.Step();
    // The jump owes 5000 / 10 = 500 updates, but no more than 200 ms of it is kept: 200 / 10 = 20.
    EXPECT_EQ(app.mUpdateCount - updates, 20);
}

TEST_F(SchedulerTest, OnceLoadedADrawComesAtLeastEveryTenUpdates)
{
    for (bool handedOver : {false, true}) {
        SCOPED_TRACE(handedOver ? "loading handed over" : "still loading");
        TestApp& app = InitApp();
        app.mLoadingHandedOver = handedOver;
        app.mManager->mDirtyEveryUpdate = true;
        RunFor(100);
        int longestRun = 0;
        int lastDrawUpdate = app.mUpdateCount;
        int lastDraws = app.mDrawCount;
        const int sleeps = app.mSleepCount;
        // This owes 20 updates, enough to run well past ten without a draw if nothing forces one.
        mClock.Advance(200);
        for (int guard = 0; app.mSleepCount == sleeps && guard < 10000; ++guard) {
            app.Step();
            if (app.mDrawCount != lastDraws) {
                lastDraws = app.mDrawCount;
                lastDrawUpdate = app.mUpdateCount;
            }
            // Measured after the draw check, so a step that both updates and draws sets the run
            // back to 0 and its own update is not counted.
            longestRun = std::max(longestRun, app.mUpdateCount - lastDrawUpdate);
        }
        // Once handed over, a draw must break the catch-up at least every 10 updates. While still
        // loading, all 20 owed updates pass without one.
        if (handedOver)
            EXPECT_LE(longestRun, 10);
        else
            EXPECT_GE(longestRun, 20);
        mApp.reset();
    }
}

TEST_F(SchedulerTest, VerticalSyncPacesFullScreenFrames)
{
    TestApp& app = MakeApp(60);
    // The mode and the cost of a present are set before Init, so the first window and frame
    // already use them. That is why this test begins with MakeApp.
    app.mIsWindowed = false;
    app.mDisplay->mPresentCost = 16; // the flip waits for the vertical blank
    app.Init();
    ASSERT_FALSE(app.mIsWindowedNow);
    app.mManager->mDirtyEveryUpdate = true;
    RunFor(200);
    const int updates = app.mUpdateCount;
    const int presents = app.mDisplay->mPresents;
    const int sleeps = app.mSleepCount;
    RunFor(3200);
    const double frames = app.mDisplay->mPresents - presents;
    // Each present takes 16 ms of the fake clock, so 3200 / 16 = 200 frames.
    EXPECT_NEAR(frames, 200, 2);
    // Updates follow the nominal 60 Hz frame of 1.667 ticks and not the 16 ms that a present
    // really took, which would give 1.6. The tolerance of 0.02 tells the two apart.
    EXPECT_NEAR((app.mUpdateCount - updates) / frames, 1000.0 / 600.0, 0.02);
    EXPECT_EQ(app.mSleepCount, sleeps); // paced by the presents, never by sleeping
    EXPECT_FALSE(app.mVSyncBroken);
}

TEST_F(SchedulerTest, PresentsThatDoNotWaitBreakVerticalSyncAndTimingFallsBackToTheClock)
{
    TestApp& app = MakeApp(60);
    app.mIsWindowed = false;
    app.Init();
    app.mManager->mDirtyEveryUpdate = true;
    // The test does not fix how many steps the fallback takes; the guard just prevents an endless
    // loop.
    for (int guard = 0; !app.mVSyncBroken && guard < 100000; ++guard)
        app.Step();
    ASSERT_TRUE(app.mVSyncBroken);

    const int updates = app.mUpdateCount;
    RunFor(1000);
    // Back on the clock, 1000 ms give 100 updates at 10 ms each, however quickly the presents
    // return.
    EXPECT_NEAR(app.mUpdateCount - updates, 100, 4);
    EXPECT_TRUE(app.mVSyncBroken);
}

TEST_F(SchedulerTest, PausedPassesSleepAndStillTakeInputOneMessageAtATime)
{
    TestApp& app = InitApp();
    RunFor(50);
    app.mPaused = true;
    const int updates = app.mUpdateCount;
    const int presents = app.mDisplay->mPresents;
    // Input left from start-up is dropped, so the size after each pass equals the number of keys
    // taken so far.
    app.mManager->mInput.clear();
    for (uint32_t key : {'A', 'B', 'C'})
        app.Window()->PushMessage(plat::Message{plat::WM_KEYDOWN, key, 0});
    const uint32_t start = mClock.Milliseconds();
    for (int pass = 1; pass <= 3; ++pass) {
        app.Step();
        EXPECT_EQ(app.mManager->mInput.size(), size_t(pass));
    }
    // Three paused passes move the clock by 300 ms, which is 100 ms of sleep for each.
    EXPECT_EQ(mClock.Milliseconds() - start, 300u);
    EXPECT_EQ(app.mUpdateCount, updates);
    EXPECT_EQ(app.mDisplay->mPresents, presents);
}

TEST_F(SchedulerTest, SpeedScalesTheTickRateAndZeroStopsIt)
{
    struct Case {
        double speed;
        int updatesPerSecond;
    };
    for (Case c : {Case{2.0, 200}, Case{0.5, 50}, Case{0.0, 0}}) {
        SCOPED_TRACE(c.speed);
        TestApp& app = InitApp();
        RunFor(100);
        app.mSpeed = c.speed;
        const int updates = app.mUpdateCount;
        // With the scheduler stopped nothing sleeps: let time pass by hand.
        for (int i = 0; i < 1000 && c.speed == 0.0; ++i) {
            mClock.Advance(1);
            app.Step();
        }
        if (c.speed > 0.0)
            RunFor(1000);
        // Updates scale from 100 a second at speed 1.0: 2.0 gives 200 and 0.5 gives 50. At 0.0 the
        // loop above supplies the second as 1000 steps of 1 ms, and the count must stay put.
        EXPECT_NEAR(app.mUpdateCount - updates, c.updatesPerSecond, 3);
        mApp.reset();
    }
}

// Counts its own destruction through a reference to the test's variable, so the count can still be
// read after the widget is gone.
class CountedWidget : public Vrim::Widget {
public:
    explicit CountedWidget(int& deleted) : mDeleted(deleted) {}
    ~CountedWidget() override { ++mDeleted; }
    int& mDeleted;
};

TEST_F(SchedulerTest, WidgetsDeletedLaterGoOnlyWhenTheirLoopDepthIsFlushed)
{
    TestApp& app = InitApp();
    RunFor(20);
    int outerDeleted = 0;
    int innerDeleted = 0;
    bool nested = false;
    bool innerQueued = false;
    int innerAfterNestedLoop = -1;
    int outerAfterNestedLoop = -1;
    // The depth tells the two loops apart: at depth 1 the callback queues a widget and runs a
    // nested loop, whose updates come back here at depth 2. The flags let each branch run once;
    // without them every later update would queue another widget.
    app.mOnUpdate = [&] {
        if (app.mUpdateDepth == 1 && !nested) {
            nested = true;
            app.DeleteWidgetLater(new CountedWidget(outerDeleted));
            // A modal window's loop, run from inside this update.
            for (int i = 0; i < 5; ++i)
                app.RunUntilUpdated();
            // Both counts are saved while the outer update is still running. Once it has ended
            // both are 1 and no longer show which widget went first.
            innerAfterNestedLoop = innerDeleted;
            outerAfterNestedLoop = outerDeleted;
        } else if (app.mUpdateDepth == 2 && !innerQueued) {
            innerQueued = true;
            app.DeleteWidgetLater(new CountedWidget(innerDeleted));
        }
    };
    app.RunUntilUpdated();
    ASSERT_TRUE(nested);
    ASSERT_TRUE(innerQueued);
    EXPECT_EQ(innerAfterNestedLoop, 1);
    EXPECT_EQ(outerAfterNestedLoop, 0);
    EXPECT_EQ(outerDeleted, 1);
    EXPECT_EQ(innerDeleted, 1);
}

TEST_F(SchedulerTest, LoadingProgressIsAFractionOfStepsHeldAtOne)
{
    struct Case {
        bool started;
        int total;
        int done;
        double progress;
    };
    TestApp& app = MakeApp();
    // Not started gives 0 even with steps done, a total of 0 gives 0 instead of dividing by it, 1
    // of 4 gives 0.25, and 5 of 4 is held at 1.
    for (Case c : {Case{false, 4, 2, 0.0}, Case{true, 0, 3, 0.0}, Case{true, 4, 1, 0.25},
                   Case{true, 4, 5, 1.0}}) {
        app.mLoadingStarted = c.started;
        app.mLoadingStepsTotal = c.total;
        app.mLoadingStepsDone = c.done;
        EXPECT_DOUBLE_EQ(app.GetLoadingProgress(), c.progress);
    }
    app.mLoadingHandedOver = true;
    EXPECT_DOUBLE_EQ(app.GetLoadingProgress(), 1.0);
    app.mLoadingStarted = false;
}

TEST_F(SchedulerTest, WhileLoadingTheMainThreadYieldsAndDrawsLess)
{
    TestApp& app = InitApp();
    std::atomic<bool> release{false};
    // Holds the loading thread until release is set, so loading lasts for the whole measured
    // second. The flag is atomic because the main thread writes it while this one reads it.
    app.mLoadingWork = [&] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    app.mManager->mDirtyEveryUpdate = true;
    app.mDisplay->mPresentCost = 5;
    app.LaunchLoadingThread();
    EXPECT_TRUE(app.mShareTimeWithLoading);
    const int presents = app.mDisplay->mPresents;
    RunFor(1000);
    // At most one draw per (draw cost, at least 15 ms) + 35 ms.
    EXPECT_LE(app.mDisplay->mPresents - presents, 21);
    // A present costs 5 ms, raised to the 15 ms floor, so draws are 15 + 35 = 50 ms apart: about
    // 1000 / 50 = 20 in the second. The lower bound shows that drawing slows down but does not
    // stop.
    EXPECT_GE(app.mDisplay->mPresents - presents, 15);
    // Must come before the wait for the thread, which would otherwise never end.
    release = true;
    app.AwaitLoadingThread();
    // The hand-over is made by the main loop, so it needs some passes after the thread has
    // finished.
    RunFor(50);
    EXPECT_TRUE(app.mLoadingHandedOver);
    EXPECT_FALSE(app.mShareTimeWithLoading);
    EXPECT_EQ(std::count(app.mLog.begin(), app.mLog.end(), "OnLoadingFinished"), 1);
}

// A widget that the loading thread hands to the manager joins it at the hand-over, not at
// whichever update follows its making: that update would depend on the thread's pace (and a
// demo's playback would add it elsewhere in the order of the widgets).
TEST_F(SchedulerTest, WidgetsMadeWhileLoadingJoinTheManagerAtTheHandOver)
{
    TestApp& app = InitApp();
    Vrim::Widget made;
    std::atomic<bool> added{false};
    std::atomic<bool> release{false};
    app.mLoadingWork = [&] {
        app.AddWidgetFromAnyThread(&made);
        added = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    app.LaunchLoadingThread();
    // The measured span must not begin before the widget has been handed over by the thread, or
    // the null manager below would prove nothing.
    while (!added)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int32_t before = app.mUpdateCount;
    RunFor(200);
    // Shows that updates really ran in the meantime, each of them a chance to add the widget too
    // early.
    EXPECT_GT(app.mUpdateCount, before);
    EXPECT_EQ(made.mManager, nullptr);
    release = true;
    app.AwaitLoadingThread();
    // Checked from inside the update, so a widget that joined one update after the hand-over would
    // be caught.
    app.mOnUpdate = [&] {
        if (app.mLoadingHandedOver) {
            EXPECT_EQ(made.mManager, app.mWidgetManager.get()) << "joined by the hand-over's update";
        }
    };
    RunFor(50);
    // The callback holds references to locals of this test, so it is cleared before they go out of
    // scope.
    app.mOnUpdate = nullptr;
    ASSERT_TRUE(app.mLoadingHandedOver);
    // The widget lives on the stack. It has to leave the manager before the test returns, or the
    // manager would keep a pointer to a destroyed object.
    app.mWidgetManager->RemoveWidget(&made);
}

TEST_F(SchedulerTest, AFailingPresentIsRetriedAtEveryDrawUntilItWorks)
{
    TestApp& app = InitApp();
    app.mManager->mDirtyEveryUpdate = true;
    RunFor(50);
    app.mDisplay->mFailPresent = true;
    // Lets the failure be noticed first, so a frame drawn before the first failed present does not
    // count against the retries.
    RunFor(100);
    EXPECT_TRUE(app.mPresentFailing);
    const int draws = app.mDrawCount;
    // Failed attempts are counted too, which makes the retries visible while mDrawCount stands
    // still.
    const int presents = app.mDisplay->mPresents;
    RunFor(100);
    EXPECT_EQ(app.mDrawCount, draws);     // no frame is drawn while presenting fails
    EXPECT_GT(app.mDisplay->mPresents, presents); // but the present is retried
    app.mDisplay->mFailPresent = false;
    RunFor(100);
    EXPECT_FALSE(app.mPresentFailing);
    EXPECT_GT(app.mDrawCount, draws);
}

} // namespace
} // namespace apptest
