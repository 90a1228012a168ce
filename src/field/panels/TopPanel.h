#pragma once
// The strip at the top of the play and upgrade screens: gold, food, supplies, score and level.
// The counters hold what was earned in this level (the profile keeps the totals from before it)
// and roll their shown numbers toward each new total; the strip slides in from above the screen.
#include <cstdint>

#include "game/LiveValue.h"
#include "game/Singleton.h"
#include "widgets/Listeners.h"
#include "widgets/Widget.h"

class TopPanel : public Vrim::Widget, public Vrim::ButtonListener, public Singleton<TopPanel> {
public:
    TopPanel();

    // The counters start from the in-level values a saved level left in the profile.
    void ResetFromProfile();

    void AddGold(int32_t amount);
    void AddFood(int32_t amount);
    void AddSupplies(int32_t amount);
    void AddScore(int32_t amount);
    // What has been earned, not what is shown yet.
    int32_t GetGold() const { return static_cast<int32_t>(mGold.mTarget); }
    int32_t GetFood() const { return static_cast<int32_t>(mFood.mTarget); }
    int32_t GetSupplies() const { return static_cast<int32_t>(mSupplies.mTarget); }
    int32_t GetScore() const { return static_cast<int32_t>(mScore.mTarget); }

    void SetShown(bool shown, bool animate);
    bool IsNotFullyHidden() const;

    void UpdatePartial(float fraction) override;
    void Draw(Vrim::Graphics* g) override;

    Vrim::Image* mBackground;
    Vrim::Image* mGoldIcon;
    Vrim::Image* mFoodIcon;
    Vrim::Image* mSuppliesIcon;
    LiveValue mGold;
    LiveValue mFood;
    LiveValue mSupplies;
    LiveValue mScore;
    LiveValue mSlide;
    int32_t mShownY = 5;

private:
    float HiddenY() const { return -static_cast<float>(mHeight); }
};
