#pragma once
// A set of emitters that the manager owns; an emitter is deleted once it has stopped and its last
// particle has died.
#include <cstdint>

#include "game/particles/ParticleEmitter.h"

class ParticleManager {
public:
    static constexpr int kMaxEmitters = 250;

    explicit ParticleManager(float fps);
    virtual ~ParticleManager();
    ParticleManager(const ParticleManager&) = delete;
    ParticleManager& operator=(const ParticleManager&) = delete;

    // Null when the manager is full; otherwise a started emitter that the manager keeps.
    ParticleEmitter* Spawn(const ParticleConfig* config, float x, float y);
    void UpdatePartial(float ticks);
    void Draw(Vrim::Graphics* g);
    bool HasEmitters() const { return mEmitterCount > 0; }
    void StopAll(bool dropParticles);
    void StartAll();

    float mFps = 0.0f;
    int32_t mEmitterCount = 0;
    float mDrawOffsetX = 0.0f, mDrawOffsetY = 0.0f;  // given to each new emitter
    ParticleEmitter* mEmitters[kMaxEmitters] = {};
};
