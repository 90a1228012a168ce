// Reading the town description: good and broken files, entry matching, field defaults.
#include <functional>
#include <set>

#include <tinyxml.h>

#include "town/TownBuildings.h"
#include "town/TownIds.h"
#include "town/TownMan.h"
#include "TownTestSupport.h"

namespace {

using towntest::TownTest;

// One well entry that sets each field the reader knows, so a single case can check them together.
// The first dust line lacks y2 on purpose, to show that a missing coordinate reads as 0, while the
// second gives all four numbers.
const char* const kFullWell = R"(<Town>
  <Building id="well">
    <Description>Stone Well</Description>
    <Cost gold="60" food="30" supplies="50"/>
    <ImageBuilding id="IMG_WELL" x="360" y="410"/>
    <ImagePreview id="IMG_WELL_PREVIEW"/>
    <ImageGfx id="IMG_WELL_GFX"/>
    <Effects gfx="appear"/>
    <PostBuildGfx><line x1="4" y1="60.5" x2="56"/><line x1="1" y1="2" x2="3" y2="4"/></PostBuildGfx>
    <Bonus type="S3"/>
  </Building>
</Town>)";

// One row of the table below: a town file and what must hold after the town is built from it. The
// check runs after the box has been tested, and gets the fixture so that captureless lambdas can
// reach buildings and people too.
struct FileCase {
    const char* name;
    const char* text;  // null: no file at all
    bool box;          // a failure box is shown
    std::function<void(TownTest*)> check;
};

// The state of a building that got nothing from the file: null element and images, empty text,
// zero numbers. It serves both for files that fail as a whole and for a building that a good file
// doesn't mention.
void ExpectDefaults(BaseTownBuilding* b)
{
    EXPECT_EQ(b->mElement, nullptr);
    EXPECT_EQ(b->mDescription, "");
    EXPECT_EQ(b->mCostGold, 0);
    EXPECT_EQ(b->mCostFood, 0);
    EXPECT_EQ(b->mCostSupplies, 0);
    EXPECT_EQ(b->mBuildingImage, nullptr);
    EXPECT_EQ(b->mPreviewImage, nullptr);
    EXPECT_EQ(b->mGfxImage, nullptr);
    EXPECT_EQ(b->mX, 0);
    EXPECT_EQ(b->mY, 0);
    EXPECT_EQ(b->mAppearEffect, 0);
    EXPECT_EQ(b->mBonusKind, 0);
    EXPECT_FALSE(b->HasPreparedDust());
}

// An unset threshold is -1, not 0, because 0 is a value a file can give: the people case expects
// LevelCells val="0" to stay 0.
void ExpectNoThresholds(TownMan* m)
{
    for (int v : {m->mLevelGold, m->mLevelFood, m->mLevelSupplies, m->mLevelCells, m->mLevelCombos,
                  m->mComboLength, m->mChainLength})
        EXPECT_EQ(v, -1);
}

class TownFileCases : public TownTest {
protected:
    // Builds a town from one row and checks the boxes before the fields. A failed ASSERT here
    // returns from Run alone, so that row's check is skipped but the loop in the test goes on with
    // the next row.
    void Run(const FileCase& c)
    {
        // The rows share these assertions, so without the name a failure wouldn't tell which file
        // caused it.
        SCOPED_TRACE(c.name);
        // The rows run in one test on one application, so boxes from an earlier row would
        // otherwise be counted for this one.
        mApp.mBoxes.clear();
        // A null text leads to a path where nothing is written. An empty string isn't null, so it
        // still writes a file, one of zero length, and the two failures stay separate cases.
        const std::string path = c.text ? WriteTownFile(c.text) : (mFolder / "missing.xml").string();
        MakeTownFromPath(path);
        if (c.box) {
            ASSERT_EQ(mApp.mBoxes.size(), 1u);
            EXPECT_EQ(mApp.mBoxes[0].first, "Error");
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The parser's own message between the quotes differs by failure and is left
            // open here.
            EXPECT_EQ(mApp.mBoxes[0].second.rfind("Couldn't open town.xml. Error returned:\n\"", 0), 0u)
                << mApp.mBoxes[0].second;
            EXPECT_EQ(mApp.mBoxes[0].second.back(), '"');
        } else {
            EXPECT_TRUE(mApp.mBoxes.empty());
        }
        c.check(this);
    }
};

