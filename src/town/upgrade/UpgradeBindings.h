#pragma once
// Binds the upgrade screen's hooks to the upgrade and side panels and to the build effects, which
// run among the town's own effects. Called once by the game's start-up; tests bind their own.
void BindUpgradePanels();
