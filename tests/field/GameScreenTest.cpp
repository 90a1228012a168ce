// The play screen: entering starts the profile's level, leaving keeps the field when something was
// gained, pause, the end of a level through the level-complete window, the eye button's town view,
// the debug keys, the first tutorial hint, and what is drawn over what.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../game/ScreenTestSupport.h"
#include "field/ArrowHelper.h"
#include "field/BrickHelper.h"
#include "field/FieldLive.h"
#include "field/FieldShell.h"
#include "field/Level.h"
#include "field/PathStorage.h"
#include "field/Solver.h"
#include "field/bonus/BonusPanel.h"
#include "field/panels/TimerPanel.h"
#include "field/panels/TopPanel.h"
#include "field/screen/GameScreen.h"
#include "field/screen/PlayScreenShell.h"
#include "game/MusicManager.h"
#include "game/UserProfile.h"
#include "game/particles/GlobalParticles.h"
#include "game/ui/Cursors.h"
#include "game/ui/GameButtons.h"
#include "support/ScreenProbes.h"

namespace {

using screentest::Log;

// Fills a rectangle in one colour.
class FillWidget : public Vrim::Widget {
public:
    explicit FillWidget(Vrim::Color colour) : mColour(colour) {}
    void Draw(Vrim::Graphics* g) override
    {
        // The rectangle starts at 0,0 of the widget's own area, so the graphics must already be
        // translated to the widget's position when Draw is called.
        g->SetColor(mColour);
        g->FillRect(0, 0, mWidth, mHeight);
    }
    Vrim::Color mColour;
};

// An effect that fills a fixed rectangle given in the coordinates of the graphics it is drawn
// with. The drawing order test places two of these, one in the screen's effects and one in the
// global effects.
class FillGfx : public gfxBase {
public:
    FillGfx(int x, int y, int w, int h, Vrim::Color colour) : mX(x), mY(y), mW(w), mH(h), mColour(colour) {}
    int Update() override { return 0; }
    void Draw(Vrim::Graphics* g) override
    {
        g->SetColor(mColour);
        g->FillRect(mX, mY, mW, mH);
    }
    int mX, mY, mW, mH;
    Vrim::Color mColour;
};

constexpr int kFood1 = 11;  // never in a pool without buildings
// Alpha is the top byte, then red, green and blue. Both colours are opaque, so a pixel read back
// shows the layer drawn last.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;

// Runs the real GameScreen against hooks that read the fixture's fields and write their calls to
// mLog. A test steers the screen by setting fields such as mGold or mShown and then reads the log,
// where the order of entries is the order of the calls.
class GameScreenTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The hooks below capture nothing and reach the running test through R(), so sNow has to
        // be set before one of them is called.
        sNow = this;
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        mDir = std::filesystem::temp_directory_path() / ("game_screen_" + std::to_string(::getpid()));
        std::filesystem::create_directories(mDir / "levels");
        // Level n: its first n rows playable.
        for (int n = 1; n <= 3; ++n) {
            std::ofstream out(mDir / "levels" / ("level00" + std::to_string(n) + ".level"), std::ios::binary);
            for (int r = 0; r < 12; ++r)
                out << std::string(16, r < n ? '1' : '0') << "\n";
        }
        mSavedPath = std::filesystem::current_path();
        // The level files are found relative to the working directory, so it is moved to the
        // folder that holds them. TearDown moves it back.
        std::filesystem::current_path(mDir);
        mApp.SetIntProperty("set_total_levels", 3);
        mApp.SetIntProperty("set_cost_gold1", 2);
        mApp.SetDoubleProperty("set_cell_simple", 1.0);
        mApp.SetStringProperty("level_completed", "Done");

        AddImage("BRICK_GOLD1", 40, 40, 0x00000000u);  // sets the cell size, draws nothing
        AddImage("FIELD_BACKGROUND", 800, 600, kRed);
        AddImage("FIELD_CELL_SIMPLE", 40, 40, kGreen);
        AddFont("FONT_BOARD_TEXT");

