#pragma once
// The game's particle object: the fifteen configurations, the emitters of the play field and its
// panels, and a list of global effects.
#include <string>

#include "game/GfxManager.h"
#include "game/Singleton.h"
#include "game/particles/ParticleManager.h"

// In load order; each file is "properties\particles\<name>.xml".
extern const char* const kParticleConfigNames[15];

class GlobalParticles : public ParticleManager, public Singleton<GlobalParticles> {
public:
    GlobalParticles();
    ~GlobalParticles() override;

    void Update();
    void UpdatePartial(float ticks);
    void Draw(Vrim::Graphics* g);

    GfxManager* mEffects = nullptr;
};

// Null when the name is unknown or the global manager is full.
ParticleEmitter* SpawnParticles(const std::string& name, int x, int y);
void SpawnBonusAppear(int x, int y);
// Above bonus button 0 to 4; other indexes do nothing.
void SpawnBonusAppearAtButton(int index);
void AddGlobalGfx(gfxBase* effect, bool atFront);
bool HasGlobalGfx();
