/*
 * Declares the brick hierarchy, from an inert base through moving and drawable layers to the
 * concrete kinds. The base answers every call with an immediate or empty default, so callers can
 * treat all bricks alike, the empty one included. BrickLive replaces jumps with queued moves, and
 * BrickLiveGfx adds an image, fades and a wobble. Value bricks each override one resource getter.
 * Copies are made through Clone, which keeps the concrete type.
 */
#pragma once
// The bricks of the field: kind, pixel place with an animated offset, resource value and effects.
#include <cstdint>

#include "field/BrickKinds.h"
#include "game/Modules.h"
#include "graphics/Rect.h"

namespace Vrim {
class Graphics;
class Image;
}

// Codes start at 1, and values outside the list are ignored by the effect methods.
enum BrickEffect { BrickEffect_FadeIn = 1, BrickEffect_FadeOut, BrickEffect_Wobble, BrickEffect_HideNow,
                   BrickEffect_ShowNow, BrickEffect_Wait };

// A plain BrickBase of kind 0 is the empty brick.
class BrickBase {
public:
    explicit BrickBase(BrickKind kind = kBrickEmpty) : mKind(kind) {}
    // Virtual, because bricks are handled and deleted through base pointers.
    virtual ~BrickBase() = default;

    virtual BrickKind GetKind() const { return mKind; }
    // False reports that nothing was drawn.
    virtual bool Draw(Vrim::Graphics&) { return false; }
    virtual void UpdatePartial(float) {}
    virtual void Update() {}
    // Base pixel of the cell's place, offsets 0.
    virtual void SetCell(int32_t col, int32_t row);
    // Moves the base only and leaves the offsets alone, unlike SetCell, which clears them.
    virtual void SetBasePixel(int32_t x, int32_t y)
    {
        mBaseX = x;
        mBaseY = y;
    }
    // Each getter is 0 unless a value brick overrides it, so a caller can add up all three for any
    // brick.
    virtual int32_t GetGold() const { return 0; }
    virtual int32_t GetFood() const { return 0; }
    virtual int32_t GetSupplies() const { return 0; }
    // The caller owns the copy. A new subclass needs its own override, or its clones would have
    // the parent's type.
    virtual BrickBase* Clone() const { return new BrickBase(*this); }
    // The base has no modules, so a move takes effect at once and the speed choice is ignored.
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
    // True when at least one of the given bits is set, not only when all are.
    bool HasFlag(uint32_t value) const { return (mFlags & value) != 0; }
    uint32_t GetFlags() const { return mFlags; }
    int32_t GetBaseX() const { return mBaseX; }
    int32_t GetBaseY() const { return mBaseY; }

protected:
    // Protected, so outside code cannot copy a brick by value and slice off its derived part.
    BrickBase(const BrickBase&) = default;

    uint32_t mFlags = 0;
    // Added to the base pixel when drawing; this is the value that running moves change.
    float mOffsetX = 0.0f;
    float mOffsetY = 0.0f;
    int32_t mBaseX = 0;
    int32_t mBaseY = 0;
    BrickKind mKind;
};

// A brick whose offset changes are queued as modules and carried out over several updates.
class BrickLive : public BrickBase {
public:
    explicit BrickLive(BrickKind kind) : BrickBase(kind) {}
    // Clears the modules while the fields they point to still exist.
    ~BrickLive() override;

    void UpdatePartial(float fraction) override;
    void SetCell(int32_t col, int32_t row) override;
    BrickBase* Clone() const override { return new BrickLive(*this); }
    // A true "slow" selects 300 pixels per second, false 30000.
    void MoveOffsetXTo(float x, bool slow) override;
    void MoveOffsetYTo(float y, bool slow) override;
    void AddOffsetX(float d) override;
    void AddOffsetY(float d) override;
    // Where the running moves will leave the offsets.
    float GetOffsetX() const override { return mTargetX; }
    float GetOffsetY() const override { return mTargetY; }
    // The offset as it stands now, which differs from GetOffsetX while a move is under way.
    float GetDrawnOffsetX() const { return mOffsetX; }
    float GetDrawnOffsetY() const { return mOffsetY; }
    // True while a module is queued or an offset has not reached its target.
    bool IsBusy() const override;
    void StopEffects() override;

protected:
    // Copies the brick and its targets, without modules.
    BrickLive(const BrickLive& other);
    void AddModule(mutBase* module, bool atFront);

