// The question, message, continue, hint, people-bonus and delay windows shown in the nested loop
// of a headless application: texts by key, button places, results, effects and timing.
#include <gtest/gtest.h>

#include <cmath>

#include "WindowTestSupport.h"
#include "game/ui/Labels.h"
#include "game/ui/SmallWindows.h"
#include "game/ui/WindowEffects.h"

using namespace uitest;
using Vrim::Color;

namespace {

// Gives the windows images of known size and texts of known wording, so that the rectangles and
// labels expected below can be worked out by hand. The scripts passed to the application run on
// its ticks while OpenWindow is still waiting for an answer.
class SmallWindows : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // These sizes decide the button places. A button 100 wide in a window 400 wide starts at
        // (400 - 100) / 2 = 150, the x expected for the confirmation, message and continue
        // windows.
        mShell->AddImage("UI_WINDOW_CONFIRM", 400, 300);
        mShell->AddImage("UI_WINDOW_CONTINUE", 400, 400);
        mShell->AddImage("UI_WINDOW_BUTTON", 100, 40);
        mShell->AddImage("HINT_WINDOW_FIELD", 200, 100);
        mShell->AddImage("HINT_WINDOW_PEOPLE", 460, 260);
        mShell->AddImage("HINT_ARROW", 40, 10);
        SetText("cap_confirmation", "Sure?");
        SetText("but_yes", "Yes");
        SetText("but_no", "No");
        SetText("but_ok", "OK");
        SetText("but_continue", "Continue");
        SetText("but_new_game", "New game");
        SetText("but_main_menu", "Menu");
        SetText("delete_city_question", "Delete the town?");
    }
    void TearDown() override
    {
        // The confirmation window is a shared instance, and a test may build it without ever
        // opening it, as the shading test does. Deleting it here keeps it from reaching the next
        // test, and happens before the base class takes down its part.
        ConfirmWindow::DeleteInstance();
        WindowTest::TearDown();
    }
    // Runs the script's action once, at the first tick on which the window is visible.
    std::function<void(int)> WhenShown(Vrim::Widget* const* window, std::function<void()> action)
    {
        // Shared rather than held by value, so that copies of the returned function agree on
        // whether the action has already run.
        auto done = std::make_shared<bool>(false);
        return [=](int) {
            if (!*done && *window != nullptr && (*window)->mVisible && (*window)->mManager) {
                *done = true;
                action();
            }
        };
    }
    int Count(const std::string& sound) const
    {
        return int(std::count(mShell->mRes.sounds.begin(), mShell->mRes.sounds.end(), sound));
    }
};

} // namespace

TEST_F(SmallWindows, ConfirmationTextsPlacesAndAnswers)
{
    ConfirmWindow* built = ConfirmWindow::GetInstance();
    EXPECT_EQ(built->mId, 201);
    EXPECT_EQ(built->mHeader, "Sure?");
    EXPECT_EQ(built->mYesButton->mLabel, "Yes");
    EXPECT_EQ(built->mNoButton->mLabel, "No");
    // The buttons are stacked upward from the bottom edge, each 40 high with a gap of 8: No starts
    // at 300 - 40 - 8 = 252 and Yes at 252 - 40 - 8 = 204.
    EXPECT_EQ(built->mYesButton->GetRect(), Vrim::Rect(150, 204, 100, 40));
    EXPECT_EQ(built->mNoButton->GetRect(), Vrim::Rect(150, 252, 100, 40));
    EXPECT_EQ(built->mTextInsetTop, 42);
    EXPECT_EQ(built->mGlints->mRays.size(), 2u);

    struct Case {
        const char* name;
        int button; // -1: Escape
        int result;
    } cases[] = {{"yes", 0, 1}, {"no", 1, 0}, {"escape", -1, 0}};
    // Each round builds a new window, answers it once by button or key and expects OpenWindow to
    // return the matching result. Escape must give the same answer as No.
    for (const Case& c : cases) {
        ConfirmWindow* window = ConfirmWindow::GetInstance();
        window->SetText("Really?");
        // The script holds references to this round's window and case, so it has to be cleared
        // before the round ends.
        App().mScript = [&](int tick) {
            if (tick != 2)
                return;
            if (c.button < 0)
                App().mWidgetManager->KeyDown(27);
            else
                App().ClickOn(c.button == 0 ? window->mYesButton : window->mNoButton);
        };
        // The script acts on tick 2 alone. Without starting the count again, the second round
        // would never be answered and its loop would keep waiting.
        App().mTicks = 0;
        EXPECT_EQ(OpenWindow(window, 1, 2), c.result) << c.name;
        App().mScript = nullptr;
        // A closed window is deleted later, not inside its own click handling. The pending deletes
        // are carried out here so that the next line can check that the shared instance is gone.
        App().FlushDeferredDeletes();
        EXPECT_EQ(ConfirmWindow::PeekInstance(), nullptr) << c.name; // built anew next time
    }
}

