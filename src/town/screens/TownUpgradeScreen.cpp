/*
 * Sells town buildings between levels and plays their arrival. A buy button leads to Buy, which
 * records and charges the purchase at once, starts the build effect and sets mRefreshPending. From
 * then on Update slides the panels out, refreshes the slots once they are out of sight and clears
 * the flag; the panels return when mPanelsShown is true as well. The build effect reports back
 * through OnBuildingPlaced and BuildInTown, and a purchase that changes the stage also queues
 * CompleteStage. Panels and effects are reached through the hooks of the shared
 * UpgradeScreenShell, each tested before use because it may be unbound.
 */
#include "town/screens/TownUpgradeScreen.h"

#include "app/VrimAppBase.h"
#include "game/Callback.h"
#include "game/GameRandom.h"
#include "game/MusicManager.h"
#include "game/UserProfile.h"
#include "game/effects/GfxEffects.h"
#include "game/effects/ImageText.h"
#include "game/particles/RoundFly.h"
#include "game/ui/Labels.h"
#include "town/Town.h"
#include "town/TownBuildings.h"
#include "town/TownFactories.h"
#include "town/screens/HintWindowLogic.h"
#include "town/screens/UpgradeScreenShell.h"
#include "widgets/WidgetManager.h"

namespace {

constexpr int kKeyEnter = 13;
constexpr int kSlotsPerStage = 5;
constexpr float kStageCompleteDelay = 1.5f;  // seconds
constexpr int kCheatAmount = 200;

Vrim::WidgetManager* AppWidgets()
{
    return Vrim::gVrimApp ? Vrim::gVrimApp->mWidgetManager.get() : nullptr;
}

UpgradeScreenShell& Shell()
{
    return GetUpgradeScreenShell();
}

void SetTopPanelShown(bool shown, bool slide)
{
    if (Shell().setTopPanelShown)
        Shell().setTopPanelShown(shown, slide);
}

}  // namespace

UpgradeScreenShell& GetUpgradeScreenShell()
{
    // Built on the first call, so hooks can be bound before a screen exists, whatever the order of
    // static initialisation.
    static UpgradeScreenShell shell;
    return shell;
}

TownUpgradeScreen::TownUpgradeScreen()
{
    // The two make hooks and topPanel are read only here, so they must be bound before the screen
    // is constructed. The other hooks are looked up at each use and may be bound later.
    UpgradeScreenShell& shell = Shell();
    mUpgradePanel = shell.makeUpgradePanel ? shell.makeUpgradePanel(this) : nullptr;
    mSidePanel = shell.makeSidePanel ? shell.makeSidePanel(this) : nullptr;
    mTopPanel = shell.topPanel ? shell.topPanel() : nullptr;
    for (Vrim::Widget* child : {mUpgradePanel, mSidePanel, mTopPanel})
        if (child)
            AddWidget(child);
    mLabel = new LabelClickToContinue();
    mLabel->SetShown(false, false);
    AddWidget(mLabel);
    mHintLogic = new HintWindowLogic(AppWidgets());
    mPanelsShown = true;
}

TownUpgradeScreen::~TownUpgradeScreen()
{
    // All children leave the widget tree before the deletes below. The top panel is only removed,
    // since others share it. The cast gives the list a single element type.
    for (Vrim::Widget* child : {mUpgradePanel, mSidePanel, mTopPanel, static_cast<Vrim::Widget*>(mLabel)})
        if (child)
            RemoveWidget(child);
    delete mUpgradePanel;
    delete mSidePanel;
    delete mLabel;
    delete mHintLogic;
}

void TownUpgradeScreen::SlidePanels(bool shown)
{
    UpgradeScreenShell& shell = Shell();
    if (mUpgradePanel && shell.slideUpgradePanel)
        shell.slideUpgradePanel(mUpgradePanel, shown, true);
    if (mSidePanel && shell.slideSidePanel)
        shell.slideSidePanel(mSidePanel, shown, true);
    SetTopPanelShown(shown, true);
}

