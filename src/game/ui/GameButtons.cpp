/*
 * Implements the game's button family on top of the widget library's button. Update picks a hover
 * target from the mouse state, or the enter and leave events do, UpdatePartial eases the value
 * toward it, and Draw turns the value into the strength of a dark mask or the grey of a text. The
 * play-field button adds a gate, a cel animation that opens after a delay and covers the button
 * until then.
 */
#include "game/ui/GameButtons.h"

#include <cmath>

#include "game/GameRandom.h"
#include "game/ui/UiShell.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/ImageAnimation.h"
#include "graphics/MemoryImage.h"
#include "graphics/Transform2D.h"

using Vrim::Color;
using Vrim::Graphics;
using Vrim::Image;

BaseButton::BaseButton(int id, Vrim::ButtonListener* listener) : ButtonWidget(id, listener) {}

void BaseButton::ResizeToImage()
{
    if (mNormalImage != nullptr)
        Resize(mX, mY, mNormalImage->GetCellWidth(), mNormalImage->GetCellHeight());
}

void BaseButton::MouseEnter()
{
    UiPlaySound("SOUND_BUTTON_ENTER");
    ButtonWidget::MouseEnter();
}

void BaseButton::MouseDown(int x, int y, int clickCode)
{
    UiPlaySound("SOUND_BUTTON_DOWN");
    // Calls Widget directly, so nothing that ButtonWidget may do on a press runs here.
    Widget::MouseDown(x, y, clickCode);
}

BaseWindowButton::BaseWindowButton(int id, Vrim::ButtonListener* listener) : BaseButton(id, listener)
{
    mNormalImage = UiImage("UI_WINDOW_BUTTON");
    mDownImage = UiImage("UI_WINDOW_BUTTON_DOWN");
    mMaskImage = UiImage("UI_WINDOW_BUTTON_MASK");
    ResizeToImage();
    SetFont(UiFont("FONT_BUTTON"));
    SetColor(kLabel, Color(255, 255, 255));
    mClipChildren = false;
    // A full change between dark and light takes 20 ticks.
    mGlow.mRate = 0.05f;
}

void BaseWindowButton::Update()
{
    ButtonWidget::Update();
    mGlow.mTarget = mIsOver ? 0.0f : 1.0f;
}

void BaseWindowButton::UpdatePartial(float ticks)
{
    const float before = mGlow.mCurrent;
    mGlow.Update(ticks);
    if (mGlow.mCurrent != before)
        MarkDirty();
}

void BaseWindowButton::Draw(Graphics* g)
{
    g->PushState();
    if (mHidden) {
        g->PopState();
        return;
    }
    // An inverted button looks pressed at rest and released while it is held down.
    const bool pressed = (mIsDown && mIsOver && !mDisabled) != mInverted;

    int labelX = 0, labelY = 0;
    if (mFont != nullptr) {
        const int labelWidth = mFont->GetStringWidth(mLabel);
        // Justification 0 centres the label and 1 sets it to the right; other values leave it at
        // the left edge.
        if (mLabelJustify == 0)
            labelX = (mWidth - labelWidth) / 2;
        else if (mLabelJustify == 1)
            labelX = mWidth - labelWidth;
        const int ascent = mFont->GetAscent();
        // A baseline that puts the text near the middle: height 40 and ascent 18 give (40 - 3 + 18
        // - 1) / 2 - 6 = 21.
        labelY = (mHeight - ascent / 6 + ascent - 1) / 2 - 6;
    }
    labelX += mLabelOffsetX;
    labelY += mLabelOffsetY;

    g->SetFont(mFont);
    if (pressed) {
        // A missing down picture falls back to the over picture and then to the normal one; the
        // label shifts by a pixel in all three cases, so the press still shows.
        if (mDownImage != nullptr)
            DrawStateImage(g, mDownImage, mDownRect, 0, 0);
        else if (mOverImage != nullptr)
            DrawStateImage(g, mOverImage, mOverRect, 0, 0);
        else
            DrawStateImage(g, mNormalImage, mNormalRect, 0, 0);
        labelX += 1;
        labelY += 1;
    } else if (mDisabled && mDisabledImage != nullptr) {
        DrawStateImage(g, mDisabledImage, mDisabledRect, 0, 0);
    } else if ((mIsOver || mIsDown) && mOverImage != nullptr) {
        DrawStateImage(g, mOverImage, mOverRect, 0, 0);
    } else {
        DrawStateImage(g, mNormalImage, mNormalRect, 0, 0);
    }
    g->SetColor(GetColor(kLabel));
    if (mFont != nullptr)
        g->DrawString(mLabel, labelX, labelY);
    g->PopState();

    g->PushState();
    g->SetTintImages(true);
    // The mask lies over picture and label alike, at alpha 40 away from the mouse, 20 halfway and
    // 0 under it.
    g->SetColor(Color(0, 0, 0, int(mGlow.mCurrent * 40.0f)));
    g->DrawImage(mMaskImage, 0, 0);
    g->PopState();
}