        FieldShellServices& f = gFieldShell;
        // Two progress values are kept apart: mProgress is what has been collected, mShown what
        // the timer's fill displays. The end of a level depends on the second.
        f.timerGetProgress = [] { return R().mProgress; };
        // Stored in a field of its own, which starts at -1, so that a test can tell a restored
        // progress of 0 from no restore at all.
        f.timerSetProgress = [](float p) { R().mRestoredProgress = p; };
        f.timerAddProgress = [](float v) { R().Note("add progress " + std::to_string(int(v))); };
        f.bonusSetEnabled = [](bool on) { R().mBonusEnabled = on; };
        f.showHint = [](int hint, int32_t x, int32_t y) {
            R().Note("hint " + std::to_string(hint) + " at " + std::to_string(x) + "," + std::to_string(y));
        };

        PlayScreenServices& s = gPlayScreenShell;
        s.bonusPanel = [] { return static_cast<Vrim::Widget*>(R().mPanel.get()); };
        s.bonusSetCharges = [](const float c[5]) { std::copy(c, c + 5, R().mCharges); };
        s.bonusGetCharges = [](float c[5]) { std::copy(R().mCharges, R().mCharges + 5, c); };
        s.topSetShown = [](bool show, bool slide) { R().mTopShown = show, R().mTopSlides = slide; };
        s.timerSetShown = [](bool show, bool) { R().mTimerShown = show; };
        s.topGold = [] { return R().mGold; };
        s.topScore = [] { return R().mScore; };
        s.timerShownProgress = [] { return R().mShown; };
        s.timerSyncFillToProgress = [] { R().Note("sync fill"); };
        s.levelCompleteSetValues = [](int32_t gold, int32_t food, int32_t supplies, int32_t score, double ratio) {
            // The ratio is cut to three characters: 1.0 becomes "1.000000" and is logged as "1.0".
            R().Note("results " + std::to_string(gold) + " " + std::to_string(food) + " " + std::to_string(supplies) +
                     " " + std::to_string(score) + " " + std::to_string(ratio).substr(0, 3));
        };
        // No window opens here: the call is logged and answered at once. The names are indexed by
        // the enum's value, so their order must follow PlayWindow. The pause window answers with
        // mPauseResult, the others with 0.
        s.openWindow = [](PlayWindow window) {
            static const char* names[] = {"pause", "help", "complete"};
            R().Note(std::string("window ") + names[int(window)]);
            return window == PlayWindow::Pause ? R().mPauseResult : 0;
        };
        // Returns without waiting, so a delay costs no ticks and shows up as a log entry with its
        // length.
        s.showDelay = [](int ticks) {
            R().Note("delay " + std::to_string(ticks));
            return 0;
        };
        s.hintsCanShowNow = [] { return true; };
        // Shown hints are kept in a set on the fixture, so each test starts with none shown,
        // whatever an earlier test did.
        s.hintIsShown = [](int hint) { return R().mHintsShown.count(hint) > 0; };
        s.hintSetShown = [](int hint) { R().mHintsShown.insert(hint); };

