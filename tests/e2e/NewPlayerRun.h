// The run of a new player, as steps that other runs reuse: each function adds the steps of one
// stretch of play to a Steps and checks what the player sees there (the screen, its windows, the
// profile's values, the sound the mixer gives). Screens the player passes are saved as PNG files
// under the build tree's artefact folder.
#pragma once

#include <string>

#include "PlayedGame.h"
#include "field/Level.h"
#include "game/GameRandom.h"
#include "field/panels/TimerPanel.h"
#include "field/panels/TopPanel.h"
#include "town/Town.h"
#include "town/TownBuildings.h"
#include "town/TownFactories.h"

#ifndef KELVARRA_ARTEFACT_DIR
#error "the run saves its screenshots under KELVARRA_ARTEFACT_DIR"
#endif

namespace e2e {

class NewPlayerRun {
public:
    // game: the game being played now (each run of the program makes a new one).
    explicit NewPlayerRun(std::function<PlayedGame&()> game) : mGame(std::move(game)) {}

    PlayedGame& Game() { return mGame(); }
    template <class S> S* At() { return dynamic_cast<S*>(Game().Current()); }

    // Saves the screen shown a few updates after the step before (which called Mark) as <name>.png.
    void Shot(Steps& steps, const std::string& name)
    {
        steps.Add("the " + name + " screen to show", [this] { return Game().mUpdates >= mMark + kShotDelay; }, [this, name] {
            SaveShot(name);
            Game().mDrawEvery = kDrawEvery;
        });
    }
    void SaveShot(const std::string& name)
    {
        std::string why;
        const std::string file = std::string(KELVARRA_ARTEFACT_DIR) + "/" + name + ".png";
        EXPECT_TRUE(Game().SaveScreen(file, &why)) << name << ": " << why;
        mShots.push_back(name);
    }
    // The update a step acted in, for Shot: every frame is drawn until the shot.
    void Mark()
    {
        mMark = Game().mUpdates;
        Game().mDrawEvery = 1;
    }

    // The title with its loading bar, up to the end of loading.
    void TitleAndLoading(Steps& steps)
    {
        steps.Add("the title screen", [this] { return Game().mTitleScreen != nullptr; }, [this] {
            EXPECT_EQ(Game().mTitle, "Kelvarra v. 1.10");
            EXPECT_GT(Game().mLoadingStepsTotal, 0);
            Game().mDrawEvery = kDrawEvery;
            Game().mLoadingDrawn = [this] {
                mBarSeen = Game().GetLoadingProgress();
                SaveShot("loading");
            };
        });
        steps.Add("the splash in full", [this] {
            const SplashSequence* splash = Game().mTitleScreen ? Game().mTitleScreen->mSplash : nullptr;
            return splash && splash->HasMore() && splash->mFade.mCurrent >= 0.5f;
        }, [this] { Mark(); });
        Shot(steps, "title");
        steps.Add("loading finished", [this] { return Game().mLoadingFinished.load(); }, [this] {
            EXPECT_FALSE(Game().mLoadingFailed);
            EXPECT_GT(mBarSeen, 0.0);
        });
    }

    // The first profile asked for over the menu, the name typed, the menu with the profile and
    // its music.
    void FirstProfile(Steps& steps, const std::string& typed, const std::string& shown)
    {
        steps.Add("the first profile asked for", [] { return Shown(NewProfileWindow::PeekInstance()); }, [this, typed] {
            EXPECT_NE(At<MenuScreen>(), nullptr);
            EXPECT_EQ(UserProfile::GetInstance()->GetCurrentSlot(), -1);
            EXPECT_FALSE(NewProfileWindow::PeekInstance()->mBackButton->mVisible);
            Game().Input().Text(typed);
            Mark();
        });
        Shot(steps, "new-profile");
        steps.Add("the name typed", [shown] { return NewProfileWindow::PeekInstance()->mNameBox->mText == shown; },
                  [this] { Game().ClickLaterOn(NewProfileWindow::PeekInstance()->mOkButton); });
        steps.Add("the menu with the profile", [this] { return MenuReady(); }, [this, shown] {
            EXPECT_EQ(UserProfile::GetInstance()->GetCurrentSlot(), 0);
            EXPECT_EQ(GetProfileName(), shown);
            EXPECT_EQ(GetProfileLevel(), 1);
            Mark();
        });
        Shot(steps, "menu");
        steps.Add("the menu music", [this] {
            return Game().mMusicPeaks.size() > 0 && Game().mMusicPeaks.back() > kAudible;
        }, [this] { EXPECT_NE(At<MenuScreen>(), nullptr); });
    }

