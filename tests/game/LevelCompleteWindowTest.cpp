// The level complete window: counters arriving one after another at their paces with their
// bursts and chimes, the closing chime, the first click or key completing the counting and the
// second closing, and the rows it draws.
#include <gtest/gtest.h>

#include <algorithm>

#include "WindowTestSupport.h"
#include "support/TestFonts.h"
#include "game/particles/ParticleConfig.h"
#include "game/particles/ParticleManager.h"
#include "game/ui/LevelCompleteWindow.h"

using namespace uitest;

namespace {

// Gives the window its pictures, its button text and the burst configuration. Sounds are checked
// through the shell's list of names, where Count adds up how often one of them was asked for.
class LevelComplete : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        mShell->AddImage("UI_WINDOW_COMPLETE", 400, 400);
        mShell->AddImage("UI_WINDOW_BUTTON", 100, 40);
        ParticleConfigManager::Entry burst;
        burst.mConfig.mLifetime = -1.0f; // endless: every burst stays countable
        ParticleConfigManager::GetInstance()->mEntries["count_done"] = burst;
        SetText("but_continue", "Continue");
    }
    void TearDown() override
    {
        // Widgets waiting for deletion go first, while the window and the particle configuration
        // still exist.
        App().FlushDeferredDeletes();
        LevelCompleteWindow::DeleteInstance();
        ParticleConfigManager::DeleteInstance();
        WindowTest::TearDown();
    }
    int Count(const std::string& sound) const
    {
        return int(std::count(mShell->mRes.sounds.begin(), mShell->mRes.sounds.end(), sound));
    }
};

} // namespace

TEST_F(LevelComplete, CountersArriveOneAfterAnotherWithBurstsAndChimes)
{
    LevelCompleteWindow* window = LevelCompleteWindow::GetInstance();
    // The 100 by 40 button is centred in the window's 400 pixels, (400 - 100) / 2 = 150, and ends
    // 15 pixels above its lower edge.
    EXPECT_EQ(window->mContinueButton->GetRect(), Vrim::Rect(150, 345, 100, 40));
    window->SetValues(900, 950, 1000, 2100, 0.5f);
    // A counter's pace depends on its target: 2100 is counted at 10 a tick, while 900, 950 and
    // 1000 go at 5.
    EXPECT_FLOAT_EQ(window->mScore.mRate, 10.0f);
    LiveValue* counters[] = {&window->mGold, &window->mFood, &window->mSupplies, &window->mScore,
                             &window->mCells};
    // Ticks are counted from 1, so 0 can stand for a counter that has not arrived yet.
    int arrived[5] = {};
    int chimesAt[5] = {};
    for (int tick = 1; tick <= 400; ++tick) {
        window->UpdatePartial(1.0f);
        for (int i = 0; i < 5; ++i)
            if (arrived[i] == 0 && counters[i]->mCurrent == counters[i]->mTarget) {
                arrived[i] = tick;
                // Notes how many chimes had sounded by the end of this tick, which shows whether
                // the arrival had a chime of its own.
                chimesAt[i] = Count("SOUND_ONE_COUNTER_DONE");
            }
    }
    // At 5 a tick 900 takes 180 ticks, 950 takes 190 and 1000 takes 200. The score needs 2100 / 10
    // = 210.
    EXPECT_EQ(arrived[0], 180);
    EXPECT_EQ(arrived[1], 190);
    EXPECT_EQ(arrived[2], 200);
    EXPECT_EQ(arrived[3], 210);
    // The share grows by 0.003 a tick, and 0.5 / 0.003 is about 167. Adding up such small floats
    // may shift the arrival by a tick.
    EXPECT_NEAR(arrived[4], 167, 1);
    // The cells share arrives first; the supplies counter arrives silently.
    EXPECT_EQ((std::vector<int>(chimesAt, chimesAt + 5)), (std::vector<int>{2, 3, 3, 4, 1}));
    // There are five bursts but four chimes, as the supplies counter has a burst without a chime.
    EXPECT_EQ(window->mParticles->mEmitterCount, 5);
    EXPECT_EQ(window->mParticles->mEmitters[0]->mX, 200.0f);
    EXPECT_FALSE(window->IsCounting());
}

TEST_F(LevelComplete, TicksWhileCountingAndTheClosingChimeOnce)
{
    struct Case {
        const char* name;
        int gold;
        int ticks;       // updates while counting
    } cases[] = {{"nothing earned", 0, 0}, {"some gold", 180, 180}};
    for (const Case& c : cases) {
        // Count looks at the whole list, so the sounds of the case before have to go. For the same
        // reason each case ends by deleting the window and starts with a new one.
        mShell->mRes.sounds.clear();
        LevelCompleteWindow* window = LevelCompleteWindow::GetInstance();
        window->SetValues(c.gold, 0, 0, 0, 0.0f);
        for (int i = 0; i < 200; ++i) {
            window->Update();
            window->UpdatePartial(1.0f);
            if (i == 0) {
                // With nothing to count the closing chime sounds in the very first round;
                // otherwise it must still be waiting.
                EXPECT_EQ(Count("SOUND_COUNTER_DONE"), c.gold == 0 ? 1 : 0) << c.name;
            }
        }
        // The counting sound comes once in 8 updates. A target of 180 is counted at 1 a tick, so
        // its 180 updates give 22 sounds, and with nothing earned there are none.
        EXPECT_EQ(Count("SOUND_LABEL_COUNTER"), c.ticks / 8) << c.name;
        EXPECT_EQ(Count("SOUND_COUNTER_DONE"), 1) << c.name;
        // A counter whose target is 0 has nowhere to go and gives neither chime nor burst, so the
        // gold alone makes one of each.
        EXPECT_EQ(Count("SOUND_ONE_COUNTER_DONE"), c.gold == 0 ? 0 : 1) << c.name;
        EXPECT_EQ(window->mParticles->mEmitterCount, c.gold == 0 ? 0 : 1) << c.name;
        LevelCompleteWindow::DeleteInstance();
    }
}

