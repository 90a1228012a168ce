#pragma once
// The vertical progress bar at the left of the play screen: the level's goal, the progress
// collected so far and a fill that rises toward it as the progress effects land, its top marked
// by a particle stream.
#include <cstdint>
#include <memory>

#include "game/LiveValue.h"
#include "game/Singleton.h"
#include "widgets/Widget.h"

class ParticleEmitter;

class TimerPanel : public Vrim::Widget, public Singleton<TimerPanel> {
public:
    TimerPanel();
    ~TimerPanel() override;

    void SetGoal(float goal);
    void Reset();
    // A restored level: collected and shown progress both at that fraction of the goal.
    void SetProgress(float fraction);
    void AddProgress(float value);
    // The fill rises by the value, never above the collected progress nor the goal.
    void AddToFill(float value);
    void SyncFillToProgress();
    // Both at most 1; a goal of 0 or less counts as reached.
    float GetProgress() const;
    float GetShownProgress() const;
    // The screen point at the top of the fill.
    float GetFluidTargetX() const;
    float GetFluidTargetY() const;

    void SetShown(bool shown, bool animate);
    bool IsNotFullyHidden() const;

    void UpdatePartial(float fraction) override;
    void Draw(Vrim::Graphics* g) override;

    float mGoal = 1.0f;
    LiveValue mFill;
    float mCollected = 0.0f;
    int32_t mShownX = 8;
    LiveValue mSlide;
    Vrim::Image* mBack;
    Vrim::Image* mFront;
    Vrim::Image* mProgress;
    std::unique_ptr<ParticleEmitter> mStream;  // null without the "progress_line" configuration
    int32_t mBarHeight = 0;

private:
    float HiddenX() const { return -static_cast<float>(mWidth); }
    float ShownRatio() const;
};
