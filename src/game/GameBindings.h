#pragma once
// Binds the hooks of the screens, controls, effects, particles, field and town to the game's own
// lookups and to the application.
void BindGameShell();
