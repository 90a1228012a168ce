/*
 * Passes the manager and name on to the builder bound in gScreenFactories. The pointer is checked
 * at each call, so a builder bound later takes effect from the next call on.
 */
#include "game/ScreenFactories.h"

ScreenFactories gScreenFactories;

void BuildGameScreenState(GameStateManager* manager, const std::string& name)
{
    if (gScreenFactories.gameScreen)
        gScreenFactories.gameScreen(manager, name);
}

void BuildTownScreenState(GameStateManager* manager, const std::string& name)
{
    if (gScreenFactories.townScreen)
        gScreenFactories.townScreen(manager, name);
}

void BuildTownUpgradeScreenState(GameStateManager* manager, const std::string& name)
{
    if (gScreenFactories.townUpgradeScreen)
        gScreenFactories.townUpgradeScreen(manager, name);
}
