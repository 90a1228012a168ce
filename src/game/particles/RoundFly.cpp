/*
 * Moves a particle emitter along an ellipse and lets an effect list run it, or a single burst,
 * until nothing is left to draw. RoundFly::UpdatePartial advances mAngle and drags the emitter
 * with it, and GfxRoundFly::Update reads the same angle to decide when to stop. The angle also
 * grows while the emitter is stopped and is not reset on a restart.
 */
#include "game/particles/RoundFly.h"

#include <cmath>

#include "app/VrimAppBase.h"

RoundFly::RoundFly(float centerX, float centerY, float radiusX, float radiusY)
    : mCenterX(centerX), mCenterY(centerY), mRadiusX(radiusX), mRadiusY(radiusY)
{
    // Without a "round" configuration the defaults stand: the emitter stops at its first step.
    ParticleConfig config;
    FindParticleConfig("round", config);
    mEmitter = new ParticleEmitter(&config, 0.0f);
}

RoundFly::~RoundFly() { delete mEmitter; }

void RoundFly::SetCenter(int x, int y)
{
    mCenterX = float(x);
    mCenterY = float(y);
}

void RoundFly::SetActive(bool active)
{
    // Acts on changes only, so repeating the same value neither restarts nor stops the emitter
    // again.
    if (active && !mActive)
        mEmitter->StartAt(mCenterX, mCenterY);
    else if (!active && mActive)
        mEmitter->Stop(false);
    mActive = active;
}

void RoundFly::UpdatePartial(float ticks)
{
    mAngle += ticks;
    const float a = mAngle / mPeriod;
    // At angle 0 the offset is (0, mRadiusY); with a period of 40, a quarter turn later, after
    // about 63 ticks, it is (mRadiusX, 0).
    mEmitter->Move(mCenterX + std::sin(a) * mRadiusX, mCenterY + std::cos(a) * mRadiusY, false);
    mEmitter->UpdatePartial(ticks);
}

void RoundFly::Draw(Vrim::Graphics* g) { mEmitter->Draw(g); }

GfxRoundFly::GfxRoundFly(float centerX, float centerY, float radiusX, float radiusY, float turns)
    : RoundFly(centerX, centerY, radiusX, radiusY), mTurns(turns)
{
}

bool GfxRoundFly::Start()
{
    if (mTurns < 1.0f)
        return false;
    SetActive(true);
    return true;
}

int GfxRoundFly::Update()
{
    // Two turns are 12.57 radians, which a period of 40 reaches after about 503 ticks.
    if (mAngle / mPeriod > mTurns * 6.283185f)
        SetActive(false);
    return !mActive && mEmitter->GetParticleCount() == 0 ? GFX_FINISHED : 0;
}

GfxStageComplete::GfxStageComplete() : mParticles(0.0f) {}

bool GfxStageComplete::Start()
{
    ParticleConfig config;
    if (!FindParticleConfig("stage_complete", config))
        return false;
    const float width = float(Vrim::gVrimApp ? Vrim::gVrimApp->mWidth : 800);
    const float height = float(Vrim::gVrimApp ? Vrim::gVrimApp->mHeight : 600);
    mParticles.Spawn(&config, width * 0.5f, height * 0.5f);
    return true;
}

int GfxStageComplete::Update() { return mParticles.HasEmitters() ? 0 : GFX_FINISHED; }
