// The upgrade panel: the five slots of the current stage take their looks from the profile's
// resources against each building's costs, the flier circles the first affordable slot or the
// continue button, and the panel slides between the bottom edge and its shown place.
#include "game/Callback.h"
#include "game/UserProfile.h"
#include "game/particles/RoundFly.h"
#include "game/ui/UiShell.h"
#include "town/TownBuildings.h"
#include "widgets/WidgetManager.h"
#include "town/upgrade/TownUpgradeButton.h"
#include "town/upgrade/UpgradePanel.h"
#include "TownTestSupport.h"

namespace {

// Runs an UpgradePanel against a small town and the real profile. A test sets resources or bought
// bits, calls RefreshSlots, and reads the looks of the buttons and which flier is active. Sliding
// and hovering are driven by hand through UpdatePartial and UpdateHover, with the pointer position
// written into a widget manager made for the test. The images must be registered before a panel is
// built, because it takes its height from its background.
class UpgradePanelTest : public towntest::TownTest {
protected:
    void SetUp() override
    {
        TownTest::SetUp();
        sThis = this;
        AddImage("UPGRADE_PANEL_BACKGROUND", 800, 200, 0xFF202020u);
        AddImage("UPGRADE_PANEL_SLOT", 128, 150, 0xFF404040u);
        AddImage("UPGRADE_BUTTON_BUY", 100, 30, 0xFF00FF00u);
        AddImage("UPGRADE_BUTTON_BOUGHT", 100, 30, 0xFF0000FFu);
        AddImage("UPGRADE_BUTTON_NOT", 100, 30, 0xFFFF0000u);
        AddImage("UPGRADE_BUTTON_CONTINUE", 120, 60, 0xFFFFFFFFu);
        AddImage("IMG_PREVIEW", 20, 20, 0xFFFFFFFFu);
        gUiShell = UiShellServices();
        gUiShell.getImageById = [](const std::string& id) -> Vrim::Image* { return sThis->Find(id); };
        gUiShell.playSoundById = [](const std::string& id) { sThis->mSounds.push_back(id); };
        gUiShell.widgetManager = []() { return sThis->mManager.get(); };
        mManager = std::make_unique<Vrim::WidgetManager>(&mApp);
        UserProfile::DeleteInstance();
        // Isolated from the hooks: the panel reads the profile itself.
        GetTownShell().isBuildingBought = nullptr;
    }
    void TearDown() override
    {
        // The profile is deleted before and after each test, so bought bits and resources do not
        // carry over.
        UserProfile::DeleteInstance();
        gUiShell = UiShellServices();
        mManager.reset();
        sThis = nullptr;
        TownTest::TearDown();
    }
    Vrim::Image* Find(const std::string& id)
    {
        auto found = mImages.find(id);
        return found == mImages.end() ? nullptr : found->second.get();
    }
    // Stage 1: buildings 5 to 9, each costing 100 gold, 50 food and 20 supplies but the last.
    void MakeStageOneTown()
    {
        std::string xml = "<Town>";
        for (const char* name : {"architect", "elf_tree", "watermill", "bridge", "dwarf"})
            xml += std::string("<Building id=\"") + name +
                   "\"><ImagePreview id=\"IMG_PREVIEW\"/><Cost gold=\"100\" food=\"50\" supplies=\"20\"/></Building>";
        MakeTown(xml + "</Town>");
        UserProfile* profile = UserProfile::GetInstance();
        // Buying the ids 0 to 4 completes stage 0, which is what makes the panel show buildings 5
        // to 9.
        for (int id = 0; id < 5; ++id)
            SetBuildingBought(id);
        // Bit 6 is slot 1 of stage 1, as 5 + 1 = 6. That slot must look bought whatever the
        // resources are.
        profile->mBoughtBuildings |= 1u << 6;  // elf tree bought too
    }
    static const char* Look(TownUpgradeButton* button)
    {
        // Bought is tested first, because a bought button is locked too and would otherwise read
        // as not affordable.
        if (button->IsBought())
            return "bought";
        return button->mLocked ? "not" : "buy";
    }

