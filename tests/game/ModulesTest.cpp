// The module system under a stepped frame clock: timing of each module, finished, running and
// hold, sequencing through waits and calls, and lists changed from inside a pass.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/Callback.h"
#include "game/FrameClock.h"
#include "game/Modules.h"

namespace {

// Each test starts with the frame clock at zero and shuts it down at the end. Frame moves the
// clock, then runs one pass over an object's modules, so a test states time in seconds and checks
// the list, the driven values or a log afterwards. In a pass, an Update result of 0 keeps the
// module, -1 removes and deletes it, and -2 keeps it but ends the pass there. Logs and recorders
// are declared before the object because modules in its list refer to them.
class ModulesTest : public testing::Test {
protected:
    void SetUp() override { vrimTimer::GetInstance()->Tick(0, 0.0); }
    void TearDown() override { ShutdownClock(); }

    // One frame of the given seconds, then a pass of the object's modules.
    void Frame(baseObject& object, double seconds)
    {
        mUpdates += 1;
        // Tick takes running totals, not differences, and 100 ticks make a second, so a frame of
        // 0.1 adds 10. The clock moves before the pass, which therefore sees this frame's time.
        mTicks += seconds * 100.0;
        vrimTimer::GetInstance()->Tick(mUpdates, mTicks);
        object.Update();
    }

    uint32_t mUpdates = 0;
    double mTicks = 0.0;
};

// Records its calls; returns the scripted results of Update in turn.
struct Probe : mutBase {
    Probe(std::vector<std::string>& log, std::string name, std::vector<int> results, bool start = true)
        : mLog(log), mName(std::move(name)), mResults(std::move(results)), mStartResult(start) {}
    // The log is held by reference and is written here too, so it must outlive the probe.
    ~Probe() override { mLog.push_back(mName + " deleted"); }
    bool Start() override
    {
        mLog.push_back(mName + " start");
        return mStartResult;
    }
    int Update() override
    {
        mLog.push_back(mName + " update");
        // A used-up script gives 0, which keeps the probe running until its owner deletes it.
        int result = mResults.empty() ? 0 : mResults.front();
        if (!mResults.empty())
            mResults.erase(mResults.begin());
        return result;
    }
    // The copy gets only the results not yet returned and writes to the same log.
    mutBase* Clone() override { return new Probe(mLog, mName, mResults, mStartResult); }