TEST_F(TownFileCases, GoodAndBrokenFiles)
{
    // The images are registered once for all rows. The later checks compare pointers with these
    // same objects, so a field passes only if the lookup returned this very image and not an equal
    // one.
    AddImage("IMG_WELL", 40, 30, 0xFF000000u);
    AddImage("IMG_WELL_PREVIEW", 10, 10, 0xFF000000u);
    AddImage("IMG_WELL_GFX", 20, 20, 0xFF000000u);
    AddImage("IMG_MAN", 16, 16, 0xFF000000u);

    // A file that fails must leave nothing half read. The "not XML" row shows it: its well entry
    // with gold 5 is complete before the broken end tag, yet the well must still cost 0.
    const auto allDefaults = [](TownTest* t) {
        for (int id = 0; id < kBuildingCount; ++id)
            ExpectDefaults(t->Building(id));
        for (int id = 0; id < kTownManCount; ++id) {
            ExpectNoThresholds(t->Man(id));
            EXPECT_EQ(t->Man(id)->GetName(), "");
            EXPECT_EQ(t->Man(id)->mImage, nullptr);
        }
    };

    // A box is expected only when the document can't be loaded: missing, empty or malformed.
    // Well-formed XML without a Town root is no error and just leaves the defaults, and a Town
    // that follows another top-level element is still found.
    const FileCase cases[] = {
        {"missing file", nullptr, true, allDefaults},
        {"empty file", "", true, allDefaults},
        {"not XML", "<Town><Building id=\"well\"><Cost gold=\"5\"/></Town", true, allDefaults},
        {"unclosed attribute", "<Town><Building id=\"well><Cost/></Building></Town>", true, allDefaults},
        {"no Town root", "<City><Building id=\"well\"><Cost gold=\"5\"/></Building></City>", false, allDefaults},
        {"Town not first element", "<Other/><Town><Building id=\"well\"><Cost gold=\"5\"/></Building></Town>",
         false, [](TownTest* t) { EXPECT_EQ(t->Building(BUILDING_WELL)->mCostGold, 5); }},
        {"every field", kFullWell, false,
         [this](TownTest* t) {
             BaseTownBuilding* b = t->Building(BUILDING_WELL);
             // The building keeps a pointer to its entry, which ExpectDefaults expects to be null
             // for one without an entry.
             EXPECT_NE(b->mElement, nullptr);
             EXPECT_EQ(b->mDescription, "Stone Well");
             EXPECT_EQ(b->mCostGold, 60);
             EXPECT_EQ(b->mCostFood, 30);
             EXPECT_EQ(b->mCostSupplies, 50);
             EXPECT_EQ(b->mBuildingImage, mImages["IMG_WELL"].get());
             EXPECT_EQ(b->mPreviewImage, mImages["IMG_WELL_PREVIEW"].get());
             EXPECT_EQ(b->mGfxImage, mImages["IMG_WELL_GFX"].get());
             EXPECT_EQ(b->mX, 360);
             EXPECT_EQ(b->mY, 410);
             // Effects gfx="appear" turns the flag from 0 to 1.
             EXPECT_EQ(b->mAppearEffect, 1);
             // The type text is turned into a number, here "S3" into 21. Zero is kept for no
             // bonus, as the rows with a missing or lower-case type show.
             EXPECT_EQ(b->mBonusKind, 21);
             EXPECT_TRUE(b->HasPreparedDust());
             // An ASSERT, because the lines below index both entries and would read past the end
             // of a shorter list.
             ASSERT_EQ(b->mDustLines.size(), 2u);
             EXPECT_FLOAT_EQ(b->mDustLines[0].y1, 60.5f);
             EXPECT_FLOAT_EQ(b->mDustLines[0].y2, 0.0f);  // missing
             EXPECT_FLOAT_EQ(b->mDustLines[1].y2, 4.0f);
             // The well's entry must not leak into other buildings; the sawmill has none and stays
             // at its defaults.
             ExpectDefaults(t->Building(BUILDING_SAWMILL));
         }},
        {"preview and gfx default to the building image",
         "<Town><Building id=\"well\"><ImageBuilding id=\"IMG_WELL\"/><Effects gfx=\"Appear\"/></Building></Town>",
         false,
         [this](TownTest* t) {
             // With only ImageBuilding given, the other two images fall back to it. This row
             // follows the full well, so an mX of 0 also shows that the 360 of the previous town
             // is gone.
             BaseTownBuilding* b = t->Building(BUILDING_WELL);
             EXPECT_EQ(b->mPreviewImage, mImages["IMG_WELL"].get());
             EXPECT_EQ(b->mGfxImage, mImages["IMG_WELL"].get());
             EXPECT_EQ(b->mAppearEffect, 0);  // the comparison is exact
             EXPECT_EQ(b->mX, 0);
         }},
        {"unknown image ids give null images",
         "<Town><Building id=\"well\"><ImageBuilding id=\"NOPE\" x=\"3\"/><ImagePreview id=\"IMG_WELL\"/>"
         "</Building></Town>",
         false,
         [this](TownTest* t) {
             // The fallback copies whatever the building image is, so an unknown id leaves the gfx
             // image null as well. A preview with an id of its own is looked up separately and
             // still found, and x is read even though the image is null.
             BaseTownBuilding* b = t->Building(BUILDING_WELL);
             EXPECT_EQ(b->mBuildingImage, nullptr);
             EXPECT_EQ(b->mGfxImage, nullptr);
             EXPECT_EQ(b->mPreviewImage, mImages["IMG_WELL"].get());
             EXPECT_EQ(b->mX, 3);
         }},
        {"costs missing or not numbers",
         "<Town><Building id=\"well\"><Cost gold=\"abc\" supplies=\"7\"/><Bonus type=\"b1\"/></Building></Town>",
         false,
         [](TownTest* t) {
             // Each cost is read on its own: "abc" and the absent food both give 0, while supplies
             // next to them still gives 7. The bonus type is case-sensitive, so "b1" gives kind 0.
             BaseTownBuilding* b = t->Building(BUILDING_WELL);
             EXPECT_EQ(b->mCostGold, 0);
             EXPECT_EQ(b->mCostFood, 0);
             EXPECT_EQ(b->mCostSupplies, 7);
             EXPECT_EQ(b->mBonusKind, 0);
         }},
        {"ids match exactly and the first entry counts",
         "<Town><Building id=\"Well\"><Cost gold=\"1\"/></Building><Building><Cost gold=\"2\"/></Building>"
         "<Building id=\"well \"><Cost gold=\"3\"/></Building><People id=\"well\"/>"
         "<Building id=\"well\"><Cost gold=\"4\"/></Building><Building id=\"well\"><Cost gold=\"5\"/></Building>"
         "</Town>",
         false, [](TownTest* t) { EXPECT_EQ(t->Building(BUILDING_WELL)->mCostGold, 4); }},
        {"people",
         "<Town><People id=\"dwarf\"><Name>Borin</Name><Comments>Gold!</Comments>"
         "<Image id=\"IMG_MAN\" x=\"5\" y=\"6\"/><ImagePreview id=\"IMG_WELL\"/>"
         "<LevelGold val=\"300\"/><ChainLength/><ComboLength val=\"x\"/><LevelCells val=\"0\"/></People>"
         "<People id=\"dwarf\"><Name>Second</Name><LevelFood val=\"9\"/></People>"
         "<People id=\"garden\"><Name>Marigold</Name></People></Town>",
         false,
         [this](TownTest* t) {
             // An element without val and one whose val is no number both leave the threshold at
             // -1, as ChainLength and ComboLength show. The second dwarf entry is ignored whole:
             // it neither replaces the name nor adds its food threshold.
             TownMan* m = t->Man(TOWNMAN_DWARF);
             EXPECT_EQ(m->GetName(), "Borin");
             EXPECT_EQ(m->GetComments(), "Gold!");
             EXPECT_EQ(m->mImage, mImages["IMG_MAN"].get());
             EXPECT_EQ(m->mPreviewImage, mImages["IMG_WELL"].get());
             EXPECT_EQ(m->mX, 5);
             EXPECT_EQ(m->mY, 6);
             EXPECT_EQ(m->mLevelGold, 300);
             EXPECT_EQ(m->mLevelFood, -1);  // only the first entry is read
             EXPECT_EQ(m->mChainLength, -1);
             EXPECT_EQ(m->mComboLength, -1);
             EXPECT_EQ(m->mLevelCells, 0);
             EXPECT_EQ(m->mId, TOWNMAN_DWARF);
             // An entry with only a name is enough; the image stays null and the thresholds unset.
             TownMan* g = t->Man(TOWNMAN_GARDEN);
             EXPECT_EQ(g->GetName(), "Marigold");
             EXPECT_EQ(g->mImage, nullptr);
             ExpectNoThresholds(g);
         }},
    };
    for (const FileCase& c : cases)
        Run(c);
}

