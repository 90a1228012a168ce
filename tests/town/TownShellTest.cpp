// The town's hooks bound to the game: flares become white flashes among the town's own effects,
// which the Town runs, draws and drops with itself.
#include "game/GfxManager.h"
#include "game/effects/GfxEffects.h"
#include "TownTestSupport.h"

namespace {

class TownShellTest : public towntest::TownTest {
protected:
    void TearDown() override
    {
        TownEffects().Clear();
        TownTest::TearDown();
    }
};

TEST_F(TownShellTest, BoundFlaresRunInTheTownAndEndWithIt)
{
    BindTownShell();
    const TownShell& shell = GetTownShell();
    ASSERT_TRUE(shell.getImageById);
    ASSERT_TRUE(shell.spawnFlare);
    EXPECT_EQ(TownImageById("NO_SUCH_IMAGE"), nullptr);

    Town* town = MakeTown("<Town/>");
    shell.spawnFlare(30, 40, 0.3f);
    ASSERT_EQ(TownEffects().Count(), 1u);
    int ticks = 0;
    while (!TownEffects().IsEmpty() && ticks < 200) {
        town->Update();
        town->UpdatePartial(1.0f);
        ++ticks;
    }
    EXPECT_TRUE(TownEffects().IsEmpty());
    EXPECT_GT(ticks, 30);

    shell.spawnFlare(30, 40, 0.3f);
    delete town;
    EXPECT_TRUE(TownEffects().IsEmpty());
}

}  // namespace
