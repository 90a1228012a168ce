/*
 * Dresses the framework's check box, slider and edit field in the game's images and fonts. The
 * controls take their size from an image when they are built and keep the base class's size if
 * that image is missing. Check box and slider captions are drawn outside the widget's own
 * rectangle, at negative coordinates, which is why both turn clipping off. Slider presses either
 * grab the thumb or jump the value, and the release reports the final value to the listener.
 */
#include "game/ui/GameControls.h"

#include "game/ui/UiShell.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "platform/Text.h"

using Vrim::Color;
using Vrim::Graphics;

BaseCheckbox::BaseCheckbox(int id, Vrim::CheckboxListener* listener)
    : Checkbox(UiImage("UI_CHECKBOX"), UiImage("UI_CHECKBOX_CHECKED"), id, listener)
{
    if (mUncheckedImage != nullptr)
        Resize(0, 0, mUncheckedImage->GetCellWidth(), mUncheckedImage->GetCellHeight());
    mClipChildren = false;
}

void BaseCheckbox::SetLabel(const std::string& text)
{
    mLabel = text;
    Vrim::Font* font = UiFont("FONT_WINDOW_TEXT");
    // The width is cached for Draw, so a text assigned straight to mLabel would be placed by the
    // old width. Without the font it is 0.
    mLabelWidth = font != nullptr ? font->GetStringWidth(text) : 0;
}

void BaseCheckbox::Draw(Graphics* g)
{
    Checkbox::Draw(g);
    if (mLabel.empty())
        return;
    Vrim::Font* font = UiFont("FONT_WINDOW_TEXT");
    if (font == nullptr)
        return;
    const int celHeight = mUncheckedImage != nullptr ? mUncheckedImage->GetCellHeight() : mHeight;
    g->SetFont(font);
    g->SetColor(Color(255, 255, 255));
    // A label 90 wide starts at x = -100 and ends 10 short of the box. A cell height of 30 and an
    // ascent of 20 give y = 15.
    g->DrawString(mLabel, -10 - mLabelWidth, celHeight + 5 - font->GetAscent());
}

BaseSlider::BaseSlider(int id, Vrim::SliderListener* listener)
    : Slider(UiImage("UI_SLIDER"), UiImage("UI_SLIDER_THUMB"), id, listener)
{
    if (mTrackImage != nullptr)
        Resize(0, 0, mTrackImage->GetWidth(), mTrackImage->GetHeight());
    mClipChildren = false;
}

void BaseSlider::MouseDown(int x, int y, int /*clickCode*/)
{
    const int thumb = mThumbImage == nullptr ? 0
                      : mHorizontal         ? mThumbImage->GetWidth()
                                            : mThumbImage->GetHeight();
    const int extent = mHorizontal ? mWidth : mHeight;
    const int at = mHorizontal ? x : y;
    // A track of 300, a thumb of 40 and a value of 0.5 put the thumb at 130, so a press at 150
    // grabs it with an offset of 20.
    const int thumbPos = int(double(extent - thumb) * mValue);
    if (mThumbImage != nullptr && at >= thumbPos && at < thumbPos + thumb) {
        if (mHorizontal)
            mDragOffsetX = x - thumbPos;
        else
            mDragOffsetY = y - thumbPos;
        mDragging = true;
    } else if (extent > 0) {
        // A press on the bare track sets the value without starting a drag: 75 on a track of 300
        // gives 0.25.
        SetValue(double(at) / extent);
    }
}

void BaseSlider::MouseMove(int /*x*/, int /*y*/) {}

void BaseSlider::MouseUpAt(int /*x*/, int /*y*/)
{
    // Cleared before the listener is called, because the options and pause windows play their
    // sample sound only when mDragging is false.
    mDragging = false;
    if (mListener != nullptr)
        mListener->SliderChanged(mId, mValue);
}

void BaseSlider::Draw(Graphics* g)
{
    Slider::Draw(g);
    if (mLabel.empty())
        return;
    g->DrawImage(UiImage("UI_SLIDER_LABEL"), 15, -40);
    Vrim::Font* font = UiFont("FONT_WINDOW_TEXT");
    if (font == nullptr)
        return;
    g->SetFont(font);
    g->SetColor(Color(255, 255, 255));
    g->DrawString(mLabel, mWidth / 2 - font->GetStringWidth(mLabel) / 2, font->GetAscent() - 35);
}

CustomEdit::CustomEdit(int id, Vrim::EditListener* listener)
    : EditWidget(id, listener), mSlotImage(UiImage("UI_PROFILE_EDIT_SLOT"))
{
    SetFont(UiFont("FONT_PROFILE_EDIT"));
    // Background and outline get alpha 0 so that the slot image drawn beneath the text stays
    // visible.
    SetColor(kBackground, Color(0, 0, 0, 0));
    SetColor(kOutline, Color(0, 0, 0, 0));
    SetColor(kText, Color(255, 255, 255));
    SetColor(kSelection, Color(0, 0, 0, 80));
    SetColor(kSelectedText, Color(0, 0, 0, 80));
    if (mSlotImage != nullptr)
        Resize(mX, mY, mSlotImage->GetWidth(), mSlotImage->GetHeight());
}

void CustomEdit::HandleKey(int key, char ch)
{
    // Names are shown in capitals, accented letters included (the fonts have them).
    EditWidget::HandleKey(key, plat::Latin1Upper(ch));
}

void CustomEdit::MouseEnter() {}
void CustomEdit::MouseLeave() {}

void CustomEdit::Draw(Graphics* g)
{
    g->DrawImage(mSlotImage, 0, 0);
    g->Translate(20, 0);
    EditWidget::Draw(g);
    // No state is pushed here, so the shift must be undone by the same amount or later drawing
    // would be offset.
    g->Translate(-20, 0);
}