TEST_F(TownTest, MissingFileBoxNamesTheParserError)
{
    // The folder exists but the file doesn't, so the parser stops at opening it. The whole text is
    // compared here, where the table tests only its start and end.
    MakeTownFromPath((mFolder / "nothing-here.xml").string());
    ASSERT_EQ(mApp.mBoxes.size(), 1u);
    EXPECT_EQ(mApp.mBoxes[0].second, "Couldn't open town.xml. Error returned:\n\"Failed to open file\"");
}

TEST_F(TownTest, TownFileSettingDefaultsToPropertiesTownXml)
{
    // Without the setting the default data name is read through the data-file layer.
    const std::filesystem::path old = std::filesystem::current_path();
    // The folder must exist before the file is written into it.
    std::filesystem::create_directories(mFolder / "properties");
    WriteTownFile("<Town><Building id=\"market\"><Cost food=\"77\"/></Building></Town>", "properties/town.xml");
    // The default name is relative, so the working directory has to be the test folder while the
    // town is built. It is put back right after, before the checks, because it belongs to the
    // whole process.
    std::filesystem::current_path(mFolder);
    Town::GetInstance();
    std::filesystem::current_path(old);
    EXPECT_TRUE(mApp.mBoxes.empty());
    EXPECT_EQ(Building(BUILDING_MARKET)->mCostFood, 77);
}

