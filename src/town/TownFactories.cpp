/*
 * Creates and owns the town's buildings and people, with one factory for each kind. The first
 * GetInstance call runs the constructor, which fills a map keyed by id; the destructor deletes the
 * entries and clears the instance, so a later call builds a new set. The Town's document must be
 * available before that first call, because the objects read their entries while being
 * constructed.
 */
#include "town/TownFactories.h"

#include "town/TownBuildings.h"
#include "town/TownIds.h"
#include "town/TownMan.h"

namespace {

BaseTownBuilding* MakeBuilding(int id)
{
    switch (id) {
    case BUILDING_VILLAGE_HOUSES: return new TownVillageHouses();
    case BUILDING_GARDEN: return new TownGarden();
    case BUILDING_BAKEHOUSE: return new TownBakehouse();
    case BUILDING_ARCHITECT: return new TownArchitect();
    case BUILDING_ELF_TREE: return new TownElfTree();
    case BUILDING_WATERMILL: return new TownWatermill();
    case BUILDING_DWARF: return new TownDwarf();
    case BUILDING_FOUNTAIN: return new TownFountain();
    case BUILDING_AIRSHIP: return new TownAirship();
    // Buildings without a class of their own take their name from the table. The index is not
    // checked, so id must lie in 0 to 29, as the ids in kBuildingConstructOrder do.
    default: return new BaseTownBuilding(kBuildingNames[id], id);
    }
}

}  // namespace

BuildingsFactory* BuildingsFactory::GetInstance()
{
    // The result of new is not needed, since the constructor stores itself in sInstance.
    if (!sInstance)
        new BuildingsFactory();
    return sInstance;
}

BuildingsFactory::BuildingsFactory()
{
    sInstance = this;  // the buildings built below may look the factory up
    for (int id : kBuildingConstructOrder) {
        BaseTownBuilding* building = MakeBuilding(id);
        const int key = building->GetId();
        // emplace keeps the first building under a key, so a second one with the same id is
        // deleted here instead of leaking.
        if (!mBuildings.emplace(key, building).second)
            delete building;
    }
}

BuildingsFactory::~BuildingsFactory()
{
    for (auto& entry : mBuildings)
        delete entry.second;
    mBuildings.clear();
    if (sInstance == this)
        sInstance = nullptr;
}

BaseTownBuilding* BuildingsFactory::GetById(int id) const
{
    auto found = mBuildings.find(id);
    return found == mBuildings.end() ? nullptr : found->second;
}

TownManFactory* TownManFactory::GetInstance()
{
    if (!sInstance)
        new TownManFactory();
    return sInstance;
}

TownManFactory::TownManFactory()
{
    sInstance = this;
    for (int id = 0; id < kTownManCount; ++id)
        mPeople[id] = new TownMan(kTownManNames[id], id);
}

TownManFactory::~TownManFactory()
{
    for (auto& entry : mPeople)
        delete entry.second;
    mPeople.clear();
    if (sInstance == this)
        sInstance = nullptr;
}

TownMan* TownManFactory::GetById(int id) const
{
    auto found = mPeople.find(id);
    return found == mPeople.end() ? nullptr : found->second;
}