void TownUpgradeScreen::OnEnter()
{
    if (Vrim::WidgetManager* widgets = AppWidgets())
        widgets->SetFocus(this);
    Town::GetInstance()->SyncWithProfile();
    UpgradeScreenShell& shell = Shell();
    if (mUpgradePanel && shell.refreshSlots)
        shell.refreshSlots(mUpgradePanel);
    // The first pass puts the panels at their hidden place without sliding, the second slides them
    // in, so each visit starts with the same entrance wherever they were left.
    for (bool shown : {false, true}) {
        if (mUpgradePanel && shell.slideUpgradePanel)
            shell.slideUpgradePanel(mUpgradePanel, shown, shown);
        if (mSidePanel && shell.slideSidePanel)
            shell.slideSidePanel(mSidePanel, shown, shown);
        SetTopPanelShown(shown, shown);
    }
    mPanelsShown = true;
    mRefreshPending = false;
}

void TownUpgradeScreen::OnLeave()
{
    BaseScreen::OnLeave();
    // A purchase is recorded at once, but the town gets the building only when the effect's
    // on-done callback runs. Clear can drop an effect before that, so the town is synchronised
    // here too.
    Town::GetInstance()->SyncWithProfile();
    GfxManager::Clear();
}

void TownUpgradeScreen::Update()
{
    BaseScreen::Update();
    Town::GetInstance()->Update();
    GfxManager::Update();

    // The wanted state is sent again on each tick, so changing either flag is enough to move the
    // panels. A pending refresh keeps them away even if a click has already set mPanelsShown back
    // to true.
    const bool offering = mPanelsShown && !mRefreshPending;
    SlidePanels(offering);
    if (offering)
        mLabel->SetShown(false, true);

    UpgradeScreenShell& shell = Shell();
    // A missing panel or hook counts as hidden; otherwise a pending refresh could never complete.
    const bool panelHidden = !mUpgradePanel || !shell.isUpgradePanelHidden || shell.isUpgradePanelHidden(mUpgradePanel);
    if (panelHidden)
        mLabel->SetShown(true, true);
    const bool topVisible = shell.isTopPanelNotFullyHidden && shell.isTopPanelNotFullyHidden();
    // Waits for both the upgrade panel and the top panel to be gone, so the slots change their
    // looks unseen. Clearing the flag also lets buy buttons work again.
    if (!topVisible && panelHidden && mRefreshPending) {
        mRefreshPending = false;
        if (mUpgradePanel && shell.refreshSlots)
            shell.refreshSlots(mUpgradePanel);
    }
    mHintLogic->Update();
}

void TownUpgradeScreen::UpdatePartial(float ticks)
{
    Town::GetInstance()->UpdatePartial(ticks);
    GfxManager::UpdatePartial(ticks);
    mHintLogic->UpdatePartial(ticks);
}

void TownUpgradeScreen::Draw(Vrim::Graphics* g)
{
    Town::GetInstance()->Draw(g);
    GfxManager::Draw(g);
    mHintLogic->Draw(g);
}

void TownUpgradeScreen::MouseDown(int x, int y, int clickCode)
{
    BaseScreen::MouseDown(x, y, clickCode);
    Vrim::WidgetManager* widgets = AppWidgets();
    // Each left press flips between the offer and a free view of the town.
    if (widgets && widgets->IsLeftButtonDown())
        mPanelsShown = !mPanelsShown;
    mHintLogic->MouseDown(x, y);
}

void TownUpgradeScreen::MouseUp(int x, int y, int clickCode)
{
    BaseScreen::MouseUp(x, y, clickCode);
    mHintLogic->MouseUp(x, y);
}

void TownUpgradeScreen::MouseMove(int x, int y)
{
    BaseScreen::MouseMove(x, y);
    mHintLogic->MouseMove(x, y);
}

void TownUpgradeScreen::KeyDown(int key)
{
    if (key == kKeyEnter)
        ButtonClicked(ContinueButton);
}

void TownUpgradeScreen::KeyChar(char ch)
{
    if (!Vrim::gVrimApp || !Vrim::gVrimApp->GetBoolProperty("cheat_keys", false))
        return;
    if (ch == 'q')
        AddProfileGold(kCheatAmount);
    else if (ch == 'w')
        AddProfileFood(kCheatAmount);
    else if (ch == 'e')
        AddProfileSupplies(kCheatAmount);
    // Runs after any character once cheats are enabled, so the slots can follow the changed funds.
    if (mUpgradePanel && Shell().refreshSlots)
        Shell().refreshSlots(mUpgradePanel);
}

