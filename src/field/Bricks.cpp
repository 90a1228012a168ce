/*
 * Moves, fades, wobbles and draws the bricks. Starting a move or fade queues a module that changes
 * an offset or the alpha, and UpdatePartial runs the queued modules. Drawing goes through
 * DrawRegion first, which handles fading and wobbling; when it reports false, the concrete brick
 * draws its plain image instead. The Plus also picks an animation frame, advanced by Update.
 */
#include "field/Bricks.h"

#include <cmath>

#include "field/BrickHelper.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/ImageAnimation.h"
#include "graphics/Transform2D.h"

namespace {
constexpr float kSlowSpeed = 300.0f;   // pixels per second
// A hundred times the slow speed, so a fast move still goes through a module but covers an
// ordinary distance almost at once.
constexpr float kFastSpeed = 30000.0f;
constexpr float kEffectSeconds = 0.06f;
constexpr float kWobbleStep = 0.05f;

// The fade colour: normal mode, tinted images, white at the brick's alpha.
void SetFadeColour(Vrim::Graphics& g, float alpha)
{
    g.SetDrawMode(0);
    g.SetTintImages(true);
    // The alpha runs from 0 to 1 and is scaled to 0 to 255; 0.5 becomes 127 after truncation.
    g.SetColor(Vrim::Color(255, 255, 255, static_cast<int>(alpha * 255.0f)));
}
}  // namespace

void BrickBase::SetCell(int32_t col, int32_t row)
{
    // The base holds the cell's corner, and zero offsets place the brick exactly on it.
    BrickHelper::GetInstance()->CellToPixel(col, row, &mBaseX, &mBaseY);
    mOffsetX = 0.0f;
    mOffsetY = 0.0f;
}

// --- BrickLive ---

BrickLive::BrickLive(const BrickLive& other) : BrickBase(other), mTargetX(other.mTargetX), mTargetY(other.mTargetY) {}

BrickLive::~BrickLive()
{
    mModules.ClearModules();
}

void BrickLive::AddModule(mutBase* module, bool atFront)
{
    mModules.AddModule(module, atFront);
}

void BrickLive::UpdatePartial(float)
{
    mModules.RunModules();
}

void BrickLive::SetCell(int32_t col, int32_t row)
{
    // Queued moves write to the offsets through pointers. They are dropped before the reset, since
    // a leftover move would pull the brick away from its new cell.
    mModules.ClearModules();
    BrickBase::SetCell(col, row);
    mTargetX = 0.0f;
    mTargetY = 0.0f;
}

void BrickLive::MoveOffsetXTo(float x, bool slow)
{
    // The target is recorded at once, while the drawn offset catches up as the module runs.
    // GetOffsetX therefore already reports the end of the move.
    mTargetX = x;
    AddModule(new mutValueSet<float>(&mOffsetX, x, slow ? kSlowSpeed : kFastSpeed), false);
}

void BrickLive::MoveOffsetYTo(float y, bool slow)
{
    mTargetY = y;
    AddModule(new mutValueSet<float>(&mOffsetY, y, slow ? kSlowSpeed : kFastSpeed), false);
}

void BrickLive::AddOffsetX(float d)
{
    // Adds to the target, not to the drawn offset, so steps add up even while an earlier one is
    // running. Two steps of 40 from 0 aim at 40 and then 80.
    mTargetX += d;
    AddModule(new mutValueSet<float>(&mOffsetX, mTargetX, kSlowSpeed), false);
}

void BrickLive::AddOffsetY(float d)
{
    mTargetY += d;
    AddModule(new mutValueSet<float>(&mOffsetY, mTargetY, kSlowSpeed), false);
}

bool BrickLive::IsBusy() const
{
    // Exact comparison works only if a finished move leaves the offset at precisely its target
    // value.
    return mTargetX != mOffsetX || mTargetY != mOffsetY || mModules.ModuleCount() > 0;
}

void BrickLive::StopEffects()
{
    // Only the modules are dropped; offsets, targets and alpha stay where they were.
    mModules.ClearModules();
}

// --- BrickLiveGfx ---

