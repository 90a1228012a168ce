#pragma once
// Binds the hooks of the screens, controls, effects, particles, field and town to the game's own
// lookups and to the application.
void BindGameShell();

// The people bonus of the field reads the town's people and the building each lives at.
void BindTownPeople();

// A new game: the profile's level, score, resources, buildings, people and unfinished level
// start over, and the town shows it.
void ResetProfileProgress();
