#pragma once
// Binds the upgrade screen's hooks to the upgrade panel, the side panel and the shared top panel.
// The build effects stay unbound until the buildings run them.
void BindUpgradeScreenPanels();
