#pragma once
// The people bonus: what the player achieves in one level, against the thresholds of each town
// person whose building stands; a person whose thresholds are reached joins the town and a
// window congratulates the player.
#include <cstdint>
#include <string>

#include "game/Singleton.h"

namespace Vrim {
class Image;
}

// A town person as the people bonus sees him: the building he lives at and what one level must
// bring (a threshold of 0 or below asks nothing).
struct BonusPerson {
    int32_t mMan = 0;
    int32_t mBuilding = 0;
    int32_t mLevelGold = -1;
    int32_t mLevelFood = -1;
    int32_t mLevelSupplies = -1;
    int32_t mLevelCells = -1;
    int32_t mLevelCombos = -1;
    int32_t mComboLength = -1;
    int32_t mChainLength = -1;
};

// What the people window shows of a person.
struct BonusPersonCard {
    Vrim::Image* mPreview = nullptr;
    std::string mName;
    std::string mComments;
};

class BonusManHelper : public Singleton<BonusManHelper> {
public:
    BonusManHelper();
    ~BonusManHelper() override = default;

    void Reset();
    void AddGold(uint32_t amount) { mGold += amount; }
    void AddFood(uint32_t amount) { mFood += amount; }
    void AddSupplies(uint32_t amount) { mSupplies += amount; }
    void AddChain(uint32_t length);
    void AddCombo(uint32_t count);
    // Once per tick: the checks, then the chain and combo of this tick are forgotten.
    void Update();
    void CheckPeopleBonuses();
    virtual bool IsPeopleWindowShown() const;
    virtual void OpenPeopleWindow(int man);

    uint32_t mGold = 0;
    uint32_t mFood = 0;
    uint32_t mSupplies = 0;
    uint32_t mBricks = 0;
    uint32_t mCombos = 0;
    uint32_t mChainThisTick = 0;
    uint32_t mComboThisTick = 0;
};

// Whether the counters reach the person's thresholds: every threshold above 0 must be met, and
// a person without one is never reached.
bool PeopleThresholdsReached(const BonusPerson& man, uint32_t bricks, uint32_t gold, uint32_t food, uint32_t supplies,
                             uint32_t combos, uint32_t comboLength, uint32_t chainLength);
