#pragma once
// An emitter creates particles from its configuration at its position, then moves, ages, colours
// and draws them. Particles live in the emitter itself; a dead one is replaced by the last.
#include <cstdint>

#include "game/particles/ParticleConfig.h"

namespace Vrim {
class Graphics;
}

struct Particle {
    float mX, mY;
    float mVelX, mVelY;
    float mGravity;
    float mRadialAcc;
    float mTanAcc;
    float mSpin, mSpinDelta;
    float mSize, mSizeDelta;
    float mColor[4];       // alpha, red, green, blue
    float mColorDelta[4];  // per second
    float mAge, mLife;
    float mWavePhase;
    float mAlphaPhase;
};

// Emitter ages with a meaning of their own.
constexpr float kEmitterEndless = -1.0f;
constexpr float kEmitterStopped = -2.0f;
constexpr float kEmitterOneBurst = -3.0f;

class ParticleEmitter {
public:
    static constexpr int kMaxParticles = 800;

    // fps 0: one step per fractional update.
    ParticleEmitter(const ParticleConfig* config, float fps);
    ParticleEmitter(const ParticleEmitter&) = delete;
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;

    void Start();
    void Stop(bool dropParticles);
    void StartAt(float x, float y);
    void Move(float x, float y, bool moveParticles);
    void UpdatePartial(float ticks);
    void Step(float dt);
    void Draw(Vrim::Graphics* g);

    bool IsStopped() const { return mAge == kEmitterStopped; }
    int32_t GetParticleCount() const { return mParticleCount; }

    ParticleConfig mConfig;
    float mStep = 0.0f;          // seconds
    float mTimeResidue = 0.0f;   // ticks
    float mAge = kEmitterStopped;
    float mEmissionResidue = 0.0f;
    float mPrevX = 0.0f, mPrevY = 0.0f;
    float mX = 0.0f, mY = 0.0f;
    float mDrawOffsetX = 0.0f, mDrawOffsetY = 0.0f;
    int32_t mParticleCount = 0;
    Particle mParticles[kMaxParticles];

private:
    void Emit(Particle& p);
};
