// The flying brick: the flight of one to one and a fifth seconds, the light ball's fade and
// frames, where each is drawn, and the callback after the fade.
#include <gtest/gtest.h>

#include "EffectsTestSupport.h"
#include "game/effects/GfxEffects.h"

namespace {

using effectstest::CallCounts;
using effectstest::CountingCallback;
using effectstest::EffectsTest;

class GfxFlyingBrickTest : public EffectsTest {
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        mBrick = AddImage("BRICK", 20, 10, 0xFFFF0000u, 2, 1);  // cells of 10 x 10
        AddImage("GFX_LIGHT_BALL", 90, 30, 0xFFFFFFFFu, 3, 1);   // three cells of 30 x 30
    }

    // The draws of one frame: the brick, then the ball.
    std::vector<effectstest::DrawRecord> Drawn(GfxFlyingBrick& effect)
    {
        effectstest::RecordingImage recorder;
        Vrim::Graphics g(&recorder);
        effect.Draw(&g);
        EXPECT_EQ(g.mDrawMode, Vrim::DrawMode::Normal);
        EXPECT_FALSE(g.mTintImages);
        return recorder.mDraws;
    }

    Vrim::MemoryImage* mBrick = nullptr;
};

TEST_F(GfxFlyingBrickTest, FliesFadesOutAtTheEndAndThenCallsBack)
{
    for (uint32_t seed : {7u, 99u, 12345u}) {
        gRandomState = seed;
        CallCounts counts;
        auto* effect = new GfxFlyingBrick(mBrick, 40, 300, 440, 100, new CountingCallback(counts));
        GfxManager manager;
        manager.Add(effect);
        int arrival = -1, lastBallAlpha = -1;
        for (int pass = 1; pass < 400 && !manager.IsEmpty(); ++pass) {
            const auto draws = Drawn(*effect);
            ASSERT_EQ(draws.size(), 2u);
            // The brick's first cell, untinted, in the caller's state.
            EXPECT_EQ(draws[0].mOp, "Blt");
            EXPECT_EQ(draws[0].mColor, Vrim::Color::White);
            EXPECT_EQ(draws[0].mSource, Vrim::Rect(0, 0, 10, 10));
            // The ball additive, centred on the brick.
            EXPECT_EQ(draws[1].mMode, Vrim::DrawMode::Additive);
            EXPECT_EQ(draws[1].mX, draws[0].mX - 10);
            EXPECT_EQ(draws[1].mY, draws[0].mY - 10);
            const bool there = effect->mPosX.mCurrent == 440.0f && effect->mPosY.mCurrent == 100.0f;
            if (there && arrival < 0) {
                arrival = pass;
                EXPECT_EQ(draws[0].mX, 440.0f);
                EXPECT_EQ(draws[0].mY, 100.0f);
            }
            if (arrival > 0)
                lastBallAlpha = draws[1].mColor.mAlpha;
            EXPECT_EQ(counts.mCalls, 0);
            manager.Update();
            if (!manager.IsEmpty())
                Frame(manager, 1.0f);
        }
        // Both axes arrive together after 100 to 120 ticks; the ball then fades over 50.
        EXPECT_GE(arrival, 100) << seed;
        EXPECT_LE(arrival, 122) << seed;
        EXPECT_LE(lastBallAlpha, 6) << seed;
        EXPECT_TRUE(manager.IsEmpty()) << seed;
        EXPECT_EQ(counts.mCalls, 1) << seed;
        EXPECT_EQ(counts.mDeleted, 1) << seed;
    }
}

TEST_F(GfxFlyingBrickTest, BallFadesInAndStepsAFrameEveryEighthTick)
{
    GfxFlyingBrick effect(mBrick, 0, 0, 400, 400, nullptr);
    std::vector<int> frames;
    for (int tick = 1; tick <= 25; ++tick) {
        effect.UpdatePartial(1.0f);
        ASSERT_EQ(effect.Update(), 0);
        const auto draws = Drawn(effect);
        frames.push_back(draws[1].mSource.mX / 30);
        EXPECT_NEAR(draws[1].mColor.mAlpha, tick * 0.02 * 255, 1.0) << tick;  // 0.02 a tick
    }
    EXPECT_EQ(frames[6], 0);
    EXPECT_EQ(frames[7], 1);   // the 8th tick
    EXPECT_EQ(frames[15], 2);  // the 16th
    EXPECT_EQ(frames[23], 0);  // the 24th wraps at three cells
}

TEST_F(GfxFlyingBrickTest, ADistanceBelowOnePixelStillArrives)
{
    CallCounts counts;
    GfxManager manager;
    manager.Add(new GfxFlyingBrick(mBrick, 10.0f, 20.0f, 10.5f, 220.0f, new CountingCallback(counts)));
    EXPECT_LT(RunUntilEmpty(manager, 1000), 200);
    EXPECT_EQ(counts.mCalls, 1);
}

TEST_F(GfxFlyingBrickTest, DroppedBeforeArrivalItDeletesTheCallbackUnrun)
{
    CallCounts counts;
    {
        GfxManager manager;
        manager.Add(new GfxFlyingBrick(mBrick, 0, 0, 100, 0, new CountingCallback(counts)));
        manager.Update();
    }
    EXPECT_EQ(counts.mCalls, 0);
    EXPECT_EQ(counts.mDeleted, 1);
}

}  // namespace
