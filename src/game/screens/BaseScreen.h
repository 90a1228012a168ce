#pragma once
// A full-screen view that is also a state. Leaving goes through a transition: a fade to black,
// then Leave, whose pending callback normally changes the state; the next screen fades in.
#include "game/screens/GameStateManager.h"
#include "widgets/Widget.h"

class BaseScreen : public Vrim::Widget, public GameState {
public:
    BaseScreen();

    void Enter() override;
    void Leave() override;
    virtual void OnEnter() {}
    // Takes the screen out of the widget tree; overrides call it.
    virtual void OnLeave();
    // Takes the callback; a request while one is pending or while shutting down is dropped unrun.
    virtual void StartTransition(baseCallback* callback);

    void ChangeToMenuScreen();
    void ChangeToGameScreen();
    void ChangeToUpgradeScreen();

private:
    void LeaveAfterFade();
};
