#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "widgets/WidgetContainer.h"

namespace Vrim {

class Font;
class Image;

// A node of the widget tree with visibility, focus, hover and press state, a colour table,
// insets and tab links. Mouse coordinates handed to a widget are local to it; Contains,
// GetRect and GetInnerRect speak in the parent's coordinates.
class Widget : public WidgetContainer {
public:
    Widget() = default;
    // Leaves the tree first, so no parent or manager keeps pointing at a deleted widget.
    ~Widget() override;

    virtual void SetVisible(bool visible);
    virtual void SetColorsRgba(const int rows[][4], int count);
    virtual void SetColorsRgb(const int rows[][3], int count);
    virtual void SetColor(int index, const Color& color);
    virtual Color GetColorOr(int index, const Color& fallback) const;
    virtual const Color& GetColor(int index) const;
    virtual void SetDisabled(bool disabled);
    virtual void ShowHandCursor(bool hand);
    virtual void SetRect(const Rect& rect);
    virtual void Resize(int x, int y, int width, int height);
    virtual void Move(int x, int y);
    virtual bool AcceptsFocus();
    virtual void DrawDeferredAtLayer(Graphics* g, int layer);
    virtual void DrawDeferred(Graphics* /*g*/) {}
    virtual void GotFocus();
    virtual void LostFocus();
    virtual void KeyChar(char /*ch*/) {}
    virtual void KeyDown(int key);
    virtual void KeyUp(int /*key*/) {}
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    virtual void MouseMove(int /*x*/, int /*y*/) {}
    virtual void MouseButtonDown(int /*x*/, int /*y*/, int /*button*/, int /*clickCount*/) {}
    virtual void MouseDown(int x, int y, int clickCode);
    virtual void MouseButtonUp(int /*x*/, int /*y*/, int /*button*/, int /*clickCount*/) {}
    virtual void MouseUp(int x, int y, int clickCode);
    virtual void MouseUpAt(int /*x*/, int /*y*/) {}
    virtual void MouseDrag(int /*x*/, int /*y*/) {}
    virtual void MouseWheel(int /*delta*/) {}
    virtual bool ContainsLocalPoint(int /*x*/, int /*y*/) { return true; }
    virtual Rect DrawCenteredTextWithShadow(Graphics* g, int y, const std::string& text,
                                            Color textColor, Color shadowColor, Point offset);
    virtual Rect DrawCenteredText(Graphics* g, int y, const std::string& text);
    // The Graphics text writers with colour codes switched on for the call.
    virtual int DrawColoredText(Graphics* g, const std::string& text, int x, int y, int width,
                                int justification, bool draw, int start, int length,
                                int32_t restoreColor);
    virtual int DrawWrappedText(Graphics* g, const Rect& rect, const std::string& text,
                                int lineSpacing, int justification, int* maxWidthOut,
                                int maxChars, int* lastLineWidth);
    virtual int MeasureWrappedText(Graphics* g, int width, const std::string& text,
                                   int lineSpacing, int* maxWidthOut);
    virtual int CountDigits(int n) const;
    virtual void DrawNumberWithDigitImage(Graphics* g, int value, int x, int y, Image* digits,
                                          int spacing);
    virtual bool Contains(int x, int y) const;
    virtual Rect GetInnerRect() const;

    // Asks the manager to call DrawDeferredAtLayer later in this screen draw.
    void RequestDeferredDraw(int layer);

    // Splits a click code into button (0 left, 1 right, 2 middle) and click count.
    static void SplitClickCode(int clickCode, int& button, int& clickCount);

    bool mVisible = true;
    bool mMouseVisible = true;
    bool mDisabled = false;
    bool mHasFocus = false;
    bool mIsDown = false;
    bool mIsOver = false;
    bool mHasTransparencies = false;
    std::vector<Color> mColors;
    int32_t mInsetLeft = 0;
    int32_t mInsetTop = 0;
    int32_t mInsetRight = 0;
    int32_t mInsetBottom = 0;
    bool mWantsHandCursor = false;
    bool mWantsFocus = false;
    Widget* mTabPrev = nullptr;
    Widget* mTabNext = nullptr;
};

} // namespace Vrim
