#pragma once
// What the town takes of the game shell: image lookup, the profile's town bits, the game's random
// numbers and the flare effect. Unset, the profile bits and random numbers come from the game
// shell, and the town sees no images and spawns no flare.
#include <functional>
#include <string>

namespace Vrim {
class Image;
}

struct TownShell {
    std::function<Vrim::Image*(const std::string& id)> getImageById;
    std::function<bool(int buildingId)> isBuildingBought;
    std::function<bool(int manId)> isPeopleBonusGiven;
    std::function<int(int lo, int hi)> randomInt;  // [lo, hi]
    std::function<int(int n)> randomBelow;         // [0, n); 0 for n = 0
    std::function<void(int x, int y, float scale)> spawnFlare;  // a white flare flash
};

TownShell& GetTownShell();

Vrim::Image* TownImageById(const std::string& id);
bool TownIsBuildingBought(int buildingId);
bool TownIsPeopleBonusGiven(int manId);
int TownRandomInt(int lo, int hi);
int TownRandomBelow(int n);

class GfxManager;

// The town's own effects (the flares), run and drawn by the Town after its buildings.
GfxManager& TownEffects();

// The game's own services: images by id, and flares as white flashes among the town's effects.
// Called once by the game's start-up; tests bind their own hooks instead.
void BindTownShell();
