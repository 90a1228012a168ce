/*
 * Passes calls on to the owning run list: Update starts and advances effects, UpdatePartial
 * reaches only those already started, and Draw also shows the ones still waiting for their Start.
 */
#include "game/GfxManager.h"

GfxManager::~GfxManager() { Clear(); }

void GfxManager::Add(gfxBase* effect, bool atFront) { mEffects.Add(effect, atFront); }

void GfxManager::Update() { mEffects.RunPass(); }

void GfxManager::UpdatePartial(float ticks)
{
    mEffects.ForEach([ticks](gfxBase* effect) { effect->UpdatePartial(ticks); }, true);
}

void GfxManager::Draw(Vrim::Graphics* g)
{
    mEffects.ForEach([g](gfxBase* effect) { effect->Draw(g); }, false);
}

void GfxManager::Clear() { mEffects.Clear(); }

bool GfxManager::IsEmpty() const { return mEffects.Count() == 0; }

size_t GfxManager::Count() const { return mEffects.Count(); }
