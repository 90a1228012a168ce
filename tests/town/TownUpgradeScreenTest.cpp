// The upgrade screen: entering, buying through the panel's buttons (profile resources, bought
// bits, the build effect's callbacks, the slide out and the refresh out of sight), the stage
// celebration, the keys, and the screens that follow.
#include <gtest/gtest.h>

#include <algorithm>

#include "TownScreenTestSupport.h"
#include "game/Callback.h"
#include "game/ui/Labels.h"
#include "town/TownBuildings.h"
#include "town/TownIds.h"
#include "town/screens/HintWindowLogic.h"
#include "town/screens/TownUpgradeScreen.h"
#include "town/screens/UpgradeScreenShell.h"
#include "town/screens/UpgradeScreenBinding.h"
#include "town/upgrade/UpgradeBindings.h"
#include "town/upgrade/UpgradePanel.h"
#include "town/upgrade/UpgradeSidePanel.h"
#include "field/panels/TopPanel.h"
#include "widgets/WidgetManager.h"

namespace {

using townscreentest::Log;

// A panel that slides in or out over a given number of ticks.
class PanelStandIn : public Vrim::Widget {
public:
    // A position of 0 is fully in view and mSlideTicks is fully away. With slide false the panel
    // jumps there at once; otherwise Update walks it there.
    void Slide(bool shown, bool slide)
    {
        mTarget = shown ? 0 : mSlideTicks;
        if (!slide)
            mPosition = mTarget;
    }
    // One step a tick towards the target, so a full slide from 10 to 0 takes 10 ticks, and a
    // reversal halfway starts from where the panel stands.
    void Update() override
    {
        if (mPosition < mTarget)
            mPosition += 1;
        else if (mPosition > mTarget)
            mPosition -= 1;
    }
    // True at the far end and nowhere else: a panel at 9 of 10 still counts as in view, which is
    // what holds back the screen's refresh.
    bool IsHidden() const { return mPosition == mSlideTicks; }