    std::vector<std::string>& mLog;
    std::string mName;
    std::vector<int> mResults;
    bool mStartResult;
};

// Target of the mutCall callbacks. mOwner must be set before ClearOwner or AddTwo runs, as both go
// through it.
struct Recorder {
    void Note(const char* text) { mLog.push_back(text); }
    void ClearOwner() { mOwner->ClearModules(); }
    void AddTwo()
    {
        // The flag true puts a module at the head of the list, false at its end.
        mOwner->AddModule(new Probe(mLog, "front", {-1}), true);
        mOwner->AddModule(new Probe(mLog, "back", {-1}), false);
    }
    std::vector<std::string> mLog;
    baseObject* mOwner = nullptr;
};

// In the first pass "a" returns 0 and stays, "refused" is deleted without an update because its
// Start is false, and "hold" returns -2, so "late" is not even started. In the second pass "hold"
// returns 0, which lets "late" start, finish and go, leaving one module.
TEST_F(ModulesTest, FinishedRunningAndHold)
{
    std::vector<std::string> log;
    baseObject object;
    object.AddModule(new Probe(log, "a", {0, -1}), false);
    object.AddModule(new Probe(log, "refused", {}, false), false);
    object.AddModule(new Probe(log, "hold", {-2, 0}), false);
    object.AddModule(new Probe(log, "late", {-1}), false);

    Frame(object, 0.01);
    EXPECT_EQ(log, (std::vector<std::string>{"a start", "a update", "refused start", "refused deleted",
                                             "hold start", "hold update"}));
    log.clear();
    Frame(object, 0.01);
    EXPECT_EQ(log, (std::vector<std::string>{"a update", "a deleted", "hold update", "late start",
                                             "late update", "late deleted"}));
    EXPECT_EQ(object.ModuleCount(), 1u);
    log.clear();
    object.ClearModules();
    EXPECT_EQ(log, (std::vector<std::string>{"hold deleted"}));
    EXPECT_EQ(object.FirstModule(), nullptr);
}

TEST_F(ModulesTest, LerpHandsOnOnlyTheTimeInsideItsDuration)
{
    baseObject object;
    auto* lerp = new mutLerp(0.5f);
    object.AddModule(lerp, false);
    std::vector<float> dts;
    for (int frame = 0; frame < 3; ++frame) {
        // The clock is stepped without a pass, because a pass would delete the finished module
        // before its mDt could be read. Three steps of 0.2 s against a duration of 0.5 s leave 0.1
        // s for the last.
        vrimTimer::GetInstance()->Tick(++mUpdates, mTicks += 20.0);
        const int result = lerp->Update();
        dts.push_back(lerp->mDt);
        EXPECT_EQ(result, frame < 2 ? 0 : -1);
    }
    EXPECT_FLOAT_EQ(dts[0], 0.2f);
    EXPECT_FLOAT_EQ(dts[1], 0.2f);
    EXPECT_NEAR(dts[2], 0.1f, 1e-6f);
}

// The first value covers a third of its way in 0.1 s, from 0.1 to about 0.167. The mutValueSet
// moves at 10 per second: 7 to 6, then 5, and the last 0.15 s would reach 3.5 but stops at 4. The
// ends are compared exactly, since a rounded sum is not good enough there.
TEST_F(ModulesTest, ValueModulesReachTheirEndExactly)
{
    float a = 0.1f, b = 2.0f, c = 7.0f, d = 3.0f;
    baseObject object;
    object.AddModule(new mutValueTo<float>(&a, 0.3f, 0.3f), false);
    object.AddModule(new mutValueTo<float>(&b, -1.0f, 0.0f), false);  // no duration: first update
    object.AddModule(new mutValueSet<float>(&c, 4.0f, 10.0f), false);
    object.AddModule(new mutValueSet<float>(&d, 3.0f, 1.0f), false);  // already there: dropped

    Frame(object, 0.1);
    EXPECT_NEAR(a, 0.1f + 0.2f / 3.0f, 1e-6f);
    EXPECT_EQ(b, -1.0f);
    EXPECT_FLOAT_EQ(c, 6.0f);
    EXPECT_EQ(object.ModuleCount(), 2u);
    Frame(object, 0.1);
    Frame(object, 0.15);
    EXPECT_EQ(a, 0.3f);
    EXPECT_EQ(c, 4.0f);  // never past the end
    EXPECT_EQ(object.ModuleCount(), 0u);
}

TEST_F(ModulesTest, AClonedValueModuleAimsAtTheSameEnd)
{
    float value = 2.0f;
    mutValueTo<float> original(&value, 10.0f, 1.0f);
    // The original is started but never put in a list, so only the clone moves the value. The
    // frame of 2 s is longer than the duration of 1 s.
    ASSERT_TRUE(original.Start());
    baseObject object;
    object.AddModule(original.Clone(), false);
    Frame(object, 2.0);
    EXPECT_EQ(value, 10.0f);
}

TEST_F(ModulesTest, AWaitAfterPreviousLetsTheCallRunInTheFinishingPass)
{
    Recorder recorder;
    float value = 0.0f;
    baseObject object;
    object.AddModule(new mutValueTo<float>(&value, 1.0f, 0.2f), false);
    // With true the wait lasts until the modules before it are gone, so its place between the
    // value and the call matters. The value arrives at 0.2 s, in the second pass.
    object.AddModule(new mutWait(0.0f, true), false);
    object.AddModule(new mutCall(MakeCallback(&recorder, &Recorder::Note, "call")), false);
    Frame(object, 0.1);
    EXPECT_TRUE(recorder.mLog.empty());
    EXPECT_EQ(object.ModuleCount(), 3u);
    Frame(object, 0.1);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(recorder.mLog, std::vector<std::string>{"call"});
    EXPECT_EQ(object.ModuleCount(), 0u);
}

TEST_F(ModulesTest, TimedWaitsHoldTheModulesAfterThem)
{
    Recorder recorder;
    baseObject object;
    object.AddModule(new mutWait(0.0f, true), false);  // alone: dropped at start
    Frame(object, 0.1);
    EXPECT_EQ(object.ModuleCount(), 0u);

    float value = 0.0f;
    // The total is 0.2 s after two frames, still short of 0.25, and 0.3 s after the third.
    object.AddModule(new mutWait(0.25f, false), false);
    object.AddModule(new mutValueTo<float>(&value, 1.0f, 0.0f), false);
    Frame(object, 0.1);
    Frame(object, 0.1);
    EXPECT_EQ(value, 0.0f);
    Frame(object, 0.1);
    EXPECT_EQ(value, 1.0f);  // runs in the pass in which the wait ends

    // A clone of a running wait gets only the time that is left.
    object.AddModule(new mutWait(1.0f, false), false);
    Frame(object, 0.75);
    // Everything before has finished, so the first module is the wait and the cast holds. The
    // clone is in no list and has to be deleted here.
    mutBase* rest = object.FirstModule()->Clone();
    EXPECT_FLOAT_EQ(static_cast<mutWait*>(rest)->mSeconds, 0.25f);
    delete rest;
}

TEST_F(ModulesTest, ACallMayClearOrExtendTheListDuringThePass)
{
    Recorder recorder;
    baseObject object;
    recorder.mOwner = &object;
    object.AddModule(new mutCall(MakeCallback(&recorder, &Recorder::AddTwo)), false);
    // The head lies behind the point the pass has reached, the end still ahead of it.
    Frame(object, 0.1);
    // The one added at the end runs in the same pass; the one at the head waits.
    EXPECT_EQ(recorder.mLog, (std::vector<std::string>{"back start", "back update", "back deleted"}));
    recorder.mLog.clear();
    Frame(object, 0.1);
    EXPECT_EQ(recorder.mLog, (std::vector<std::string>{"front start", "front update", "front deleted"}));

    recorder.mLog.clear();
    object.AddModule(new Probe(recorder.mLog, "before", {0}), false);
    object.AddModule(new mutCall(MakeCallback(&recorder, &Recorder::ClearOwner)), false);
    object.AddModule(new Probe(recorder.mLog, "after", {0}), false);
    // The call clears the list that is being walked, including its own module, so the pass must
    // not touch any module after the call returns. "after" is deleted without having been started.
    Frame(object, 0.1);
    EXPECT_EQ(recorder.mLog, (std::vector<std::string>{"before start", "before update", "before deleted",
                                                       "after deleted"}));
    EXPECT_EQ(object.ModuleCount(), 0u);
    EXPECT_EQ(object.FirstModule(), nullptr);
}

TEST_F(ModulesTest, CallModulesOwnTheirCallbacks)
{
    Recorder recorder;
    {
        mutCall call(MakeCallback(&recorder, &Recorder::Note, "run"));
        std::unique_ptr<mutBase> copy(call.Clone());
        // Start runs the callback and returns false, so in a list the module would be dropped at
        // once. The log holds a single "run" because only the copy was started.
        EXPECT_FALSE(copy->Start());
        mutCall empty(nullptr);
        std::unique_ptr<mutBase> emptyCopy(empty.Clone());
        EXPECT_FALSE(emptyCopy->Start());
    }  // the unrun callback of the original is deleted with it (the sanitizer build sees leaks)
    EXPECT_EQ(recorder.mLog, std::vector<std::string>{"run"});
}

TEST_F(ModulesTest, TheClockReportsTheLastFrame)
{
    vrimTimer::GetInstance()->Tick(10, 25.0);
    vrimTimer::GetInstance()->Tick(13, 28.5);
    // Seconds come from the ticks, 3.5 / 100, but milliseconds from the update count at 10 each: 3
    // updates give 30 and 13 give 130. The two measures of one frame may therefore differ.
    EXPECT_FLOAT_EQ(ClockElapsedSeconds(), 0.035f);
    EXPECT_EQ(ClockElapsedMs(), 30);
    EXPECT_EQ(ClockNowMs(), 130u);
    PublishClockFunctions();
    EXPECT_EQ(ClockFunctions.mNowMs(), 130u);
    EXPECT_EQ(ClockFunctions.mFlag(), 1);
    ModuleList.push_back(new mutWait(1.0f, false));
    TickClock();  // reads the application, none here: 0
    EXPECT_TRUE(ModuleList.empty());
    EXPECT_EQ(ClockNowMs(), 0u);
}

}  // namespace
