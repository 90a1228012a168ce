#pragma once
// The cells of the field: holes and playable cells with their locks and border pieces.
#include <cstdint>

#include "field/BrickKinds.h"
#include "game/Modules.h"
#include "graphics/Animator.h"

namespace Vrim {
class Graphics;
class Image;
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

// Border flags of the frame round the playing area.
constexpr uint32_t kBorderTop = 1, kBorderRight = 2, kBorderLeft = 4, kBorderBottom = 8;
constexpr uint32_t kCornerTopLeft = 16, kCornerTopRight = 32, kCornerBottomLeft = 64, kCornerBottomRight = 128;
constexpr uint32_t kInnerTopLeft = 256, kInnerTopRight = 512, kInnerBottomLeft = 1024, kInnerBottomRight = 2048;

class CellWithBorder : public CellBase {
public:
    explicit CellWithBorder(CellKind kind);

    // The side strips outside the cell's square.
    void Draw(Vrim::Graphics& g) override;
    // The outer and inner corners.
    void DrawBorders(Vrim::Graphics& g) override;
    CellBase* Clone() const override { return new CellWithBorder(*this); }

protected:
    CellWithBorder(const CellWithBorder&) = default;

    Vrim::Image* mBorder = nullptr;
    Vrim::Image* mCorner = nullptr;
    Vrim::Image* mInnerCorner = nullptr;
};

class CellGfx : public CellWithBorder {
public:
    explicit CellGfx(CellKind kind);
    ~CellGfx() override;

    void Draw(Vrim::Graphics& g) override;
    void DrawBorders(Vrim::Graphics& g) override;
    void UpdatePartial(float fraction) override;
    void Update() override;
    CellBase* Clone() const override { return new CellGfx(*this); }
    void StartTimedEffect(int code, float seconds) override;
    void StartEffect(int code) override;
    void StopEffects() override { mModules.ClearModules(); }
    bool IsBusy() const override { return mModules.ModuleCount() > 0; }

    float GetAlpha() const { return mAlpha; }
    uint8_t GetFadeMode() const { return mFadeMode; }
    float GetPulse() const { return mPulse; }
    bool IsPulseOn() const { return mPulseOn; }
    float GetLineStartDelay() const { return mLineStartDelay; }
    Vrim::Animator& GetLineAnimation() { return *mLine; }

protected:
    // A new animator on the same image with the same pending start, without modules.
    CellGfx(const CellGfx& other);
    void SetFadeColour(Vrim::Graphics& g) const;
    bool IsFading() const { return mFadeMode == 1 || mFadeMode == 2; }
    void DrawLine(Vrim::Graphics& g);

    baseObject mModules;
    float mAlpha = 1.0f;
    uint8_t mFadeMode = 0;  // 0 none, 1 fading in, 2 fading out or hidden
    float mPulse = 0.0f;
    bool mPulseOn = false;
    Vrim::Animator* mLine;
    float mLineStartDelay = -1.0f;  // seconds; -1 when no start is pending
};

class CellSimple : public CellGfx {
public:
    CellSimple();

    void Draw(Vrim::Graphics& g) override;
    CellBase* Clone() const override { return new CellSimple(*this); }
    // "FIELD_CELL_LOCKED2", "FIELD_CELL_LOCKED" or "FIELD_CELL_SIMPLE" by the lock flags.
    Vrim::Image* GetLockImage() const;
    // Alpha of the hint glow, 0 to 120 over the pulse.
    static int GlowAlpha(float pulse);

private:
    CellSimple(const CellSimple&) = default;

    Vrim::Image* mSimple = nullptr;
    Vrim::Image* mLocked = nullptr;
    Vrim::Image* mLocked2 = nullptr;
};
