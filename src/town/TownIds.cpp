/*
 * Holds the constant tables for the town's ids. In the two name arrays the position is the id, so
 * their order must match the enums; the other tables store ids as values.
 */
#include "town/TownIds.h"

// Each row holds five names, which is one stage: "academy" at index 12 is in the third row, stage
// 2.
const char* const kBuildingNames[kBuildingCount] = {
    "village_houses", "garden",        "well",         "bakehouse",   "sawmill",
    "architect",      "elf_tree",      "watermill",    "bridge",      "dwarf",
    "hobbits",        "stones",        "academy",      "red_roof",    "altar",
    "deck",           "airship_tower", "magic_school", "market",      "fountain",
    "berth",          "tanner",        "shoemaker",    "hospital",    "observatory",
    "airship",        "three_roof",    "beer_bar",     "guard_tower", "mayor_house",
};

const char* const kTownManNames[kTownManCount] = {
    "garden", "observator", "dwarf",    "hobbit",    "girl",
    "baker",  "sharman",    "idol",     "watcher",   "stranger",
    "drovosek", "architect", "elf",     "drinker",   "guard",
};

int GetBuildingStage(int buildingId)
{
    if (buildingId < 0 || buildingId >= kBuildingCount)
        return -1;
    // Integer division groups the ids by five: 4 gives stage 0, 5 gives 1 and 29 gives 5.
    return buildingId / kBuildingsPerStage;
}

// Rows are not indexed by person: row 5 holds person 6 and row 6 person 5, so search by the man
// field.
const TownManHomePair kTownManHome[kTownManCount] = {
    {0, 1},  {1, 15}, {2, 9},  {3, 10}, {4, 19}, {6, 19}, {5, 3},  {7, 14},
    {8, 20}, {9, 25}, {10, 4}, {11, 5}, {12, 6}, {13, 27}, {14, 28},
};

const int kBuildingDrawOrder[kBuildingCount] = {
    25, 24, 14, 15, 9, 10, 11, 6, 0, 4, 2, 1, 5, 3, 8,
    7, 16, 13, 12, 17, 21, 22, 23, 18, 19, 20, 26, 29, 28, 27,
};

// Each id from 0 to 29 appears once; one left out would make BuildingsFactory::GetById return null
// for it.
const int kBuildingConstructOrder[kBuildingCount] = {
    0, 1, 5, 7, 6, 9, 10, 4, 2, 11, 8, 3, 15, 13, 14,
    12, 17, 18, 19, 16, 21, 22, 23, 20, 24, 26, 29, 28, 27, 25,
};

const TownFlareSpot kTownFlareSpots[kTownFlareSpotCount] = {
    {12, 65, 184},
    {14, 134, 124},
    {17, 318, 262},
    {26, 182, 236},
};
