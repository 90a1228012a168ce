/*
 * Turns mouse events and state flags into listener calls and a drawn look. The mouse handlers
 * report to the listener by button id and ask for a redraw, Update repeats the held call and steps
 * the over image's alpha, and Draw picks the look from the resulting state. DialogButton shares
 * the events, the font and the alpha, but stretches parts of one component image over its whole
 * size.
 */
#include "widgets/ButtonWidget.h"

#include <algorithm>

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/AppServices.h"
#include "widgets/WidgetManager.h"

namespace Vrim {

namespace {
const int kButtonColors[6][3] = {
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}, {132, 132, 132}, {212, 212, 212},
};
const int kDialogButtonColors[6][3] = {
    {255, 255, 255}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {132, 132, 132}, {212, 212, 212},
};

Color OverColor(double overAlpha) { return Color(255, 255, 255, int(overAlpha * 255)); }
} // namespace

ButtonWidget::ButtonWidget(int id, ButtonListener* listener) : mId(id), mListener(listener)
{
    mTranslucent = true;
    SetColorsRgb(kButtonColors, 6);
}

// The font is owned here, whether it is SetFont's clone or the one EnsureFont created.
ButtonWidget::~ButtonWidget() { delete mFont; }

void ButtonWidget::DrawStateImage(Graphics* g, Image* image, const Rect& rect, int x, int y)
{
    // A rectangle of zero width means the state has an image of its own; otherwise the state is a
    // region of mNormalImage and the image argument is ignored.
    if (rect.mWidth == 0) {
        if (image != nullptr)
            g->DrawImage(image, x, y);
    } else if (mNormalImage != nullptr) {
        g->DrawImageRegion(mNormalImage, x, y, rect);
    }
}

void ButtonWidget::SetFont(Font* font)
{
    // Cloning before the delete keeps this right even when the button's own font is passed in.
    Font* copy = font != nullptr ? font->Clone() : nullptr;
    delete mFont;
    mFont = copy;
}

bool ButtonWidget::IsPressed() { return mIsDown && mIsOver && !mDisabled; }

void ButtonWidget::Update()
{
    ++mUpdateCount;
    if (mIsDown && mIsOver && mListener != nullptr)
        mListener->ButtonHeld(mId);
    if (mIsOver) {
        // A step of 0.25 takes the alpha from 0 to 1 in four updates, after which no more redraws
        // are asked for.
        if (mOverAlphaFadeIn > 0 && mOverAlpha < 1) {
            mOverAlpha = std::min(1.0, mOverAlpha + mOverAlphaFadeIn);
            MarkDirty();
        }
    } else if (!mIsDown && mOverAlpha > 0) {
        // A held button keeps its alpha even with the pointer outside. After release, a step of
        // 0.4 gives 0.6, 0.2 and 0, while a step of 0 clears it at once.
        if (mOverAlphaFadeOut <= 0)
            mOverAlpha = 0;
        else
            mOverAlpha = std::max(0.0, mOverAlpha - mOverAlphaFadeOut);
        MarkDirty();
    }
}

void ButtonWidget::EnsureFont(int pointSize, int script)
{
    // The font is created only when there is a label to draw and none was set. The manager's
    // application is preferred, with the global host as fallback.
    if (!mLabel.empty() && mFont == nullptr)
        mFont = WidgetApp::CreateSystemFont(mManager != nullptr ? mManager->mApp : WidgetApp::GetApp(),
                                            pointSize, script);
}

// The inequality works as an exclusive or: an inverted button looks down at rest and up while
// pressed.
bool ButtonWidget::LooksDown() { return (mIsDown && mIsOver && !mDisabled) != mInverted; }