BrickLiveGfx::BrickLiveGfx(BrickKind kind) : BrickLive(kind)
{
    BrickHelper::GetInstance()->GetBrickImage(kind, &mImage);
}

bool BrickLiveGfx::IsBusy() const
{
    // A brick that is hidden or partly faded counts as busy even when no module is queued.
    return BrickLive::IsBusy() || mAlpha != 1.0f;
}

void BrickLiveGfx::StartTimedEffect(int code, float seconds, bool atFront)
{
    switch (code) {
    case BrickEffect_FadeIn:
        // The mode is set right away, even if the fade module must wait behind others, so drawing
        // uses the alpha path from now on.
        mFadeMode = 1;
        AddModule(new mutValueTo<float>(&mAlpha, 1.0f, seconds), atFront);
        break;
    case BrickEffect_FadeOut:
        mFadeMode = 2;
        AddModule(new mutValueTo<float>(&mAlpha, 0.0f, seconds), atFront);
        break;
    case BrickEffect_Wait:
        AddModule(new mutWait(seconds, true), atFront);
        break;
    default:
        break;
    }
}

void BrickLiveGfx::StartEffect(int code, bool atFront)
{
    switch (code) {
    case BrickEffect_FadeIn:
    case BrickEffect_FadeOut:
        StartTimedEffect(code, kEffectSeconds, atFront);
        break;
    // A wait started without a duration is queued with zero seconds.
    case BrickEffect_Wait:
        StartTimedEffect(code, 0.0f, atFront);
        break;
    // Hiding and showing change the alpha directly without queueing anything. Fades already queued
    // are not removed.
    case BrickEffect_HideNow:
        mAlpha = 0.0f;
        mFadeMode = 2;
        break;
    case BrickEffect_ShowNow:
        mAlpha = 1.0f;
        // Mode 1 lasts only until the next UpdatePartial, which sees full alpha and returns it to
        // 0.
        mFadeMode = 1;
        break;
    case BrickEffect_Wobble:
        mWobble += kWobbleStep;
        break;
    default:
        break;
    }
}

void BrickLiveGfx::UpdatePartial(float fraction)
{
    // Modules run first, so the tests below see this step's alpha.
    BrickLive::UpdatePartial(fraction);
    if (mFadeMode == 1 && mAlpha >= 1.0f) {
        mAlpha = 1.0f;
        mFadeMode = 0;
    } else if (mFadeMode == 2 && mAlpha <= 0.0f) {
        // Mode 2 is kept at zero alpha. Returning it to 0 would make the hidden brick draw again
        // as a plain image.
        mAlpha = 0.0f;
    }
    // Zero means no wobble. Once started at 0.05 the value grows by 0.05 per call and falls back
    // to zero on reaching 1, after about nineteen calls.
    if (mWobble > 0.0f) {
        mWobble += kWobbleStep;
        if (mWobble >= 1.0f)
            mWobble = 0.0f;
    }
}

bool BrickLiveGfx::DrawRegion(Vrim::Graphics& g, const Vrim::Rect* source)
{
    const float x = static_cast<float>(mBaseX) + mOffsetX;
    const float y = static_cast<float>(mBaseY) + mOffsetY;
    // Fading is tested before the wobble, so a brick doing both is drawn faded at its normal size.
    if (mFadeMode == 1 || mFadeMode == 2) {
        // Returning true for an invisible brick tells the caller that drawing is done; false would
        // bring up the plain image.
        if (mAlpha == 0.0f)
            return true;
        g.PushState();
        SetFadeColour(g, mAlpha);
        if (source)
            g.DrawImageRegionFloat(mImage, x, y, *source);
        else
            g.DrawImageFloat(mImage, x, y);
        g.SetTintImages(false);
        g.PopState();
        return true;
    }
    if (mWobble > 0.0f) {
        g.PushState();
        g.SetDrawMode(0);
        // Half a sine wave shrinks the brick and restores it: the scale is 1 at the start, 0.9 at
        // a wobble of 0.5, and about 1 again at the end.
        const float scale = 1.0f - std::sin(mWobble * 3.1415296f) * 0.1f;
        Vrim::Transform2D transform;
        transform.Scale(scale, scale);
        const float cellW = mImage ? static_cast<float>(mImage->GetCellWidth()) : 0.0f;
        const float cellH = mImage ? static_cast<float>(mImage->GetCellHeight()) : 0.0f;
        // Places the transform at the middle of the brick's cell, with the running offset
        // included.
        transform.Translate(cellW * 0.5f + x, cellH * 0.5f + y);
        if (source)
            g.DrawImageRegionWithTransformFloat(mImage, transform, *source, 0.0f, 0.0f);
        else
            g.DrawImageWithTransformFloat(mImage, transform, 0.0f, 0.0f);
        g.PopState();
        return true;
    }
    return false;
}

