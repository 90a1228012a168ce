/*
 * Fills the upgrade screen shell's hooks with lambdas that create the two panels and forward calls
 * to them. The shell handles panels as plain widgets, so a forwarding hook first casts the widget
 * back to its concrete type and does nothing when the cast fails. The two build hooks go from a
 * building id through the factory to its building, and hand the effect made for it to the town's
 * effects.
 */
#include "town/upgrade/UpgradeBindings.h"

#include "game/GfxManager.h"
#include "town/TownBuildings.h"
#include "town/TownFactories.h"
#include "town/TownShell.h"
#include "town/effects/TownBuildEffects.h"
#include "town/screens/UpgradeScreenShell.h"
#include "town/upgrade/UpgradePanel.h"
#include "town/upgrade/UpgradeSidePanel.h"

namespace {

// The cast gives null for a null widget as well as for one of another type, so a single test
// covers both.
UpgradePanel* AsPanel(Vrim::Widget* widget) { return dynamic_cast<UpgradePanel*>(widget); }
UpgradeSidePanel* AsSidePanel(Vrim::Widget* widget) { return dynamic_cast<UpgradeSidePanel*>(widget); }

BaseTownBuilding* FindBuilding(int id)
{
    BuildingsFactory* factory = BuildingsFactory::GetInstance();
    return factory ? factory->GetById(id) : nullptr;
}

}  // namespace

void BindUpgradePanels()
{
    UpgradeScreenShell& shell = GetUpgradeScreenShell();
    shell.makeUpgradePanel = [](Vrim::ButtonListener* listener) -> Vrim::Widget* {
        return new UpgradePanel(listener);
    };
    shell.makeSidePanel = [](Vrim::ButtonListener* listener) -> Vrim::Widget* {
        return new UpgradeSidePanel(listener);
    };
    shell.slideUpgradePanel = [](Vrim::Widget* widget, bool shown, bool slide) {
        // The null callback also discards one still pending from an earlier slide, without running
        // it.
        if (UpgradePanel* panel = AsPanel(widget))
            panel->SlideTo(shown, slide, nullptr);
    };
    shell.isUpgradePanelHidden = [](Vrim::Widget* widget) {
        UpgradePanel* panel = AsPanel(widget);
        // A widget that is not an upgrade panel counts as hidden.
        return !panel || panel->IsHidden();
    };
    shell.refreshSlots = [](Vrim::Widget* widget) {
        if (UpgradePanel* panel = AsPanel(widget))
            panel->RefreshSlots();
    };
    shell.showSlotInfo = [](Vrim::Widget* widget, int slot) {
        if (UpgradePanel* panel = AsPanel(widget))
            panel->ShowSlotInfo(slot);
    };
    shell.reloadSlotInfo = [](Vrim::Widget* widget) {
        if (UpgradePanel* panel = AsPanel(widget))
            panel->ReloadSlotInfo();
    };
    shell.hideSlotInfo = [](Vrim::Widget* widget, bool fade) {
        if (UpgradePanel* panel = AsPanel(widget))
            panel->HideSlotInfo(fade);
    };
    shell.slideSidePanel = [](Vrim::Widget* widget, bool shown, bool slide) {
        if (UpgradeSidePanel* panel = AsSidePanel(widget))
            panel->SlideTo(shown, slide);
    };
    shell.startBuildGfx = [](int id, baseCallback* onDone, baseCallback* onPlaced) {
        TownEffects().Add(NewBuildGfx(FindBuilding(id), onDone, onPlaced));
    };
    shell.startPostBuildGfx = [](int id) {
        BaseTownBuilding* building = FindBuilding(id);
        // The building is tested before it is asked, and a false answer means no effect is
        // created.
        if (!building || !building->TakePreparedDust())
            return;
        if (GfxBuildingPostBuild* dust = NewPostBuildGfx(building))
            TownEffects().Add(dust);
    };
}
