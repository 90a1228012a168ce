/*
 * Keeps a target and a shown value for each of the four resource and score counters, and one more
 * such pair for the strip's vertical position. The Add methods change a target and its rate,
 * UpdatePartial moves the shown values on, and Draw adds the shown part to the profile's total.
 * The getters in the header read the targets, so saving and level results don't depend on how far
 * a number has rolled.
 */
#include "field/panels/TopPanel.h"

#include <cmath>
#include <cstdio>

#include "field/FieldShell.h"
#include "game/MusicManager.h"
#include "game/UserProfile.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace {

// The whole remaining gap closes in 40 ticks (score: 50) from the latest addition.
constexpr float kResourceRateFactor = 0.025f;
constexpr float kScoreRateFactor = 0.02f;

// Takes the rate from the whole gap still open, not from the amount alone. Adding 100 to a counter
// at rest with factor 0.025 gives 2.5 per tick; if 50 more arrive with 40 still to go, the gap is
// 90 and the rate becomes 2.25.
void AddTo(LiveValue& value, int32_t amount, float factor)
{
    value.mTarget += static_cast<float>(amount);
    value.mRate = std::fabs(value.mTarget - value.mCurrent) * factor;
}

std::string Format(const char* format, int32_t n)
{
    char text[32];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

std::string Format(const std::string& label, int32_t n)
{
    return label + " " + std::to_string(n);
}

// The profile's total plus what is shown of this level, wrapping like the profile's counters.
int32_t Total(int32_t profile, const LiveValue& value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(profile) + static_cast<uint32_t>(static_cast<int32_t>(value.mCurrent)));
}

}  // namespace

TopPanel::TopPanel()
    : mBackground(GetImageById("PANEL_TOP_BACK")), mGoldIcon(GetImageById("PANEL_TOP_GOLD")),
      mFoodIcon(GetImageById("PANEL_TOP_FOOD")), mSuppliesIcon(GetImageById("PANEL_TOP_SUPPLIES"))
{
    RegisterInstance(this);
    const int width = mBackground ? mBackground->GetWidth() : 0;
    const int height = mBackground ? mBackground->GetHeight() : 0;
    Resize((FieldScreenWidth() - width) / 2, mShownY, width, height);
    mMouseVisible = false;
    // Only a starting rate: the first AddTo on a counter replaces it.
    for (LiveValue* counter : {&mGold, &mFood, &mSupplies, &mScore})
        counter->mRate = 0.6f;
    mSlide.mRate = 1.5f;
    ResetFromProfile();
    // HiddenY() is computed from mHeight, so this has to follow the Resize. The widget itself
    // still stands at mShownY until the next Move applies the slide.
    mSlide.mTarget = mSlide.mCurrent = mSlide.mPrevious = HiddenY();
}

// Target and current are set together, so the numbers jump to the saved values instead of rolling
// there.
void TopPanel::ResetFromProfile()
{
    int32_t gold = 0, food = 0, supplies = 0, score = 0;
    GetSavedLevelCounters(&gold, &food, &supplies, &score, nullptr);
    mGold.mTarget = mGold.mCurrent = static_cast<float>(gold);
    mFood.mTarget = mFood.mCurrent = static_cast<float>(food);
    mSupplies.mTarget = mSupplies.mCurrent = static_cast<float>(supplies);
    mScore.mTarget = mScore.mCurrent = static_cast<float>(score);
}

void TopPanel::AddGold(int32_t amount) { AddTo(mGold, amount, kResourceRateFactor); }
void TopPanel::AddFood(int32_t amount) { AddTo(mFood, amount, kResourceRateFactor); }
void TopPanel::AddSupplies(int32_t amount) { AddTo(mSupplies, amount, kResourceRateFactor); }
void TopPanel::AddScore(int32_t amount) { AddTo(mScore, amount, kScoreRateFactor); }

// With animation only the target changes and UpdatePartial does the moving; without it the widget
// is placed within this call.
void TopPanel::SetShown(bool shown, bool animate)
{
    mSlide.mTarget = shown ? static_cast<float>(mShownY) : HiddenY();
    if (!animate) {
        mSlide.mCurrent = mSlide.mTarget;
        Move(mX, static_cast<int>(mSlide.mCurrent));
    }
}

// Stays true during the slide out, until the position equals the hidden one exactly.
bool TopPanel::IsNotFullyHidden() const { return mSlide.mCurrent != HiddenY(); }

void TopPanel::UpdatePartial(float fraction)
{
    mSlide.Update(fraction);
    Move(mX, static_cast<int>(mSlide.mCurrent));
    for (LiveValue* counter : {&mGold, &mFood, &mSupplies, &mScore})
        counter->Update(fraction);
}

void TopPanel::Draw(Vrim::Graphics* g)
{
    g->DrawImage(mBackground, 0, 0);
    g->DrawImage(mGoldIcon, 125, 12);
    g->DrawImage(mFoodIcon, 225, 12);
    g->DrawImage(mSuppliesIcon, 325, 12);
    g->SetFont(GetFontById("FONT_SCORE_PANEL"));
    g->SetColor(Vrim::Color(255, 255, 255, 255));
    g->DrawString(Format("%d", Total(GetProfileGold(), mGold)), 166, 34);
    g->DrawString(Format("%d", Total(GetProfileFood(), mFood)), 265, 34);
    g->DrawString(Format("%d", Total(GetProfileSupplies(), mSupplies)), 370, 34);
    g->DrawString(Format(GetText("lab_top_score"), Total(GetProfileScore(), mScore)), 435, 34);
    g->DrawString(Format(GetText("lab_top_level"), GetProfileLevel()), 28, 34);
}
