// The shipped pictures: every image of the manifests loads from the built main.pak through the
// resource manager, is as large as the code that places it needs, has the cels its manifest gives,
// carries alpha where a hit test reads it; and every image id the code looks up is in a manifest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/TestApp.h"
#include "field/BrickKinds.h"
#include "files/PakInterface.h"
#include "resources/ResourceManager.h"
#include "graphics/Image.h"
#include "graphics/ImageAnimation.h"
#include "graphics/MemoryImage.h"
#include "support/Files.h"

namespace {

namespace fs = std::filesystem;

const char* const kManifests[] = {"properties\\resources.xml", "properties\\loading.xml", "properties\\field.xml",
                                  "properties\\blocks.xml", "properties\\buildings.xml",
                                  "properties\\town_animation.xml", "properties\\bonus_panel.xml"};
const char* const kGroups[] = {"General", "Loading", "Common", "Field", "Blocks", "Buildings", "TownAnimation",
                               "BonusPanel"};

std::string SourcePath(const std::string& relative) { return std::string(KELVARRA_SOURCE_DIR) + "/" + relative; }

// An image entry of a manifest as written: its id and the cels its attributes give.
struct ManifestImage {
    std::string id;
    int cels = 1;
};

std::vector<ManifestImage> ManifestImages()
{
    std::vector<ManifestImage> images;
    const std::regex entry("<Image\\b([^>]*)/>");
    const std::regex attribute("(\\w+)=\"([^\"]*)\"");
    for (const char* name : kManifests) {
        std::string file = name;
        file.replace(file.find('\\'), 1, "/");
        const std::string text = ReadFileText(SourcePath("data/" + file));
        for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it) {
            std::map<std::string, std::string> attrs;
            const std::string body = (*it)[1];
            for (auto a = std::sregex_iterator(body.begin(), body.end(), attribute); a != std::sregex_iterator(); ++a)
                attrs[(*a)[1]] = (*a)[2];
            ManifestImage image;
            image.id = attrs["id"];
            const int rows = attrs.count("rows") ? std::stoi(attrs["rows"]) : 1;
            const int cols = attrs.count("cols") ? std::stoi(attrs["cols"]) : 1;
            image.cels = attrs.count("total") ? std::stoi(attrs["total"]) : rows * cols;
            images.push_back(image);
        }
    }
    return images;
}

// The image ids that the game's code, the town file and the particle files look up.
std::set<std::string> IdsLookedUp()
{
    std::set<std::string> ids;
    const std::regex literal("\"((?:IMAGE|UI|FIELD|BRICK|PANEL|BONUS|CURSOR|TOWN|GFX|HINT|UPGRADE)_[A-Z0-9_]*(?:%d)?)\"");
    for (const char* folder : {"src/game", "src/field", "src/town"}) {
        for (const auto& entry : fs::recursive_directory_iterator(SourcePath(folder))) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h")
                continue;
            const std::string text = ReadFileText(entry.path());
            for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it)
                ids.insert((*it)[1]);
        }
    }
    // The numbered families become their members, one per brick kind.
    const struct {
        const char* pattern;
        int count;
    } families[] = {{"BRICK_GOLD%d", kBrickGold10 - kBrickGold1 + 1},
                    {"BRICK_FOOD%d", kBrickFood8 - kBrickFood1 + 1},
                    {"BRICK_SUPPLIES%d", kBrickSupplies8 - kBrickSupplies1 + 1}};
    for (const auto& family : families) {
        EXPECT_EQ(ids.erase(family.pattern), 1u) << family.pattern << " is no longer looked up";
        std::string stem = family.pattern;
        stem.resize(stem.size() - 2);
        for (int n = 1; n <= family.count; ++n)
            ids.insert(stem + std::to_string(n));
    }
    for (const std::string& id : ids)
        EXPECT_EQ(id.find('%'), std::string::npos) << "a numbered family the test does not know: " << id;

    const std::string town = ReadFileText(SourcePath("data/properties/town.xml"));
    const std::regex townImage("<(?:ImageBuilding|ImagePreview|ImageGfx|Image)\\s+id=\"([A-Z0-9_]+)\"");
    for (auto it = std::sregex_iterator(town.begin(), town.end(), townImage); it != std::sregex_iterator(); ++it)
        ids.insert((*it)[1]);
    const std::regex particleImage("<image_id\\s+value=\"([A-Z0-9_]+)\"");
    for (const auto& entry : fs::directory_iterator(SourcePath("data/properties/particles"))) {
        const std::string text = ReadFileText(entry.path());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), particleImage); it != std::sregex_iterator(); ++it)
            ids.insert((*it)[1]);
    }
    return ids;
}

