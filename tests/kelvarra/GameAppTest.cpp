// The game application over the headless back end and a small data folder: its settings, the
// start-up sequence, the loading thread's groups and progress, the screens it registers, the
// hand-over to the menu, a missing resource, the command line, the debug keys and shutdown.
#include <gtest/gtest.h>

#include "field/FieldShell.h"
#include "field/screen/PlayScreenShell.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <functional>
#include <list>
#include <set>
#include <thread>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/TempFolder.h"
#include "kelvarra/GameApp.h"
#include "support/FileFaults.h"
#include "support/ScreenProbes.h"
#include "files/PakInterface.h"
#include "resources/ResourceManager.h"
#include "field/ArrowHelper.h"
#include "field/BrickHelper.h"
#include "field/Level.h"
#include "field/screen/GameScreen.h"
#include "files/Utilities.h"
#include "game/FrameClock.h"
#include "game/GameRandom.h"
#include "game/MusicManager.h"
#include "game/ScreenFactories.h"
#include "game/UserProfile.h"
#include "game/effects/EffectsShell.h"
#include "game/particles/ParticleConfig.h"
#include "game/screens/GameStateManager.h"
#include "game/screens/MenuScreen.h"
#include "game/screens/ScreenShell.h"
#include "game/screens/TitleScreen.h"
#include "game/ui/Cursors.h"
#include "game/ui/SmallWindows.h"
#include "game/ui/UiShell.h"
#include "platform/Backend.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/headless/HeadlessBackend.h"
#include "sound/MusicInterface.h"
#include "town/TownShell.h"
#include "town/screens/TownScreen.h"
#include "town/screens/UpgradeScreenShell.h"
#include "town/screens/TownUpgradeScreen.h"
#include "widgets/WidgetManager.h"

namespace {

namespace fs = std::filesystem;

// The game application made drivable by a test. Its files lie in a folder the test owns, its
// popups and message boxes are kept as text instead of waiting for a user, its command line comes
// from a list, and a test can run code in each update.
class TestGameApp : public GameApp {
public:
    explicit TestGameApp(const std::string& folder)
    {
        // Set after the base constructor has run, so these replace whatever it chose, and before
        // Init, which reads from them.
        mProgramFolder = folder;
        mSettingsFile = folder + "/settings.cfg";
        mSingleInstanceFolder = folder;
    }
    // The list has no lock. The tests that read it call the loading work on their own thread, so
    // nothing else writes to it then.
    void ShowPopup(const std::string& text) override { mPopups.push_back(text); }
    int ShowMessageBox(const std::string& text, const std::string& caption, int) override
    {
        // Caption and text are joined into one string, so a test can pick out a kind of box by how
        // the string starts, for example "Not Saved: ". The box is answered at once with 1.
        mBoxes.push_back(caption + ": " + text);
        return 1;
    }
    // The text passed in is ignored and the pairs of mCommandLine are handled in its place. Unlike
    // ProcessCommandLine this leaves mCommandLineRan alone, so that flag tells that
    // ProcessCommandLine itself was called.
    void SplitCommandLine(const std::string&) override
    {
        for (const auto& [name, value] : mCommandLine)
            HandleCommandLineOption(name, value);
    }
    // The hook runs after the game's own update, so it sees what that update left. It also runs
    // inside a nested wait that keeps updating the application, which is how the last test answers
    // a window while SaveSlot has not yet returned.
    void PerformUpdate() override
    {
        GameApp::PerformUpdate();
        if (mOnUpdate)
            mOnUpdate();
    }
    void ProcessCommandLine() override
    {
        mCommandLineRan = true;
        for (const auto& [name, value] : mCommandLine)
            HandleCommandLineOption(name, value);
    }