    // From the menu to the first level's field, through its rules window.
    void StartFirstLevel(Steps& steps, uint32_t seed)
    {
        steps.Add("the start clicked", [this] { return MenuReady() && !Game().Busy(); }, [this, seed] {
            // The bricks come from the game's generator, seeded from the clock at the end of
            // loading, whose time is the loading thread's: a fixed seed makes every run alike.
            SeedRandom(seed);
            Game().ClickLaterOn(At<MenuScreen>()->mPanel->mStart);
        });
        steps.Add("the play screen with the rules", [this] {
            if (MenuReady() && !Game().Busy() && Game().mUpdates % 100 == 0)
                Game().ClickLaterOn(At<MenuScreen>()->mPanel->mStart);  // again, if the menu was still coming in
            return At<GameScreen>() && Shown(HelpWindow::PeekInstance());
        }, [this] {
            EXPECT_EQ(GetProfileLevel(), 1);
            EXPECT_EQ(Level::GetInstance()->GetLockCount() > 0, true);
            Game().ClickLaterOn(HelpWindow::PeekInstance()->mCloseButton);
        });
        steps.Add("the rules closed", [this] {
            FieldLive* field = FieldLive::PeekInstance();
            return At<GameScreen>() && HelpWindow::PeekInstance() == nullptr && field && !field->IsClosed() &&
                   !Game().Busy();
        }, [this] { Mark(); });
        Shot(steps, "play");
    }

    // The level won by chains the move solver's regions show, drawn with the mouse at a quick
    // player's pace, so that some follow each other fast enough for combos.
    void WinLevel(Steps& steps, int level)
    {
        steps.Add("level " + std::to_string(level) + " won by chains", [this] {
            FieldLive* field = FieldLive::PeekInstance();
            if (!At<GameScreen>() || field == nullptr)
                return false;
            if (field->IsClosed())
                return gFieldShell.timerGetProgress && gFieldShell.timerGetProgress() >= 1.0f;
            if (DismissHint() || !FieldInSight(*field)) {
                mHintSeen = true;
                return false;
            }
            if (Game().Busy() || PathStorage::GetInstance()->GetLength() > 0)
                return false;
            // A player's burst of chains, then a pause: the burst pays out as a combo.
            if (mChainsInBurst >= kBurst && field->GetTick() - mLastChainTick < FieldLive::kComboTicks + 10)
                return false;
            if (mChainsInBurst >= kBurst)
                mChainsInBurst = 0;
            // The chain drawn before exploded, unless a window came up over the field meanwhile.
            if (mChains > 0 && Exploded() == mExplodedBefore && !mHintSeen)
                ++mRefused;
            const std::vector<Cell> chain = FindChain(*field);
            if (chain.empty())
                return false;
            ++mChains;
            ++mChainsInBurst;
            mLastChainTick = field->GetTick();
            mBricks += int(chain.size());
            mExplodedBefore = Exploded();
            mHintSeen = false;
            DragChainLater(Game(), *field, chain);
            if (std::getenv("KELVARRA_E2E_TRACE"))
                std::fprintf(stderr, "chain %d of %zu at update %ld, field tick %d\n", mChains, chain.size(),
                             Game().mUpdates, field->GetTick());
            return false;
        }, [this, level] {
            EXPECT_EQ(GetProfileLevel(), level);
            EXPECT_GT(mChains, 0);
            EXPECT_EQ(mRefused, 0) << "chains drawn with the mouse that did not explode";
            EXPECT_EQ(Game().EffectsPeakAfter("SOUND_BLOCK_SELECT1") > kAudible, true);
            EXPECT_EQ(Game().EffectsPeakAfter("SOUND_BLOCK_SELECT3") > kAudible, true);
            EXPECT_GT(Game().EffectsPeakAfter("SOUND_CHAIN_EXPLODE_GOLD"), kAudible) << "a chain's sound in the mix";
            EXPECT_GT(Game().EffectsPeakAfter("SOUND_COMBO"), kAudible) << "a combo's sound in the mix";
            EXPECT_GT(Game().EffectsPeakAfter("SOUND_LEVEL_COMPLETE"), kAudible) << "the level complete in the mix";
        });
    }