ShapeButton::ShapeButton(int id, Vrim::ButtonListener* listener) : BaseWindowButton(id, listener) {}

// Other kinds of image, and null, clear the mask, and hits then follow the base class again.
void ShapeButton::SetHitMask(Image* image) { mHitMask = dynamic_cast<Vrim::MemoryImage*>(image); }

bool ShapeButton::ContainsLocalPoint(int x, int y)
{
    if (mHitMask == nullptr)
        return BaseWindowButton::ContainsLocalPoint(x, y);
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return false;
    // The widget may be larger than its mask: outside the mask nothing is hit.
    if (x >= mHitMask->GetWidth() || y >= mHitMask->GetHeight())
        return false;
    const uint32_t* bits = mHitMask->GetPixels();
    if (bits == nullptr)
        return false;
    // Rows are stored one after another, and the top byte is alpha: 21 counts as a hit, 20 does
    // not. The checks above keep the index inside the mask.
    return (bits[y * mHitMask->GetWidth() + x] >> 24) > 20;
}

SmallWindowButton::SmallWindowButton(int id, Vrim::ButtonListener* listener)
    : BaseWindowButton(id, listener)
{
    // The base constructor has already set the large pictures and their size, so both are replaced
    // here; font, label colour and glow rate carry over.
    mNormalImage = UiImage("UI_WINDOW_SMALL_BUTTON");
    mDownImage = UiImage("UI_WINDOW_SMALL_BUTTON_DOWN");
    mMaskImage = UiImage("UI_WINDOW_SMALL_BUTTON_MASK");
    ResizeToImage();
}

TextButton::TextButton(const std::string& label, int id, Vrim::ButtonListener* listener)
    : BaseButton(id, listener)
{
    mHover.mTarget = 1.0f;
    mHover.mRate = 0.05f;
    // The font must be set before the label, because SetLabel measures the text with it.
    SetFont(UiFont("FONT_MAINMENU_PROFILE"));
    SetLabel(label);
}

void TextButton::SetLabel(const std::string& text)
{
    mLabel = text;
    if (mFont != nullptr)
        Resize(mX, mY, mFont->GetStringWidth(text), mFont->GetHeight());
    MarkDirty();
}

void TextButton::MouseEnter()
{
    // Skips BaseButton's version, so text buttons make no sound on entering, though they keep the
    // press sound.
    ButtonWidget::MouseEnter();
    mHover.mTarget = 0.0f;
}

void TextButton::MouseLeave()
{
    ButtonWidget::MouseLeave();
    mHover.mTarget = 1.0f;
}

void TextButton::UpdatePartial(float ticks)
{
    const float before = mHover.mCurrent;
    mHover.Update(ticks);
    if (mHover.mCurrent != before)
        MarkDirty();
}

void TextButton::Draw(Graphics* g)
{
    if (mFont == nullptr)
        return;
    g->SetFont(mFont);
    // Runs from 155 away from the mouse to 255, white, under it.
    const int grey = 255 - int(mHover.mCurrent * 100.0f);
    g->SetColor(Color(grey, grey, grey));
    const int ascent = mFont->GetAscent();
    g->DrawString(mLabel, 1, (mHeight + ascent - ascent / 6 - 1) / 2 + 1);
}

RoundButtonGate::RoundButtonGate(int centerX, int centerY)
    : mCenterX(centerX), mCenterY(centerY), mImage(UiImage("UI_BUTTON_GATE"))
{
    if (mImage != nullptr) {
        mOffsetX = -(mImage->GetCellWidth() / 2);
        mOffsetY = -(mImage->GetCellHeight() / 2);
    }
    const Vrim::ImageAnimation* animation = mImage != nullptr ? mImage->mAnimation : nullptr;
    mFrame.mRate = animation != nullptr ? float(animation->mFrameDelay) * 0.1f : 0.1f;
}