        mProfile = UserProfile::GetInstance();
        CreateGameScreenState(mStates.get(), "GameScreen");
        mScreenState = dynamic_cast<GameScreen*>(mStates->FindState("GameScreen"));
        ASSERT_NE(mScreenState, nullptr);
        ASSERT_EQ(mScreenState->mStateManager, mStates.get());
        // These stand in for the screens that GameScreen leads to. They log their name and
        // "enter", which is how a test sees that a transition has arrived.
        for (const char* name : {"MenuScreen", "TownUpgradeScreen", "TownScreen"})
            mStates->RegisterState(name, new ProbeState(&mLog, name));
    }
    void TearDown() override
    {
        // The states go first, while the singletons and hooks that the screen works with still
        // exist.
        mStates.reset();
        CustomCursor::DeleteInstance();
        CursorPointer::DeleteInstance();
        PathStorage::DeleteInstance();
        Solver::DeleteInstance();
        Level::DeleteInstance();
        ArrowHelper::DeleteInstance();
        BrickHelper::DeleteInstance();
        UserProfile::DeleteInstance();
        MusicManager::DeleteInstance();
        delete GlobalParticles::PeekInstance();
        // The hooks are put back to their defaults before sNow is cleared, since R() dereferences
        // it without a check.
        gFieldShell = FieldShellServices();
        gPlayScreenShell = PlayScreenServices();
        // The process has to leave mDir before the folder is removed.
        std::filesystem::current_path(mSavedPath);
        std::filesystem::remove_all(mDir);
        sNow = nullptr;
        ScreenTest::TearDown();
    }

    static GameScreenTest& R() { return *sNow; }
    // A hint is a window whose loop runs the game while it is up; meanwhile the progress shown
    // reaches the fill.
    void HintsRunTheLoop()
    {
        gFieldShell.showHint = [](int hint, int32_t, int32_t) {
            R().Note("hint " + std::to_string(hint) + " opens");
            R().mShown = 1.0f;
            // These ticks run inside the hook, so the caller that asked for the hint is still on
            // the stack while the game goes on.
            R().Tick(400);
            R().Note("hint closed");
        };
    }
    void Note(const std::string& entry) { mLog.push_back(entry); }

    // Changes to the screen and runs one tick. It uses mScreenState, so a test that builds a new
    // state manager has to look the screen up again first.
    void Enter()
    {
        mStates->ChangeState(mScreenState);
        Tick();
    }
    // Every brick gold 1, so that the field has moves and does not fail while the test ticks.
    static void LayOneKind()
    {
        FieldLive* field = FieldLive::GetInstance();
        for (int32_t r = 0; r < kFieldHeight; ++r)
            for (int32_t c = 0; c < kFieldWidth; ++c)
                if (field->IsPlayableCell(c, r))
                    field->SetBrickKind(c, r, kBrickGold1)->SetCell(c, r);
        // The bricks were replaced directly, so the solver has to go over the field again to know
        // the moves it has now.
        Solver::GetInstance()->Analyse(*field);
    }
    // Column 0 is enough to count by, because the level files of SetUp fill whole rows.
    int32_t PlayableRows()
    {
        int32_t rows = 0;
        for (int32_t r = 0; r < kFieldHeight; ++r)
            rows += FieldLive::GetInstance()->IsPlayableCell(0, r) ? 1 : 0;
        return rows;
    }
    // Ticks until the entry is logged; false when it never is.
    bool TickUntil(const std::string& entry, int limit = 1000)
    {
        for (int i = 0; i < limit; ++i) {
            if (Logged(entry))
                return true;
            Tick();
        }
        return Logged(entry);
    }
    bool Logged(const std::string& entry) const { return std::find(mLog.begin(), mLog.end(), entry) != mLog.end(); }
    // The log from the first entry with this text on.
    Log From(const std::string& entry) const
    {
        // Without such an entry the result is an empty log, which then differs from the expected
        // one instead of going wrong.
        auto at = std::find(mLog.begin(), mLog.end(), entry);
        return Log(at, mLog.end());
    }

    static inline GameScreenTest* sNow = nullptr;
    std::filesystem::path mDir, mSavedPath;
    std::unique_ptr<GameStateManager> mStates = std::make_unique<GameStateManager>();
    GameScreen* mScreenState = nullptr;
    UserProfile* mProfile = nullptr;
    std::unique_ptr<FillWidget> mPanel = std::make_unique<FillWidget>(Vrim::Color(255, 255, 0));
    Log mLog;
    float mProgress = 0.0f, mShown = 0.0f, mRestoredProgress = -1.0f;
    float mCharges[5] = {};
    int32_t mGold = 0, mScore = 0;
    int mPauseResult = 0;
    bool mTopShown = false, mTopSlides = false, mTimerShown = false, mBonusEnabled = false;
    std::set<int> mHintsShown;
};

TEST_F(GameScreenTest, EnteringStartsTheProfilesLevelWithItsChargesAndTheHudSlidingIn)
{
    mProfile->mLevel = 2;
    SetSavedBonusCharges(0.5f, 1.0f, 0.0f, 0.25f, 0.75f);
    Enter();
    EXPECT_EQ(PlayableRows(), 2);
    // The charges are sums of powers of two, so they can be compared exactly after being saved and
    // loaded.
    EXPECT_EQ(std::vector<float>(mCharges, mCharges + 5), (std::vector<float>{0.5f, 1.0f, 0.0f, 0.25f, 0.75f}));
    EXPECT_TRUE(mBonusEnabled);
    EXPECT_TRUE(mTopShown);
    EXPECT_TRUE(mTopSlides);
    EXPECT_TRUE(mTimerShown);
    EXPECT_EQ(Manager()->mFocusWidget, static_cast<Vrim::Widget*>(mScreenState));
}

