// The game played headless over the built run folder (main.pak and config.xml) with the fake
// clock: the played GameApp with its input helpers, the screens it shows and the mix its silent
// sound outputs give, steps that wait and act, the checking lookups that fail a run on any missing
// image, font, text or sound, and the fixture that starts a run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <deque>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <typeinfo>
#include <memory>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "field/FieldLive.h"
#include "field/FieldShell.h"
#include "field/PathStorage.h"
#include "field/Solver.h"
#include "field/screen/GameScreen.h"
#include "graphics/ImageLib.h"
#include "display/DDInterface.h"
#include "platform/music/BassStandIn.h"
#include "platform/music/FmodStandIn.h"
#include "platform/present/HeadlessPresenter.h"
#include "sound/DSoundManager.h"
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
#include "support/ScreenProbes.h"
#include "support/Steps.h"
#include "support/TestAppFolder.h"
#include "town/TownShell.h"
#include "town/screens/TownScreen.h"
#include "town/screens/TownUpgradeScreen.h"
#include "town/upgrade/TownUpgradeButton.h"
#include "town/upgrade/UpgradePanel.h"
#include "widgets/WidgetManager.h"

namespace e2e {

namespace fs = std::filesystem;

// Lookups that found nothing, by kind and id; the sounds played, and the update each played in.
inline std::set<std::string> gMisses;
inline std::vector<std::string> gPlayedSounds;
inline std::vector<long> gPlayedSoundUpdates;
inline long gUpdateNow = 0;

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
    // Every sound effect the game plays, by its id in the resources.
    void PlaySoundEffect(int sound) override
    {
        NotePlayed(sound);
        GameApp::PlaySoundEffect(sound);
    }
    void PlaySoundEffectPanned(int sound, int pan) override
    {
        NotePlayed(sound);
        GameApp::PlaySoundEffectPanned(sound, pan);
    }
    void NotePlayed(int sound)
    {
        for (const auto& [id, res] : mResourceManager->mSounds) {
            auto* loaded = static_cast<Vrim::ResourceManager::SoundRes*>(res);
            if (loaded->mSoundId == sound) {
                gPlayedSounds.push_back(id);
                gPlayedSoundUpdates.push_back(gUpdateNow);
                return;
            }
        }
        gPlayedSounds.push_back("#" + std::to_string(sound));
        gPlayedSoundUpdates.push_back(gUpdateNow);
    }

    // Loading waits for the title's splash to end, as on a machine slower than the splash, so that
    // the loading bar is always seen.
    void LoadingThreadWork() override
    {
        {
            std::unique_lock<std::mutex> lock(mHoldLock);
            mHoldChanged.wait(lock, [this] { return !mHoldLoading || mShutdown; });
        }
        GameApp::LoadingThreadWork();
    }
    void ReleaseLoading()
    {
        std::lock_guard<std::mutex> lock(mHoldLock);
        mHoldLoading = false;
        mHoldChanged.notify_all();
    }
    void Shutdown() override
    {
        GameApp::Shutdown();
        ReleaseLoading();
    }
    std::mutex mHoldLock;
    std::condition_variable mHoldChanged;
    bool mHoldLoading = true;

    // Only one frame in mDrawEvery is drawn: the software device's frames cost the most time of a
    // run, and what is seen is checked on the widgets; the screenshots draw every frame.
    bool DrawIfDirty() override
    {
        if (mDrawEvery > 1 && ++mDrawCalls % mDrawEvery != 0) {
            mLastDrawSkipped = true;
            mUpdatedSinceDraw = false;
            return false;
        }
        return GameApp::DrawIfDirty();
    }
    int mDrawEvery = 1;
    long mDrawCalls = 0;

    // The main thread waits while loading runs, so that the run's updates from the splash's end
    // on do not depend on the loading thread's speed. The frame of the loading bar is drawn once
    // loading is under way.
    void RunLoading()
    {
        ReleaseLoading();
        while (!mLoadingFinished && GetLoadingProgress() < 0.3)
            std::this_thread::yield();
        if (mTitleScreen)
            mTitleScreen->MarkDirty();
        GameApp::DrawIfDirty();
        if (mLoadingDrawn)
            mLoadingDrawn();
        while (!mLoadingFinished)
            std::this_thread::yield();
    }
    std::function<void()> mLoadingDrawn;

