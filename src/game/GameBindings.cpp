#include "game/GameBindings.h"

#include "field/FieldShell.h"
#include "game/GameApp.h"
#include "game/MusicManager.h"
#include "game/effects/EffectsShell.h"
#include "game/particles/ParticleConfig.h"
#include "game/screens/ScreenShell.h"
#include "game/ui/UiShell.h"
#include "town/TownShell.h"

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

    GetTownShell().getImageById = GetImageById;

    // The panels, the people bonus and the town's own services bind themselves here once built:
    // BindFieldPanels(), BindBonusPanel(), BindTownShell().
}
