// The dust of a placed building: a puff every ten pixels along each line of its town entry, the
// effect ending once the last puff has faded.
#include <fstream>

#include <tinyxml.h>

#include "BuildEffectsTestSupport.h"
#include "game/particles/ParticleConfig.h"
#include "game/particles/ParticleManager.h"
#include "town/TownBuildings.h"
#include "town/effects/TownBuildEffects.h"

namespace {

using buildfxtest::CallLog;

class GfxBuildingPostBuildTest : public buildfxtest::BuildEffectsTest {
protected:
    void SetUp() override
    {
        BuildEffectsTest::SetUp();
        // One burst of particles that live five ticks.
        const std::string path = (mFolder / "building_dust.xml").string();
        std::ofstream(path) << "<particles><emission value=\"5\"/><lifetime value=\"-3\"/>"
                               "<particle_life_min value=\"0.05\"/><particle_life_max value=\"0.05\"/></particles>";
        ParticleConfigManager::GetInstance()->Load(path, "building_dust");
    }
    void TearDown() override
    {
        ParticleConfigManager::DeleteInstance();
        BuildEffectsTest::TearDown();
    }

    static std::unique_ptr<GfxBuildingPostBuild> FromXml(const std::string& lines, int x, int y)
    {
        TiXmlDocument doc;
        doc.Parse(("<PostBuildGfx>" + lines + "</PostBuildGfx>").c_str());
        return std::make_unique<GfxBuildingPostBuild>(doc.RootElement(), x, y);
    }
    static std::vector<std::pair<float, float>> Puffs(const GfxBuildingPostBuild& dust)
    {
        std::vector<std::pair<float, float>> out;
        for (int i = 0; i < dust.mParticles->mEmitterCount; ++i)
            out.emplace_back(dust.mParticles->mEmitters[i]->mX, dust.mParticles->mEmitters[i]->mY);
        return out;
    }
};

using Points = std::vector<std::pair<float, float>>;

TEST_F(GfxBuildingPostBuildTest, PuffsEveryTenPixelsFromTheStartOfEachLine)
{
    const struct {
        const char* line;
        Points puffs;
    } cases[] = {
        {"<line x1=\"5\" y1=\"6\" x2=\"5\" y2=\"6\"/>", {{105, 206}}},
        {"<line/>", {{100, 200}}},
        {"<line x1=\"0\" y1=\"0\" x2=\"25\"/>", {{100, 200}, {110, 200}, {120, 200}}},
        {"<line x2=\"0\" y2=\"-30\"/>", {{100, 200}, {100, 190}, {100, 180}, {100, 170}}},
        {"<line x1=\"10\" y1=\"10\" x2=\"16\" y2=\"18\"/>", {{110, 210}, {116, 218}}},  // exactly 10 long
    };
    for (const auto& c : cases) {
        auto dust = FromXml(c.line, 100, 200);
        ASSERT_TRUE(dust->Start());
        const Points got = Puffs(*dust);
        ASSERT_EQ(got.size(), c.puffs.size()) << c.line;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.puffs[i].first, 0.1f) << c.line << " " << i;
            EXPECT_NEAR(got[i].second, c.puffs[i].second, 0.1f) << c.line << " " << i;
        }
    }
}

TEST_F(GfxBuildingPostBuildTest, ReadsLinesInDocumentOrderAndStopsAtTheManagersLimit)
{
    auto dust = FromXml("<line x2=\"10\"/><line x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\"/><other/>", 0, 0);
    ASSERT_EQ(dust->mLines.size(), 2u);
    EXPECT_FLOAT_EQ(dust->mLines[0].x2, 10.0f);
    EXPECT_FLOAT_EQ(dust->mLines[1].y2, 4.0f);

    // 301 points, then a line too long to walk: both end at the limit of emitters.
    for (const char* lines : {"<line x2=\"3000\"/><line x2=\"10\"/>", "<line x2=\"3e38\" y2=\"3e38\"/>"}) {
        auto many = FromXml(lines, 0, 0);
        ASSERT_TRUE(many->Start());
        EXPECT_EQ(many->mParticles->mEmitterCount, ParticleManager::kMaxEmitters) << lines;
    }
}

TEST_F(GfxBuildingPostBuildTest, EndsOnceTheLastPuffHasFaded)
{
    CallLog log;
    auto dust = FromXml("<line x2=\"20\"/>", 0, 0);
    const int passes = buildfxtest::RunToEnd(dust.release(), log);
    EXPECT_GT(passes, 1);
    EXPECT_LT(passes, 30);

    CallLog none;
    EXPECT_EQ(buildfxtest::RunToEnd(FromXml("", 0, 0).release(), none), 0);
}

TEST_F(GfxBuildingPostBuildTest, ChosenAndPlacedFromTheBuildingsEntry)
{
    MakeTown("<Town><Building id=\"garden\"><ImageBuilding x=\"40\" y=\"50\"/><Effects gfx=\"appear\"/>"
             "<PostBuildGfx><line x2=\"10\"/></PostBuildGfx></Building>"
             "<Building id=\"village_houses\"><ImageBuilding x=\"1\" y=\"2\"/></Building></Town>");
    std::unique_ptr<GfxBuildingPostBuild> dust(NewPostBuildGfx(Building(1)));
    ASSERT_TRUE(dust);
    dust->Start();
    const Points puffs = Puffs(*dust);
    ASSERT_EQ(puffs.size(), 2u);
    EXPECT_EQ(puffs[0], (std::pair<float, float>(40, 50)));
    EXPECT_NEAR(puffs[1].first, 50.0f, 0.1f);  // the unit step is the one-step approximation
    EXPECT_EQ(NewPostBuildGfx(Building(0)), nullptr);

    std::unique_ptr<gfxBase> appear(NewBuildGfx(Building(1), nullptr, nullptr));
    std::unique_ptr<gfxBase> fall(NewBuildGfx(Building(0), nullptr, nullptr));
    EXPECT_TRUE(dynamic_cast<GfxBuildigAppear*>(appear.get()));
    EXPECT_TRUE(dynamic_cast<GfxBuildingFall*>(fall.get()));
}

}  // namespace
