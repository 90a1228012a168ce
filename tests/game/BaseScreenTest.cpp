// Screen changes through the black fade: the 0.2 s fades measured in ticks, the leaving screen's
// pending change, dropped second requests, missing targets, and the fader's drawing.
#include <gtest/gtest.h>

#include "game/screens/BaseScreen.h"
#include "game/screens/FullscreenFadder.h"
#include "graphics/Graphics.h"
#include "ScreenTestSupport.h"

namespace {

using screentest::LoggingCallback;
using screentest::Log;

// A screen that logs its entering and leaving and paints itself in one colour, so tests can check
// both the order of events and what is visible through the fade.
class ProbeScreen : public BaseScreen {
public:
    ProbeScreen(Log& log, std::string name, uint32_t color = 0xFFFFFFFF)
        : mLog(log), mName(std::move(name)), mColor(color) {}
    void OnEnter() override { mLog.push_back(mName + " on-enter"); }
    void OnLeave() override
    {
        // Logged before the base call, so whatever the base class does on leaving comes after this
        // entry.
        mLog.push_back(mName + " on-leave");
        BaseScreen::OnLeave();
    }
    void Draw(Vrim::Graphics* g) override
    {
        // The whole area is filled with one colour, so any pixel shows how far the fader covers
        // the screen.
        g->SetColor(Vrim::Color(mColor));
        g->FillRect(0, 0, mWidth, mHeight);
    }
    // Requests a change through the fade. The callback logs "run" when it is executed and
    // "dropped" when it is deleted without that, so the log tells what became of each request.
    void GoTo(std::string target, std::function<void()> extra = {})
    {
        // The target and the extra action are captured by value because the callback runs many
        // ticks after GoTo has returned. The name is looked up only then, so a missing target is
        // noticed when the screen is black, not at the request.
        StartTransition(new LoggingCallback(mLog, "to " + target, [this, target, extra] {
            mStateManager->ChangeState(GetStateByName(target));
            if (extra)
                extra();
        }));
    }

    // A reference to the test's log, which must outlive the screen since leaving writes to it.
    Log& mLog;
    std::string mName;
    uint32_t mColor;
};

class BaseScreenTest : public screentest::ScreenTest {
protected:
    ProbeScreen* Register(const std::string& name, uint32_t color = 0xFFFFFFFF)
    {
        auto* screen = new ProbeScreen(mLog, name, color);
        // The screen needs its manager before any GoTo, whose callback changes the state through
        // this pointer.
        screen->mStateManager = &mStates;
        mStates.RegisterState(name, screen);
        return screen;
    }
    // The faders in the tree, front last.
    std::vector<FullscreenFadder*> Faders()
    {
        std::vector<FullscreenFadder*> found;
        // Children are stored back to front, so the last fader found is the one drawn on top.
        for (Vrim::Widget* w : Manager()->mChildren)
            if (auto* fader = dynamic_cast<FullscreenFadder*>(w))
                found.push_back(fader);
        return found;
    }
    bool InTree(Vrim::Widget* w) { return Manager()->ContainsWidget(w); }
    // Ticks until no fader is left; the count, or -1 after a second.
    int TicksUntilNoFader()
    {
        for (int ticks = 1; ticks <= 100; ++ticks) {
            // The tick comes before the check, so the count includes the tick on which the fader
            // disappears.
            Tick();
            if (Faders().empty())
                return ticks;
        }
        return -1;
    }

