// The game as a new player meets it: the title and its loading bar, the first profile typed in,
// the menu, the play screen with its rules, bricks the move solver finds picked up with the mouse,
// closing; a second run finds the same profile. Input goes through the window as the mouse and
// keyboard give it; every resource or text lookup that misses fails the run.
#include "PlayedGame.h"

namespace {

using namespace e2e;

TEST_F(PlayThrough, ANewPlayerNamesAProfilePlaysAndFindsTheProfileAgain)
{
    Steps steps;
    double barSeen = 0.0;
    steps.Add("the title screen", [&] { return Game().mTitleScreen != nullptr; }, [&] {
        EXPECT_EQ(Game().mTitle, "Kelvarra v. 1.10");
        EXPECT_GT(Game().mLoadingStepsTotal, 0);
    });
    steps.Add("loading finished", [&] {
        barSeen = std::max(barSeen, Game().GetLoadingProgress());
        return Game().mLoadingFinished.load();
    }, [&] { EXPECT_FALSE(Game().mLoadingFailed); });
    steps.Add("the first profile asked for", [&] { return Shown(NewProfileWindow::PeekInstance()); }, [&] {
        EXPECT_TRUE(At<MenuScreen>());
        EXPECT_EQ(UserProfile::GetInstance()->GetCurrentSlot(), -1);
        EXPECT_FALSE(NewProfileWindow::PeekInstance()->mBackButton->mVisible);
        Game().Input().Text("anna");
    });
    steps.Add("the name typed", [&] { return NewProfileWindow::PeekInstance()->mNameBox->mText == "ANNA"; },
              [&] { Game().ClickOn(NewProfileWindow::PeekInstance()->mOkButton); });
    MenuScreen* menu = nullptr;
    steps.Add("the menu with the profile", [&] {
        menu = dynamic_cast<MenuScreen*>(Game().Current());
        return menu && NewProfileWindow::PeekInstance() == nullptr && Shown(menu->mPanel->mStart) &&
               menu->mPanel->mY + menu->mPanel->mHeight <= Game().mHeight + 1;
    }, [&] {
        EXPECT_EQ(UserProfile::GetInstance()->GetCurrentSlot(), 0);
        EXPECT_EQ(GetProfileName(), "ANNA");
        EXPECT_EQ(GetProfileLevel(), 1);
        Game().ClickOn(menu->mPanel->mStart);
    });
    steps.Add("the play screen", [&] {
        if (At<MenuScreen>() && Game().mUpdates % 100 == 0) {
            Game().ClickOn(menu->mPanel->mStart);  // again, if the menu was still coming in
        }
        if (!At<GameScreen>())
            return false;
        // The first level opens with the rules.
        if (HelpWindow* help = HelpWindow::PeekInstance(); Shown(help)) {
            if (Game().mUpdates % 50 == 0)
                Game().ClickOn(help->mCloseButton);
            return false;
        }
        return FieldLive::PeekInstance() != nullptr;
    }, [] {});
    // The rules come first; then the mouse picks up bricks the move solver finds.
    int tries = 0;
    int32_t longest = 0;
    steps.Add("bricks picked up by the mouse", [&] {
        if (HelpWindow* help = HelpWindow::PeekInstance(); help && help->mManager) {
            if (Game().mUpdates % 50 == 0)
                Game().ClickOn(help->mCloseButton);
            return false;
        }
        FieldLive* field = FieldLive::PeekInstance();
        if (!At<GameScreen>() || field == nullptr || field->IsClosed())
            return false;
        longest = std::max(longest, PathStorage::GetInstance()->GetLength());
        if (longest >= 2)
            return true;
        if (Game().Busy() || Game().mUpdates % 40 != 0)
            return false;
        const std::vector<Cell> chain = FindChain(*field);
        if (chain.empty())
            return false;
        ++tries;
        PlayedGame* game = &Game();
        // A hand's pace: one input at a time, each given time to arrive.
        for (size_t i = 0; i < chain.size(); ++i) {
            const int x = field->GetOriginX() + chain[i].col * field->GetCellWidth() + field->GetCellWidth() / 2;
            const int y = field->GetOriginY() + chain[i].row * field->GetCellHeight() + field->GetCellHeight() / 2;
            game->Later([=] { game->Input().MouseMove(x, y); });
            if (i == 0)
                game->Later([=] { game->Input().MouseButtonEvent(plat::MouseButton::Left, true, 1, x, y); });
        }
        return false;
    }, [&] {
        EXPECT_EQ(GetProfileLevel(), 1);
        EXPECT_NE(std::find(gPlayedSounds.begin(), gPlayedSounds.end(), "SOUND_BLOCK_SELECT1"), gPlayedSounds.end());
    });
    Play(steps, 60000);
    EXPECT_GT(barSeen, 0.0);
    EXPECT_GT(tries, 0);

    // A second run finds the player, the level and the building.
    Steps again;
    again.Add("the menu", [&] { return At<MenuScreen>(); }, [&] {
        EXPECT_EQ(GetProfileName(), "ANNA");
        EXPECT_EQ(GetProfileLevel(), 1);
        EXPECT_EQ(UserProfile::GetInstance()->GetCurrentSlot(), 0);
        EXPECT_EQ(NewProfileWindow::PeekInstance(), nullptr);
    });
    Play(again, 50000);
}

}  // namespace