// Town file positions of the buildings and people, by image id.
std::map<std::string, std::pair<int, int>> TownPositions()
{
    std::map<std::string, std::pair<int, int>> positions;
    const std::string town = ReadFileText(SourcePath("data/properties/town.xml"));
    const std::regex placed("<(?:ImageBuilding|Image)\\s+id=\"([A-Z0-9_]+)\"\\s+x=\"(-?\\d+)\"\\s+y=\"(-?\\d+)\"");
    for (auto it = std::sregex_iterator(town.begin(), town.end(), placed); it != std::sregex_iterator(); ++it)
        positions[(*it)[1]] = {std::stoi((*it)[2]), std::stoi((*it)[3])};
    return positions;
}

class ArtTest : public apptest::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        static const bool mounted = gPakInterface->MountPakFile(std::string(KELVARRA_RUN_DIR) + "/main.pak");
        ASSERT_TRUE(mounted) << "build the data first: " << KELVARRA_RUN_DIR << "/main.pak";
        MakeApp();
        mManager = mApp->mResourceManager.get();
        for (const char* manifest : kManifests)
            ASSERT_TRUE(mManager->LoadManifest(manifest)) << manifest << ": " << mManager->GetFailureText();
        for (const char* group : kGroups)
            ASSERT_TRUE(mManager->LoadGroup(group)) << group << ": " << mManager->GetFailureText();
    }

    Vrim::Image* Find(const std::string& id) { return mManager->FindImage(id).GetImage(); }

    int W(const std::string& id)
    {
        Vrim::Image* image = Find(id);
        return image ? image->GetCellWidth() : 0;
    }
    int H(const std::string& id)
    {
        Vrim::Image* image = Find(id);
        return image ? image->GetCellHeight() : 0;
    }

    Vrim::ResourceManager* mManager = nullptr;
};

TEST_F(ArtTest, EveryManifestImageLoadsWithItsCels)
{
    const std::vector<ManifestImage> images = ManifestImages();
    ASSERT_FALSE(images.empty());
    for (const ManifestImage& entry : images) {
        Vrim::Image* image = Find(entry.id);
        ASSERT_NE(image, nullptr) << entry.id;
        EXPECT_EQ(image->mCellCount, entry.cels) << entry.id;
        EXPECT_GT(image->GetCellWidth(), 0) << entry.id;
        EXPECT_EQ(image->GetCellWidth() * image->mCols, image->mWidth) << entry.id << ": cels of unequal width";
        EXPECT_EQ(image->GetCellHeight() * image->mRows, image->mHeight) << entry.id;
    }
}

TEST_F(ArtTest, NoImageTheGameLooksUpIsMissing)
{
    const std::set<std::string> ids = IdsLookedUp();
    EXPECT_GT(ids.size(), 200u);
    for (const std::string& id : ids)
        EXPECT_NE(Find(id), nullptr) << id << " is looked up but not in a manifest";
}

