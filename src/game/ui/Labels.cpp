/*
 * Animates text labels, light rays and bonus lines by feeding a growing phase into a sine that
 * drives their alpha, and for labels their scale too. Labels and rays advance in UpdatePartial by
 * the ticks passed in, and a LiveValue multiplies their pulse to fade them in or out. BonusLine
 * takes a fixed step on each Update and has no fade. The Draw methods only read this state, so
 * drawing more or less often does not change the speed.
 */
#include "game/ui/Labels.h"

#include <cmath>

#include "game/GameRandom.h"
#include "game/ui/UiShell.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "graphics/Transform2D.h"

using Vrim::Color;
using Vrim::Graphics;

FadingLabel::FadingLabel(const std::string& text, Vrim::Font* font, const Color& color)
{
    mFlagChange.mSetFlags |= Vrim::WidgetFlagRepaintEachUpdate;
    mDisabled = true;
    // A label only shows: clicks pass through to what lies below (a disabled widget that took the
    // mouse would swallow them, the menu's profile buttons among them).
    mMouseVisible = false;
    mVisibility.mRate = 0.03f;
    mVisibility.mTarget = 1.0f;

    // The image is half as large again as the text, leaving a margin around it: a text 100 wide
    // gets an image 150 wide, with the text centred at 75.
    const int width = font != nullptr ? int(float(font->GetStringWidth(text)) * 1.5f) : 0;
    const int height = font != nullptr ? int(float(font->GetHeight()) * 1.5f) : 0;
    mTextImage = new Vrim::MemoryImage();
    mTextImage->Create(width, height);
    // An empty text or a missing font gives a zero size; the image object still exists, but
    // nothing is drawn into it.
    if (font != nullptr && width > 0 && height > 0) {
        Graphics g(mTextImage);
        g.SetFont(font);
        g.SetColor(color);
        g.DrawColorCodedText(text, width / 2, font->GetHeight(), 0, 0);
    }
    Resize(0, 0, int(float(width) * mScaleMax), int(float(height) * mScaleMax));
}

FadingLabel::~FadingLabel() { delete mTextImage; }

void FadingLabel::SetShown(bool show, bool fade)
{
    mVisibility.mTarget = show ? 1.0f : 0.0f;
    // Without a fade the current value jumps to the target, so the label appears or vanishes at
    // once.
    if (!fade)
        mVisibility.mCurrent = mVisibility.mTarget;
}

void FadingLabel::Update()
{
    Widget::Update();
    // Restarting the phase while the label is fully hidden makes it always reappear at the middle
    // of its pulse.
    if (mVisibility.mCurrent == 0.0f)
        mPhase = 0.0f;
}

void FadingLabel::UpdatePartial(float ticks)
{
    mPhase += ticks;
    mVisibility.Update(ticks);
}

void FadingLabel::Draw(Graphics* g)
{
    if (mVisibility.mCurrent == 0.0f)
        return;
    const float s = std::sin(mPhase * 0.0125f);
    // With the default limits the scale runs from 0.85 at s = -1 through 0.925 at s = 0 to 1.0 at
    // s = 1. Alpha swings over the same cycle from 0.2 to 1.0, times the visibility. One cycle
    // takes about 503 ticks.
    const float scale = mScaleMin + (mScaleMax - mScaleMin) * 0.5f * (s + 1.0f);
    g->PushState();
    g->SetTintImages(true);
    g->SetColor(Color::White);
    g->SetAlphaScale((0.6f + 0.4f * s) * mVisibility.mCurrent);
    Vrim::Transform2D transform;
    transform.Scale(scale, scale);
    transform.Translate(float(mWidth / 2), float(mHeight / 2));
    g->DrawImageWithTransform(mTextImage, transform, 0.0f, 0.0f);
    g->PopState();
}

LabelClickToContinue::LabelClickToContinue()
    : FadingLabel(UiText("lab_click_to_continue"), UiFont("FONT_FADING_LABEL"), Color::White)
{
    Move((UiScreenWidth() - mWidth) / 2, UiScreenHeight() - 50);
}

LightRay::LightRay(int x, int y)
    : mX(x), mY(y), mLight(UiImage("UI_WINDOW_LIGHT")), mGlow(UiImage("UI_WINDOW_LIGHT_GLOW")),
      mPhase(RandomFloatBelow(8.0f)), mSpeed(RandomFloat(0.05f, 0.09f))
{
    mGlowValue.mTarget = 1.0f;
    mGlowValue.mRate = 0.02f;
}

void LightRay::UpdatePartial(float ticks)
{
    mPhase += ticks * mSpeed;
    mGlowValue.Update(ticks);
}

void LightRay::Draw(Graphics* g)
{
    Vrim::Transform2D transform;
    transform.Translate(float(mX), float(mY));
    g->PushState();
    g->SetTintImages(true);
    g->SetAlphaScale(mGlowValue.mCurrent);
    g->SetColor(Color::White);
    g->DrawImageWithTransform(mLight, transform, 0.0f, 0.0f);
    // The glow's alpha swings between 155 and 255, while the light beneath it is drawn with a
    // steady colour. The alpha scale set above fades both together.
    g->SetColor(Color(255, 255, 255, int(50.0f * std::sin(mPhase) + 205.0f)));
    g->DrawImageWithTransform(mGlow, transform, 0.0f, 0.0f);
    g->PopState();
}

void LightRayList::Add(int x, int y) { mRays.push_back(new LightRay(x, y)); }

void LightRayList::SetShown(bool show)
{
    // Only the targets change here; the rays fade as UpdatePartial moves them on.
    for (LightRay* ray : mRays)
        ray->mGlowValue.mTarget = show ? 1.0f : 0.0f;
}

void LightRayList::UpdatePartial(float ticks)
{
    for (LightRay* ray : mRays)
        ray->UpdatePartial(ticks);
}

void LightRayList::Draw(Graphics* g)
{
    for (LightRay* ray : mRays)
        ray->Draw(g);
}

void LightRayList::Destroy()
{
    for (LightRay* ray : mRays)
        delete ray;
    // Emptying the list drops the deleted pointers, so Destroy can be called early and again by
    // the destructor.
    mRays.clear();
}

BonusLine::BonusLine()
    : mPhase(RandomFloat(0.0f, 3.14f)), mLine(UiImage("BONUS_LINE")), mGlow(UiImage("BONUS_LINE_GLOW"))
{
}

void BonusLine::SetPos(float x, float y)
{
    mX = x;
    mY = y;
}

// At 0.04 a step, one pulse lasts about 157 updates.
void BonusLine::Update() { mPhase += 0.04f; }

void BonusLine::Draw(Graphics* g)
{
    g->PushState();
    if (mLine != nullptr)
        g->DrawImageFloat(mLine, mX - float(mLine->GetWidth() / 2), mY - float(mLine->GetHeight() / 2));
    g->SetTintImages(true);
    // The alpha stays between 165 and 255, so the glow dims but never goes out.
    g->SetColor(Color(255, 255, 255, int(45.0f * std::sin(mPhase) + 210.0f)));
    if (mGlow != nullptr)
        g->DrawImageFloat(mGlow, mX - float(mGlow->GetWidth() / 2), mY - float(mGlow->GetHeight() / 2));
    g->PopState();
}
