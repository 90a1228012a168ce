/*
 * Collects what the player earns in a level and trades it for town people. The Add methods feed
 * the counters, and Update compares them with each person's thresholds once per tick. A person who
 * qualifies uses up his share, is recorded as given and gets a window. The totals last until
 * Reset, but the chain and combo lengths live for one tick.
 */
#include "field/panels/BonusManHelper.h"

#include <utility>

#include "field/FieldShell.h"
#include "game/UserProfile.h"
#include "game/ui/BaseWindow.h"
#include "game/ui/SmallWindows.h"
#include "game/ui/UiShell.h"
#include "widgets/WidgetManager.h"

namespace {

bool Has(int32_t threshold) { return threshold > 0; }

// The 64-bit comparison keeps counters above the int32_t range positive.
bool Reached(uint32_t counter, int32_t threshold)
{
    return Has(threshold) && static_cast<int64_t>(counter) >= threshold;
}

// Testing again keeps the unsigned counter from wrapping below 0. A counter of 70 with threshold
// 50 leaves 20; a threshold of 0 or below takes nothing.
void Spend(uint32_t& counter, int32_t threshold)
{
    if (Reached(counter, threshold))
        counter -= static_cast<uint32_t>(threshold);
}

}  // namespace

bool PeopleThresholdsReached(const BonusPerson& man, uint32_t bricks, uint32_t gold, uint32_t food, uint32_t supplies,
                             uint32_t combos, uint32_t comboLength, uint32_t chainLength)
{
    const std::pair<uint32_t, int32_t> checks[] = {
        {bricks, man.mLevelCells},   {gold, man.mLevelGold},        {food, man.mLevelFood},
        {supplies, man.mLevelSupplies}, {combos, man.mLevelCombos}, {comboLength, man.mComboLength},
        {chainLength, man.mChainLength},
    };
    bool any = false;
    for (const auto& [counter, threshold] : checks) {
        if (!Has(threshold))
            continue;
        if (!Reached(counter, threshold))
            return false;
        any = true;
    }
    // Still false if no threshold was above 0, so a person who asks for nothing is not given away.
    return any;
}

BonusManHelper::BonusManHelper() { RegisterInstance(this); }

void BonusManHelper::Reset()
{
    mGold = mFood = mSupplies = mBricks = mCombos = mChainThisTick = mComboThisTick = 0;
}

void BonusManHelper::AddChain(uint32_t length)
{
    mBricks += length;
    // The length is replaced, not added: after chains of 5 and 3 in one tick, mBricks grows by 8
    // but this holds 3.
    mChainThisTick = length;
}

void BonusManHelper::AddCombo(uint32_t count)
{
    // One call is one combo, whatever its count.
    mCombos += 1;
    mComboThisTick = count;
}

void BonusManHelper::Update()
{
    // The check must come before the clearing, or the length thresholds could not be met.
    CheckPeopleBonuses();
    mChainThisTick = 0;
    mComboThisTick = 0;
}

void BonusManHelper::CheckPeopleBonuses()
{
    const int count = FieldBonusPersonCount();
    for (int i = 0; i < count; ++i) {
        BonusPerson person;
        if (!FieldBonusPerson(i, person) || !IsBuildingBought(person.mBuilding) || IsPeopleBonusGiven(person.mMan))
            continue;
        if (!PeopleThresholdsReached(person, mBricks, mGold, mFood, mSupplies, mCombos, mComboThisTick,
                                     mChainThisTick))
            continue;
        // A window already open holds this person (and what he has earned) for a later tick.
        if (IsPeopleWindowShown())
            return;
        // Later people are measured against what is left: with 120 gold and two people asking 50
        // each, the first leaves 70 and the second 20.
        Spend(mBricks, person.mLevelCells);
        Spend(mGold, person.mLevelGold);
        Spend(mFood, person.mLevelFood);
        Spend(mSupplies, person.mLevelSupplies);
        Spend(mCombos, person.mLevelCombos);
        Spend(mComboThisTick, person.mComboLength);
        Spend(mChainThisTick, person.mChainLength);
        SetPeopleBonusGiven(person.mMan);
        OpenPeopleWindow(person.mMan);
    }
}

bool BonusManHelper::IsPeopleWindowShown() const
{
    PeopleBonusWindow* window = PeopleBonusWindow::PeekInstance();
    Vrim::WidgetManager* manager = UiWidgetManager();
    // The window object can outlive its showing, so it counts only while the manager contains it.
    return window && manager && manager->ContainsWidget(window);
}

void BonusManHelper::OpenPeopleWindow(int man)
{
    BonusPersonCard card;
    FieldDescribePerson(man, card);
    PeopleBonusWindow* window = PeopleBonusWindow::GetInstance();
    window->SetMan(card.mPreview, card.mName, card.mComments);
    OpenWindow(window, 1, 2);
}
