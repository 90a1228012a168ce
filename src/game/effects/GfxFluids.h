#pragma once
// Streams that carry something visibly along a bent path: a glowing ribbon with a bright dot at
// its front, and a cloud of particles that flies into the timer panel's progress bar.
#include "game/GfxManager.h"
#include "game/LiveValue.h"
#include "game/Modules.h"

class BezierCurve;
class DistortionMesh;
class EffectEmitter;
class baseCallback;

// The path from (sx, sy) to (tx, ty) through the chord's midpoint moved sideways by bend times
// half the chord; both inner control points lie there. Caller owns it.
BezierCurve* MakeBentPath(float sx, float sy, float tx, float ty, float bend);

// A ribbon of "GFX_FLUID1" and "GFX_FLUID2" whose front runs along the path and whose back
// follows once the front has arrived; the callback (owned) fires when the front arrives.
class GfxFluids : public gfxBase, public baseObject {
public:
    GfxFluids(float x1, float y1, float x2, float y2, baseCallback* callback);
    GfxFluids(const GfxFluids&) = delete;
    GfxFluids& operator=(const GfxFluids&) = delete;
    ~GfxFluids() override;

    // Only before anything is queued: the stream then waits the seconds before it runs.
    void AddStartDelay(float seconds);

    bool Start() override;
    int Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;

    // The mesh along the curve between the parameters back and front.
    void LayoutRibbon(float back, float front);

    BezierCurve* mCurve;     // owned
    DistortionMesh* mMesh;   // owned
    float mBack = 0.0f;
    float mFront = 0.0f;
    baseCallback* mCallback;  // owned
};

// "progress_fly" particles that fly into the timer panel's bar and fill it by the value.
class GfxTimerFluids : public gfxBase {
public:
    GfxTimerFluids(int x, int y, float value);
    GfxTimerFluids(const GfxTimerFluids&) = delete;
    GfxTimerFluids& operator=(const GfxTimerFluids&) = delete;
    ~GfxTimerFluids() override;

    bool Start() override;
    int Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;

    BezierCurve* mCurve;  // owned
    LiveValue mPosition;
    LiveValue mFill;
    EffectEmitter* mEmitter;  // owned; null without the configuration
    float mValue;
};