TEST_F(SmallWindows, MessageWindowShowsAtOnceEvenInThreeDMode)
{
    mShell->mRes.is3D = true;
    SetText("cap_information", "Note");
    bool visibleAtOnce = false;
    App().mScript = [&](int tick) {
        if (tick == 1) {
            // ShowInformWindow hands back no pointer, so the window is found by its id, 300, while
            // the call is still running.
            auto* window = dynamic_cast<InformWindow*>(App().FindDialog(300));
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->mHeader, "Note");
            EXPECT_EQ(window->mText, "Disk full");
            EXPECT_EQ(window->mOkButton->GetRect(), Vrim::Rect(150, 250, 100, 40));
            // Read on the first tick and before the click, so it tells whether the window was up
            // without an appearing effect first, even with 3D mode on.
            visibleAtOnce = window->mVisible;
            App().ClickOn(window->mOkButton);
        }
    };
    ShowInformWindow("Disk full");
    EXPECT_TRUE(visibleAtOnce);
    EXPECT_EQ(App().FindDialog(300), nullptr);
    // The message window also leaves without the hiding sound.
    EXPECT_EQ(Count("SOUND_HIDE_WINDOW"), 0);
}

TEST_F(SmallWindows, ContinueWindowAnswers)
{
    // The results are told apart by number: 0 leads to the menu and 2 continues. Escape counts as
    // the menu button, Enter as the continue button. The new-game answer, 1, has tests of its own
    // below.
    struct Case {
        const char* name;
        int button; // -1 Escape, -2 Enter
        int result;
    } cases[] = {{"menu", 0, 0}, {"continue", 1, 2}, {"escape", -1, 0}, {"enter", -2, 2}};
    for (const Case& c : cases) {
        ContinueWindow* window = ContinueWindow::GetInstance();
        // Three buttons in steps of 40 + 8 = 48 pixels: continue at 249, new game between them,
        // and the main menu at 249 + 2 * 48 = 345.
        EXPECT_EQ(window->mContinueButton->GetRect(), Vrim::Rect(150, 249, 100, 40));
        EXPECT_EQ(window->mMainMenuButton->GetRect(), Vrim::Rect(150, 345, 100, 40));
        App().mScript = [&](int tick) {
            if (tick != 2)
                return;
            if (c.button == -1)
                App().mWidgetManager->KeyDown(27);
            else if (c.button == -2)
                App().mWidgetManager->KeyDown(13);
            else
                App().ClickOn(c.button == 0 ? window->mMainMenuButton : window->mContinueButton);
        };
        App().mTicks = 0;
        EXPECT_EQ(OpenWindow(window, 1, 2), c.result) << c.name;
        App().mScript = nullptr;
        App().FlushDeferredDeletes();
        EXPECT_EQ(ContinueWindow::PeekInstance(), nullptr);
    }
}

TEST_F(SmallWindows, NewGameAnsweredNoGrowsBackAndYesClosesWithoutASecondEffect)
{
    mShell->mRes.is3D = true;
    ContinueWindow* window = ContinueWindow::GetInstance();
    Vrim::Widget* continueWidget = window;
    Vrim::Widget* confirmWidget = nullptr;
    // Steps of the scripted dialogue: 0 until the first question is answered, 1 after No, 2 once
    // New game has been clicked again, 3 after Yes. The step keeps an action from being repeated
    // on later ticks.
    int answers = 0;
    auto askNewGame = WhenShown(&continueWidget, [&] { App().ClickOn(window->mNewGameButton); });
    App().mScript = [&](int tick) {
        // Fetched again on every tick, since the confirmation is deleted after each answer and a
        // new one is built for the next question. A pointer kept from an earlier tick could be
        // stale.
        confirmWidget = ConfirmWindow::PeekInstance();
        if (answers == 0)
            askNewGame(tick);
        // Having been created is not enough: the window must also be visible and have a manager
        // before the script clicks its buttons.
        if (confirmWidget != nullptr && confirmWidget->mVisible && confirmWidget->mManager) {
            ConfirmWindow* confirm = ConfirmWindow::PeekInstance();
            if (answers == 0) {
                EXPECT_FALSE(window->mVisible); // stepped aside, still registered
                EXPECT_EQ(App().FindDialog(202), window);
                EXPECT_EQ(confirm->mText, "Delete the town?");
                App().ClickOn(confirm->mNoButton);
                answers = 1;
            } else if (answers == 2) {
                App().ClickOn(confirm->mYesButton);
                answers = 3;
            }
        }
        // Both conditions are needed. The refused confirmation has to be gone and the continue
        // window back on show before New game can be clicked again.
        if (answers == 1 && confirmWidget == nullptr && window->mVisible) {
            answers = 2; // grown back in: ask again
            App().ClickOn(window->mNewGameButton);
        }
    };
    // Yes in the confirmation closes the continue window too, with 1 as its result.
    EXPECT_EQ(OpenWindow(window, 1, 2), 1);
    EXPECT_EQ(answers, 3);
    // Two confirmations shrank out; the continue window only stepped aside.
    EXPECT_EQ(Count("SOUND_HIDE_WINDOW"), 2);
}

