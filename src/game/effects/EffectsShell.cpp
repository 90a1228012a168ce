#include "game/effects/EffectsShell.h"

namespace {

class NoParticles : public EffectParticles {
public:
    bool Spawn(const std::string&, float, float, int) override { return false; }
    void UpdatePartial(float) override {}
    void Draw(Vrim::Graphics*) override {}
    bool HasEmitters() const override { return false; }
};

}  // namespace

EffectsShell& GetEffectsShell()
{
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
    return shell.isParticleConfigKnown && shell.isParticleConfigKnown(name);
}

EffectParticles* NewEffectParticles()
{
    const EffectsShell& shell = GetEffectsShell();
    EffectParticles* particles = shell.newParticles ? shell.newParticles() : nullptr;
    return particles ? particles : new NoParticles();
}

EffectEmitter* NewEffectEmitter(const std::string& name)
{
    const EffectsShell& shell = GetEffectsShell();
    return shell.newEmitter ? shell.newEmitter(name) : nullptr;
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
