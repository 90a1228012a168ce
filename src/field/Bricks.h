#pragma once
// The bricks of the field: kind, pixel place with an animated offset, resource value and effects.
#include <cstdint>

#include "field/BrickKinds.h"

namespace Vrim {
class Graphics;
}

enum BrickEffect { BrickEffect_FadeIn = 1, BrickEffect_FadeOut, BrickEffect_Wobble, BrickEffect_HideNow,
                   BrickEffect_ShowNow, BrickEffect_Wait };

// A plain BrickBase of kind 0 is the empty brick.
class BrickBase {
public:
    explicit BrickBase(BrickKind kind = kBrickEmpty) : mKind(kind) {}
    virtual ~BrickBase() = default;

    virtual BrickKind GetKind() const { return mKind; }
    virtual bool Draw(Vrim::Graphics&) { return false; }
    virtual void UpdatePartial(float) {}
    virtual void Update() {}
    virtual void SetBasePixel(int32_t x, int32_t y)
    {
        mBaseX = x;
        mBaseY = y;
    }
    virtual int32_t GetGold() const { return 0; }
    virtual int32_t GetFood() const { return 0; }
    virtual int32_t GetSupplies() const { return 0; }
    virtual BrickBase* Clone() const { return new BrickBase(*this); }
    virtual void MoveOffsetXTo(float x, bool) { mOffsetX = x; }
    virtual void MoveOffsetYTo(float y, bool) { mOffsetY = y; }
    virtual void AddOffsetX(float d) { mOffsetX += d; }
    virtual void AddOffsetY(float d) { mOffsetY += d; }
    virtual float GetOffsetX() const { return mOffsetX; }
    virtual float GetOffsetY() const { return mOffsetY; }
    virtual bool IsBusy() const { return false; }
    virtual void StartTimedEffect(int, float, bool) {}
    virtual void StartEffect(int, bool) {}
    virtual void StopEffects() {}

    void SetFlag(uint32_t value) { mFlags |= value; }
    bool HasFlag(uint32_t value) const { return (mFlags & value) != 0; }
    uint32_t GetFlags() const { return mFlags; }
    int32_t GetBaseX() const { return mBaseX; }
    int32_t GetBaseY() const { return mBaseY; }

protected:
    BrickBase(const BrickBase&) = default;

    uint32_t mFlags = 0;
    float mOffsetX = 0.0f;
    float mOffsetY = 0.0f;
    int32_t mBaseX = 0;
    int32_t mBaseY = 0;
    BrickKind mKind;
};
