/*
 * Gives tree nodes their common behaviour: visibility, colours, geometry, focus, mouse dispatch
 * and text helpers. State changes mark the widget dirty, and those that alter what lies under the
 * pointer also have the manager recheck hover. Mouse presses and releases arrive as one signed
 * click code, which is split here and handed to the finer hooks that subclasses override. Much of
 * the code tolerates a null mManager, since a widget may be set up before it joins a managed tree.
 */
#include "widgets/Widget.h"

#include <cstdlib>
#include <string>

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/AppServices.h"
#include "widgets/WidgetManager.h"

namespace Vrim {

// RemoveWidget needs this object still to be a Widget, so it is called here and not in the base
// destructor. Virtual calls on this widget no longer reach a derived class by now.
Widget::~Widget()
{
    if (mParent != nullptr)
        mParent->RemoveWidget(this);
}

void Widget::SetVisible(bool visible)
{
    if (mVisible == visible)
        return;
    mVisible = visible;
    // A hidden widget can't paint over its old area, so whatever lies behind it has to be
    // repainted instead.
    if (visible)
        MarkDirty();
    else
        MarkDirtyWithBackground();
    if (mManager != nullptr)
        mManager->RecheckHover();
}

void Widget::SetColorsRgba(const int rows[][4], int count)
{
    // Entries beyond count would otherwise survive from a longer earlier table.
    mColors.clear();
    for (int i = 0; i < count; ++i)
        SetColor(i, Color(rows[i][0], rows[i][1], rows[i][2], rows[i][3]));
    MarkDirty();
}

void Widget::SetColorsRgb(const int rows[][3], int count)
{
    mColors.clear();
    for (int i = 0; i < count; ++i)
        SetColor(i, Color(rows[i][0], rows[i][1], rows[i][2], 255));
    MarkDirty();
}

// Grows the table on demand and fills gaps with opaque black: setting index 4 in a table of two
// also creates black entries 2 and 3. A negative index is ignored.
void Widget::SetColor(int index, const Color& color)
{
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= mColors.size())
        mColors.resize(static_cast<size_t>(index) + 1, Color(0, 0, 0, 255));
    mColors[static_cast<size_t>(index)] = color;
    MarkDirty();
}

Color Widget::GetColorOr(int index, const Color& fallback) const
{
    if (index < 0 || static_cast<size_t>(index) >= mColors.size())
        return fallback;
    return mColors[static_cast<size_t>(index)];
}

// The reference may point into mColors, so don't keep it across a SetColor call that can grow the
// table. The static black outlives the call for indexes out of range.
const Color& Widget::GetColor(int index) const
{
    static const Color black(0, 0, 0, 255);
    if (index < 0 || static_cast<size_t>(index) >= mColors.size())
        return black;
    return mColors[static_cast<size_t>(index)];
}

void Widget::SetDisabled(bool disabled)
{
    if (mDisabled == disabled)
        return;
    mDisabled = disabled;
    // A disabled widget must not stay recorded in the manager's state.
    if (disabled && mManager != nullptr)
        mManager->ForgetWidget(this);
    MarkDirty();
    if (!disabled && mManager != nullptr && Contains(mManager->mLastMouseX, mManager->mLastMouseY))
        mManager->TrackHover(mManager->mLastMouseX, mManager->mLastMouseY);
}

void Widget::ShowHandCursor(bool hand)
{
    if (mManager != nullptr)
        WidgetApp::SetCursorKind(mManager->mApp, hand ? 1 : 0);
}

void Widget::SetRect(const Rect& rect) { Resize(rect.mX, rect.mY, rect.mWidth, rect.mHeight); }

// A negative width or height keeps the current one, while x and y are taken as they are.
void Widget::Resize(int x, int y, int width, int height)
{
    if (x == mX && y == mY && width == mWidth && height == mHeight)
        return;
    // Marked before the fields change, so the old area is repainted; the MarkDirty further down
    // covers the new one.
    MarkDirtyWithBackground();
    mX = x;
    mY = y;
    if (width >= 0)
        mWidth = width;
    if (height >= 0)
        mHeight = height;
    MarkDirty();
    if (mManager != nullptr)
        mManager->RecheckHover();
}

void Widget::Move(int x, int y) { Resize(x, y, mWidth, mHeight); }

bool Widget::AcceptsFocus() { return mWantsFocus; }

// Override this one when the layer matters, or DrawDeferred when it doesn't.
void Widget::DrawDeferredAtLayer(Graphics* g, int /*layer*/) { DrawDeferred(g); }

void Widget::GotFocus() { mHasFocus = true; }

void Widget::LostFocus() { mHasFocus = false; }

// Key 9 follows the tab links, backwards while key 16 is held. A missing link leaves the focus
// where it is; there is no fallback to the other direction.
void Widget::KeyDown(int key)
{
    if (key != 9 || mManager == nullptr)
        return;
    if (mManager->IsKeyDown(16)) {
        if (mTabPrev != nullptr)
            mManager->SetFocus(mTabPrev);
    } else if (mTabNext != nullptr) {
        mManager->SetFocus(mTabNext);
    }
}

// Code 2 becomes button 0 with two clicks, -2 becomes button 1 with two, and 3 becomes button 2
// with one. Because 3 is tested first, a triple click of button 0 can't be expressed.
void Widget::SplitClickCode(int clickCode, int& button, int& clickCount)
{
    if (clickCode == 3) {
        button = 2;
        clickCount = 1;
    } else if (clickCode < 0) {
        button = 1;
        clickCount = -clickCode;
    } else {
        button = 0;
        clickCount = clickCode;
    }
}

