// Buildings and the town scene: hit tests, built flags, draw order, flares and the cloud strip.
#include <cmath>

#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "town/TownBuildings.h"
#include "town/TownIds.h"
#include "town/TownMan.h"
#include "TownTestSupport.h"

namespace {

using towntest::TownTest;

TEST_F(TownTest, HitTestUsesTheFirstCellAndAlphaAbove20)
{
    // Two cells side by side, each 10 x 8; rows are 20 pixels long.
    Vrim::MemoryImage* image = AddImage("IMG_B", 20, 8, 0xFF000000u, 2, 1);
    uint32_t* pixels = image->GetPixels();
    pixels[0] = 0x14000000u;           // alpha 20 at (0, 0)
    pixels[1] = 0x15000000u;           // alpha 21 at (1, 0)
    pixels[2 * 20 + 9] = 0x00FFFFFFu;  // transparent at (9, 2)
    MakeTown("<Town><Building id=\"bridge\"><ImageBuilding id=\"IMG_B\" x=\"100\" y=\"50\"/></Building></Town>");
    BaseTownBuilding* b = Building(BUILDING_BRIDGE);
    struct Case {
        int x, y;
        bool hit;
    };
    const Case cases[] = {
        {100, 50, false}, {101, 50, true}, {109, 50, true},  {110, 50, false},  // cell edge
        {109, 52, false}, {109, 53, true}, {105, 57, true},  {105, 58, false},
        {99, 54, false},  {105, 49, false}, {-5, -5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(b->HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
    // A building without an image is never hit.
    EXPECT_FALSE(Building(BUILDING_MARKET)->HitTest(0, 0));
}

TEST_F(TownTest, GetBuildingAtTakesTheBuiltOneBehind)
{
    AddImage("IMG_A", 50, 50, 0xFF000000u);
    // Ids 14 and 15 overlap; 14 comes before 15 in the draw order.
    MakeTown("<Town><Building id=\"altar\"><ImageBuilding id=\"IMG_A\" x=\"10\" y=\"10\"/></Building>"
             "<Building id=\"deck\"><ImageBuilding id=\"IMG_A\" x=\"30\" y=\"30\"/></Building></Town>");
    Town* town = Town::PeekInstance();
    EXPECT_EQ(town->GetBuildingAt(40, 40), -1);  // nothing built
    town->BuildBuilding(BUILDING_DECK);
    EXPECT_EQ(town->GetBuildingAt(40, 40), BUILDING_DECK);
    town->BuildBuilding(BUILDING_ALTAR);
    EXPECT_EQ(town->GetBuildingAt(40, 40), BUILDING_ALTAR);
    EXPECT_EQ(town->GetBuildingAt(70, 70), BUILDING_DECK);
    EXPECT_EQ(town->GetBuildingAt(5, 5), -1);
    town->BuildBuilding(99);  // no such building: nothing happens
}

TEST_F(TownTest, SyncWithProfileFollowsTheBoughtBits)
{
    mBought = (1u << 0) | (1u << 12) | (1u << 29);
    Town* town = MakeTown("<Town/>");
    for (int id = 0; id < kBuildingCount; ++id)
        EXPECT_EQ(Building(id)->IsBuilt(), id == 0 || id == 12 || id == 29) << id;
    mBought = 1u << 3;
    town->SyncWithProfile();
    for (int id = 0; id < kBuildingCount; ++id)
        EXPECT_EQ(Building(id)->IsBuilt(), id == 3) << id;
}

TEST_F(TownTest, DustIsPreparedAgainAfterUnbuilding)
{
    MakeTown("<Town><Building id=\"well\"><PostBuildGfx><line x1=\"1\"/></PostBuildGfx></Building></Town>");
    BaseTownBuilding* well = Building(BUILDING_WELL);
    EXPECT_TRUE(well->HasPreparedDust());
    EXPECT_TRUE(well->TakePreparedDust());
    EXPECT_FALSE(well->TakePreparedDust());
    well->SetBuilt(true);
    EXPECT_FALSE(well->HasPreparedDust());
    well->SetBuilt(false);
    EXPECT_TRUE(well->HasPreparedDust());
    // Without "PostBuildGfx" nothing is ever prepared.
    BaseTownBuilding* market = Building(BUILDING_MARKET);
    market->SetBuilt(false);
    EXPECT_FALSE(market->HasPreparedDust());
}

TEST_F(TownTest, SmokeRestartsOnlyWhenTheFlagChanges)
{
    MakeTown("<Town/>");
    auto* bakehouse = dynamic_cast<TownBuildingWithSmoke*>(Building(BUILDING_BAKEHOUSE));
    ASSERT_NE(bakehouse, nullptr);
    bakehouse->SetBuilt(true);
    bakehouse->SetBuilt(true);
    EXPECT_EQ(bakehouse->mParticleRestarts, 1);
    EXPECT_TRUE(bakehouse->mParticlesRunning);
    bakehouse->SetBuilt(false);
    EXPECT_FALSE(bakehouse->mParticlesRunning);
    bakehouse->SetBuilt(true);
    EXPECT_EQ(bakehouse->mParticleRestarts, 2);
}

TEST_F(TownTest, AirshipBobsOnlyWhileBuiltAndRestartsFromZero)
{
    AddImage("IMG_SHIP", 40, 20, 0xFF000000u);
    Town* town = MakeTown("<Town><Building id=\"airship\"><ImageBuilding id=\"IMG_SHIP\"/></Building></Town>");
    auto* ship = dynamic_cast<TownAirship*>(Building(BUILDING_AIRSHIP));
    town->UpdatePartial(100.0f);
    EXPECT_FLOAT_EQ(ship->mPhase, 0.0f);
    town->BuildBuilding(BUILDING_AIRSHIP);
    town->UpdatePartial(100.0f);
    EXPECT_FLOAT_EQ(ship->mPhase, 0.8f);
    ship->SetBuilt(true);
    EXPECT_FLOAT_EQ(ship->mPhase, 0.8f);
    ship->SetBuilt(false);
    EXPECT_FLOAT_EQ(ship->mPhase, 0.0f);
}

TEST_F(TownTest, FlareNeedsTheOneRollAndABoughtBuilding)
{
    int roll = 0;
    int choice = 1;
    std::vector<std::tuple<int, int, float>> flares;
    TownShell& shell = GetTownShell();
    shell.randomBelow = [&](int n) {
        EXPECT_EQ(n, 150);
        return roll;
    };
    shell.randomInt = [&](int lo, int hi) {
        EXPECT_EQ(lo, 1);
        EXPECT_EQ(hi, 4);
        return choice;
    };
    shell.spawnFlare = [&](int x, int y, float scale) { flares.emplace_back(x, y, scale); };
    mBought = 1u << BUILDING_ACADEMY;
    Town* town = MakeTown("<Town/>");
    struct Case {
        int roll, choice;
        bool spawns;
    };
    for (const Case& c : {Case{0, 1, false}, Case{2, 1, false}, Case{1, 4, false}, Case{1, 2, false},
                          Case{1, 1, true}}) {
        roll = c.roll;
        choice = c.choice;
        flares.clear();
        town->SpawnFlares();
        EXPECT_EQ(flares.size(), c.spawns ? 1u : 0u) << c.roll << " " << c.choice;
    }
    ASSERT_EQ(flares.size(), 1u);
    EXPECT_EQ(flares[0], std::make_tuple(65, 184, 0.3f));
    // The bought bit counts, not the built flag.
    mBought = 1u << BUILDING_THREE_ROOF;
    choice = 4;
    flares.clear();
    town->SpawnFlares();
    ASSERT_EQ(flares.size(), 1u);
    EXPECT_EQ(flares[0], std::make_tuple(182, 236, 0.3f));
}

TEST_F(TownTest, CloudStripWrapsRoundTheScreen)
{
    Vrim::MemoryImage* wide = AddImage("IMG_WIDE", 1000, 10, 0xFF000000u);
    ScrollingStrip strip(wide, 0.04f, 0.0f, 0.0f);
    strip.Update(100.0f);
    EXPECT_FLOAT_EQ(strip.mX, 4.0f);
    strip.mX = 800.0f;
    strip.Update(1.0f);
    EXPECT_FLOAT_EQ(strip.mX, -1000.0f);
    ScrollingStrip back(wide, -1.0f, -999.5f, 0.0f);
    back.Update(1.0f);
    EXPECT_FLOAT_EQ(back.mX, 800.0f);
    // An image as wide as the screen never leaves a gap, wherever it stands.
    Vrim::MemoryImage* sky = AddImage("IMG_SKY", 800, 2, 0xFFFFFFFFu);
    for (float x : {-799.5f, -400.0f, -0.25f, 0.0f, 0.25f, 400.0f, 799.0f}) {
        Vrim::MemoryImage target;
        target.Create(800, 2);
        Vrim::Graphics g(&target);
        ScrollingStrip s(sky, 0.04f, x, 0.0f);
        s.Draw(&g);
        const uint32_t* px = target.GetPixels();
        int dark = 0;
        for (int i = 0; i < 800; ++i) {
            if ((px[i] & 0xFF) < 0x80) {
                ++dark;
                ADD_FAILURE() << x << ": gap at " << i;
            }
        }
        EXPECT_EQ(dark, 0) << x;
    }
}

TEST_F(TownTest, PeopleOfTheFountainDrawInTableOrderWhenItIsBuilt)
{
    AddImage("IMG_GIRL", 4, 4, 0xFFFF0000u);
    AddImage("IMG_SHARMAN", 4, 4, 0xFF0000FFu);
    Town* town = MakeTown("<Town><People id=\"girl\"><Image id=\"IMG_GIRL\" x=\"10\" y=\"10\"/></People>"
                          "<People id=\"sharman\"><Image id=\"IMG_SHARMAN\" x=\"12\" y=\"10\"/></People></Town>");
    mPeopleGiven = (1u << TOWNMAN_GIRL) | (1u << TOWNMAN_SHARMAN);
    const auto drawAt = [&](int x, int y) {
        Vrim::MemoryImage target;
        target.Create(40, 40);
        Vrim::Graphics g(&target);
        town->Draw(&g);
        // The dominant channel: 0 nobody, 1 red (person 4), 2 blue (person 6).
        const uint32_t p = target.GetPixels()[y * 40 + x];
        return ((p >> 16) & 0xFF) > 0x80 ? 1u : (p & 0xFF) > 0x80 ? 2u : 0u;
    };
    EXPECT_EQ(drawAt(13, 11), 0u);  // the fountain is not built: nobody shows
    town->BuildBuilding(BUILDING_FOUNTAIN);
    EXPECT_EQ(drawAt(10, 11), 1u);
    EXPECT_EQ(drawAt(13, 11), 2u);  // person 6 drawn over person 4
    mPeopleGiven = 1u << TOWNMAN_SHARMAN;
    EXPECT_EQ(drawAt(10, 11), 0u);
}

}  // namespace

namespace {

// A position near the int limit from the file still hits its own pixels, without wrapping.
using HitTestLimits = towntest::TownTest;

TEST_F(HitTestLimits, PositionNearTheIntLimit)
{
    AddImage("IMG_EDGE", 10, 10, 0xFF000000u);
    MakeTown("<Town><Building id=\"berth\"><ImageBuilding id=\"IMG_EDGE\" x=\"2147483645\" y=\"-2147483648\"/>"
             "</Building></Town>");
    BaseTownBuilding* b = Building(BUILDING_BERTH);
    EXPECT_TRUE(b->HitTest(2147483646, -2147483647));
    EXPECT_FALSE(b->HitTest(2147483644, -2147483647));
    EXPECT_FALSE(b->HitTest(2147483646, 2147483647));
}

}  // namespace
