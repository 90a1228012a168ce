#pragma once
// The small windows: the yes/no question, the one-button message, the continue choice, the hint
// bubble with its arrow, the congratulation for a new town person, and the invisible delay.
#include <string>

#include "game/LiveValue.h"
#include "game/Singleton.h"
#include "game/ui/BaseWindow.h"

class BaseWindowButton;

// Builds a window button labelled with the text of the key and adds it to the window.
BaseWindowButton* AddWindowButton(BaseWindow* window, int id, const std::string& labelKey);
// Escape gives 0, while the window is visible.
void ConfirmKeyDown(BaseWindow* window, int key);

class ConfirmWindow : public BaseWindow, public Singleton<ConfirmWindow> {
public:
    ConfirmWindow();
    ~ConfirmWindow() override;

    void SetText(const std::string& text) { mText = text; }

    void Draw(Vrim::Graphics* g) override;
    void KeyDown(int key) override;
    void ButtonClicked(int id) override;

    BaseWindowButton* mYesButton;
    BaseWindowButton* mNoButton;
    std::string mText;
};

class InformWindow : public BaseWindow {
public:
    explicit InformWindow(const std::string& text);
    ~InformWindow() override;

    void Draw(Vrim::Graphics* g) override;
    void KeyDown(int key) override;
    void ButtonClicked(int id) override;

    BaseWindowButton* mOkButton;
    std::string mText;
};

// Shows the message at once, without effects.
void ShowInformWindow(const std::string& text);

class ContinueWindow : public BaseWindow, public Singleton<ContinueWindow> {
public:
    ContinueWindow();
    ~ContinueWindow() override;

    void OnReappearDone();

    void Draw(Vrim::Graphics* g) override;
    void KeyDown(int key) override;
    void ButtonClicked(int id) override;

    BaseWindowButton* mMainMenuButton;
    BaseWindowButton* mNewGameButton;
    BaseWindowButton* mContinueButton;
};

class HintWindow : public BaseHintWindow {
public:
    HintWindow();
    ~HintWindow() override;

    // Places the window beside the screen point, toward the screen centre, inside the screen.
    void SetHint(const std::string& text, int x, int y, int distance);

    void Update() override;
    void UpdatePartial(float fraction) override;
    void Draw(Vrim::Graphics* g) override;
    void KeyDown(int key) override;
    void ButtonClicked(int id) override;

    BaseWindowButton* mContinueButton;
    std::string mText;
    Vrim::Image* mArrow;
    float mPhase = 0.0f;
    int32_t mTargetX = 0;
    int32_t mTargetY = 0;
    int32_t mDistance = 0;
    float mAngle = 0.0f;
    LiveValue mAlpha;
    int32_t mPendingResult = kNoResult;

private:
    void DrawArrow(Vrim::Graphics* g);
};

class PeopleBonusWindow : public BaseWindow, public Singleton<PeopleBonusWindow> {
public:
    PeopleBonusWindow();
    ~PeopleBonusWindow() override;

    void SetMan(Vrim::Image* preview, std::string name, std::string comments);

    void PlayShowSound() override;
    void PlayHideSound() override;
    void Draw(Vrim::Graphics* g) override;
    void KeyDown(int key) override;
    void ButtonClicked(int id) override;

    BaseWindowButton* mContinueButton;
    Vrim::Image* mPreview = nullptr;
    std::string mName;
    std::string mComments;
};

// An invisible full-screen window that blocks input for a number of update ticks.
class DelayWidget : public BaseWindow {
public:
    explicit DelayWidget(int ticks);

    void PlayShowSound() override {}
    void Update() override;
    void Draw(Vrim::Graphics* /*g*/) override {}

    int32_t mTicksLeft;
};

// Returns 0 after ticks + 1 update ticks.
int ShowDelay(int ticks);
