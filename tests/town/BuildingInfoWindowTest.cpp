// The building information window: what it loads for a building, when it reloads, and how it
// draws its background, the short-of-funds line, red amounts and the reward lines.
#include <gtest/gtest.h>

#include "TownScreenTestSupport.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "town/TownIds.h"
#include "town/screens/HintWindowLogic.h"

namespace {

constexpr uint32_t kBackground = 0xFF202020u;
constexpr uint32_t kBrick = 0xFF00C000u;
// What the white tint of the window leaves of them.
constexpr uint32_t kDrawnBackground = 0xFF1F1F1Fu;
constexpr uint32_t kDrawnBrick = 0xFF00BF00u;
constexpr int kWindowY = 20;  // room above the window for the funds line

class BuildingInfoWindowTest : public townscreentest::TownScreenBase {
protected:
    void SetUp() override
    {
        TownScreenBase::SetUp();
        AddImage("HINT_WINDOW_BUILDING", 300, 260, kBackground);
        AddImage("BRICK_GOLD2", 20, 20, kBrick);
        for (const char* font : {"FONT_BOARD_TEXT", "FONT_WINDOW_TITLE", "FONT_WINDOW_TEXT"})
            AddFont(font);
        SetTexts({{"lab_funds_not_enough", "NOT ENOUGH"}, {"lab_cost", "Cost"}, {"lab_gold", "Gold"},
                  {"lab_food", "Food"}, {"lab_supplies", "Supplies"}, {"lab_you_get", "You get"},
                  {"lab_you_got", "You got"}, {"lab_gold_name", "gold bricks"}});
        MakeTown("<Town><Building id=\"village_houses\"><Description>Village houses</Description>"
                 "<Cost gold=\"50\" food=\"20\" supplies=\"10\"/><Bonus type=\"G2\"/></Building>"
                 "<Building id=\"garden\"><Description>Garden</Description><Cost gold=\"5\"/></Building></Town>");
    }

    // The window drawn at full alpha (or the given one) on black, 20 pixels down.
    Vrim::MemoryImage& DrawWindow(BuildingInfoWindow& window, float alpha = 1.0f)
    {
        mCanvas.Create(320, 300);
        std::fill(mCanvas.GetPixels(), mCanvas.GetPixels() + 320 * 300, 0xFF000000u);
        mCanvas.MarkPixelsChanged();
        window.SetPosition(0, kWindowY);
        window.mFade.mCurrent = alpha;
        Vrim::Graphics g(&mCanvas);
        window.Draw(&g);
        return mCanvas;
    }
    uint32_t At(int x, int y) { return mCanvas.GetPixels()[y * 320 + x]; }
    // Pixels of the rectangle that are neither black nor the background, split into reddish
    // (red well above green) and the rest.
    void CountInk(int x0, int y0, int x1, int y1, int* red, int* other)
    {
        *red = *other = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = At(x, y);
                if (p == 0xFF000000u || p == kDrawnBackground)
                    continue;
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF;
                (r - g > 40 ? *red : *other) += 1;
            }
    }
    // Ink of a cost row's amount (rows 0 to 2), in canvas coordinates.
    void AmountInk(int row, int* red, int* other)
    {
        const int top = kWindowY + 120 + 30 * row - 14;
        CountInk(230, top, 300, top + 18, red, other);
    }

    Vrim::MemoryImage mCanvas;
};

TEST_F(BuildingInfoWindowTest, LoadsTitleCostsRewardAndBoughtBit)
{
    BuildingInfoWindow window(10, 20, BUILDING_VILLAGE_HOUSES);
    EXPECT_EQ(window.mBuilding, BUILDING_VILLAGE_HOUSES);
    EXPECT_EQ(window.mTitle, "Village houses");
    EXPECT_EQ(window.mCostGold, 50);
    EXPECT_EQ(window.mCostFood, 20);
    EXPECT_EQ(window.mCostSupplies, 10);
    EXPECT_EQ(window.mRewardImage, GetImageById("BRICK_GOLD2"));
    EXPECT_EQ(window.mRewardText, "gold bricks");
    EXPECT_FALSE(window.mBought);
    EXPECT_EQ(window.mX, 10);
    EXPECT_EQ(window.mY, 20);
    EXPECT_EQ(window.mFade.mCurrent, 0.0f);

    // A building without a bonus kind clears what the previous one showed.
    SetBuildingBought(BUILDING_GARDEN);
    window.SetBuilding(BUILDING_GARDEN);
    EXPECT_EQ(window.mTitle, "Garden");
    EXPECT_EQ(window.mCostGold, 5);
    EXPECT_EQ(window.mCostFood, 0);
    EXPECT_EQ(window.mRewardImage, nullptr);
    EXPECT_EQ(window.mRewardText, "");
    EXPECT_TRUE(window.mBought);
}