// Sizes the placing code needs (see the comments for where each comes from).
TEST_F(ArtTest, PicturesFitWhereTheCodePlacesThem)
{
    // The field: 16 x 12 cells of the first gold brick's width from (112, 70), centred on 800.
    const int cell = W("BRICK_GOLD1");
    EXPECT_EQ(112 * 2 + 16 * cell, 800);
    EXPECT_LE(70 + 12 * cell, 510) << "the field runs into the bonus panel";
    for (const ManifestImage& entry : ManifestImages())
        if (entry.id.rfind("BRICK_", 0) == 0) {
            EXPECT_EQ(W(entry.id), cell) << entry.id;
            EXPECT_EQ(H(entry.id), cell) << entry.id;
        }
    for (const char* id : {"FIELD_CELL_SIMPLE", "FIELD_CELL_LOCKED", "FIELD_CELL_LOCKED2", "FIELD_CELL_BORDER_CORNER_INNER",
                           "FIELD_CELL_ANIM_LINE"}) {
        EXPECT_EQ(W(id), cell) << id;
        EXPECT_EQ(H(id), cell) << id;
    }
    // The frame: a square border image around a hole of one cell, its strips equally thick.
    const int border = W("FIELD_CELL_BORDER");
    EXPECT_EQ(H("FIELD_CELL_BORDER"), border);
    EXPECT_GT(border, cell);
    EXPECT_EQ((border - cell) % 2, 0);
    EXPECT_EQ(W("FIELD_CELL_BORDER_CORNER"), border);
    EXPECT_EQ(H("FIELD_CELL_BORDER_CORNER"), border);

    struct Fit {
        const char* id;
        int minWidth, minHeight;  // the farthest place the code puts something in it
        int maxWidth, maxHeight;  // where it must stay inside the screen or a slot
    };
    const int button = H("UI_WINDOW_BUTTON"), small = W("UI_WINDOW_SMALL_BUTTON");
    const Fit fits[] = {
        // windows: their buttons (window coordinates) and glints must lie inside; the text box of the
        // question (height - 82 - 215) and of the saved-game text (height - 82 - 290) must hold a line
        {"UI_WINDOW_CONFIRM", 394, std::max(252 + button, 82 + 215 + 23), 800, 600},
        {"UI_WINDOW_CONTINUE", 395, std::max(345 + button, 82 + 290 + 24), 800, 600},
        {"UI_WINDOW_OPTIONS", 80 + W("UI_SLIDER"), 424 + button, 800, 600},
        {"UI_WINDOW_PAUSE", 393, 363 + button, 800, 600},
        {"UI_WINDOW_HELP", 380 + 2 * small, 470 + H("UI_WINDOW_SMALL_BUTTON"), 800, 600},
        {"UI_WINDOW_PROFILE", 84 + W("UI_PROFILE_SLOT"), 364 + button, 800, 600},
        {"UI_WINDOW_NEW_PROFILE", 394, 283 + button, 800, 600},
        {"UI_WINDOW_COMPLETE", 395, 345 + button, 800, 600},
        {"HINT_WINDOW_PEOPLE", 450, 255 + button, 800, 600},
        {"HINT_WINDOW_BUILDING", 266, 240, 800, 600},
        {"HINT_WINDOW_FIELD", 2 * 15 + 100, 20 + 8 + button, 800, 600},
        // the menu panel's buttons, welcome line and change-profile button
        {"UI_MENU_BACK", std::max(405 + W("UI_MENU_BUTTON_RED"), 437 + W("UI_MENU_BUTTON_BLUE")),
         std::max(105 + H("UI_MENU_BUTTON_BLUE"), 109 + H("UI_MENU_CHANGE_PROFILE")), 800, 600},
        {"UI_MENU_TITLE", 58, 19, 800, 300},
        {"UI_PROFILE_SLOT", 214 + W("UI_PROFILE_BUTTON_ADD"), 12 + H("UI_PROFILE_BUTTON_ADD"), 400, 54},
        // the splash and the loading bar are drawn centred and at the bottom of the screen
        {"IMAGE_SPLASH_BRAND1", 1, 1, 800, 600},
        {"IMAGE_SPLASH_BRAND2", 1, 1, 800, 600},
        {"IMAGE_SPLASH_QUOREL", 1, 1, 800, 600},
        {"IMAGE_LOADING_BACK", 1, 1, 800, 600},
        // help pages: the studio plate leaves the credit rows inside the window
        {"IMAGE_QUOREL_STUDIO", 1, 1, 560, 70},
        {"IMAGE_HELP_ITEM1", 1, 1, 218 - 70, 130},
        {"IMAGE_HELP_ITEM2", 1, 1, 326 - 180, 130},
        {"IMAGE_HELP_ITEM3", 1, 1, 218 - 70, 470 - 375},
        // play screen: the timer's bar from 64 inside its panel, left of the field; buttons right of it
        {"PANEL_TIMER_BACK", 64, 64 + H("PANEL_TIMER_PROGRESS"), 112 - 8, 510 - 71},
        {"PANEL_TIMER_PROGRESS", 1, 1, W("PANEL_TIMER_BACK") - 33, 600},
        {"PANEL_TOP_BACK", 435 + 100, 34, 800, 70},
        {"PANEL_TOP_GOLD", 1, 1, 166 - 125, 60},
        {"FIELD_BUTTON_MENU_BORDER", 1, 1, 800 - 719, 368 - 256},
        {"FIELD_BUTTON_EYE_BORDER", 1, 1, 800 - 732, 600 - 368},
        {"FIELD_BOTTOM_LIANA", 1, 1, 800 - 41, 600 - 479},
        {"PANEL_BONUS_FRONT", 800, 600 - 555, 800, 600 - 502},
        {"BONUS_BUTTON", 1, 1, 246 - 162, 80 - 23 + 20},
        // upgrade screen
        {"UPGRADE_PANEL_BACKGROUND", 800, 19 + H("UPGRADE_PANEL_SLOT"), 800, 600},
        {"UPGRADE_PANEL_SLOT", 129, 60, 135, 200},
        {"UPGRADE_BUTTON_BUY", 1, 28, 135 - 13, 200},
        {"UPGRADE_BUTTON_CONTINUE", 1, 38, 800 - 664, 200},
        {"UPGRADE_SIDE_BUTTON_BACK", 48 + W("UPGRADE_SIDE_BUTTON"), 10 + H("UPGRADE_SIDE_BUTTON"), 800, 600 - 25},
    };
    for (const Fit& fit : fits) {
        SCOPED_TRACE(fit.id);
        ASSERT_NE(Find(fit.id), nullptr);
        EXPECT_GE(W(fit.id), fit.minWidth);
        EXPECT_GE(H(fit.id), fit.minHeight);
        EXPECT_LE(W(fit.id), fit.maxWidth);
        EXPECT_LE(H(fit.id), fit.maxHeight);
    }
    // The hint window stands one arrow's length (1.5 lengths when level with the point) from the point,
    // centred, over the arrow's tail: the arrow must reach out from under it.
    const int arrow = W("HINT_ARROW");
    EXPECT_GE(arrow - H("HINT_WINDOW_FIELD") / 2 - 10, 60) << "the hint arrow hides under its window";
    EXPECT_GE(arrow * 3 / 2 - W("HINT_WINDOW_FIELD") / 2 - 10, 60) << "the hint arrow hides under its window";
    // The loading bar's fill is cut from the trough's width.
    EXPECT_EQ(W("IMAGE_LOADING_PROGRESS"), W("IMAGE_LOADING_BACK"));
    // Masks cover their buttons exactly.
    for (const char* stem : {"UI_MENU_BUTTON_RED", "UI_MENU_BUTTON_GREEN", "UI_MENU_BUTTON_BLUE", "UI_WINDOW_BUTTON",
                             "UI_WINDOW_SMALL_BUTTON", "FIELD_BUTTON_MENU_BUTTON", "FIELD_BUTTON_EYE_BUTTON",
                             "UPGRADE_BUTTON_CONTINUE", "UPGRADE_SIDE_BUTTON"}) {
        const std::string mask = std::string(stem) + "_MASK", down = std::string(stem) + "_DOWN";
        EXPECT_EQ(W(mask), W(stem)) << mask;
        EXPECT_EQ(H(mask), H(stem)) << mask;
        EXPECT_EQ(W(down), W(stem)) << down;
        EXPECT_EQ(H(down), H(stem)) << down;
    }
    // Upgrade previews sit in the slot's picture area (its width less 40).
    for (const ManifestImage& entry : ManifestImages())
        if (entry.id.rfind("TOWN_PREVIEW_", 0) == 0) {
            EXPECT_LE(W(entry.id), W("UPGRADE_PANEL_SLOT") - 40) << entry.id;
            EXPECT_LE(H(entry.id), H("UPGRADE_PANEL_SLOT")) << entry.id;
        } else if (entry.id.rfind("TOWN_MAN_PREVIEW_", 0) == 0) {
            EXPECT_LE(W(entry.id), 200) << entry.id << ": the people window's portrait column";
            EXPECT_LE(H(entry.id), H("HINT_WINDOW_PEOPLE")) << entry.id;
        }
    // Buildings and people stand on the screen where the town file puts them.
    for (const auto& [id, at] : TownPositions()) {
        if (id == "TOWN_MAN_STRANGER")
            continue;  // rides the airship, placed from its corner
        EXPECT_GE(at.first, 0) << id;
        EXPECT_GE(at.second, 0) << id;
        EXPECT_LE(at.first + W(id), 800) << id;
        EXPECT_LE(at.second + H(id), 600) << id;
    }
}

