#pragma once
// What the effects take of their neighbours: resources by id, particles and the timer panel's
// progress bar. Unbound, every image and font is missing, particles are the game's own (known
// once the particle object has loaded the configurations), and the timer panel's target is
// (0, 0) and takes nothing.
#include <functional>
#include <string>

namespace Vrim {
class Font;
class Graphics;
class Image;
}

// A set of emitters that an effect owns (a particle manager built with fps 0).
class EffectParticles {
public:
    virtual ~EffectParticles() = default;
    // Starts an emitter of the named configuration at (x, y), its emission divided (whole
    // numbers) by emissionDivisor. False when the name is unknown or the set is full.
    virtual bool Spawn(const std::string& name, float x, float y, int emissionDivisor) = 0;
    virtual void UpdatePartial(float ticks) = 0;
    virtual void Draw(Vrim::Graphics* g) = 0;
    virtual bool HasEmitters() const = 0;
};

// One emitter that an effect owns (fps 0, stopped until started).
class EffectEmitter {
public:
    virtual ~EffectEmitter() = default;
    virtual void StartAt(float x, float y) = 0;
    virtual void Stop(bool dropParticles) = 0;
    virtual void Move(float x, float y, bool moveParticles) = 0;
    virtual void UpdatePartial(float ticks) = 0;
    virtual void Draw(Vrim::Graphics* g) = 0;
    virtual int GetParticleCount() const = 0;
};

struct EffectsShell {
    std::function<Vrim::Image*(const std::string& id)> getImageById;
    std::function<Vrim::Font*(const std::string& id)> getFontById;
    std::function<bool(const std::string& name)> isParticleConfigKnown;
    std::function<EffectParticles*()> newParticles;                     // caller owns
    std::function<EffectEmitter*(const std::string& name)> newEmitter;  // null when unknown
    std::function<float()> timerFluidTargetX;
    std::function<float()> timerFluidTargetY;
    std::function<void(float amount)> timerAddToFill;
    std::function<void()> timerSyncFillToProgress;
};

EffectsShell& GetEffectsShell();

Vrim::Image* EffectImageById(const std::string& id);
Vrim::Font* EffectFontById(const std::string& id);
bool EffectParticleConfigKnown(const std::string& name);
// Never null.
EffectParticles* NewEffectParticles();
EffectEmitter* NewEffectEmitter(const std::string& name);
float TimerFluidTargetX();
float TimerFluidTargetY();
void TimerAddToFill(float amount);
void TimerSyncFillToProgress();