    void PerformUpdate() override
    {
        if (mHoldLoading && mTitleScreen && !mTitleScreen->mSplash->HasMore())
            RunLoading();
        gUpdateNow = mUpdates;
        GameApp::PerformUpdate();
        TapAudio();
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

    // The silent outputs are heard only through their mix: each update pulls its 10 ms from the
    // effects device and the music device and keeps the loudest sample of each.
    void TapAudio()
    {
        auto peakOf = [](plat::AudioDevice* device) {
            int16_t block[kFramesPerUpdate * plat::kOutputChannels];
            if (device == nullptr || !device->IsSilent())
                return 0;
            device->Mix(block, kFramesPerUpdate);
            int peak = 0;
            for (int16_t sample : block)
                peak = std::max(peak, std::abs(int(sample)));
            return peak;
        };
        auto* sounds = dynamic_cast<Vrim::DSoundManager*>(mSoundManager.get());
        mEffectsPeaks.push_back(peakOf(sounds ? sounds->GetDevice() : nullptr));
        plat::AudioDevice* music = plat::BassOutputDevice();
        mMusicPeaks.push_back(std::max(peakOf(music), peakOf(plat::FmodOutputDevice())));
    }
    static constexpr int kFramesPerUpdate = int(plat::kOutputRate / 100);
    // The loudest effects sample from the update on in which the sound played, over the next
    // updates; -1 when the sound never played. Each playing of it counts.
    int EffectsPeakAfter(const std::string& id, long updates = 20) const
    {
        int peak = -1;
        for (size_t i = 0; i < gPlayedSounds.size(); ++i) {
            if (gPlayedSounds[i] != id)
                continue;
            peak = std::max(peak, 0);
            for (long u = gPlayedSoundUpdates[i]; u < gPlayedSoundUpdates[i] + updates && u < long(mEffectsPeaks.size()); ++u)
                peak = std::max(peak, mEffectsPeaks[size_t(u)]);
        }
        return peak;
    }
    std::vector<int> mEffectsPeaks;  // by update
    std::vector<int> mMusicPeaks;

    // The last frame the window showed, saved as a PNG; false with the reason when there is none or
    // it is nearly all one dark colour.
    bool SaveScreen(const std::string& file, std::string* why)
    {
        auto* presenter = mDDInterface ? dynamic_cast<plat::HeadlessPresenter*>(mDDInterface->mPresenterLink.Current()) : nullptr;
        int32_t width = 0, height = 0;
        const std::vector<uint32_t> frame = presenter ? presenter->LastShown(width, height) : std::vector<uint32_t>();
        if (frame.empty() || width <= 0 || height <= 0) {
            *why = "no frame shown";
            return false;
        }
        size_t lit = 0;
        for (uint32_t pixel : frame)
            lit += ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) > 3 * 40;
        Vrim::ImageLib::Image picture(width, height);
        if (picture.mPixels == nullptr) {
            *why = "no memory for the picture";
            return false;
        }
        std::copy(frame.begin(), frame.end(), picture.mPixels);
        std::error_code ignored;
        fs::create_directories(fs::path(file).parent_path(), ignored);
        if (!Vrim::ImageLib::SavePng(file, &picture)) {
            *why = "not written";
            return false;
        }
        if (lit < frame.size() / 10) {
            *why = "nearly black: " + std::to_string(lit) + " lit pixels of " + std::to_string(frame.size());
            return false;
        }
        return true;
    }

    // While a demo plays back the steps only watch: their input goes nowhere.
    plat::InputTranslator& Input() { return mWatching ? mNoInput : mMainWindow->Input(); }
    bool mWatching = false;
    plat::InputTranslator mNoInput{[](const plat::Message&) {}};
    // A hand's click: the pointer comes, the button goes down, then up, one update apart.
    void ClickLater(int x, int y)
    {
        Later([this, x, y] { Input().MouseMove(x, y); });
        Later([this, x, y] { Input().MouseButtonEvent(plat::MouseButton::Left, true, 1, x, y); });
        Later([this, x, y] { Input().MouseButtonEvent(plat::MouseButton::Left, false, 1, x, y); });
    }
    void ClickLaterOn(const Vrim::Widget* widget)
    {
        const Vrim::Point at = widget->GetAbsolutePosition();
        ClickLater(at.mX + widget->mWidth / 2, at.mY + widget->mHeight / 2);
    }
    void KeyLater(uint32_t vk)
    {
        Later([this, vk] { Input().Key(vk, true); });
        Later([this, vk] { Input().Key(vk, false); });
    }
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
    GameState* Current() const { return mStateManager ? TopState(*mStateManager) : nullptr; }

    plat::FakeClock& mClock;
    std::function<void()> mScript;
    std::vector<std::string> mMessages;
    long mUpdates = 0;
    long mPasses = 0;
};

struct Cell {
    int col, row;
};

