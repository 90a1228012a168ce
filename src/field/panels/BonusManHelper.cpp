#include "field/panels/BonusManHelper.h"

#include <utility>

#include "game/UserProfile.h"
#include "game/ui/BaseWindow.h"
#include "game/ui/SmallWindows.h"
#include "game/ui/UiShell.h"
#include "town/TownFactories.h"
#include "town/TownIds.h"
#include "town/TownMan.h"
#include "widgets/WidgetManager.h"

namespace {

bool Has(int32_t threshold) { return threshold > 0; }

bool Reached(uint32_t counter, int32_t threshold)
{
    return Has(threshold) && static_cast<int64_t>(counter) >= threshold;
}

void Spend(uint32_t& counter, int32_t threshold)
{
    if (Reached(counter, threshold))
        counter -= static_cast<uint32_t>(threshold);
}

}  // namespace

bool PeopleThresholdsReached(const TownMan& man, uint32_t bricks, uint32_t gold, uint32_t food, uint32_t supplies,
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
    mChainThisTick = length;
}

void BonusManHelper::AddCombo(uint32_t count)
{
    mCombos += 1;
    mComboThisTick = count;
}

void BonusManHelper::Update()
{
    CheckPeopleBonuses();
    mChainThisTick = 0;
    mComboThisTick = 0;
}

void BonusManHelper::CheckPeopleBonuses()
{
    for (const TownManHomePair& pair : kTownManHome) {
        if (!IsBuildingBought(pair.building) || IsPeopleBonusGiven(pair.man))
            continue;
        TownMan* man = TownManFactory::GetInstance()->GetById(pair.man);
        if (!man || !PeopleThresholdsReached(*man, mBricks, mGold, mFood, mSupplies, mCombos, mComboThisTick,
                                             mChainThisTick))
            continue;
        // A window already open holds this person (and what he has earned) for a later tick.
        if (IsPeopleWindowShown())
            return;
        Spend(mBricks, man->mLevelCells);
        Spend(mGold, man->mLevelGold);
        Spend(mFood, man->mLevelFood);
        Spend(mSupplies, man->mLevelSupplies);
        Spend(mCombos, man->mLevelCombos);
        Spend(mComboThisTick, man->mComboLength);
        Spend(mChainThisTick, man->mChainLength);
        SetPeopleBonusGiven(pair.man);
        OpenPeopleWindow(man);
    }
}

bool BonusManHelper::IsPeopleWindowShown() const
{
    PeopleBonusWindow* window = PeopleBonusWindow::PeekInstance();
    Vrim::WidgetManager* manager = UiWidgetManager();
    return window && manager && manager->ContainsWidget(window);
}

void BonusManHelper::OpenPeopleWindow(TownMan* man)
{
    PeopleBonusWindow* window = PeopleBonusWindow::GetInstance();
    window->SetMan(man);
    OpenWindow(window, 1, 2);
}
