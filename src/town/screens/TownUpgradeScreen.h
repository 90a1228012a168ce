#pragma once
// Between levels: the town full screen with the upgrade panel offering the current stage's five
// buildings, the side panel with the back button and the shared top panel. A purchase charges the
// profile, slides the panels away while the building arrives, and celebrates a completed stage.
#include <string>

#include "game/GfxManager.h"
#include "game/screens/BaseScreen.h"
#include "widgets/Listeners.h"

class HintWindowLogic;
class LabelClickToContinue;

class TownUpgradeScreen : public BaseScreen, public Vrim::ButtonListener, public GfxManager {
public:
    enum ButtonId { ContinueButton = 0, BackButton = 1, FirstBuyButton = 2, LastBuyButton = 6 };

    TownUpgradeScreen();
    ~TownUpgradeScreen() override;

    void ButtonClicked(int id) override;
    void ButtonHoverEnter(int id) override;
    void ButtonHoverLeave(int id) override;
    void Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;
    void KeyChar(char ch) override;
    void KeyDown(int key) override;
    void MouseMove(int x, int y) override;
    void MouseDown(int x, int y, int clickCode) override;
    void MouseUp(int x, int y, int clickCode) override;
    void OnEnter() override;
    void OnLeave() override;

    void BuildInTown(int building);
    void OnBuildingPlaced(int building);
    void CompleteStage();

    HintWindowLogic* mHintLogic;   // owned
    LabelClickToContinue* mLabel;  // owned child
    Vrim::Widget* mUpgradePanel;   // owned child; null without one
    Vrim::Widget* mSidePanel;      // owned child; null without one
    Vrim::Widget* mTopPanel;       // shared child, not owned
    bool mPanelsShown = true;
    bool mRefreshPending = false;

private:
    void Buy(int slot);
    void SlidePanels(bool shown);
};

// Creates the upgrade screen bound to the manager and registers it under the name
// ("TownUpgradeScreen").
void CreateUpgradeScreenState(GameStateManager* manager, const std::string& name);