    std::vector<std::string> mPopups;
    std::vector<std::string> mBoxes;
    // Name and value pairs, handled in list order. They must be filled in between MakeApp and
    // Init, because Init is what processes them.
    std::vector<std::pair<std::string, std::string>> mCommandLine;
    bool mCommandLineRan = false;
    // May be empty, and then an update is the game's alone. A lambda that captures a test's locals
    // must be cleared before they go, because the application lives on until TearDown.
    std::function<void()> mOnUpdate;
};

// Has the form of a screen builder, so a test can put it into gScreenFactories in place of a real
// one. It registers under the name it is given, so finding a ProbeState by that name shows that
// the loading work used the table.
void BuildProbeScreen(GameStateManager* manager, const std::string& name)
{
    manager->RegisterState(name, new ProbeState());
}

// Gives each test its own copy of the data, a clock that it controls and a headless back end. The
// game keeps much of its state in globals and singletons, so SetUp and TearDown also have to stop
// one test from leaking into the next.
class GameAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The clock and the back end come before any application, since its construction and Init
        // run on top of them.
        plat::SetClock(&mClock);
        plat::SetBackend(std::make_unique<plat::HeadlessBackend>());
        // Remembered because Init moves the process into the data folder, which TearDown has to
        // undo.
        mWorkingFolder = plat::GetWorkingFolder();
        // A copy, so that a test can overwrite a manifest or add a translation without changing
        // the fixtures. The two variables set next put the user's data and configuration folders
        // under the same temporary folder, away from those of whoever runs the tests.
        fs::copy(std::string(KELVARRA_FIXTURES) + "/gameapp", mFolder.Path(), fs::copy_options::recursive);
        ::setenv("XDG_DATA_HOME", (mFolder / "user-data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (mFolder / "user-config").c_str(), 1);
        // The timer is a singleton and outlives each application. Without this a test would start
        // at the game time an earlier one left, such as the 77 ticks of the generator's test.
        vrimTimer::GetInstance()->Tick(0, 0.0);
    }
    void TearDown() override
    {
        // The application goes first, while the clock, the back end, the hooks and the data folder
        // are still in place: its destruction still writes the profile.
        mApp.reset();
        // The tables are globals that tests change, so they return to their default state;
        // otherwise a probe builder or a null one would still be there for the next test.
        gScreenFactories = ScreenFactories();
        GetScreenShell() = ScreenShell();
        gUiShell = UiShellServices();
        // The folder member is destroyed only after TearDown, so the process has left it by then.
        plat::SetWorkingFolder(mWorkingFolder);
        SetDataFolder("");
        plat::SetBackend(nullptr);
        plat::SetClock(nullptr);
    }

    // Constructs without Init, for tests that change settings or files first. The reference is
    // good until mApp is reset. A second call builds the new application before the assignment
    // deletes the old one, so two would live at once while gGameApp holds a single pointer; loops
    // therefore reset mApp first.
    TestGameApp& MakeApp()
    {
        mApp = std::make_unique<TestGameApp>(mFolder.Path());
        return *mApp;
    }
    // For tests that need nothing between construction and Init. Files written into mFolder have
    // to be there before this call.
    TestGameApp& InitApp()
    {
        MakeApp().Init();
        return *mApp;
    }
    // The title screen's updates until it has left, at most the given count.
    void RunTitle(int updates)
    {
        // Updates the widgets directly, with no main loop. Deferred deletes are flushed after each
        // update, outside the calls of the widgets being deleted. The loop ends early once
        // mTitleScreen is null, so the count is a limit and a test must check the pointer
        // afterwards.
        for (int i = 0; i < updates && mApp->mTitleScreen; ++i) {
            mApp->mWidgetManager->UpdateFrame();
            mApp->FlushDeferredDeletes();
        }
    }

    // SetClock is given the address of this member, so TearDown has to take the clock out before
    // the fixture is destroyed.
    plat::FakeClock mClock{100000};
    TempFolder mFolder;
    std::string mWorkingFolder;
    std::unique_ptr<TestGameApp> mApp;
};

TEST_F(GameAppTest, ConstructionGivesTheFrameworkTheGamesSettings)
{
    // Init is not called, so everything checked here comes from the constructors; the title screen
    // and the state manager are still null.
    TestGameApp& app = MakeApp();
    EXPECT_EQ(gGameApp, &app);
    EXPECT_EQ(Vrim::gCustomVrimApp, &app);
    EXPECT_EQ(app.mProductName, "Kelvarra");
    EXPECT_EQ(app.mProductVersion, "1.10");
    EXPECT_EQ(app.mTitle, "Kelvarra v. 1.10");
    // The doubled backslash is one character in the string, the separator between the two parts of
    // the key.
    EXPECT_EQ(app.mRegKey, "Quorel Studio\\Kelvarra");
    EXPECT_EQ(app.mCompanyName, "Quorel Studio");
    EXPECT_EQ(app.mWidth, 800);
    EXPECT_EQ(app.mHeight, 600);
    EXPECT_EQ(app.mColorDepth, 32);
    EXPECT_FALSE(app.mIsWindowed);
    EXPECT_TRUE(app.mTry3DOnce);
    EXPECT_EQ(app.mTitleScreen, nullptr);
    EXPECT_EQ(app.mStateManager, nullptr);
    mApp.reset();
    EXPECT_EQ(gGameApp, nullptr);
}

TEST_F(GameAppTest, InitReadsTheSettingsAndPropertyFilesAndPreparesTheLoading)
{
    TestGameApp& app = MakeApp();
    app.mCommandLine = {{"set_start_level", "level003"}};
    app.Init();
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(app.mPopups.empty()) << app.mPopups.front();
    // The canonical form is compared because the temporary path may run through a symbolic link,
    // while the process's working folder is reported resolved.
    EXPECT_EQ(plat::GetWorkingFolder(), fs::canonical(mFolder.Path()).string());
    EXPECT_TRUE(app.mInitialized);
    // config.xml: sound off, the music volume default, language 3 without its own file.
    EXPECT_TRUE(app.mNoSoundNeeded);
    EXPECT_DOUBLE_EQ(app.mMusicVolume, 0.25);
    EXPECT_EQ(app.GetStringPropertyOr("greeting", ""), "plain translation");
    EXPECT_EQ(app.GetStringPropertyOr("but_start", ""), "Start");
    // The command line runs after game_sets.xml; a lower total is not lowered further.
    EXPECT_TRUE(app.mCommandLineRan);
    EXPECT_EQ(app.GetIntPropertyOr("set_start_level", 0), 3);
    EXPECT_EQ(app.GetIntPropertyOr("set_total_levels", 0), 5);
    // "General" and "Loading" are loaded on this thread and not counted.
    EXPECT_NE(app.mResourceManager->FindImage("IMAGE_GENERAL").GetImage(), nullptr);
    EXPECT_EQ(app.mLoadingStepsTotal, 3);  // Common two, Field one
    EXPECT_EQ(app.mLoadingStepsDone, 0);
    ASSERT_NE(app.mTitleScreen, nullptr);
    EXPECT_EQ(app.mTitleScreen->mParent, app.mWidgetManager.get());
    ASSERT_NE(app.mStateManager, nullptr);
    // PeekInstance returns the singleton without making one, so a cursor found here was made by
    // Init.
    EXPECT_EQ(CustomCursor::PeekInstance()->mParent, app.mWidgetManager.get());
    // Full screen: no system cursor.
    EXPECT_FALSE(app.mCustomCursors);
    // The expectation follows mIsWindowedNow, the mode in force, and not mIsWindowed, the mode
    // asked for.
    EXPECT_EQ(app.mCursorKind, app.mIsWindowedNow ? 0 : 11);
    // The hooks of the shell are bound to the game's lookups.
    EXPECT_NE(UiImage("IMAGE_GENERAL"), nullptr);
    EXPECT_TRUE(bool(GetScreenShell().enterMainMenu));
    // The play screen reaches its panels and the level-complete window; the menu its hint logic.
    EXPECT_NE(gPlayScreenShell.topPanel, nullptr);
    EXPECT_NE(gPlayScreenShell.bonusPanel, nullptr);
    EXPECT_NE(gPlayScreenShell.levelCompleteSetValues, nullptr);
    EXPECT_NE(gPlayScreenShell.openWindow, nullptr);
    EXPECT_TRUE(bool(GetScreenShell().makeHintLogic));
}

// Every hook of the screens' shells, with whether it is bound. A hook added to a shell changes
// the shell's size and stops this from compiling until it is listed here.
struct Hook {
    // The table's short alias and the member's name, such as "f.randomInt". The test's list of
    // fallbacks is matched against this text.
    const char* name;
    bool bound;
};
// Turns the arguments into text as they are written, so HOOK(f, randomInt) gives the name
// "f.randomInt". The cast works for function pointers and for std::function alike. Renaming an
// alias in AllHooks changes the names and would break the match with the list of fallbacks.
#define HOOK(shell, name) Hook{#shell "." #name, static_cast<bool>(shell.name)}
using AnyFunction = std::function<void()>;
using AnyPointer = void (*)();

// Takes a snapshot: each entry stores whether its hook is bound at the time of the call, so the
// start-up must have run before.
std::vector<Hook> AllHooks()
{
    // The size divided by that of one pointer is the number of hooks. A 45th field hook makes the
    // struct 45 pointers large and the comparison with 44 fails. The check covers the struct and
    // not the list below: raising the number alone would compile and leave the new hook untested.
    static_assert(sizeof(FieldShellServices) == 44 * sizeof(AnyPointer), "list the new field hook");
    static_assert(sizeof(PlayScreenServices) == 27 * sizeof(AnyPointer), "list the new play screen hook");
    static_assert(sizeof(UiShellServices) == 8 * sizeof(AnyPointer), "list the new window hook");
    static_assert(sizeof(ParticleShellServices) == 1 * sizeof(AnyPointer), "list the new particle hook");
    // These tables hold std::function members. Measuring them with one signature relies on
    // std::function having the same size for all the signatures used.
    static_assert(sizeof(EffectsShell) == 9 * sizeof(AnyFunction), "list the new effects hook");
    static_assert(sizeof(ScreenShell) == 10 * sizeof(AnyFunction), "list the new screen hook");
    static_assert(sizeof(TownShell) == 6 * sizeof(AnyFunction), "list the new town hook");
    static_assert(sizeof(UpgradeScreenShell) == 14 * sizeof(AnyFunction), "list the new upgrade hook");
    static_assert(sizeof(ScreenFactories) == 3 * sizeof(AnyPointer), "list the new screen builder");
    // The aliases are short because they become the prefixes of the hooks' names.
    const FieldShellServices& f = gFieldShell;
    const PlayScreenServices& p = gPlayScreenShell;
    const UiShellServices& u = gUiShell;
    const ParticleShellServices& pa = gParticleShell;
    const EffectsShell& e = GetEffectsShell();
    const ScreenShell& s = GetScreenShell();
    const TownShell& t = GetTownShell();
    const UpgradeScreenShell& up = GetUpgradeScreenShell();
    const ScreenFactories& sf = gScreenFactories;
    return {
        HOOK(f, randomInt), HOOK(f, randomBelow), HOOK(f, randomFloat), HOOK(f, getImageById),
        HOOK(f, getText), HOOK(f, playSound), HOOK(f, buildingBonusKind), HOOK(f, bonusPersonCount),
        HOOK(f, bonusPerson), HOOK(f, describePerson), HOOK(f, isLeftButtonDown),
        HOOK(f, isRightButtonDown), HOOK(f, cheatKeys), HOOK(f, timerReset), HOOK(f, timerSetGoal),
        HOOK(f, timerSetProgress), HOOK(f, timerAddProgress), HOOK(f, timerGetProgress),
        HOOK(f, timerIsNotFullyHidden), HOOK(f, topAddGold), HOOK(f, topAddFood), HOOK(f, topAddSupplies),
        HOOK(f, topAddScore), HOOK(f, topResetFromProfile), HOOK(f, topIsNotFullyHidden),
        HOOK(f, bonusIsBombSelected), HOOK(f, bonusIsHamerSelected), HOOK(f, bonusIsDestroySelected),
        HOOK(f, bonusApplySelectedAt), HOOK(f, bonusDeselect), HOOK(f, bonusAnyReady),
        HOOK(f, bonusAddChargeByKind), HOOK(f, bonusDebugCharge), HOOK(f, bonusSetEnabled),
        HOOK(f, peopleReset), HOOK(f, peopleAddGold), HOOK(f, peopleAddFood), HOOK(f, peopleAddSupplies),
        HOOK(f, peopleAddChain), HOOK(f, peopleAddCombo), HOOK(f, showHint), HOOK(f, gfxFlyScore),
        HOOK(f, gfxFlyText), HOOK(f, gfxSwirlText),
        HOOK(p, bonusPanel), HOOK(p, topPanel), HOOK(p, timerPanel), HOOK(p, deleteBonusPanel),
        HOOK(p, deleteTimerPanel), HOOK(p, bonusResetButtons), HOOK(p, bonusSetCharges),
        HOOK(p, bonusGetCharges), HOOK(p, topSetShown), HOOK(p, timerSetShown), HOOK(p, topGold),
        HOOK(p, topFood), HOOK(p, topSupplies), HOOK(p, topScore), HOOK(p, timerShownProgress),
        HOOK(p, timerSyncFillToProgress), HOOK(p, levelCompleteSetValues), HOOK(p, deleteLevelCompleteWindow),
        HOOK(p, openWindow), HOOK(p, showDelay), HOOK(p, hintsCanShowNow), HOOK(p, hintIsShown),
        HOOK(p, hintSetShown), HOOK(p, peopleWindowOpen), HOOK(p, bonusManUpdate), HOOK(p, deleteHints),
        HOOK(p, deleteBonusMan),
        HOOK(u, getText), HOOK(u, getImageById), HOOK(u, getFontById), HOOK(u, playSoundById),
        HOOK(u, getBrickImage), HOOK(u, is3DModeOn), HOOK(u, widgetManager), HOOK(u, deleteWidgetLater),
        HOOK(pa, getImageById),
        HOOK(e, getImageById), HOOK(e, getFontById), HOOK(e, isParticleConfigKnown), HOOK(e, newParticles),
        HOOK(e, newEmitter), HOOK(e, timerFluidTargetX), HOOK(e, timerFluidTargetY), HOOK(e, timerAddToFill),
        HOOK(e, timerSyncFillToProgress),
        HOOK(s, enterMainMenu), HOOK(s, openMenuWindow), HOOK(s, deleteMenuWindows),
        HOOK(s, resetProfileProgress), HOOK(s, syncTownWithProfile), HOOK(s, updateTown),
        HOOK(s, updateTownPartial), HOOK(s, drawTown), HOOK(s, makeProfileListener), HOOK(s, makeHintLogic),
        HOOK(t, getImageById), HOOK(t, isBuildingBought), HOOK(t, isPeopleBonusGiven), HOOK(t, randomInt),
        HOOK(t, randomBelow), HOOK(t, spawnFlare),
        HOOK(up, makeUpgradePanel), HOOK(up, makeSidePanel), HOOK(up, slideUpgradePanel),
        HOOK(up, isUpgradePanelHidden), HOOK(up, refreshSlots), HOOK(up, reloadSlotInfo),
        HOOK(up, showSlotInfo), HOOK(up, hideSlotInfo), HOOK(up, slideSidePanel), HOOK(up, topPanel),
        HOOK(up, setTopPanelShown), HOOK(up, isTopPanelNotFullyHidden), HOOK(up, startBuildGfx),
        HOOK(up, startPostBuildGfx),
        HOOK(sf, gameScreen), HOOK(sf, townScreen), HOOK(sf, townUpgradeScreen),
    };
}
#undef HOOK

TEST_F(GameAppTest, EveryHookAScreenCallsIsBoundByTheStartUp)
{
    // Unbound on purpose: their fallback is the game's own service (its random numbers, the
    // application's buttons, settings, 3D mode and widget manager, the game's effects and
    // particles); tests bind them to observe.
    const std::set<std::string> fallbacks = {
        "f.randomInt", "f.randomBelow", "f.randomFloat", "f.isLeftButtonDown", "f.isRightButtonDown",
        "f.cheatKeys", "f.gfxFlyScore", "f.gfxFlyText", "f.gfxSwirlText",
        "u.is3DModeOn", "u.widgetManager", "u.deleteWidgetLater",
        "e.isParticleConfigKnown", "e.newParticles", "e.newEmitter",
        "t.isBuildingBought", "t.isPeopleBonusGiven", "t.randomInt", "t.randomBelow",
    };
    // Both stages of the start-up run before the tables are read, here one after the other on the
    // test's thread.
    TestGameApp& app = InitApp();
    app.LoadingThreadWork();
    for (const Hook& hook : AllHooks()) {
        // A listed hook is passed over whether it is bound or not, so binding one later does not
        // fail the test. A misspelt entry matches nothing, and the hook it meant is then checked
        // like the others.
        if (fallbacks.count(hook.name))
            continue;
        EXPECT_TRUE(hook.bound) << hook.name << " is left unbound";
    }
}

// The loading thread builds the screens; whatever widget they hand to the widget manager joins
// it on the main thread only, at its next update.
TEST_F(GameAppTest, WidgetsMadeOnTheLoadingThreadJoinTheManagerOnTheMainThread)
{
    TestGameApp& app = InitApp();
    // The pointers are copied, so the later comparison covers which children there are and also
    // their order.
    const std::list<Vrim::Widget*> before(app.mWidgetManager->mChildren.begin(),
                                          app.mWidgetManager->mChildren.end());
    // A real second thread is used because the manager's behaviour depends on which thread hands
    // it a widget. Joining at once means the main thread reads the children with no race.
    std::thread loading([&] { app.LoadingThreadWork(); });
    loading.join();
    const std::list<Vrim::Widget*> after(app.mWidgetManager->mChildren.begin(),
                                         app.mWidgetManager->mChildren.end());
    EXPECT_EQ(after, before);
    auto* menu = dynamic_cast<MenuScreen*>(app.mStateManager->FindState("MenuScreen"));
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->mProfileListener, nullptr);
    // The listener exists but has no manager yet: it is waiting and was not simply left out.
    EXPECT_EQ(menu->mProfileListener->mManager, nullptr);
    // Called directly in place of the next update, so nothing else can have added the listener.
    app.AddPendingWidgets();
    EXPECT_EQ(menu->mProfileListener->mManager, app.mWidgetManager.get());
}

