// The game as a new player meets it: the title and its loading bar, the first profile typed in,
// the menu, the first level with its rules won by chains drawn with the mouse, the results, the
// upgrade screen and a purchase, the town, the pause, the options, a lost level started again and
// the exit; a second run finds the same profile, its level and its building. Input goes through the
// window as the mouse and keyboard give it; every resource or text lookup that misses fails the run.
#include "NewPlayerRun.h"

namespace {

using namespace e2e;

TEST_F(PlayThrough, ANewPlayerPlaysTheFirstLevelsAndFindsTheProfileAgain)
{
    NewPlayerRun run([this]() -> PlayedGame& { return Game(); });
    Steps steps;
    // With this seed the chain that wins level 1 brings the plus brick and its hint window.
    run.WholeFirstRun(steps, 1);
    Play(steps, 60000);
    EXPECT_FALSE(mStoppedByScript) << "the exit button did not end the program";
    if (std::getenv("KELVARRA_E2E_TRACE"))
        std::fprintf(stderr, "%d chains, %d bricks\n", run.mChains, run.mBricks);

    Steps again;
    run.FindsTheProfile(again, "ANNA", 2);
    Play(again, 50000);
}

}  // namespace
