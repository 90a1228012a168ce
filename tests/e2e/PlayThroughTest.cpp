// The game as a new player meets it: the title and its loading bar, the first profile typed in,
// the menu, the first level with its rules won by chains drawn with the mouse, the results, the
// upgrade screen and a purchase; a second run finds the same profile. Input goes through the
// window as the mouse and keyboard give it; every resource or text lookup that misses fails the run.
#include "NewPlayerRun.h"

namespace {

using namespace e2e;

TEST_F(PlayThrough, ANewPlayerNamesAProfilePlaysAndFindsTheProfileAgain)
{
    NewPlayerRun run([this]() -> PlayedGame& { return Game(); });
    Steps steps;
    run.TitleAndLoading(steps);
    run.FirstProfile(steps, "anna", "ANNA");
    run.StartFirstLevel(steps, 19);
    run.WinLevel(steps, 1);
    run.LevelComplete(steps, 1);
    run.BuyFirstBuilding(steps);
    Play(steps, 60000);
    if (std::getenv("KELVARRA_E2E_TRACE"))
        std::fprintf(stderr, "%d chains, %d bricks\n", run.mChains, run.mBricks);

    // A second run finds the player, the level and the building.
    Steps again;
    again.Add("the menu", [&] { return At<MenuScreen>(); }, [&] {
        EXPECT_EQ(GetProfileName(), "ANNA");
        EXPECT_EQ(GetProfileLevel(), 2);
        EXPECT_TRUE(IsBuildingBought(0));
        EXPECT_EQ(UserProfile::GetInstance()->GetCurrentSlot(), 0);
        EXPECT_EQ(NewProfileWindow::PeekInstance(), nullptr);
    });
    Play(again, 50000);
}

}  // namespace
