// The appearing building: placed at once, fading in on its spot over fifty ticks, then done.
#include "BuildEffectsTestSupport.h"
#include "town/effects/TownBuildEffects.h"

namespace {

using buildfxtest::CallLog;

class GfxBuildigAppearTest : public buildfxtest::BuildEffectsTest {};

const char* const kTown = "<Town><Building id=\"garden\"><ImageBuilding id=\"IMG_GARDEN\" x=\"10\" y=\"20\"/>"
                          "<ImageGfx id=\"IMG_DROP\"/><Effects gfx=\"appear\"/></Building></Town>";

TEST_F(GfxBuildigAppearTest, PlacedOnItsFirstTickDoneWhenFullyFadedIn)
{
    AddImage("IMG_GARDEN", 8, 8, 0xFF0000FFu);
    AddImage("IMG_DROP", 8, 8, 0xFFFF0000u);
    MakeTown(kTown);
    CallLog log;
    const int passes = buildfxtest::RunToEnd(new GfxBuildigAppear(1, OnDone(log), OnPlaced(log)), log);
    EXPECT_EQ(log.placedTick, 0);
    EXPECT_EQ(log.doneTick, 51);  // 0.02 added fifty times in floats stays short of 1
    EXPECT_EQ(passes, 51);
    EXPECT_EQ(log.deleted, 2);
}

TEST_F(GfxBuildigAppearTest, FadesTheBuildingImageInAndNeverDrawsTheGfxImage)
{
    AddImage("IMG_GARDEN", 8, 8, 0xFF0000FFu);
    AddImage("IMG_DROP", 8, 8, 0xFFFF0000u);
    MakeTown(kTown);
    GfxBuildigAppear effect(1, nullptr, nullptr);
    EXPECT_EQ(effect.mX, 10);
    EXPECT_EQ(effect.mY, 20);
    const struct {
        int ticks;
        int alpha;  // of the building's pixels over an empty target
    } rows[] = {{0, 0}, {25, 127}, {51, 255}};
    int done = 0;
    for (const auto& row : rows) {
        for (; done < row.ticks; ++done)
            effect.UpdatePartial(1.0f);
        MakeTarget();
        Vrim::Graphics g(&mTarget);
        effect.Draw(&g);
        EXPECT_FALSE(g.mTintImages);  // the state is restored
        const uint32_t inside = PixelAt(mTarget, 13, 23);
        EXPECT_NEAR(buildfxtest::Alpha(inside), row.alpha, 3) << row.ticks;
        EXPECT_EQ(buildfxtest::Red(inside), 0) << row.ticks;
        EXPECT_EQ(PixelAt(mTarget, 9, 20), 0u) << row.ticks;
        EXPECT_EQ(PixelAt(mTarget, 18, 28), 0u) << row.ticks;
    }
    EXPECT_TRUE(buildfxtest::Near(PixelAt(mTarget, 13, 23), 0xFF0000FFu));
}

TEST_F(GfxBuildigAppearTest, CallbacksOfADroppedEffectAreDeletedUnrun)
{
    MakeTown(kTown);
    CallLog log;
    {
        GfxManager manager;
        manager.Add(new GfxBuildigAppear(1, OnDone(log), OnPlaced(log)));
        manager.Update();
        manager.UpdatePartial(1.0f);
        EXPECT_EQ(log.deleted, 1);  // on-placed, run and deleted
        manager.Clear();
    }
    EXPECT_EQ(log.placedTick, 0);
    EXPECT_EQ(log.doneTick, -1);
    EXPECT_EQ(log.deleted, 2);
}

TEST_F(GfxBuildigAppearTest, ABuildingWithoutImageDrawsNothingAndStillRunsBothCallbacks)
{
    MakeTown("<Town><Building id=\"garden\"><Effects gfx=\"appear\"/></Building></Town>");
    CallLog log;
    auto* effect = new GfxBuildigAppear(1, OnDone(log), OnPlaced(log));
    effect->mAlpha.mCurrent = 0.5f;
    MakeTarget();
    Vrim::Graphics g(&mTarget);
    effect->Draw(&g);
    EXPECT_EQ(PixelAt(mTarget, 0, 0), 0u);
    buildfxtest::RunToEnd(effect, log);
    EXPECT_EQ(log.placedTick, 0);
    EXPECT_GT(log.doneTick, 0);
}

}  // namespace