// Leaving keeps the field only when something was gained on it; the counters and charges always.
TEST_F(GameScreenTest, LeavingSavesTheFieldOnceSomethingWasGained)
{
    struct Case {
        int32_t gold;
        float progress;
        bool saved;
    };
    for (const Case& c : {Case{0, 0.0f, false}, Case{1, 0.0f, true}, Case{0, 0.25f, true}}) {
        SCOPED_TRACE(testing::Message() << "gold " << c.gold << ", progress " << c.progress);
        // Without this the field saved by the previous case would be restored here.
        ClearSavedLevel();
        Enter();
        FieldLive* field = FieldLive::GetInstance();
        // The food brick is a marker: a freshly laid level cannot contain it, so finding it again
        // at 3,0 proves that the old field was restored.
        field->SetBrickKind(3, 0, kFood1);
        mGold = c.gold;
        mScore = 40;
        mProgress = c.progress;
        mCharges[2] = 0.5f;
        mStates->ChangeState(mStates->FindState("MenuScreen"));
        EXPECT_EQ(FieldLive::PeekInstance(), nullptr);
        EXPECT_EQ(HasSavedLevel(), c.saved);
        // Starting from -1 shows that the call really wrote the values, since 0 is a valid count.
        int32_t gold = -1, food = -1, supplies = -1, score = -1;
        float timer = -1.0f;
        GetSavedLevelCounters(&gold, &food, &supplies, &score, &timer);
        EXPECT_EQ(gold, c.gold);
        EXPECT_EQ(score, 40);
        EXPECT_EQ(timer, c.progress);
        float charges[5] = {};
        GetSavedBonusCharges(&charges[0], &charges[1], &charges[2], &charges[3], &charges[4]);
        EXPECT_EQ(charges[2], 0.5f);

        // Coming back restores the kept field, else lays the level afresh.
        mRestoredProgress = -1.0f;
        // A saved field brings its progress back through timerSetProgress. In the first case
        // nothing was saved, so that hook is not called and the value stays -1.
        Enter();
        EXPECT_EQ(FieldLive::GetInstance()->GetBrickKind(3, 0) == kFood1, c.saved);
        EXPECT_EQ(mRestoredProgress, c.saved ? c.progress : -1.0f);
        mStates->ChangeState(mStates->FindState("MenuScreen"));
    }
}