// The generator: Init seeds it from the application's seed (a demo's recorded one), whatever an
// earlier game left, so that the screens the loading thread builds draw the same numbers each
// time; the loading thread never seeds it; the hand-over on the main thread does, from the game
// time loading took. The profile is read by Init on the main thread too: its remembered slot is a
// registry read, which a demo records only there.
TEST_F(GameAppTest, InitAndTheHandOverSeedTheGeneratorAndInitReadsTheProfile)
{
    // Two rounds start from different generator states, 1 and then 999, with the clock set to the
    // same time. Equal states after Init show that Init replaced what it found; had it left the
    // generator alone, the numbers would differ.
    uint32_t afterInit[2] = {};
    for (uint32_t& state : afterInit) {
        // The old application goes before the state is set, so nothing its destruction does can
        // alter the starting value.
        mApp.reset();
        gRandomState = &state == afterInit ? 1u : 999u;
        mClock.Set(100000);
        InitApp();
        state = gRandomState;
    }
    EXPECT_EQ(afterInit[0], afterInit[1]);
    EXPECT_NE(UserProfile::PeekInstance(), nullptr);

    TestGameApp& app = *mApp;
    // Gives the hand-over a known game time. With 77 ticks the seed expected below is 770, ten
    // times that. The check before OnLoadingFinished shows that the loading thread has not set it
    // already.
    vrimTimer::GetInstance()->Tick(77, 77.0);
    std::thread loading([&] { app.LoadingThreadWork(); });
    loading.join();
    ASSERT_FALSE(app.mLoadingFailed);
    EXPECT_NE(gRandomState, 770u);
    app.OnLoadingFinished();
    EXPECT_EQ(gRandomState, 770u);
}