void ButtonWidget::Draw(Graphics* g)
{
    if (mHidden)
        return;
    EnsureFont(10, 0);
    const bool down = LooksDown();

    int labelX = 0, labelY = 0;
    if (mFont != nullptr) {
        const int textWidth = mFont->GetStringWidth(mLabel);
        // Values other than 0 and 1 leave the label at the left edge.
        if (mLabelJustify == 0)
            labelX = (mWidth - textWidth) / 2;
        else if (mLabelJustify == 1)
            labelX = mWidth - textWidth;
        const int ascent = mFont->GetAscent();
        // The baseline that centres the text: height 30 and ascent 12 give (30 + 12 - 2 - 1) / 2 =
        // 19.
        labelY = (mHeight + ascent - ascent / 6 - 1) / 2;
        g->SetFont(mFont);
    }

    int labelColor = mIsOver ? kLabelHover : kLabel;
    if (mNormalImage == nullptr && mDownImage == nullptr) {
        if (!mFrameless) {
            g->SetColor(GetColor(kBackground));
            g->FillRect(0, 0, mWidth, mHeight);
            // Swapping the light and dark edges makes the frame look sunken, and the inner shadow
            // changes corners with them.
            const int a = down ? kDarkEdge : kLightEdge;
            const int b = down ? kLightEdge : kDarkEdge;
            g->SetColor(GetColor(a));
            g->FillRect(0, 0, mWidth - 1, 1);
            g->FillRect(0, 0, 1, mHeight - 1);
            g->SetColor(GetColor(b));
            g->FillRect(0, mHeight - 1, mWidth, 1);
            g->FillRect(mWidth - 1, 0, 1, mHeight);
            g->SetColor(GetColor(kInnerShadow));
            if (down) {
                g->FillRect(1, 1, mWidth - 3, 1);
                g->FillRect(1, 1, 1, mHeight - 3);
            } else {
                g->FillRect(1, mHeight - 2, mWidth - 2, 1);
                g->FillRect(mWidth - 2, 1, 1, mHeight - 2);
            }
        }
        if (down) {
            labelX += 1;
            labelY += 1;
        }
    } else if (down) {
        // Without a down image, the over or normal one is drawn one pixel down and right, so the
        // press still shows and the label moves along with it.
        if (HasDownState())
            DrawStateImage(g, mDownImage, mDownRect, 0, 0);
        else if (HasOverState())
            DrawStateImage(g, mOverImage, mOverRect, 1, 1);
        else
            DrawStateImage(g, mNormalImage, mNormalRect, 1, 1);
        labelColor = kLabelHover;
        labelX += 1;
        labelY += 1;
    } else {
        if (mDisabled && HasDisabledState()) {
            DrawStateImage(g, mDisabledImage, mDisabledRect, 0, 0);
        } else if (mOverAlpha > 0 && HasOverState()) {
            // A partly faded over image is blended onto the normal one; at full alpha the normal
            // image is skipped.
            if (HasNormalState() && mOverAlpha < 1)
                DrawStateImage(g, mNormalImage, mNormalRect, 0, 0);
            g->SetTintImages(true);
            g->SetColor(OverColor(mOverAlpha));
            DrawStateImage(g, mOverImage, mOverRect, 0, 0);
            g->SetTintImages(false);
        } else if ((mIsOver || mIsDown) && HasOverState()) {
            // Reached with the alpha at 0, as when no fade-in is set: the over image then appears
            // at once, without blending.
            DrawStateImage(g, mOverImage, mOverRect, 0, 0);
        } else if (HasNormalState()) {
            DrawStateImage(g, mNormalImage, mNormalRect, 0, 0);
        }
    }

    if (mFont != nullptr) {
        g->SetColor(GetColor(labelColor));
        g->DrawString(mLabel, labelX, labelY);
    }
}

void ButtonWidget::SetDisabled(bool disabled)
{
    Widget::SetDisabled(disabled);
    if (HasDisabledState())
        MarkDirty();
}

bool ButtonWidget::HoverChangesLook() const
{
    // While the button is held, crossing its edge switches the pressed look, so a redraw is needed
    // even without an over image.
    return mIsDown || HasOverState() || GetColor(kLabelHover) != GetColor(kLabel);
}

void ButtonWidget::MouseEnter()
{
    // With no fade-in, alpha left from an unfinished fade-out is dropped, so the over image is
    // drawn plainly.
    if (mOverAlphaFadeIn == 0 && mOverAlpha > 0)
        mOverAlpha = 0;
    if (HoverChangesLook())
        MarkDirty();
    if (mListener != nullptr)
        mListener->ButtonHoverEnter(mId);
}