TEST_F(TownTest, FactoriesHoldEveryIdWithItsClass)
{
    // An empty description still yields every building and person, since the factories make them
    // from the ids and not from the entries.
    MakeTown("<Town/>");
    BuildingsFactory* buildings = BuildingsFactory::GetInstance();
    ASSERT_EQ(buildings->mBuildings.size(), size_t(kBuildingCount));
    for (int id = 0; id < kBuildingCount; ++id) {
        ASSERT_NE(buildings->GetById(id), nullptr);
        EXPECT_EQ(buildings->GetById(id)->GetId(), id);
    }
    // Ids outside the range give null instead of an entry; 30 is the first one past the last
    // building, 29.
    EXPECT_EQ(buildings->GetById(-1), nullptr);
    EXPECT_EQ(buildings->GetById(30), nullptr);
    EXPECT_NE(dynamic_cast<TownVillageHouses*>(Building(0)), nullptr);
    EXPECT_NE(dynamic_cast<TownGarden*>(Building(1)), nullptr);
    EXPECT_NE(dynamic_cast<TownBakehouse*>(Building(3)), nullptr);
    EXPECT_NE(dynamic_cast<TownArchitect*>(Building(5)), nullptr);
    EXPECT_NE(dynamic_cast<TownElfTree*>(Building(6)), nullptr);
    EXPECT_NE(dynamic_cast<TownWatermill*>(Building(7)), nullptr);
    EXPECT_NE(dynamic_cast<TownDwarf*>(Building(9)), nullptr);
    EXPECT_NE(dynamic_cast<TownFountain*>(Building(19)), nullptr);
    // The airship must hold the very person the people factory owns, not a second object.
    auto* airship = dynamic_cast<TownAirship*>(Building(25));
    ASSERT_NE(airship, nullptr);
    EXPECT_EQ(airship->mRider, Man(TOWNMAN_STRANGER));
    // The cast goes to the shared base class, which carries the flag that puts the fountain's
    // water in front and the bakehouse's smoke behind.
    auto* fountain = dynamic_cast<TownBuildingWithSmoke*>(Building(19));
    auto* bakehouse = dynamic_cast<TownBuildingWithSmoke*>(Building(3));
    ASSERT_NE(fountain, nullptr);
    ASSERT_NE(bakehouse, nullptr);
    EXPECT_TRUE(fountain->mParticlesInFront);
    EXPECT_FALSE(bakehouse->mParticlesInFront);

    TownManFactory* people = TownManFactory::GetInstance();
    ASSERT_EQ(people->mPeople.size(), size_t(kTownManCount));
    EXPECT_EQ(people->GetById(15), nullptr);
    EXPECT_EQ(people->GetById(-1), nullptr);

    Town* town = Town::PeekInstance();
    ASSERT_EQ(town->mBuildings.size(), size_t(kBuildingCount));
    // The town lists its buildings in drawing order, so a position in that list isn't a building
    // id. The people, checked next, stand at their ids.
    for (int i = 0; i < kBuildingCount; ++i)
        EXPECT_EQ(town->mBuildings[i]->GetId(), kBuildingDrawOrder[i]);
    for (int i = 0; i < kTownManCount; ++i)
        EXPECT_EQ(town->mPeople[i]->mId, i);

    // Deleting the town must take both factories with it and clear all three instance pointers, or
    // the next town would meet leftovers. PeekInstance is used because it doesn't create a new
    // instance.
    delete town;
    EXPECT_EQ(BuildingsFactory::PeekInstance(), nullptr);
    EXPECT_EQ(TownManFactory::PeekInstance(), nullptr);
    EXPECT_EQ(Town::PeekInstance(), nullptr);
}