TEST_F(SmallWindows, QuickYesInSoftwareModeLeavesNoEffectDrawingTheDeletedWindow)
{
    ContinueWindow* window = ContinueWindow::GetInstance();
    App().mScript = [&](int tick) {
        if (tick == 2)
            App().ClickOn(window->mNewGameButton);
        else if (ConfirmWindow* confirm = ConfirmWindow::PeekInstance(); confirm && confirm->mManager)
            App().ClickOn(confirm->mYesButton);
    };
    EXPECT_EQ(OpenWindow(window, 1, 2), 1);
    App().mScript = nullptr;
    App().FlushDeferredDeletes();
    // The continue window is gone while its shrinking effect still runs: the effect must have let
    // go of it (AddressSanitizer also catches a draw of the deleted window below).
    int effects = 0;
    // The effects are children of the widget manager like other widgets, so they are picked out by
    // type.
    for (Vrim::Widget* child : App().mWidgetManager->mChildren)
        if (auto* effect = dynamic_cast<EffectWindowAppearAlt*>(child)) {
            ++effects;
            EXPECT_EQ(effect->mWindow, nullptr);
        }
    // Without at least one surviving effect, the check inside the loop would never run and the
    // test would prove nothing.
    EXPECT_GT(effects, 0) << "the shrinking effect outlives the window";
    RunFor(400); // the continue window's own shrinking effect runs out meanwhile
}

TEST_F(SmallWindows, HintPlacementBesideThePointTowardTheCentre)
{
    struct Case {
        int x, y;
        Vrim::Rect rect;
    } cases[] = {
        {400, 300, {300, 250, 200, 100}},     // the centre itself: d = 0, centred on the point
        // Arrow lying flat: reach 1.5 arrow widths, 60; the approximate inverse square root
        // leaves n.x just below 1, so 50 + 59.9 truncates to 109.
        {50, 300, {109 - 100, 250, 200, 100}},
        {780, 590, {0, 0, 200, 100}},          // placed below; x and y fixed below
    };
    for (const Case& c : cases) {
        HintWindow window;
        window.SetHint("Look", c.x, c.y, 0);
        // For the point near the lower right corner only bounds are checked. The window must lie
        // further left and up than one centred there, which would start at 680, 540, and it must
        // end inside the 800 by 600 screen.
        if (c.x == 780) {
            EXPECT_LT(window.mX, 780 - 100);
            EXPECT_LT(window.mY, 590 - 50);
            EXPECT_LE(window.mX + window.mWidth, 800);
            EXPECT_LE(window.mY + window.mHeight, 600);
        } else {
            EXPECT_EQ(window.GetRect(), c.rect) << c.x << "," << c.y;
        }
    }
    HintWindow centre;
    centre.SetHint("", 400, 300, 0);
    // From the exact centre there is no direction to point in, so the arrow takes this set angle
    // instead of one derived from a zero distance.
    EXPECT_FLOAT_EQ(centre.mAngle, 3.1415925f);
    HintWindow corner;
    corner.SetHint("", 0, 0, 0); // pushed back inside from the left and top
    EXPECT_GE(corner.mX, 0);
    EXPECT_GE(corner.mY, 0);
    HintWindow edge;
    edge.SetHint("", 10, 590, 0);
    // So close to the left edge the window would start at a negative x, so it is held at 0; the
    // bottom is held inside the screen in the same way.
    EXPECT_EQ(edge.mX, 0);
    EXPECT_LE(edge.mY + edge.mHeight, 600);
}