TEST_F(GameScreenTest, PauseClosesTheFieldAndActsOnThePauseWindowsAnswer)
{
    struct Case {
        int result;
        Log after;  // from the pause window on
        bool toMenu;
    };
    // Answer 0 resumes, 2 shows the help window and then resumes, and 1 leaves for the menu. The
    // "delay 50" comes with resuming, so the menu case has none.
    const Case cases[] = {
        {0, {"window pause", "delay 50"}, false},
        {2, {"window pause", "window help", "delay 50"}, false},
        {1, {"window pause"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "result " << c.result);
        mLog.clear();
        mPauseResult = c.result;
        Enter();
        LayOneKind();
        // Key 27 is Escape. The field closes and the panels hide at once, but the pause window
        // follows only after some ticks and a delay of 100.
        mScreenState->KeyDown(27);
        FieldLive* field = FieldLive::GetInstance();
        EXPECT_TRUE(field->IsClosed());
        EXPECT_FALSE(mTopShown);
        EXPECT_FALSE(mTimerShown);
        ASSERT_TRUE(TickUntil("window pause"));
        Log expected{"delay 100"};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(From("delay 100"), expected);
        EXPECT_EQ(mScreenState->mTransitionPending, c.toMenu);
        // Resuming opens the field again and brings both panels back. On the way to the menu the
        // field stays closed, so no move can be made during the transition.
        EXPECT_EQ(field->IsClosed(), c.toMenu);
        EXPECT_EQ(mTopShown, !c.toMenu);
        EXPECT_EQ(mTimerShown, !c.toMenu);
        if (c.toMenu) {
            Tick(200);
            EXPECT_TRUE(Logged("MenuScreen enter"));
        }
        mStates->ChangeState(mStates->FindState("MenuScreen"));
    }
}

// The level ends when the shown fill reaches the goal; the results go to the window and the
// profile, the level advances, and an unfinished town leads to the upgrade screen.
TEST_F(GameScreenTest, FillReachingTheGoalCompletesTheLevel)
{
    for (bool townDone : {false, true}) {
        SCOPED_TRACE(townDone ? "town finished" : "town unfinished");
        mLog.clear();
        // The first pass advanced the profile to level 2. A new instance starts at level 1 again,
        // and mProfile has to be fetched anew because the old object is gone.
        UserProfile::DeleteInstance();
        mProfile = UserProfile::GetInstance();
        if (townDone)
            SetBuildingBought(29);
        Enter();
        LayOneKind();
        FieldLive* field = FieldLive::GetInstance();
        mGold = 7;
        mScore = 90;
        mProgress = 1.0f;  // collected, but still flying to the fill
        mShown = 0.9f;
        // Five ticks with progress 1.0 but a shown fill of 0.9 must not end the level. One tick at
        // 1.0 then does.
        Tick(5);
        EXPECT_FALSE(field->IsClosed());
        mShown = 1.0f;
        Tick();
        EXPECT_TRUE(field->IsClosed());
        EXPECT_FALSE(mTopShown);
        // The hook keeps returning what is set here, so the fill is emptied by hand. Left at 1.0,
        // it would meet the goal of the next level as well.
        mShown = 0.0f;
        ASSERT_TRUE(TickUntil("window complete"));
        // The results are handed over before the window opens. The two zeros are food and
        // supplies, and the closing delay belongs to the way to the upgrade screen, which a
        // finished town skips.
        Log expected{"delay 120", "results 7 0 0 90 1.0", "window complete"};
        if (!townDone)
            expected.push_back("delay 50");
        EXPECT_EQ(From("delay 120"), expected);
        EXPECT_EQ(GetProfileLevel(), 2);
        EXPECT_EQ(GetProfileGold(), 7);
        EXPECT_EQ(GetProfileScore(), 90);
        // Level 2 is laid in both cases, also when the upgrade screen comes next. In that case the
        // field stays closed and the panels hidden.
        EXPECT_EQ(PlayableRows(), 2);
        EXPECT_EQ(field->IsClosed(), !townDone);
        EXPECT_EQ(mScreenState->mTransitionPending, !townDone);
        EXPECT_EQ(mTopShown, townDone);
        if (!townDone) {
            Tick(200);
            EXPECT_TRUE(Logged("TownUpgradeScreen enter"));
        }
        mStates->ChangeState(mStates->FindState("MenuScreen"));
    }
}

// The chain that reaches the goal may bring the plus brick, whose first hint is a window that runs
// the game's loop inside the release: the level ends after the release, with the field still there.
TEST_F(GameScreenTest, TheLevelEndsAfterAWindowThatTheWinningReleaseOpened)
{
    mProfile->mLevel = 3;
    Enter();
    LayOneKind();
    FieldLive* field = FieldLive::GetInstance();
    gFieldShell.randomFloat = [](float a, float) { return a; };  // the plus brick comes
    // A draw whose upper bound is the last column gives that column, and other draws give 2. The
    // outcome is thus the same on every run and the chosen column lies outside the chain in
    // columns 0 to 2.
    gFieldShell.randomInt = [](int32_t, int32_t hi) { return hi == kFieldWidth - 1 ? hi : 2; };
    HintsRunTheLoop();
    // The middle of row 0. With cells of 40 by 40 this is the origin plus 20, and x(1) below is
    // the origin plus 40 plus 20.
    const int32_t y = field->GetOriginY() + field->GetCellHeight() / 2;
    auto x = [field](int32_t col) { return field->GetOriginX() + col * field->GetCellWidth() + field->GetCellWidth() / 2; };
    // The press starts a chain, the two calls extend it to three bricks of the same kind, and the
    // second press on the last brick releases it. The hint opens within that last call.
    field->MouseDown(x(0), y, 0);
    field->ExtendChainTo(x(1), y);
    field->ExtendChainTo(x(2), y);
    field->MouseDown(x(2), y, 0);  // the last brick again: the release
    ASSERT_TRUE(Logged("hint 3 opens"));
    // The hint ran 400 ticks with the fill at the goal, yet nothing was logged between its opening
    // and closing. The end of the level has to wait, because the release below it on the stack
    // still uses the field.
    EXPECT_EQ(From("hint 3 opens"), (Log{"hint 3 opens", "hint closed"}));
    EXPECT_EQ(FieldLive::PeekInstance(), field);
    EXPECT_FALSE(field->IsClosed());
    EXPECT_FALSE(field->IsReleasing());
    // The release is over, so the next tick may end the level.
    Tick();
    EXPECT_TRUE(field->IsClosed());
    mShown = 0.0f;
    EXPECT_TRUE(TickUntil("window complete"));
}

TEST_F(GameScreenTest, DebugKeysOnlyWithTheSetting)
{
    for (bool cheats : {false, true}) {
        SCOPED_TRACE(cheats ? "cheat keys" : "no cheat keys");
        mLog.clear();
        mApp.SetBoolProperty("cheat_keys", cheats);
        Enter();
        // With the setting, this key adds progress and syncs the fill to it, and key 13, Enter,
        // closes the field. Without it neither key has these effects.
        mScreenState->KeyDown(107);
        EXPECT_EQ(Logged("add progress 10"), cheats);
        EXPECT_EQ(Logged("sync fill"), cheats);
        mScreenState->KeyDown(13);
        EXPECT_EQ(FieldLive::GetInstance()->IsClosed(), cheats);
        mStates->ChangeState(mStates->FindState("MenuScreen"));
    }
}

TEST_F(GameScreenTest, EyeButtonShowsTheTownOverTheKeptField)
{
    Enter();
    FieldLive* field = FieldLive::GetInstance();
    // A marker that shows after the return whether the bricks are still the same.
    field->SetBrickKind(5, 0, kBrickGold1 + 2);
    mScreenState->ButtonClicked(GameScreen::EyeButton);
    EXPECT_TRUE(Logged("TownScreen enter"));
    EXPECT_TRUE(mHintsShown.count(1));
    EXPECT_FALSE(Manager()->ContainsWidget(mScreenState));
    // The town view was put on top of the screen, so popping it brings the screen back with its
    // focus and the same field object. ChangeState, by contrast, destroys the field on leaving.
    mStates->PopState();
    EXPECT_TRUE(Manager()->ContainsWidget(mScreenState));
    EXPECT_EQ(Manager()->mFocusWidget, static_cast<Vrim::Widget*>(mScreenState));
    EXPECT_EQ(FieldLive::PeekInstance(), field);
    EXPECT_EQ(field->GetBrickKind(5, 0), kBrickGold1 + 2);
}

TEST_F(GameScreenTest, TheFirstLevelShowsTheRulesOnce)
{
    Enter();
    LayOneKind();
    Tick(300);
    // Hint 4 is recorded in mHintsShown, and 300 ticks give the screen ample chance to open the
    // window a second time.
    EXPECT_EQ(std::count(mLog.begin(), mLog.end(), "window help"), 1);
    EXPECT_TRUE(mHintsShown.count(4));
}

TEST_F(GameScreenTest, TheBonusPanelTakesTheSavedChargesAndGivesThemBack)
{
    // The screen takes its panel when it is created, so the one from SetUp is discarded, the hooks
    // are bound to the real panel, and a new manager and screen are made. The old mScreenState is
    // invalid until it is looked up again.
    mStates.reset();
    BindPlayScreenBonusPanel();
    mStates = std::make_unique<GameStateManager>();
    CreateGameScreenState(mStates.get(), "GameScreen");
    mScreenState = dynamic_cast<GameScreen*>(mStates->FindState("GameScreen"));
    mStates->RegisterState("MenuScreen", new ProbeState(&mLog, "MenuScreen"));
    BonusPanel* panel = BonusPanel::PeekInstance();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(mScreenState->ContainsWidget(panel));

    SetSavedBonusCharges(0.5f, 0.0f, 0.25f, 0.0f, 0.75f);
    Enter();
    float c[5] = {};
    panel->GetCharges(&c[0], &c[1], &c[2], &c[3], &c[4]);
    EXPECT_EQ(std::vector<float>(c, c + 5), (std::vector<float>{0.5f, 0.0f, 0.25f, 0.0f, 0.75f}));
    // A negative value leaves that charge as it is: 0.5, 0, 0.25, 0, 0.75 becomes 1, 0, 0.25, 0,
    // 0.75.
    panel->SetCharges(1.0f, -1.0f, -1.0f, -1.0f, -1.0f);
    mStates->ChangeState(mStates->FindState("MenuScreen"));
    GetSavedBonusCharges(&c[0], &c[1], &c[2], &c[3], &c[4]);
    EXPECT_EQ(std::vector<float>(c, c + 5), (std::vector<float>{1.0f, 0.0f, 0.25f, 0.0f, 0.75f}));
    mStates.reset();
    EXPECT_EQ(BonusPanel::PeekInstance(), nullptr);
}

// The game's own top and timer panels: children of the screen, the gold gained kept on leaving;
// the timer panel goes with the screen, the top panel stays.
TEST_F(GameScreenTest, TheGamesPanelsAreTheScreensChildren)
{
    // As with the bonus panel, the hooks must be bound before the screen is created, since the
    // panels become its children at that point.
    mStates.reset();
    BindPlayScreenPanels();
    mStates = std::make_unique<GameStateManager>();
    CreateGameScreenState(mStates.get(), "GameScreen");
    mScreenState = dynamic_cast<GameScreen*>(mStates->FindState("GameScreen"));
    mStates->RegisterState("MenuScreen", new ProbeState(&mLog, "MenuScreen"));
    TopPanel* top = TopPanel::PeekInstance();
    ASSERT_NE(top, nullptr);
    ASSERT_NE(TimerPanel::PeekInstance(), nullptr);
    EXPECT_TRUE(mScreenState->ContainsWidget(top));
    EXPECT_TRUE(mScreenState->ContainsWidget(TimerPanel::PeekInstance()));
    Enter();
    top->AddGold(12);
    mStates->ChangeState(mStates->FindState("MenuScreen"));
    int32_t gold = 0;
    // Counters that are not wanted may be passed as null.
    GetSavedLevelCounters(&gold, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(gold, top->GetGold());
    EXPECT_TRUE(HasSavedLevel());
    mStates.reset();
    EXPECT_EQ(TimerPanel::PeekInstance(), nullptr);
    EXPECT_EQ(TopPanel::PeekInstance(), top);
    // The top panel outlives the screen and TearDown does not delete it, so the test has to.
    TopPanel::DeleteInstance();
}

// Background, then the field's cells, then the screen's effects; the panels over those, and the
// global effects over the panels.
TEST_F(GameScreenTest, DrawingOrder)
{
    // The panel covers 0,0 to 20,20 in yellow. The global effect below covers only its first 10 by
    // 10 pixels, so both layers can be read separately.
    mPanel->Resize(0, 0, 20, 20);
    Enter();
    LayOneKind();
    Tick(200);
    // The qualified name picks the Add of the effects, as the screen is a widget container too.
    mScreenState->GfxManager::Add(new FillGfx(120, 80, 10, 10, Vrim::Color(0, 0, 255)));
    AddGlobalGfx(new FillGfx(0, 0, 10, 10, Vrim::Color(255, 0, 255)), false);
    // This point lies outside the single playable row of level 1, so the background shows.
    EXPECT_EQ(PixelAt(5, 300), DrawnOnBlack(kRed));
    EXPECT_EQ(PixelAt(140, 100), DrawnOnBlack(kGreen));
    EXPECT_EQ(PixelAt(125, 85), 0xFF0000FFu);
    // Inside the panel but outside the global effect. At 2,2 the two overlap and the effect's
    // colour must win.
    EXPECT_EQ(PixelAt(15, 15), 0xFFFFFF00u);
    EXPECT_EQ(PixelAt(2, 2), 0xFFFF00FFu);
}

}  // namespace