bool BrickLiveGfx::Draw(Vrim::Graphics& g)
{
    return DrawRegion(g, nullptr);
}

// --- the leaves ---

BrickGold::BrickGold(BrickKind kind) : BrickLiveGfx(kind), mValue(GetBrickValue(kind)) {}
// The value is read once at construction, so a later change of the setting does not reach existing
// bricks.
BrickFood::BrickFood(BrickKind kind) : BrickLiveGfx(kind), mValue(GetBrickValue(kind)) {}
BrickSupplies::BrickSupplies(BrickKind kind) : BrickLiveGfx(kind), mValue(GetBrickValue(kind)) {}

namespace {
void DrawPlain(Vrim::Graphics& g, Vrim::Image* image, int32_t baseX, int32_t baseY, float dx, float dy)
{
    g.DrawImageFloat(image, static_cast<float>(baseX) + dx, static_cast<float>(baseY) + dy);
}
}  // namespace

bool BrickGold::Draw(Vrim::Graphics& g)
{
    // False from the base means neither fade nor wobble applied, and the plain image is still to
    // be drawn.
    if (!BrickLiveGfx::Draw(g)) {
        g.PushState();
        DrawPlain(g, mImage, mBaseX, mBaseY, mOffsetX, mOffsetY);
        g.PopState();
    }
    return true;
}

bool BrickFood::Draw(Vrim::Graphics& g)
{
    if (!BrickLiveGfx::Draw(g))
        DrawPlain(g, mImage, mBaseX, mBaseY, mOffsetX, mOffsetY);
    return true;
}

bool BrickSupplies::Draw(Vrim::Graphics& g)
{
    if (!BrickLiveGfx::Draw(g))
        DrawPlain(g, mImage, mBaseX, mBaseY, mOffsetX, mOffsetY);
    return true;
}

bool BrickBonus::Draw(Vrim::Graphics& g)
{
    if (!BrickLiveGfx::Draw(g))
        DrawPlain(g, mImage, mBaseX, mBaseY, mOffsetX, mOffsetY);
    return true;
}

BrickBonusLive::BrickBonusLive(BrickKind kind) : BrickLiveGfx(kind)
{
    SetFlag(kBrickFlagWildcard);
    // Only a positive delay replaces the default of 1, which keeps the remainder in Update from
    // dividing by zero.
    if (mImage && mImage->mAnimation && mImage->mAnimation->mFrameDelay > 0)
        mFrameDelay = mImage->mAnimation->mFrameDelay;
}

void BrickBonusLive::Update()
{
    ++mTicks;
    // With a delay of 5 and 4 cells, the frame moves on at ticks 5, 10 and 15, then wraps to 0 at
    // tick 20.
    if (mImage && mImage->mCellCount > 0 && mTicks % mFrameDelay == 0)
        mFrame = (mFrame + 1) % mImage->mCellCount;
}

bool BrickBonusLive::Draw(Vrim::Graphics& g)
{
    if (!mImage)
        return true;
    // The same frame rectangle serves the faded, wobbling and plain cases, so the animation goes
    // on through effects.
    const Vrim::Rect cell = mImage->GetCellRect(mFrame);
    if (!DrawRegion(g, &cell))
        g.DrawImageRegionFloat(mImage, static_cast<float>(mBaseX) + mOffsetX, static_cast<float>(mBaseY) + mOffsetY,
                               cell);
    return true;
}
