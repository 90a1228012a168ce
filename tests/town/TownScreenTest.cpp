// The town view over a level: entering and leaving, the left click that fades back to the level
// even over a building, the right press that only shows information, and what it draws on top.
#include <gtest/gtest.h>

#include "TownScreenTestSupport.h"
#include "game/ui/Labels.h"
#include "town/TownIds.h"
#include "town/screens/HintWindowLogic.h"
#include "town/screens/TownScreen.h"
#include "widgets/WidgetManager.h"

namespace {

using townscreentest::Log;

constexpr uint32_t kHouses = 0xFFFF0000u;
constexpr uint32_t kHint = 0xFF0000FFu;

class TownScreenTest : public townscreentest::TownScreenBase {
protected:
    void SetUp() override
    {
        TownScreenBase::SetUp();
        AddImage("HINT_WINDOW_BUILDING", 200, 100, kHint);
        AddImage("IMG_HOUSES", 100, 100, kHouses);
        Town* town = MakeTown("<Town><Building id=\"village_houses\"><ImageBuilding id=\"IMG_HOUSES\" x=\"250\" "
                              "y=\"200\"/></Building></Town>");
        town->BuildBuilding(BUILDING_VILLAGE_HOUSES);
        mStates->RegisterState("GameScreen", new ProbeState(&mLog, "game", true));
        CreateTownScreenState(mStates.get(), "TownScreen");
        mScreen = dynamic_cast<TownScreen*>(mStates->FindState("TownScreen"));
        ASSERT_NE(mScreen, nullptr);
        ASSERT_EQ(mScreen->mStateManager, mStates.get());
        mStates->ChangeState(mStates->FindState("GameScreen"));
    }
    void Open()
    {
        mStates->PushState(mScreen);
        Tick(30);
        mLog.clear();
    }

    TownScreen* mScreen = nullptr;
};

TEST_F(TownScreenTest, EnteringShowsTheLabelAndLeftClickReturnsToTheLevel)
{
    EXPECT_EQ(mScreen->mLabel->mVisibility.mCurrent, 0.0f);
    EXPECT_TRUE(mScreen->ContainsWidget(mScreen->mLabel));
    Open();
    EXPECT_EQ(Top(), mScreen);
    EXPECT_TRUE(mScreen->mHasFocus);
    EXPECT_EQ(mScreen->mLabel->mVisibility.mTarget, 1.0f);

    Click(300, 250);  // on the building
    EXPECT_EQ(Top(), mScreen);
    Tick(40);
    EXPECT_EQ(Top(), mStates->FindState("GameScreen"));
    EXPECT_EQ(mLog, (Log{"game resume"}));
    EXPECT_EQ(mScreen->mLabel->mVisibility.mTarget, 0.0f);
    EXPECT_FALSE(Manager()->ContainsWidget(mScreen));

    // A second visit works the same.
    Open();
    Click(700, 500);
    Tick(40);
    EXPECT_EQ(Top(), mStates->FindState("GameScreen"));
}

TEST_F(TownScreenTest, RightPressOnABuildingShowsItsWindowOverTheTown)
{
    Open();
    const uint32_t before = PixelAt(320, 290);  // inside the building, under the centred window
    EXPECT_EQ(before, DrawnOnBlack(kHouses));
    Press(300, 250, -1);
    EXPECT_TRUE(mScreen->mHintLogic->mWindow->mShown);
    Tick(25);
    EXPECT_EQ(Top(), mScreen);  // the right button never leaves
    // The window is centred: (300, 250) to (500, 350); drawn after the town.
    EXPECT_NE(PixelAt(320, 290), before);
    const uint32_t hint = PixelAt(320, 290);
    EXPECT_GT(hint & 0xFF, (hint >> 16) & 0xFF);
    Manager()->MouseUp(300, 250, -1);
    EXPECT_FALSE(mScreen->mHintLogic->mWindow->mShown);
}

}  // namespace