TEST_F(LevelComplete, FirstPressCompletesTheCountingTheSecondCloses)
{
    struct Case {
        const char* name;
        int first;  // 0 click on the window, 1 the button, 27 or 13 a key
        int second; // 1 the button, or a key
    } cases[] = {{"click then button", 0, 1}, {"button twice", 1, 1}, {"escape", 27, 27}, {"enter", 13, 13}};
    for (const Case& c : cases) {
        mShell->mRes.sounds.clear();
        LevelCompleteWindow* window = LevelCompleteWindow::GetInstance();
        window->SetValues(900, 950, 1000, 2100, 1.0f);
        // Sends the press the way a player would: through the application for clicks, through the
        // widget manager for keys.
        auto press = [&](int what) {
            if (what == 0)
                App().ClickAt(window->mX + 20, window->mY + 200);
            else if (what == 1)
                App().ClickOn(window->mContinueButton);
            else
                App().mWidgetManager->KeyDown(what);
        };
        int step = 0;
        // Runs again and again while OpenWindow is waiting below. The step variable carries the
        // state between calls, so the two presses fall into different calls.
        App().mScript = [&](int) {
            if (!window->mVisible || window->mManager == nullptr)
                return;
            // Waits until the gold has started to move, so that the first press really lands in
            // the middle of the counting.
            if (step == 0 && window->mGold.mCurrent > 0.0f) {
                step = 1;
                press(c.first);
                // One press brings all the counters to their targets at once, with the five bursts
                // but a single chime for them together.
                EXPECT_FALSE(window->IsCounting()) << c.name;
                EXPECT_EQ(window->mScore.mCurrent, 2100.0f) << c.name;
                EXPECT_EQ(window->mParticles->mEmitterCount, 5) << c.name;
                EXPECT_EQ(Count("SOUND_ONE_COUNTER_DONE"), 1) << c.name;
            } else if (step == 1) {
                step = 2;
                // The first press must not have closed the window: a call later it still has no
                // result.
                EXPECT_EQ(window->mResult, BaseWindow::kNoResult) << c.name;
                press(c.second);
            }
        };
        EXPECT_EQ(OpenWindow(window, 1, 2), 0) << c.name;
        // The script refers to locals of this round, so it is taken away before they go out of
        // scope.
        App().mScript = nullptr;
        App().FlushDeferredDeletes();
        // Shows that the window was closed by the second press, since the loop could also have
        // ended before the script got that far.
        EXPECT_EQ(step, 2) << c.name;
        EXPECT_EQ(Count("SOUND_ONE_COUNTER_DONE"), 1) << c.name; // no second chime for them
        // Closing the window also deletes it, but deferred, so the instance is gone only after the
        // flush above.
        EXPECT_EQ(LevelCompleteWindow::PeekInstance(), nullptr) << c.name;
    }
}

TEST_F(LevelComplete, RowsShowTheTruncatedCurrentValues)
{
    auto font = std::make_unique<RecordingFont>();
    // Takes a share of the list of drawn texts before the font is moved into the shell.
    auto drawn = font->mDrawn;
    mShell->mRes.fonts["FONT_WINDOW_TEXT"] = std::move(font);
    for (auto [key, text] : {std::pair{"lab_level_resources", "Earned"}, {"lab_gold", "Gold"},
                             {"lab_puzzled_cells", "Cells"}})
        SetText(key, text);
    LevelCompleteWindow* window = LevelCompleteWindow::GetInstance();
    window->SetValues(900, 950, 1000, 2100, 0.5f);
    // At 5 and 10 a tick, 2.5 ticks give a gold of 12.5, shown as 12, and a score of 25.
    window->UpdatePartial(2.5f); // gold 12.5, cells 0.0075
    // Set by hand to a value where rounding and truncating differ: 49.99 percent has to appear as
    // 49 and not as 50.
    window->mCells.mCurrent = 0.4999f;
    std::unique_ptr<Vrim::MemoryImage> target(MakeImage(800, 600, Vrim::Color(0, 0, 0)));
    Vrim::Graphics g(target.get());
    window->Draw(&g);
    auto at = [&](const std::string& text) {
        for (const auto& d : *drawn)
            if (d.text == text)
                return std::pair{d.x, d.y};
        return std::pair{-1, -1};
    };
    // "Earned" is 36 pixels wide, so centred in 400 it starts at 182. The graphics are not
    // translated here, so these are window coordinates.
    EXPECT_EQ(at("Earned"), (std::pair{(400 - 36) / 2, 130}));
    EXPECT_EQ(at("Gold"), (std::pair{135, 180}));
    EXPECT_EQ(at("12"), (std::pair{255, 180}));
    EXPECT_EQ(at("25"), (std::pair{255, 270})); // the score
    EXPECT_EQ(at("Cells"), (std::pair{135, 320}));
    EXPECT_EQ(at("49 %"), (std::pair{255, 320}));
}