    // The results window of the won level: its numbers are what the level earned; a click
    // completes the counting, another closes it.
    void LevelComplete(Steps& steps, int level)
    {
        steps.Add("the level-complete window", [] { return Shown(LevelCompleteWindow::PeekInstance()); }, [this] {
            mResources = {GetProfileGold(), GetProfileFood(), GetProfileSupplies()};
        });
        steps.Add("the results counted", [] { return !LevelCompleteWindow::PeekInstance()->IsCounting(); }, [this] {
            LevelCompleteWindow* window = LevelCompleteWindow::PeekInstance();
            EXPECT_EQ(int(window->mGold.mCurrent), GetProfileGold());
            EXPECT_EQ(int(window->mFood.mCurrent), GetProfileFood());
            EXPECT_EQ(int(window->mSupplies.mCurrent), GetProfileSupplies());
            EXPECT_EQ(int(window->mScore.mCurrent), GetProfileScore());
            EXPECT_GT(GetProfileGold(), 0);
            EXPECT_FLOAT_EQ(window->mCells.mCurrent, float(FieldLive::PeekInstance()->GetLockClearRatio()));
            EXPECT_GT(window->mCells.mCurrent, 0.5f);
            Mark();
        });
        Shot(steps, "level-complete");
        steps.Add("the window closed", [this] {
            LevelCompleteWindow* window = LevelCompleteWindow::PeekInstance();
            if (window == nullptr || !window->mManager)
                return true;
            if (!Game().Busy())
                Game().ClickLaterOn(window->mContinueButton);
            return false;
        }, [level] { EXPECT_EQ(GetProfileLevel(), level + 1); });
    }

    // The upgrade screen after the first level: the first building bought with what the level
    // earned.
    void BuyFirstBuilding(Steps& steps)
    {
        steps.Add("the upgrade screen", [this] {
            TownUpgradeScreen* screen = At<TownUpgradeScreen>();
            UpgradePanel* panel = screen ? dynamic_cast<UpgradePanel*>(screen->mUpgradePanel) : nullptr;
            return panel && panel->mSlide.mCurrent == panel->mSlide.mTarget && !panel->IsHidden() && !Game().Busy();
        }, [this] {
            EXPECT_FALSE(IsBuildingBought(0));
            UpgradePanel* panel = Panel();
            EXPECT_FALSE(panel->mSlots[0]->mBuyButton->mLocked) << "the first building is not offered for sale";
            Mark();
        });
        Shot(steps, "upgrade");
        steps.Add("the buy button clicked", [this] { return !Game().Busy(); }, [this] {
            mResources = {GetProfileGold(), GetProfileFood(), GetProfileSupplies()};
            mBuyClickedAt = Game().mUpdates;
            Game().ClickLaterOn(Panel()->mSlots[0]->mBuyButton);
        });
        steps.Add("the first building bought", [this] {
            EXPECT_LT(Game().mUpdates, mBuyClickedAt + 200) << "the click on the buy button bought nothing";
            return IsBuildingBought(0) || Game().mUpdates >= mBuyClickedAt + 200;
        }, [this] {
            const BaseTownBuilding* building = BuildingsFactory::GetInstance()->GetById(0);
            ASSERT_NE(building, nullptr);
            EXPECT_EQ(GetProfileGold(), mResources[0] - building->mCostGold);
            EXPECT_EQ(GetProfileFood(), mResources[1] - building->mCostFood);
            EXPECT_EQ(GetProfileSupplies(), mResources[2] - building->mCostSupplies);
        });
        steps.Add("the building placed", [] {
            for (const char* id : {"SOUND_TOWN_BUILD1", "SOUND_TOWN_BUILD2", "SOUND_TOWN_BUILD3", "SOUND_TOWN_BUILD4"})
                if (std::find(gPlayedSounds.begin(), gPlayedSounds.end(), id) != gPlayedSounds.end())
                    return true;
            return false;
        }, [this] {
            int peak = -1;
            for (const char* id : {"SOUND_TOWN_BUILD1", "SOUND_TOWN_BUILD2", "SOUND_TOWN_BUILD3", "SOUND_TOWN_BUILD4"})
                peak = std::max(peak, Game().EffectsPeakAfter(id));
            EXPECT_GT(peak, kAudible) << "the purchase's sound in the mix";
            EXPECT_GT(Game().EffectsPeakAfter("SOUND_UPGRADE_BUTTON_DOWN"), kAudible);
        });
        steps.Add("the bought look", [this] {
            UpgradePanel* panel = Panel();
            return panel && panel->mSlots[0]->mBuyButton->IsBought();
        }, [] {});
    }

