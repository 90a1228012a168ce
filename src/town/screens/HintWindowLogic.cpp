/*
 * Shows a window about a town building and decides from the pointer when it opens. HintWindowLogic
 * counts ticks: once the pointer has rested long enough, Update asks the town for the building
 * under it and opens the window, while a right press opens it at once. Opening and closing go
 * through mShown; Update turns that into a fade target, UpdatePartial moves the alpha towards it,
 * and Draw paints until the alpha is exactly 0. The building's own data is copied when the window
 * switches building, but the player's gold, food and supplies are read at each Draw.
 */
#include "town/screens/HintWindowLogic.h"

#include "field/BrickHelper.h"
#include "files/Utilities.h"
#include "game/MusicManager.h"
#include "game/UserProfile.h"
#include "graphics/Color.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "town/Town.h"
#include "town/TownBuildings.h"
#include "town/TownFactories.h"
#include "widgets/WidgetManager.h"

namespace {

constexpr float kFadeRate = 0.05f;  // 20 ticks from 0 to 1
const Vrim::Color kCaptionColor(255, 255, 128);
const Vrim::Color kShortColor(255, 128, 128);

// One row of the cost table. Pointers to members let the shortage test and the drawing loop in
// Draw walk the same rows, so a resource added to the table takes part in both.
struct CostRow {
    int32_t BuildingInfoWindow::*mCost;
    Vrim::Image* BuildingInfoWindow::*mIcon;
    int32_t (*mHeld)();
    const char* mLabelKey;
    int mIconY;
    int mTextY;
};

const CostRow kCostRows[] = {
    {&BuildingInfoWindow::mCostGold, &BuildingInfoWindow::mGoldIcon, &GetProfileGold, "lab_gold", 98, 120},
    {&BuildingInfoWindow::mCostFood, &BuildingInfoWindow::mFoodIcon, &GetProfileFood, "lab_food", 128, 150},
    {&BuildingInfoWindow::mCostSupplies, &BuildingInfoWindow::mSuppliesIcon, &GetProfileSupplies, "lab_supplies", 158,
     180},
};

void DrawImageIfAny(Vrim::Graphics* g, Vrim::Image* image, int x, int y)
{
    if (image)
        g->DrawImage(image, x, y);
}

}  // namespace

BuildingInfoWindow::BuildingInfoWindow(int x, int y, int building)
{
    LoadImages();
    mX = x;
    mY = y;
    if (building < 0) {
        mBuilding = -1;
        mShown = false;
        mBought = false;
    } else {
        mBuilding = building;
        LoadBuilding();
    }
}

BuildingInfoWindow::BuildingInfoWindow()
{
    LoadImages();
    // LoadImages has to run first, as the size is that of the background. On an 800-pixel screen a
    // 300-pixel picture gives x = 250; without a picture the width is 0 and the left edge lands at
    // 400.
    mX = (TownScreenWidth() - GetWidth()) / 2;
    mY = (TownScreenHeight() - GetHeight()) / 2;
}

void BuildingInfoWindow::LoadImages()
{
    mFade.mRate = kFadeRate;
    mBackground = GetImageById("HINT_WINDOW_BUILDING");
    mGoldIcon = GetImageById("PANEL_TOP_GOLD");
    mFoodIcon = GetImageById("PANEL_TOP_FOOD");
    mSuppliesIcon = GetImageById("PANEL_TOP_SUPPLIES");
}

void BuildingInfoWindow::SetBuilding(int building)
{
    if (building == mBuilding)
        return;
    mBuilding = building;
    // Title, costs and reward stay as they were, so the window still has content while it fades
    // out.
    if (building < 0) {
        mShown = false;
        mBought = false;
    } else {
        LoadBuilding();
    }
}

void BuildingInfoWindow::LoadBuilding()
{
    if (mBuilding < 0)
        return;
    // Cleared up front because the code below fills the reward only for a known building with
    // mBonusKind above 0; otherwise the previous building's brick would remain.
    mRewardImage = nullptr;
    mRewardText.clear();
    BaseTownBuilding* building = BuildingsFactory::GetInstance()->GetById(mBuilding);
    if (building) {
        mCostGold = building->mCostGold;
        mCostFood = building->mCostFood;
        mCostSupplies = building->mCostSupplies;
        mTitle = building->mDescription;
        if (building->mBonusKind > 0) {
            BrickHelper* bricks = BrickHelper::GetInstance();
            bricks->GetBrickImage(building->mBonusKind, &mRewardImage);
            mRewardText = bricks->GetKindName(building->mBonusKind);
        }
    } else {
        mCostGold = mCostFood = mCostSupplies = 0;
        mTitle.clear();
    }
    mBought = IsBuildingBought(mBuilding);
}

void BuildingInfoWindow::SetPosition(int x, int y)
{
    mX = x;
    mY = y;
}

int BuildingInfoWindow::GetWidth() const
{
    return mBackground ? mBackground->GetWidth() : 0;
}

int BuildingInfoWindow::GetHeight() const
{
    return mBackground ? mBackground->GetHeight() : 0;
}

