/*
 * Passes the town's requests for images, profile bits, random numbers and flares through one
 * shared set of replaceable hooks. A wrapper calls its hook when one is set and otherwise uses the
 * game's function, or returns null for an image.
 */
#include "town/TownShell.h"

#include "game/GameRandom.h"
#include "game/GfxManager.h"
#include "game/MusicManager.h"
#include "game/effects/GfxEffects.h"
#include "game/UserProfile.h"

TownShell& GetTownShell()
{
    // Built on the first call and returned by reference, so a hook set through it is seen by later
    // callers.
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
    return shell.isBuildingBought ? shell.isBuildingBought(buildingId) : IsBuildingBought(buildingId);
}

bool TownIsPeopleBonusGiven(int manId)
{
    const TownShell& shell = GetTownShell();
    return shell.isPeopleBonusGiven ? shell.isPeopleBonusGiven(manId) : IsPeopleBonusGiven(manId);
}

int TownRandomInt(int lo, int hi)
{
    const TownShell& shell = GetTownShell();
    return shell.randomInt ? shell.randomInt(lo, hi) : RandomInt(lo, hi);
}

int TownRandomBelow(int n)
{
    const TownShell& shell = GetTownShell();
    // The test comes before the cast, which would turn -1 into 4294967295. A hook therefore sees
    // positive values only.
    if (n <= 0)
        return 0;
    return shell.randomBelow ? shell.randomBelow(n) : RandomBelow(uint32_t(n));
}

GfxManager& TownEffects()
{
    static GfxManager effects;
    return effects;
}

void BindTownShell()
{
    // The other four hooks are left untouched; while unset they fall back to the game's functions.
    TownShell& shell = GetTownShell();
    shell.getImageById = [](const std::string& id) { return GetImageById(id); };
    shell.spawnFlare = [](int x, int y, float scale) {
        TownEffects().Add(new GfxFlareFlash(x, y, scale, 255, 255, 255, 255));
    };
}
