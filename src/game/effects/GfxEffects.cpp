/*
 * Runs short one-shot effects that each keep a little state, advance it and draw from it. State
 * moves either in fixed steps in Update or, for LiveValue members and the delay, by fractions of
 * ticks in UpdatePartial; Update then decides whether the effect has finished, and Draw only
 * reads. Start sets up rates and levels and can refuse the effect by returning false, as GfxDelay
 * does without a delay and GfxFlyScore without a positive score. Effects with a callback own it
 * and spend it once through InvokeAndDelete.
 */
#include "game/effects/GfxEffects.h"

#include <cmath>

#include "files/Utilities.h"
#include "game/Callback.h"
#include "game/GameRandom.h"
#include "game/effects/EffectMath.h"
#include "game/effects/EffectsShell.h"
#include "graphics/Animator.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Transform2D.h"

namespace {

// Cell 0 of a brick image through the transform, tinted white with the alpha.
void DrawBrickCell(Vrim::Graphics* g, Vrim::Image* image, const Vrim::Transform2D& transform, int alpha)
{
    if (!image)
        return;
    g->PushState();
    g->SetTintImages(true);
    g->SetColor(Vrim::Color(255, 255, 255, alpha));
    g->DrawImageRegionWithTransformFloat(image, transform, image->GetCellRect(0), 0.0f, 0.0f);
    g->PopState();
}

// The owner's pointer is cleared before the call, so a destructor or a nested call reached from
// the callback finds nothing to invoke or delete a second time. A null callback is accepted.
void InvokeAndDelete(baseCallback*& callback)
{
    baseCallback* call = callback;
    callback = nullptr;
    if (call) {
        call->Invoke();
        delete call;
    }
}

}  // namespace

GfxBrickExpand::GfxBrickExpand(int x, int y, Vrim::Image* image) : mX(float(x)), mY(float(y)), mImage(image) {}

bool GfxBrickExpand::Start()
{
    mScale = 1.2f;
    return true;
}

int GfxBrickExpand::Update()
{
    mScale += 0.02f;
    return mScale >= 2.0f ? GFX_FINISHED : 0;
}

void GfxBrickExpand::Draw(Vrim::Graphics* g)
{
    Vrim::Transform2D transform;
    // Scaling comes before the translation, so the brick grows around its position and the
    // position itself is not scaled.
    transform.Scale(mScale, mScale);
    transform.Translate(mX, mY);
    // The factor stretches the scale range of 0.8 to half a sine wave: 0.8 * 3.9269907 is pi.
    // Alpha is therefore 0 at scale 1.2, peaks at 100 of 255 at 1.6 and is back near 0 at 2.0.
    DrawBrickCell(g, mImage, transform, TruncInt(std::sin((mScale - 1.2f) * 3.9269907f) * 100.0f));
}

GfxBrickExplode::GfxBrickExplode(int x, int y, Vrim::Image* image) : mX(float(x)), mY(float(y)), mImage(image) {}

bool GfxBrickExplode::Start()
{
    mLevel = 1.0f;
    return true;
}

int GfxBrickExplode::Update()
{
    mLevel -= 0.025f;
    return mLevel <= 0.0f ? GFX_FINISHED : 0;
}

void GfxBrickExplode::Draw(Vrim::Graphics* g)
{
    // The sine of the level is the size: sin(1) is about 0.84, so the brick starts slightly below
    // full size and shrinks to 0 with the level.
    const float s = std::sin(mLevel);
    Vrim::Transform2D transform;
    transform.Scale(s, s);
    transform.Translate(mX, mY);
    DrawBrickCell(g, mImage, transform, TruncInt(mLevel * 255.0f));
}

GfxCellExplode::GfxCellExplode(int kind, int x, int y) : mAnimator(new Vrim::Animator()), mX(x), mY(y)
{
    // Any kind other than 1 takes the first image.
    Vrim::Image* image = EffectImageById(kind == 1 ? "FIELD_CELL2_EXPLODE" : "FIELD_CELL1_EXPLODE");
    mAnimator->SetImage(image);
    if (image) {
        // Shifts the animation by half a cell so that (x, y) is its middle; a cell 61 wide gives
        // -30, as the integer division drops the odd pixel.
        mAnimator->mOffsetX = float(-(image->GetCellWidth() / 2));
        mAnimator->mOffsetY = float(-(image->GetCellHeight() / 2));
    }
}