    // Modules keep pointers to this object's own fields. That is why a copy starts with an empty
    // list; shared modules would go on changing the original.
    baseObject mModules;
    float mTargetX = 0.0f;
    float mTargetY = 0.0f;
};

// Adds the picture and visual effects. Its Draw covers only the fade and wobble cases, so a
// subclass must draw the plain image when it returns false.
class BrickLiveGfx : public BrickLive {
public:
    explicit BrickLiveGfx(BrickKind kind);

    bool Draw(Vrim::Graphics& g) override;
    void UpdatePartial(float fraction) override;
    BrickBase* Clone() const override { return new BrickLiveGfx(*this); }
    bool IsBusy() const override;
    // "atFront" is passed on to the module list and matters only for effects that queue a module.
    void StartTimedEffect(int code, float seconds, bool atFront) override;
    void StartEffect(int code, bool atFront) override;

    Vrim::Image* GetImage() const { return mImage; }
    float GetAlpha() const { return mAlpha; }
    uint8_t GetFadeMode() const { return mFadeMode; }
    float GetWobble() const { return mWobble; }

protected:
    // Copies the image pointer, alpha, fade mode and wobble; the base copy constructor leaves the
    // modules out.
    BrickLiveGfx(const BrickLiveGfx&) = default;
    // The fade and wobble cases over a source rectangle (null: the whole image); false when neither
    // applies.
    bool DrawRegion(Vrim::Graphics& g, const Vrim::Rect* source);

    // Looked up by kind at construction and never deleted here. It stays null when the kind has no
    // image.
    Vrim::Image* mImage = nullptr;
    // 1 is fully visible and 0 is hidden.
    float mAlpha = 1.0f;
    uint8_t mFadeMode = 0;  // 0 none, 1 fading in, 2 fading out or hidden
    // 0 when idle; otherwise the progress of the shrink, below 1 after each update.
    float mWobble = 0.0f;
};

class BrickGold : public BrickLiveGfx {
public:
    explicit BrickGold(BrickKind kind);
    bool Draw(Vrim::Graphics& g) override;
    int32_t GetGold() const override { return mValue; }
    BrickBase* Clone() const override { return new BrickGold(*this); }

private:
    BrickGold(const BrickGold&) = default;
    // Fixed when the brick is built, and carried over to clones.
    int32_t mValue;
};

class BrickFood : public BrickLiveGfx {
public:
    explicit BrickFood(BrickKind kind);
    bool Draw(Vrim::Graphics& g) override;
    int32_t GetFood() const override { return mValue; }
    BrickBase* Clone() const override { return new BrickFood(*this); }

private:
    BrickFood(const BrickFood&) = default;
    int32_t mValue;
};

class BrickSupplies : public BrickLiveGfx {
public:
    explicit BrickSupplies(BrickKind kind);
    bool Draw(Vrim::Graphics& g) override;
    int32_t GetSupplies() const override { return mValue; }
    BrickBase* Clone() const override { return new BrickSupplies(*this); }

private:
    BrickSupplies(const BrickSupplies&) = default;
    int32_t mValue;
};

// Has no value field, so all three resource getters stay 0.
class BrickBonus : public BrickLiveGfx {
public:
    explicit BrickBonus(BrickKind kind) : BrickLiveGfx(kind) {}
    bool Draw(Vrim::Graphics& g) override;
    BrickBase* Clone() const override { return new BrickBonus(*this); }

private:
    BrickBonus(const BrickBonus&) = default;
};

// The Plus: a wildcard with a frame animation.
class BrickBonusLive : public BrickLiveGfx {
public:
    explicit BrickBonusLive(BrickKind kind);
    // Advances the frame animation one tick per call, separately from UpdatePartial, which runs
    // moves and fades.
    void Update() override;
    bool Draw(Vrim::Graphics& g) override;
    BrickBase* Clone() const override { return new BrickBonusLive(*this); }
    int32_t GetFrame() const { return mFrame; }

private:
    BrickBonusLive(const BrickBonusLive&) = default;
    int32_t mTicks = 0;
    int32_t mFrame = 0;
    // Ticks per frame; must stay above zero because Update divides by it.
    int32_t mFrameDelay = 1;
};
