// The flare: forty ticks of frame time, growing to its scale and back while turning half a
// turn, drawn additively in its colour.
#include <gtest/gtest.h>

#include <cmath>

#include "EffectsTestSupport.h"
#include "game/effects/GfxEffects.h"

namespace {

using effectstest::EffectsTest;

using GfxFlareFlashTest = EffectsTest;

// The passes follow from the forty ticks: 40 / ticksPerFrame frames, plus the pass that finds the
// time used up and removes the flare. At 0.5 ticks a frame that is 80 + 1 = 81.
TEST_F(GfxFlareFlashTest, LastsFortyTicksOfFrameTime)
{
    AddImage("GFX_FLARE", 16, 16, 0xFFFFFFFFu);
    const struct {
        float ticksPerFrame;
        int passes;
    } rows[] = {{1.0f, 41}, {0.5f, 81}, {4.0f, 11}};
    for (const auto& row : rows) {
        GfxManager manager;
        manager.Add(new GfxFlareFlash(100, 100, 1.0f, 255, 255, 255, 255));
        EXPECT_EQ(RunUntilEmpty(manager, 500, row.ticksPerFrame), row.passes) << row.ticksPerFrame;
    }
}

TEST_F(GfxFlareFlashTest, GrowsAndTurnsAboutItsPointInItsColourAdditively)
{
    AddImage("GFX_FLARE", 16, 16, 0xFFFFFFFFu);
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        // Set before the flare is created and started, since the direction of its turn is random;
        // a fixed seed makes each run repeatable.
        gRandomState = seed;
        GfxFlareFlash flare(120, 80, 2.0f, 200, 100, 50, 160);
        ASSERT_TRUE(flare.Start());
        // Twenty of the forty ticks, which is the peak of the growth. Update only checks the state
        // here, while UpdatePartial moves the time on by one tick.
        for (int tick = 0; tick < 20; ++tick) {
            ASSERT_EQ(flare.Update(), 0);
            flare.UpdatePartial(1.0f);
        }
        effectstest::RecordingImage recorder;
        Vrim::Graphics g(&recorder);
        flare.Draw(&g);
        // The additive mode and the tinting are set for the flare's own drawing and must not leak
        // into what is drawn next.
        EXPECT_EQ(g.mDrawMode, Vrim::DrawMode::Normal);
        EXPECT_FALSE(g.mTintImages);
        ASSERT_EQ(recorder.mDraws.size(), 1u);
        const effectstest::DrawRecord& draw = recorder.mDraws[0];
        EXPECT_EQ(draw.mColor, Vrim::Color(200, 100, 50, 160));
        EXPECT_EQ(draw.mMode, Vrim::DrawMode::Additive);
        EXPECT_EQ(draw.mSource, Vrim::Rect(0, 0, 16, 16));
        // Halfway: full scale, a quarter turn either way, centred on its point.
        float cx, cy, ex, ey;
        // The matrix maps the origin to the centre and (1, 0) to the tip of the turned and scaled
        // x axis. At scale 2 and a quarter turn the tip lies 0 across and 2 up or down from the
        // centre, the sign depending on the seed.
        draw.mMatrix.TransformPoint(0, 0, cx, cy);
        draw.mMatrix.TransformPoint(1, 0, ex, ey);
        EXPECT_NEAR(cx + draw.mX, 120.0f, 1e-3) << seed;
        EXPECT_NEAR(cy + draw.mY, 80.0f, 1e-3) << seed;
        EXPECT_NEAR(ex - cx, 0.0f, 1e-3) << seed;
        EXPECT_NEAR(std::fabs(ey - cy), 2.0f, 1e-3) << seed;
    }
}

TEST_F(GfxFlareFlashTest, TurnsBothWaysOverSeeds)
{
    AddImage("GFX_FLARE", 16, 16, 0xFFFFFFFFu);
    bool seen[2] = {false, false};
    for (uint32_t seed = 1; seed < 20; ++seed) {
        gRandomState = seed;
        GfxFlareFlash flare(0, 0, 1.0f, 255, 255, 255, 255);
        flare.Start();
        // Half a turn is pi radians, positive or negative; its size is the same for every seed.
        EXPECT_FLOAT_EQ(std::fabs(flare.mTurn.mTarget), 3.1415927f);
        // The comparison serves as the index: 0 for a negative turn, 1 for a positive one. Both
        // must turn up among the nineteen seeds.
        seen[flare.mTurn.mTarget > 0] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

}  // namespace
