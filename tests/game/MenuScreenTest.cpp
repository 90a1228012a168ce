// The main menu: its panel layout, the background click that slides title and panel away and
// back, the welcome line, and what start, options, exit, change profile and the keys do.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "ScreenTestSupport.h"
#include "files/Utilities.h"
#include "game/MusicManager.h"
#include "game/UserProfile.h"
#include "game/screens/MenuScreen.h"
#include "game/screens/ScreenShell.h"
#include "game/ui/Labels.h"
#include "sound/MusicInterface.h"
#include "support/ScreenProbes.h"

namespace {

using screentest::Log;

// Notes the song id alone; the other arguments play no part in the tests.
class FadeInLog : public Vrim::MusicInterface {
public:
    explicit FadeInLog(Log& log) : mLog(log) {}
    void FadeInSong(int songId, int, double, bool) override { mLog.push_back("music " + std::to_string(songId)); }
    Log& mLog;
};

// Stands for the profile listener: owns the callback it is given.
class ListenerStandIn : public Vrim::Widget {
public:
    explicit ListenerStandIn(baseCallback* callback) : mCallback(callback) {}
    ~ListenerStandIn() override { delete mCallback; }
    baseCallback* mCallback;
};

class HintLog : public MenuHintLogic {
public:
    explicit HintLog(Log& log) : mLog(log) {}
    void MouseDown(int x, int y) override { mLog.push_back("hint down " + std::to_string(x) + "," + std::to_string(y)); }
    void MouseUp(int x, int y) override { mLog.push_back("hint up " + std::to_string(x) + "," + std::to_string(y)); }
    // Counts the hides that fade; an immediate hide leaves the number as it is.
    void HideInfoWindow(bool fade) override { mHides += fade ? 1 : 0; }
    Log& mLog;
    int mHides = 0;
};

// Builds the menu with its surroundings replaced by hooks that write to logs, so a test can
// compare what happened and in which order. The town has a log of its own because it is updated on
// every tick and would bury the other entries.
class MenuScreenTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        mApp.mRegKey = "Test\\Kelvarra";
        // The settings and the data folder both lie in the test's own temporary folder, so nothing
        // saved by one test is found by the next.
        mApp.mSettingsFile = mFolder / "settings.cfg";
        SetDataFolder(mFolder.Path() + "/");
        mApp.mMusicInterface = std::make_unique<FadeInLog>(mLog);

        AddImage("UI_MENU_BACK", 500, 160);
        AddImage("UI_MENU_TITLE", 400, 100);
        for (const char* colour : {"RED", "GREEN", "BLUE"}) {
            const std::string id = std::string("UI_MENU_BUTTON_") + colour;
            AddImage(id, 80, 40);
            AddImage(id + "_DOWN", 80, 40);
            AddImage(id + "_MASK", 80, 40);
        }
        AddImage("UI_MENU_CHANGE_PROFILE", 30, 20);
        AddImage("UI_MENU_CHANGE_PROFILE_MASK", 30, 20);
        mWelcomeFont = AddFont("FONT_MAINMENU_PROFILE");
        for (auto [key, text] : {std::pair{"but_start", "Start"}, {"but_options", "Options"}, {"but_exit", "Exit"},
                                 {"welcome_back", "Welcome back, %USER%!"}, {"welcome_back_short", "Hi, %USER%"}})
            mApp.SetStringProperty(key, text);

        ScreenShell& shell = GetScreenShell();
        // Stands for opening a window: it logs the window's name with the state of the menu at
        // that moment and returns the result the test has chosen. It uses mMenu, which is set
        // further down, so it must not be called before that.
        shell.openMenuWindow = [this](MenuWindow window) {
            // The names are picked by the value of the MenuWindow, so their order has to follow
            // that enumeration.
            static const char* names[] = {"help", "continue", "options", "profile"};
            std::string entry = std::string("window ") + names[int(window)];
            // Looks at where title and panel are heading, not where they are, so a slide that has
            // just been ordered already counts as hidden. Y 600 is just below the screen and -100
            // just above it for a title 100 high.
            if (mMenu->mPanel->mSlide.mTarget == 600.0f && mMenu->mTitle->mSlide.mTarget == -100.0f)
                entry += " over a hidden menu";
            if (mMenu->mProfileListener->mDisabled)
                entry += " without the listener";
            mLog.push_back(entry);
            return mWindowResult;
        };
        shell.resetProfileProgress = [this] { mLog.push_back("reset"); };
        shell.makeProfileListener = [](baseCallback* done) { return new ListenerStandIn(done); };
        shell.makeHintLogic = [this] {
            mHints = new HintLog(mLog);
            return mHints;
        };
        shell.deleteMenuWindows = [this] { mLog.push_back("windows deleted"); };
        shell.updateTown = [this] { mTownLog.push_back("update"); };
        // Written in quarter ticks, so parts of a tick show up as whole numbers; one full tick
        // reads "partial 4".
        shell.updateTownPartial = [this](float ticks) { mTownLog.push_back("partial " + std::to_string(int(ticks * 4))); };
        shell.drawTown = [this](Vrim::Graphics*) { mTownLog.push_back("draw"); };