    // Declared before the manager and so destroyed after it: a manager that goes away makes its
    // stacked screen leave, which still writes to this log.
    Log mLog;
    GameStateManager mStates;
};

TEST_F(BaseScreenTest, DirectChangeShowsTheScreenUnderAFadeIn)
{
    ProbeScreen* menu = Register("MenuScreen", 0xFF204060);
    ASSERT_TRUE(mStates.ChangeState(mStates.FindState("MenuScreen")));
    EXPECT_TRUE(InTree(menu));
    ASSERT_EQ(Faders().size(), 1u);
    EXPECT_EQ(Manager()->mChildren.back(), Faders()[0]);  // in front of the screen
    EXPECT_EQ(Faders()[0]->mAlpha, 1.0f);
    // While the fade runs, the screen below is asked to repaint on each update, as the picture
    // under the fader keeps changing.
    EXPECT_EQ(menu->mFlagChange.mSetFlags & Vrim::WidgetFlagRepaintEachUpdate, Vrim::WidgetFlagRepaintEachUpdate);
    EXPECT_EQ(menu->GetRect(), Vrim::Rect(0, 0, 800, 600));
    // The menu is already drawn underneath, but the fader at alpha 1 covers it completely.
    EXPECT_EQ(PixelAt(400, 300), 0xFF000000u);

    Tick(10);
    ASSERT_EQ(Faders().size(), 1u);
    // Half of the 20 ticks brings alpha from 1 to 0.5; the tolerance allows for the rounding of
    // the added steps.
    EXPECT_NEAR(Faders()[0]->mAlpha, 0.5f, 1e-4);
    EXPECT_EQ(TicksUntilNoFader(), 10);  // 0.2 s in all
    EXPECT_EQ(PixelAt(400, 300), 0xFF204060u);
    EXPECT_EQ(mLog, (Log{"MenuScreen on-enter"}));
}

TEST_F(BaseScreenTest, TransitionFadesOutLeavesAndFadesTheTargetIn)
{
    ProbeScreen* menu = Register("MenuScreen");
    ProbeScreen* game = Register("GameScreen");
    mStates.ChangeState(menu);
    // Lets the fade-in of the first screen finish, so the only fader seen below is the one GoTo
    // creates.
    Tick(20);
    mLog.clear();

    menu->GoTo("GameScreen");
    menu->GoTo("TownUpgradeScreen");  // during the fade: dropped unrun
    EXPECT_EQ(mLog, (Log{"to TownUpgradeScreen dropped"}));
    ASSERT_EQ(Faders().size(), 1u);
    // The fade-out starts transparent and darkens, the reverse of the fade-in.
    EXPECT_EQ(Faders()[0]->mAlpha, 0.0f);
    // One tick short of the fade, nothing may have changed: the log still holds just the dropped
    // request.
    Tick(19);
    EXPECT_TRUE(InTree(menu));
    EXPECT_EQ(mLog.size(), 1u);
    Tick();  // the 20th tick: black, and the change
    EXPECT_FALSE(InTree(menu));
    EXPECT_TRUE(InTree(game));
    // The change replaces the menu on the stack; it does not put the game on top of it.
    EXPECT_EQ(mStates.mStack, (std::vector<GameState*>{game}));
    EXPECT_TRUE(menu->mLeft);
    EXPECT_FALSE(menu->mTransitionPending);
    // The callback is logged first because its change of state is what makes the menu leave and
    // the game enter.
    EXPECT_EQ(mLog, (Log{"to TownUpgradeScreen dropped", "to GameScreen run", "MenuScreen on-leave",
                         "GameScreen on-enter"}));
    ASSERT_EQ(Faders().size(), 1u);  // the fade-out is gone, the fade-in has begun
    EXPECT_EQ(Faders()[0]->mAlpha, 1.0f);
    EXPECT_EQ(TicksUntilNoFader(), 20);

    // The next request after the change is honoured again.
    game->GoTo("MenuScreen");
    // Twenty ticks reach the change itself; the menu's fade-in is only beginning at this point.
    Tick(20);
    EXPECT_EQ(mStates.mStack, (std::vector<GameState*>{menu}));
    EXPECT_TRUE(InTree(menu));
    EXPECT_FALSE(InTree(game));
}

TEST_F(BaseScreenTest, MissingTargetLeavesOnlyAScreenThatHasNeverLeft)
{
    ProbeScreen* menu = Register("MenuScreen");
    ProbeScreen* game = Register("GameScreen");
    mStates.ChangeState(menu);
    // No screen is registered under this name, so the lookup in the callback finds no target.
    menu->GoTo("TownUpgradeScreen");
    // Forty ticks cover a full fade to black and a full fade back, 20 each.
    Tick(40);
    // Never left before: it leaves the tree, but stays on the stack.
    EXPECT_FALSE(InTree(menu));
    EXPECT_EQ(mStates.mStack, (std::vector<GameState*>{menu}));

    mStates.ChangeState(game);
    mStates.ChangeState(menu);  // back in the tree; its left flag stays
    mLog.clear();
    menu->GoTo("TownUpgradeScreen");
    Tick(40);
    EXPECT_TRUE(InTree(menu));
    // No "on-leave" this time: the screen had left once before, so the change without a target
    // does nothing and the menu is still shown after the fade.
    EXPECT_EQ(mLog, (Log{"to TownUpgradeScreen run"}));
    EXPECT_TRUE(Faders().empty());
}

TEST_F(BaseScreenTest, NoTransitionWhileShuttingDown)
{
    ProbeScreen* menu = Register("MenuScreen");
    Register("GameScreen");
    mStates.ChangeState(menu);
    Tick(20);
    // Set once the menu's own fade-in is over, so that a fader found below could only come from
    // the refused request.
    mApp.mShutdown = true;
    mLog.clear();
    menu->GoTo("GameScreen");
    EXPECT_EQ(mLog, (Log{"to GameScreen dropped"}));
    // A refused request must not leave the pending mark set, and its callback is deleted at once,
    // without waiting for a tick.
    EXPECT_FALSE(menu->mTransitionPending);
    EXPECT_TRUE(Faders().empty());
}

TEST_F(BaseScreenTest, DeletingTheManagerLeavesTheStackedScreen)
{
    // Made on the heap so that the test can delete it, in place of the fixture's manager.
    auto* states = new GameStateManager;
    auto* menu = new ProbeScreen(mLog, "MenuScreen");
    // Set by hand because Register would bind the screen to the fixture's manager.
    menu->mStateManager = states;
    states->RegisterState("MenuScreen", menu);
    states->ChangeState(menu);
    Tick(20);
    delete states;
    // Deleting the manager must let the screen on its stack leave properly; otherwise its widget
    // would stay in the tree.
    EXPECT_EQ(mLog, (Log{"MenuScreen on-enter", "MenuScreen on-leave"}));
    EXPECT_TRUE(Manager()->mChildren.empty());
}

TEST_F(BaseScreenTest, DirectChangeDuringAPendingTransitionKeepsTheScreenItEnteredOnTheStack)
{
    ProbeScreen* menu = Register("MenuScreen");
    ProbeScreen* game = Register("GameScreen");
    ProbeScreen* town = Register("TownScreen");
    mStates.ChangeState(menu);
    // Ends the entry fade so that the next request starts a fade-out, which is still pending when
    // the direct change comes.
    Tick(20);
    menu->GoTo("GameScreen");
    // Leaving the menu runs its pending change to the game first; the game screen it entered
    // stays on the stack under the town instead of being popped without leaving.
    mStates.ChangeState(town);
    EXPECT_EQ(mStates.mStack, (std::vector<GameState*>{game, town}));
    // Popping the town uncovers the game, which proves it was a full entry on the stack; the
    // second pop then makes it leave too.
    mStates.PopState();
    EXPECT_EQ(mStates.mStack, (std::vector<GameState*>{game}));
    mStates.PopState();
    EXPECT_FALSE(InTree(game));
    EXPECT_FALSE(InTree(town));
    EXPECT_FALSE(InTree(menu));
}

// Draws a fader over a white screen and compares the pixels with the same blend done directly, so
// the expected value follows the renderer's own rounding.
TEST(FullscreenFadder, FillsBlackWithTheTruncatedAlphaAtLayerTwo)
{
    screentest::ScreenTestApp app;
    // There is no fixture here, so the test sets the clock itself and shuts it down on its last
    // line.
    vrimTimer::GetInstance()->Tick(0, 0.0);
    auto* fader = new FullscreenFadder(false);
    // The product is 178.5, so rounding to nearest would give 179 and fail the comparison.
    fader->mAlpha = 0.7f;  // trunc(0.7 x 255) = 178

    Vrim::MemoryImage screen;
    screen.Create(800, 600);
    uint32_t* pixels = screen.GetPixels();
    std::fill(pixels, pixels + 800 * 600, 0xFFFFFFFFu);
    // The pixels were written directly, so the image has to be told that its contents changed.
    screen.MarkPixelsChanged();
    app.mWidgetManager->SetImage(&screen);
    app.mWidgetManager->MarkTreeDirty();
    app.mWidgetManager->DrawScreen();

    Vrim::MemoryImage reference;
    reference.Create(1, 1);
    reference.GetPixels()[0] = 0xFFFFFFFFu;
    reference.MarkPixelsChanged();
    Vrim::Graphics g(&reference);
    g.SetColor(Vrim::Color(0, 0, 0, 178));
    g.FillRect(0, 0, 1, 1);
    // The first and last pixels are opposite corners, so together they show that the fill spans
    // the screen.
    EXPECT_EQ(screen.GetPixels()[0], reference.GetPixels()[0]);
    EXPECT_EQ(screen.GetPixels()[800 * 600 - 1], reference.GetPixels()[0]);
    // Guards the comparison: if neither side had drawn anything, both would still be white and
    // equal.
    EXPECT_NE(reference.GetPixels()[0], 0xFFFFFFFFu);
    delete fader;
    ShutdownClock();
}

TEST(FullscreenFadder, CallbackStillHeldIsDeletedUnrun)
{
    screentest::ScreenTestApp app;
    Log log;
    // The fader owns its callback. Deleted before a single tick, it must free the callback without
    // running it, which the log shows as "dropped".
    delete new FullscreenFadder(true, new LoggingCallback(log, "done"));
    EXPECT_EQ(log, (Log{"done dropped"}));
}

} // namespace
