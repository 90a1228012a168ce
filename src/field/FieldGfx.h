#pragma once
// The field's look: the appear and disappear animations and the effects of selecting, exploding,
// swapping and striking bricks, the flying values and the texts over the field.
#include <string>

#include "field/FieldRender.h"
#include "field/FieldSfx.h"

class baseCallback;

class FieldGfx : public FieldRender, public FieldSfx {
public:
    FieldGfx() = default;

    void Update() override;
    bool IsBusy() const override;

    void HideAllNow();
    void DelayAll(float seconds);
    void AppearField(float delay);
    void DisappearField(float delay);
    void ShowSelectEffect(int32_t col, int32_t row, BrickBase* brick);
    void ShowFloatingValue(int32_t value, int32_t col, int32_t row);
    void ShowBrickExplosion(int32_t col, int32_t row);
    void ShowBonusLive(int32_t col, int32_t row);
    void ShowLockBreak(int level, int32_t col, int32_t row);
    void ShowProgressFly(int32_t col, int32_t row, float value);
    // The callbacks below pass to the effect, which runs them once.
    void FlyBrick(int kind, int32_t fromCol, int32_t fromRow, int32_t toCol, int32_t toRow, baseCallback* done);
    void ShowSwapStart(const FieldPosition& a, const FieldPosition& b, baseCallback* done);
    void LaunchStrike(int32_t col, int32_t row, baseCallback* done);
    void ShowComboText(int32_t count);
    void ShowLongChainText(float multiplier);
    void ShowNoMovesText();

    static const char* ComboTextKey(int32_t count);

protected:
    gfxBase* MakeSwirlText(const std::string& text, int32_t holdTicks) const;
};
