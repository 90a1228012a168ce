/*
 * Simulates and draws the particles of one emitter in a fixed array whose first mParticleCount
 * slots are alive. Each step ages the emitter, moves or removes the living particles, and then
 * emits new ones between the previous and the current position, so newborn particles first move in
 * the next step. The emitter's age doubles as its state through negative marker values. Stopping
 * ends emission only; unless they are dropped, the remaining particles live on while updates
 * continue.
 */
#include "game/particles/ParticleEmitter.h"

#include <cmath>
#include <cstdint>

#include "game/GameRandom.h"
#include "graphics/Graphics.h"
#include "graphics/Transform2D.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;

// Truncation toward zero; values beyond the int range (and NaN) would be undefined, so they
// saturate (NaN gives 0).
int32_t TruncToInt(float v)
{
    if (!(v == v))
        return 0;
    // As a float this limit is 2147483648, the first value that no longer fits, so the test has to
    // include equality.
    if (v >= 2147483647.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(v);
}

// A value between start and the way toward end that the variation allows, and its change per
// second so that it reaches end at the end of the particle's life.
void Vary(float start, float end, float variation, float life, float& value, float& delta)
{
    // With start 1, end 0, variation 0.5 and life 2, the value lies between 0.5 and 1; if it is
    // 0.8, the change is -0.4 per second. Variation 0 keeps start exactly. A life of 0 gives no
    // finite change, but the next step removes the particle before using it.
    value = RandomFloat(start, start + (end - start) * variation);
    delta = (end - value) / life;
}

}  // namespace

ParticleEmitter::ParticleEmitter(const ParticleConfig* config, float fps)
    : mConfig(*config), mStep(fps != 0.0f ? 1.0f / fps : 0.0f)
{
}

void ParticleEmitter::Start()
{
    if (mConfig.mLifetime == kEmitterEndless)
        mAge = kEmitterEndless;
    else if (mConfig.mLifetime == kEmitterOneBurst)
        mAge = kEmitterOneBurst;
    else
        mAge = 0.0f;
    mTimeResidue = 0.0f;
}

void ParticleEmitter::Stop(bool dropParticles)
{
    mAge = kEmitterStopped;
    if (dropParticles)
        mParticleCount = 0;
}

void ParticleEmitter::StartAt(float x, float y)
{
    // Move picks a random previous position only for a stopped emitter, so the state is set before
    // the call.
    mAge = kEmitterStopped;
    Move(x, y, false);
    Start();
}

void ParticleEmitter::Move(float x, float y, bool moveParticles)
{
    if (moveParticles) {
        const float dx = x - mX, dy = y - mY;
        for (int32_t i = 0; i < mParticleCount; ++i) {
            mParticles[i].mX += dx;
            mParticles[i].mY += dy;
        }
        // The previous position shifts along, so the jump leaves no trail of new particles.
        mPrevX += dx;
        mPrevY += dy;
    } else if (IsStopped()) {
        // A fresh start: the first step spreads its particles from a random point of the born rectangle.
        mPrevX = x + RandomFloat(-mConfig.mBornWidth / 2, mConfig.mBornWidth / 2);
        mPrevY = y + RandomFloat(-mConfig.mBornHeight / 2, mConfig.mBornHeight / 2);
    } else {
        // The next step spreads its new particles over the path from here to the new position.
        mPrevX = mX;
        mPrevY = mY;
    }
    mX = x;
    mY = y;
}

void ParticleEmitter::UpdatePartial(float ticks)
{
    if (mStep == 0.0f) {
        // A tick counts as a hundredth of a second: 2 ticks give a step of 0.02.
        Step(ticks * 0.01f);
        return;
    }
    mTimeResidue += ticks;
    if (!(mTimeResidue >= mStep))
        return;
    // At most one step runs per call, so after a long gap the emitter falls behind instead of
    // catching up.
    Step(mStep);
    // Whole steps beyond the first are dropped. A residue too large for subtraction to reach
    // the step in a few rounds is cut at once; a negative step (negative fps) could never be
    // subtracted down, so its residue starts again from 0.
    if (!(mStep > 0.0f)) {
        mTimeResidue = 0.0f;
        return;
    }
    if (mTimeResidue / mStep > 1024.0f)
        mTimeResidue = std::fmod(mTimeResidue, mStep);
    while (mTimeResidue >= mStep)
        mTimeResidue -= mStep;
}

