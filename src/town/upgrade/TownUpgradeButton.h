#pragma once
// The buy button of an upgrade slot, in one of three looks: buy, bought and funds not enough. The
// last two are locked: the button neither presses nor clicks, though hovers still reach its
// listener. A mask darkens it while the pointer is away.
#include <string>

#include "game/LiveValue.h"
#include "widgets/ButtonWidget.h"

namespace Vrim {
class Graphics;
class Image;
}  // namespace Vrim

class TownUpgradeButton : public Vrim::ButtonWidget {
public:
    TownUpgradeButton(int id, Vrim::ButtonListener* listener);
    ~TownUpgradeButton() override = default;

    void Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;
    void MouseEnter() override;
    void MouseDown(int x, int y, int clickCode) override;
    void MouseButtonUp(int x, int y, int button, int clickCount) override;

    void SetBuyable();
    void SetBought();
    void SetFundsNotEnough();
    bool IsBought() const;

    LiveValue mShade;  // 1 while the pointer is away, 0 over the button
    Vrim::Image* mMaskImage = nullptr;
    std::string mLabelText;
    bool mLocked = false;

private:
    void SetLook(const char* image, const char* textKey, bool locked);
};
