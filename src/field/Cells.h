#pragma once
// The cells of the field: holes and playable cells with their locks and border pieces.
#include <cstdint>

#include "field/BrickKinds.h"

namespace Vrim {
class Graphics;
}

enum CellEffect { CellEffect_FadeIn = 1, CellEffect_FadeOut, CellEffect_Pulse, CellEffect_PlayAnimation,
                  CellEffect_HideNow, CellEffect_Wait };

// A bare CellBase draws nothing.
class CellBase {
public:
    explicit CellBase(CellKind kind = kCellHole) : mKind(kind) {}
    virtual ~CellBase() = default;

    virtual CellKind GetKind() const { return mKind; }
    virtual void Draw(Vrim::Graphics&) {}
    virtual void DrawBorders(Vrim::Graphics&) {}
    virtual void UpdatePartial(float) {}
    virtual void Update() {}
    virtual CellBase* Clone() const { return new CellBase(*this); }
    virtual void StartTimedEffect(int, float) {}
    virtual void StartEffect(int) {}
    virtual void StopEffects() {}
    virtual bool IsBusy() const { return false; }

    void SetFlag(uint32_t value) { mFlags |= value; }
    bool HasFlag(uint32_t value) const { return (mFlags & value) != 0; }
    void ClearFlag(uint32_t value) { mFlags &= ~value; }
    uint32_t GetFlags() const { return mFlags; }
    void SetBorderFlag(uint32_t value) { mBorderFlags |= value; }
    bool HasBorderFlag(uint32_t value) const { return (mBorderFlags & value) != 0; }
    uint32_t GetBorderFlags() const { return mBorderFlags; }

protected:
    CellBase(const CellBase&) = default;

    uint32_t mFlags = 0;
    uint32_t mBorderFlags = 0;
    CellKind mKind;
};
