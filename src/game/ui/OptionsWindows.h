#pragma once
// The options, pause and help windows.
#include "game/Singleton.h"
#include "game/ui/BaseWindow.h"
#include "widgets/Listeners.h"

class BaseCheckbox;
class BaseSlider;
class BaseWindowButton;
class SmallWindowButton;

// A page of the help window; the help pages bind the factory.
class HelpWindowPage {
public:
    virtual ~HelpWindowPage() = default;
    virtual void Update() {}
    virtual void Draw(Vrim::Graphics* /*g*/) {}
};

// Builds page 0, 1 or 2; unbound (or null) the window shows no page there.
extern HelpWindowPage* (*gCreateHelpPage)(int index);

class OptionsWindow : public BaseWindow,
                      public Singleton<OptionsWindow>,
                      public Vrim::SliderListener,
                      public Vrim::CheckboxListener {
public:
    OptionsWindow();
    ~OptionsWindow() override;

    void SliderChanged(int id, double value) override;
    void CheckboxToggled(int id, bool checked) override;
    void ButtonClicked(int id) override;
    void KeyDown(int key) override;
    void Draw(Vrim::Graphics* g) override;

    BaseWindowButton* mBackButton;
    BaseSlider* mMusicSlider;
    BaseSlider* mSfxSlider;
    BaseSlider* mSensitivitySlider;
    BaseCheckbox* mFullScreenBox;

private:
    // Result 0, and the screen mode the box asks for.
    void Close();
};

class PauseWindow : public BaseWindow, public Singleton<PauseWindow>, public Vrim::SliderListener {
public:
    PauseWindow();
    ~PauseWindow() override;

    void SliderChanged(int id, double value) override;
    void ButtonClicked(int id) override;
    void KeyDown(int key) override;
    void Draw(Vrim::Graphics* g) override;

    BaseSlider* mMusicSlider;
    BaseSlider* mSfxSlider;
    BaseWindowButton* mContinueButton;
    BaseWindowButton* mMainMenuButton;
    BaseWindowButton* mHelpButton;
};

class HelpWindow : public BaseWindow, public Singleton<HelpWindow> {
public:
    HelpWindow();
    ~HelpWindow() override;

    void ButtonClicked(int id) override;
    void KeyDown(int key) override;
    void Update() override;
    void Draw(Vrim::Graphics* g) override;

    SmallWindowButton* mCloseButton;
    SmallWindowButton* mNextButton;
    SmallWindowButton* mPreviousButton;
    HelpWindowPage* mPages[3] = {}; // owned
    int32_t mPage = 0;
};
