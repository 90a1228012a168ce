/*
 * Declares windows that answer through mResult and the widgets that open them. ProfileWindow owns
 * its rows, and a row reaches back to it through its parent pointer to hide and show it around a
 * second window. Rows and listener share the single NewProfileWindow, so whatever one of them
 * changes on it is seen by the other.
 */
#pragma once
// The profile windows: typing a new player's name, the list of the five profile slots, and the
// hidden widget that asks for a first profile while none exists.
#include <string>

#include "game/LiveValue.h"
#include "game/Singleton.h"
#include "game/ui/BaseWindow.h"
#include "widgets/Listeners.h"
#include "widgets/Widget.h"

class baseCallback;
class BaseWindowButton;
class CustomEdit;

namespace Vrim {
class ButtonWidget;
}

class NewProfileWindow : public BaseWindow,
                         public Singleton<NewProfileWindow>,
                         public Vrim::EditListener {
public:
    NewProfileWindow();
    ~NewProfileWindow() override;

    void ShowBackButton(bool shown);

    void GotFocus() override;
    void EditSubmitted(int id, const std::string& text) override;
    bool EditAcceptsChar(int id, char c) override;
    void ButtonClicked(int id) override;
    void KeyDown(int key) override;
    void Draw(Vrim::Graphics* g) override;

    BaseWindowButton* mOkButton;
    BaseWindowButton* mBackButton;
    CustomEdit* mNameBox;
};

class ProfileUIElement;

class ProfileWindow : public BaseWindow, public Singleton<ProfileWindow> {
public:
    ProfileWindow();
    ~ProfileWindow() override;

    void TryClose();
    void OnReappearDone();

    void ButtonClicked(int id) override;
    void KeyDown(int key) override;
    void Draw(Vrim::Graphics* g) override;

    // The index is the slot number. The rows are owned here and deleted in the destructor.
    ProfileUIElement* mLines[5] = {};
    BaseWindowButton* mCloseButton;
};

class ProfileUIElement : public Vrim::Widget, public Vrim::ButtonListener {
public:
    explicit ProfileUIElement(int slot);
    ~ProfileUIElement() override;

    void SetSlotName(const std::string& name);
    void CreateInSlot();
    bool DeleteSlotAsk();

    void ButtonClicked(int id) override;
    void MouseDown(int x, int y, int clickCode) override;
    void Update() override;
    void UpdatePartial(float fraction) override;
    void Draw(Vrim::Graphics* g) override;

    int32_t mSlot;
    // Empty while the slot is free.
    std::string mName;
    Vrim::ButtonWidget* mButton;
    // The pictures come from UiImage and are not deleted by the row.
    Vrim::Image* mSlotImage;
    Vrim::Image* mMaskImage;
    // Strength of the dark mask: 1 is the full shade, 0 none.
    LiveValue mGlow;

private:
    void StepAside();
    void ComeBack();
};

class ProfileListener : public Vrim::Widget {
public:
    explicit ProfileListener(baseCallback* callback);
    ~ProfileListener() override;

    void Update() override;

    // Owned. Null once it has been run, or when none was given.
    baseCallback* mCallback;
};

// Binds the menu screen's window hooks and the help window's pages.
void BindProfileWindows();
