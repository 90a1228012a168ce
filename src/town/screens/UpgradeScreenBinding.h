#pragma once
// Binds the upgrade screen's top panel hooks to the shared top panel; the panels and build
// effects are bound by BindUpgradePanels.
void BindUpgradeScreenTopPanel();
