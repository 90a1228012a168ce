// The people bonus: the counters of one level and of one tick, each person granted once his
// thresholds are reached while his building stands, what a grant takes from the counters, and
// one window at a time.
#include "PanelTestSupport.h"
#include "field/FieldShell.h"
#include "field/panels/FieldPanels.h"
#include "town/TownIds.h"
#include "town/TownMan.h"

using namespace paneltest;

namespace {

// Stands in for the window side of the helper: a grant is noted by person id instead of opening a
// window, and the test decides whether a window counts as shown.
class RecordingPeople : public BonusManHelper {
public:
    bool IsPeopleWindowShown() const override { return windowShown; }
    // windowShown is left alone here, so a single Update can grant several people in a row; a test
    // that wants the blocking sets the flag itself.
    void OpenPeopleWindow(int man) override { granted.push_back(man); }
    bool windowShown = false;
    std::vector<int> granted;
};

class BonusManHelperTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Constructing the helper also makes it the instance that the bound field hooks feed,
        // which the last test relies on.
        mPeople = new RecordingPeople();
    }
    void TearDown() override
    {
        UnbindFieldPanels();
        PanelTest::TearDown();
    }
    // The town file gives nobody a threshold here; each test gives its own.
    TownMan& Man(int id) { return *TownManFactory::GetInstance()->GetById(id); }
    RecordingPeople* mPeople;
};

}  // namespace

TEST_F(BonusManHelperTest, ChainLengthCountsOnlyInItsTickAndOnlyWithTheBuilding)
{
    Man(TOWNMAN_DWARF).mChainLength = 8;
    // A chain of 9 would pass the threshold of 8, but Update drops the tick's chain even when
    // nobody can be granted. The level's brick count keeps the 9.
    mPeople->AddChain(9);
    mPeople->Update();  // the building is not bought: the chain is forgotten
    EXPECT_TRUE(mPeople->granted.empty());
    EXPECT_EQ(mPeople->mChainThisTick, 0u);
    EXPECT_EQ(mPeople->mBricks, 9u);

    SetBuildingBought(BUILDING_DWARF);
    // The building stands now, yet the earlier chain is gone, so this Update has nothing to grant
    // from.
    mPeople->Update();
    EXPECT_TRUE(mPeople->granted.empty());
    mPeople->AddChain(7);
    mPeople->Update();
    EXPECT_TRUE(mPeople->granted.empty());
    mPeople->AddChain(8);
    mPeople->Update();
    EXPECT_EQ(mPeople->granted, std::vector<int>{TOWNMAN_DWARF});
    EXPECT_TRUE(IsPeopleBonusGiven(TOWNMAN_DWARF));
    // 12 passes the threshold again; the grant already recorded for the dwarf is what stops a
    // second one.
    mPeople->AddChain(12);
    mPeople->Update();
    EXPECT_EQ(mPeople->granted.size(), 1u);  // once
}

TEST_F(BonusManHelperTest, LevelGoldIsSpentByTheGrant)
{
    Man(TOWNMAN_BAKER).mLevelGold = 500;
    SetBuildingBought(BUILDING_BAKEHOUSE);
    mPeople->AddGold(300);
    mPeople->AddFood(40);
    mPeople->Update();
    EXPECT_TRUE(mPeople->granted.empty());
    // 300 was short of 500. Now 300 + 250 = 550 reaches it, and the grant takes the threshold
    // rather than the whole counter: 550 - 500 = 50 remains.
    mPeople->AddGold(250);
    mPeople->Update();
    EXPECT_EQ(mPeople->granted, std::vector<int>{TOWNMAN_BAKER});
    EXPECT_EQ(mPeople->mGold, 50u);
    EXPECT_EQ(mPeople->mFood, 40u);  // only the reached thresholds are spent

    mPeople->Reset();
    EXPECT_EQ(mPeople->mGold, 0u);
    EXPECT_EQ(mPeople->mFood, 0u);
}

TEST_F(BonusManHelperTest, EachCounterMeetsItsThreshold)
{
    struct Case {
        const char* name;
        // A pointer to member lets one loop body set a different threshold of the same person in
        // each case.
        int32_t TownMan::*threshold;
        std::function<void(BonusManHelper&)> earn;  // reaches a threshold of 5
        std::function<void(BonusManHelper&)> shortOf;
    };
    // The amounts tell apart what is counted. Cells add up over chains (3 + 2), supplies of 6 show
    // that passing 5 is enough, and combos count calls, so four combos of length 9 are still short
    // while five of length 2 are not. Combo length looks at the value of the combo itself.
    const Case cases[] = {
        {"cells", &TownMan::mLevelCells, [](BonusManHelper& b) { b.AddChain(3); b.AddChain(2); },
         [](BonusManHelper& b) { b.AddChain(4); }},
        {"gold", &TownMan::mLevelGold, [](BonusManHelper& b) { b.AddGold(5); }, [](BonusManHelper& b) { b.AddGold(4); }},
        {"food", &TownMan::mLevelFood, [](BonusManHelper& b) { b.AddFood(5); }, [](BonusManHelper& b) { b.AddFood(4); }},
        {"supplies", &TownMan::mLevelSupplies, [](BonusManHelper& b) { b.AddSupplies(6); },
         [](BonusManHelper& b) { b.AddSupplies(4); }},
        {"combos", &TownMan::mLevelCombos, [](BonusManHelper& b) { for (int i = 0; i < 5; ++i) b.AddCombo(2); },
         [](BonusManHelper& b) { for (int i = 0; i < 4; ++i) b.AddCombo(9); }},
        {"combo length", &TownMan::mComboLength, [](BonusManHelper& b) { b.AddCombo(5); },
         [](BonusManHelper& b) { b.AddCombo(4); }},
    };
    for (const Case& c : cases) {
        // Purchases, grants, counters and thresholds must all start afresh, or the elf would count
        // as granted after the first case. The loop works on its own helper from here on, not on
        // the fixture's mPeople.
        UserProfile::DeleteInstance();
        BonusManHelper::DeleteInstance();
        delete TownManFactory::PeekInstance();
        auto* people = new RecordingPeople();
        Man(TOWNMAN_ELF).*c.threshold = 5;
        SetBuildingBought(BUILDING_ELF_TREE);
        c.shortOf(*people);
        people->Update();
        EXPECT_TRUE(people->granted.empty()) << c.name;
        // Clears the short amount, so that earn has to reach 5 by itself; without it 4 gold and 5
        // gold would add up to 9.
        people->Reset();
        c.earn(*people);
        people->Update();
        EXPECT_EQ(people->granted, std::vector<int>{TOWNMAN_ELF}) << c.name;
    }
}

