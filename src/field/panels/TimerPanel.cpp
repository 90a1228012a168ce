/*
 * Keeps the level's progress and draws it as a bar that fills from the bottom. AddProgress raises
 * mCollected at once, while the bar follows mFill, whose target moves through AddToFill or
 * SyncFillToProgress. UpdatePartial eases the fill and the panel's slide and keeps the particle
 * stream on the fill's surface. SetGoal should come before SetProgress, which multiplies by the
 * goal.
 */
#include "field/panels/TimerPanel.h"

#include <algorithm>
#include <cmath>

#include "game/MusicManager.h"
#include "game/particles/ParticleConfig.h"
#include "game/particles/ParticleEmitter.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace {

constexpr int32_t kPanelY = 71;
constexpr int32_t kStreamX = 48;
// The bar's top edge: 135 on the screen, 64 in the panel.
constexpr int32_t kBarTop = 135 - kPanelY;
constexpr int32_t kBarX = 33;
// The fill can rise from empty to full in 300 ticks.
constexpr float kFillRatePerGoal = 0.0033333334f;

// A goal of 0 or below counts as reached, which also avoids dividing by zero.
float Ratio(float value, float goal) { return goal > 0.0f ? std::min(value / goal, 1.0f) : 1.0f; }

}  // namespace

TimerPanel::TimerPanel()
    : mBack(GetImageById("PANEL_TIMER_BACK")), mFront(GetImageById("PANEL_TIMER_FRONT")),
      mProgress(GetImageById("PANEL_TIMER_PROGRESS"))
{
    RegisterInstance(this);
    Resize(mShownX, kPanelY, mBack ? mBack->GetWidth() : 0, mBack ? mBack->GetHeight() : 0);
    mBarHeight = mProgress ? mProgress->GetHeight() : 0;
    mFill.mRate = 1.0f;
    mSlide.mRate = 2.5f;
    mSlide.mTarget = mSlide.mCurrent = mSlide.mPrevious = static_cast<float>(mShownX);
    ParticleConfig config;
    if (FindParticleConfig("progress_line", config)) {
        mStream = std::make_unique<ParticleEmitter>(&config, 0.0f);
        // The emitter works in panel coordinates, so mY is taken off the screen position. The bar
        // height must be set by now.
        mStream->StartAt(static_cast<float>(kStreamX), GetFluidTargetY() - static_cast<float>(mY));
    }
}

TimerPanel::~TimerPanel() = default;

void TimerPanel::SetGoal(float goal)
{
    mGoal = goal;
    mFill.mRate = goal * kFillRatePerGoal;
    // A goal of 0 would give rate 0 and freeze the fill.
    if (mFill.mRate == 0.0f)
        mFill.mRate = 1.0f;
}

void TimerPanel::Reset() { mCollected = mFill.mTarget = mFill.mCurrent = 0.0f; }

// Sets the current fill as well, so the bar jumps: 0.25 of a goal of 400 shows 100 at once.
void TimerPanel::SetProgress(float fraction) { mCollected = mFill.mTarget = mFill.mCurrent = fraction * mGoal; }

void TimerPanel::AddProgress(float value) { mCollected += value; }

void TimerPanel::AddToFill(float value)
{
    mFill.mTarget += value;
    // The bar may not pass what was collected, nor the goal: with target 90, collected 120 and
    // goal 100, adding 40 gives 130, then 120, then 100.
    mFill.mTarget = std::min(mFill.mTarget, mCollected);
    mFill.mTarget = std::min(mFill.mTarget, mGoal);
}

void TimerPanel::SyncFillToProgress()
{
    if (mFill.mTarget != mCollected)
        mFill.mTarget = mCollected;
}

float TimerPanel::GetProgress() const { return Ratio(mCollected, mGoal); }

float TimerPanel::GetShownProgress() const { return ShownRatio(); }

float TimerPanel::ShownRatio() const { return Ratio(mFill.mCurrent, mGoal); }

float TimerPanel::GetFluidTargetX() const { return static_cast<float>(mX + kStreamX); }

float TimerPanel::GetFluidTargetY() const
{
    // An empty bar gives its bottom edge and a full one its top. With a height of 200, half full
    // is 100 below the top.
    return (1.0f - ShownRatio()) * static_cast<float>(mBarHeight) + static_cast<float>(mY + kBarTop);
}

void TimerPanel::SetShown(bool shown, bool animate)
{
    mSlide.mTarget = shown ? static_cast<float>(mShownX) : HiddenX();
    if (!animate) {
        mSlide.mCurrent = mSlide.mTarget;
        Move(static_cast<int>(mSlide.mCurrent), mY);
    }
}

// The exact comparison relies on the slide ending precisely on HiddenX().
bool TimerPanel::IsNotFullyHidden() const { return mSlide.mCurrent != HiddenX(); }

void TimerPanel::UpdatePartial(float fraction)
{
    mFill.Update(fraction);
    mSlide.Update(fraction);
    Move(static_cast<int>(mSlide.mCurrent), mY);
    if (!mStream)
        return;
    mStream->UpdatePartial(fraction);
    mStream->Move(static_cast<float>(kStreamX), GetFluidTargetY() - static_cast<float>(mY), false);
    if (mFill.mCurrent != 0.0f)
        mStream->Start();
    else
        mStream->Stop(false);
}

void TimerPanel::Draw(Vrim::Graphics* g)
{
    if (!IsNotFullyHidden())
        return;
    g->DrawImage(mBack, 0, 0);
    const int32_t filled = static_cast<int32_t>(static_cast<float>(mBarHeight) * ShownRatio());
    if (filled > 0 && mProgress) {
        g->PushState();
        g->SetTintImages(true);
        // The alpha swings between 155 and 255.
        const int32_t alpha = 205 + static_cast<int32_t>(std::sin(static_cast<float>(mUpdateCount) * 0.016666668f) * 50.0f);
        g->SetColor(Vrim::Color(255, 255, 255, alpha));
        // Only the lowest rows are drawn, at their own place, so the bar rises without stretching:
        // height 200 at a quarter takes 50 rows from row 150.
        const Vrim::Rect source(0, mBarHeight - filled, mProgress->GetWidth(), filled);
        g->DrawImageRegion(mProgress, kBarX, kBarTop + mBarHeight - filled, source);
        g->PopState();
    }
    if (mStream)
        mStream->Draw(g);
    g->DrawImage(mFront, 0, 0);
}