void ParticleEmitter::Step(float dt)
{
    const ParticleConfig& c = mConfig;
    if (mAge >= 0.0f) {
        mAge += dt;
        // This comes before the emission below, so the step that ends the lifetime emits nothing,
        // and a lifetime of 0 never emits.
        if (mAge >= c.mLifetime)
            mAge = kEmitterStopped;
    }

    for (int32_t i = 0; i < mParticleCount;) {
        Particle& p = mParticles[i];
        p.mAge += dt;
        if (p.mAge >= p.mLife) {
            p = mParticles[--mParticleCount];  // the moved one is handled at this index
            continue;
        }
        const float dx = p.mX - mX, dy = p.mY - mY;
        const float k = FastInvSqrt(dx * dx + dy * dy);
        const float ux = dx * k, uy = dy * k;
        // (ux, uy) points from the emitter to the particle and (-uy, ux) is at right angles to it.
        // For a particle straight to the right, the radial part acts along x and the tangential
        // part along y, which is downward.
        const float ax = ux * p.mRadialAcc - uy * p.mTanAcc;
        const float ay = uy * p.mRadialAcc + ux * p.mTanAcc;
        p.mVelX += ax * dt;
        p.mVelY += ay * dt;
        p.mVelY += p.mGravity * dt;
        // Velocity is a distance per step, so it is added without dt, unlike the accelerations.
        p.mX += p.mVelX;
        p.mY += p.mVelY;
        p.mSpin += p.mSpinDelta * dt;
        p.mSize += p.mSizeDelta * dt;
        for (int j = 0; j < 4; ++j)
            p.mColor[j] += p.mColorDelta[j] * dt;
        if (c.mWaveSpeed > 0.0f)
            p.mWavePhase += c.mWaveSpeed * dt;
        if (c.mAlphaRepeat > 0.0f) {
            p.mAlphaPhase += dt * c.mAlphaRepeat * 50.0f;
            const float range = p.mColorDelta[0];
            // Replaces the linear fade with a swing between the start alpha and that alpha plus
            // range. With start 1 and a range of -0.5, alpha moves between 1 and 0.5.
            p.mColor[0] = c.mColorStart[0] + range / 2 - std::cos(p.mAlphaPhase) * range / 2;
        }
        ++i;
    }

    if (!IsStopped()) {
        // The fraction is carried over: 30 per second at dt 0.01 adds 0.3 a step, so the fourth
        // step reaches 1.2, emits one particle and keeps about 0.2.
        float n = float(c.mEmission) * dt + mEmissionResidue;
        if (c.mLifetime == kEmitterOneBurst) {
            // A burst happens in a single step whatever dt is; its particles outlive the stop.
            mAge = kEmitterStopped;
            n = float(c.mEmission);
        }
        const float whole = std::trunc(n);
        mEmissionResidue = n - whole;
        // What does not fit is skipped; the count is compared as a float so that no huge or
        // non-finite value is converted.
        const float room = float(kMaxParticles - mParticleCount);
        const int32_t count = whole >= room ? kMaxParticles - mParticleCount : whole >= 1.0f ? int32_t(whole) : 0;
        for (int32_t i = 0; i < count; ++i)
            Emit(mParticles[mParticleCount++]);
    }

    mPrevX = mX;
    mPrevY = mY;
}