// A new game from the menu: everything the player gained starts over, and the town shows it.
TEST_F(GameAppTest, ResettingTheProfileStartsOver)
{
    InitApp();
    UserProfile* profile = UserProfile::GetInstance();
    ASSERT_TRUE(profile->CreateProfile("ANN"));
    ASSERT_TRUE(profile->SaveSlot(0));
    profile->mLevel = 7;
    profile->mScore = 900;
    profile->mGold = 50;
    profile->mFood = 40;
    profile->mSupplies = 30;
    // Two buildings are bought, the first and a later one, so a reset that cleared just the
    // highest would still leave building 0 to be found.
    SetBuildingBought(0);
    SetBuildingBought(4);
    SetPeopleBonusGiven(2);
    SetSavedLevelFlag(true);
    SetSavedCell(5, 0x01000300);
    SetShownHintsLow(0x11);
    // An assertion that stops the test, because calling an empty std::function would throw.
    ASSERT_TRUE(bool(GetScreenShell().resetProfileProgress));
    GetScreenShell().resetProfileProgress();
    EXPECT_EQ(GetProfileLevel(), 1);
    EXPECT_EQ(GetProfileScore(), 0);
    EXPECT_EQ(GetProfileGold() + GetProfileFood() + GetProfileSupplies(), 0);
    // Minus one means no building at all, since 0 is the index of a real one.
    EXPECT_EQ(GetHighestBoughtBuilding(), -1);
    EXPECT_FALSE(IsPeopleBonusGiven(2));
    EXPECT_FALSE(HasSavedLevel());
    EXPECT_EQ(GetSavedCell(5), 0u);
    EXPECT_EQ(GetShownHintsLow(), 0x11u);  // hints already seen stay seen
    EXPECT_EQ(GetProfileName(), "ANN");
}

