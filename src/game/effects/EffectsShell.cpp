/*
 * Gives the effects their images, fonts, particles and timer panel through one table of optional
 * functions. Each free function below reads the table from GetEffectsShell and calls the matching
 * entry if one is bound. Otherwise it falls back to a null, a zero, no action or, for particles,
 * to the two adapter classes, which wrap ParticleManager and ParticleEmitter. The table is read
 * again on each call, so a newly bound entry counts from the next call, while objects already
 * handed out keep the kind they were made as.
 */
#include "game/effects/EffectsShell.h"

#include "game/particles/ParticleConfig.h"
#include "game/particles/ParticleEmitter.h"
#include "game/particles/ParticleManager.h"

namespace {

// The configurations the game has loaded; none before the particle object has read them.
bool FindLoadedConfig(const std::string& name, ParticleConfig& config)
{
    const ParticleConfigManager* configs = ParticleConfigManager::PeekInstance();
    return configs && configs->Find(name, config);
}

class GameParticles : public EffectParticles {
public:
    bool Spawn(const std::string& name, float x, float y, int emissionDivisor) override
    {
        // A local configuration takes the divided emission, so the division is made on this object
        // for this one spawn.
        ParticleConfig config;
        if (!FindLoadedConfig(name, config))
            return false;
        // A divisor of 1, 0 or less leaves the emission as it is, which also rules out a division
        // by zero. With whole numbers, 5 divided by 2 spawns with 2.
        if (emissionDivisor > 1)
            config.mEmission /= emissionDivisor;
        return mManager.Spawn(&config, x, y) != nullptr;
    }
    void UpdatePartial(float ticks) override { mManager.UpdatePartial(ticks); }
    void Draw(Vrim::Graphics* g) override { mManager.Draw(g); }
    bool HasEmitters() const override { return mManager.HasEmitters(); }

private:
    ParticleManager mManager{0.0f};
};

class GameEmitter : public EffectEmitter {
public:
    explicit GameEmitter(const ParticleConfig& config) : mEmitter(&config, 0.0f) {}
    void StartAt(float x, float y) override { mEmitter.StartAt(x, y); }
    void Stop(bool dropParticles) override { mEmitter.Stop(dropParticles); }
    void Move(float x, float y, bool moveParticles) override { mEmitter.Move(x, y, moveParticles); }
    void UpdatePartial(float ticks) override { mEmitter.UpdatePartial(ticks); }
    void Draw(Vrim::Graphics* g) override { mEmitter.Draw(g); }
    int GetParticleCount() const override { return mEmitter.GetParticleCount(); }

private:
    ParticleEmitter mEmitter;
};

}  // namespace

EffectsShell& GetEffectsShell()
{
    // Built on the first call, so it can be used from any point of the program's start.
    static EffectsShell shell;
    return shell;
}

Vrim::Image* EffectImageById(const std::string& id)
{
    const EffectsShell& shell = GetEffectsShell();
    return shell.getImageById ? shell.getImageById(id) : nullptr;
}

Vrim::Font* EffectFontById(const std::string& id)
{
    const EffectsShell& shell = GetEffectsShell();
    return shell.getFontById ? shell.getFontById(id) : nullptr;
}

bool EffectParticleConfigKnown(const std::string& name)
{
    const EffectsShell& shell = GetEffectsShell();
    // A bound entry has the last word: when it answers false, the loaded configurations are not
    // asked.
    if (shell.isParticleConfigKnown)
        return shell.isParticleConfigKnown(name);
    ParticleConfig config;
    return FindLoadedConfig(name, config);
}

EffectParticles* NewEffectParticles()
{
    const EffectsShell& shell = GetEffectsShell();
    // An entry that returns null is treated like an unbound one, which keeps the result non-null
    // for callers that use it unchecked.
    EffectParticles* particles = shell.newParticles ? shell.newParticles() : nullptr;
    return particles ? particles : new GameParticles();
}

EffectEmitter* NewEffectEmitter(const std::string& name)
{
    const EffectsShell& shell = GetEffectsShell();
    // Unlike in NewEffectParticles, a null from the bound entry is passed on without a fallback,
    // so callers must test the result.
    if (shell.newEmitter)
        return shell.newEmitter(name);
    ParticleConfig config;
    return FindLoadedConfig(name, config) ? new GameEmitter(config) : nullptr;
}

float TimerFluidTargetX()
{
    const EffectsShell& shell = GetEffectsShell();
    return shell.timerFluidTargetX ? shell.timerFluidTargetX() : 0.0f;
}

float TimerFluidTargetY()
{
    const EffectsShell& shell = GetEffectsShell();
    return shell.timerFluidTargetY ? shell.timerFluidTargetY() : 0.0f;
}

void TimerAddToFill(float amount)
{
    const EffectsShell& shell = GetEffectsShell();
    if (shell.timerAddToFill)
        shell.timerAddToFill(amount);
}

void TimerSyncFillToProgress()
{
    const EffectsShell& shell = GetEffectsShell();
    if (shell.timerSyncFillToProgress)
        shell.timerSyncFillToProgress();
}
