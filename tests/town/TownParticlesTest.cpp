// The town's smoke and water: each emitter sits at its offset from the building, runs only while
// the building stands, starts afresh when it is built and draws behind or in front of it.
#include <fstream>

#include "game/GameRandom.h"
#include "game/particles/ParticleConfig.h"
#include "game/particles/ParticleManager.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "town/TownBuildings.h"
#include "town/TownIds.h"
#include "TownTestSupport.h"

namespace {

class TownParticlesTest : public towntest::TownTest {
protected:
    void SetUp() override
    {
        TownTest::SetUp();
        SeedRandom(5);
        sImages = &mImages;
        gParticleShell.getImageById = [](const std::string& id) -> Vrim::Image* {
            auto found = sImages->find(id);
            return found == sImages->end() ? nullptr : found->second.get();
        };
        // A steady stream of small red squares that stay where they are born.
        const char* const body = "<particles><image_id value=\"IMG_DOT\"/><emission value=\"100\"/>"
                                 "<lifetime value=\"-1\"/><particle_life_min value=\"10\"/>"
                                 "<particle_life_max value=\"10\"/><size_start value=\"1\"/><size_end value=\"1\"/>"
                                 "<color_start value=\"FFFF0000\"/><color_end value=\"FFFF0000\"/></particles>";
        for (const char* name : {"building_smoke", "fountain"}) {
            const std::string path = (mFolder / (std::string(name) + ".xml")).string();
            std::ofstream(path) << body;
            ParticleConfigManager::GetInstance()->Load(path, name);
        }
        AddImage("IMG_DOT", 2, 2, 0xFFFFFFFFu);
        AddImage("IMG_HOUSE", 100, 30, 0xFF0000FFu);
    }
    void TearDown() override
    {
        TownTest::TearDown();
        ParticleConfigManager::DeleteInstance();
        gParticleShell = ParticleShellServices();
    }
    TownBuildingWithSmoke* Smoky(int id) { return dynamic_cast<TownBuildingWithSmoke*>(Building(id)); }
    int Count(int id) { return Smoky(id)->mParticles->mEmitters[0]->GetParticleCount(); }

    static inline std::map<std::string, std::unique_ptr<Vrim::MemoryImage>>* sImages = nullptr;
};

const char* const kTown = "<Town><Building id=\"bakehouse\"><ImageBuilding id=\"IMG_HOUSE\" x=\"10\" y=\"20\"/></Building>"
                          "<Building id=\"fountain\"><ImageBuilding id=\"IMG_HOUSE\" x=\"10\" y=\"60\"/></Building>"
                          "<Building id=\"watermill\"><ImageBuilding id=\"IMG_HOUSE\" x=\"10\" y=\"100\"/></Building>"
                          "</Town>";

TEST_F(TownParticlesTest, EmittersSitAtTheirOffsets)
{
    MakeTown(kTown);
    const struct {
        int id;
        float x, y;
        bool inFront;
    } cases[] = {{BUILDING_BAKEHOUSE, 81, 24, false}, {BUILDING_FOUNTAIN, 89, 75, true}, {BUILDING_WATERMILL, 48, 104, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.id);
        TownBuildingWithSmoke* b = Smoky(k.id);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->mParticles->mEmitterCount, 1);
        EXPECT_EQ(b->mParticles->mEmitters[0]->mX, k.x);
        EXPECT_EQ(b->mParticles->mEmitters[0]->mY, k.y);
        EXPECT_EQ(b->mParticles->mEmitters[0]->mConfig.mEmission, 100);
        EXPECT_EQ(b->mParticlesInFront, k.inFront);
    }
}

// The town moves smoke only for built buildings; unbuilding drops it at once and building again
// starts it afresh.
TEST_F(TownParticlesTest, SmokeRunsWhileBuiltAndRestarts)
{
    Town* town = MakeTown(kTown);
    town->UpdatePartial(25);
    EXPECT_EQ(Count(BUILDING_BAKEHOUSE), 0);
    town->BuildBuilding(BUILDING_BAKEHOUSE);
    town->UpdatePartial(25);
    town->UpdatePartial(25);
    EXPECT_EQ(Count(BUILDING_BAKEHOUSE), 50);
    EXPECT_EQ(Count(BUILDING_FOUNTAIN), 0);
    Smoky(BUILDING_BAKEHOUSE)->SetBuilt(true);  // no change: no restart
    EXPECT_EQ(Count(BUILDING_BAKEHOUSE), 50);
    Smoky(BUILDING_BAKEHOUSE)->SetBuilt(false);
    EXPECT_EQ(Count(BUILDING_BAKEHOUSE), 0);
    Smoky(BUILDING_BAKEHOUSE)->SetBuilt(true);
    ParticleEmitter* e = Smoky(BUILDING_BAKEHOUSE)->mParticles->mEmitters[0];
    EXPECT_FALSE(e->IsStopped());
    town->UpdatePartial(25);
    EXPECT_EQ(Count(BUILDING_BAKEHOUSE), 25);
}

// Smoke goes behind the bakehouse and the watermill, water over the fountain; nothing shows
// while the building is not built.
TEST_F(TownParticlesTest, DrawnBehindOrInFront)
{
    Town* town = MakeTown(kTown);
    town->BuildBuilding(BUILDING_BAKEHOUSE);
    town->BuildBuilding(BUILDING_FOUNTAIN);
    town->BuildBuilding(BUILDING_WATERMILL);
    town->UpdatePartial(25);
    Vrim::MemoryImage target;
    target.Create(120, 140);
    Vrim::Graphics g(&target);
    for (int id : {BUILDING_BAKEHOUSE, BUILDING_FOUNTAIN, BUILDING_WATERMILL})
        Building(id)->Draw(&g);
    const uint32_t* pixels = target.GetPixels();
    const uint32_t house = pixels[22 * 120 + 12];
    EXPECT_EQ(house & 0xFFFF0000u, 0xFF000000u);
    EXPECT_EQ(pixels[24 * 120 + 81], house);  // the house over its smoke
    EXPECT_EQ(pixels[104 * 120 + 48], house);
    EXPECT_EQ(pixels[75 * 120 + 89] & 0x00FFFFFFu, 0x00FE0000u);  // the water over the fountain

    Smoky(BUILDING_FOUNTAIN)->SetBuilt(false);
    Vrim::MemoryImage empty;
    empty.Create(120, 140);
    Vrim::Graphics g2(&empty);
    Building(BUILDING_FOUNTAIN)->Draw(&g2);
    EXPECT_EQ(empty.GetPixels()[75 * 120 + 89], 0u);
}

// Without a configuration of the name the building still stands; its emitter ends at once.
TEST_F(TownParticlesTest, UnknownConfigurationGivesNoSmoke)
{
    ParticleConfigManager::DeleteInstance();
    Town* town = MakeTown(kTown);
    town->BuildBuilding(BUILDING_BAKEHOUSE);
    town->UpdatePartial(25);
    EXPECT_FALSE(Smoky(BUILDING_BAKEHOUSE)->mParticles->HasEmitters());
    town->UpdatePartial(25);
    Smoky(BUILDING_BAKEHOUSE)->SetBuilt(false);
    Smoky(BUILDING_BAKEHOUSE)->SetBuilt(true);
}

}  // namespace