TEST_F(ArtTest, AnimationsHaveTheirCels)
{
    // A gate opens through its animation's frames; a one-cel gate would never show opening.
    for (const char* id : {"UI_BUTTON_GATE", "FIELD_CELL_ANIM_LINE", "FIELD_CELL1_EXPLODE", "FIELD_CELL2_EXPLODE",
                           "FIELD_CELL_ARROW", "BRICK_BONUS_PLUS", "TOWN_BUILDING_WATERMILL"}) {
        Vrim::Image* image = Find(id);
        ASSERT_NE(image, nullptr) << id;
        EXPECT_GT(image->mCellCount, 1) << id;
        ASSERT_NE(image->mAnimation, nullptr) << id;
        EXPECT_EQ(image->mAnimation->mNumFrames, image->mCellCount) << id;
    }
    EXPECT_GT(Find("GFX_LIGHT_BALL")->mCellCount, 1);
    // The cell animations play once; the ones that cycle loop.
    EXPECT_EQ(Find("UI_BUTTON_GATE")->mAnimation->mType, Vrim::ImageAnimationType::Once);
    EXPECT_EQ(Find("FIELD_CELL_ANIM_LINE")->mAnimation->mType, Vrim::ImageAnimationType::Once);
    EXPECT_EQ(Find("BRICK_BONUS_PLUS")->mAnimation->mType, Vrim::ImageAnimationType::Loop);
}