        mProfile = UserProfile::GetInstance();
        // The hooks above must be in place by now, as the menu already has its profile listener
        // when it has been created.
        CreateMenuScreenState(mStates.get(), "MenuScreen");
        mMenu = dynamic_cast<MenuScreen*>(mStates->FindState("MenuScreen"));
        ASSERT_NE(mMenu, nullptr);
        ASSERT_EQ(mMenu->mStateManager, mStates.get());
        // Probe states stand in for the two screens the menu can lead to and log when they are
        // entered.
        mStates->RegisterState("GameScreen", new ProbeState(&mLog, "game"));
        mStates->RegisterState("TownUpgradeScreen", new ProbeState(&mLog, "upgrade"));
    }
    void TearDown() override
    {
        // Goes first: deleting the menu still calls the shell's deleteMenuWindows hook, which
        // writes to the log.
        mStates.reset();
        UserProfile::DeleteInstance();
        MusicManager::DeleteInstance();
        // The hooks hold a pointer to this fixture, so an empty shell replaces them before the
        // fixture goes away.
        GetScreenShell() = ScreenShell();
        SetDataFolder("");
        ScreenTest::TearDown();
    }
    void EnterMenu()
    {
        // Twenty ticks let the change of state finish. The log is then emptied, so a test does not
        // see the entries made on the way in, such as the menu's music.
        mStates->ChangeState(mMenu);
        Tick(20);
        mLog.clear();
    }
    // A left click at a screen point through the widget manager.
    void Click(int x, int y)
    {
        Manager()->MouseMove(x, y);
        Manager()->MouseDown(x, y, 1);
        Manager()->MouseUp(x, y, 1);
    }
    GameState* Top() { return TopState(*mStates); }

    TempFolder mFolder;
    Log mLog;
    Log mTownLog;
    std::unique_ptr<GameStateManager> mStates = std::make_unique<GameStateManager>();
    MenuScreen* mMenu = nullptr;
    HintLog* mHints = nullptr;
    UserProfile* mProfile = nullptr;
    Vrim::Font* mWelcomeFont = nullptr;
    // The answer openMenuWindow gives, 0 unless a test sets another.
    int mWindowResult = 0;
};

TEST_F(MenuScreenTest, PanelLayoutAndChildOrder)
{
    MainMenuPanel* panel = mMenu->mPanel;
    // The panel fills the lower right corner of the 800 by 600 screen: 800 - 500 = 300 and 600 -
    // 160 = 440.
    EXPECT_EQ(panel->GetRect(), Vrim::Rect(300, 440, 500, 160));
    EXPECT_EQ(mMenu->mTitle->GetRect(), Vrim::Rect(0, 0, 400, 100));
    std::vector<int> ids;
    // The cast relies on all children of the panel being buttons.
    for (Vrim::Widget* child : panel->mChildren)
        ids.push_back(static_cast<Vrim::ButtonWidget*>(child)->mId);
    // Two children share id 3, so a click on either reaches the menu as the same request.
    EXPECT_EQ(ids, (std::vector<int>{1, 0, 2, 3, 3}));
    EXPECT_EQ(panel->mChildren.front(), panel->mOptions);
    EXPECT_EQ(panel->mChildren.back(), panel->mChangeProfile);
    struct Expected {
        ShapeButton* button;
        Vrim::Rect rect;
        const char* label;
        int offsetX, offsetY;
    };
    for (const Expected& e : {Expected{panel->mStart, {405, 14, 80, 40}, "Start", -5, -18},
                              Expected{panel->mOptions, {293, 56, 80, 40}, "Options", 0, 5},
                              Expected{panel->mExit, {437, 105, 80, 40}, "Exit", 0, 10}}) {
        SCOPED_TRACE(e.label);
        EXPECT_EQ(e.button->GetRect(), e.rect);
        EXPECT_EQ(e.button->mLabel, e.label);
        EXPECT_EQ(e.button->mLabelOffsetX, e.offsetX);
        EXPECT_EQ(e.button->mLabelOffsetY, e.offsetY);
        EXPECT_NE(e.button->mHitMask, nullptr);
        // The mouse is tested against the button's mask picture, so the shape counts and not the
        // whole rectangle.
        EXPECT_EQ(static_cast<Vrim::Image*>(e.button->mHitMask), e.button->mMaskImage);
    }
    EXPECT_EQ(panel->mChangeProfile->GetRect(), Vrim::Rect(259, 109, 30, 20));
    EXPECT_EQ(panel->mWelcome->mX, 75);
    EXPECT_EQ(panel->mWelcome->mY, 108);
    // Before the menu is entered the listener is off, and the label is already a child but not
    // visible.
    EXPECT_TRUE(mMenu->mProfileListener->mDisabled);
    EXPECT_TRUE(mMenu->ContainsWidget(mMenu->mLabel));
    EXPECT_EQ(mMenu->mLabel->mVisibility.mCurrent, 0.0f);
}