TEST_F(BuildingInfoWindowTest, SetBuildingReloadsOnlyAnotherBuilding)
{
    BuildingInfoWindow window(0, 0, BUILDING_VILLAGE_HOUSES);
    window.mShown = true;
    SetBuildingBought(BUILDING_VILLAGE_HOUSES);
    window.SetBuilding(BUILDING_VILLAGE_HOUSES);
    EXPECT_FALSE(window.mBought);  // not reloaded
    window.LoadBuilding();
    EXPECT_TRUE(window.mBought);

    window.SetBuilding(-1);
    EXPECT_EQ(window.mBuilding, -1);
    EXPECT_FALSE(window.mShown);
    EXPECT_FALSE(window.mBought);
    window.mShown = true;
    window.UpdateFadeTarget();
    EXPECT_EQ(window.mFade.mTarget, 0.0f);  // no building, nothing to fade in
}

TEST_F(BuildingInfoWindowTest, CentredWithoutABuildingAndFadesInTwentyTicks)
{
    BuildingInfoWindow window;
    EXPECT_EQ(window.mX, (800 - 300) / 2);
    EXPECT_EQ(window.mY, (600 - 260) / 2);
    EXPECT_EQ(window.mBuilding, -1);
    EXPECT_EQ(window.GetWidth(), 300);
    EXPECT_EQ(window.GetHeight(), 260);

    window.SetBuilding(BUILDING_GARDEN);
    window.mShown = true;
    window.UpdateFadeTarget();
    for (int i = 0; i < 19; ++i)
        window.UpdatePartial(1.0f);
    EXPECT_LT(window.mFade.mCurrent, 1.0f);
    window.UpdatePartial(1.0f);
    EXPECT_FLOAT_EQ(window.mFade.mCurrent, 1.0f);
    window.mShown = false;
    window.SnapAlpha();
    EXPECT_EQ(window.mFade.mCurrent, 0.0f);
}

TEST_F(BuildingInfoWindowTest, NothingIsDrawnAtAlphaZeroAndEverythingFadesTogether)
{
    BuildingInfoWindow window(0, 0, BUILDING_GARDEN);
    DrawWindow(window, 0.0f);
    for (int i = 0; i < 320 * 300; ++i)
        ASSERT_EQ(mCanvas.GetPixels()[i], 0xFF000000u) << i;
    DrawWindow(window, 1.0f);
    EXPECT_EQ(At(5, kWindowY + 5), kDrawnBackground);
    DrawWindow(window, 0.5f);
    const uint32_t half = At(5, kWindowY + 5);
    EXPECT_GT(half & 0xFF, 0u);
    EXPECT_LT(half & 0xFF, kDrawnBackground & 0xFF);
}

TEST_F(BuildingInfoWindowTest, ShortFundsShowTheLineAboveAndThatAmountInRed)
{
    AddProfileGold(100);
    AddProfileFood(5);  // short of food only
    AddProfileSupplies(100);
    BuildingInfoWindow window(0, 0, BUILDING_VILLAGE_HOUSES);
    DrawWindow(window);
    int red = 0, other = 0;
    CountInk(0, 0, 300, kWindowY, &red, &other);
    EXPECT_GT(red + other, 0) << "the funds line above the window";
    struct Row {
        int row;
        bool red;
    };
    for (const Row& r : {Row{0, false}, Row{1, true}, Row{2, false}}) {
        AmountInk(r.row, &red, &other);
        EXPECT_GT(red + other, 0) << r.row;
        EXPECT_EQ(red > 0, r.red) << r.row;
    }
    // The reward: the brick image and the "get" lines.
    EXPECT_EQ(At(235, kWindowY + 210), kDrawnBrick);
}

TEST_F(BuildingInfoWindowTest, BoughtBuildingNeverShowsShortFunds)
{
    SetBuildingBought(BUILDING_VILLAGE_HOUSES);  // the profile holds nothing
    BuildingInfoWindow window(0, 0, BUILDING_VILLAGE_HOUSES);
    DrawWindow(window);
    int red = 0, other = 0;
    CountInk(0, 0, 320, kWindowY, &red, &other);
    EXPECT_EQ(red + other, 0);
    for (int row = 0; row < 3; ++row) {
        AmountInk(row, &red, &other);
        EXPECT_EQ(red, 0) << row;
        EXPECT_GT(other, 0) << row;
    }
}

TEST_F(BuildingInfoWindowTest, RewardLinesOnlyForABonusKind)
{
    AddProfileGold(100);
    BuildingInfoWindow garden(0, 0, BUILDING_GARDEN);
    DrawWindow(garden);
    int red = 0, other = 0;
    CountInk(85, kWindowY + 200, 300, kWindowY + 250, &red, &other);
    EXPECT_EQ(red + other, 0);

    AddProfileFood(100);
    AddProfileSupplies(100);
    BuildingInfoWindow houses(0, 0, BUILDING_VILLAGE_HOUSES);
    DrawWindow(houses);
    CountInk(85, kWindowY + 200, 225, kWindowY + 250, &red, &other);
    EXPECT_GT(other, 0);
    EXPECT_EQ(At(235, kWindowY + 210), kDrawnBrick);
}

}  // namespace