// Alpha that a hit test reads: some pixels hit (alpha above 20), and the shape is not a full box
// where the test exists to let clicks through.
TEST_F(ArtTest, HitTestedPicturesCarryAlpha)
{
    auto count = [](Vrim::Image* image, int* hits, int* misses) {
        auto* memory = dynamic_cast<Vrim::MemoryImage*>(image);
        ASSERT_NE(memory, nullptr);
        const uint32_t* pixels = memory->GetPixels();
        ASSERT_NE(pixels, nullptr);
        *hits = *misses = 0;
        for (int i = 0; i < image->mWidth * image->mHeight; ++i)
            ((pixels[i] >> 24) > 20 ? *hits : *misses) += 1;
    };
    std::vector<std::string> shaped = {"UI_MENU_BACK", "UI_MENU_TITLE", "UI_MENU_BUTTON_RED_MASK",
                                       "UI_MENU_BUTTON_GREEN_MASK", "UI_MENU_BUTTON_BLUE_MASK",
                                       "UPGRADE_SIDE_BUTTON_BACK"};
    for (const auto& [id, at] : TownPositions())
        if (id.rfind("TOWN_BUILDING_", 0) == 0)
            shaped.push_back(id);
    for (const std::string& id : shaped) {
        SCOPED_TRACE(id);
        Vrim::Image* image = Find(id);
        ASSERT_NE(image, nullptr);
        int hits = 0, misses = 0;
        count(image, &hits, &misses);
        EXPECT_GT(hits, 0);
        EXPECT_GT(misses, 0);
    }
    // A round button is hit at its centre and not in its corners.
    auto* red = dynamic_cast<Vrim::MemoryImage*>(Find("UI_MENU_BUTTON_RED_MASK"));
    ASSERT_NE(red, nullptr);
    const int w = red->mWidth, h = red->mHeight;
    EXPECT_GT(red->GetPixels()[(h / 2) * w + w / 2] >> 24, 20u);
    EXPECT_LE(red->GetPixels()[0] >> 24, 20u);
    EXPECT_LE(red->GetPixels()[w * h - 1] >> 24, 20u);
}

} // namespace