TEST_F(MenuScreenTest, EnteringFocusesPlaysTheMenuTrackOnceAndEnablesTheListener)
{
    mStates->ChangeState(mMenu);
    EXPECT_TRUE(mMenu->mHasFocus);
    EXPECT_FALSE(mMenu->mProfileListener->mDisabled);
    mStates->ChangeState(mStates->FindState("GameScreen"));
    EXPECT_TRUE(mMenu->mProfileListener->mDisabled);
    mStates->ChangeState(mMenu);
    // The log is not cleared in between, so the one entry covers both times the menu was entered.
    EXPECT_EQ(std::count(mLog.begin(), mLog.end(), "music 0"), 1);
}

TEST_F(MenuScreenTest, TheTownBehindTheMenuRunsAndIsDrawnWithIt)
{
    EnterMenu();
    // EnterMenu empties the other log but not this one, which still holds the updates of its
    // ticks.
    mTownLog.clear();
    Tick();
    EXPECT_EQ(mTownLog, (Log{"update", "partial 4"}));
    mTownLog.clear();
    DrawFrame();
    EXPECT_EQ(mTownLog, Log{"draw"});
}

TEST_F(MenuScreenTest, BackgroundClicksSlideTheMenuAwayAndBack)
{
    EnterMenu();
    // Y 300 lies below the title, which ends at 100, and above the panel, which starts at 440.
    Click(500, 300);  // the town, between title and panel
    EXPECT_FALSE(mMenu->mMenuShown);
    // The panel has 160 pixels to go, from 440 to 600. After 79 ticks it is not quite out, and
    // after 81 it is.
    Tick(79);
    EXPECT_FALSE(mMenu->mPanel->IsHidden());
    EXPECT_EQ(mMenu->mLabel->mVisibility.mTarget, 0.0f);
    Tick(2);
    EXPECT_TRUE(mMenu->mPanel->IsHidden());
    EXPECT_EQ(mMenu->mPanel->mY, 600);
    EXPECT_EQ(mMenu->mTitle->mY, -100);
    // A further tick lets the menu notice that the panel is out and turn the label on.
    Tick();
    EXPECT_EQ(mMenu->mLabel->mVisibility.mTarget, 1.0f);  // once the panel is fully out

    Click(500, 300);
    EXPECT_TRUE(mMenu->mMenuShown);
    Tick();
    // On the way back the label is told to go at once, without waiting for the panel to arrive.
    EXPECT_EQ(mMenu->mLabel->mVisibility.mTarget, 0.0f);
    Tick(81);
    EXPECT_EQ(mMenu->mPanel->mY, 440);
    EXPECT_EQ(mMenu->mTitle->mY, 0);
    // The hint logic is given the presses and releases in either state of the menu. This is
    // checked before the right click below, which is therefore not in the list.
    EXPECT_EQ(mLog, (Log{"hint down 500,300", "hint up 500,300", "hint down 500,300", "hint up 500,300"}));

    Manager()->MouseDown(500, 300, -1);  // a right click does not toggle
    Manager()->MouseUp(500, 300, -1);
    EXPECT_TRUE(mMenu->mMenuShown);
}

TEST_F(MenuScreenTest, ClickOnThePanelBackgroundKeepsTheMenu)
{
    EnterMenu();
    // This is (20, 20) inside the panel. The click hits the panel itself, so it does not reach the
    // background and toggle the menu.
    Click(320, 460);  // inside the panel's opaque background, on no button
    EXPECT_TRUE(mMenu->mMenuShown);
}

