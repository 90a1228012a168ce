// When the information window comes over the town: after a long rest of the pointer over a built
// building, at once under a right-button press; and what hides it.
#include <gtest/gtest.h>

#include "TownScreenTestSupport.h"
#include "town/TownIds.h"
#include "town/screens/HintWindowLogic.h"
#include "widgets/WidgetManager.h"

namespace {

class HintWindowLogicTest : public townscreentest::TownScreenBase {
protected:
    void SetUp() override
    {
        TownScreenBase::SetUp();
        AddImage("HINT_WINDOW_BUILDING", 300, 260);
        AddImage("IMG_HOUSES", 50, 50, 0xFF808080u);
        Town* town = MakeTown("<Town><Building id=\"village_houses\"><ImageBuilding id=\"IMG_HOUSES\" x=\"100\" "
                              "y=\"100\"/></Building><Building id=\"garden\"><ImageBuilding id=\"IMG_HOUSES\" "
                              "x=\"300\" y=\"100\"/></Building></Town>");
        town->BuildBuilding(BUILDING_VILLAGE_HOUSES);  // the garden stays unbuilt
        mLogic = std::make_unique<HintWindowLogic>(Manager());
    }
    void TearDown() override
    {
        mLogic.reset();
        TownScreenBase::TearDown();
    }
    void MoveTo(int x, int y)
    {
        Manager()->MouseMove(x, y);
        mLogic->MouseMove(x, y);
    }
    // Ticks of the logic, with the window's fade.
    void Run(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            mLogic->Update();
            mLogic->UpdatePartial(1.0f);
        }
    }
    bool Shown() const { return mLogic->mWindow->mShown; }

    std::unique_ptr<HintWindowLogic> mLogic;
};

TEST_F(HintWindowLogicTest, ComesOnTheTwoHundredAndFirstTickOfRestOverABuiltBuilding)
{
    struct Case {
        const char* where;
        int x, y;
        bool shows;
    };
    for (const Case& c : {Case{"built", 120, 120, true}, Case{"unbuilt", 320, 120, false},
                          Case{"ground", 600, 500, false}}) {
        SCOPED_TRACE(c.where);
        mLogic->HideInfoWindow(false);
        MoveTo(c.x, c.y);
        Run(200);
        EXPECT_FALSE(Shown());
        Run(1);
        EXPECT_EQ(Shown(), c.shows);
        if (c.shows) {
            EXPECT_EQ(mLogic->mWindow->mBuilding, BUILDING_VILLAGE_HOUSES);
        }
        Run(300);
        EXPECT_EQ(Shown(), c.shows);
    }
}

TEST_F(HintWindowLogicTest, MovementHidesAndAnotherFullRestIsNeeded)
{
    MoveTo(120, 120);
    Run(201);
    ASSERT_TRUE(Shown());
    Run(20);
    EXPECT_FLOAT_EQ(mLogic->mWindow->mFade.mCurrent, 1.0f);
    MoveTo(121, 120);
    EXPECT_FALSE(Shown());
    Run(1);
    EXPECT_GT(mLogic->mWindow->mFade.mCurrent, 0.0f);  // fading, not gone
    Run(19);
    EXPECT_EQ(mLogic->mWindow->mFade.mCurrent, 0.0f);
    Run(180);
    EXPECT_FALSE(Shown());
    Run(1);
    EXPECT_TRUE(Shown());
}

TEST_F(HintWindowLogicTest, RightPressShowsAtOnceAndHoldsWhileThePointerMoves)
{
    Press(600, 500, -1);
    mLogic->MouseDown(600, 500);
    EXPECT_FALSE(Shown());  // empty ground
    Manager()->MouseUp(600, 500, -1);

    Press(120, 120, -1);
    mLogic->MouseDown(120, 120);
    EXPECT_TRUE(Shown());
    MoveTo(140, 140);
    EXPECT_TRUE(Shown());
    mLogic->MouseUp(140, 140);
    EXPECT_FALSE(Shown());
    Manager()->MouseUp(140, 140, -1);

    // A left press shows nothing.
    Press(120, 120, 1);
    mLogic->MouseDown(120, 120);
    EXPECT_FALSE(Shown());
}

TEST_F(HintWindowLogicTest, HideWithoutFadeDropsTheAlphaAtOnce)
{
    Press(120, 120, -1);
    mLogic->MouseDown(120, 120);
    Run(20);
    mLogic->HideInfoWindow(true);
    EXPECT_FALSE(Shown());
    EXPECT_FLOAT_EQ(mLogic->mWindow->mFade.mCurrent, 1.0f);
    mLogic->MouseDown(120, 120);
    Run(5);
    mLogic->HideInfoWindow(false);
    EXPECT_EQ(mLogic->mWindow->mFade.mCurrent, 0.0f);
}

}  // namespace
