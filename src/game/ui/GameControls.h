#pragma once
// The game's check box, slider and profile-name box over the framework's controls.
#include <string>

#include "widgets/Checkbox.h"
#include "widgets/EditWidget.h"
#include "widgets/Slider.h"

class BaseCheckbox : public Vrim::Checkbox {
public:
    BaseCheckbox(int id, Vrim::CheckboxListener* listener);

    // The label is drawn to the left of the box.
    void SetLabel(const std::string& text);

    void Draw(Vrim::Graphics* g) override;

    std::string mLabel;
    int32_t mLabelWidth = 0;
};

class BaseSlider : public Vrim::Slider {
public:
    BaseSlider(int id, Vrim::SliderListener* listener);

    void MouseDown(int x, int y, int clickCode) override;
    void MouseMove(int x, int y) override;
    void MouseUpAt(int x, int y) override;
    void Draw(Vrim::Graphics* g) override;

    std::string mLabel;
};

class CustomEdit : public Vrim::EditWidget {
public:
    CustomEdit(int id, Vrim::EditListener* listener);

    // Typed characters arrive upper-cased.
    void HandleKey(int key, char ch) override;

    void MouseEnter() override;
    void MouseLeave() override;
    void Draw(Vrim::Graphics* g) override;

    Vrim::Image* mSlotImage;
};