TEST_F(MenuScreenTest, TheHiddenLabelOverThePanelLeavesItsButtonsToTheMouse)
{
    EnterMenu();
    // In the game the click-to-continue label, hidden and disabled, lies over the panel's lower
    // edge; a disabled widget that took the mouse would swallow every click there.
    MainMenuPanel* panel = mMenu->mPanel;
    // The label now reaches from 20 pixels above the change profile button to 40 below it and
    // covers it completely.
    mMenu->mLabel->Resize(0, panel->mY + panel->mChangeProfile->mY - 20, 800, 80);
    Vrim::Widget* button = panel->mChangeProfile;
    // The button's position is relative to the panel, so the panel's corner is added. Its centre
    // comes to (574, 559) on the screen.
    const int x = panel->mX + button->mX + button->mWidth / 2;
    const int y = panel->mY + button->mY + button->mHeight / 2;
    EXPECT_EQ(Manager()->FindWidgetAt(x, y, nullptr, nullptr), button);
}

TEST(MenuImageHitTest, AlphaAboveTwentyCounts)
{
    // Declared before the image so that it is still there when the image is destroyed.
    screentest::ScreenTestApp app;
    Vrim::MemoryImage image;
    image.Create(3, 1);
    image.GetPixels()[0] = 0x14FFFFFFu;  // alpha 20
    // Black at alpha 21 counts, while white at alpha 20 above does not: the colour has no
    // influence.
    image.GetPixels()[1] = 0x15000000u;  // alpha 21
    image.GetPixels()[2] = 0x00FFFFFFu;
    // The pixels were written straight into the buffer, so the image has to be told that they
    // changed.
    image.MarkPixelsChanged();
    EXPECT_FALSE(ImageAlphaContains(&image, 0, 0));
    EXPECT_TRUE(ImageAlphaContains(&image, 1, 0));
    EXPECT_FALSE(ImageAlphaContains(&image, 2, 0));
    EXPECT_FALSE(ImageAlphaContains(&image, 3, 0));  // outside the image
    EXPECT_FALSE(ImageAlphaContains(&image, 1, -1));
}

TEST_F(MenuScreenTest, WelcomeLineTakesTheShortTextForALongName)
{
    ProfileButton* welcome = mMenu->mPanel->mWelcome;
    const std::string longName = "Bartholomew Quimby";
    // The choice depends on the width of the name alone, with a limit of 100 pixels. These two
    // checks make sure the test font puts the names on different sides of it.
    ASSERT_GT(mWelcomeFont->GetStringWidth(longName), 100);
    ASSERT_LE(mWelcomeFont->GetStringWidth("Ann"), 100);
    welcome->SetLabel("Ann");
    EXPECT_EQ(welcome->mLabel, "Welcome back, Ann!");
    EXPECT_EQ(welcome->mWidth, mWelcomeFont->GetStringWidth("Welcome back, Ann!"));
    welcome->SetLabel(longName);
    EXPECT_EQ(welcome->mLabel, "Hi, " + longName);
    // A text without the placeholder is shown as it stands.
    mApp.SetStringProperty("welcome_back", "Hello");
    welcome->SetLabel("Ann");
    EXPECT_EQ(welcome->mLabel, "Hello");

    // The panel builds it again whenever the current name changes.
    mProfile->mCurrentSlot = 0;
    mProfile->mSlotNames[0] = "Ann";
    // Puts the texts with the placeholder back, since the line above had been replaced by "Hello".
    mApp.SetStringProperty("welcome_back", "Welcome back, %USER%!");
    mApp.SetStringProperty("welcome_back_short", "Hi, %USER%");
    EnterMenu();
    EXPECT_EQ(welcome->mLabel, "Welcome back, Ann!");
    // Nothing announces the new name; the panel finds it on the next tick.
    mProfile->mSlotNames[0] = "Bo";
    Tick();
    EXPECT_EQ(welcome->mLabel, "Welcome back, Bo!");
}

TEST_F(MenuScreenTest, StartAsksToContinueOnlyWithProgress)
{
    struct Case {
        int level;
        bool saved;
        int windowResult;
        Log log;
        bool toGame;
    };
    // Progress is a level above 1 or a saved level. Without it the game is reset and started with
    // no question. Otherwise the window's result decides: 0 stays in the menu, 1 resets and
    // starts, and 2 or 7 start with the progress kept.
    const Case cases[] = {
        {1, false, 0, {"reset"}, true},
        {2, false, 0, {"window continue"}, false},
        {1, true, 1, {"window continue", "reset"}, true},
        {5, true, 2, {"window continue"}, true},
        {5, false, 7, {"window continue"}, true},
    };
    for (const Case& c : cases) {
        // Makes a number that names the case: level 5 gives 51 when saved and 50 when not.
        SCOPED_TRACE(c.level * 10 + c.saved);
        // The case before may have ended in the game, so each one goes back to the menu and drops
        // the entries this makes.
        mStates->ChangeState(mMenu);
        Tick(20);
        mLog.clear();
        mProfile->mLevel = c.level;
        SetSavedLevelFlag(c.saved);
        mWindowResult = c.windowResult;
        // The corner of the panel, the start button's place in it and half the button's size add
        // up to (745, 474).
        Click(300 + 405 + 40, 440 + 14 + 20);
        // Compared before the ticks below, so the game screen's own entry is not in the log yet.
        EXPECT_EQ(mLog, c.log);
        Tick(20);
        EXPECT_EQ(Top() == mStates->FindState("GameScreen"), c.toGame);
        EXPECT_EQ(Top() == mMenu, !c.toGame);
    }
}

