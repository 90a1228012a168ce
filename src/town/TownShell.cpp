#include "town/TownShell.h"

TownShell& GetTownShell()
{
    static TownShell shell;
    return shell;
}

Vrim::Image* TownImageById(const std::string& id)
{
    const TownShell& shell = GetTownShell();
    return shell.getImageById ? shell.getImageById(id) : nullptr;
}

bool TownIsBuildingBought(int buildingId)
{
    const TownShell& shell = GetTownShell();
    return shell.isBuildingBought && shell.isBuildingBought(buildingId);
}

bool TownIsPeopleBonusGiven(int manId)
{
    const TownShell& shell = GetTownShell();
    return shell.isPeopleBonusGiven && shell.isPeopleBonusGiven(manId);
}

int TownRandomInt(int lo, int hi)
{
    const TownShell& shell = GetTownShell();
    return shell.randomInt ? shell.randomInt(lo, hi) : lo;
}

int TownRandomBelow(int n)
{
    const TownShell& shell = GetTownShell();
    return shell.randomBelow && n > 0 ? shell.randomBelow(n) : 0;
}
