#pragma once
// Short-lived effects in an ordered list that owns them. Times count in update ticks of 10 ms.
#include <cstddef>

#include "game/RunList.h"

namespace Vrim {
class Graphics;
}

// Update results of effects.
constexpr int GFX_FINISHED = -1;  // deleted by the manager
constexpr int GFX_HOLD = -2;      // kept; the effects after it are neither started nor updated

class gfxBase {
public:
    virtual ~gfxBase() = default;
    // Once, on the first per-tick pass that reaches the effect; false deletes it unupdated.
    virtual bool Start() { return true; }
    virtual int Update() { return GFX_FINISHED; }
    virtual void UpdatePartial(float /*ticks*/) {}
    // Every effect can draw straight after its constructor, before its Start.
    virtual void Draw(Vrim::Graphics* /*g*/) {}

    bool mStarted = false;
};

class GfxManager {
public:
    GfxManager() = default;
    GfxManager(const GfxManager&) = delete;
    GfxManager& operator=(const GfxManager&) = delete;
    virtual ~GfxManager();

    void Add(gfxBase* effect, bool atFront = false);
    // Start and update pass; see RunList for the order and the results.
    void Update();
    void UpdatePartial(float ticks);
    void Draw(Vrim::Graphics* g);
    void Clear();
    bool IsEmpty() const;
    size_t Count() const;

private:
    RunList<gfxBase> mEffects;
};