    int mSlideTicks = 10;
    int mPosition = 10;  // 0: shown
    int mTarget = 10;
};

class TownUpgradeScreenTest : public townscreentest::TownScreenBase {
protected:
    void SetUp() override
    {
        TownScreenBase::SetUp();
        AddFont("FONT_BOARD_TEXT");
        AddSound("SOUND_STAGE_COMPLETED", 50);
        // Each build sound gets its own number, 1 to 4, as its id, and the stage sound gets 50, so
        // Played can tell them apart.
        for (int i = 1; i <= 4; ++i)
            AddSound("SOUND_TOWN_BUILD" + std::to_string(i), i);
        mApp.SetStringProperty("stage_completed", "Stage completed");
        std::string xml = "<Town>";
        for (const char* name : kBuildingNames)
            xml += std::string("<Building id=\"") + name + "\"><Cost gold=\"30\" food=\"20\" supplies=\"10\"/></Building>";
        MakeTown(xml + "</Town>");
        AddProfileGold(1000);
        AddProfileFood(1000);
        AddProfileSupplies(1000);

        // The hooks are filled in before the state is created, because creating the screen is what
        // calls the two make hooks and so sets mListener, mPanel and mSide.
        UpgradeScreenShell& shell = GetUpgradeScreenShell();
        shell = UpgradeScreenShell();
        shell.makeUpgradePanel = [this](Vrim::ButtonListener* listener) {
            mListener = listener;
            mPanel = new PanelStandIn();
            return mPanel;
        };
        shell.makeSidePanel = [this](Vrim::ButtonListener*) {
            mSide = new PanelStandIn();
            return mSide;
        };
        // The top panel is a member of the fixture, not a new object like the other two, so it
        // outlives the states that TearDown resets.
        shell.topPanel = [this] { return &mTop; };
        // The cast holds because the make hooks above hand out nothing but PanelStandIn objects.
        shell.slideUpgradePanel = [](Vrim::Widget* panel, bool shown, bool slide) {
            static_cast<PanelStandIn*>(panel)->Slide(shown, slide);
        };
        shell.slideSidePanel = shell.slideUpgradePanel;
        shell.setTopPanelShown = [this](bool shown, bool slide) { mTop.Slide(shown, slide); };
        shell.isUpgradePanelHidden = [](Vrim::Widget* panel) { return static_cast<PanelStandIn*>(panel)->IsHidden(); };
        shell.isTopPanelNotFullyHidden = [this] { return !mTop.IsHidden(); };
        shell.refreshSlots = [this](Vrim::Widget*) { mLog.push_back("refresh stage " + std::to_string(GetTownStage())); };
        shell.reloadSlotInfo = [this](Vrim::Widget*) { mLog.push_back("reload info"); };
        shell.showSlotInfo = [this](Vrim::Widget*, int slot) { mLog.push_back("show slot " + std::to_string(slot)); };
        shell.hideSlotInfo = [this](Vrim::Widget*, bool fade) { mLog.push_back(fade ? "hide info fading" : "hide info"); };
        // No effect runs here. The two callbacks are kept, and a test invokes them when it wants
        // the building placed or finished; a later build replaces the pair.
        shell.startBuildGfx = [this](int id, baseCallback* onDone, baseCallback* onPlaced) {
            mLog.push_back("build gfx " + std::to_string(id));
            mOnDone.reset(onDone);
            mOnPlaced.reset(onPlaced);
        };
        shell.startPostBuildGfx = [this](int id) { mLog.push_back("dust " + std::to_string(id)); };

        mStates->RegisterState("GameScreen", new ProbeState(&mLog, "game", true));
        mStates->RegisterState("MenuScreen", new ProbeState(&mLog, "menu", true));
        CreateUpgradeScreenState(mStates.get(), "TownUpgradeScreen");
        mScreen = dynamic_cast<TownUpgradeScreen*>(mStates->FindState("TownUpgradeScreen"));
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use mScreen
        // without checking it.
        ASSERT_NE(mScreen, nullptr);
    }
    void TearDown() override
    {
        // The kept callbacks are released while the screen still exists, and the hooks, which
        // capture this fixture, are reset once the states are gone.
        mOnDone.reset();
        mOnPlaced.reset();
        mStates.reset();
        GetUpgradeScreenShell() = UpgradeScreenShell();
        TownScreenBase::TearDown();
    }
    // Thirty ticks are more than the 10 a slide takes, so the panels stand fully in view, and the
    // cleared log holds just what the test does next.
    void Enter()
    {
        mStates->ChangeState(mScreen);
        Tick(30);
        mLog.clear();
    }
    // Marks the ids 0 to below - 1 as bought. With five buildings to a stage, BuyAll(5) leaves the
    // profile at the start of stage 1.
    void BuyAll(int below)
    {
        for (int id = 0; id < below; ++id)
            SetBuildingBought(id);
    }
    bool Played(int soundId) const
    {
        return std::count(mApp.mSoundsPlayed.begin(), mApp.mSoundsPlayed.end(), soundId) > 0;
    }