void RoundButtonGate::Open(float delaySeconds)
{
    const Vrim::ImageAnimation* animation = mImage != nullptr ? mImage->mAnimation : nullptr;
    // With 12 cels the target is 12. Without an animation it is 0, so such a gate never counts as
    // open.
    mFrame.mTarget = animation != nullptr ? float(animation->mNumFrames) : 0.0f;
    // A second counts as 100 ticks, so 1.5 seconds become 150.
    mDelay = delaySeconds * 100.0f;
}

void RoundButtonGate::Close(float delaySeconds)
{
    mFrame.mTarget = 0.0f;
    mDelay = delaySeconds * 100.0f;
}

// Close sets the target to 0, so the gate stops counting as open at once, even while its delay is
// still running.
bool RoundButtonGate::IsOpen() const { return mFrame.mCurrent == mFrame.mTarget && mFrame.mTarget > 0.0f; }

void RoundButtonGate::UpdatePartial(float ticks)
{
    if (mDelay == 0.0f) {
        mFrame.Update(ticks);
        return;
    }
    mDelay -= ticks;
    // Clamped to exactly 0, which the test above needs before the cels can move; they start with
    // the next call.
    if (mDelay < 0.0f)
        mDelay = 0.0f;
}

void RoundButtonGate::Draw(Graphics* g)
{
    // A fully open gate stands one past the last cel, which draws nothing.
    g->DrawImageCellIndex(mImage, mCenterX + mOffsetX, mCenterY + mOffsetY, int(mFrame.mCurrent));
}

GameFieldButton::GameFieldButton(int id, Vrim::ButtonListener* listener, Image* border,
                                 Image* button, Image* pressed, Image* mask, Image* sign,
                                 Image* signGlow)
    : BaseButton(id, listener), mBorderImage(border), mButtonImage(button), mPressedImage(pressed),
      mMaskImage(mask), mSignImage(sign), mSignGlowImage(signGlow)
{
    if (border != nullptr)
        Resize(mX, mY, border->GetWidth(), border->GetHeight());
    mHover.mRate = 0.05f;
    // Built after the resize, because the gate takes its centre from the button's size.
    mGate = new RoundButtonGate(mWidth / 2, mHeight / 2);
}

GameFieldButton::~GameFieldButton() { delete mGate; }

void GameFieldButton::SetGateOpen(bool open)
{
    // The random wait of under 1.5 seconds lets buttons that are opened together start at
    // different moments; closing begins without a wait.
    if (open)
        mGate->Open(RandomFloatBelow(1.5f));
    else
        mGate->Close(0.0f);
}

void GameFieldButton::Update()
{
    // Counted here because the base class's Update is not called.
    ++mUpdateCount;
    mHover.mTarget = mIsOver ? 0.0f : 1.0f;
}

void GameFieldButton::UpdatePartial(float ticks)
{
    // The frame turns only while the gate is fully open, 0.1 degrees per tick or 3600 ticks for a
    // full turn.
    if (mGate->IsOpen())
        mBorderAngle += ticks * 0.1f;
    mHover.Update(ticks);
    // The sign's pulse advances only once the mask has cleared completely, and otherwise holds its
    // phase.
    if (mHover.mCurrent == 0.0f)
        mSignGlowPhase += ticks * 0.05f;
    mGate->UpdatePartial(ticks);
    MarkDirty();
}

void GameFieldButton::Draw(Graphics* g)
{
    const bool pressed = (mIsDown && mIsOver && !mDisabled) != mInverted;
    g->PushState();
    if (pressed) {
        g->DrawImage(mPressedImage, 0, 0);
        g->Translate(1, 1);
    } else {
        g->DrawImage(mButtonImage, 0, 0);
    }
    g->SetTintImages(true);
    // The glow's alpha swings between 135 and 255 and starts at 255 with phase 0.
    g->SetColor(Color(255, 255, 255, 195 + int(60.0f * std::cos(mSignGlowPhase))));
    g->DrawImage(mSignGlowImage, 0, 0);
    g->SetTintImages(false);
    g->DrawImage(mSignImage, 0, 0);
    if (pressed)
        g->Translate(-1, -1);
    g->SetTintImages(true);
    g->SetColor(Color(0, 0, 0, int(mHover.mCurrent * 80.0f)));
    g->DrawImage(mMaskImage, 0, 0);
    g->PopState();

    mGate->Draw(g);

    Vrim::Transform2D transform;
    // Turned first and moved second, so the frame spins about its own origin, placed at the
    // button's centre.
    transform.RotateDegrees(mBorderAngle);
    transform.Translate(float(mWidth / 2), float(mHeight / 2));
    g->DrawImageWithTransform(mBorderImage, transform, 0.0f, 0.0f);
}
