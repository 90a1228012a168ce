// The delayed call: when it fires by frame time, at once for no delay, and its callback owned.
#include <gtest/gtest.h>

#include "EffectsTestSupport.h"
#include "game/effects/GfxEffects.h"

namespace {

using effectstest::CallCounts;
using effectstest::CountingCallback;
using effectstest::EffectsTest;

using GfxDelayTest = EffectsTest;

TEST_F(GfxDelayTest, NoDelayCallsDuringTheFirstPassWithoutAnUpdate)
{
    for (float seconds : {0.0f, -1.0f}) {
        CallCounts counts;
        GfxManager manager;
        manager.Add(new GfxDelay(seconds, new CountingCallback(counts)));
        manager.Draw(nullptr);  // draws nothing, before or after its Start
        EXPECT_EQ(counts.mCalls, 0);
        manager.Update();
        EXPECT_EQ(counts.mCalls, 1) << seconds;
        EXPECT_EQ(counts.mDeleted, 1) << seconds;
        EXPECT_TRUE(manager.IsEmpty()) << seconds;
    }
}

TEST_F(GfxDelayTest, CallsOnThePassAfterTheFrameTimeHasRunOut)
{
    // Half a second in frames of 25 and of 50 ticks (exact in float), then of 7 ticks.
    const struct {
        float ticksPerFrame;
        int pass;  // of the call
    } rows[] = {{25.0f, 3}, {50.0f, 2}, {7.0f, 9}};
    for (const auto& row : rows) {
        CallCounts counts;
        GfxManager manager;
        manager.Add(new GfxDelay(0.5f, new CountingCallback(counts)));
        int pass = 0;
        while (!manager.IsEmpty() && pass < 100) {
            manager.Update();
            ++pass;
            EXPECT_EQ(counts.mCalls, manager.IsEmpty() ? 1 : 0) << row.ticksPerFrame;
            Frame(manager, row.ticksPerFrame);
        }
        EXPECT_EQ(pass, row.pass) << row.ticksPerFrame;
        EXPECT_EQ(counts.mDeleted, 1);
    }
}

TEST_F(GfxDelayTest, WithoutACallbackItFinishesAndAnUnrunOneIsDeleted)
{
    GfxManager manager;
    manager.Add(new GfxDelay(0.01f, nullptr));
    manager.Update();
    Frame(manager, 1.0f);
    manager.Update();
    EXPECT_TRUE(manager.IsEmpty());

    CallCounts counts;
    {
        GfxManager dropped;
        dropped.Add(new GfxDelay(2.0f, new CountingCallback(counts)));
        dropped.Update();
    }
    EXPECT_EQ(counts.mCalls, 0);
    EXPECT_EQ(counts.mDeleted, 1);
}

}  // namespace