    std::unique_ptr<Vrim::WidgetManager> mManager;
    std::vector<std::string> mSounds;
    static inline UpgradePanelTest* sThis = nullptr;
};

TEST_F(UpgradePanelTest, SlotLooksFollowCostsAgainstTheProfile)
{
    MakeStageOneTown();
    ASSERT_EQ(GetTownStage(), 1);
    const struct {
        int gold, food, supplies;
        const char* looks[5];
        bool slotFlier;
        int flierX;  // first affordable slot x 135 + 55
    } cases[] = {
        {100, 50, 20, {"buy", "bought", "buy", "buy", "buy"}, true, 55},  // exactly the cost is enough
        {99, 50, 20, {"not", "bought", "not", "not", "not"}, false, 0},
        {100, 49, 20, {"not", "bought", "not", "not", "not"}, false, 0},
        {100, 50, 19, {"not", "bought", "not", "not", "not"}, false, 0},
        {1000, 1000, 1000, {"buy", "bought", "buy", "buy", "buy"}, true, 55},
    };
    UpgradePanel panel(nullptr);
    // One panel serves every row, so each refresh has to undo the looks and fliers left by the row
    // before.
    for (const auto& c : cases) {
        UserProfile* profile = UserProfile::GetInstance();
        profile->mGold = c.gold;
        profile->mFood = c.food;
        profile->mSupplies = c.supplies;
        panel.RefreshSlots();
        for (int s = 0; s < 5; ++s) {
            EXPECT_STREQ(Look(panel.mSlots[s]->mBuyButton), c.looks[s]) << c.gold << " " << c.food << " slot " << s;
            EXPECT_EQ(panel.mSlots[s]->mPreviewImage, Find("IMG_PREVIEW"));
        }
        EXPECT_EQ(panel.mSlotFlier->mActive, c.slotFlier) << c.gold;
        // One flier or the other is active: the continue button gets its own when no slot can be
        // bought.
        EXPECT_EQ(panel.mContinueFlier->mActive, !c.slotFlier) << c.gold;
        if (c.slotFlier) {
            EXPECT_FLOAT_EQ(panel.mSlotFlier->mCenterX, float(c.flierX));
        }
        // Slot 3 in stage 1 is building 1 x 5 + 3 = 8.
        EXPECT_EQ(UpgradePanel::SlotToBuilding(3), 8);
    }
}

TEST_F(UpgradePanelTest, SlotInformationForAnyButABoughtSlot)
{
    MakeStageOneTown();
    UpgradePanel panel(nullptr);
    panel.RefreshSlots();  // no resources: slot 1 bought, the others not enough
    // Slot 1 is bought, so the request is ignored and the selection keeps its starting value of
    // -1.
    panel.ShowSlotInfo(1);
    EXPECT_FALSE(panel.mInfoShown);
    EXPECT_EQ(panel.mSelectedBuilding, -1);
    panel.ShowSlotInfo(3);
    EXPECT_TRUE(panel.mInfoShown);
    EXPECT_EQ(panel.mSelectedBuilding, 8);
    panel.SlideTo(false, true);
    EXPECT_FALSE(panel.mInfoShown);
    // Sliding away hides the information but leaves the selected building as it was.
    EXPECT_EQ(panel.mSelectedBuilding, 8);
}

TEST_F(UpgradePanelTest, TheFlierCirclesTheFirstAffordableSlot)
{
    MakeStageOneTown();
    BaseTownBuilding* architect = Building(5);
    // The raised cost puts slot 0 out of reach of 100 gold, and slot 1 is already bought. That
    // leaves slot 2 as the first affordable one, with the flier centred at 2 x 135 + 55 = 325.
    architect->mCostGold = 500;
    UserProfile::GetInstance()->mGold = 100;
    UserProfile::GetInstance()->mFood = 50;
    UserProfile::GetInstance()->mSupplies = 20;
    UpgradePanel panel(nullptr);
    panel.RefreshSlots();
    EXPECT_STREQ(Look(panel.mSlots[0]->mBuyButton), "not");
    EXPECT_TRUE(panel.mSlotFlier->mActive);
    EXPECT_FLOAT_EQ(panel.mSlotFlier->mCenterX, float(2 * 135 + 55));
    EXPECT_FLOAT_EQ(panel.mSlotFlier->mCenterY, 128.0f);
}

TEST_F(UpgradePanelTest, SlidesBetweenTheBottomEdgeAndItsShownPlace)
{
    MakeTown("<Town/>");
    UpgradePanel panel(nullptr);
    EXPECT_FALSE(panel.mMouseVisible);
    EXPECT_EQ(panel.mHeight, 200);
    EXPECT_TRUE(panel.IsHidden());
    int called = 0;
    struct Counter {
        int* n;
        void Hit() { ++*n; }
    } counter{&called};
    panel.SlideTo(true, true, MakeCallback(&counter, &Counter::Hit));
    // The panel stops counting as hidden as soon as the slide is asked for, before it has moved at
    // all.
    EXPECT_FALSE(panel.IsHidden());
    int ticks = 0;
    // The tick limit keeps the test from hanging if the callback is not called.
    while (called == 0 && ticks < 200) {
        panel.UpdatePartial(1.0f);
        ++ticks;
    }
    // 66 ticks cover 198 pixels, so a 67th is needed for the last two. The panel then rests at 600
    // - 200 = 400.
    EXPECT_EQ(ticks, 67);  // 200 pixels at 3 a tick
    EXPECT_EQ(panel.mY, 400);
    EXPECT_EQ(panel.mSlots[2]->mPanelY, 400);
    panel.UpdatePartial(1.0f);
    // A further update after arrival does not call the callback again.
    EXPECT_EQ(called, 1);
    panel.SlideTo(false, false);
    EXPECT_TRUE(panel.IsHidden());
}

TEST_F(UpgradePanelTest, SlotHoverAreaAndItsEnterSound)
{
    MakeTown("<Town/>");
    UpgradePanel panel(nullptr);
    panel.SlideTo(true, false);
    panel.UpdatePartial(1.0f);
    ASSERT_EQ(panel.mY, 400);
    // With the panel at 400, the slot spans x from 135 to 135 + 128 = 263 and y from 419 to 419 +
    // 150 = 569. The points test both sides of these edges.
    UpgradePanelSlot* slot = panel.mSlots[1];  // at (135, 19), the slot image 128 x 150
    const struct {
        int x, y;
        bool hovered;
    } points[] = {{134, 419, false}, {135, 419, true},  {263, 569, true},
                  {264, 500, false}, {200, 570, false}, {200, 418, false}};  // 129 x 151, edges in
    for (const auto& p : points) {
        mManager->mLastMouseX = p.x;
        mManager->mLastMouseY = p.y;
        slot->UpdateHover();
        EXPECT_EQ(slot->mHovered, p.hovered) << p.x << "," << p.y;
        // The highlight is put out by hand so that each point starts without a glow left from the
        // one before.
        slot->mHighlight.mCurrent = 0.0f;
    }
    mSounds.clear();
    // Entering plays once; leaving and coming back while the highlight still shows plays nothing.
    mManager->mLastMouseX = 200;
    mManager->mLastMouseY = 450;
    slot->UpdateHover();
    // This update lets the highlight begin to show, and the one after leaving fades it by a single
    // step. It is therefore still lit when the pointer returns, which keeps the second entry
    // silent.
    slot->UpdatePartial(1.0f);
    slot->UpdateHover();
    mManager->mLastMouseX = 0;
    slot->UpdateHover();
    slot->UpdatePartial(1.0f);
    mManager->mLastMouseX = 200;
    slot->UpdateHover();
    EXPECT_EQ(mSounds, std::vector<std::string>{"SOUND_UPGRADE_SLOT_ENTER"});
}

}  // namespace
