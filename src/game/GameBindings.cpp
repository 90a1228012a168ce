/*
 * Fills the function hooks through which the interface, effects, particles and field fetch texts,
 * images, fonts and sounds, so that they share one set of id lookups. It also installs the three
 * screen builders that the Build functions of ScreenFactories call; those do nothing while a
 * builder is null, so binding has to come first.
 */
#include "game/GameBindings.h"

#include "field/FieldShell.h"
#include "field/bonus/BonusPanel.h"
#include "field/screen/GameScreen.h"
#include "field/panels/FieldPanels.h"
#include "game/GameApp.h"
#include "game/ScreenFactories.h"
#include "game/MusicManager.h"
#include "game/effects/EffectsShell.h"
#include "game/particles/ParticleConfig.h"
#include "game/screens/ScreenShell.h"
#include "game/ui/UiShell.h"
#include "town/TownShell.h"
#include "town/screens/TownScreen.h"
#include "town/screens/TownUpgradeScreen.h"

void BindGameShell()
{
    // gGameApp is tested when the hook is called, not here, so binding works before the
    // application object exists.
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

    BindFieldPanels();
    BindBonusPanel();
    BindTownShell();

    gScreenFactories.gameScreen = CreateGameScreenState;
    gScreenFactories.townScreen = CreateTownScreenState;
    gScreenFactories.townUpgradeScreen = CreateUpgradeScreenState;
}