// The slot may be uninitialised or hold a dead particle, so every field of Particle has to be set
// here.
void ParticleEmitter::Emit(Particle& p)
{
    const ParticleConfig& c = mConfig;
    p.mAge = 0.0f;
    p.mLife = RandomFloat(c.mParticleLifeMin, c.mParticleLifeMax);

    const float along = RandomFloat(0.0f, 1.0f);
    p.mX = mPrevX + (mX - mPrevX) * along;
    p.mY = mPrevY + (mY - mPrevY) * along;
    p.mX += RandomFloat(-2.0f, 2.0f);
    p.mY += RandomFloat(-2.0f, 2.0f);
    p.mX += RandomFloat(-c.mBornWidth / 2, c.mBornWidth / 2);
    p.mY += RandomFloat(-c.mBornHeight / 2, c.mBornHeight / 2);

    // Spreads the angle evenly around the direction. Subtracting a quarter turn makes direction 0
    // point up, since y grows downward.
    float angle = RandomFloat(0.0f, c.mSpread) + c.mDirection - kHalfPi - c.mSpread / 2;
    if (c.mRelative) {
        const float back[2] = {mPrevX - mX, mPrevY - mY};
        // The direction now counts from the way back to the previous position; the added quarter
        // turn cancels the one subtracted above.
        angle += VectorAngle(back, nullptr) + kHalfPi;
    }
    const float speed = RandomFloat(c.mSpeedMin, c.mSpeedMax);
    p.mVelX = std::cos(angle) * speed;
    p.mVelY = std::sin(angle) * speed;

    p.mGravity = RandomFloat(c.mGravityMin, c.mGravityMax);
    p.mRadialAcc = RandomFloat(c.mRadialAccMin, c.mRadialAccMax);
    p.mTanAcc = RandomFloat(c.mTanAccMin, c.mTanAccMax);

    Vary(c.mSizeStart, c.mSizeEnd, c.mSizeVar, p.mLife, p.mSize, p.mSizeDelta);
    Vary(c.mSpinStart, c.mSpinEnd, c.mSpinVar, p.mLife, p.mSpin, p.mSpinDelta);
    for (int j = 1; j < 4; ++j)
        Vary(c.mColorStart[j], c.mColorEnd[j], c.mColorVar, p.mLife, p.mColor[j], p.mColorDelta[j]);
    Vary(c.mColorStart[0], c.mColorEnd[0], c.mAlphaVar, p.mLife, p.mColor[0], p.mColorDelta[0]);

    // Half a turn apart, the two phases make particles sway to opposite sides.
    p.mWavePhase = RandomSign() > 0 ? 0.0f : kPi;
    p.mAlphaPhase = 0.0f;
}

void ParticleEmitter::Draw(Vrim::Graphics* g)
{
    g->PushState();
    if (mConfig.mColorBlend == 1)
        g->SetDrawMode(Vrim::DrawMode::Additive);
    g->SetTintImages(true);
    Vrim::Transform2D transform;
    for (int32_t i = 0; i < mParticleCount; ++i) {
        const Particle& p = mParticles[i];
        g->SetColor(Vrim::Color(TruncToInt(p.mColor[1] * 255), TruncToInt(p.mColor[2] * 255),
                                TruncToInt(p.mColor[3] * 255), TruncToInt(p.mColor[0] * 255)));
        transform.Reset();
        // The sway shifts only the drawn image, sideways to the flight; the stored position is not
        // changed.
        if (mConfig.mWaveSize > 0.1f) {
            const float k = FastInvSqrt(p.mVelX * p.mVelX + p.mVelY * p.mVelY);
            float side[2] = {p.mVelX * k, p.mVelY * k};
            MakePerpendicular(side);
            const float wave = std::sin(p.mWavePhase) * mConfig.mWaveSize;
            transform.Translate(side[0] * wave, side[1] * wave);
        }
        transform.Scale(p.mSize, p.mSize);
        // Spin is multiplied by the whole age, so spin 2 at age 0.5 gives an angle of 1 radian.
        transform.RotateRadians(p.mSpin * p.mAge);
        transform.Translate(p.mX + mDrawOffsetX, p.mY + mDrawOffsetY);
        g->DrawImageWithTransform(mConfig.mImage, transform, 0.0f, 0.0f);
    }
    g->PopState();
}
