/*
 * Lays out and draws a framed window with text and up to two buttons, lets the mouse drag it, and
 * reports button clicks. The constructor makes the buttons with the dialog as their listener, so a
 * click arrives in ButtonClicked and goes on to the dialog listener. GetPreferredHeight and Draw
 * step through the same insets, fonts and gaps, so a change to one needs a matching change in the
 * other. AwaitResult runs the application loop until a click stores a result, using a shared
 * record that survives the dialog's deletion.
 */
#include "widgets/Dialog.h"

#include <algorithm>

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/AppServices.h"
#include "widgets/WidgetManager.h"

namespace Vrim {

namespace {
// Rows follow Dialog::ColorIndex, so row 5 is the frame fill.
const int kDialogColors[7][3] = {
    {255, 255, 255}, {255, 255, 0}, {255, 255, 255}, {255, 255, 255},
    {255, 255, 255}, {80, 80, 80},  {255, 255, 255},
};

// Clamps into [lo, hi]; a range that would invert (hi < lo) gives lo.
int ClampRange(int value, int lo, int hi) { return std::max(lo, std::min(value, hi)); }
} // namespace

Dialog::Dialog(Image* componentImage, Image* buttonImage, int id, bool isModal,
               const std::string& header, const std::string& body, const std::string& footer,
               int buttonMode)
    : mDialogListener(WidgetApp::GetDialogListener()), mComponentImage(componentImage),
      mHeader(header), mFooter(footer), mBody(body), mButtonMode(buttonMode),
      mButtonHeight(buttonImage != nullptr ? buttonImage->GetHeight() : 24), mId(id),
      mIsModal(isModal)
{
    mHasTransparencies = true;
    mTranslucent = true;
    mDrawLayer = 1;

    // Mode 3 gets just the first button, labelled with the footer text. That is why the measuring
    // and drawing code skips the footer in that mode.
    if (buttonMode == 1 || buttonMode == 2 || buttonMode == 3) {
        mFirstButton = new DialogButton(buttonImage, kFirstButtonId, this);
        mFirstButton->mLabel = buttonMode == 1 ? "YES" : buttonMode == 2 ? "OK" : footer;
    }
    if (buttonMode == 1 || buttonMode == 2) {
        mSecondButton = new DialogButton(buttonImage, kSecondButtonId, this);
        mSecondButton->mLabel = buttonMode == 1 ? "NO" : "CANCEL";
    }

    // Without a button image the labels are black; this dialog's own colours only.
    int colors[7][3];
    // 21 is seven colours of three components. The copy keeps the shared table unchanged when the
    // label rows are blackened below.
    std::copy(&kDialogColors[0][0], &kDialogColors[0][0] + 21, &colors[0][0]);
    if (buttonImage == nullptr) {
        for (int index : {3, 4})
            colors[index][0] = colors[index][1] = colors[index][2] = 0;
    }
    SetColorsRgb(colors, 7);

    if (mFirstButton != nullptr)
        AddWidget(mFirstButton);
    if (mSecondButton != nullptr)
        AddWidget(mSecondButton);
}

Dialog::~Dialog()
{
    // Tells a waiting AwaitResult, which holds its own reference to the record, that it must not
    // touch the dialog's members again.
    mWatch->mAlive = false;
    for (DialogButton* button : {mFirstButton, mSecondButton}) {
        if (button != nullptr) {
            // Detach before deleting, so that the widget tree is not left with a pointer to a
            // freed button.
            RemoveWidget(button);
            delete button;
        }
    }
    delete mHeaderFont;
    delete mBodyFont;
}

void Dialog::SetButtonFont(Font* font)
{
    for (DialogButton* button : {mFirstButton, mSecondButton}) {
        if (button != nullptr)
            button->SetFont(font);
    }
}

void Dialog::SetHeaderFont(Font* font)
{
    // Cloning before deleting keeps this correct when the caller passes the current mHeaderFont.
    // Null clears the font, and EnsureFonts then makes a system font at the next measure or draw.
    Font* copy = font != nullptr ? font->Clone() : nullptr;
    delete mHeaderFont;
    mHeaderFont = copy;
}

void Dialog::SetBodyFont(Font* font)
{
    Font* copy = font != nullptr ? font->Clone() : nullptr;
    delete mBodyFont;
    mBodyFont = copy;
}

// Fills in just the fonts that are still null, so fonts set by the owner are kept. Both measuring
// and drawing call it first, as either may come first.
void Dialog::EnsureFonts()
{
    WidgetHost* app = mManager != nullptr ? mManager->mApp : WidgetApp::GetApp();
    if (mHeaderFont == nullptr)
        mHeaderFont = WidgetApp::CreateSystemFont(app, 14, 0);
    if (mBodyFont == nullptr)
        mBodyFont = WidgetApp::CreateSystemFont(app, 12, 0);
}

void Dialog::Resize(int x, int y, int width, int height)
{
    Widget::Resize(x, y, width, height);
    const int left = mFrameInsetLeft + mTextInsetLeft;
    const int right = mFrameInsetRight + mTextInsetRight;
    const int buttonY = mHeight - mTextInsetBottom - mFrameInsetBottom - mButtonHeight;
    if (mFirstButton != nullptr && mSecondButton != nullptr) {
        // With width 300, side insets of 24, a gap of 8 and no side margin, each button is (300 -
        // 48 - 8) / 2 = 122 wide. They start at 24 and 154, and the second ends at 276.
        const int w = (mWidth - 2 * mButtonSideMargin - left - right - mButtonGap) / 2;
        const int firstX = left + mButtonSideMargin;
        mFirstButton->Resize(firstX, buttonY, w, mButtonHeight);
        mSecondButton->Resize(firstX + w + mButtonGap, buttonY, w, mButtonHeight);
    } else if (mFirstButton != nullptr) {
        mFirstButton->Resize(left, buttonY, mWidth - left - right, mButtonHeight);
    }
}

// Adds up the insets and the parts that are present. The flag records whether something stands
// above the next part, so that a gap is added between parts but not before the first one.
int Dialog::GetPreferredHeight(int width)
{
    EnsureFonts();
    int h = mTextInsetBottom + mTextInsetTop + mFrameInsetBottom + mFrameInsetTop;
    bool any = false;
    if (!mHeader.empty() && mHeaderFont != nullptr) {
        h += mHeaderFont->GetHeight() - mHeaderFont->GetAscentPadding();
        any = true;
    }
    if (!mBody.empty() && mBodyFont != nullptr) {
        if (any)
            h += mHeaderSpacing;
        Graphics g;
        g.SetFont(mBodyFont);
        // The 4 matches the two-pixel margin on each side of the body area in Draw. With a
        // different width the text could wrap into another number of lines than was measured.
        const int wrapWidth =
            width - mTextInsetRight - mTextInsetLeft - mFrameInsetRight - mFrameInsetLeft - 4;
        h += MeasureWrappedText(&g, wrapWidth, mBody,
                                mBodyFont->GetLineSpacing() + mExtraLineSpacing, nullptr);
        any = true;
    }
    if (!mFooter.empty() && mButtonMode != 3 && mHeaderFont != nullptr) {
        if (any)
            h += 8;
        h += mHeaderFont->GetLineSpacing();
        any = true;
    }
    if (mFirstButton != nullptr) {
        if (any)
            h += 8;
        h += mButtonHeight + 8;
    }
    return h;
}

void Dialog::Draw(Graphics* g)
{
    EnsureFonts();
    const Rect frame(mFrameInsetLeft, mFrameInsetTop, mWidth - mFrameInsetRight - mFrameInsetLeft,
                     mHeight - mFrameInsetBottom - mFrameInsetTop);
    if (mComponentImage != nullptr) {
        g->DrawNineSlice(frame, mComponentImage);
    } else {
        g->SetColor(GetColorOr(kFrameOutline, Color(255, 255, 255)));
        // Without a component image the box sits 12 pixels inside the dialog, which leaves room
        // for the shadow. At width 200 the fill covers columns 13 to 186 and the right shadow
        // strip 188 to 199.
        g->DrawRect(12, 12, mWidth - 25, mHeight - 25);
        g->SetColor(GetColorOr(kFrameFill, Color(80, 80, 80)));
        g->FillRect(13, 13, mWidth - 26, mHeight - 26);
        g->SetColor(Color(0, 0, 0, 128));
        // The right strip stops at mHeight - 12, where the bottom one begins. An overlap would
        // blend the half-transparent black twice and show a darker corner.
        g->FillRect(mWidth - 12, 24, 12, mHeight - 36);
        g->FillRect(24, mHeight - 12, mWidth - 24, 12);
    }

    int y = mTextInsetTop + mFrameInsetTop;
    if (!mHeader.empty() && mHeaderFont != nullptr) {
        // Text is placed by its baseline, so y moves down by the ascent first and by the rest of
        // the font height after drawing.
        y += mHeaderFont->GetAscent() - mHeaderFont->GetAscentPadding();
        g->SetFont(mHeaderFont);
        g->SetColor(GetColor(kHeaderText));
        DrawCenteredText(g, y, mHeader);
        y += mHeaderFont->GetHeight() - mHeaderFont->GetAscent() + mHeaderSpacing;
    }
    if (mBodyFont != nullptr) {
        g->SetFont(mBodyFont);
        g->SetColor(GetColor(kBodyText));
        const Rect area(mFrameInsetLeft + mTextInsetLeft + 2, y,
                        mWidth - mTextInsetRight - mFrameInsetLeft - mTextInsetLeft -
                            mFrameInsetRight - 4,
                        0);
        y += DrawWrappedText(g, area, mBody, mBodyFont->GetLineSpacing() + mExtraLineSpacing,
                             mBodyJustify, nullptr, -1, nullptr);
    }
    if (!mFooter.empty() && mButtonMode != 3 && mHeaderFont != nullptr) {
        y += mHeaderFont->GetLineSpacing() + 8;
        g->SetFont(mHeaderFont);
        g->SetColor(GetColor(kFooterText));
        DrawCenteredText(g, y, mFooter);
    }
}

// The buttons keep their own colour tables, so the two label colours are passed on to them under
// their own indices.
void Dialog::SetColor(int index, const Color& color)
{
    Widget::SetColor(index, color);
    for (DialogButton* button : {mFirstButton, mSecondButton}) {
        if (button == nullptr)
            continue;
        if (index == kButtonLabel)
            button->SetColor(ButtonWidget::kLabel, color);
        else if (index == kButtonLabelHover)
            button->SetColor(ButtonWidget::kLabelHover, color);
    }
}

// Moving the dialog in the order could leave it covering its own buttons, so they are put in front
// of it again.
void Dialog::ZOrderChanged()
{
    if (mManager == nullptr)
        return;
    for (DialogButton* button : {mFirstButton, mSecondButton}) {
        if (button != nullptr)
            mManager->PlaceInFrontOf(button, this);
    }
}

void Dialog::ButtonPressed(int buttonId)
{
    if ((buttonId == kFirstButtonId || buttonId == kSecondButtonId) && mDialogListener != nullptr)
        mDialogListener->DialogButtonPressed(mId, buttonId);
}

void Dialog::ButtonClicked(int buttonId)
{
    if (buttonId != kFirstButtonId && buttonId != kSecondButtonId)
        return;
    // The result is stored before the listener runs, and nothing here touches the dialog
    // afterwards, so the listener may close it.
    mResult = buttonId;
    mWatch->mResult = buttonId;
    if (mDialogListener != nullptr)
        mDialogListener->DialogButtonClicked(mId, buttonId);
}

void Dialog::MouseButtonDown(int x, int y, int /*button*/, int clickCount)
{
    // The second press of a double click does not start a drag.
    if (clickCount != 1)
        return;
    if (mManager != nullptr)
        WidgetApp::SetCursorKind(mManager->mApp, 2);
    mDragging = true;
    mGrabX = x;
    mGrabY = y;
}

void Dialog::MouseDrag(int x, int y)
{
    if (!mDragging)
        return;
    const int areaW = mManager != nullptr ? mManager->mWidth : 0;
    const int areaH = mManager != nullptr ? mManager->mHeight : 0;
    // x and y are relative to the dialog, so the new position is the old one plus the pointer's
    // movement since the grab. At mX 100, grabbed at 20 with x now 50, it moves to 130. The limits
    // let it hang 8 pixels over an edge.
    const int nx = ClampRange(x + mX - mGrabX, -8, areaW - mWidth + 8);
    const int ny = ClampRange(y + mY - mGrabY, -8, areaH - mHeight + 8);
    // Gives the pointer's place inside the moved dialog. It equals the old grab point (100 - 130 +
    // 50 = 20) unless the position was clamped, in which case the grab point shifts to follow the
    // pointer.
    mGrabX = ClampRange(mX - nx + x, 8, mWidth - 9);
    mGrabY = ClampRange(mY - ny + y, 8, mHeight - 9);
    Move(nx, ny);
}

void Dialog::MouseButtonUp(int /*x*/, int /*y*/, int /*button*/, int /*clickCount*/)
{
    mDragging = false;
    if (mManager != nullptr)
        WidgetApp::SetCursorKind(mManager->mApp, 0);
}

int Dialog::AwaitResult(bool closeWhenDone)
{
    // The dialog may be closed and deleted by the loop it waits in: watch it from outside.
    std::shared_ptr<Watch> watch = mWatch;
    WidgetHost* app = WidgetApp::GetApp();
    // Copied now because the dialog may be gone when the loop ends.
    const int id = mId;
    for (;;) {
        const bool running = WidgetApp::StepLoop(app);
        // The order matters: mManager is a member, so it may be read only after mAlive has shown
        // that the dialog still exists.
        if (!running || !watch->mAlive || mManager == nullptr || watch->mResult != kNoResult)
            break;
    }
    if (closeWhenDone)
        WidgetApp::CloseDialogById(app, id);
    // This is kNoResult when the loop ended without a click, for example because the application
    // stopped or the dialog was removed.
    return watch->mResult;
}

} // namespace Vrim