    // From the upgrade screen on to the next level's field.
    void PlayOn(Steps& steps, int level)
    {
        ClickUntil(steps, "the play screen of level " + std::to_string(level),
                   [this]() -> Vrim::Widget* { return Panel() ? Panel()->mContinueButton : nullptr; },
                   [this] { return FieldOpen(); });
        steps.Add("level " + std::to_string(level) + " shown", [this] { return FieldOpen(); }, [level] {
            EXPECT_EQ(GetProfileLevel(), level);
            EXPECT_GT(Solver::GetInstance()->GetMoveCount(), 0);
        });
    }

    // The town over the paused level through the eye button, with the bought building; a click
    // goes back to the field.
    void TownView(Steps& steps)
    {
        ClickUntil(steps, "the town view", [this]() -> Vrim::Widget* { return Play() ? Play()->mEyeButton : nullptr; },
                   [this] { return At<TownScreen>() != nullptr; });
        steps.Add("the town in view", [this] { return At<TownScreen>() && !Game().Busy() && Reachable(At<TownScreen>()); }, [this] {
            const BaseTownBuilding* first = BuildingsFactory::GetInstance()->GetById(0);
            const std::vector<BaseTownBuilding*>& built = Town::GetInstance()->mBuildings;
            EXPECT_NE(std::find(built.begin(), built.end(), first), built.end()) << "the bought building is not in the town";
            Mark();
        });
        Shot(steps, "town");
        ClickUntil(steps, "back from the town", [this]() -> Vrim::Widget* { return At<TownScreen>(); },
                   [this] { return FieldOpen(); });
    }

    // The pause window from the field's menu button; its main-menu button leads to the menu.
    void PauseToMenu(Steps& steps)
    {
        ClickUntil(steps, "the pause window", [this]() -> Vrim::Widget* { return Play() ? Play()->mMenuButton : nullptr; },
                   [] { return Shown(PauseWindow::PeekInstance()); });
        steps.Add("the pause window in view", [] { return Settled(PauseWindow::PeekInstance()); }, [this] {
            EXPECT_TRUE(FieldLive::PeekInstance()->IsClosed());
            Mark();
        });
        Shot(steps, "pause");
        ClickUntil(steps, "the menu from the pause", []() -> Vrim::Widget* { PauseWindow* w = PauseWindow::PeekInstance(); return w ? w->mMainMenuButton : nullptr; },
                   [this] { return MenuReady(); });
    }

