#pragma once
// The town shown full screen over a paused level, with a pulsing click-to-continue label; a left
// click fades back to the level, a right press shows the building under the pointer.
#include <string>

#include "game/screens/BaseScreen.h"

class HintWindowLogic;
class LabelClickToContinue;

class TownScreen : public BaseScreen {
public:
    TownScreen();
    ~TownScreen() override;

    void Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;
    void MouseMove(int x, int y) override;
    void MouseDown(int x, int y, int clickCode) override;
    void MouseUpAt(int x, int y) override;
    void OnEnter() override;
    void OnLeave() override;

    void PopSelf();

    HintWindowLogic* mHintLogic;  // owned
    LabelClickToContinue* mLabel;  // owned child
};

// Creates the town view bound to the manager and registers it under the name ("TownScreen").
void CreateTownScreenState(GameStateManager* manager, const std::string& name);
