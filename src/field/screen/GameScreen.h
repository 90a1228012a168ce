#pragma once
// The play screen: the background with its light rays, the field, the panels around it and the
// menu and eye buttons; it runs a level's outer course of entering, pause, failure, completion and
// leaving with the progress saved.
#include <string>

#include "game/GfxManager.h"
#include "game/screens/BaseScreen.h"
#include "game/ui/Labels.h"
#include "widgets/Listeners.h"

class GameFieldButton;
class GameStateManager;

class BackgroundGameScreen {
public:
    BackgroundGameScreen();
    virtual ~BackgroundGameScreen();

    void Draw(Vrim::Graphics* g);
    void UpdatePartial(float ticks);
    void ShowRays(bool show);

    LightRayList mRays;
};

class GameScreen : public BaseScreen, public Vrim::ButtonListener, public GfxManager {
public:
    enum ButtonId { MenuButton = 0, EyeButton = 1 };

    GameScreen();
    ~GameScreen() override;

    void Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;
    void DrawDeferred(Vrim::Graphics* g) override;
    void LostFocus() override;
    void KeyDown(int key) override;
    void MouseMove(int x, int y) override;
    void MouseButtonDown(int x, int y, int button, int clickCount) override;
    void MouseButtonUp(int x, int y, int button, int clickCount) override;
    void MouseDrag(int x, int y) override;
    void OnEnter() override;
    void OnLeave() override;
    bool Suspend() override;
    void Resume() override;
    void ButtonClicked(int id) override;

    void SaveProgress();
    void SaveFieldIfPlayed();
    void SaveLevelCounters();
    void RestoreBonusCharges();
    void CompleteLevel();
    void FinishLevel();
    void OnLevelFailed();
    void RestartLevel();
    void Pause();
    void ShowPauseMenu(bool fromPause);
    void HideHud();
    void ShowHud();
    void ShowHelp();
    void GoToUpgradeScreen();
    void UpdateTutorialHints();
    void TryShowBrickHint(int kind, int hint);

    GameFieldButton* mMenuButton;
    GameFieldButton* mEyeButton;
    BackgroundGameScreen* mBackground;

private:
    void SlideHudIn();
};

// Creates the play screen bound to the manager and registers it under the name.
void CreateGameScreenState(GameStateManager* manager, const std::string& name);