void BuildingInfoWindow::UpdateFadeTarget()
{
    // A window marked shown but holding no building still gets target 0.
    mFade.mTarget = mShown && mBuilding >= 0 ? 1.0f : 0.0f;
}

void BuildingInfoWindow::SnapAlpha()
{
    // Moves only the current alpha; mTarget follows at the next UpdateFadeTarget.
    mFade.mCurrent = mShown ? 1.0f : 0.0f;
}

void BuildingInfoWindow::UpdatePartial(float ticks)
{
    mFade.Update(ticks);
}

void BuildingInfoWindow::Draw(Vrim::Graphics* g)
{
    if (mFade.mCurrent == 0.0f)
        return;
    const int w = GetWidth();
    g->PushState();
    g->Translate(mX, mY);
    g->SetTintImages(true);
    g->SetColor(Vrim::Color::White);
    g->SetAlphaScale(mFade.mCurrent);

    // The comparison is strict: holding 100 against a cost of 100 is enough, 99 is short. One
    // short resource brings up the warning, and a bought building never shows it.
    bool shortOfAny = false;
    for (const CostRow& row : kCostRows)
        shortOfAny = shortOfAny || row.mHeld() < this->*row.mCost;
    if (!mBought && shortOfAny) {
        g->SetFont(GetFontById("FONT_BOARD_TEXT"));
        g->DrawColorCodedText(GetText("lab_funds_not_enough"), 0, -10, w, 0);
    }

    // Painted after the warning, so the background covers the warning wherever the two overlap.
    DrawImageIfAny(g, mBackground, 0, 0);
    g->SetColor(Vrim::Color::White);
    g->SetFont(GetFontById("FONT_WINDOW_TITLE"));
    g->DrawColorCodedText(mTitle, 0, 50, w, 0);

    g->SetFont(GetFontById("FONT_WINDOW_TEXT"));
    g->SetColor(kCaptionColor);
    g->DrawString(GetText("lab_cost"), 110, 85);
    for (const CostRow& row : kCostRows) {
        const int32_t cost = this->*row.mCost;
        g->SetColor(Vrim::Color::White);
        DrawImageIfAny(g, this->*row.mIcon, 60, row.mIconY);
        g->DrawString(GetText(row.mLabelKey), 110, row.mTextY);
        if (!mBought && row.mHeld() < cost)
            g->SetColor(kShortColor);
        g->DrawString(FormatText("%d", cost), 230, row.mTextY);
        g->SetColor(Vrim::Color::White);
    }

    if (mRewardImage) {
        g->DrawImage(mRewardImage, 230, 205);
        g->SetColor(kCaptionColor);
        g->DrawString(GetText(mBought ? "lab_you_got" : "lab_you_get"), 85, 215);
        g->DrawString(mRewardText, 85, 240);
    }
    g->PopState();
}

HintWindowLogic::HintWindowLogic(Vrim::WidgetManager* manager) : mWindow(new BuildingInfoWindow()), mManager(manager)
{
}

HintWindowLogic::~HintWindowLogic()
{
    delete mWindow;
}

void HintWindowLogic::Update()
{
    mTickCount += 1;
    mWindow->UpdateFadeTarget();
    // With the last activity at tick 500, the window can open at tick 701, the first where the
    // difference exceeds 200. If no building is under the pointer then, the lookup repeats on each
    // Update until one is or the pointer moves.
    if (mTickCount - mLastActivity > kRestTicks && !mWindow->mShown && mManager) {
        const int building = Town::GetInstance()->GetBuildingAt(mManager->mLastMouseX, mManager->mLastMouseY);
        if (building != -1) {
            mWindow->SetBuilding(building);
            mWindow->mShown = true;
            mLastActivity = mTickCount;
        }
    }
    // Time spent shown does not count as rest, so after closing the full wait starts again.
    if (mWindow->mShown)
        mLastActivity = mTickCount;
}

void HintWindowLogic::UpdatePartial(float ticks)
{
    mWindow->UpdatePartial(ticks);
}

void HintWindowLogic::MouseDown(int x, int y)
{
    if (!mManager || !mManager->IsRightButtonDown())
        return;
    const int building = Town::GetInstance()->GetBuildingAt(x, y);
    if (building != -1) {
        mWindow->SetBuilding(building);
        mWindow->mShown = true;
    }
}

void HintWindowLogic::MouseUp(int /*x*/, int /*y*/)
{
    // Whichever button is released, the window closes.
    mWindow->mShown = false;
}

void HintWindowLogic::MouseMove(int /*x*/, int /*y*/)
{
    mLastActivity = mTickCount;
    // While the right button is held the window stays open during movement and keeps the building
    // found at the press.
    const bool rightHeld = mManager && mManager->IsRightButtonDown();
    if (!rightHeld && mWindow->mShown)
        mWindow->mShown = false;
}

void HintWindowLogic::Draw(Vrim::Graphics* g)
{
    mWindow->Draw(g);
}

void HintWindowLogic::HideInfoWindow(bool fade)
{
    mWindow->mShown = false;
    if (!fade)
        mWindow->SnapAlpha();
}