TEST_F(GameAppTest, ANumberedTranslationIsLoadedInPlaceOfThePlainOneWhenItExists)
{
    // Written before Init, which chooses the translation. The language number 3 of the fixture's
    // settings becomes two digits in the file's name.
    mFolder.Write("properties/trans_03.xml",
                  "<Properties><String id=\"greeting\">translation three</String></Properties>");
    TestGameApp& app = InitApp();
    EXPECT_EQ(app.GetStringPropertyOr("greeting", ""), "translation three");
}

TEST_F(GameAppTest, TheLoadingThreadCountsEveryResourceAndRegistersTheScreens)
{
    TestGameApp& app = InitApp();
    // Changed after Init and before the loading work, which is when the builders are used. One is
    // removed and one replaced, while the others stay the game's own.
    gScreenFactories.gameScreen = nullptr;
    gScreenFactories.townUpgradeScreen = BuildProbeScreen;
    // Set by hand because the groups are loaded directly below, without a launch. It is cleared
    // again before LaunchLoadingThread, so that the launch begins from the state Init left.
    app.mLoadingStarted = true;  // as the framework's start of the loading thread does
    EXPECT_DOUBLE_EQ(app.GetLoadingProgress(), 0.0);

    // Group by group: each resource is a step, and the bar is full at the last one.
    ASSERT_TRUE(app.LoadResourceGroup("Common"));
    // Both resources of "Common" are done out of three in all, so the bar stands at 2/3; the one
    // in "Field" then brings it to 3/3.
    EXPECT_EQ(app.mLoadingStepsDone, 2);
    EXPECT_NEAR(app.GetLoadingProgress(), 2.0 / 3.0, 1e-9);
    ASSERT_TRUE(app.LoadResourceGroup("Field"));
    EXPECT_DOUBLE_EQ(app.GetLoadingProgress(), 1.0);

    // The work on the loading thread then finds both groups loaded: no step beyond the total.
    app.mLoadingStarted = false;
    app.LaunchLoadingThread();
    // The thread must have ended before its results are read here.
    app.AwaitLoadingThread();
    ASSERT_TRUE(app.mLoadingFinished);
    // Both groups are loaded already. Counting them a second time would give 6 steps of 3 and a
    // bar beyond its end.
    EXPECT_EQ(app.mLoadingStepsDone, app.mLoadingStepsTotal);
    EXPECT_FALSE(app.mLoadingFailed);
    EXPECT_NE(app.mResourceManager->FindImage("IMAGE_FIELD").GetImage(), nullptr);
    EXPECT_NE(dynamic_cast<MenuScreen*>(app.mStateManager->FindState("MenuScreen")), nullptr);
    EXPECT_NE(dynamic_cast<TownScreen*>(app.mStateManager->FindState("TownScreen")), nullptr);
    EXPECT_NE(dynamic_cast<ProbeState*>(app.mStateManager->FindState("TownUpgradeScreen")), nullptr);
    // An unbound builder registers nothing.
    EXPECT_EQ(app.mStateManager->FindState("GameScreen"), nullptr);
}