    // The options from the menu: the effects volume set by a click on its slider, the full
    // screen box ticked, and untouched in a second visit.
    void Options(Steps& steps)
    {
        ClickUntil(steps, "the options window", [this]() -> Vrim::Widget* { return At<MenuScreen>() ? At<MenuScreen>()->mPanel->mOptions : nullptr; },
                   [] { return Shown(OptionsWindow::PeekInstance()); });
        steps.Add("the options in view", [] { return Settled(OptionsWindow::PeekInstance()); }, [this] {
            OptionsWindow* options = OptionsWindow::PeekInstance();
            EXPECT_DOUBLE_EQ(options->mSfxSlider->mValue, Game().GetSfxVolume());
            EXPECT_FALSE(options->mFullScreenBox->mChecked);
            mSfxBefore = Game().GetSfxVolume();
            // A quarter along the slider's track.
            BaseSlider* slider = options->mSfxSlider;
            const Vrim::Point at = slider->GetAbsolutePosition();
            Game().ClickLater(at.mX + slider->mWidth / 4, at.mY + slider->mHeight / 2);
            Mark();
        });
        Shot(steps, "options");
        steps.Add("the effects volume set", [this] { return !Game().Busy(); }, [this] {
            OptionsWindow* options = OptionsWindow::PeekInstance();
            EXPECT_NE(Game().GetSfxVolume(), mSfxBefore);
            EXPECT_NEAR(Game().GetSfxVolume(), 0.25, 0.1);
            EXPECT_DOUBLE_EQ(options->mSfxSlider->mValue, Game().GetSfxVolume());
            EXPECT_GT(Game().EffectsPeakAfter("SOUND_SFX_SLIDER"), 0) << "the slider's sound at the new volume";
            Game().ClickLaterOn(options->mFullScreenBox);
        });
        steps.Add("the full-screen box ticked", [this] { return !Game().Busy(); }, [this] {
            EXPECT_TRUE(OptionsWindow::PeekInstance()->mFullScreenBox->mChecked);
            EXPECT_TRUE(Game().mIsWindowed);  // until the window closes
            Game().ClickLaterOn(OptionsWindow::PeekInstance()->mBackButton);
        });
        steps.Add("full screen", [this] { return OptionsWindow::PeekInstance() == nullptr && MenuReady(); }, [this] {
            EXPECT_FALSE(Game().mIsWindowed);
            // A demo's playback keeps to a window.
            EXPECT_EQ(Game().mMainWindow->IsFullScreen(), !Game().mPlayingDemo);
        });
        // Back to a window: the box shows the mode it set.
        ClickUntil(steps, "the options again", [this]() -> Vrim::Widget* { return At<MenuScreen>() ? At<MenuScreen>()->mPanel->mOptions : nullptr; },
                   [] { return Settled(OptionsWindow::PeekInstance()); });
        steps.Add("the box unticked", [] { return true; }, [this] {
            EXPECT_TRUE(OptionsWindow::PeekInstance()->mFullScreenBox->mChecked);
            EXPECT_DOUBLE_EQ(OptionsWindow::PeekInstance()->mSfxSlider->mValue, Game().GetSfxVolume());
            Game().ClickLaterOn(OptionsWindow::PeekInstance()->mFullScreenBox);
            Game().ClickLaterOn(OptionsWindow::PeekInstance()->mBackButton);
        });
        steps.Add("windowed again", [this] { return OptionsWindow::PeekInstance() == nullptr && MenuReady(); }, [this] {
            EXPECT_TRUE(Game().mIsWindowed);
            EXPECT_FALSE(Game().mMainWindow->IsFullScreen());
        });
    }

    // The start from the menu with a level under way: the continue window, then the field.
    void ContinueGame(Steps& steps, int level)
    {
        ClickUntil(steps, "the continue window", [this]() -> Vrim::Widget* { return At<MenuScreen>() ? At<MenuScreen>()->mPanel->mStart : nullptr; },
                   [] { return Settled(ContinueWindow::PeekInstance()); });
        ClickUntil(steps, "the level continued", []() -> Vrim::Widget* { ContinueWindow* w = ContinueWindow::PeekInstance(); return w ? w->mContinueButton : nullptr; },
                   [this] { return FieldOpen(); });
        steps.Add("level " + std::to_string(level) + " again", [this] { return FieldOpen(); },
                  [level] { EXPECT_EQ(GetProfileLevel(), level); });
    }

