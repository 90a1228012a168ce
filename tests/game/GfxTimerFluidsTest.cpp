// The progress stream: its flight to the timer panel's moving target, the fill it hands over
// after landing, the emitter it carries, and the final synchronisation.
#include <gtest/gtest.h>

#include <numeric>

#include "EffectsTestSupport.h"
#include "game/effects/BezierCurve.h"
#include "game/effects/GfxFluids.h"

namespace {

using effectstest::EffectsTest;
using effectstest::EmitterLog;
using effectstest::RecordingEmitter;

// Flies progress streams against a fake shell and checks when they land, how much they hand to the
// timer's fill and when they end. The fixture's lambdas supply the target from members and record
// fills, synchronisations and emitter requests, while the emitter log holds what the recording
// emitter was told and the particle count it reports. Fly drives one effect through a manager and
// notes the pass of each stage. An effect takes its emitter and first target when constructed, so
// a test must set up the shell before creating one.
class GfxTimerFluidsTest : public EffectsTest {
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        EffectsShell& shell = GetEffectsShell();
        // The members are read at each call, so a test can move the target in mid-flight by
        // assigning to them.
        shell.timerFluidTargetX = [this] { return mTargetX; };
        shell.timerFluidTargetY = [this] { return mTargetY; };
        shell.timerAddToFill = [this](float amount) { mFills.push_back(amount); };
        shell.timerSyncFillToProgress = [this] { ++mSyncs; };
        shell.newEmitter = [this](const std::string& name) -> EffectEmitter* {
            mEmitterNames.push_back(name);
            return name == "progress_fly" ? new RecordingEmitter(mEmitter) : nullptr;
        };
    }

    // Passes count from 1; -1 means that the event did not come before the loop gave up.
    struct Flight {
        int mLanding = -1;    // the pass that found the position arrived
        int mStopPass = -1;   // the pass that stopped the emitter
        int mEndPass = -1;
    };

    // One tick per frame; the emitter's particles die 20 ticks after it stops.
    Flight Fly(GfxTimerFluids* effect, int particles = 3)
    {
        Flight flight;
        mEmitter.mParticles = particles;
        GfxManager manager;
        manager.Add(effect);
        int stoppedFor = 0;
        for (int pass = 1; pass < 1000; ++pass) {
            // Read before Update because the position advances in Frame, so this Update is the
            // first to see an arrival from the previous pass, and because Update may delete the
            // effect.
            const bool landed = effect->mPosition.mCurrent == 1.0f;
            manager.Update();
            if (landed && flight.mLanding < 0)
                flight.mLanding = pass;
            if (manager.IsEmpty()) {
                flight.mEndPass = pass;
                break;
            }
            if (mEmitter.mStopped && flight.mStopPass < 0 && flight.mLanding > 0)
                flight.mStopPass = pass;
            // The stopping pass itself counts as 1, so with a stop in pass 91 the particles go at
            // the end of pass 110 and the Update of pass 111 ends the effect: 20 passes after the
            // stop.
            if (flight.mStopPass > 0 && ++stoppedFor == 20)
                mEmitter.mParticles = 0;
            Frame(manager, 1.0f);
        }
        return flight;
    }

    float mTargetX = 500.0f, mTargetY = 100.0f;
    std::vector<float> mFills;
    int mSyncs = 0;
    EmitterLog mEmitter;
    std::vector<std::string> mEmitterNames;
};

TEST_F(GfxTimerFluidsTest, FliesAtFivePixelsATickThenFillsATenthOfItsValueATick)
{
    // 400 pixels: 80 ticks of flight.
    const Flight flight = Fly(new GfxTimerFluids(100, 100, 0.3f));
    EXPECT_EQ(mEmitterNames, (std::vector<std::string>{"progress_fly"}));
    EXPECT_EQ(mEmitter.mCalls.front(), "start");
    EXPECT_NEAR(flight.mLanding, 81, 1);
    // Ten fills of a tenth (give or take one), then the emitter stops; it ends once its
    // particles are gone, with one synchronisation.
    ASSERT_GE(mFills.size(), 10u);
    // For a value of 0.3 each fill is 0.03: ten make 0.3, and the one extra that is tolerated
    // makes 0.33.
    ASSERT_LE(mFills.size(), 11u);
    for (float amount : mFills)
        EXPECT_FLOAT_EQ(amount, 0.1f * 0.3f);
    EXPECT_NEAR(flight.mStopPass, flight.mLanding + 10, 1);
    EXPECT_EQ(flight.mEndPass, flight.mStopPass + 20);
    EXPECT_EQ(mSyncs, 1);
    EXPECT_TRUE(mEmitter.mDeleted);
    for (const std::string& call : mEmitter.mCalls)
        EXPECT_NE(call, "move particles");
}