TEST_F(MenuScreenTest, TwoQuickStartClicksMakeOneTransition)
{
    EnterMenu();
    mMenu->ButtonClicked(MainMenuPanel::StartButton);
    Tick(5);
    // Five ticks later the change is still under way. The second click resets the progress again,
    // but the game screen is entered once.
    mMenu->ButtonClicked(MainMenuPanel::StartButton);
    Tick(20);
    EXPECT_EQ(mLog, (Log{"reset", "reset", "game enter"}));
    EXPECT_EQ(Top(), mStates->FindState("GameScreen"));
}

TEST_F(MenuScreenTest, OptionsSlideTheMenuOutWhileOpenThenAddTheRoundFly)
{
    EnterMenu();
    mMenu->ButtonClicked(MainMenuPanel::OptionsButton);
    // The menu is sent away before the window opens. When the window has returned, title and panel
    // are already heading back to 440 and 0.
    EXPECT_EQ(mLog, (Log{"window options over a hidden menu"}));
    EXPECT_EQ(mMenu->mPanel->mSlide.mTarget, 440.0f);
    EXPECT_EQ(mMenu->mTitle->mSlide.mTarget, 0.0f);
    // The menu also holds its effects. The options window has left one, and the profile window
    // adds a second.
    EXPECT_EQ(mMenu->Count(), 1u);

    mLog.clear();
    mMenu->ButtonClicked(MainMenuPanel::ProfileButtonId);
    // The listener is off while the profile window is open and on again afterwards. The menu is
    // not sent away for this window.
    EXPECT_EQ(mLog, (Log{"window profile without the listener"}));
    EXPECT_FALSE(mMenu->mProfileListener->mDisabled);
    EXPECT_EQ(mMenu->Count(), 2u);

    mStates->ChangeState(mStates->FindState("GameScreen"));  // leaving drops the effects
    EXPECT_TRUE(mMenu->IsEmpty());
}

TEST_F(MenuScreenTest, ExitShutsDownAndOtherIdsDoNothing)
{
    EnterMenu();
    // An id that none of the panel's buttons has.
    mMenu->ButtonClicked(7);
    EXPECT_EQ(mApp.mShutdownCalls, 0);
    mMenu->ButtonClicked(MainMenuPanel::ExitButton);
    EXPECT_EQ(mApp.mShutdownCalls, 1);
    EXPECT_TRUE(mLog.empty());
}

TEST_F(MenuScreenTest, KeysOpenHelpAndOnlyCheatsGoToTheUpgradeScreen)
{
    EnterMenu();
    mMenu->KeyDown(112);
    // Key 46 does nothing as long as cheat_keys is not set, so the help window opened by key 112
    // is the one entry in the log.
    mMenu->KeyDown(46);
    Tick(20);
    EXPECT_EQ(mLog, (Log{"window help"}));
    EXPECT_EQ(Top(), mMenu);
    mApp.SetBoolProperty("cheat_keys", true);
    mMenu->KeyDown(46);
    // The change of screen takes some ticks, so the top state is checked after them.
    Tick(20);
    EXPECT_EQ(Top(), mStates->FindState("TownUpgradeScreen"));
}

TEST_F(MenuScreenTest, WithoutFocusTheHintWindowFadesOut)
{
    EnterMenu();
    Tick();
    // With the focus on the menu, its ticks leave the hint window alone.
    EXPECT_EQ(mHints->mHides, 0);
    Manager()->SetFocus(nullptr);
    Tick();
    EXPECT_EQ(mHints->mHides, 1);
}

TEST_F(MenuScreenTest, DeletingTheMenuDeletesItsWindows)
{
    // Deletes the states here and not in TearDown, where the log could no longer be checked. The
    // later reset then finds nothing left to delete.
    mStates.reset();
    EXPECT_EQ(mLog, (Log{"windows deleted"}));
}

} // namespace