    TownUpgradeScreen* mScreen = nullptr;
    Vrim::ButtonListener* mListener = nullptr;
    PanelStandIn* mPanel = nullptr;
    PanelStandIn* mSide = nullptr;
    PanelStandIn mTop;
    std::unique_ptr<baseCallback> mOnDone;
    std::unique_ptr<baseCallback> mOnPlaced;
};

TEST_F(TownUpgradeScreenTest, ChildrenInOrderAndEnteringSlidesEverythingInFromHidden)
{
    ASSERT_EQ(mListener, mScreen);
    std::vector<Vrim::Widget*> children(mScreen->mChildren.begin(), mScreen->mChildren.end());
    EXPECT_EQ(children, (std::vector<Vrim::Widget*>{mPanel, mSide, &mTop, mScreen->mLabel}));
    EXPECT_EQ(mScreen->mLabel->mVisibility.mCurrent, 0.0f);

    // Two panels are moved off their starting place, so finding them at 10 below shows that
    // entering resets them and does not merely leave them alone.
    mPanel->mPosition = mTop.mPosition = 3;  // wherever they were left
    SetBuildingBought(BUILDING_GARDEN);
    mStates->ChangeState(mScreen);
    EXPECT_TRUE(mScreen->mHasFocus);
    EXPECT_TRUE(Town::GetInstance()->mBuildings.size() > 0);
    EXPECT_TRUE(BuildingsFactory::GetInstance()->GetById(BUILDING_GARDEN)->IsBuilt());  // synced
    EXPECT_EQ(mLog, (Log{"refresh stage 0"}));
    for (PanelStandIn* p : {mPanel, mSide, &mTop}) {
        EXPECT_EQ(p->mPosition, 10);  // put hidden at once
        EXPECT_EQ(p->mTarget, 0);     // and sliding in
    }
    EXPECT_TRUE(mScreen->mPanelsShown);
    EXPECT_FALSE(mScreen->mRefreshPending);
}

TEST_F(TownUpgradeScreenTest, BuyingChargesTheProfileAndRefreshesOnlyOutOfSight)
{
    BuyAll(5);  // stage 1
    Enter();
    // In stage 1 the slot 2 stands for building 1 x 5 + 2 = 7. Its cost of 30, 20 and 10 comes off
    // the 1000 of each resource.
    mListener->ButtonClicked(TownUpgradeScreen::FirstBuyButton + 2);
    EXPECT_TRUE(IsBuildingBought(7));
    EXPECT_EQ(GetProfileGold(), 970);
    EXPECT_EQ(GetProfileFood(), 980);
    EXPECT_EQ(GetProfileSupplies(), 990);
    EXPECT_EQ(mLog, (Log{"build gfx 7", "reload info"}));
    EXPECT_FALSE(mScreen->mPanelsShown);
    EXPECT_TRUE(mScreen->mRefreshPending);
    EXPECT_EQ(mScreen->GfxManager::Count(), 0u);  // no stage completed

    // A second click before the refresh is not charged again.
    mListener->ButtonClicked(TownUpgradeScreen::FirstBuyButton + 3);
    // Slot 3 would be building 8. The pending refresh blocks the click, so neither the bought bit
    // nor the gold changes.
    EXPECT_FALSE(IsBuildingBought(8));
    EXPECT_EQ(GetProfileGold(), 970);

    mLog.clear();
    Tick(10);  // the panels move after the screen within a tick
    EXPECT_EQ(mLog, Log{});  // still sliding away
    // On the tenth tick the screen still saw the panels at 9, as they reach 10 after it has
    // looked. The eleventh tick is the first on which it finds them hidden and refreshes.
    Tick(1);
    EXPECT_EQ(mLog, (Log{"refresh stage 1"}));
    EXPECT_FALSE(mScreen->mRefreshPending);
    EXPECT_EQ(mScreen->mLabel->mVisibility.mTarget, 1.0f);  // away: click to continue

    // The build effect's callbacks: dust and a build sound when placed, built when done.
    BaseTownBuilding* building = BuildingsFactory::GetInstance()->GetById(7);
    EXPECT_FALSE(building->IsBuilt());
    // Placing and finishing are separate steps: the first brings dust and sound, and the building
    // counts as built after the second.
    mOnPlaced->Invoke();
    EXPECT_EQ(mLog.back(), "dust 7");
    // The test accepts whichever of the four build sounds was played.
    EXPECT_TRUE(Played(1) || Played(2) || Played(3) || Played(4));
    mOnDone->Invoke();
    EXPECT_TRUE(building->IsBuilt());
}

TEST_F(TownUpgradeScreenTest, ClicksOnTheTownFlipThePanelsThroughTheFourStates)
{
    Enter();
    Click(400, 300);
    EXPECT_FALSE(mScreen->mPanelsShown);  // offering -> away
    Tick(12);
    EXPECT_EQ(mPanel->mPosition, 10);
    Click(400, 300);
    EXPECT_TRUE(mScreen->mPanelsShown);  // away -> offering
    Tick(12);
    EXPECT_EQ(mPanel->mPosition, 0);

    mListener->ButtonClicked(TownUpgradeScreen::FirstBuyButton);  // offering -> watching
    // The click comes before any tick, so the panels are wanted back while the slots still show
    // the old state. They have to finish sliding out before they may return.
    Click(400, 300);  // watching -> returning
    EXPECT_TRUE(mScreen->mPanelsShown);
    EXPECT_TRUE(mScreen->mRefreshPending);
    Tick(3);
    EXPECT_GT(mPanel->mPosition, 0);  // still sliding out
    // That makes 11 ticks since the purchase: 10 to slide out and one for the screen to notice,
    // refresh the slots and turn the panels round.
    Tick(8);
    EXPECT_FALSE(mScreen->mRefreshPending);  // refreshed out of sight: offering again
    Tick(12);
    EXPECT_EQ(mPanel->mPosition, 0);
}

TEST_F(TownUpgradeScreenTest, FifthBuildingOfAStageIsCelebratedAfterOneAndAHalfSeconds)
{
    BuyAll(4);
    Enter();
    // Four buildings are owned, so slot 4 of stage 0 buys the fifth, id 4, and the stage moves
    // from 0 to 1.
    mListener->ButtonClicked(TownUpgradeScreen::FirstBuyButton + 4);
    EXPECT_EQ(GetTownStage(), 1);
    EXPECT_EQ(mScreen->GfxManager::Count(), 1u);  // the delay
    // The sound is bracketed, still silent after 149 ticks and played by 152, which leaves a
    // little room around the 150 ticks of the delay.
    Tick(149);
    EXPECT_FALSE(Played(50));
    Tick(3);
    EXPECT_TRUE(Played(50));
    EXPECT_GE(mScreen->GfxManager::Count(), 1u);
    // The refresh is searched for in the log, since the purchase has written other lines around
    // it.
    EXPECT_NE(std::find(mLog.begin(), mLog.end(), "refresh stage 1"), mLog.end());
}

TEST_F(TownUpgradeScreenTest, LeavingBeforeTheDelayDropsTheCelebrationAndBuildsTheBuilding)
{
    BuyAll(4);
    Enter();
    mListener->ButtonClicked(TownUpgradeScreen::FirstBuyButton + 4);
    // Enter leaves the screen while the delay is still waiting among its effects.
    mScreen->KeyDown(13);
    Tick(40);
    EXPECT_EQ(Top(), mStates->FindState("GameScreen"));
    EXPECT_EQ(mScreen->GfxManager::Count(), 0u);
    // Runs well past the point where the delay would have ended, to show that it was dropped and
    // not just postponed.
    Tick(200);
    EXPECT_FALSE(Played(50));
    // The test has not invoked mOnDone, so it is leaving the screen that finished the building.
    EXPECT_TRUE(BuildingsFactory::GetInstance()->GetById(4)->IsBuilt());
}

TEST_F(TownUpgradeScreenTest, LastBuildingOfAllHasNoStageCelebration)
{
    // The ids 0 to 28 are owned, which is stage 5 with one building left. Slot 4 is then 5 x 5 + 4
    // = 29.
    BuyAll(29);
    Enter();
    EXPECT_EQ(GetTownStage(), 5);
    mListener->ButtonClicked(TownUpgradeScreen::FirstBuyButton + 4);
    EXPECT_TRUE(IsBuildingBought(BUILDING_AIRSHIP));
    EXPECT_EQ(mLog.front(), "build gfx 29");
    // This purchase also fills a stage of five, yet no delay is queued.
    EXPECT_EQ(mScreen->GfxManager::Count(), 0u);
}

TEST_F(TownUpgradeScreenTest, ContinueEnterAndBackLeadToTheirScreens)
{
    struct Case {
        const char* what;
        std::function<void(TownUpgradeScreen*)> act;
        const char* next;
    };
    const Case cases[] = {
        {"continue", [](TownUpgradeScreen* s) { s->ButtonClicked(TownUpgradeScreen::ContinueButton); }, "GameScreen"},
        {"enter", [](TownUpgradeScreen* s) { s->KeyDown(13); }, "GameScreen"},
        {"back", [](TownUpgradeScreen* s) { s->ButtonClicked(TownUpgradeScreen::BackButton); }, "MenuScreen"},
    };
    // Each round enters again from the screen the last one ended on, so the cases also cover
    // coming back to the upgrade screen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Enter();
        c.act(mScreen);
        // The call itself does not change the screen. The next one is on top after the ticks that
        // follow.
        EXPECT_EQ(Top(), mScreen);
        Tick(40);
        EXPECT_EQ(Top(), mStates->FindState(c.next));
    }
    Enter();
    // Escape, key code 27, has no effect here: the upgrade screen is still on top 40 ticks later.
    mScreen->KeyDown(27);
    Tick(40);
    EXPECT_EQ(Top(), mScreen);
}

