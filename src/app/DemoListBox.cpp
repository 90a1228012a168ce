/*
 * Draws and drives a scrolling, single-selection list of text lines. Input handlers turn keys,
 * clicks, drags and wheel steps into a new selection or scroll position, and Draw paints from that
 * same state. Nothing about the geometry is stored: Layout decides from the current size, line
 * count, font and extent which bars show, and the areas, limits and Bar snapshots are worked out
 * from it on every call. SetTopIndex and SetScrollX clamp what they are given, so callers may pass
 * out-of-range positions. A thumb drag runs from PressBar through MouseDrag to MouseButtonUp, with
 * mDragAxis and mDragGrab carrying it between the calls.
 */
#include "app/DemoListBox.h"

#include <algorithm>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "platform/Messages.h"

namespace Vrim {

namespace {

const Color kWindowColor(255, 255, 255);
const Color kTextColor(0, 0, 0);
const Color kHighlight(0, 120, 215);
const Color kHighlightText(255, 255, 255);
const Color kFace(240, 240, 240);
const Color kTrack(205, 205, 205);
const Color kLight(255, 255, 255);
const Color kShadow(160, 160, 160);
const Color kDarkShadow(105, 105, 105);
const Color kSoftLight(227, 227, 227);
const Color kArrow(0, 0, 0);

// Also the shortest track that gets a thumb at all; see ThumbLength.
constexpr int kMinThumb = 8;
constexpr int kTextMargin = 2;
constexpr int kWheelLines = 3;

// The right and bottom edges are outside, so a rect with zero width or height contains no point.
bool Inside(const Rect& r, int x, int y)
{
    return x >= r.mX && y >= r.mY && x < r.mX + r.mWidth && y < r.mY + r.mHeight;
}

void FillRect(Graphics* g, const Rect& r, const Color& color)
{
    g->SetColor(color);
    g->FillRect(r);
}

// Order matters at the corners: the light lines stop one pixel short, and the dark lines painted
// after them own the top right and bottom left pixels.
void DrawRaised(Graphics* g, const Rect& r)
{
    FillRect(g, r, kFace);
    FillRect(g, Rect(r.mX, r.mY, r.mWidth - 1, 1), kLight);
    FillRect(g, Rect(r.mX, r.mY, 1, r.mHeight - 1), kLight);
    FillRect(g, Rect(r.mX, r.mY + r.mHeight - 1, r.mWidth, 1), kDarkShadow);
    FillRect(g, Rect(r.mX + r.mWidth - 1, r.mY, 1, r.mHeight), kDarkShadow);
    FillRect(g, Rect(r.mX + 1, r.mY + r.mHeight - 2, r.mWidth - 2, 1), kShadow);
    FillRect(g, Rect(r.mX + r.mWidth - 2, r.mY + 1, 1, r.mHeight - 2), kShadow);
}

// A small filled triangle pointing in direction (dx, dy), one of the four axis directions.
void DrawArrow(Graphics* g, const Rect& box, int dx, int dy)
{
    const int cx = box.mX + box.mWidth / 2;
    const int cy = box.mY + box.mHeight / 2;
    g->SetColor(kArrow);
    for (int row = 0; row < 4; ++row) {
        const int half = 3 - row;
        if (dy != 0) {
            const int y = dy < 0 ? cy - 2 + row : cy + 1 - row;
            g->FillRect(cx - half, y, 2 * half + 1, 1);
        } else {
            const int x = dx < 0 ? cx - 2 + row : cx + 1 - row;
            g->FillRect(x, cy - half, 1, 2 * half + 1);
        }
    }
}

} // namespace

// One scroll bar: its place, and its position, range, page and step in its own units.
struct DemoListBox::Bar {
    Rect mArea;
    int mPos = 0;
    int mMax = 0;
    int mPage = 1;
    int mLine = 1;
    bool mVertical = true;