void ButtonWidget::MouseLeave()
{
    if (mOverAlphaFadeOut == 0 && mOverAlpha > 0)
        mOverAlpha = 0;
    if (mOverAlphaFadeOut > 0 && mOverAlpha == 0)
        mOverAlpha = 1; // the over image fades out from full
    if (HoverChangesLook())
        MarkDirty();
    if (mListener != nullptr)
        mListener->ButtonHoverLeave(mId);
}

void ButtonWidget::MouseMove(int x, int y)
{
    if (mListener != nullptr)
        mListener->ButtonHoverMove(mId, x, y);
}

void ButtonWidget::MouseButtonDown(int /*x*/, int /*y*/, int /*button*/, int clickCount)
{
    if (mListener != nullptr)
        mListener->ButtonPressedWithCount(mId, clickCount);
    MarkDirty();
}

void ButtonWidget::MouseButtonUp(int /*x*/, int /*y*/, int /*button*/, int /*clickCount*/)
{
    // A click needs the release to happen over the button, so dragging off before letting go
    // cancels it. The button is still used after this call, so the listener must not delete it
    // from within.
    if (mIsOver && mManager != nullptr && mManager->mAppHasFocus && mListener != nullptr)
        mListener->ButtonClicked(mId);
    MarkDirty();
}

DialogButton::DialogButton(Image* componentImage, int id, ButtonListener* listener)
    : ButtonWidget(id, listener), mComponentImage(componentImage)
{
    mWantsHandCursor = true;
    SetColorsRgb(kDialogButtonColors, 6);
}

void DialogButton::Draw(Graphics* g)
{
    if (mHidden)
        return;
    if (mComponentImage == nullptr) {
        ButtonWidget::Draw(g);
        return;
    }
    EnsureFont(12, 1);
    const bool pressed = IsPressed();
    const Rect whole(0, 0, mWidth, mHeight);

    // A normal rectangle means the component image holds one region per state; without it the
    // whole image serves every state.
    if (mNormalRect.mWidth != 0) {
        if (mDisabled && mDisabledRect.mWidth > 0 && mDisabledRect.mHeight > 0) {
            g->DrawNineSliceRegion(mDisabledRect, whole, mComponentImage);
        } else if (pressed) {
            g->DrawNineSliceRegion(mDownRect, whole, mComponentImage);
        } else if (mOverAlpha > 0) {
            if (mOverAlpha < 1)
                g->DrawNineSliceRegion(mNormalRect, whole, mComponentImage);
            g->SetTintImages(true);
            g->SetColor(Color(255, 255, 255, int(mOverAlpha * 255)));
            g->DrawNineSliceRegion(mOverRect, whole, mComponentImage);
            g->SetTintImages(false);
        } else {
            g->DrawNineSliceRegion(mIsOver ? mOverRect : mNormalRect, whole, mComponentImage);
        }
        if (pressed)
            g->Translate(mPressedOffsetX, mPressedOffsetY);
    } else {
        // The offset is applied before the frame is drawn, so frame and label both move; in the
        // branch above only the label does.
        if (pressed)
            g->Translate(mPressedOffsetX, mPressedOffsetY);
        g->DrawNineSlice(whole, mComponentImage);
    }

    if (mFont != nullptr) {
        g->SetFont(mFont);
        g->SetColor(GetColor(mIsOver ? kLabelHover : kLabel));
        const int ascent = mFont->GetAscent();
        const int x = mLabelOffsetX + (mWidth - mFont->GetStringWidth(mLabel)) / 2;
        // Height 40, ascent 12, padding 2 and no offset give (40 - 2 - 2 + 12 - 1) / 2 = 23.
        const int y =
            mLabelOffsetY + (mHeight - ascent / 6 - mFont->GetAscentPadding() + ascent - 1) / 2;
        g->DrawString(mLabel, x, y);
    }
    // Takes back the pressed offset, so that it does not carry over into later drawing.
    if (pressed)
        g->Translate(-mPressedOffsetX, -mPressedOffsetY);
}

} // namespace Vrim