TEST_F(TownUpgradeScreenTest, CheatKeysOnlyWithTheSetting)
{
    Enter();
    mScreen->KeyChar('q');
    EXPECT_EQ(GetProfileGold(), 1000);
    EXPECT_EQ(mLog, Log{});

    mApp.SetBoolProperty("cheat_keys", true);
    struct Case {
        char key;
        int gold, food, supplies;
    };
    // The rows build on each other in one profile: q adds 200 gold, w 200 food and e 200 supplies,
    // so their order matters. The last key leaves the resources as they are but still refreshes
    // the slots.
    for (const Case& c : {Case{'q', 1200, 1000, 1000}, Case{'w', 1200, 1200, 1000}, Case{'e', 1200, 1200, 1200},
                          Case{'x', 1200, 1200, 1200}}) {
        mLog.clear();
        mScreen->KeyChar(c.key);
        EXPECT_EQ(GetProfileGold(), c.gold) << c.key;
        EXPECT_EQ(GetProfileFood(), c.food) << c.key;
        EXPECT_EQ(GetProfileSupplies(), c.supplies) << c.key;
        EXPECT_EQ(mLog, (Log{"refresh stage 0"})) << c.key;  // even with the panels in view
    }
}

TEST_F(TownUpgradeScreenTest, HoveringABuyButtonShowsItsSlot)
{
    Enter();
    mListener->ButtonHoverEnter(TownUpgradeScreen::FirstBuyButton + 3);
    mListener->ButtonHoverLeave(TownUpgradeScreen::FirstBuyButton + 3);
    // The continue and back buttons belong to no slot, so hovering them adds nothing to the log.
    mListener->ButtonHoverEnter(TownUpgradeScreen::ContinueButton);
    mListener->ButtonHoverLeave(TownUpgradeScreen::BackButton);
    EXPECT_EQ(mLog, (Log{"show slot 3", "hide info fading"}));
}

