#include "kelvarra/GameBindings.h"

#include "field/FieldShell.h"
#include "field/bonus/BonusPanel.h"
#include "field/screen/GameScreen.h"
#include "field/screen/PlayScreenShell.h"
#include "field/panels/FieldPanels.h"
#include "game/ScreenFactories.h"
#include "game/UserProfile.h"
#include "game/ui/ProfileWindows.h"
#include "game/MusicManager.h"
#include "game/effects/EffectsShell.h"
#include "game/particles/ParticleConfig.h"
#include "game/screens/ScreenShell.h"
#include "game/ui/LevelCompleteWindow.h"
#include "game/ui/OptionsWindows.h"
#include "game/ui/SmallWindows.h"
#include "game/ui/UiShell.h"
#include "kelvarra/GameApp.h"
#include "town/Town.h"
#include "town/TownBuildings.h"
#include "town/TownFactories.h"
#include "town/TownShell.h"
#include "town/screens/TownScreen.h"
#include "town/screens/HintWindowLogic.h"
#include "town/screens/TownUpgradeScreen.h"
#include "town/screens/UpgradeScreenBinding.h"
#include "town/upgrade/UpgradeBindings.h"

namespace {

int OpenPlayWindow(PlayWindow window)
{
    switch (window) {
    case PlayWindow::Pause: return OpenWindow(PauseWindow::GetInstance(), 1, 2);
    case PlayWindow::Help: return OpenWindow(HelpWindow::GetInstance(), 1, 2);
    case PlayWindow::LevelComplete: return OpenWindow(LevelCompleteWindow::GetInstance(), 1, 2);
    }
    return 0;
}

void BindLevelCompleteWindow()
{
    PlayScreenServices& play = gPlayScreenShell;
    play.openWindow = OpenPlayWindow;
    play.levelCompleteSetValues = [](int32_t gold, int32_t food, int32_t supplies, int32_t score,
                                     double lockClearRatio) {
        LevelCompleteWindow::GetInstance()->SetValues(gold, food, supplies, score, float(lockClearRatio));
    };
    play.deleteLevelCompleteWindow = [] { LevelCompleteWindow::DeleteInstance(); };
    play.showDelay = ShowDelay;
}

int BuildingBonusKind(int buildingId)
{
    const BaseTownBuilding* building = BuildingsFactory::GetInstance()->GetById(buildingId);
    return building ? building->mBonusKind : 0;
}

} // namespace

void ResetProfileProgress()
{
    UserProfile::GetInstance()->ResetProgress();
    if (Town* town = Town::PeekInstance())
        town->SyncWithProfile();
}

void BindGameShell()
{
    GetScreenShell().enterMainMenu = [] {
        if (gGameApp)
            gGameApp->EnterMainMenu();
    };

    gUiShell.getText = GetText;
    gUiShell.getImageById = GetImageById;
    gUiShell.getFontById = GetFontById;
    gUiShell.playSoundById = PlaySoundById;

    EffectsShell& effects = GetEffectsShell();
    effects.getImageById = GetImageById;
    effects.getFontById = GetFontById;

    gParticleShell.getImageById = GetImageById;

    gFieldShell.getImageById = GetImageById;
    gFieldShell.getText = GetText;
    gFieldShell.playSound = PlaySoundById;

    GetScreenShell().resetProfileProgress = ResetProfileProgress;
    gFieldShell.buildingBonusKind = BuildingBonusKind;
    BindProfileWindows();

    GetScreenShell().makeHintLogic = []() -> MenuHintLogic* {
        return gGameApp ? new HintWindowLogic(gGameApp->mWidgetManager) : nullptr;
    };

    BindFieldPanels();
    BindBonusPanel();
    BindTownShell();
    BindPlayScreenPanels();
    BindPlayScreenBonusPanel();
    BindLevelCompleteWindow();
    BindUpgradePanels();
    BindUpgradeScreenTopPanel();

    gScreenFactories.gameScreen = CreateGameScreenState;
    gScreenFactories.townScreen = CreateTownScreenState;
    gScreenFactories.townUpgradeScreen = CreateUpgradeScreenState;
}
