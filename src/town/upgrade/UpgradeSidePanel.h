#pragma once
// The upgrade screen's panel at the right edge with the back button; it slides in from the edge
// and takes the mouse only on the opaque pixels of its picture.
#include "game/LiveValue.h"
#include "widgets/Widget.h"

class BaseWindowButton;

namespace Vrim {
class ButtonListener;
class Graphics;
class MemoryImage;
}  // namespace Vrim

class UpgradeSidePanel : public Vrim::Widget {
public:
    explicit UpgradeSidePanel(Vrim::ButtonListener* listener);
    ~UpgradeSidePanel() override;

    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;
    bool ContainsLocalPoint(int x, int y) override;

    void SlideTo(bool shown, bool animate);

    Vrim::MemoryImage* mBackImage = nullptr;
    BaseWindowButton* mBackButton = nullptr;
    LiveValue mSlide;  // the panel's x
};
