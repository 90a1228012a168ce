#pragma once
// The upgrade screen's bottom panel: five building slots of the current stage with their buy
// buttons, and the continue button. It slides up from the bottom edge and lets clicks on its
// background fall through. A flier circles the first affordable slot, or the continue button
// when nothing is left to buy.
#include <cstdint>

#include "game/LiveValue.h"
#include "widgets/ButtonWidget.h"
#include "widgets/Widget.h"

class RoundFly;
class TownUpgradeButton;
class baseCallback;

namespace Vrim {
class Graphics;
class Image;
}  // namespace Vrim

class UpgradePanelContinueButton : public Vrim::ButtonWidget {
public:
    UpgradePanelContinueButton(int id, Vrim::ButtonListener* listener);

    void Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;
    void MouseEnter() override;
    void MouseDown(int x, int y, int clickCode) override;

    LiveValue mShade;
    Vrim::Image* mMaskImage = nullptr;
};

class UpgradePanelSlot {
public:
    UpgradePanelSlot(int buttonId, Vrim::Widget* panel, Vrim::ButtonListener* listener);
    virtual ~UpgradePanelSlot();
    UpgradePanelSlot(const UpgradePanelSlot&) = delete;
    UpgradePanelSlot& operator=(const UpgradePanelSlot&) = delete;

    void SetPosition(int x, int y);
    // Hover from the widget manager's last mouse position; the enter sound on a faded slot.
    void UpdateHover();
    void UpdatePartial(float ticks);
    void Draw(Vrim::Graphics* g);

    TownUpgradeButton* mBuyButton = nullptr;
    Vrim::Image* mPreviewImage = nullptr;
    int32_t mX = 0;
    int32_t mY = 0;
    int32_t mPanelX = 0;
    int32_t mPanelY = 0;
    int32_t mButtonId = 0;
    Vrim::Widget* mPanel = nullptr;
    Vrim::Image* mSlotImage = nullptr;
    Vrim::Image* mHighlightImage = nullptr;
    LiveValue mHighlight;
    bool mHovered = false;
};

class UpgradePanel : public Vrim::Widget {
public:
    static constexpr int kSlotCount = 5;

    explicit UpgradePanel(Vrim::ButtonListener* listener);
    ~UpgradePanel() override;

    void Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;
    void DrawDeferred(Vrim::Graphics* g) override;

    // The callback (owned) runs once the slide reaches its place.
    void SlideTo(bool shown, bool animate, baseCallback* callback = nullptr);
    bool IsHidden() const;
    // The slots' looks and the fliers from the profile.
    void RefreshSlots();
    static int SlotToBuilding(int slot);
    // The building information over the panel: none for a bought slot.
    void ShowSlotInfo(int slot);
    void HideSlotInfo(bool fade);
    // The information reads its building again: once bought, none shows.
    void ReloadSlotInfo();

    Vrim::Image* mBackgroundImage = nullptr;
    Vrim::Image* mForegroundImage = nullptr;
    UpgradePanelContinueButton* mContinueButton = nullptr;
    UpgradePanelSlot* mSlots[kSlotCount] = {};
    baseCallback* mSlideCallback = nullptr;
    LiveValue mSlide;  // the panel's y
    int32_t mSelectedBuilding = -1;  // the building last shown in the information window
    bool mInfoShown = false;         // the information window's shown flag
    RoundFly* mContinueFlier = nullptr;
    RoundFly* mSlotFlier = nullptr;
};