void TownUpgradeScreen::ButtonClicked(int id)
{
    if (id == ContinueButton) {
        StartTransition(MakeCallback(this, &BaseScreen::ChangeToGameScreen));
    } else if (id == BackButton) {
        StartTransition(MakeCallback(this, &BaseScreen::ChangeToMenuScreen));
    } else if (id >= FirstBuyButton && id <= LastBuyButton) {
        // The buy buttons keep their looks until the panels are out of sight; a click in
        // between would charge twice for one building.
        if (!mRefreshPending)
            Buy(id - FirstBuyButton);
    }
}

void TownUpgradeScreen::Buy(int slot)
{
    // Read before SetBuildingBought, which can move the town to its next stage; the id and the
    // comparison at the end both need the old value. Slot 3 in stage 2 gives id 3 + 2 * 5 = 13.
    const int stageBefore = GetTownStage();
    const int id = slot + stageBefore * kSlotsPerStage;
    BaseTownBuilding* building = BuildingsFactory::GetInstance()->GetById(id);
    if (!building)
        return;  // past the last stage
    SetBuildingBought(id);
    AddProfileGold(-building->mCostGold);
    AddProfileFood(-building->mCostFood);
    AddProfileSupplies(-building->mCostSupplies);

    baseCallback* onPlaced = MakeCallback(this, &TownUpgradeScreen::OnBuildingPlaced, id);
    baseCallback* onDone = MakeCallback(this, &TownUpgradeScreen::BuildInTown, id);
    UpgradeScreenShell& shell = Shell();
    // With the hook bound, both callbacks now belong to the effect and must not be used here
    // again. Without it they run on the spot, placed before done, and are deleted here.
    if (shell.startBuildGfx) {
        shell.startBuildGfx(id, onDone, onPlaced);
    } else {
        onPlaced->Invoke();
        onDone->Invoke();
        delete onPlaced;
        delete onDone;
    }

    mPanelsShown = false;
    mRefreshPending = true;
    mHintLogic->HideInfoWindow(true);
    if (mUpgradePanel && shell.reloadSlotInfo)
        shell.reloadSlotInfo(mUpgradePanel);
    // Only the purchase that changes the stage gets here; the delay holds the celebration back by
    // 1.5 seconds.
    if (GetTownStage() != stageBefore)
        GfxManager::Add(new GfxDelay(kStageCompleteDelay, MakeCallback(this, &TownUpgradeScreen::CompleteStage)));
}

void TownUpgradeScreen::ButtonHoverEnter(int id)
{
    if (id < FirstBuyButton || id > LastBuyButton)
        return;
    // The hint window gives way so that it does not compete with the slot's own information.
    mHintLogic->HideInfoWindow(true);
    if (mUpgradePanel && Shell().showSlotInfo)
        Shell().showSlotInfo(mUpgradePanel, id - FirstBuyButton);
}

void TownUpgradeScreen::ButtonHoverLeave(int id)
{
    if (id < FirstBuyButton || id > LastBuyButton)
        return;
    if (mUpgradePanel && Shell().hideSlotInfo)
        Shell().hideSlotInfo(mUpgradePanel, true);
}

void TownUpgradeScreen::BuildInTown(int building)
{
    Town::GetInstance()->BuildBuilding(building);
}

void TownUpgradeScreen::OnBuildingPlaced(int building)
{
    if (Shell().startPostBuildGfx)
        Shell().startPostBuildGfx(building);
    static const char* const kBuildSounds[] = {"SOUND_TOWN_BUILD1", "SOUND_TOWN_BUILD2", "SOUND_TOWN_BUILD3",
                                               "SOUND_TOWN_BUILD4"};
    // A draw of 1 to 4 becomes an index of 0 to 3.
    PlaySoundById(kBuildSounds[RandomInt(1, 4) - 1]);
}

void TownUpgradeScreen::CompleteStage()
{
    GfxManager::Add(new GfxStageComplete());
    GfxManager::Add(new GfxParticledText(GetText("stage_completed"), GetFontById("FONT_BOARD_TEXT"),
                                         TownScreenWidth() / 2, TownScreenHeight() / 2));
    PlaySoundById("SOUND_STAGE_COMPLETED");
}

void CreateUpgradeScreenState(GameStateManager* manager, const std::string& name)
{
    auto* screen = new TownUpgradeScreen();
    screen->mStateManager = manager;
    manager->RegisterState(name, screen);
}