TEST_F(GfxTimerFluidsTest, FollowsTheBarsMovingTarget)
{
    auto* effect = new GfxTimerFluids(100, 300, 1.0f);
    EXPECT_EQ(effect->mCurve->mX1, 500.0f);
    GfxManager manager;
    manager.Add(effect);
    mEmitter.mParticles = 1;
    // The straight line from (100, 300) to (500, 100) is about 447 pixels, some 89 ticks at five
    // pixels a tick, so 30 passes leave the stream in flight when the target moves.
    for (int pass = 0; pass < 30; ++pass) {
        manager.Update();
        Frame(manager, 1.0f);
    }
    mTargetY = 140.0f;  // the bar's level has moved
    float lastX = mEmitter.mX;
    for (int pass = 0; pass < 200 && effect->mPosition.mCurrent < 1.0f; ++pass) {
        manager.Update();
        EXPECT_GE(mEmitter.mX, lastX);
        lastX = mEmitter.mX;
        Frame(manager, 1.0f);
    }
    // The loop stops after the Frame that completes the flight, but the emitter is placed in
    // Update, so one more is needed to bring it to the target.
    manager.Update();
    EXPECT_EQ(effect->mCurve->mY1, 140.0f);
    EXPECT_FLOAT_EQ(mEmitter.mX, 500.0f);
    EXPECT_FLOAT_EQ(mEmitter.mY, 140.0f);
}

TEST_F(GfxTimerFluidsTest, ValueZeroAddsNothingBeforeTheSynchronisation)
{
    const Flight flight = Fly(new GfxTimerFluids(0, 100, 0.0f));
    EXPECT_GT(flight.mEndPass, 0);
    // The sum is checked and not the number of calls, since fills of 0 are harmless to the total.
    EXPECT_EQ(std::accumulate(mFills.begin(), mFills.end(), 0.0f), 0.0f);
    EXPECT_EQ(mSyncs, 1);
}

TEST_F(GfxTimerFluidsTest, WithoutItsParticlesItEndsOnLanding)
{
    GetEffectsShell().newEmitter = nullptr;
    auto* effect = new GfxTimerFluids(100, 100, 0.5f);
    EXPECT_EQ(effect->mEmitter, nullptr);
    effectstest::RecordingImage recorder;
    Vrim::Graphics g(&recorder);
    effect->Draw(&g);
    const Flight flight = Fly(effect, 0);
    // With no emitter there are no particles to wait for, so the Update that finds the stream
    // landed also ends it, still with its one synchronisation.
    EXPECT_EQ(flight.mEndPass, flight.mLanding);
    EXPECT_EQ(mSyncs, 1);
}

TEST_F(GfxTimerFluidsTest, CarriesTheGamesOwnTrailUntilItsLastParticle)
{
    // The recording emitter is taken out first, so the emitter asserted below has to come from the
    // loaded particles.
    GetEffectsShell().newEmitter = nullptr;
    AddImage("IMAGE_PARTICLE_SPARK", 8, 8, 0xFFFFFFFFu);
    LoadGameParticles("progress_fly");
    auto* effect = new GfxTimerFluids(100, 100, 0.5f);
    ASSERT_NE(effect->mEmitter, nullptr);
    GfxManager manager;
    manager.Add(effect);
    int passes = 0, mostParticles = 0;
    while (!manager.IsEmpty() && passes < 1000) {
        manager.Update();
        ++passes;
        if (manager.IsEmpty())
            break;
        mostParticles = std::max(mostParticles, effect->mEmitter->GetParticleCount());
        Frame(manager, 1.0f);
    }
    // 80 ticks of flight, 10 of filling, then the trail's particles die within half a second.
    EXPECT_GT(mostParticles, 10);
    EXPECT_GE(passes, 90);
    // Half a second is 50 ticks, with 5 more as slack.
    EXPECT_LE(passes, 90 + 55);
    float filled = 0.0f;
    for (float amount : mFills)
        filled += amount;
    // Ten fills of 0.05 give 0.5 and an eleventh gives 0.55, which the tolerance still admits; a
    // twelfth would not pass.
    EXPECT_NEAR(filled, 0.5f, 0.06f);
    EXPECT_EQ(mSyncs, 1);
}

TEST_F(GfxTimerFluidsTest, DrawsItsEmitterAndLeavesTheStateAsItWas)
{
    GfxTimerFluids effect(100, 100, 0.5f);
    effectstest::RecordingImage recorder;
    Vrim::Graphics g(&recorder);
    // An offset other than zero shows whether Draw restores the caller's translation or merely
    // resets it.
    g.Translate(3, 4);
    effect.Draw(&g);
    EXPECT_EQ(mEmitter.mCalls.back(), "draw");
    EXPECT_EQ(g.mTransX, 3.0f);
}

}  // namespace
