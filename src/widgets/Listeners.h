#pragma once
#include <string>

namespace Vrim {

// How controls report to their owners. Every operation does nothing (or agrees) by default.

class ButtonListener {
public:
    virtual ~ButtonListener() = default;
    virtual void ButtonPressedWithCount(int id, int clickCount)
    {
        (void)clickCount;
        ButtonPressed(id);
    }
    virtual void ButtonPressed(int /*id*/) {}
    virtual void ButtonClicked(int /*id*/) {}
    virtual void ButtonHeld(int /*id*/) {}
    virtual void ButtonHoverEnter(int /*id*/) {}
    virtual void ButtonHoverLeave(int /*id*/) {}
    virtual void ButtonHoverMove(int /*id*/, int /*x*/, int /*y*/) {}
};

class DialogListener {
public:
    virtual ~DialogListener() = default;
    virtual void DialogButtonPressed(int /*dialogId*/, int /*buttonId*/) {}
    virtual void DialogButtonClicked(int /*dialogId*/, int /*buttonId*/) {}
};

class CheckboxListener {
public:
    virtual ~CheckboxListener() = default;
    virtual void CheckboxToggled(int /*id*/, bool /*checked*/) {}
};

class SliderListener {
public:
    virtual ~SliderListener() = default;
    virtual void SliderChanged(int /*id*/, double /*value*/) {}
};

class EditListener {
public:
    virtual ~EditListener() = default;
    virtual void EditSubmitted(int /*id*/, const std::string& /*text*/) {}
    virtual bool EditAcceptsKey(int /*id*/, int /*key*/) { return true; }
    virtual bool EditAcceptsChar(int /*id*/, char /*ch*/) { return true; }
    virtual bool EditAcceptsText(int /*id*/, const std::string& /*newText*/) { return true; }
};

} // namespace Vrim
