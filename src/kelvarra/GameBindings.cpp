/*
 * Fills the hook tables of the screens, controls, effects, particles, field and town with
 * functions from the game, so those layers can reach the game's lookups and singletons through
 * plain function slots. BindGameShell does the whole job, assigning some hooks itself and leaving
 * the rest to narrower Bind functions. Most hooks look up their singleton when they run, not when
 * they are bound, so binding needs no town or application yet. The file-local functions adapt
 * lookups to the hook signatures, turning a failed lookup into 0, null, false or an untouched
 * output.
 */
#include "kelvarra/GameBindings.h"

#include "field/BrickHelper.h"
#include "field/FieldShell.h"
#include "field/bonus/BonusPanel.h"
#include "field/panels/BonusManHelper.h"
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
#include "town/TownIds.h"
#include "town/TownMan.h"
#include "town/TownShell.h"
#include "town/screens/TownScreen.h"
#include "town/screens/HintWindowLogic.h"
#include "town/screens/TownUpgradeScreen.h"
#include "town/screens/UpgradeScreenBinding.h"
#include "town/upgrade/UpgradeBindings.h"

namespace {

// There is no default case, so a value outside the listed windows falls through to the final
// return and yields 0 without opening anything.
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
    // The hook carries the ratio as a double while the window takes a float, hence the explicit
    // narrowing.
    play.levelCompleteSetValues = [](int32_t gold, int32_t food, int32_t supplies, int32_t score,
                                     double lockClearRatio) {
        LevelCompleteWindow::GetInstance()->SetValues(gold, food, supplies, score, float(lockClearRatio));
    };
    play.deleteLevelCompleteWindow = [] { LevelCompleteWindow::DeleteInstance(); };
    play.showDelay = ShowDelay;
}

// An id the factory does not know gives 0, the same result as a building whose own mBonusKind is
// 0; callers cannot tell the two apart.
int BuildingBonusKind(int buildingId)
{
    const BaseTownBuilding* building = BuildingsFactory::GetInstance()->GetById(buildingId);
    return building ? building->mBonusKind : 0;
}

Vrim::Image* BrickImageOfKind(int kind)
{
    // Starts as null so that a lookup that stores nothing returns null and not an indeterminate
    // pointer.
    Vrim::Image* image = nullptr;
    BrickHelper::GetInstance()->GetBrickImage(kind, &image);
    return image;
}

// Uses PeekInstance and does nothing on null, so a profile can be reset while no town exists. The
// update and draw hooks below go through GetInstance instead and expect a town.
void SyncTownWithProfile()
{
    if (Town* town = Town::PeekInstance())
        town->SyncWithProfile();
}

void BindMenuTown()
{
    ScreenShell& shell = GetScreenShell();
    shell.syncTownWithProfile = SyncTownWithProfile;
    shell.updateTown = [] { Town::GetInstance()->Update(); };
    shell.updateTownPartial = [](float ticks) { Town::GetInstance()->UpdatePartial(ticks); };
    shell.drawTown = [](Vrim::Graphics* g) { Town::GetInstance()->Draw(g); };
}

// Takes a position in kTownManHome, from 0 to kTownManCount - 1, not a person's id; the id comes
// from the table and is handed back in mMan. On false, for a bad index or an unknown person, out
// has not been touched.
bool TownPerson(int index, BonusPerson& out)
{
    if (index < 0 || index >= kTownManCount)
        return false;
    const TownManHomePair& home = kTownManHome[index];
    const TownMan* man = TownManFactory::GetInstance()->GetById(home.man);
    if (!man)
        return false;
    out.mMan = home.man;
    out.mBuilding = home.building;
    out.mLevelGold = man->mLevelGold;
    out.mLevelFood = man->mLevelFood;
    out.mLevelSupplies = man->mLevelSupplies;
    out.mLevelCells = man->mLevelCells;
    out.mLevelCombos = man->mLevelCombos;
    out.mComboLength = man->mComboLength;
    out.mChainLength = man->mChainLength;
    return true;
}

// Takes a person's id, such as the mMan that TownPerson fills in, not a table index. An unknown id
// leaves the card as the caller prepared it.
void DescribeTownPerson(int id, BonusPersonCard& out)
{
    if (const TownMan* man = TownManFactory::GetInstance()->GetById(id)) {
        out.mPreview = man->mPreviewImage;
        out.mName = man->GetName();
        out.mComments = man->GetComments();
    }
}

} // namespace

void ResetProfileProgress()
{
    // The profile must be reset first: the town then synchronises with the fresh values, whereas
    // the reverse order would leave it showing the old progress.
    UserProfile::GetInstance()->ResetProgress();
    SyncTownWithProfile();
}

void BindTownPeople()
{
    gFieldShell.bonusPersonCount = [] { return int(kTownManCount); };
    gFieldShell.bonusPerson = TownPerson;
    gFieldShell.describePerson = DescribeTownPerson;
}

void BindGameShell()
{
    // gGameApp is tested on each call, so the hook does nothing while no application exists.
    GetScreenShell().enterMainMenu = [] {
        if (gGameApp)
            gGameApp->EnterMainMenu();
    };

    gUiShell.getText = GetText;
    gUiShell.getImageById = GetImageById;
    gUiShell.getFontById = GetFontById;
    gUiShell.playSoundById = PlaySoundById;
    gUiShell.getBrickImage = BrickImageOfKind;

    EffectsShell& effects = GetEffectsShell();
    effects.getImageById = GetImageById;
    effects.getFontById = GetFontById;

    gParticleShell.getImageById = GetImageById;

    gFieldShell.getImageById = GetImageById;
    gFieldShell.getText = GetText;
    gFieldShell.playSound = PlaySoundById;

    GetScreenShell().resetProfileProgress = ResetProfileProgress;
    gFieldShell.buildingBonusKind = BuildingBonusKind;
    BindTownPeople();
    BindProfileWindows();
    BindMenuTown();

    // Each call makes a new object, or gives null without an application. The logic receives a
    // bare pointer to the application's widget manager, which the application goes on holding.
    GetScreenShell().makeHintLogic = []() -> MenuHintLogic* {
        return gGameApp ? new HintWindowLogic(gGameApp->mWidgetManager.get()) : nullptr;
    };

    BindFieldPanels();
    BindBonusPanel();
    BindTownShell();
    BindPlayScreenPanels();
    BindPlayScreenBonusPanel();
    BindLevelCompleteWindow();
    BindUpgradePanels();
    BindUpgradeScreenTopPanel();

    // These slots hold the functions that create the states, so no screen is built here.
    gScreenFactories.gameScreen = CreateGameScreenState;
    gScreenFactories.townScreen = CreateTownScreenState;
    gScreenFactories.townUpgradeScreen = CreateUpgradeScreenState;
}