TEST_F(BonusManHelperTest, SeveralThresholdsMustAllBeMet)
{
    Man(TOWNMAN_GUARD).mLevelGold = 100;
    Man(TOWNMAN_GUARD).mChainLength = 6;
    SetBuildingBought(BUILDING_GUARD_TOWER);
    mPeople->AddChain(6);
    mPeople->Update();
    EXPECT_TRUE(mPeople->granted.empty());  // the chain alone is not enough
    // The gold stays in its counter from tick to tick, but the chain of 6 went with the previous
    // Update. Both conditions hold together when the chain of 7 arrives.
    mPeople->AddGold(100);
    mPeople->Update();
    EXPECT_TRUE(mPeople->granted.empty());  // nor the gold without a chain in this tick
    mPeople->AddChain(7);
    mPeople->Update();
    EXPECT_EQ(mPeople->granted, std::vector<int>{TOWNMAN_GUARD});
    EXPECT_EQ(mPeople->mGold, 0u);
}

TEST_F(BonusManHelperTest, NobodyWithoutThresholdsAndPairsInTableOrder)
{
    // Every building is bought, so the missing thresholds are the one reason left for granting
    // nobody.
    for (int id = 0; id < kBuildingCount; ++id)
        SetBuildingBought(id);
    mPeople->AddGold(100000);
    mPeople->AddChain(100);
    mPeople->Update();
    EXPECT_TRUE(mPeople->granted.empty());

    // The girl and the sharman share the fountain; the girl comes first, the baker after both.
    Man(TOWNMAN_BAKER).mLevelFood = 1;
    Man(TOWNMAN_SHARMAN).mLevelFood = 1;
    Man(TOWNMAN_GIRL).mLevelFood = 1;
    // Three food pays for three thresholds of 1, going 3, 2, 1, 0 within one Update. The
    // thresholds were set in another order than the grants come, so the order is the helper's own.
    mPeople->AddFood(3);
    mPeople->Update();
    EXPECT_EQ(mPeople->granted, (std::vector<int>{TOWNMAN_GIRL, TOWNMAN_SHARMAN, TOWNMAN_BAKER}));
    EXPECT_EQ(mPeople->mFood, 0u);
}

TEST_F(BonusManHelperTest, AnOpenWindowHoldsThePersonAndWhatHeEarned)
{
    Man(TOWNMAN_ARCHITECT).mLevelSupplies = 50;
    SetBuildingBought(BUILDING_ARCHITECT);
    mPeople->AddSupplies(60);
    mPeople->windowShown = true;
    // With a window up the grant is put off, not lost: the 60 supplies stay and the person is not
    // marked. The next Update without a window grants him and leaves 60 - 50 = 10.
    mPeople->Update();
    EXPECT_TRUE(mPeople->granted.empty());
    EXPECT_FALSE(IsPeopleBonusGiven(TOWNMAN_ARCHITECT));
    EXPECT_EQ(mPeople->mSupplies, 60u);
    mPeople->windowShown = false;
    mPeople->Update();
    EXPECT_EQ(mPeople->granted, std::vector<int>{TOWNMAN_ARCHITECT});
    EXPECT_EQ(mPeople->mSupplies, 10u);
}

TEST_F(BonusManHelperTest, TheFieldFeedsTheCountersOnceBound)
{
    BindFieldPanels();
    gFieldShell.peopleAddGold(7);
    gFieldShell.peopleAddFood(8);
    gFieldShell.peopleAddSupplies(9);
    gFieldShell.peopleAddChain(4);
    gFieldShell.peopleAddCombo(3);
    EXPECT_EQ(mPeople->mGold, 7u);
    EXPECT_EQ(mPeople->mFood, 8u);
    EXPECT_EQ(mPeople->mSupplies, 9u);
    EXPECT_EQ(mPeople->mBricks, 4u);
    EXPECT_EQ(mPeople->mChainThisTick, 4u);
    // One combo of length 3 raises the level's count by one and sets the tick's length to 3; a
    // chain of 4 likewise feeds both the brick total and the tick's chain.
    EXPECT_EQ(mPeople->mCombos, 1u);
    EXPECT_EQ(mPeople->mComboThisTick, 3u);
    gFieldShell.peopleReset();
    EXPECT_EQ(mPeople->mGold, 0u);
    EXPECT_EQ(mPeople->mBricks, 0u);
}