TEST_F(TownTest, SmokeParticlesSitAtTheirOffsets)
{
    // Three different positions show that the emitter's place is the building's position plus a
    // fixed offset. The bakehouse at (100, 200) expects (171, 204), an offset of (71, 4); the
    // fountain's is (79, 15) and the watermill's (38, 4).
    MakeTown("<Town><Building id=\"bakehouse\"><ImageBuilding x=\"100\" y=\"200\"/></Building>"
             "<Building id=\"fountain\"><ImageBuilding x=\"10\" y=\"20\"/></Building>"
             "<Building id=\"watermill\"><ImageBuilding x=\"1\" y=\"2\"/></Building></Town>");
    struct Expect {
        int id;
        const char* particles;
        float x, y;
    };
    for (const Expect& e : {Expect{3, "building_smoke", 171, 204}, Expect{19, "fountain", 89, 35},
                            Expect{7, "building_smoke", 39, 6}}) {
        auto* b = dynamic_cast<TownBuildingWithSmoke*>(Building(e.id));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->mParticleName, e.particles);
        EXPECT_FLOAT_EQ(b->mParticleX, e.x);
        EXPECT_FLOAT_EQ(b->mParticleY, e.y);
    }
}

// The game's own town description loads whole: every building and person has its texts, images
// named, a price that grows by stage, and each building a brick kind of its own that the levels
// lack without it: with the four gold kinds every level has, the buildings bring every kind.
TEST_F(TownTest, GameTownFileLoadsWhole)
{
    const std::string path = std::string(KELVARRA_FIXTURES) + "/../../data/properties/town.xml";
    ASSERT_TRUE(std::filesystem::exists(path));
    MakeTownFromPath(path);
    EXPECT_TRUE(mApp.mBoxes.empty());
    // Collects the non-zero kinds seen so far, to find duplicates here and gaps after the loop.
    std::set<int> kinds;
    // Starts below zero so that the first stage passes even with a total of 0.
    int previousStageTotal = -1;
    for (int stage = 0; stage < kTownStageCount; ++stage) {
        int stageTotal = 0;
        // Each stage owns five ids in a row; stage 2 covers 10 to 14.
        for (int id = stage * 5; id < stage * 5 + 5; ++id) {
            SCOPED_TRACE(kBuildingNames[id]);
            BaseTownBuilding* b = Building(id);
            // An ASSERT, since the element is dereferenced below.
            ASSERT_NE(b->mElement, nullptr);
            EXPECT_FALSE(b->mDescription.empty());
            // Looks at the element, not the image pointer, because this test registers no images.
            EXPECT_NE(b->mElement->FirstChildElement("ImageBuilding"), nullptr);
            EXPECT_GE(b->mCostGold, 0);
            EXPECT_GE(b->mX, 0);
            EXPECT_LT(b->mX, 800);
            EXPECT_GE(b->mY, 0);
            EXPECT_LT(b->mY, 600);
            EXPECT_GE(b->mBonusKind, 0);
            EXPECT_LE(b->mBonusKind, 31);
            // Kind 0 means no brick kind, so several buildings may have it; any other kind may
            // appear once.
            if (b->mBonusKind > 0) {
                EXPECT_GT(b->mBonusKind, 4) << "the levels always have gold kinds 1 to 4";
                EXPECT_TRUE(kinds.insert(b->mBonusKind).second) << "kind " << b->mBonusKind << " twice";
            }
            stageTotal += b->mCostGold + b->mCostFood + b->mCostSupplies;
        }
        // Gold, food and supplies are added up over the five buildings, and each stage must cost
        // strictly more than the one before.
        EXPECT_GT(stageTotal, previousStageTotal);
        previousStageTotal = stageTotal;
    }
    // With the duplicate check above, this means that exactly 27 buildings bring a kind, 5 to 31,
    // and the rest bring none.
    for (int kind = 5; kind <= 31; ++kind)
        EXPECT_EQ(kinds.count(kind), 1u) << "no building brings kind " << kind;
    for (int id = 0; id < kTownManCount; ++id) {
        SCOPED_TRACE(kTownManNames[id]);
        TownMan* m = Man(id);
        ASSERT_NE(m->mElement, nullptr);
        EXPECT_FALSE(m->GetName().empty());
        EXPECT_FALSE(m->GetComments().empty());
        const int thresholds[] = {m->mLevelGold, m->mLevelFood, m->mLevelSupplies, m->mLevelCells,
                                  m->mLevelCombos, m->mComboLength, m->mChainLength};
        int set = 0;
        for (int v : thresholds)
            set += v > 0 ? 1 : 0;
        // Counts only thresholds above zero, so -1 for unset and a plain 0 don't help: each person
        // needs at least one real goal.
        EXPECT_GE(set, 1);
    }
}

}  // namespace