TEST_F(GameAppTest, TheGamesBuildersRegisterTheFourScreensByName)
{
    TestGameApp& app = InitApp();
    app.LoadingThreadWork();
    GameStateManager& states = *app.mStateManager;
    // The cast checks the type as well as the name, so a builder registered under another screen's
    // name fails here.
    ASSERT_NE(dynamic_cast<MenuScreen*>(states.FindState("MenuScreen")), nullptr);
    ASSERT_NE(dynamic_cast<GameScreen*>(states.FindState("GameScreen")), nullptr);
    ASSERT_NE(dynamic_cast<TownScreen*>(states.FindState("TownScreen")), nullptr);
    ASSERT_NE(dynamic_cast<TownUpgradeScreen*>(states.FindState("TownUpgradeScreen")), nullptr);
    for (const char* name : {"MenuScreen", "GameScreen", "TownScreen", "TownUpgradeScreen"})
        EXPECT_EQ(states.FindState(name)->mStateManager, &states) << name;
}

TEST_F(GameAppTest, TheTitleScreenHandsOverToTheMenuOnlyOnceLoadingHasFinished)
{
    TestGameApp& app = InitApp();
    // A player exists: the menu does not ask for a first profile.
    ASSERT_TRUE(UserProfile::GetInstance()->CreateProfile("ANN"));
    ASSERT_TRUE(UserProfile::GetInstance()->SaveSlot(0));
    // Called directly, so the work is done but OnLoadingFinished has not run. That gap is what the
    // first five updates test.
    app.LoadingThreadWork();
    RunTitle(5);
    ASSERT_NE(app.mTitleScreen, nullptr);  // no splash, but loading has not been handed over
    EXPECT_TRUE(app.mStateManager->mStack.empty());

    app.OnLoadingFinished();
    EXPECT_EQ(app.mCursorKind, 11);
    RunTitle(5);
    EXPECT_EQ(app.mTitleScreen, nullptr);
    // Exactly one state: the menu was entered once, with nothing beneath it.
    ASSERT_EQ(app.mStateManager->mStack.size(), 1u);
    EXPECT_EQ(app.mStateManager->mStack.back(), app.mStateManager->FindState("MenuScreen"));
    // The title screen has gone from the widgets, and the "Loading" group is freed.
    for (Vrim::Widget* child : app.mWidgetManager->mChildren)
        EXPECT_EQ(dynamic_cast<TitleScreen*>(child), nullptr);
}

TEST_F(GameAppTest, AResourceMissingOnTheLoadingThreadStopsTheWorkAndKeepsTheTitleScreen)
{
    // Both manifests are written before Init, which counts the steps from them: two in "Common",
    // one in "Field" and one in "Blocks" make the 4 expected below.
    mFolder.Write("properties/field.xml",
                  "<ResourceManifest><Resources id=\"Field\">"
                  "<Image id=\"IMAGE_GONE\" path=\"images\\gone\"/>"
                  "</Resources></ResourceManifest>");
    mFolder.Write("properties/blocks.xml",
                  "<ResourceManifest><Resources id=\"Blocks\">"
                  "<Image id=\"IMAGE_BLOCK\" path=\"images\\dot\"/>"
                  "</Resources></ResourceManifest>");
    TestGameApp& app = InitApp();
    ASSERT_EQ(app.mLoadingStepsTotal, 4);
    app.LoadingThreadWork();
    EXPECT_TRUE(app.mLoadingFailed);
    ASSERT_EQ(app.mPopups.size(), 1u);
    // The search is case-sensitive, so "gone" matches the path in the manifest and not the id
    // IMAGE_GONE. The message must name the file.
    EXPECT_NE(app.mPopups[0].find("gone"), std::string::npos) << app.mPopups[0];
    // Nothing after the failing group: no blocks, no screens.
    EXPECT_EQ(app.mResourceManager->FindImage("IMAGE_BLOCK").GetImage(), nullptr);
    EXPECT_EQ(app.mStateManager->FindState("MenuScreen"), nullptr);
    // The step of "Blocks" is never taken, so at most 3 of 4 can be counted.
    EXPECT_LT(app.GetLoadingProgress(), 1.0);

    // The hand-over also comes after a failed load, and it must not open a menu that was never
    // registered.
    app.OnLoadingFinished();
    RunTitle(5);
    EXPECT_NE(app.mTitleScreen, nullptr);
}

