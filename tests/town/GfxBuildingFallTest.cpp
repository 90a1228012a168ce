// The falling building: its picture drops from one image height above the screen with a speed
// growing by 0.2 pixel per tick, is placed on landing, and the building fades in under it.
#include "BuildEffectsTestSupport.h"
#include "town/effects/TownBuildEffects.h"

namespace {

using buildfxtest::CallLog;

class GfxBuildingFallTest : public buildfxtest::BuildEffectsTest {};

std::string TownWithGarden(int y, bool gfx)
{
    return "<Town><Building id=\"garden\"><ImageBuilding id=\"IMG_GARDEN\" x=\"10\" y=\"" + std::to_string(y) +
           "\"/>" + (gfx ? "<ImageGfx id=\"IMG_DROP\"/>" : "") + "</Building></Town>";
}

TEST_F(GfxBuildingFallTest, LandsAfterTheDropAndIsDoneTenTicksLater)
{
    // 0.1 n (n - 1) pixels after n ticks; the drop is y plus the cell height.
    const struct {
        int y;
        int imageHeight;
        int rows;
        int landedTick;
    } cases[] = {
        {100, 150, 1, 51},  // 250 pixels
        {100, 300, 2, 51},  // a sheet of two cells, each 150 high
        {0, 10, 1, 11},     // 10 pixels: 11 ticks
        {0, 0, 1, 0},       // nothing to drop
    };
    for (const auto& c : cases) {
        if (c.imageHeight > 0)
            AddImage("IMG_GARDEN", 20, c.imageHeight, 0xFF0000FFu, 1, c.rows);
        else
            mImages.erase("IMG_GARDEN");
        MakeTown(TownWithGarden(c.y, false));
        CallLog log;
        auto* effect = new GfxBuildingFall(1, OnDone(log), OnPlaced(log));
        EXPECT_FLOAT_EQ(effect->mFall.mCurrent, -float(c.imageHeight / c.rows)) << c.y;
        EXPECT_FLOAT_EQ(effect->mFall.mTarget, float(c.y));
        buildfxtest::RunToEnd(effect, log);
        EXPECT_EQ(log.placedTick, c.landedTick) << c.y << " " << c.imageHeight;
        EXPECT_EQ(log.doneTick, c.landedTick + 10) << c.y << " " << c.imageHeight;
        EXPECT_EQ(log.deleted, 2);
    }
}

TEST_F(GfxBuildingFallTest, TheGfxImageFallsAndStaysOverTheFadingBuilding)
{
    // The building is blue; the falling picture is red on its right half only.
    AddImage("IMG_GARDEN", 8, 8, 0xFF0000FFu);
    Vrim::MemoryImage* drop = AddImage("IMG_DROP", 8, 8, 0xFFFF0000u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            drop->GetPixels()[y * 8 + x] = 0;
    drop->MarkPixelsChanged();
    MakeTown(TownWithGarden(20, true));
    GfxBuildingFall effect(1, nullptr, nullptr);

    // Six ticks in: 3 pixels down from y -8.
    for (int tick = 0; tick < 6; ++tick) {
        ASSERT_EQ(effect.Update(), 0);
        effect.UpdatePartial(1.0f);
    }
    ASSERT_FLOAT_EQ(effect.mFall.mCurrent, -5.0f);
    MakeTarget();
    {
        Vrim::Graphics g(&mTarget);
        effect.Draw(&g);
    }
    EXPECT_TRUE(buildfxtest::Near(PixelAt(mTarget, 16, 0), 0xFFFF0000u));
    EXPECT_EQ(PixelAt(mTarget, 14, 3), 0u);
    EXPECT_EQ(PixelAt(mTarget, 11, 0), 0u);  // the building is not drawn yet

    // Landed, then five ticks of fading in.
    while (effect.mFall.mCurrent != effect.mFall.mTarget) {
        ASSERT_EQ(effect.Update(), 0);
        effect.UpdatePartial(1.0f);
    }
    for (int tick = 0; tick < 5; ++tick) {
        ASSERT_EQ(effect.Update(), 0);
        effect.UpdatePartial(1.0f);
    }
    ASSERT_NEAR(effect.mFade.mCurrent, 0.5f, 1e-5);
    MakeTarget();
    {
        Vrim::Graphics g(&mTarget);
        effect.Draw(&g);
        EXPECT_FALSE(g.mTintImages);
    }
    const uint32_t left = PixelAt(mTarget, 11, 23);
    EXPECT_NEAR(buildfxtest::Alpha(left), 127, 3);
    EXPECT_EQ(buildfxtest::Red(left), 0);
    EXPECT_TRUE(buildfxtest::Near(PixelAt(mTarget, 16, 23), 0xFFFF0000u));
    EXPECT_EQ(PixelAt(mTarget, 14, 28), 0u);
}

TEST_F(GfxBuildingFallTest, WithoutAGfxImageTheBuildingImageFalls)
{
    AddImage("IMG_GARDEN", 8, 8, 0xFF0000FFu);
    MakeTown(TownWithGarden(20, false));
    GfxBuildingFall effect(1, nullptr, nullptr);
    effect.mFall.mCurrent = 4.0f;
    MakeTarget();
    Vrim::Graphics g(&mTarget);
    effect.Draw(&g);
    EXPECT_TRUE(buildfxtest::Near(PixelAt(mTarget, 12, 6), 0xFF0000FFu));
    EXPECT_EQ(PixelAt(mTarget, 10, 3), 0u);
}

TEST_F(GfxBuildingFallTest, ClearedBeforeLandingDeletesBothCallbacksUnrun)
{
    AddImage("IMG_GARDEN", 8, 100, 0xFF0000FFu);
    MakeTown(TownWithGarden(100, false));
    CallLog log;
    {
        GfxManager manager;
        manager.Add(new GfxBuildingFall(1, OnDone(log), OnPlaced(log)));
        for (int tick = 0; tick < 20; ++tick) {
            manager.Update();
            manager.UpdatePartial(1.0f);
        }
    }
    EXPECT_EQ(log.placedTick, -1);
    EXPECT_EQ(log.doneTick, -1);
    EXPECT_EQ(log.deleted, 2);
}

}  // namespace
