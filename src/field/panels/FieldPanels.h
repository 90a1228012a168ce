#pragma once
// Binds the field's panel, people-bonus and hint hooks and the effects' timer-panel hooks to the
// panels here. The game's start-up calls it once; tests that bind their own recorders do not.
void BindFieldPanels();
// Back to the neutral, unbound hooks.
void UnbindFieldPanels();
