#pragma once
#include <memory>
#include <string>
#include <vector>

#include "graphics/Rect.h"
#include "widgets/Widget.h"

namespace Vrim {

class Font;

class DemoListBoxListener {
public:
    virtual ~DemoListBoxListener() = default;
    virtual void ListBoxDoubleClicked(int /*id*/, int /*index*/) {}
};

// A single-selection list of text lines in a sunken edge, with a vertical and a horizontal scroll
// bar that show when the lines do not fit. The horizontal range is the extent set by the owner.
class DemoListBox : public Widget {
public:
    static constexpr int kEdge = 2;
    static constexpr int kBarSize = 16;

    DemoListBox(int id, DemoListBoxListener* listener);
    ~DemoListBox() override;

    void SetFont(Font* font);
    Font* GetFont() const { return mFont.get(); }
    void AddString(const std::string& text);
    void SetHorizontalExtent(int pixels);
    int GetItemHeight() const;
    // The line under a point local to the list, -1 over no line.
    int IndexAt(int x, int y) const;
    void SetTopIndex(int index);
    void SetScrollX(int pixels);
    int MaxTopIndex() const;
    int MaxScrollX() const;
    bool HasVerticalBar() const;
    bool HasHorizontalBar() const;
    // The area the lines are drawn in, local to the list.
    Rect LinesArea() const;
    Rect VerticalBarArea() const;
    Rect HorizontalBarArea() const;

    void Draw(Graphics* g) override;
    bool AcceptsFocus() override { return true; }
    void GotFocus() override;
    void LostFocus() override;
    void KeyDown(int key) override;
    void MouseButtonDown(int x, int y, int button, int clickCount) override;
    void MouseDrag(int x, int y) override;
    void MouseButtonUp(int x, int y, int button, int clickCount) override;
    void MouseWheel(int delta) override;
    void Resize(int x, int y, int width, int height) override;

    int32_t mId;
    DemoListBoxListener* mListener;
    std::vector<std::string> mItems;
    int32_t mSelection = -1;
    int32_t mTopIndex = 0;
    int32_t mScrollX = 0;
    int32_t mHorizontalExtent = 0;

private:
    struct Bar;
    void Layout(bool& vertical, bool& horizontal) const;
    Bar VerticalBar() const;
    Bar HorizontalBar() const;
    int VisibleLines() const;
    void Select(int index);
    // Scroll-bar presses: arrows step, the track pages, the thumb drags.
    bool PressBar(const Bar& bar, int along, bool vertical);
    void DrawBar(Graphics* g, const Bar& bar, bool vertical);

    std::unique_ptr<Font> mFont;
    int32_t mDragAxis = 0; // 0 none, 1 vertical thumb, 2 horizontal thumb
    int32_t mDragGrab = 0;
};

} // namespace Vrim
