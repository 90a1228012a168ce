// The game played headless over the built run folder (main.pak and config.xml) with the fake
// clock: the played GameApp with its input helpers, steps that wait and act, the checking lookups
// that fail a run on any missing image, font, text or sound, and the fixture that starts a run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <typeinfo>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "field/FieldLive.h"
#include "field/FieldShell.h"
#include "field/PathStorage.h"
#include "field/Solver.h"
#include "field/screen/GameScreen.h"
#include "resources/ResourceManager.h"
#include "kelvarra/GameApp.h"
#include "game/MusicManager.h"
#include "game/UserProfile.h"
#include "game/effects/EffectsShell.h"
#include "game/screens/GameStateManager.h"
#include "game/screens/MenuScreen.h"
#include "game/screens/TitleScreen.h"
#include "game/ui/GameControls.h"
#include "game/ui/LevelCompleteWindow.h"
#include "game/ui/OptionsWindows.h"
#include "game/ui/ProfileWindows.h"
#include "game/ui/SmallWindows.h"
#include "game/ui/UiShell.h"
#include "graphics/Font.h"
#include "platform/Backend.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Input.h"
#include "platform/Paths.h"
#include "platform/Window.h"
#include "platform/headless/HeadlessBackend.h"
#include "support/TestAppFolder.h"
#include "town/TownShell.h"
#include "town/screens/TownScreen.h"
#include "town/screens/TownUpgradeScreen.h"
#include "town/upgrade/TownUpgradeButton.h"
#include "town/upgrade/UpgradePanel.h"
#include "widgets/WidgetManager.h"

namespace e2e {

namespace fs = std::filesystem;

// Lookups that found nothing, by kind and id; the sounds played.
inline std::set<std::string> gMisses;
inline std::vector<std::string> gPlayedSounds;

inline Vrim::Image* (*gImageLookup)(const std::string&) = nullptr;
inline Vrim::Font* (*gFontLookup)(const std::string&) = nullptr;
inline std::string (*gTextLookup)(const std::string&) = nullptr;

inline Vrim::Image* CheckedImage(const std::string& id)
{
    Vrim::Image* image = gImageLookup(id);
    if (!image && !id.empty())
        gMisses.insert("image " + id);
    return image;
}
inline Vrim::Font* CheckedFont(const std::string& id)
{
    Vrim::Font* font = gFontLookup(id);
    if (!font && !id.empty())
        gMisses.insert("font " + id);
    return font;
}
inline std::string CheckedText(const std::string& key)
{
    if (Vrim::gVrimApp && !key.empty() && !Vrim::gVrimApp->mProperties.mStringProperties.count(key))
        gMisses.insert("text " + key);
    return gTextLookup(key);
}
inline void CheckedSound(const std::string& id)
{
    Vrim::VrimAppBase* app = Vrim::gVrimApp;
    if (app && !id.empty() && app->mResourceManager->FindSoundId(id) < 0)
        gMisses.insert("sound " + id);
    else
        gPlayedSounds.push_back(id);
    PlaySoundById(id);
}

// The game over the built run folder; a script runs after every update.
class PlayedGame : public GameApp {
public:
    PlayedGame(plat::FakeClock& clock, const std::string& folder) : mClock(clock)
    {
        mProgramFolder = KELVARRA_RUN_DIR;
        mSettingsFile = folder + "/settings.cfg";
        mSingleInstanceFolder = folder;
        mIsWindowed = true;  // the window's pixels are the game's: input lands where it is aimed
    }
    void ShowPopup(const std::string& text) override { mMessages.push_back("popup: " + text); }
    int ShowMessageBox(const std::string& text, const std::string& caption, int) override
    {
        mMessages.push_back("box " + caption + ": " + text);
        return 1;
    }
    void PerformUpdate() override
    {
        GameApp::PerformUpdate();
        ++mUpdates;
        if (!mLater.empty()) {
            std::function<void()> input = std::move(mLater.front());
            mLater.pop_front();
            input();
        }
        if (mScript)
            mScript();
    }
    // Input given one update after another.
    void Later(std::function<void()> input)
    {
        mLater.push_back(std::move(input));
        mLater.push_back([] {});  // a pause in which the window's queue delivers it
    }
    bool Busy() const { return !mLater.empty(); }
    std::deque<std::function<void()>> mLater;
    bool StepMessagesAndUpdate(bool& updated) override
    {
        // A pass that neither sleeps nor presents still costs a little time.
        if (++mPasses % 20 == 0)
            mClock.Advance(1);
        if (mPasses > 20000000)
            Shutdown();
        return GameApp::StepMessagesAndUpdate(updated);
    }

    // Binds the checking lookups over the game's own, once its start-up has bound them.
    void CheckLookups()
    {
        gImageLookup = gUiShell.getImageById;
        gFontLookup = gUiShell.getFontById;
        gTextLookup = gUiShell.getText;
        gUiShell.getImageById = CheckedImage;
        gUiShell.getFontById = CheckedFont;
        gUiShell.getText = CheckedText;
        gUiShell.playSoundById = CheckedSound;
        gFieldShell.getImageById = CheckedImage;
        gFieldShell.getText = CheckedText;
        gFieldShell.playSound = CheckedSound;
        GetEffectsShell().getImageById = CheckedImage;
        GetEffectsShell().getFontById = CheckedFont;
        GetTownShell().getImageById = CheckedImage;
    }