TEST_F(SmallWindows, EscapeInAHintFadesTheArrowOutBeforeTheResult)
{
    auto* window = new HintWindow();
    window->SetHint("Here", 100, 100, 0);
    int escapeTick = -1, lastTick = -1;
    float alphaAtEscape = -1.0f;
    App().mScript = [&](int tick) {
        lastTick = tick;
        // Tick 60 lies past the 50 ticks of fading in, so Escape meets a window that is fully
        // opaque and the fade-out is measured from 1.
        if (tick == 60) {
            alphaAtEscape = window->mAlpha.mCurrent;
            App().mWidgetManager->KeyDown(27);
            escapeTick = tick;
        }
        // As long as any opacity is left, the result must stay unset, because setting it is what
        // ends the nested loop and would cut the fade short.
        if (escapeTick > 0 && tick > escapeTick && window->mAlpha.mCurrent > 0.0f) {
            EXPECT_EQ(window->mResult, BaseWindow::kNoResult);
        }
    };
    EXPECT_EQ(OpenWindow(window, 1, 2), 0);
    EXPECT_EQ(alphaAtEscape, 1.0f); // faded in over 50 ticks
    // 0.1 a tick: ten ticks to fade, then the result, then its commit.
    EXPECT_GE(lastTick - escapeTick, 10);
    // At 0.1 a tick, the fade from 1 to 0 takes ten ticks; the two further ones allow for setting
    // the result and for acting on it.
    EXPECT_LE(lastTick - escapeTick, 12);
    EXPECT_EQ(mShell->mRes.sounds.front(), "SOUND_SHOW_HINT_WINDOW");
}

TEST_F(SmallWindows, DelayReturnsAfterTicksPlusOneAndSwallowsClicks)
{
    Vrim::Widget* hit = nullptr;
    int lastTick = -1;
    App().mScript = [&](int tick) {
        lastTick = tick;
        // Asked halfway through the delay at a point where the test has put nothing, so whatever
        // is found there is what would receive a click.
        if (tick == 50)
            hit = App().mWidgetManager->FindWidgetAt(10, 10, nullptr, nullptr);
    };
    EXPECT_EQ(ShowDelay(100), 0);
    // The loop sees one tick more than the delay asked for: 100 gives a last tick of 101.
    EXPECT_EQ(lastTick, 101);
    ASSERT_NE(hit, nullptr);
    EXPECT_NE(dynamic_cast<DelayWidget*>(hit), nullptr);
    EXPECT_TRUE(mShell->mRes.sounds.empty()); // no show sound
}

TEST_F(SmallWindows, PeopleBonusWindowSoundsAndAnswer)
{
    mShell->mRes.is3D = true;
    PeopleBonusWindow* window = PeopleBonusWindow::GetInstance();
    // Centred and set 8 above the lower edge: (460 - 100) / 2 = 180 and 260 - 40 - 8 = 212.
    EXPECT_EQ(window->mContinueButton->GetRect(), Vrim::Rect(180, 260 - 40 - 8, 100, 40));
    Vrim::Widget* shown = window;
    App().mScript = WhenShown(&shown, [&] { App().mWidgetManager->KeyDown(13); });
    EXPECT_EQ(OpenWindow(window, 1, 2), 0);
    // The first and the last sound of the whole run are compared, so other sounds in between would
    // not matter here.
    EXPECT_EQ(mShell->mRes.sounds.front(), "SOUND_PEOPLE_BONUS_APPEAR");
    EXPECT_EQ(mShell->mRes.sounds.back(), "SOUND_HIDE_HINT_WINDOW");
}

TEST_F(SmallWindows, QuestionShadesTheWholeScreenBehindItAndTheMessageDoesNot)
{
    // Draws the window at its own place over a plain grey of 100 and returns the lowest colour
    // byte of one pixel. A value below 100 means that the pixel was darkened, exactly 100 that it
    // was left alone.
    auto shadeAt = [](BaseWindow& window, int x, int y) {
        std::unique_ptr<Vrim::MemoryImage> screen(MakeImage(800, 600, Color(100, 100, 100)));
        Vrim::Graphics g(screen.get());
        g.Translate(window.mX, window.mY);
        window.Draw(&g);
        return int(PixelAt(*screen, x, y) & 0xFF);
    };
    ConfirmWindow* confirm = ConfirmWindow::GetInstance();
    InformWindow inform("Note");
    // The corners lie away from the window's own image, so darkening in all four has to come from
    // a shade drawn beyond its rectangle.
    for (auto [x, y] : {std::pair{0, 0}, {799, 599}, {799, 0}, {0, 599}}) {
        EXPECT_LT(shadeAt(*confirm, x, y), 100) << x << "," << y;
        EXPECT_EQ(shadeAt(inform, x, y), 100) << x << "," << y;
    }
}
