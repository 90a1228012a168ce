/*
 * Fills the three top panel hooks with lambdas that fetch the shared panel when called; bind
 * before constructing TownUpgradeScreen, whose constructor reads topPanel once.
 */
#include "town/screens/UpgradeScreenBinding.h"

#include "field/panels/TopPanel.h"
#include "town/screens/UpgradeScreenShell.h"

void BindUpgradeScreenTopPanel()
{
    UpgradeScreenShell& shell = GetUpgradeScreenShell();
    shell.topPanel = []() -> Vrim::Widget* { return TopPanel::GetInstance(); };
    shell.setTopPanelShown = [](bool shown, bool slide) { TopPanel::GetInstance()->SetShown(shown, slide); };
    shell.isTopPanelNotFullyHidden = [] { return TopPanel::GetInstance()->IsNotFullyHidden(); };
}
