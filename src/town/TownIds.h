#pragma once
// Fixed ids of the town's buildings and people, and the constant tables that pair them.

constexpr int kBuildingCount = 30;
constexpr int kBuildingsPerStage = 5;
constexpr int kTownStageCount = 6;
constexpr int kTownManCount = 15;

enum BuildingId {
    BUILDING_VILLAGE_HOUSES = 0,
    BUILDING_GARDEN = 1,
    BUILDING_WELL = 2,
    BUILDING_BAKEHOUSE = 3,
    BUILDING_SAWMILL = 4,
    BUILDING_ARCHITECT = 5,
    BUILDING_ELF_TREE = 6,
    BUILDING_WATERMILL = 7,
    BUILDING_BRIDGE = 8,
    BUILDING_DWARF = 9,
    BUILDING_HOBBITS = 10,
    BUILDING_STONES = 11,
    BUILDING_ACADEMY = 12,
    BUILDING_RED_ROOF = 13,
    BUILDING_ALTAR = 14,
    BUILDING_DECK = 15,
    BUILDING_AIRSHIP_TOWER = 16,
    BUILDING_MAGIC_SCHOOL = 17,
    BUILDING_MARKET = 18,
    BUILDING_FOUNTAIN = 19,
    BUILDING_BERTH = 20,
    BUILDING_TANNER = 21,
    BUILDING_SHOEMAKER = 22,
    BUILDING_HOSPITAL = 23,
    BUILDING_OBSERVATORY = 24,
    BUILDING_AIRSHIP = 25,
    BUILDING_THREE_ROOF = 26,
    BUILDING_BEER_BAR = 27,
    BUILDING_GUARD_TOWER = 28,
    BUILDING_MAYOR_HOUSE = 29,
};

enum TownManId {
    TOWNMAN_GARDEN = 0,
    TOWNMAN_OBSERVATOR = 1,
    TOWNMAN_DWARF = 2,
    TOWNMAN_HOBBIT = 3,
    TOWNMAN_GIRL = 4,
    TOWNMAN_BAKER = 5,
    TOWNMAN_SHARMAN = 6,
    TOWNMAN_IDOL = 7,
    TOWNMAN_WATCHER = 8,
    TOWNMAN_STRANGER = 9,
    TOWNMAN_DROVOSEK = 10,
    TOWNMAN_ARCHITECT = 11,
    TOWNMAN_ELF = 12,
    TOWNMAN_DRINKER = 13,
    TOWNMAN_GUARD = 14,
};

// The names that select each one's element in the town file, by id.
extern const char* const kBuildingNames[kBuildingCount];
extern const char* const kTownManNames[kTownManCount];

// The upgrade screen offers building id in stage id / 5; -1 for an id that is not a building.
int GetBuildingStage(int buildingId);

struct TownManHomePair {
    int man;
    int building;
};
// Each person with the building he lives at; persons 4 and 6 share building 19, 4 first.
extern const TownManHomePair kTownManHome[kTownManCount];

// The buildings back to front.
extern const int kBuildingDrawOrder[kBuildingCount];
// The order in which the factory constructs them (the airship last: it looks up its rider).
extern const int kBuildingConstructOrder[kBuildingCount];

struct TownFlareSpot {
    int building;
    int x;
    int y;
};
constexpr int kTownFlareSpotCount = 4;
extern const TownFlareSpot kTownFlareSpots[kTownFlareSpotCount];
