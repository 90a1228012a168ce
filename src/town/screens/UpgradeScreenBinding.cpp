#include "town/screens/UpgradeScreenBinding.h"

#include "field/panels/TopPanel.h"
#include "town/screens/UpgradeScreenShell.h"
#include "town/upgrade/UpgradePanel.h"
#include "town/upgrade/UpgradeSidePanel.h"

void BindUpgradeScreenPanels()
{
    UpgradeScreenShell& shell = GetUpgradeScreenShell();
    shell.makeUpgradePanel = [](Vrim::ButtonListener* listener) -> Vrim::Widget* { return new UpgradePanel(listener); };
    shell.makeSidePanel = [](Vrim::ButtonListener* listener) -> Vrim::Widget* {
        return new UpgradeSidePanel(listener);
    };
    shell.slideUpgradePanel = [](Vrim::Widget* panel, bool shown, bool slide) {
        static_cast<UpgradePanel*>(panel)->SlideTo(shown, slide);
    };
    shell.isUpgradePanelHidden = [](Vrim::Widget* panel) { return static_cast<UpgradePanel*>(panel)->IsHidden(); };
    shell.refreshSlots = [](Vrim::Widget* panel) { static_cast<UpgradePanel*>(panel)->RefreshSlots(); };
    shell.slideSidePanel = [](Vrim::Widget* panel, bool shown, bool slide) {
        static_cast<UpgradeSidePanel*>(panel)->SlideTo(shown, slide);
    };
    shell.topPanel = []() -> Vrim::Widget* { return TopPanel::GetInstance(); };
    shell.setTopPanelShown = [](bool shown, bool slide) { TopPanel::GetInstance()->SetShown(shown, slide); };
    shell.isTopPanelNotFullyHidden = [] { return TopPanel::GetInstance()->IsNotFullyHidden(); };
}