GfxCellExplode::~GfxCellExplode() { delete mAnimator; }

int GfxCellExplode::Update()
{
    // Tested before advancing, so the last frame stays up until the next update instead of being
    // dropped in the one that reaches it.
    if (mAnimator->mFrame == mAnimator->mFrameCount - 1)
        return GFX_FINISHED;
    mAnimator->Update();
    return 0;
}

void GfxCellExplode::Draw(Vrim::Graphics* g) { mAnimator->Draw(g, mX, mY); }

// An effect removed before its time deletes the callback without invoking it.
GfxDelay::~GfxDelay() { delete mCallback; }

void GfxDelay::Call() { InvokeAndDelete(mCallback); }

bool GfxDelay::Start()
{
    // With a delay of 0 or less the callback runs inside Start, and the false result keeps the
    // spent effect from being run.
    if (mDelay > 0.0f)
        return true;
    Call();
    return false;
}

// A tick is 0.01 seconds, so a delay of 0.5 lasts 50 ticks.
void GfxDelay::UpdatePartial(float ticks) { mDelay -= ticks * 0.01f; }

int GfxDelay::Update()
{
    if (mDelay > 0.0f)
        return 0;
    Call();
    return GFX_FINISHED;
}

GfxFlareFlash::GfxFlareFlash(int x, int y, float scale, int red, int green, int blue, int alpha)
    : mImage(EffectImageById("GFX_FLARE")), mColor(red, green, blue, alpha), mX(float(x)), mY(float(y)),
      mScale(scale) {}

bool GfxFlareFlash::Start()
{
    mPulse.mTarget = kEffectPi;
    mPulse.mRate = kEffectPi * 0.025f;
    // The turn goes half a circle in a random direction. Its rate is a magnitude, hence the fabs
    // for a negative target, and at a fortieth of the way per tick it takes 40 ticks, as long as
    // the pulse.
    mTurn.mTarget = float(RandomSign()) * kEffectPi;
    mTurn.mRate = std::fabs(mTurn.mTarget) * 0.025f;
    return true;
}

void GfxFlareFlash::UpdatePartial(float ticks)
{
    mPulse.Update(ticks);
    mTurn.Update(ticks);
}

int GfxFlareFlash::Update()
{
    // Exact comparison relies on LiveValue landing on its target. Either value is enough, since
    // both run for the same time.
    const bool done = mPulse.mCurrent == mPulse.mTarget || mTurn.mCurrent == mTurn.mTarget;
    return done ? GFX_FINISHED : 0;
}

void GfxFlareFlash::Draw(Vrim::Graphics* g)
{
    const float s = std::sin(mPulse.mCurrent) * mScale;
    Vrim::Transform2D transform;
    transform.Scale(s, s);
    transform.RotateRadians(mTurn.mCurrent);
    transform.Translate(mX, mY);
    g->PushState();
    g->SetDrawMode(Vrim::DrawMode::Additive);
    g->SetTintImages(true);
    g->SetColor(mColor);
    g->DrawImageWithTransform(mImage, transform, 0.0f, 0.0f);
    g->PopState();
}

namespace {

// Moves by the whole-pixel distance over the given ticks. A distance below one pixel would give
// a rate of 0 and never arrive; it moves at its own rate instead.
float TravelRate(float from, float to, float ticks)
{
    // From 10 to 260.5 over 100 ticks the whole distance is 250 and the rate 2.5, so the last half
    // pixel takes a fraction of a tick longer.
    const float whole = float(std::abs(TruncInt(from - to)));
    return (whole != 0.0f ? whole : std::fabs(from - to)) / ticks;
}

}  // namespace

GfxFlyingBrick::GfxFlyingBrick(Vrim::Image* brick, float x1, float y1, float x2, float y2, baseCallback* callback)
    : mBrick(brick), mBall(EffectImageById("GFX_LIGHT_BALL")), mCallback(callback)
{
    // Both axes share one random duration, so they arrive at nearly the same time and the path
    // stays close to a straight line.
    const float r = RandomFloat(100.0f, 120.0f);
    mPosX.mCurrent = x1;
    mPosX.mTarget = x2;
    mPosX.mRate = TravelRate(x1, x2, r);
    mPosY.mCurrent = y1;
    mPosY.mTarget = y2;
    mPosY.mRate = TravelRate(y1, y2, r);
    mAlpha.mTarget = 1.0f;
    mAlpha.mRate = 0.02f;
}