// A subclass that overrides this gets the raw code, and MouseButtonDown is then not called unless
// the override does so.
void Widget::MouseDown(int x, int y, int clickCode)
{
    int button, count;
    SplitClickCode(clickCode, button, count);
    MouseButtonDown(x, y, button, count);
}

void Widget::MouseUp(int x, int y, int clickCode)
{
    MouseUpAt(x, y);
    int button, count;
    SplitClickCode(clickCode, button, count);
    MouseButtonUp(x, y, button, count);
}

Rect Widget::DrawCenteredTextWithShadow(Graphics* g, int y, const std::string& text,
                                        Color textColor, Color shadowColor, Point offset)
{
    Font* font = g->GetFont();
    if (font == nullptr)
        return Rect();
    const int w = font->GetStringWidth(text);
    const int x = (mWidth - w) / 2;
    g->SetColor(shadowColor);
    g->DrawString(text, x + offset.mX, y + offset.mY);
    g->SetColor(textColor);
    g->DrawString(text, x, y);
    // Bounds of text and shadow together. With offset (2, -1) the left edge stays, the top rises
    // by 1, and the size grows by 2 and 1.
    return Rect(x + std::min(offset.mX, 0), y + std::min(offset.mY, 0) - font->GetAscent(),
                w + std::abs(offset.mX), font->GetHeight() + std::abs(offset.mY));
}

Rect Widget::DrawCenteredText(Graphics* g, int y, const std::string& text)
{
    Font* font = g->GetFont();
    if (font == nullptr)
        return Rect();
    const int w = font->GetStringWidth(text);
    // Text wider than the widget gets a negative x and sticks out on both sides: (50 - 60) / 2 =
    // -5.
    const int x = (mWidth - w) / 2;
    g->DrawString(text, x, y);
    return Rect(x, y - font->GetAscent(), w, font->GetHeight());
}

namespace {
// Switches colour codes on for one text call and restores the context's own setting.
class ColorCodesOn {
public:
    explicit ColorCodesOn(Graphics* g) : mGraphics(g), mWas(g->mColorCodesEnabled)
    {
        g->SetColorCodesEnabled(true);
    }
    // Runs after the guarded call has produced its result, on every way out of the scope.
    ~ColorCodesOn() { mGraphics->SetColorCodesEnabled(mWas); }

private:
    Graphics* mGraphics;
    bool mWas;
};
} // namespace

int Widget::DrawColoredText(Graphics* g, const std::string& text, int x, int y, int width,
                            int justification, bool draw, int start, int length,
                            int32_t restoreColor)
{
    ColorCodesOn on(g);
    return g->DrawColorCodedText(text, x, y, width, justification, draw, start, length,
                                 restoreColor);
}

int Widget::DrawWrappedText(Graphics* g, const Rect& rect, const std::string& text,
                            int lineSpacing, int justification, int* maxWidthOut, int maxChars,
                            int* lastLineWidth)
{
    ColorCodesOn on(g);
    return g->DrawWrappedText(rect, text, lineSpacing, justification, maxWidthOut, maxChars,
                              lastLineWidth);
}

int Widget::MeasureWrappedText(Graphics* g, int width, const std::string& text, int lineSpacing,
                               int* maxWidthOut)
{
    ColorCodesOn on(g);
    return g->MeasureWrappedTextHeight(width, text, lineSpacing, maxWidthOut);
}

// Zero and negative numbers count as one digit; 305 shrinks to 30, 3 and 0, which gives 3.
int Widget::CountDigits(int n) const
{
    if (n < 10)
        return 1;
    int digits = 0;
    for (; n > 0; n /= 10)
        ++digits;
    return digits;
}

void Widget::DrawNumberWithDigitImage(Graphics* g, int value, int x, int y, Image* digits,
                                      int spacing)
{
    if (digits == nullptr || value < 0)
        return;
    // The image is a row of ten equal cells, for digits 0 to 9.
    const int digitWidth = digits->GetWidth() / 10;
    const std::string text = std::to_string(value);
    int offset = 0;
    for (char c : text) {
        const int digit = c - '0';
        // Each clip must be undone before the next digit, or the clips would intersect.
        g->PushState();
        g->IntersectClip(x + offset, y, digitWidth, digits->GetHeight());
        // Shifts the whole strip so the wanted cell falls inside the clip: digit 3 with cells of
        // 12 at x 100 draws the strip at 64, putting its pixels 36 to 47 at 100 to 111.
        g->DrawImage(digits, x + offset - digit * digitWidth, y);
        g->PopState();
        offset += digitWidth + spacing;
    }
}

// Right and bottom edges are exclusive: mX 10 with width 20 covers 10 to 29.
bool Widget::Contains(int x, int y) const
{
    return x >= mX && x < mX + mWidth && y >= mY && y < mY + mHeight;
}

Rect Widget::GetInnerRect() const
{
    return Rect(mX + mInsetLeft, mY + mInsetTop, mWidth - mInsetLeft - mInsetRight,
                mHeight - mInsetTop - mInsetBottom);
}

void Widget::RequestDeferredDraw(int layer)
{
    if (mManager != nullptr)
        mManager->RequestDeferredDraw(this, layer);
}

} // namespace Vrim
