#pragma once
// The screens the game registers whose builders live elsewhere: each builder creates its screen,
// stores the manager in it and registers it under the name. Unbound, no screen is registered.
#include <string>

class GameStateManager;

using ScreenStateBuilder = void (*)(GameStateManager* manager, const std::string& name);

struct ScreenFactories {
    ScreenStateBuilder gameScreen = nullptr;
    ScreenStateBuilder townScreen = nullptr;
    ScreenStateBuilder townUpgradeScreen = nullptr;
};

extern ScreenFactories gScreenFactories;

void BuildGameScreenState(GameStateManager* manager, const std::string& name);
void BuildTownScreenState(GameStateManager* manager, const std::string& name);
void BuildTownUpgradeScreenState(GameStateManager* manager, const std::string& name);
