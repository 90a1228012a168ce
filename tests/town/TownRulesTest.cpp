// Brick codes, stages and the constant tables of the town.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "field/BrickCode.h"
#include "town/TownIds.h"

namespace {

TEST(BrickCode, CodesAndKinds)
{
    struct Case {
        const char* code;
        int kind;
    };
    const Case cases[] = {
        {"G1", 1},  {"G9", 9},  {"G10", 10}, {"F1", 11}, {"F8", 18}, {"S1", 19}, {"S8", 26},
        {"B1", 27}, {"B5", 31}, {"B6", 32},
        // Not in the table.
        {"", 0}, {"G", 0}, {"G0", 0}, {"G11", 0}, {"G01", 0}, {"G100", 0}, {"F9", 0}, {"F10", 0},
        {"S0", 0}, {"S10", 0}, {"B7", 0}, {"B10", 0}, {"X1", 0}, {"g1", 0}, {"b1", 0}, {"G1 ", 0},
        {" G1", 0}, {"G1x", 0}, {"G-1", 0}, {"F+1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(ParseBrickCode(c.code)), c.kind) << '"' << c.code << '"';
}

TEST(BrickCode, EveryKindHasOneCode)
{
    std::set<int> kinds;
    for (char letter : {'G', 'F', 'S', 'B'})
        for (int n = 0; n <= 12; ++n) {
            const int kind = ParseBrickCode(std::string(1, letter) + std::to_string(n));
            if (kind) {
                EXPECT_TRUE(kinds.insert(kind).second) << letter << n;
            }
        }
    EXPECT_EQ(kinds.size(), 32u);
    EXPECT_EQ(*kinds.begin(), 1);
    EXPECT_EQ(*kinds.rbegin(), 32);
}

TEST(TownTables, StagesOfFive)
{
    struct Case {
        int id;
        int stage;
    };
    for (const Case& c : {Case{0, 0}, Case{4, 0}, Case{5, 1}, Case{9, 1}, Case{14, 2}, Case{15, 3},
                          Case{24, 4}, Case{25, 5}, Case{29, 5}, Case{30, -1}, Case{-1, -1}})
        EXPECT_EQ(GetBuildingStage(c.id), c.stage) << c.id;
}

TEST(TownTables, OrdersArePermutationsOfTheBuildings)
{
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