TEST_F(TownUpgradeScreenTest, WithoutPanelsOrEffectsABuildingArrivesAtOnce)
{
    mStates.reset();
    mStates = std::make_unique<GameStateManager>();
    // The empty shell has no panels and no build effect, so the screen has to manage without each
    // of its hooks.
    GetUpgradeScreenShell() = UpgradeScreenShell();
    mStates->RegisterState("GameScreen", new ProbeState(&mLog, "game", true));
    CreateUpgradeScreenState(mStates.get(), "TownUpgradeScreen");
    auto* bare = dynamic_cast<TownUpgradeScreen*>(mStates->FindState("TownUpgradeScreen"));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->mUpgradePanel, nullptr);
    mStates->ChangeState(bare);
    Tick(5);
    // Slot 1 of stage 0 is the garden. With no effect to report back, it is built within the
    // click.
    bare->ButtonClicked(TownUpgradeScreen::FirstBuyButton + 1);
    EXPECT_TRUE(BuildingsFactory::GetInstance()->GetById(BUILDING_GARDEN)->IsBuilt());
    // There is no panel to wait for, so a single tick is enough for the pending refresh.
    Tick(1);
    EXPECT_FALSE(bare->mRefreshPending);
}

}  // namespace

namespace {

TEST_F(TownUpgradeScreenTest, BoundToTheRealPanelsBuyingSlidesThemAwayAndBack)
{
    mStates.reset();
    mStates = std::make_unique<GameStateManager>();
    GetUpgradeScreenShell() = UpgradeScreenShell();
    AddImage("UPGRADE_PANEL_BACKGROUND", 800, 150);
    // Both bindings fill the empty shell before the state is created, since the screen takes its
    // panels from the hooks at that point.
    BindUpgradePanels();
    BindUpgradeScreenTopPanel();
    mStates->RegisterState("GameScreen", new ProbeState(&mLog, "game", true));
    CreateUpgradeScreenState(mStates.get(), "TownUpgradeScreen");
    auto* screen = dynamic_cast<TownUpgradeScreen*>(mStates->FindState("TownUpgradeScreen"));
    ASSERT_NE(screen, nullptr);
    auto* panel = dynamic_cast<UpgradePanel*>(screen->mUpgradePanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(dynamic_cast<UpgradeSidePanel*>(screen->mSidePanel), nullptr);
    EXPECT_EQ(screen->mTopPanel, TopPanel::GetInstance());
    mStates->ChangeState(screen);
    Tick(200);
    EXPECT_FALSE(panel->IsHidden());
    screen->ButtonClicked(TownUpgradeScreen::FirstBuyButton);
    EXPECT_TRUE(IsBuildingBought(0));
    // Long enough for the real panels to slide out and for the refresh to follow, after which they
    // stay away until a click.
    Tick(300);
    EXPECT_FALSE(screen->mRefreshPending);
    EXPECT_TRUE(panel->IsHidden());  // away: the player watches the town
    Click(400, 100);
    Tick(300);
    EXPECT_FALSE(panel->IsHidden());
    // The screen holds a pointer to the shared top panel, so the states go before that panel is
    // deleted.
    mStates.reset();
    TopPanel::DeleteInstance();
}

}  // namespace
