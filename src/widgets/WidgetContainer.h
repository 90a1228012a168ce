#pragma once
#include <cstdint>
#include <list>

#include "graphics/Rect.h"

namespace Vrim {

class Graphics;
class Widget;
class WidgetManager;

enum WidgetFlag : int32_t {
    WidgetFlagUpdate = 1,
    WidgetFlagRepaintEachUpdate = 2,
    WidgetFlagDraw = 4,
    WidgetFlagClip = 8,
    WidgetFlagMouseInput = 16,
    WidgetFlagKeyboardInput = 32,
};

// A node's own change to the flag words, applied to it and its subtree.
struct FlagChange {
    int32_t mSetFlags = 0;
    int32_t mClearFlags = 0;

    int32_t Apply(int32_t flags) const { return (flags | mSetFlags) & ~mClearFlags; }
};

// Carried down the tree by the update and draw walks.
struct FlagState {
    int32_t mAboveFlags = 0;
    int32_t mBelowFlags = 0;
    bool mAboveModal = false;

    int32_t Current() const { return mAboveModal ? mAboveFlags : mBelowFlags; }
};

struct Point {
    int32_t mX = 0;
    int32_t mY = 0;
};

// Child list, geometry, dirty marking, z order and the walks; shared by widgets and the manager.
class WidgetContainer {
public:
    WidgetContainer() = default;
    WidgetContainer(const WidgetContainer&) = delete;
    WidgetContainer& operator=(const WidgetContainer&) = delete;
    // Children are neither removed nor deleted, but no child keeps pointing at this container.
    virtual ~WidgetContainer();

    virtual Rect GetRect() const;
    virtual bool Overlaps(const WidgetContainer* other) const;
    virtual void AddWidget(Widget* widget);
    virtual void RemoveWidget(Widget* widget);
    virtual bool ContainsWidget(Widget* widget) const;
    virtual void ForgetWidget(Widget* /*widget*/) {}
    virtual void RemoveAllWidgets(bool deleteWidgets, bool recursive);
    virtual void SetFocus(Widget* /*widget*/) {}
    virtual bool IsDrawnBefore(Widget* a, Widget* b);
    virtual void MarkTreeDirty();
    virtual void BringToFront(Widget* widget);
    virtual void SendToBack(Widget* widget);
    virtual void PlaceBehind(Widget* widget, Widget* ref);
    virtual void PlaceInFrontOf(Widget* widget, Widget* ref);
    virtual Point GetAbsolutePosition() const;
    virtual void MarkChildDirty(Widget* child);
    virtual void MarkDirty();
    virtual void MarkChildDirtyWithBackground(Widget* child);
    virtual void MarkDirtyWithBackground();
    virtual void AttachToManager(WidgetManager* manager);
    virtual void DetachFromManager(WidgetManager* manager);
    virtual void Update();
    virtual void UpdateTree(FlagState& state);
    virtual void UpdatePartial(float /*fraction*/) {}
    virtual void UpdateTreePartial(FlagState& state, float fraction);
    virtual void Draw(Graphics* /*g*/) {}
    virtual void DrawTree(FlagState& state, Graphics* g);
    virtual void BroadcastSystemChange();
    virtual void SystemChanged() {}
    virtual void ZOrderChanged() {}

    using ChildList = std::list<Widget*>;

    ChildList mChildren; // sorted by z order, lowest first
    WidgetManager* mManager = nullptr;
    WidgetContainer* mParent = nullptr;
    bool mListChanged = false;
    ChildList::iterator mWalkPosition = mChildren.end();
    int32_t mLastManagerUpdate = 0;
    int32_t mUpdateCount = 0;
    bool mDirty = false;
    int32_t mX = 0;
    int32_t mY = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    bool mTranslucent = false;
    bool mClipChildren = true;
    FlagChange mFlagChange;
    int32_t mDrawLayer = 0;
    int32_t mZOrder = 0;

protected:
    // Inserts under the child-order rule, starting from the preferred position.
    void InsertOrdered(Widget* widget, ChildList::iterator preferred);
    // Unlinks a child, moving a walk that is visiting it on to the next child.
    ChildList::iterator Unlink(ChildList::iterator it);
    ChildList::iterator Find(const Widget* widget);
    // Unlinks a child and inserts it again at the position the callable names.
    template <typename Preferred> void Reinsert(Widget* widget, Preferred preferred);
    void DetachSubtree(Widget* node);
    template <typename Step> void WalkChildren(FlagState& state, Step step);
};

} // namespace Vrim
