/*
 * Keeps its emitters packed at the front of a fixed array, from spawning through updating and
 * drawing to deletion. UpdatePartial may delete an emitter, so a pointer returned by Spawn can end
 * there.
 */
#include "game/particles/ParticleManager.h"

ParticleManager::ParticleManager(float fps) : mFps(fps) {}

ParticleManager::~ParticleManager()
{
    for (int32_t i = 0; i < mEmitterCount; ++i)
        delete mEmitters[i];
    mEmitterCount = 0;
}

ParticleEmitter* ParticleManager::Spawn(const ParticleConfig* config, float x, float y)
{
    if (mEmitterCount >= kMaxEmitters)
        return nullptr;
    ParticleEmitter* emitter = new ParticleEmitter(config, mFps);
    emitter->StartAt(x, y);
    // Copied once: later changes to the manager's offset do not reach running emitters.
    emitter->mDrawOffsetX = mDrawOffsetX;
    emitter->mDrawOffsetY = mDrawOffsetY;
    mEmitters[mEmitterCount++] = emitter;
    return emitter;
}

void ParticleManager::UpdatePartial(float ticks)
{
    for (int32_t i = 0; i < mEmitterCount;) {
        ParticleEmitter* emitter = mEmitters[i];
        emitter->UpdatePartial(ticks);
        // Both tests are needed, since a one-burst emitter stops in the very step that creates its
        // particles.
        if (emitter->IsStopped() && emitter->GetParticleCount() == 0) {
            delete emitter;
            mEmitters[i] = mEmitters[--mEmitterCount];  // the moved one is handled at this index
            mEmitters[mEmitterCount] = nullptr;
            continue;
        }
        ++i;
    }
}

void ParticleManager::Draw(Vrim::Graphics* g)
{
    for (int32_t i = 0; i < mEmitterCount; ++i)
        mEmitters[i]->Draw(g);
}

void ParticleManager::StopAll(bool dropParticles)
{
    for (int32_t i = 0; i < mEmitterCount; ++i)
        mEmitters[i]->Stop(dropParticles);
}

void ParticleManager::StartAll()
{
    // Emitters still winding down start again too, keeping their living particles; deleted ones do
    // not return.
    for (int32_t i = 0; i < mEmitterCount; ++i)
        mEmitters[i]->Start();
}