TEST_F(GameAppTest, AGeneralGroupThatFailsEndsTheProcessWithAnError)
{
    // Replaces the fixture's manifest. The "General" group is loaded by Init itself, so the
    // failure happens on the main thread, before there is a title screen to stay on.
    mFolder.Write("properties/resources.xml",
                  "<ResourceManifest><Resources id=\"General\">"
                  "<Image id=\"IMAGE_GONE\" path=\"images\\gone\"/>"
                  "</Resources></ResourceManifest>");
    TestGameApp& app = MakeApp();
    // While this object lives, a request to end the process arrives as an ExitRequested exception,
    // so the test program survives and can read the exit code.
    plat::ExitInterceptor intercept;
    // Starts at 0, so the check below fails both when no exit is requested and when the exit
    // reports success.
    int code = 0;
    try {
        app.Init();
    } catch (const plat::ExitRequested& exit) {
        code = exit.code;
    }
    EXPECT_NE(code, 0);
    EXPECT_TRUE(app.mLoadingFailed);
    ASSERT_EQ(app.mPopups.size(), 1u);
    EXPECT_NE(app.mPopups[0].find("gone"), std::string::npos) << app.mPopups[0];
    EXPECT_EQ(app.mTitleScreen, nullptr);
}

TEST_F(GameAppTest, ShutdownWhileLoadingStopsAtTheNextResource)
{
    TestGameApp& app = InitApp();
    // Set directly, as if the player had quit during loading. The group then reports failure
    // before its first resource, which is why no step is counted.
    app.mShutdown = true;
    EXPECT_FALSE(app.LoadResourceGroup("Common"));
    EXPECT_EQ(app.mLoadingStepsDone, 0);
    app.LoadingThreadWork();
    EXPECT_EQ(app.mStateManager->FindState("MenuScreen"), nullptr);
    app.mShutdown = false;
}

TEST_F(GameAppTest, OnlyTheStartLevelOptionWithALevelValueChangesAnything)
{
    struct Case {
        const char* name;
        const char* value;
        int startLevel;  // -1: unset
        int totalLevels;
    };
    // The number is read from up to three characters after "level", wherever that word stands, and
    // ends at the first non-digit: "level0123" gives 12 and "xlevel7x" gives 7. With no digits,
    // "levelabc" still stores 0, while "12" lacks the word and stores nothing. The total becomes
    // the larger of 5 and the level, so 12 raises it and 2 does not. Option names are matched by
    // case.
    const Case cases[] = {
        {"set_start_level", "level012", 12, 12},
        {"set_start_level", "level002", 2, 5},      // the total is only raised
        {"set_start_level", "xlevel7x", 7, 7},
        {"set_start_level", "level0123", 12, 12},   // three characters
        {"set_start_level", "levelabc", 0, 5},
        {"set_start_level", "12", -1, 5},
        {"-play", "level012", -1, 5},
        {"Set_Start_Level", "level012", -1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        // Each round has a new application without Init, so the start level is unset unless the
        // option sets it. The reset at the end of the round keeps two from living at once.
        TestGameApp& app = MakeApp();
        app.SetIntProperty("set_total_levels", 5);
        std::vector<std::string> lines;
        // The sink refers to the local list, so it is taken out again straight after the call,
        // before the list goes.
        plat::SetDebugOutputSink([&](std::string_view text) { lines.emplace_back(text); });
        app.HandleCommandLineOption(c.name, c.value);
        plat::SetDebugOutputSink({});
        EXPECT_EQ(app.GetIntPropertyOr("set_start_level", -1), c.startLevel);
        EXPECT_EQ(app.GetIntPropertyOr("set_total_levels", 0), c.totalLevels);
        // One line for each option, including those that change nothing.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(std::string("theParamName = \"") + c.name + "\", theParamValue = \"" +
                                c.value + "\""),
                  std::string::npos);
        mApp.reset();
    }
}

TEST_F(GameAppTest, DebugKeys)
{
    TestGameApp& app = InitApp();
    // The codes of the function keys are consecutive, so F1 plus 2 is F3.
    const int f3 = int(plat::VK_F1) + 2;
    EXPECT_FALSE(app.HandleDebugKey(f3));
    EXPECT_TRUE(app.mShowFPS);
    EXPECT_FALSE(app.HandleDebugKey(f3));
    EXPECT_FALSE(app.mShowFPS);
    // Shift is held by writing the manager's key table. The display is off at this point, so the
    // first press with Shift both selects the mouse position and turns it on; the second goes back
    // to the frame rate.
    app.mWidgetManager->mKeyDown[plat::VK_SHIFT] = 1;
    EXPECT_FALSE(app.HandleDebugKey(f3));
    EXPECT_EQ(app.mFPSMode, Vrim::FPSMode::MousePosition);
    EXPECT_TRUE(app.mShowFPS);
    EXPECT_FALSE(app.HandleDebugKey(f3));
    EXPECT_EQ(app.mFPSMode, Vrim::FPSMode::FrameRate);
    app.mWidgetManager->mKeyDown[plat::VK_SHIFT] = 0;
    EXPECT_FALSE(app.HandleDebugKey('A'));
    EXPECT_FALSE(app.HandleDebugKey(int(plat::VK_F1) + 9));  // the framework's F10 is not the game's
}