    plat::InputTranslator& Input() { return mMainWindow->Input(); }
    void Click(int x, int y)
    {
        Input().MouseMove(x, y);
        Input().MouseButtonEvent(plat::MouseButton::Left, true, 1, x, y);
        Input().MouseButtonEvent(plat::MouseButton::Left, false, 1, x, y);
    }
    void ClickOn(const Vrim::Widget* widget)
    {
        const Vrim::Point at = widget->GetAbsolutePosition();
        Click(at.mX + widget->mWidth / 2, at.mY + widget->mHeight / 2);
    }
    GameState* Current() const
    {
        return mStateManager && !mStateManager->mStack.empty() ? mStateManager->mStack.back() : nullptr;
    }

    plat::FakeClock& mClock;
    std::function<void()> mScript;
    std::vector<std::string> mMessages;
    long mUpdates = 0;
    long mPasses = 0;
};

// Steps run one after another: each waits for its condition, then acts once. The name of the
// step that is waiting tells where a run stopped.
class Steps {
public:
    void Add(const std::string& name, std::function<bool()> when, std::function<void()> action)
    {
        mSteps.push_back({name, std::move(when), std::move(action)});
    }
    void operator()()
    {
        if (mNext < mSteps.size() && mSteps[mNext].when()) {
            ++mNext;
            mSteps[mNext - 1].action();
        }
    }
    bool Done() const { return mNext == mSteps.size(); }
    std::string Waiting() const { return Done() ? "nothing" : mSteps[mNext].name; }

    struct Step {
        std::string name;
        std::function<bool()> when;
        std::function<void()> action;
    };
    std::vector<Step> mSteps;
    size_t mNext = 0;
};

inline bool Shown(const Vrim::Widget* widget)
{
    return widget != nullptr && widget->mManager != nullptr && widget->mVisible;
}

struct Cell {
    int col, row;
};

// Three or more like bricks in a row of neighbours, from the solver's regions: a walk from a
// labelled cell through neighbours of the same label.
inline std::vector<Cell> FindChain(const FieldLive& field)
{
    Solver* solver = Solver::GetInstance();
    const_cast<Solver*>(solver)->Analyse(field);
    for (int row = 0; row < kFieldHeight; ++row) {
        for (int col = 0; col < kFieldWidth; ++col) {
            const uint8_t label = solver->GetRegion(col, row);
            if (label == 0 || label == Solver::kOnPath)
                continue;
            std::vector<Cell> path{{col, row}};
            std::function<bool()> walk = [&]() -> bool {
                if (path.size() >= 3)
                    return true;
                const Cell last = path.back();
                const Cell next[4] = {{last.col + 1, last.row}, {last.col - 1, last.row},
                                      {last.col, last.row + 1}, {last.col, last.row - 1}};
                for (const Cell& n : next) {
                    if (n.col < 0 || n.row < 0 || n.col >= kFieldWidth || n.row >= kFieldHeight)
                        continue;
                    if (solver->GetRegion(n.col, n.row) != label)
                        continue;
                    bool used = false;
                    for (const Cell& p : path)
                        used = used || (p.col == n.col && p.row == n.row);
                    if (used || field.GetBrickKind(n.col, n.row) != field.GetBrickKind(col, row))
                        continue;
                    path.push_back(n);
                    if (walk())
                        return true;
                    path.pop_back();
                }
                return false;
            };
            if (walk())
                return path;
        }
    }
    return {};
}

class PlayThrough : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(fs::path(KELVARRA_RUN_DIR) / "main.pak")) << "the data build made no main.pak";
        plat::SetClock(&mClock);
        plat::SetBackend(std::make_unique<plat::HeadlessBackend>());
        MakeTestAppFolder("E2E", mProduct, mFolder);
        mWorkingFolder = plat::GetWorkingFolder();
        gMisses.clear();
        gPlayedSounds.clear();
    }
    void TearDown() override
    {
        mGame.reset();
        plat::SetWorkingFolder(mWorkingFolder);
        plat::SetBackend(nullptr);
        plat::SetClock(nullptr);
        std::error_code ignored;
        fs::remove_all(mFolder, ignored);
    }

    // Starts the game as the program does, the main loop driven here; the steps run on the
    // updates until they are done or the guard of updates runs out.
    void Play(Steps& steps, long maxUpdates)
    {
        mGame = std::make_unique<PlayedGame>(mClock, mFolder);
        mGame->Init();
        ASSERT_TRUE(mGame->mInitialized);
        mGame->CheckLookups();
        mGame->mMainWindow->Show(true);
        mGame->mScript = [&] {
            if (std::getenv("KELVARRA_E2E_TRACE") && mGame->mUpdates % 500 == 0)
            {
                std::string top;
                for (Vrim::Widget* child : mGame->mWidgetManager->mChildren)
                    top += std::string(" ") + typeid(*child).name() + (child->mVisible ? "" : "(hidden)");
                GameState* state = mGame->Current();
                std::fprintf(stderr, "update %ld, waiting for %s; state %s; widgets%s\n", mGame->mUpdates,
                             steps.Waiting().c_str(), state ? typeid(*state).name() : "none", top.c_str());
            }
            steps();
            if (steps.Done() || mGame->mUpdates > maxUpdates)
                mGame->Shutdown();
        };
        mGame->Start();
        mGame->mScript = nullptr;
        EXPECT_TRUE(steps.Done()) << "stopped waiting for: " << steps.Waiting();
        EXPECT_TRUE(mGame->mMessages.empty()) << mGame->mMessages.front();
        EXPECT_TRUE(gMisses.empty()) << "missing: " << *gMisses.begin();
        mGame.reset();
    }
    PlayedGame& Game() { return *mGame; }
    template <class S> bool At() const { return mGame && dynamic_cast<S*>(mGame->Current()) != nullptr; }

    plat::FakeClock mClock{100000};
    std::string mProduct;
    std::string mFolder;
    std::string mWorkingFolder;
    std::unique_ptr<PlayedGame> mGame;
};

}  // namespace e2e
