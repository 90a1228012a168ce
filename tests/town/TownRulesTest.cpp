// Stages and the constant tables of the town.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "town/TownIds.h"

namespace {

TEST(TownTables, StagesOfFive)
{
    struct Case {
        int id;
        int stage;
    };
    // The cases sit on both sides of the stage borders: five ids share a stage, so 4 is in stage 0
    // and 5 in stage 1. Ids outside 0 to 29 give -1.
    for (const Case& c : {Case{0, 0}, Case{4, 0}, Case{5, 1}, Case{9, 1}, Case{14, 2}, Case{15, 3},
                          Case{24, 4}, Case{25, 5}, Case{29, 5}, Case{30, -1}, Case{-1, -1}})
        EXPECT_EQ(GetBuildingStage(c.id), c.stage) << c.id;
}

TEST(TownTables, OrdersArePermutationsOfTheBuildings)
{
    // Sorted, a permutation must read 0, 1, 2 and so on. A second 3 in place of 4 would leave 3 at
    // index 4 and fail.
    for (const int* order : {kBuildingDrawOrder, kBuildingConstructOrder}) {
        std::vector<int> ids(order, order + kBuildingCount);
        std::sort(ids.begin(), ids.end());
        for (int i = 0; i < kBuildingCount; ++i)
            EXPECT_EQ(ids[i], i);
    }
    // The airship looks up its rider, so it comes last.
    EXPECT_EQ(kBuildingConstructOrder[kBuildingCount - 1], BUILDING_AIRSHIP);
}

TEST(TownTables, EveryPersonHasOneHome)
{
    std::set<int> men;
    for (const TownManHomePair& home : kTownManHome) {
        // insert reports false for a person already listed, so together with the size check below
        // nobody has two homes.
        EXPECT_TRUE(men.insert(home.man).second) << home.man;
        EXPECT_GE(home.building, 0);
        EXPECT_LT(home.building, kBuildingCount);
    }
    EXPECT_EQ(men.size(), size_t(kTownManCount));
    // Persons 4 and 6 share the fountain, 4 listed first.
    EXPECT_EQ(kTownManHome[4].man, TOWNMAN_GIRL);
    EXPECT_EQ(kTownManHome[5].man, TOWNMAN_SHARMAN);
    EXPECT_EQ(kTownManHome[4].building, BUILDING_FOUNTAIN);
    EXPECT_EQ(kTownManHome[5].building, BUILDING_FOUNTAIN);
}

}  // namespace
