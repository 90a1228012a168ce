// The picked and cleared brick effects: their length in ticks whatever the frame rate, and what
// they draw of the brick's first cell: centred, scaled and faded.
#include <gtest/gtest.h>

#include <cmath>

#include "EffectsTestSupport.h"
#include "game/effects/GfxEffects.h"
#include "support/PixelBounds.h"

namespace {

using effectstest::EffectsTest;

class GfxBrickExpandTest : public EffectsTest {
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        // Gold 1: a sheet of two 10 x 10 cells, white then red; only the first is drawn.
        mSheet = AddImage("BRICK_GOLD1", 20, 10, 0xFFFFFFFFu, 2, 1);
        for (int y = 0; y < 10; ++y)
            for (int x = 10; x < 20; ++x)
                mSheet->GetPixels()[y * 20 + x] = 0xFFFF0000u;
        mSheet->MarkPixelsChanged();
    }

    Vrim::MemoryImage* mSheet = nullptr;
};

TEST_F(GfxBrickExpandTest, BothLastFortyTicksAtAnyFrameRate)
{
    for (float ticksPerFrame : {1.0f, 0.25f, 3.0f}) {
        GfxManager manager;
        manager.Add(new GfxBrickExpand(30, 30, mSheet));
        manager.Add(new GfxBrickExplode(30, 30, mSheet));
        int passes = 0;
        size_t countAfter40 = 0;
        while (!manager.IsEmpty() && passes < 100) {
            manager.Update();
            if (++passes == 40)
                countAfter40 = manager.Count();
            Frame(manager, ticksPerFrame);
        }
        // Started on the first pass, deleted on the pass forty ticks later.
        EXPECT_EQ(countAfter40, 2u) << ticksPerFrame;
        EXPECT_EQ(passes, 41) << ticksPerFrame;
    }
}

// The alpha handed to the drawing, tinting on, and the extent of the cell on a memory image.
void CheckDrawn(gfxBase& effect, float scale, int alpha, const char* what)
{
    effectstest::RecordingImage recorder;
    Vrim::Graphics g(&recorder);
    effect.Draw(&g);
    ASSERT_EQ(recorder.mDraws.size(), 1u) << what;
    EXPECT_EQ(recorder.mDraws[0].mColor, Vrim::Color(255, 255, 255, alpha)) << what;
    EXPECT_EQ(recorder.mDraws[0].mSource, Vrim::Rect(0, 0, 10, 10)) << what;
    // The caller's state is left as it was.
    EXPECT_FALSE(g.mTintImages);
    EXPECT_EQ(g.GetColor(), Vrim::Color());

    auto target = EffectsTest::MakeImage(60, 60, 0xFF000000u);
    Vrim::Graphics onImage(target.get());
    effect.Draw(&onImage);
    const PixelBox b = PixelBounds(*target, [](uint32_t p) { return p != 0xFF000000u; });
    ASSERT_FALSE(b.Empty()) << what;
    // The white cell, not the red one.
    const uint32_t centre = PixelAt(*target, 29, 29);
    EXPECT_GT(centre & 0xFF, 0xC0u) << what;
    EXPECT_EQ((centre >> 16) & 0xFF, centre & 0xFF) << what;
    const float half = 5.0f * scale;
    EXPECT_NEAR(b.mLeft, 30 - half, 1.5) << what;
    EXPECT_NEAR(b.mRight + 1, 30 + half, 1.5) << what;
    EXPECT_NEAR(b.mTop, 30 - half, 1.5) << what;
    EXPECT_NEAR(b.mBottom + 1, 30 + half, 1.5) << what;
}

TEST_F(GfxBrickExpandTest, ExpandSwellsAndFadesInAndOut)
{
    GfxBrickExpand expand(30, 30, mSheet);
    ASSERT_TRUE(expand.Start());
    // Alpha sin((scale - 1.2) x 3.9269907) x 100, truncated: 0 at both ends, 100 at scale 1.6.
    const struct {
        int updates;
        float scale;
        int alpha;
    } rows[] = {{0, 1.2f, 0}, {10, 1.4f, 70}, {20, 1.6f, 100}, {30, 1.8f, 70}, {39, 1.98f, 7}};
    int done = 0;
    for (const auto& row : rows) {
        for (; done < row.updates; ++done)
            ASSERT_EQ(expand.Update(), 0);
        CheckDrawn(expand, row.scale, row.alpha, std::to_string(row.updates).c_str());
    }
}

TEST_F(GfxBrickExpandTest, ExplodeShrinksBySineAndFadesLinearly)
{
    GfxBrickExplode explode(30, 30, mSheet);
    ASSERT_TRUE(explode.Start());
    const struct {
        int updates;
        float level;
        int alpha;  // level x 255, truncated
    } rows[] = {{0, 1.0f, 255}, {20, 0.5f, 127}, {28, 0.3f, 76}};
    int done = 0;
    for (const auto& row : rows) {
        for (; done < row.updates; ++done)
            ASSERT_EQ(explode.Update(), 0);
        CheckDrawn(explode, std::sin(row.level), row.alpha, std::to_string(row.updates).c_str());
    }
}

TEST_F(GfxBrickExpandTest, WithoutImageNothingIsDrawn)
{
    GfxBrickExpand expand(30, 30, nullptr);
    GfxBrickExplode explode(30, 30, nullptr);
    auto target = MakeImage(60, 60, 0xFF000000u);
    Vrim::Graphics g(target.get());
    expand.Start();
    explode.Start();
    expand.Draw(&g);
    explode.Draw(&g);
    EXPECT_TRUE(PixelBounds(*target, [](uint32_t p) { return p != 0xFF000000u; }).Empty());
}

}  // namespace