    // A field without a move: like bricks never side by side. The no-moves countdown fails the
    // level, which starts again at the same level.
    void LoseAndRestart(Steps& steps, int level)
    {
        steps.Add("a field without moves", [this] { return FieldOpen() && !Game().Busy(); }, [] {
            FieldLive* field = FieldLive::PeekInstance();
            std::vector<int> kinds;
            for (int row = 0; row < kFieldHeight; ++row)
                for (int col = 0; col < kFieldWidth; ++col)
                    if (field->IsFilledCell(col, row) && field->GetBrickKind(col, row) != kBrickPlus &&
                        std::find(kinds.begin(), kinds.end(), field->GetBrickKind(col, row)) == kinds.end())
                        kinds.push_back(field->GetBrickKind(col, row));
            ASSERT_GE(kinds.size(), 2u);
            for (int row = 0; row < kFieldHeight; ++row)
                for (int col = 0; col < kFieldWidth; ++col)
                    if (field->IsFilledCell(col, row))
                        field->SetBrickKind(col, row, kinds[size_t(col + row) % kinds.size()])->SetCell(col, row);
            EXPECT_EQ(Solver::GetInstance()->Analyse(*field), 0);
        });
        steps.Add("the level lost", [] { return FieldLive::PeekInstance()->IsFailed(); }, [this] {
            EXPECT_GT(Game().EffectsPeakAfter("SOUND_NO_MOVES"), kAudible);
            Mark();
        });
        Shot(steps, "lost");
        steps.Add("the level started again", [this] {
            FieldLive* field = FieldLive::PeekInstance();
            return FieldOpen() && field->HasFailedBefore() && !field->IsFailed();
        }, [this, level] {
            EXPECT_EQ(GetProfileLevel(), level);
            EXPECT_GT(Solver::GetInstance()->GetMoveCount(), 0);
            EXPECT_GT(Game().EffectsPeakAfter("SOUND_LEVEL_FAILED"), kAudible);
        });
    }

    // Escape pauses the level; the main menu, then the exit button ends the program.
    void Quit(Steps& steps)
    {
        steps.Add("escape", [this] { return FieldOpen() && !Game().Busy(); }, [this] { Game().KeyLater(27); });
        steps.Add("paused by escape", [] { return Settled(PauseWindow::PeekInstance()); }, [] {});
        ClickUntil(steps, "the menu", []() -> Vrim::Widget* { PauseWindow* w = PauseWindow::PeekInstance(); return w ? w->mMainMenuButton : nullptr; },
                   [this] { return MenuReady(); });
        // The game ends its run itself: the fixture's Play tells (mStoppedByScript).
        steps.Add("the exit", [this] { return !Game().Busy() && Reachable(At<MenuScreen>()->mPanel->mExit); },
                  [this] { Game().ClickLaterOn(At<MenuScreen>()->mPanel->mExit); });
    }

    // The first run of a new player up to quitting, with the profile "ANNA".
    void WholeFirstRun(Steps& steps, uint32_t seed)
    {
        TitleAndLoading(steps);
        FirstProfile(steps, "anna", "ANNA");
        StartFirstLevel(steps, seed);
        WinLevel(steps, 1);
        LevelComplete(steps, 1);
        BuyFirstBuilding(steps);
        PlayOn(steps, 2);
        TownView(steps);
        PauseToMenu(steps);
        Options(steps);
        ContinueGame(steps, 2);
        LoseAndRestart(steps, 2);
        Quit(steps);
    }

    // A later run: the menu finds the profile, its level and its building.
    void FindsTheProfile(Steps& steps, const std::string& name, int level)
    {
        steps.Add("the menu", [this] { return MenuReady(); }, [name, level] {
            EXPECT_EQ(GetProfileName(), name);
            EXPECT_EQ(GetProfileLevel(), level);
            EXPECT_TRUE(IsBuildingBought(0));
            EXPECT_EQ(UserProfile::GetInstance()->GetCurrentSlot(), 0);
            EXPECT_EQ(NewProfileWindow::PeekInstance(), nullptr);
        });
    }

    static int Exploded()
    {
        int exploded = 0;
        for (const std::string& id : gPlayedSounds)
            exploded += id.rfind("SOUND_CHAIN_EXPLODE", 0) == 0;
        return exploded;
    }

    static constexpr int kDrawEvery = 10;
    static constexpr int kBurst = 4;
    static constexpr int kAudible = 64;  // of 32767
    static constexpr long kShotDelay = 8;

    double mBarSeen = 0.0;
    int mChains = 0;
    int mBricks = 0;
    std::vector<std::string> mShots;

