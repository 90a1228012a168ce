/*
 * Checks the mapping from brick codes to kinds, what the helper derives from a kind (cell
 * geometry, image, name, colour, value), and the list of field positions. The fixture answers
 * image and text requests from a small map and a plain function, so each result can be traced to
 * the id that was asked for. The helper is a shared instance that keeps what it has read, so it is
 * deleted after each test and must be created after the settings it is to read.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/VrimAppBase.h"
#include "field/BrickHelper.h"
#include "field/FieldShell.h"
#include "graphics/Image.h"
#include "files/Utilities.h"

namespace {

TEST(BrickCodes, ParseTable)
{
    // A capital letter picks the group and the number counts from one within it: G1 to G10 are 1
    // to 10, F1 to F8 are 11 to 18, S1 to S8 are 19 to 26, and B1 to B6 are 27 to 32. Anything
    // else is 0, including small letters, numbers past the end of a group and trailing characters.
    const struct {
        const char* code;
        int kind;
    } cases[] = {
        {"G1", 1}, {"G4", 4}, {"G10", 10}, {"F1", 11}, {"F8", 18}, {"S1", 19}, {"S8", 26}, {"B1", 27}, {"B5", 31},
        {"B6", 32}, {"G", 0}, {"", 0}, {"X1", 0}, {"b1", 0}, {"g1", 0}, {"G0", 0}, {"G11", 0}, {"F9", 0},
        {"F0", 0}, {"S9", 0}, {"B7", 0}, {"B0", 0}, {"F10", 0}, {"B12", 0}, {"G1x", 0}, {"G-1", 0}, {"G100", 0},
        {"1G", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseBrickCode(c.code), c.kind) << c.code;
}

std::map<std::string, Vrim::Image*>* gImages = nullptr;
Vrim::Image* ImageFromMap(const std::string& id)
{
    auto it = gImages->find(id);
    return it == gImages->end() ? nullptr : it->second;
}
// The brackets show that the name went through the text lookup and with which key.
std::string TextOfKey(const std::string& key) { return "<" + key + ">"; }

class BrickHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cell size is the width of one frame, 120 / 3 = 40, and not of the whole sheet.
        gold1.mWidth = 40 * 3;  // three frames of 40 pixels
        gold1.mCols = 3;
        gold1.mHeight = 40;
        images["BRICK_GOLD1"] = &gold1;
        images["BRICK_BONUS_PLUS"] = &plus;
        gImages = &images;
        gFieldShell.getImageById = ImageFromMap;
        gFieldShell.getText = TextOfKey;
    }
    void TearDown() override
    {
        // Deleted while the images still exist, so the next test's helper starts from its own
        // images.
        BrickHelper::DeleteInstance();
        gFieldShell = FieldShellServices();
        gImages = nullptr;
    }

    Vrim::Image gold1, plus;
    std::map<std::string, Vrim::Image*> images;
};

TEST_F(BrickHelperTest, GeometryFromTheFirstGoldImage)
{
    BrickHelper* helper = BrickHelper::GetInstance();
    EXPECT_EQ(helper->GetCellSize(), 40);
    int32_t x = 0, y = 0;
    helper->CellToPixel(0, 0, &x, &y);
    EXPECT_EQ(x, 112);
    EXPECT_EQ(y, 70);
    helper->CellToPixel(15, 11, &x, &y);
    EXPECT_EQ(x, 112 + 15 * 40);
    EXPECT_EQ(y, 70 + 11 * 40);
    float fx = 0, fy = 0;
    helper->CellToPixelFloat(3, 2, &fx, &fy);
    // 112 + 3 * 40 = 232 and 70 + 2 * 40 = 150, the same grid as the integer version.
    EXPECT_EQ(fx, 232.0f);
    EXPECT_EQ(fy, 150.0f);
}

TEST_F(BrickHelperTest, ImagesAndNamesByKind)
{
    BrickHelper* helper = BrickHelper::GetInstance();
    // The output starts as another image, and is set so again before the failing calls, so a null
    // afterwards proves that a failure clears it.
    Vrim::Image* image = &plus;
    EXPECT_TRUE(helper->GetBrickImage(1, &image));
    EXPECT_EQ(image, &gold1);
    EXPECT_TRUE(helper->GetBrickImage(32, &image));
    EXPECT_EQ(image, &plus);
    EXPECT_FALSE(helper->GetBrickImage(2, &image));  // missing resource
    EXPECT_EQ(image, nullptr);
    image = &plus;
    EXPECT_FALSE(helper->GetBrickImage(33, &image));
    EXPECT_EQ(image, nullptr);
    image = &plus;
    EXPECT_FALSE(helper->GetBrickImage(0, &image));
    EXPECT_EQ(image, nullptr);

    const struct {
        int kind;
        const char* name;
    } names[] = {{0, ""},  {1, "<lab_gold_name>"},     {10, "<lab_gold_name>"}, {11, "<lab_food_name>"},
                 {18, "<lab_food_name>"}, {19, "<lab_supplies_name>"}, {26, "<lab_supplies_name>"},
                 {27, "<lab_bonus_name>"}, {31, "<lab_bonus_name>"}, {32, ""}, {200, ""}, {-1, ""}};
    for (const auto& n : names)
        EXPECT_EQ(helper->GetKindName(n.kind), n.name) << n.kind;
}

TEST_F(BrickHelperTest, ColoursAndValuesFromTheSettings)
{
    Vrim::VrimAppBase app;
    app.SetIntProperty("set_color_gold3", 7);
    app.SetIntProperty("set_color_food2", 7);
    app.SetIntProperty("set_color_supp8", 9);
    app.SetIntProperty("set_color_bonus5", 4);
    app.SetIntProperty("set_cost_gold10", 25);
    app.SetIntProperty("set_cost_food1", 3);
    app.SetIntProperty("set_cost_supp8", 8);
    // Created after the colours are set, because it reads them once; a setting changed later does
    // not reach it.
    BrickHelper* helper = BrickHelper::GetInstance();
    EXPECT_EQ(helper->GetKindColour(3), 7);
    // Settings count within a group, kinds run through all of them: food 2 is 10 + 2 = 12,
    // supplies 8 is 18 + 8 = 26, and bonus 5 is 26 + 5 = 31.
    EXPECT_EQ(helper->GetKindColour(12), 7);
    EXPECT_EQ(helper->GetKindColour(26), 9);
    EXPECT_EQ(helper->GetKindColour(31), 4);
    EXPECT_EQ(helper->GetKindColour(1), 0);
    EXPECT_EQ(helper->GetKindColour(32), 0);
    EXPECT_EQ(helper->GetKindColour(0), 0);
    EXPECT_EQ(GetBrickValue(10), 25);
    EXPECT_EQ(GetBrickValue(11), 3);
    EXPECT_EQ(GetBrickValue(26), 8);
    EXPECT_EQ(GetBrickValue(2), 0);
    // Bonus bricks have no cost setting, so their value is 0, as it is for a kind whose setting is
    // absent.
    EXPECT_EQ(GetBrickValue(27), 0);
    // Values are read when asked, colours once.
    app.SetIntProperty("set_cost_food1", 5);
    app.SetIntProperty("set_color_gold3", 1);
    EXPECT_EQ(GetBrickValue(11), 5);
    EXPECT_EQ(helper->GetKindColour(3), 7);
    // Deleted here, while the local app that supplied its settings is still alive.
    BrickHelper::DeleteInstance();
}

TEST(FieldPositionList, AddUniqueAndRemove)
{
    FieldPositionList list;
    EXPECT_TRUE(list.AddUnique(1, 2));
    EXPECT_TRUE(list.AddUnique(2, 1));
    EXPECT_TRUE(list.AddUnique(3, 3));
    // Both coordinates count, in order: (2, 1) is refused as a duplicate although (1, 2) was a
    // separate entry.
    EXPECT_FALSE(list.AddUnique(2, 1));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_TRUE(list.Contains(2, 1));
    EXPECT_FALSE(list.Contains(1, 1));
    EXPECT_TRUE(list.Remove(1, 2));
    EXPECT_EQ(list.GetCount(), 2);
    // Removing the first entry moves the others down and keeps their order, so (2, 1) comes to
    // index 0 rather than the last one.
    EXPECT_EQ(list[0], FieldPosition(2, 1));
    EXPECT_TRUE(list.Remove(3, 3));
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_FALSE(list.Remove(3, 3));
}

}  // namespace
