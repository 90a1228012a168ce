/*
 * Routes the application's input, updates and drawing into a widget tree whose root is the manager
 * itself. Mouse events are hit tested from front to back and drive the hover and pressed pointers,
 * while keys and the wheel go to the focus widget. A base modal widget divides the top-level
 * children, and those drawn before it get their flags altered by mBelowModalChange. When hover,
 * focus or a press is taken from a widget, the pointer is cleared before the widget is told, so a
 * callback that comes back into the manager sees the new state. DrawScreen paints dirty children
 * first and then the deferred draws, layer by layer.
 */
#include "widgets/WidgetManager.h"

#include <algorithm>

#include "graphics/Graphics.h"

namespace Vrim {

namespace {
// A double click shares the bit of its single click: 2 gives 1 and -2 gives 2, so a press that
// came as a double click is ended by a plain release of the same button.
int ButtonBit(int clickCode)
{
    if (clickCode < 0)
        return 2;
    if (clickCode == 3)
        return 4;
    return 1;
}
} // namespace

WidgetManager::WidgetManager(WidgetHost* app) : mApp(app) { mManager = this; }

WidgetManager::~WidgetManager()
{
    // Children outlive the manager: they must not keep pointing at it.
    RemoveAllWidgets(false, false);
}

// The offset of the screen rectangle counts as a margin on both sides: a rectangle at x 80 with
// width 640 makes the manager 800 wide.
void WidgetManager::SetScreenMapping(const Rect& screen, const Rect& window)
{
    mScreenRect = screen;
    mWindowRect = window;
    mWidth = screen.mWidth + 2 * screen.mX;
    mHeight = screen.mHeight + 2 * screen.mY;
}

// Shifts to the window rectangle's origin, scales, then adds the screen offset. With a window 400
// wide at 0 and a screen 800 wide at 0, x 100 becomes 200. Each axis is checked on its own, which
// keeps a zero size out of the division.
void WidgetManager::WindowToScreen(int& x, int& y) const
{
    // A minimised window has an empty client area: map without scaling then.
    if (mWindowRect.mWidth > 0)
        x = (x - mWindowRect.mX) * mScreenRect.mWidth / mWindowRect.mWidth + mScreenRect.mX;
    else
        x = x - mWindowRect.mX + mScreenRect.mX;
    if (mWindowRect.mHeight > 0)
        y = (y - mWindowRect.mY) * mScreenRect.mHeight / mWindowRect.mHeight + mScreenRect.mY;
    else
        y = y - mWindowRect.mY + mScreenRect.mY;
}

// Children are walked lowest first, so with a base modal the state starts out below it and the
// walk must set mAboveModal on reaching it. Without one, everything counts as above and keeps the
// default flags.
FlagState WidgetManager::MakeFlagState() const
{
    FlagState state;
    state.mAboveModal = mBaseModalWidget == nullptr;
    state.mAboveFlags = mDefaultFlags;
    // With the default change, 61 loses mouse (16) and keyboard (32) input and becomes 13: update,
    // draw and clip stay on below the modal.
    state.mBelowFlags = mBelowModalChange.Apply(mDefaultFlags);
    return state;
}

bool WidgetManager::UpdateFrame()
{
    FlagState state = MakeFlagState();
    // Counted before the walk, so that code running inside it already sees the number of this
    // update.
    ++mUpdateCount;
    mLastManagerUpdate = mUpdateCount;
    UpdateTree(state);
    return mDirty;
}

// Leaves mUpdateCount alone, so any number of partial steps belong to the same counted update.
bool WidgetManager::UpdateFramePartial(float fraction)
{
    FlagState state = MakeFlagState();
    UpdateTreePartial(state, fraction);
    return mDirty;
}

void WidgetManager::PrepareQuality(Graphics& g) const
{
    const bool accelerated = g.mAccelerated3D;
    g.SetUnfilteredStretch(!accelerated);
    g.SetBilinearFiltering(accelerated);
}

// Paints only dirty, visible top-level children, lowest first. mCurrentGraphics points at a local
// object, so it has to be null again before the return.
bool WidgetManager::DrawScreen()
{
    FlagState state = MakeFlagState();
    int dirtyCount = 0;
    for (Widget* child : mChildren) {
        if (child->mDirty)
            ++dirtyCount;
    }
    // Requests left from an earlier call are dropped; kNoLayer, the largest value, lets the first
    // new request set the minimum.
    mDeferredDraws.clear();
    mLowestDeferredLayer = kNoLayer;

    Graphics g(mScreenImage);
    mCurrentGraphics = &g;
    bool drew = false;
    if (dirtyCount > 0) {
        // Only this copy is shifted by the screen origin. The Graphics behind mCurrentGraphics
        // stays unshifted, because DrawDeferredUpTo applies that shift itself.
        Graphics base(g);
        base.Translate(-mScreenRect.mX, -mScreenRect.mY);
        for (auto it = mChildren.begin(); it != mChildren.end();) {
            // The iterator has already moved on when the child draws, so a child taken out of the
            // list during its own draw does not break the loop.
            Widget* child = *it++;
            // Tested before the skip below: a clean or hidden modal must still switch the state,
            // or the children above it would be drawn with the flags meant for those underneath.
            if (child == mBaseModalWidget)
                state.mAboveModal = true;
            // A hidden child keeps its dirty mark and is therefore painted once it is visible
            // again.
            if (!child->mDirty || !child->mVisible)
                continue;
            Graphics copy(base);
            PrepareQuality(copy);
            copy.Translate(child->mX, child->mY);
            child->DrawTree(state, &copy);
            child->mDirty = false;
            drew = true;
        }
    }
    DrawDeferredUpTo(kNoLayer);
    mCurrentGraphics = nullptr;
    return drew;
}

// Useful only while a draw is running, since DrawScreen empties the list when it starts.
void WidgetManager::RequestDeferredDraw(Widget* widget, int layer)
{
    mDeferredDraws.push_back(DeferredDraw{widget, layer});
    mLowestDeferredLayer = std::min(mLowestDeferredLayer, layer);
}

// Each pass draws the entries of the lowest layer and collects the next lowest on the way. Layers
// 2, 1, 2 with limit 3 take two passes: first the 1, then both 2s in the order of their requests.
void WidgetManager::DrawDeferredUpTo(int32_t limit)
{
    if (mCurrentGraphics == nullptr)
        return;
    for (;;) {
        int32_t remaining = kNoLayer;
        // Indexed: a deferred draw may request further ones and grow the vector.
        for (size_t i = 0; i < mDeferredDraws.size(); ++i) {
            Widget* widget = mDeferredDraws[i].mWidget;
            const int32_t layer = mDeferredDraws[i].mLayer;
            if (widget == nullptr)
                continue;
            // Read afresh for each entry: a draw that requests a lower layer lowers the member,
            // and its entry at the end of the vector is still reached in this pass.
            if (layer != mLowestDeferredLayer) {
                remaining = std::min(remaining, layer);
                continue;
            }
            Graphics copy(*mCurrentGraphics);
            const Point at = widget->GetAbsolutePosition();
            copy.Translate(-mScreenRect.mX, -mScreenRect.mY);
            copy.Translate(at.mX, at.mY);
            PrepareQuality(copy);
            // Cleared before the call, so neither a later pass nor a nested call draws the entry
            // twice. The widget and layer were copied because the vector may move when it grows.
            mDeferredDraws[i].mWidget = nullptr;
            widget->DrawDeferredAtLayer(&copy, layer);
        }
        mLowestDeferredLayer = remaining;
        if (remaining == kNoLayer) {
            mDeferredDraws.clear();
            return;
        }
        // What is left stays queued, and mLowestDeferredLayer already names the layer to go on
        // with.
        if (remaining >= limit)
            return;
    }
}

// Walks from the last child, the topmost, to the first, and prefers a descendant to the child
// itself. Applying a child's flag change here and again in the recursion is harmless, since the
// second application gives the same flags.
Widget* WidgetManager::FindChildAt(WidgetContainer* container, int x, int y, int flags,
                                   int* localX, int* localY)
{
    flags = container->mFlagChange.Apply(flags);
    bool belowModal = false;
    for (auto it = container->mChildren.rbegin(); it != container->mChildren.rend(); ++it) {
        Widget* child = *it;
        int childFlags = child->mFlagChange.Apply(flags);
        if (belowModal)
            childFlags = mBelowModalChange.Apply(childFlags);
        // A child that is hidden or lacks mouse input takes its whole subtree out of the search.
        // The recursion comes before the child's own tests, so children are found outside its
        // rectangle or below one that is not mMouseVisible.
        if ((childFlags & WidgetFlagMouseInput) && child->mVisible) {
            const int cx = x - child->mX;
            const int cy = y - child->mY;
            if (Widget* hit = FindChildAt(child, cx, cy, childFlags, localX, localY))
                return hit;
            if (child->mMouseVisible) {
                // The inner rectangle is compared in the container's coordinates,
                // ContainsLocalPoint in the child's own. With a child at 30, x 42 passes 12 to the
                // latter.
                const Rect inner = child->GetInnerRect();
                if (x >= inner.mX && x < inner.mX + inner.mWidth && y >= inner.mY &&
                    y < inner.mY + inner.mHeight && child->ContainsLocalPoint(cx, cy)) {
                    if (localX != nullptr)
                        *localX = cx;
                    if (localY != nullptr)
                        *localY = cy;
                    return child;
                }
            }
        }
        // Comes after the test of the child, so the modal itself keeps its normal flags and only
        // the children visited later lose theirs.
        if (child == mBaseModalWidget)
            belowModal = true;
    }
    return nullptr;
}

// A disabled widget still blocks what lies behind it: the result is null, not the next widget
// down.
Widget* WidgetManager::FindWidgetAt(int x, int y, int* localX, int* localY)
{
    Widget* widget = FindChildAt(this, x, y, mDefaultFlags, localX, localY);
    if (widget != nullptr && widget->mDisabled)
        return nullptr;
    return widget;
}

void WidgetManager::HoverLeaves()
{
    Widget* widget = mHoverWidget;
    if (widget == nullptr)
        return;
    mHoverWidget = nullptr;
    widget->mIsOver = false;
    widget->MouseLeave();
    if (widget->mWantsHandCursor)
        widget->ShowHandCursor(false);
}

void WidgetManager::HoverEnters(Widget* widget)
{
    mHoverWidget = widget;
    widget->mIsOver = true;
    widget->MouseEnter();
    if (widget->mWantsHandCursor)
        widget->ShowHandCursor(true);
}

// An unchanged position sends no MouseMove to the widget already hovered, so RecheckHover can pass
// the old position again. A newly entered widget gets its MouseMove in any case.
void WidgetManager::TrackHover(int x, int y)
{
    const int oldX = mLastMouseX;
    const int oldY = mLastMouseY;
    mLastMouseX = x;
    mLastMouseY = y;
    int localX = 0, localY = 0;
    Widget* widget = FindWidgetAt(x, y, &localX, &localY);
    if (widget == mHoverWidget) {
        if (widget != nullptr && (oldX != x || oldY != y))
            widget->MouseMove(localX, localY);
        return;
    }
    HoverLeaves();
    if (widget != nullptr) {
        HoverEnters(widget);
        widget->MouseMove(localX, localY);
    }
}

// While a button is held, the pressed widget receives all moves as drags, in its own coordinates
// even outside its bounds, and no other widget may be hovered.
bool WidgetManager::MouseMove(int x, int y)
{
    mMouseInWindow = true;
    if (mPressedButtons == 0) {
        TrackHover(x, y);
        return true;
    }
    mLastMouseX = x;
    mLastMouseY = y;
    if (mHoverWidget != nullptr && mHoverWidget != mPressedWidget)
        HoverLeaves();
    if (mPressedWidget == nullptr)
        return true;
    const Point at = mPressedWidget->GetAbsolutePosition();
    mPressedWidget->MouseDrag(x - at.mX, y - at.mY);
    // The drag handler may have had the widget removed, and ForgetWidget then clears the pointer.
    if (mPressedWidget == nullptr)
        return true;
    Widget* under = FindWidgetAt(x, y, nullptr, nullptr);
    if (under == mPressedWidget) {
        if (mHoverWidget != under)
            HoverEnters(under);
    } else {
        HoverLeaves();
    }
    return true;
}

bool WidgetManager::MouseDown(int x, int y, int clickCode)
{
    const int bit = ButtonBit(clickCode);
    mDownButtons |= bit;
    TrackHover(x, y);

    if (mPopupWidget != nullptr && !mPopupWidget->Contains(x, y)) {
        Widget* popup = mPopupWidget;
        mPopupWidget = nullptr;
        RemoveWidget(popup);
    }

    Widget* hit = FindWidgetAt(x, y, nullptr, nullptr);
    // A second button goes to the widget that already holds the press, wherever the pointer is
    // now.
    Widget* target = mPressedWidget != nullptr ? mPressedWidget : hit;
    // Set even when nothing was hit: the bit then keeps MouseMove from starting a hover until the
    // button is released.
    mPressedButtons |= bit;
    mPressedWidget = target;
    if (target == nullptr)
        return true;
    if (target->AcceptsFocus())
        SetFocus(target);
    target->mIsDown = true;
    // Local to the widget that takes the press, also when a second button goes to it.
    const Point at = target->GetAbsolutePosition();
    target->MouseDown(x - at.mX, y - at.mY, clickCode);
    return true;
}

bool WidgetManager::MouseUp(int x, int y, int clickCode)
{
    TrackHover(x, y);
    const int bit = ButtonBit(clickCode);
    mDownButtons &= ~bit;
    if (mPressedWidget != nullptr && (mPressedButtons & bit)) {
        Widget* widget = mPressedWidget;
        // With left and right held the mask is 3; releasing the right leaves 1, and the widget
        // stays pressed until the left goes up too.
        mPressedButtons &= ~bit;
        if (mPressedButtons == 0)
            mPressedWidget = nullptr;
        widget->mIsDown = false;
        const Point at = widget->GetAbsolutePosition();
        widget->MouseUp(x - at.mX, y - at.mY, clickCode);
    } else {
        mPressedButtons &= ~bit;
    }
    return true;
}

// Sends a MouseUp at the last known position for each bit in the mask: 5 gives the codes 1 and 3.
// Callers clear the press state first, so a handler finds no press left.
void WidgetManager::ReleaseButtons(Widget* widget, int mask)
{
    static const int kBits[3] = {1, 2, 4};
    static const int kCodes[3] = {1, -1, 3};
    for (int i = 0; i < 3; ++i) {
        if ((mask & kBits[i]) == 0)
            continue;
        widget->mIsDown = false;
        const Point at = widget->GetAbsolutePosition();
        widget->MouseUp(mLastMouseX - at.mX, mLastMouseY - at.mY, kCodes[i]);
    }
}

// mDownButtons is kept, as the buttons are still physically held. Their real release later finds
// no pressed widget and sends no second MouseUp.
void WidgetManager::ReleasePressedWidget()
{
    if (mPressedWidget == nullptr || mPressedButtons == 0)
        return;
    Widget* widget = mPressedWidget;
    const int mask = mPressedButtons;
    mPressedButtons = 0;
    mPressedWidget = nullptr;
    ReleaseButtons(widget, mask);
}

bool WidgetManager::MouseLeftWindow()
{
    mMouseInWindow = false;
    HoverLeaves();
    return true;
}

void WidgetManager::MouseWheel(int delta)
{
    if (mFocusWidget != nullptr)
        mFocusWidget->MouseWheel(delta);
}

bool WidgetManager::KeyDown(int key)
{
    // The table has 255 entries, so other key values are passed on without being recorded.
    if (key >= 0 && key < 255)
        mKeyDown[key] = 1;
    if (mFocusWidget != nullptr)
        mFocusWidget->KeyDown(key);
    return true;
}

bool WidgetManager::KeyUp(int key)
{
    if (key >= 0 && key < 255)
        mKeyDown[key] = 0;
    if (key == 9 && mKeyDown[17])
        return true;
    if (mFocusWidget != nullptr)
        mFocusWidget->KeyUp(key);
    return true;
}

bool WidgetManager::KeyChar(char ch)
{
    if (ch == 9 && mKeyDown[17])
        return true;
    if (mFocusWidget != nullptr)
        mFocusWidget->KeyChar(ch);
    return true;
}

void WidgetManager::SetFocus(Widget* widget)
{
    if (widget == mFocusWidget)
        return;
    Widget* old = mFocusWidget;
    mFocusWidget = nullptr;
    if (old != nullptr)
        old->LostFocus();
    if (widget != nullptr && widget->mManager == this) {
        // Set only for a widget of this manager; otherwise nothing has the focus. While the
        // application is inactive, GotFocus waits for AppGotFocus.
        mFocusWidget = widget;
        if (mAppHasFocus)
            widget->GotFocus();
    }
}

void WidgetManager::AppGotFocus()
{
    if (mAppHasFocus)
        return;
    mAppHasFocus = true;
    if (mFocusWidget != nullptr)
        mFocusWidget->GotFocus();
}

void WidgetManager::AppLostFocus()
{
    if (!mAppHasFocus)
        return;
    mDownButtons = 0;
    // The real releases may go to another application, so held keys are released here. Rising
    // order matters: key 9 is handled while the entry of key 17 is still intact. mFocusWidget is
    // kept for AppGotFocus.
    for (int key = 0; key < 255; ++key) {
        if (!mKeyDown[key])
            continue;
        mKeyDown[key] = 0;
        if (mFocusWidget != nullptr && !(key == 9 && mKeyDown[17]))
            mFocusWidget->KeyUp(key);
    }
    mAppHasFocus = false;
    if (mFocusWidget != nullptr)
        mFocusWidget->LostFocus();
}

void WidgetManager::SetBaseModal(Widget* widget, const FlagChange& change)
{
    mBaseModalWidget = widget;
    mBelowModalChange = change;
    if (change.mClearFlags & WidgetFlagMouseInput) {
        if (mHoverWidget != nullptr && IsDrawnBefore(mHoverWidget, widget))
            HoverLeaves();
        if (mPressedWidget != nullptr && IsDrawnBefore(mPressedWidget, widget)) {
            Widget* pressed = mPressedWidget;
            const int mask = mPressedButtons;
            mPressedWidget = nullptr;
            mPressedButtons = 0;
            ReleaseButtons(pressed, mask);
        }
    }
    if ((change.mClearFlags & WidgetFlagKeyboardInput) && mFocusWidget != nullptr &&
        IsDrawnBefore(mFocusWidget, widget)) {
        Widget* focus = mFocusWidget;
        mFocusWidget = nullptr;
        focus->LostFocus();
    }
}

void WidgetManager::PushBaseModal(Widget* widget, const FlagChange& change)
{
    // Saved before SetBaseModal, which overwrites the modal and its change and may clear the
    // focus.
    mModalStack.push_back(ModalStackEntry{widget, mBaseModalWidget, mFocusWidget, mBelowModalChange});
    SetBaseModal(widget, change);
}

void WidgetManager::PushBaseModalDefault(Widget* widget)
{
    PushBaseModal(widget, mDefaultBelowModalChange);
}

void WidgetManager::PopBaseModal(Widget* widget)
{
    if (mModalStack.empty() || mModalStack.back().mWidget != widget)
        return;
    // If B between A and C was forgotten, popping C finds no predecessor, goes on to B's entry and
    // so restores A. Focus returns only if no widget has taken it meanwhile.
    while (!mModalStack.empty()) {
        const ModalStackEntry entry = mModalStack.back();
        SetBaseModal(entry.mPreviousBaseModal, entry.mPreviousBelowModalChange);
        if (mFocusWidget == nullptr && entry.mPreviousFocus != nullptr)
            SetFocus(entry.mPreviousFocus);
        mModalStack.pop_back();
        // A predecessor removed meanwhile: restore the state from before it as well.
        if (entry.mPreviousBaseModal != nullptr || mModalStack.empty())
            break;
    }
}

void WidgetManager::ForgetInModalStack(Widget* node)
{
    for (ModalStackEntry& entry : mModalStack) {
        if (entry.mPreviousBaseModal == node)
            entry.mPreviousBaseModal = nullptr;
        if (entry.mPreviousFocus == node)
            entry.mPreviousFocus = nullptr;
    }
}

// Must run while the widget is still alive, because it gets its closing callbacks here.
void WidgetManager::ForgetWidget(Widget* widget)
{
    if (widget == mHoverWidget)
        HoverLeaves();
    if (widget == mPressedWidget) {
        const int mask = mPressedButtons;
        mPressedWidget = nullptr;
        mPressedButtons = 0;
        ReleaseButtons(widget, mask);
    }
    if (widget == mFocusWidget) {
        mFocusWidget = nullptr;
        widget->LostFocus();
    }
    if (widget == mBaseModalWidget)
        mBaseModalWidget = nullptr;
    // Entries are blanked, not erased, since DrawDeferredUpTo may be in the middle of the vector.
    for (DeferredDraw& draw : mDeferredDraws) {
        if (draw.mWidget == widget)
            draw.mWidget = nullptr;
    }
}

void WidgetManager::RecheckHover()
{
    if (mPressedWidget != nullptr) {
        if (mHoverWidget != nullptr &&
            FindWidgetAt(mLastMouseX, mLastMouseY, nullptr, nullptr) != mPressedWidget)
            HoverLeaves();
    } else if (mMouseInWindow) {
        TrackHover(mLastMouseX, mLastMouseY);
    }
}

} // namespace Vrim
