#pragma once
// An emitter of the "round" configuration circling an ellipse, and the two effects that wrap
// particles for an effect list.
#include "game/GfxManager.h"
#include "game/particles/ParticleManager.h"

class RoundFly {
public:
    RoundFly(float centerX, float centerY, float radiusX, float radiusY);
    virtual ~RoundFly();
    RoundFly(const RoundFly&) = delete;
    RoundFly& operator=(const RoundFly&) = delete;

    void SetCenter(int x, int y);
    // Starting begins at the centre; stopping keeps the particles alive.
    void SetActive(bool active);
    void UpdatePartial(float ticks);
    void Draw(Vrim::Graphics* g);

    ParticleEmitter* mEmitter = nullptr;
    float mCenterX = 0.0f, mCenterY = 0.0f;
    float mRadiusX = 0.0f, mRadiusY = 0.0f;
    float mAngle = 0.0f;  // ticks
    bool mActive = false;
    float mPeriod = 40.0f;  // ticks per radian
};

// Flies the given number of turns, then finishes once its last particle has died.
class GfxRoundFly : public gfxBase, public RoundFly {
public:
    GfxRoundFly(float centerX, float centerY, float radiusX, float radiusY, float turns);

    bool Start() override;
    int Update() override;
    void UpdatePartial(float ticks) override { RoundFly::UpdatePartial(ticks); }
    void Draw(Vrim::Graphics* g) override { RoundFly::Draw(g); }

    float mTurns = 0.0f;
};

// The "stage_complete" burst at the centre of the window.
class GfxStageComplete : public gfxBase {
public:
    GfxStageComplete();

    bool Start() override;
    int Update() override;
    void UpdatePartial(float ticks) override { mParticles.UpdatePartial(ticks); }
    void Draw(Vrim::Graphics* g) override { mParticles.Draw(g); }

    ParticleManager mParticles;
};