GfxFlyingBrick::~GfxFlyingBrick() { delete mCallback; }

void GfxFlyingBrick::UpdatePartial(float ticks)
{
    mPosX.Update(ticks);
    mPosY.Update(ticks);
    mAlpha.Update(ticks);
}

int GfxFlyingBrick::Update()
{
    ++mTicks;
    const bool arrived = mPosX.mCurrent == mPosX.mTarget && mPosY.mCurrent == mPosY.mTarget;
    // Arrival turns the ball's fade around. The test below then passes only when alpha has come
    // down to 0, which at 0.02 per tick is 50 ticks after arrival for a fully visible ball.
    if (arrived)
        mAlpha.mTarget = 0.0f;
    if (arrived && mAlpha.mCurrent == mAlpha.mTarget) {
        InvokeAndDelete(mCallback);
        return GFX_FINISHED;
    }
    // The ball shows its next cell every 8 updates; the cell count is checked because a modulo by
    // 0 would be undefined.
    if (mTicks % 8 == 0 && mBall && mBall->mCellCount > 0)
        mBallFrame = (mBallFrame + 1) % mBall->mCellCount;
    return 0;
}

void GfxFlyingBrick::Draw(Vrim::Graphics* g)
{
    const int brickWidth = mBrick ? mBrick->GetCellWidth() : 0;
    const int brickHeight = mBrick ? mBrick->GetCellHeight() : 0;
    if (mBrick)
        g->DrawImageRegion(mBrick, TruncInt(mPosX.mCurrent), TruncInt(mPosY.mCurrent), mBrick->GetCellRect(0));
    if (!mBall)
        return;
    g->PushState();
    g->SetTintImages(true);
    g->SetColor(Vrim::Color(255, 255, 255, TruncInt(mAlpha.mCurrent * 255.0f)));
    g->SetDrawMode(Vrim::DrawMode::Additive);
    // Centres the ball on the brick: a ball 64 wide over a brick 40 wide is drawn 12 pixels
    // further left. A missing brick counts as size 0.
    const int dx = (mBall->GetCellWidth() - brickWidth) / 2;
    const int dy = (mBall->GetCellHeight() - brickHeight) / 2;
    g->DrawImageCellIndex(mBall, TruncInt(mPosX.mCurrent - float(dx)), TruncInt(mPosY.mCurrent - float(dy)),
                          mBallFrame);
    g->PopState();
}

GfxFlyText::GfxFlyText(const std::string& text, float x, float y, Vrim::Font* font)
    : mX(x), mY(y), mFont(font), mText(text)
{
    mLevel.mTarget = 1.0f;
}

bool GfxFlyText::Start()
{
    // The speed is read here once, so a change to mSpeed must come before Start, whereas the rise
    // is read on each draw. At 0.006 per tick the text lasts about 167 ticks.
    mLevel.mRate = mSpeed;
    return true;
}

void GfxFlyText::UpdatePartial(float ticks) { mLevel.Update(ticks); }

int GfxFlyText::Update() { return mLevel.mCurrent == mLevel.mTarget ? GFX_FINISHED : 0; }

void GfxFlyText::Draw(Vrim::Graphics* g)
{
    g->PushState();
    g->SetColor(Vrim::Color::White);
    g->SetFont(mFont);
    // Half a sine wave over the level: at 0.5 the text is opaque and has risen 18 of its 36
    // pixels.
    g->SetAlphaScale(std::sin(mLevel.mCurrent * kEffectPi));
    g->TranslateFloat(mX, mY - mRise * mLevel.mCurrent);
    g->DrawColorCodedText(mText, 0, 0, -1, 0);
    g->PopState();
}

GfxFlyScore::GfxFlyScore(int score, float x, float y)
    : GfxFlyText(FormatText("%d", score), x, y, EffectFontById("FONT_FLY_SCORE")), mScore(score) {}

bool GfxFlyScore::Start() { return mScore > 0 && GfxFlyText::Start(); }
