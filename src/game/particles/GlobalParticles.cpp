/*
 * Joins the particle emitters and a list of global effects in one singleton, with free functions
 * that reach it. The constructor loads the configurations that later spawns look up by name. A
 * spawn fetches a copy with its image and passes it to the inherited manager, which owns the new
 * emitter.
 */
#include "game/particles/GlobalParticles.h"

const char* const kParticleConfigNames[15] = {
    "brick_explode",    "bonus_appear",     "bonus_live",     "progress_fly", "progress_line",
    "bonus_action_add", "bonus_action_del", "building_dust",  "building_smoke", "fountain",
    "count_done",       "bonus_updated",    "round",          "letter_explode", "stage_complete",
};

// Rate 0 makes each emitter take one step per fractional update, as long as that update.
GlobalParticles::GlobalParticles() : ParticleManager(0.0f)
{
    RegisterInstance(this);
    // A file that cannot be read leaves its name unknown.
    for (const char* name : kParticleConfigNames)
        ParticleConfigManager::GetInstance()->Load(std::string("properties\\particles\\") + name + ".xml", name);
    mEffects = new GfxManager();
}

GlobalParticles::~GlobalParticles()
{
    ParticleConfigManager::DeleteInstance();
    delete mEffects;
    mEffects = nullptr;
    // The Singleton base clears the instance; the manager base then deletes the emitters.
}

void GlobalParticles::Update() { mEffects->Update(); }

void GlobalParticles::UpdatePartial(float ticks)
{
    // The base method is not virtual, so a call through a ParticleManager pointer would advance
    // the emitters but not the effects.
    ParticleManager::UpdatePartial(ticks);
    mEffects->UpdatePartial(ticks);
}

void GlobalParticles::Draw(Vrim::Graphics* g)
{
    ParticleManager::Draw(g);
    // Drawn second, so the effects cover the emitters.
    mEffects->Draw(g);
}

ParticleEmitter* SpawnParticles(const std::string& name, int x, int y)
{
    ParticleConfig config;
    if (!FindParticleConfig(name, config))
        return nullptr;
    // The emitter copies the configuration, so a local one is enough.
    return GlobalParticles::GetInstance()->Spawn(&config, float(x), float(y));
}

void SpawnBonusAppear(int x, int y) { SpawnParticles("bonus_appear", x, y); }

void SpawnBonusAppearAtButton(int index)
{
    static const int kButtonX[5] = {236, 320, 400, 480, 567};
    if (index >= 0 && index < 5)
        SpawnBonusAppear(kButtonX[index], 560);
}

void AddGlobalGfx(gfxBase* effect, bool atFront) { GlobalParticles::GetInstance()->mEffects->Add(effect, atFront); }

bool HasGlobalGfx() { return !GlobalParticles::GetInstance()->mEffects->IsEmpty(); }
