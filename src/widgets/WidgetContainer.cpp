/*
 * Keeps a z-ordered list of children and carries updates, drawing, repaint marks and manager
 * changes through the tree. Children are drawn in list order, so later ones lie on top. Dirty
 * marks climb through the parents to the root, which then spreads them to overlapping siblings.
 * Update walks share mWalkPosition and mListChanged with Unlink, so a child may remove itself
 * while being updated. Children are not owned: they are deleted just when RemoveAllWidgets is
 * asked to.
 */
#include "widgets/WidgetContainer.h"

#include <algorithm>

#include "graphics/Graphics.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

namespace Vrim {

WidgetContainer::~WidgetContainer()
{
    // The children outlive this container, so they must not keep a pointer to it.
    for (Widget* child : mChildren) {
        if (child->mParent == this)
            child->mParent = nullptr;
    }
}

Rect WidgetContainer::GetRect() const { return Rect(mX, mY, mWidth, mHeight); }

// Both rectangles must be in the same parent's coordinates. Touching edges don't count: one ending
// at 10 and one starting at 10 don't overlap.
bool WidgetContainer::Overlaps(const WidgetContainer* other) const
{
    Rect a = GetRect();
    Rect b = other->GetRect();
    return !(b.mX + b.mWidth <= a.mX || b.mY + b.mHeight <= a.mY || b.mX >= a.mX + a.mWidth ||
             b.mY >= a.mY + a.mHeight);
}

// Inserts as near to preferred as the z order allows, keeping mChildren sorted from low to high.
// With z orders 0, 1, 1, 2 and a new widget of 1, starting at the end puts it after the second 1,
// and starting at the beginning puts it before the first.
void WidgetContainer::InsertOrdered(Widget* widget, ChildList::iterator preferred)
{
    const int32_t z = widget->mZOrder;
    auto it = preferred;
    while (it != mChildren.end() && (*it)->mZOrder < z)
        ++it;
    if (it == mChildren.end() || ((*it)->mZOrder > z && it != mChildren.begin())) {
        // Back to the last child of lower or equal z order; insert after it.
        while (it != mChildren.begin()) {
            auto prev = std::prev(it);
            if ((*prev)->mZOrder <= z)
                break;
            it = prev;
        }
        mChildren.insert(it, widget);
        return;
    }
    mChildren.insert(it, widget);
}

WidgetContainer::ChildList::iterator WidgetContainer::Unlink(ChildList::iterator it)
{
    // The walk stands on the child being removed, so it moves on before the erase invalidates its
    // iterator. The flag tells WalkChildren not to advance a second time.
    if (it == mWalkPosition) {
        mWalkPosition = std::next(it);
        mListChanged = true;
    }
    return mChildren.erase(it);
}

void WidgetContainer::AddWidget(Widget* widget)
{
    if (widget == nullptr || ContainsWidget(widget))
        return;
    InsertOrdered(widget, mChildren.end());
    // Both links are set before the calls below, which climb through mParent and use mManager.
    widget->mManager = mManager;
    widget->mParent = this;
    if (mManager != nullptr) {
        widget->AttachToManager(mManager);
        widget->MarkDirtyWithBackground();
        mManager->RecheckHover();
    }
    MarkDirty();
}

// Works from the leaves up. The manager pointer is cleared last because the steps before it still
// need the node attached.
void WidgetContainer::DetachSubtree(Widget* node)
{
    for (Widget* child : node->mChildren)
        DetachSubtree(child);
    WidgetManager* manager = node->mManager;
    if (manager == nullptr)
        return;
    manager->ForgetWidget(node);
    manager->ForgetInModalStack(node);
    node->DetachFromManager(manager);
    // Passing the node as its own child sends the mark up through its parent, so mParent must
    // still be set; RemoveWidget clears it afterwards.
    node->MarkChildDirtyWithBackground(node);
    node->mManager = nullptr;
}

// Does nothing for a widget that isn't a direct child. The removed widget is not deleted.
void WidgetContainer::RemoveWidget(Widget* widget)
{
    if (Find(widget) == mChildren.end())
        return;
    DetachSubtree(widget);
    widget->mParent = nullptr;
    // Looked up again: the detach calls out to widgets, which may change the list.
    auto it = Find(widget);
    if (it != mChildren.end())
        Unlink(it);
}

bool WidgetContainer::ContainsWidget(Widget* widget) const
{
    return std::find(mChildren.begin(), mChildren.end(), widget) != mChildren.end();
}

void WidgetContainer::RemoveAllWidgets(bool deleteWidgets, bool recursive)
{
    while (!mChildren.empty()) {
        Widget* child = mChildren.front();
        RemoveWidget(child);
        // Has to happen before the delete. Without recursive, deeper descendants aren't deleted
        // here, even when the child is.
        if (recursive)
            child->RemoveAllWidgets(deleteWidgets, recursive);
        if (deleteWidgets)
            delete child;
    }
}

namespace {
// 1: a met first, -1: b met first, 0: neither.
int FindFirst(const WidgetContainer* node, const Widget* a, const Widget* b)
{
    for (Widget* child : node->mChildren) {
        if (child == a)
            return 1;
        if (child == b)
            return -1;
        int found = FindFirst(child, a, b);
        if (found != 0)
            return found;
    }
    return 0;
}
} // namespace

// Searches depth first with parents before their children, the order in which DrawTree paints. The
// result is also false when neither widget is found.
bool WidgetContainer::IsDrawnBefore(Widget* a, Widget* b) { return FindFirst(this, a, b) == 1; }

void WidgetContainer::MarkTreeDirty()
{
    MarkDirty();
    for (Widget* child : mChildren) {
        // Set ahead of the recursive call, so the child's own MarkDirty stops at once in
        // MarkChildDirty instead of climbing to the root again.
        child->mDirty = true;
        child->MarkTreeDirty();
    }
}

WidgetContainer::ChildList::iterator WidgetContainer::Find(const Widget* widget)
{
    auto it = mChildren.begin();
    while (it != mChildren.end() && *it != widget)
        ++it;
    return it;
}

// Takes a function instead of an iterator because the position must be looked up after Unlink; one
// found earlier could be the erased element.
template <typename Preferred> void WidgetContainer::Reinsert(Widget* widget, Preferred preferred)
{
    auto it = Find(widget);
    if (it == mChildren.end())
        return;
    Unlink(it);
    InsertOrdered(widget, preferred());
    widget->ZOrderChanged();
}

// Moves within the widget's own z order: with 0, 0, 5, a child of order 0 ends up just before the
// 5.
void WidgetContainer::BringToFront(Widget* widget)
{
    Reinsert(widget, [this] { return mChildren.end(); });
}

void WidgetContainer::SendToBack(Widget* widget)
{
    Reinsert(widget, [this] { return mChildren.begin(); });
}

void WidgetContainer::PlaceBehind(Widget* widget, Widget* ref)
{
    Reinsert(widget, [this, ref] { return Find(ref); });
}

void WidgetContainer::PlaceInFrontOf(Widget* widget, Widget* ref)
{
    Reinsert(widget, [this, ref] {
        // A missing ref yields the end, which InsertOrdered treats like BringToFront.
        auto pos = Find(ref);
        return pos == mChildren.end() ? pos : std::next(pos);
    });
}

// Adds up the offsets including the root's own: a child at (10, 5) in a root at (100, 50) gives
// (110, 55).
Point WidgetContainer::GetAbsolutePosition() const
{
    if (mParent == nullptr)
        return Point{mX, mY};
    Point p = mParent->GetAbsolutePosition();
    return Point{p.mX + mX, p.mY + mY};
}

void WidgetContainer::MarkChildDirty(Widget* child)
{
    // Ends the recursion as well: overlapping siblings mark one another, and one that is already
    // dirty is not visited again.
    if (child->mDirty)
        return;
    MarkDirty();
    child->mDirty = true;
    if (mParent != nullptr)
        return;
    // What lies behind a translucent child shows through, so it needs repainting too.
    if (child->mTranslucent) {
        MarkChildDirtyWithBackground(child);
        return;
    }
    // Only the root spreads: later siblings drawn over the child are repainted too.
    auto it = Find(child);
    if (it == mChildren.end())
        return;
    for (++it; it != mChildren.end(); ++it) {
        Widget* sibling = *it;
        if (sibling->mVisible && sibling->Overlaps(child))
            MarkChildDirty(sibling);
    }
}

void WidgetContainer::MarkDirty()
{
    // The cast holds because AddWidget takes a Widget and sets mParent on it.
    if (mParent != nullptr)
        mParent->MarkChildDirty(static_cast<Widget*>(this));
    else
        mDirty = true;
}

void WidgetContainer::MarkChildDirtyWithBackground(Widget* child)
{
    MarkDirtyWithBackground();
    child->mDirty = true;
    if (mParent != nullptr)
        return;

    auto self = Find(child);
    if (self == mChildren.end())
        return;

    // Beneath: down to the first opaque sibling that covers the child completely.
    Rect area = child->GetRect().Intersection(Rect(0, 0, mWidth, mHeight));
    for (auto it = self; it != mChildren.begin();) {
        --it;
        Widget* sibling = *it;
        if (!sibling->mVisible)
            continue;
        // Two opposite corners suffice for a rectangle: an area at (10, 10) of size 20 by 20 is
        // tested at (10, 10) and (29, 29). Nothing below such a sibling can show, so the search
        // stops.
        if (!sibling->mHasTransparencies && !sibling->mTranslucent &&
            sibling->Contains(area.mX, area.mY) &&
            sibling->Contains(area.mX + area.mWidth - 1, area.mY + area.mHeight - 1)) {
            sibling->MarkDirty();
            break;
        }
        if (sibling->Overlaps(child))
            MarkChildDirty(sibling);
    }
    // Above: everything that overlaps.
    for (auto it = self; it != mChildren.end(); ++it) {
        Widget* sibling = *it;
        if (sibling->mVisible && sibling->Overlaps(child))
            MarkChildDirty(sibling);
    }
}

void WidgetContainer::MarkDirtyWithBackground()
{
    if (mParent != nullptr)
        mParent->MarkChildDirtyWithBackground(static_cast<Widget*>(this));
    else
        mDirty = true;
}

// Covers the descendants; the caller must have set this node's own mManager, as AddWidget does.
void WidgetContainer::AttachToManager(WidgetManager* manager)
{
    for (Widget* child : mChildren) {
        child->mManager = manager;
        child->AttachToManager(manager);
    }
    MarkDirty();
}

void WidgetContainer::DetachFromManager(WidgetManager* manager)
{
    for (Widget* child : mChildren) {
        // After DetachSubtree has handled the children, this names them to the manager again, so
        // ForgetWidget must accept repeated calls.
        manager->ForgetWidget(child);
        child->DetachFromManager(manager);
        child->mManager = nullptr;
    }
    if (manager->mPopupWidget == this)
        manager->mPopupWidget = nullptr;
}

void WidgetContainer::Update() { ++mUpdateCount; }

template <typename Step> void WidgetContainer::WalkChildren(FlagState& state, Step step)
{
    for (mWalkPosition = mChildren.begin(); mWalkPosition != mChildren.end();) {
        mListChanged = false;
        Widget* child = *mWalkPosition;
        // The mark stays set after this subtree, so nodes visited later count as above the modal
        // widget too. mManager is tested for each child because a step may detach this container.
        if (mManager != nullptr && child == mManager->mBaseModalWidget)
            state.mAboveModal = true;
        step(child);
        if (!mListChanged)
            ++mWalkPosition;
    }
    // A nested walk over the same container leaves mWalkPosition at the end; with the flag set,
    // the outer walk doesn't step past it.
    mListChanged = true;
}

void WidgetContainer::UpdateTree(FlagState& state)
{
    // Flag changes apply to this node and its descendants, so the old values are put back before
    // siblings are visited.
    const int32_t above = state.mAboveFlags;
    const int32_t below = state.mBelowFlags;
    state.mAboveFlags = mFlagChange.Apply(above);
    state.mBelowFlags = mFlagChange.Apply(below);
    const int32_t flags = state.Current();

    if (flags & WidgetFlagRepaintEachUpdate)
        MarkDirty();
    if (mManager != nullptr) {
        // Comparing counts lets Update run once per manager update, even if the tree is walked
        // again.
        if ((flags & WidgetFlagUpdate) && mLastManagerUpdate != mManager->mUpdateCount) {
            mLastManagerUpdate = mManager->mUpdateCount;
            Update();
        }
        WalkChildren(state, [&state](Widget* child) { child->UpdateTree(state); });
    }
    state.mAboveFlags = above;
    state.mBelowFlags = below;
}

void WidgetContainer::UpdateTreePartial(FlagState& state, float fraction)
{
    const int32_t above = state.mAboveFlags;
    const int32_t below = state.mBelowFlags;
    state.mAboveFlags = mFlagChange.Apply(above);
    state.mBelowFlags = mFlagChange.Apply(below);

    // Unlike UpdateTree, this has no once-per-update guard, so each call passes its fraction on.
    if (state.Current() & WidgetFlagUpdate)
        UpdatePartial(fraction);
    WalkChildren(state,
                 [&state, fraction](Widget* child) { child->UpdateTreePartial(state, fraction); });
    state.mAboveFlags = above;
    state.mBelowFlags = below;
}

void WidgetContainer::DrawTree(FlagState& state, Graphics* g)
{
    // Deferred drawing waiting for lower layers has to be painted before this node, or it would
    // cover it.
    if (mManager != nullptr && mDrawLayer > mManager->mLowestDeferredLayer)
        mManager->DrawDeferredUpTo(mDrawLayer);

    const int32_t above = state.mAboveFlags;
    const int32_t below = state.mBelowFlags;
    state.mAboveFlags = mFlagChange.Apply(above);
    state.mBelowFlags = mFlagChange.Apply(below);
    const int32_t flags = state.Current();

    if (mClipChildren && (flags & WidgetFlagClip))
        g->IntersectClip(0, 0, mWidth, mHeight);

    if (mChildren.empty()) {
        if (flags & WidgetFlagDraw)
            Draw(g);
    } else {
        if (flags & WidgetFlagDraw) {
            // Keeps changes that Draw makes to the graphics state away from the children.
            g->PushState();
            Draw(g);
            g->PopState();
        }
        for (auto it = mChildren.begin(); it != mChildren.end();) {
            // Advances before drawing, so the loop no longer depends on this child's place in the
            // list.
            Widget* child = *it++;
            if (!child->mVisible)
                continue;
            if (mManager != nullptr && child == mManager->mBaseModalWidget)
                state.mAboveModal = true;
            // A copy per child keeps its translation and clip from reaching the next sibling.
            Graphics copy(*g);
            copy.Translate(child->mX, child->mY);
            child->DrawTree(state, &copy);
            child->mDirty = false;
        }
    }
    state.mAboveFlags = above;
    state.mBelowFlags = below;
}

void WidgetContainer::BroadcastSystemChange()
{
    SystemChanged();
    for (Widget* child : mChildren)
        child->BroadcastSystemChange();
}

} // namespace Vrim