    // A hint window shown (it takes the focus): the player reads it and clicks it away once it
    // has come in. True while one is shown.
    bool DismissHint()
    {
        auto* hint = dynamic_cast<HintWindow*>(Game().mWidgetManager->mFocusWidget);
        if (hint == nullptr)
            return false;
        if (!Game().Busy() && Game().mWidgetManager->FindWidgetAt(Centre(hint->mContinueButton).mX,
                                                                  Centre(hint->mContinueButton).mY, nullptr,
                                                                  nullptr) == hint->mContinueButton)
            Game().ClickLaterOn(hint->mContinueButton);
        return true;
    }
    static Vrim::Point Centre(const Vrim::Widget* widget)
    {
        const Vrim::Point at = widget->GetAbsolutePosition();
        return Vrim::Point{at.mX + widget->mWidth / 2, at.mY + widget->mHeight / 2};
    }
    // Nothing over the field: the points of its corners and centre reach the play screen.
    bool FieldInSight(const FieldLive& field)
    {
        Vrim::Widget* screen = At<GameScreen>();
        const int left = field.GetOriginX(), top = field.GetOriginY();
        const int right = left + kFieldWidth * field.GetCellWidth() - 1;
        const int bottom = top + kFieldHeight * field.GetCellHeight() - 1;
        for (const auto& [x, y] : {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom},
                                   {(left + right) / 2, (top + bottom) / 2}})
            if (Game().mWidgetManager->FindWidgetAt(x, y, nullptr, nullptr) != screen)
                return false;
        return true;
    }

    // Clicks the widget (again while nothing happens) until done.
    void ClickUntil(Steps& steps, const std::string& name, std::function<Vrim::Widget*()> widget,
                    std::function<bool()> done)
    {
        steps.Add(name, [this, widget, done] {
            if (done())
                return true;
            Vrim::Widget* target = widget();
            if (target && Shown(target) && Reachable(target) && !Game().Busy() && Game().mUpdates >= mNextClick) {
                Game().ClickLaterOn(target);
                mNextClick = Game().mUpdates + 100;
            }
            return false;
        }, [] {});
    }
    // What a click on the widget's centre reaches: the widget or a child of it.
    bool Reachable(const Vrim::Widget* widget)
    {
        const Vrim::Point at = Centre(widget);
        for (const Vrim::Widget* hit = Game().mWidgetManager->FindWidgetAt(at.mX, at.mY, nullptr, nullptr); hit;
             hit = dynamic_cast<const Vrim::Widget*>(hit->mParent))
            if (hit == widget)
                return true;
        return false;
    }
    // A window shown and come to rest: it has the focus.
    static bool Settled(const Vrim::Widget* window)
    {
        return Shown(window) && Vrim::gVrimApp->mWidgetManager->mFocusWidget == window;
    }
    bool FieldOpen()
    {
        FieldLive* field = FieldLive::PeekInstance();
        return At<GameScreen>() && field && !field->IsClosed() && FieldInSight(*field);
    }
    GameScreen* Play() { return At<GameScreen>(); }

private:
    bool MenuReady()
    {
        MenuScreen* menu = At<MenuScreen>();
        return menu && NewProfileWindow::PeekInstance() == nullptr && Shown(menu->mPanel->mStart) &&
               menu->mPanel->mY + menu->mPanel->mHeight <= Game().mHeight + 1 && Reachable(menu->mPanel->mStart);
    }
    UpgradePanel* Panel()
    {
        TownUpgradeScreen* screen = At<TownUpgradeScreen>();
        return screen ? dynamic_cast<UpgradePanel*>(screen->mUpgradePanel) : nullptr;
    }

    std::function<PlayedGame&()> mGame;
    long mMark = 0;
    long mBuyClickedAt = 0;
    long mNextClick = 0;
    double mSfxBefore = 0.0;
    int mExplodedBefore = 0;
    int mRefused = 0;
    int mChainsInBurst = 0;
    int32_t mLastChainTick = 0;
    bool mHintSeen = false;
    std::array<int32_t, 3> mResources{};
};

}  // namespace e2e
