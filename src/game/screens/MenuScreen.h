#pragma once
// The main menu over the living town: the panel of start, options, exit and change profile with
// the welcome line, the game title, and a click on the town that slides both away.
#include <string>

#include "game/GfxManager.h"
#include "game/LiveValue.h"
#include "game/screens/BaseScreen.h"
#include "game/ui/GameButtons.h"
#include "widgets/Listeners.h"

class FadingLabel;
class LabelClickToContinue;
class MenuHintLogic;
struct LightRay;

namespace Vrim {
class MemoryImage;
}

// The welcome line: "welcome_back" with the player's name, or the short text for a long name.
class ProfileButton : public TextButton {
public:
    ProfileButton(int id, Vrim::ButtonListener* listener);

    void SetLabel(const std::string& name) override;
};

// True where the image's pixel has an alpha above 20; the widget's own test without one.
bool ImageAlphaContains(Vrim::MemoryImage* image, int x, int y);

class MainMenuPanel : public Vrim::Widget {
public:
    enum ButtonId { StartButton = 0, OptionsButton = 1, ExitButton = 2, ProfileButtonId = 3 };

    explicit MainMenuPanel(Vrim::ButtonListener* listener);
    ~MainMenuPanel() override;

    void SetShown(bool show, bool slide);
    bool IsHidden() const;
    void Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;
    bool ContainsLocalPoint(int x, int y) override;

    Vrim::Image* mBackImage;
    Vrim::MemoryImage* mBackMemory;
    ShapeButton* mStart;
    ShapeButton* mOptions;
    ShapeButton* mExit;
    BaseWindowButton* mChangeProfile;
    LiveValue mSlide;  // the panel's y
    ProfileButton* mWelcome;
    std::string mWelcomeName;  // the name the welcome line was last built for
};

class GameTitle : public Vrim::Widget {
public:
    GameTitle();
    ~GameTitle() override;

    void SetShown(bool show, bool slide);
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;
    bool ContainsLocalPoint(int x, int y) override;

    Vrim::Image* mImage;
    Vrim::MemoryImage* mMemory;
    LightRay* mRay;
    LiveValue mSlide;  // the title's y
};

class MenuScreen : public BaseScreen, public Vrim::ButtonListener, public GfxManager {
public:
    MenuScreen();
    ~MenuScreen() override;

    void OnEnter() override;
    void OnLeave() override;
    void Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;
    void DrawDeferred(Vrim::Graphics* g) override;
    void MouseButtonDown(int x, int y, int button, int clickCount) override;
    void MouseUpAt(int x, int y) override;
    void MouseMove(int x, int y) override;
    void KeyDown(int key) override;
    void ButtonClicked(int id) override;
    void AddRoundFly();

    MainMenuPanel* mPanel;
    GameTitle* mTitle;
    bool mMenuShown = true;
    LabelClickToContinue* mLabel;
    Vrim::Widget* mProfileListener = nullptr;
    MenuHintLogic* mHintLogic = nullptr;

private:
    void StartGame();
};

// Creates the menu screen bound to the manager and registers it under the name.
void CreateMenuScreenState(GameStateManager* manager, const std::string& name);