// The chain a player takes from the move solver's regions: like bricks at rest, each the
// neighbour of the one before, the longest walk of at most maxLength bricks with locked cells
// counting three times; empty when the regions hold none at rest.
inline std::vector<Cell> FindChain(const FieldLive& field, size_t maxLength = 8)
{
    const Solver* solver = Solver::GetInstance();
    auto usable = [&](int col, int row, uint8_t label, int kind) {
        return col >= 0 && row >= 0 && col < kFieldWidth && row < kFieldHeight &&
               solver->GetRegion(col, row) == label && field.IsFilledCell(col, row) &&
               !field.IsCellBusy(col, row) && field.GetBrickKind(col, row) == kind;
    };
    auto locks = [&](const Cell& c) {
        const CellBase* cell = field.GetCell(c.col, c.row);
        return (cell->HasFlag(kCellFlagLocked1) ? 1 : 0) + (cell->HasFlag(kCellFlagLocked2) ? 1 : 0);
    };
    std::vector<Cell> best;
    int bestScore = 0;
    for (int row = 0; row < kFieldHeight; ++row) {
        for (int col = 0; col < kFieldWidth; ++col) {
            const uint8_t label = solver->GetRegion(col, row);
            const int kind = field.GetBrickKind(col, row);
            if (label == 0 || label == Solver::kOnPath || kind == kBrickPlus || !usable(col, row, label, kind))
                continue;
            std::vector<Cell> path{{col, row}};
            int budget = 400;
            std::function<void(int)> walk = [&](int score) {
                if (path.size() >= 3 && score > bestScore) {
                    bestScore = score;
                    best = path;
                }
                if (path.size() >= maxLength || --budget <= 0)
                    return;
                const Cell last = path.back();
                const Cell next[4] = {{last.col + 1, last.row}, {last.col - 1, last.row},
                                      {last.col, last.row + 1}, {last.col, last.row - 1}};
                for (const Cell& n : next) {
                    if (!usable(n.col, n.row, label, kind))
                        continue;
                    bool used = false;
                    for (const Cell& p : path)
                        used = used || (p.col == n.col && p.row == n.row);
                    if (used)
                        continue;
                    path.push_back(n);
                    walk(score + 1 + 3 * locks(n));
                    path.pop_back();
                }
            };
            walk(1 + 3 * locks(path[0]));
        }
    }
    return best;
}

// A chain drawn by the hand: the pointer to the first brick, the press, the pointer through each
// neighbour in turn, the release on the last, one input at a time with time to arrive.
inline void DragChainLater(PlayedGame& game, const FieldLive& field, const std::vector<Cell>& chain)
{
    auto x = [&](const Cell& c) { return field.GetOriginX() + c.col * field.GetCellWidth() + field.GetCellWidth() / 2; };
    auto y = [&](const Cell& c) { return field.GetOriginY() + c.row * field.GetCellHeight() + field.GetCellHeight() / 2; };
    PlayedGame* g = &game;
    for (size_t i = 0; i < chain.size(); ++i) {
        const int px = x(chain[i]), py = y(chain[i]);
        g->Later([=] { g->Input().MouseMove(px, py); });
        if (i == 0)
            g->Later([=] { g->Input().MouseButtonEvent(plat::MouseButton::Left, true, 1, px, py); });
    }
    const int px = x(chain.back()), py = y(chain.back());
    g->Later([=] { g->Input().MouseButtonEvent(plat::MouseButton::Left, false, 1, px, py); });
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
        gPlayedSoundUpdates.clear();
        // Sound through the silent outputs, whose mix the run reads, whatever the environment.
        setenv("KELVARRA_HEADLESS", "1", 1);
        plat::SetMusicAudioBackend(plat::AudioBackend::Silent);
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
    // updates until they are done or the guard of updates runs out. prepare sees the game before
    // its Init, finish after its main loop.
    void Play(Steps& steps, long maxUpdates, const std::function<void(PlayedGame&)>& prepare = {},
              const std::function<void(PlayedGame&)>& finish = {})
    {
        mStoppedByScript = false;
        mGame = std::make_unique<PlayedGame>(mClock, mFolder);
        if (prepare)
            prepare(*mGame);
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
            // Done once the last input has been taken.
            if ((steps.Done() && !mGame->Busy()) || mGame->mUpdates > maxUpdates) {
                mStoppedByScript = mStoppedByScript || !mGame->mShutdown;
                mGame->Shutdown();
            }
        };
        mGame->Start();
        mGame->mScript = nullptr;
        if (finish)
            finish(*mGame);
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
    bool mStoppedByScript = false;  // the last run ended by the fixture, not by the game
};

}  // namespace e2e