TEST_F(GameAppTest, ActivationPausesAndRestoresTheCursor)
{
    TestGameApp& app = InitApp();
    app.OnDeactivated();
    EXPECT_TRUE(app.mPaused);
    EXPECT_EQ(app.mCursorKind, 0);
    app.OnActivated();
    EXPECT_FALSE(app.mPaused);
    EXPECT_EQ(app.mCursorKind, 0);  // loading has not finished
    // The flag alone is set, without OnLoadingFinished, so the different cursor after the next
    // activation can come only from it.
    app.mLoadingFinished = true;
    app.OnDeactivated();
    app.OnActivated();
    EXPECT_EQ(app.mCursorKind, 11);
}

TEST_F(GameAppTest, SoundOffGivesASilentMusicInterface)
{
    TestGameApp& app = InitApp();
    ASSERT_NE(app.mMusicInterface, nullptr);
    // typeid on a reference to a polymorphic object gives its real type. Equality with the base
    // class therefore rules out a derived interface that plays music, which a dynamic_cast to the
    // base could not do.
    const Vrim::MusicInterface& music = *app.mMusicInterface;
    EXPECT_EQ(typeid(music), typeid(Vrim::MusicInterface));
}

TEST_F(GameAppTest, DestructionWritesTheProfileAndFreesTheSingletons)
{
    TestGameApp& app = InitApp();
    app.LoadingThreadWork();
    UserProfile* profile = UserProfile::GetInstance();
    ASSERT_TRUE(profile->CreateProfile("Ann"));
    ASSERT_TRUE(profile->SaveSlot(0));
    profile->mGold = 4321;  // only in memory until the profile is deleted
    // Taken while the profile still exists; it is gone when the file is read back.
    const std::string path = profile->GetSlotPath(0);
    // The play screen's helpers, which keep its images: the play screen deletes them.
    ArrowHelper::GetInstance();
    BrickHelper::GetInstance();
    Level::GetInstance();
    // The checks after this use PeekInstance, because GetInstance would make the singletons again
    // and hide that they had been freed.
    mApp.reset();

    EXPECT_EQ(ArrowHelper::PeekInstance(), nullptr);
    EXPECT_EQ(BrickHelper::PeekInstance(), nullptr);
    EXPECT_EQ(Level::PeekInstance(), nullptr);
    EXPECT_EQ(UserProfile::PeekInstance(), nullptr);
    EXPECT_EQ(CustomCursor::PeekInstance(), nullptr);
    EXPECT_EQ(CursorPointer::PeekInstance(), nullptr);
    EXPECT_EQ(MusicManager::PeekInstance(), nullptr);
    // A fresh object read from the disk. The slot was saved before the gold was set, so 4321 can
    // have reached the file only through the destruction.
    UserInfo saved;
    std::string reason;
    ASSERT_TRUE(saved.LoadFromFile(path, &reason)) << reason;
    EXPECT_EQ(saved.mGold, 4321);
}

TEST_F(GameAppTest, AFailedSaveIsToldInABoxBeforeTheMenuAndInTheGamesMessageWindowOnceItRuns)
{
    TestGameApp& app = InitApp();
    app.LoadingThreadWork();
    UserProfile* profile = UserProfile::GetInstance();
    ASSERT_TRUE(profile->CreateProfile("Ann"));
    // The slot's path is resolved to its name on disk, so that the fault is laid on the folder the
    // save really writes to.
    const std::string folder = fs::path(ResolveDiskName(profile->GetSlotPath(0))).parent_path().string();
    {
        // The fault lasts as long as this object, so the save after the block succeeds again.
        filefaults::FailAll full(folder, ENOSPC);
        EXPECT_FALSE(profile->SaveSlot(0));
    }
    ASSERT_EQ(app.mBoxes.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the caption.
    EXPECT_EQ(app.mBoxes[0].rfind("Not Saved: ", 0), 0u) << app.mBoxes[0];
    EXPECT_NE(app.mBoxes[0].find("Ann"), std::string::npos) << app.mBoxes[0];
    EXPECT_NE(app.mBoxes[0].find(std::strerror(ENOSPC)), std::string::npos) << app.mBoxes[0];
    EXPECT_TRUE(profile->SaveSlot(0));  // saved: a later failure is told again

    app.OnLoadingFinished();
    RunTitle(5);
    ASSERT_EQ(app.mTitleScreen, nullptr);
    std::string shown;
    int updates = 0;
    // SaveSlot waits for its message window while the application goes on updating, so the window
    // has to be answered from within an update. The empty check makes the hook answer once, and
    // setting mResult ends the wait.
    app.mOnUpdate = [&] {
        if (auto* window = dynamic_cast<InformWindow*>(app.FindDialog(300)); window && shown.empty()) {
            shown = window->mText;
            window->mResult = 0;
        }
        if (++updates == 5000)
            app.Shutdown();  // a window that never shows must not hang the test
    };
    {
        filefaults::FailAll full(folder, ENOSPC);
        // Returns only after the hook has answered the window or the guard has shut the
        // application down.
        EXPECT_FALSE(profile->SaveSlot(0));
    }
    // The hook refers to locals of this test, and the application outlives them until TearDown.
    app.mOnUpdate = nullptr;
    EXPECT_NE(shown.find("Ann"), std::string::npos) << shown;
    // The one box counted is that of the first failure, before the menu ran.
    EXPECT_EQ(std::count_if(app.mBoxes.begin(), app.mBoxes.end(),
                            [](const std::string& box) { return box.rfind("Not Saved: ", 0) == 0; }),
              1)
        << "the window, not a box, once the menu runs";
    EXPECT_LT(updates, 5000);
}

}  // namespace