    int Length() const { return mVertical ? mArea.mHeight : mArea.mWidth; }
    // Zero when the bar is too short for more than its two arrow boxes.
    int TrackLength() const { return std::max(Length() - 2 * kBarSize, 0); }
    int ThumbLength() const
    {
        const int track = TrackLength();
        // Returning early for a short track also keeps the clamp below valid, since its lower
        // bound must not exceed its upper one.
        if (mMax <= 0 || track < kMinThumb)
            return 0;
        // The thumb takes the share of the track that one page has of the whole range. With a
        // track of 68, a page of 10 and a maximum of 10, it is 68 * 10 / 20 = 34 pixels. The
        // 64-bit product avoids overflow with large extents.
        return std::clamp(int(int64_t(track) * mPage / (int64_t(mMax) + mPage)), kMinThumb, track);
    }
    // From the bar's start.
    int ThumbStart() const
    {
        const int room = TrackLength() - ThumbLength();
        // The position is spread over the room the thumb leaves free. With a room of 34 and
        // position 5 of 10, the thumb starts at 16 + 17 = 33.
        return kBarSize + (mMax > 0 ? int(int64_t(room) * mPos / mMax) : 0);
    }
};

// The listener is kept as a plain pointer, so it must outlive the list; it may be null.
DemoListBox::DemoListBox(int id, DemoListBoxListener* listener) : mId(id), mListener(listener) {}

// Defined here because the unique_ptr needs the full Font type to delete it, and the header only
// forward declares Font.
DemoListBox::~DemoListBox() = default;

void DemoListBox::SetFont(Font* font)
{
    // The list owns a clone, and the passed font stays with the caller. With null, Draw paints no
    // lines and the item height falls to 1.
    mFont.reset(font != nullptr ? font->Clone() : nullptr);
    MarkDirty();
}

void DemoListBox::AddString(const std::string& text)
{
    // More lines can only raise the two scroll limits, so both positions stay in range without a
    // new clamp.
    mItems.push_back(text);
    MarkDirty();
}

void DemoListBox::SetHorizontalExtent(int pixels)
{
    mHorizontalExtent = std::max(pixels, 0);
    // A smaller extent can leave the old position past the new limit, so it is clamped again.
    SetScrollX(mScrollX);
    MarkDirty();
}

// Never below 1, because VisibleLines and IndexAt divide by it.
int DemoListBox::GetItemHeight() const { return std::max(mFont ? mFont->GetHeight() : 0, 1); }

void DemoListBox::Layout(bool& vertical, bool& horizontal) const
{
    const int innerW = mWidth - 2 * kEdge;
    const int innerH = mHeight - 2 * kEdge;
    const int64_t linesHeight = int64_t(mItems.size()) * GetItemHeight();
    vertical = horizontal = false;
    // Each bar takes room from the other direction: settle in two rounds.
    for (int round = 0; round < 2; ++round) {
        vertical = linesHeight > innerH - (horizontal ? kBarSize : 0);
        horizontal = mHorizontalExtent > innerW - (vertical ? kBarSize : 0);
    }
}

bool DemoListBox::HasVerticalBar() const
{
    bool v, h;
    Layout(v, h);
    return v;
}

bool DemoListBox::HasHorizontalBar() const
{
    bool v, h;
    Layout(v, h);
    return h;
}

Rect DemoListBox::LinesArea() const
{
    bool v, h;
    Layout(v, h);
    return Rect(kEdge, kEdge, std::max(mWidth - 2 * kEdge - (v ? kBarSize : 0), 0),
                std::max(mHeight - 2 * kEdge - (h ? kBarSize : 0), 0));
}

Rect DemoListBox::VerticalBarArea() const
{
    if (!HasVerticalBar())
        return Rect();
    const Rect lines = LinesArea();
    // The bar is only as high as the lines area, which leaves a free corner square when both bars
    // show.
    return Rect(lines.mX + lines.mWidth, kEdge, kBarSize, lines.mHeight);
}

Rect DemoListBox::HorizontalBarArea() const
{
    if (!HasHorizontalBar())
        return Rect();
    const Rect lines = LinesArea();
    return Rect(kEdge, lines.mY + lines.mHeight, lines.mWidth, kBarSize);
}

// Counts whole lines only: a height of 84 with items of 10 gives 8, though Draw also paints part
// of a ninth. At least 1, so that paging always moves.
int DemoListBox::VisibleLines() const { return std::max(LinesArea().mHeight / GetItemHeight(), 1); }

int DemoListBox::MaxTopIndex() const { return std::max(int(mItems.size()) - VisibleLines(), 0); }

int DemoListBox::MaxScrollX() const { return std::max(mHorizontalExtent - LinesArea().mWidth, 0); }

void DemoListBox::SetTopIndex(int index)
{
    index = std::clamp(index, 0, MaxTopIndex());
    if (index != mTopIndex) {
        mTopIndex = index;
        MarkDirty();
    }
}

void DemoListBox::SetScrollX(int pixels)
{
    pixels = std::clamp(pixels, 0, MaxScrollX());
    if (pixels != mScrollX) {
        mScrollX = pixels;
        MarkDirty();
    }
}

// The result is a snapshot; build a new one after any scroll or size change. mLine keeps its
// default of one line.
DemoListBox::Bar DemoListBox::VerticalBar() const
{
    Bar bar;
    bar.mArea = VerticalBarArea();
    bar.mPos = mTopIndex;
    bar.mMax = MaxTopIndex();
    bar.mPage = VisibleLines();
    bar.mVertical = true;
    return bar;
}

DemoListBox::Bar DemoListBox::HorizontalBar() const
{
    Bar bar;
    bar.mArea = HorizontalBarArea();
    bar.mPos = mScrollX;
    bar.mMax = MaxScrollX();
    bar.mPage = std::max(LinesArea().mWidth, 1);
    // The arrows and the left and right keys step by the width of one "x", or by 8 pixels without
    // a font.
    bar.mLine = mFont ? std::max(mFont->GetCharWidth('x'), 1) : 8;
    bar.mVertical = false;
    return bar;
}

int DemoListBox::IndexAt(int x, int y) const
{
    const Rect lines = LinesArea();
    if (!Inside(lines, x, y))
        return -1;
    // With top index 5, an area starting at 2 and items of 10, y = 27 gives 5 + 25 / 10 = 7. The
    // check below rejects the blank space under the last line.
    const int index = mTopIndex + (y - lines.mY) / GetItemHeight();
    return index < int(mItems.size()) ? index : -1;
}

void DemoListBox::Select(int index)
{
    // An empty list has no valid index to clamp to, so the selection is left as it is. This method
    // does not scroll; KeyDown does that itself.
    if (mItems.empty())
        return;
    index = std::clamp(index, 0, int(mItems.size()) - 1);
    if (index != mSelection) {
        mSelection = index;
        MarkDirty();
    }
}

void DemoListBox::Resize(int x, int y, int width, int height)
{
    Widget::Resize(x, y, width, height);
    // Passing the current positions back in clamps them to the limits of the new size, after the
    // base class has handled the resize.
    SetTopIndex(mTopIndex);
    SetScrollX(mScrollX);
}

void DemoListBox::GotFocus()
{
    Widget::GotFocus();
    MarkDirty();
}

void DemoListBox::LostFocus()
{
    Widget::LostFocus();
    MarkDirty();
}

void DemoListBox::KeyDown(int key)
{
    const int count = int(mItems.size());
    // One less than a full page, so a line of the old view stays visible.
    const int page = std::max(VisibleLines() - 1, 1);
    int target = mSelection;
    switch (key) {
    case plat::VK_UP: target = mSelection - 1; break;
    case plat::VK_DOWN: target = mSelection + 1; break;
    case plat::VK_PRIOR: target = mSelection - page; break;
    case plat::VK_NEXT: target = mSelection + page; break;
    case plat::VK_HOME: target = 0; break;
    case plat::VK_END: target = count - 1; break;
    case plat::VK_LEFT: SetScrollX(mScrollX - HorizontalBar().mLine); return;
    case plat::VK_RIGHT: SetScrollX(mScrollX + HorizontalBar().mLine); return;
    default: Widget::KeyDown(key); return;
    }
    if (count == 0)
        return;
    Select(target);
    if (mSelection < mTopIndex)
        SetTopIndex(mSelection);
    else if (mSelection >= mTopIndex + VisibleLines())
        SetTopIndex(mSelection - VisibleLines() + 1);
}

// Here along is measured from the bar's start. The arrow boxes are tested first, so they still
// work when there is no thumb; a press on the bare track then does nothing.
bool DemoListBox::PressBar(const Bar& bar, int along, bool vertical)
{
    int pos = bar.mPos;
    const int thumbStart = bar.ThumbStart();
    const int thumbLength = bar.ThumbLength();
    if (along < kBarSize)
        pos -= bar.mLine;
    else if (along >= bar.Length() - kBarSize)
        pos += bar.mLine;
    else if (thumbLength == 0)
        return true;
    else if (along < thumbStart)
        pos -= bar.mPage;
    else if (along >= thumbStart + thumbLength)
        pos += bar.mPage;
    else {
        mDragAxis = vertical ? 1 : 2;
        // Remembers where on the thumb the press landed, so the thumb does not jump when the drag
        // begins.
        mDragGrab = along - thumbStart;
        return true;
    }
    if (vertical)
        SetTopIndex(pos);
    else
        SetScrollX(pos);
    return true;
}

void DemoListBox::MouseButtonDown(int x, int y, int button, int clickCount)
{
    if (button != 0)
        return;
    const Rect vbar = VerticalBarArea();
    const Rect hbar = HorizontalBarArea();
    if (Inside(vbar, x, y)) {
        PressBar(VerticalBar(), y - vbar.mY, true);
        return;
    }
    if (Inside(hbar, x, y)) {
        PressBar(HorizontalBar(), x - hbar.mX, false);
        return;
    }
    const int index = IndexAt(x, y);
    if (index < 0)
        return;
    Select(index);
    // The listener is told after the selection has moved, and nothing in the list is touched after
    // the call.
    if (clickCount == 2 && mListener != nullptr)
        mListener->ListBoxDoubleClicked(mId, index);
}

void DemoListBox::MouseDrag(int x, int y)
{
    // No thumb is held, so the drag selects the line under the pointer. Outside the lines the
    // selection stays, and the list does not scroll.
    if (mDragAxis == 0) {
        const int index = IndexAt(x, y);
        if (index >= 0)
            Select(index);
        return;
    }
    const bool vertical = mDragAxis == 1;
    const Bar bar = vertical ? VerticalBar() : HorizontalBar();
    // Undoes ThumbStart: taking off the grab offset and the arrow box leaves the thumb's distance
    // along its free room.
    const int along = (vertical ? y - bar.mArea.mY : x - bar.mArea.mX) - mDragGrab - kBarSize;
    const int room = bar.TrackLength() - bar.ThumbLength();
    // The thumb fills the track, so there is nowhere to drag it and the division below would be by
    // zero.
    if (room <= 0)
        return;
    // Adding half the room rounds to the nearest position: 17 pixels into a room of 34 with a
    // maximum of 10 gives (170 + 17) / 34 = 5. Drags past either end are clamped by the setters.
    const int pos = int((int64_t(along) * bar.mMax + room / 2) / room);
    if (vertical)
        SetTopIndex(pos);
    else
        SetScrollX(pos);
}

void DemoListBox::MouseButtonUp(int /*x*/, int /*y*/, int /*button*/, int /*clickCount*/)
{
    mDragAxis = 0;
}

// A positive delta scrolls towards the start, three lines per unit, and leaves the selection
// alone.
void DemoListBox::MouseWheel(int delta) { SetTopIndex(mTopIndex - delta * kWheelLines); }

void DemoListBox::DrawBar(Graphics* g, const Bar& bar, bool vertical)
{
    const Rect& a = bar.mArea;
    FillRect(g, a, kTrack);
    // The arrow box shrinks with a bar shorter than kBarSize, so it is not drawn past the bar's
    // end.
    const Rect first = vertical ? Rect(a.mX, a.mY, a.mWidth, std::min(kBarSize, a.mHeight))
                                : Rect(a.mX, a.mY, std::min(kBarSize, a.mWidth), a.mHeight);
    const Rect last = vertical ? Rect(a.mX, a.mY + a.mHeight - first.mHeight, a.mWidth, first.mHeight)
                               : Rect(a.mX + a.mWidth - first.mWidth, a.mY, first.mWidth, a.mHeight);
    DrawRaised(g, first);
    DrawRaised(g, last);
    DrawArrow(g, first, vertical ? 0 : -1, vertical ? -1 : 0);
    DrawArrow(g, last, vertical ? 0 : 1, vertical ? 1 : 0);
    const int thumbLength = bar.ThumbLength();
    if (thumbLength > 0) {
        // Uses the same ThumbStart and ThumbLength as PressBar, so the thumb is grabbed exactly
        // where it is drawn.
        const int start = bar.ThumbStart();
        DrawRaised(g, vertical ? Rect(a.mX, a.mY + start, a.mWidth, thumbLength)
                               : Rect(a.mX + start, a.mY, thumbLength, a.mHeight));
    }
}

void DemoListBox::Draw(Graphics* g)
{
    // The sunken edge: an outer and an inner line, dark above and left, light below and right.
    FillRect(g, Rect(0, 0, mWidth, mHeight), kWindowColor);
    FillRect(g, Rect(0, 0, mWidth - 1, 1), kShadow);
    FillRect(g, Rect(0, 0, 1, mHeight - 1), kShadow);
    FillRect(g, Rect(0, mHeight - 1, mWidth, 1), kLight);
    FillRect(g, Rect(mWidth - 1, 0, 1, mHeight), kLight);
    FillRect(g, Rect(1, 1, mWidth - 3, 1), kDarkShadow);
    FillRect(g, Rect(1, 1, 1, mHeight - 3), kDarkShadow);
    FillRect(g, Rect(1, mHeight - 2, mWidth - 2, 1), kSoftLight);
    FillRect(g, Rect(mWidth - 2, 1, 1, mHeight - 2), kSoftLight);

    const Rect lines = LinesArea();
    if (mFont != nullptr && lines.mWidth > 0 && lines.mHeight > 0) {
        // The clip and font are set on a copy, while the bars are later drawn through g.
        Graphics text(*g);
        text.IntersectClip(lines.mX, lines.mY, lines.mWidth, lines.mHeight);
        text.SetFont(mFont.get());
        const int itemHeight = GetItemHeight();
        // Starts at the top line and stops at the area's bottom, so only lines in view are drawn;
        // the clip cuts off the last one if it fits only in part.
        for (int i = mTopIndex, y = lines.mY; i < int(mItems.size()) && y < lines.mY + lines.mHeight;
             ++i, y += itemHeight) {
            const bool selected = i == mSelection;
            if (selected)
                FillRect(&text, Rect(lines.mX, y, lines.mWidth, itemHeight), kHighlight);
            text.SetColor(selected ? kHighlightText : kTextColor);
            // Only the text moves with mScrollX; the highlight always spans the full width. The
            // ascent turns the line's top into a baseline.
            text.DrawString(mItems[size_t(i)], lines.mX + kTextMargin - mScrollX, y + mFont->GetAscent());
        }
    }

    bool vertical, horizontal;
    Layout(vertical, horizontal);
    if (vertical)
        DrawBar(g, VerticalBar(), true);
    if (horizontal)
        DrawBar(g, HorizontalBar(), false);
    // Fills the corner square that neither bar covers.
    if (vertical && horizontal)
        FillRect(g, Rect(lines.mX + lines.mWidth, lines.mY + lines.mHeight, kBarSize, kBarSize), kFace);
}

} // namespace Vrim
