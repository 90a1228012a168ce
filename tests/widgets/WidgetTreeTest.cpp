/*
 * Checks the widget tree itself: the order of children, the spread of dirty marks, sizes and
 * colours, changes made during an update walk, deletion and Tab links. The tests build small trees
 * under a manager, act on them, and then read fields such as mChildren, mDirty and mFocusWidget. A
 * widget takes itself out of its parent and manager when it is destroyed, which lets locals,
 * fixture members and heap widgets be mixed.
 */
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"

using namespace Vrim;

namespace {

std::vector<std::string> Names(const WidgetContainer& c)
{
    std::vector<std::string> names;
    // The cast is unchecked, so the container's children must all be RecordingWidgets.
    for (Widget* w : c.mChildren)
        names.push_back(static_cast<RecordingWidget*>(w)->mName);
    return names;
}

struct Tree : ::testing::Test {
    WidgetManager manager{nullptr};
    // Declared after the manager and therefore destroyed before it; TearDown has taken them out of
    // the tree by then.
    RecordingWidget a{"a"}, b{"b"}, c{"c"}, d{"d"};
    void SetUp() override { manager.SetScreenMapping(Rect(0, 0, 800, 600), Rect(0, 0, 800, 600)); }
    void TearDown() override { manager.RemoveAllWidgets(false, true); }
};

} // namespace

TEST_F(Tree, ChildOrderFollowsZOrder)
{
    a.mZOrder = 0;
    b.mZOrder = 5;
    c.mZOrder = 5;
    d.mZOrder = 5;
    // Among equal z orders a new widget goes last, so b, c and d keep the order in which they were
    // added.
    manager.AddWidget(&a);
    manager.AddWidget(&b);
    manager.AddWidget(&c);
    manager.AddWidget(&d);
    EXPECT_EQ(Names(manager), (std::vector<std::string>{"a", "b", "c", "d"}));

    manager.SendToBack(&d); // never before a lower z order
    EXPECT_EQ(Names(manager), (std::vector<std::string>{"a", "d", "b", "c"}));
    manager.BringToFront(&a); // stays first: everything else is higher
    EXPECT_EQ(Names(manager), (std::vector<std::string>{"a", "d", "b", "c"}));
    // Within z order 5 the exact place can be chosen: c goes directly before d, and with the next
    // call directly after b.
    manager.PlaceBehind(&c, &d);
    EXPECT_EQ(Names(manager), (std::vector<std::string>{"a", "c", "d", "b"}));
    manager.PlaceInFrontOf(&c, &b);
    EXPECT_EQ(Names(manager), (std::vector<std::string>{"a", "d", "b", "c"}));

    manager.AddWidget(&a); // twice: one entry
    EXPECT_EQ(manager.mChildren.size(), 4u);
    RecordingWidget stranger("x");
    // A widget that is not in the container is ignored.
    manager.RemoveWidget(&stranger);
    EXPECT_EQ(manager.mChildren.size(), 4u);
}

TEST_F(Tree, DirtyMarkingClimbsAndSpreadsAtTheRoot)
{
    Place(a, 0, 0, 100, 100);
    Place(b, 50, 50, 100, 100);  // overlaps a, above it
    Place(c, 500, 500, 10, 10);  // apart
    manager.AddWidget(&a);
    manager.AddWidget(&b);
    manager.AddWidget(&c);
    RecordingWidget child("child");
    Place(child, 5, 5, 10, 10);
    a.AddWidget(&child);
    // Cleared by hand, so that marks found below can come only from the call under test.
    for (Widget* w : {static_cast<Widget*>(&a), static_cast<Widget*>(&b),
                      static_cast<Widget*>(&c), static_cast<Widget*>(&child)})
        w->mDirty = false;

    // The mark climbs from the child to a and spreads from there: b starts at 50,50 and so
    // overlaps a, which covers 0 to 99 both ways.
    child.MarkDirty();
    EXPECT_TRUE(child.mDirty);
    EXPECT_TRUE(a.mDirty);  // the top-level ancestor
    EXPECT_TRUE(b.mDirty);  // later overlapping sibling
    EXPECT_FALSE(c.mDirty);

    // Covered completely by an opaque sibling beneath: repainting b with its background
    // marks the cover and stops there.
    a.mDirty = b.mDirty = false;
    RecordingWidget cover("cover");
    Place(cover, 0, 0, 800, 600);
    manager.AddWidget(&cover);
    // A new widget is placed on top of its equals, so it has to be sent to the back to lie beneath
    // a and b.
    manager.SendToBack(&cover);
    cover.mDirty = false;
    b.MarkDirtyWithBackground();
    EXPECT_TRUE(b.mDirty);
    EXPECT_TRUE(a.mDirty);      // overlapping, beneath, not covering
    EXPECT_TRUE(cover.mDirty);  // the opaque cover
    manager.RemoveWidget(&cover);
}

TEST_F(Tree, TranslucentWidgetRepaintsWhatLiesBeneath)
{
    Place(a, 0, 0, 800, 600);
    Place(b, 100, 100, 50, 50);
    Place(c, 120, 120, 50, 50);
    b.mTranslucent = true;
    manager.AddWidget(&a);
    manager.AddWidget(&b);
    manager.AddWidget(&c);
    a.mDirty = b.mDirty = c.mDirty = false;
    // What lies under a translucent widget shows through, so a has to be painted again as well. c
    // overlaps b from above, in 120 to 149, and would otherwise be painted over.
    b.MarkDirty();
    EXPECT_TRUE(a.mDirty);
    EXPECT_TRUE(b.mDirty);
    EXPECT_TRUE(c.mDirty);
}

TEST_F(Tree, ResizeAndColorTable)
{
    Place(a, 1, 2, 30, 40);
    // -1 keeps the current width or height, so this call only moves the widget.
    a.Resize(5, 6, -1, -1);
    EXPECT_EQ(a.GetRect(), Rect(5, 6, 30, 40));
    manager.AddWidget(&a);
    a.mDirty = false;
    // The rectangle is unchanged, so no repaint is asked for.
    a.Resize(5, 6, 30, 40);
    EXPECT_FALSE(a.mDirty);

    // Reading an index that was not set gives opaque black.
    EXPECT_EQ(a.GetColor(3), Color(0, 0, 0, 255));
    a.SetColor(5, Color(1, 2, 3));
    // Setting index 5 extends the table to six entries and fills the gap with opaque black.
    // GetColorOr returns the caller's fallback for an index beyond the table.
    ASSERT_EQ(a.mColors.size(), 6u);
    EXPECT_EQ(a.mColors[0], Color(0, 0, 0, 255));
    EXPECT_EQ(a.GetColorOr(9, Color(9, 9, 9)), Color(9, 9, 9));

    // Zero still counts as one digit, which a loop that divides until nothing is left would miss.
    EXPECT_EQ(a.CountDigits(0), 1);
    EXPECT_EQ(a.CountDigits(9), 1);
    EXPECT_EQ(a.CountDigits(10), 2);
    EXPECT_EQ(a.CountDigits(123456), 6);
}

TEST_F(Tree, UpdateWalkSurvivesRemovalDuringTheWalk)
{
    std::vector<std::string> log;
    RecordingWidget s1("s1", &log), s2("s2", &log), s3("s3", &log);
    manager.AddWidget(&s1);
    manager.AddWidget(&s2);
    manager.AddWidget(&s3);
    // The widget removes itself from inside its own update. The walk's position has to survive
    // that, so that s3 still gets its one update.
    s2.mOnUpdate = [&] { manager.RemoveWidget(&s2); };
    manager.UpdateFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"s1:update", "s2:update", "s3:update"}));

    // A widget re-inserted behind the walk position during the walk is not updated twice.
    log.clear();
    s2.mOnUpdate = nullptr;
    // s2 has gone, so the list is s1, s3. Sending s3 to the back changes it to s3, s1 while the
    // walk stands on s3.
    s3.mOnUpdate = [&] { manager.SendToBack(&s3); };
    manager.UpdateFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"s1:update", "s3:update"}));
    manager.RemoveAllWidgets(false, false);
}

TEST_F(Tree, DeletedWidgetsLeaveNoDanglingReferences)
{
    auto* parent = new RecordingWidget("parent");
    auto* child = new RecordingWidget("child");
    Place(*parent, 0, 0, 100, 100);
    Place(*child, 10, 10, 20, 20);
    parent->AddWidget(child);
    manager.AddWidget(parent);
    child->mWantsFocus = true;
    // 15,15 is inside the child, which starts at 10,10. The move makes it the hovered widget, and
    // the press makes it both focused and pressed.
    manager.MouseMove(15, 15);
    manager.MouseDown(15, 15, 1);
    EXPECT_EQ(manager.mHoverWidget, child);
    EXPECT_EQ(manager.mFocusWidget, child);
    EXPECT_EQ(manager.mPressedWidget, child);

    // The destructor has to clear the manager's three pointers and the parent's list entry, or the
    // next event would use freed memory.
    delete child;
    EXPECT_EQ(manager.mHoverWidget, nullptr);
    EXPECT_EQ(manager.mFocusWidget, nullptr);
    EXPECT_EQ(manager.mPressedWidget, nullptr);
    EXPECT_TRUE(parent->mChildren.empty());

    auto* orphan = new RecordingWidget("orphan");
    parent->AddWidget(orphan);
    manager.RemoveWidget(parent);
    delete parent;                 // the container goes first
    EXPECT_EQ(orphan->mParent, nullptr);
    delete orphan;                 // and its child can still be deleted safely

    // The opposite order of destruction: the manager goes while its widget lives on, so both back
    // pointers must be reset.
    auto* late = new WidgetManager(nullptr);
    RecordingWidget survivor("survivor");
    late->AddWidget(&survivor);
    delete late;
    EXPECT_EQ(survivor.mManager, nullptr);
    EXPECT_EQ(survivor.mParent, nullptr);
    survivor.SetVisible(false); // would reach the deleted manager otherwise
}

TEST_F(Tree, TabMovesFocusAlongTheLinks)
{
    a.mWantsFocus = b.mWantsFocus = true;
    manager.AddWidget(&a);
    manager.AddWidget(&b);
    // The order of adding does not make Tab links; they are set here by hand, one for each
    // direction.
    a.mTabNext = &b;
    b.mTabPrev = &a;
    manager.SetFocus(&a);
    manager.KeyDown(9);
    EXPECT_EQ(manager.mFocusWidget, &b);
    manager.KeyUp(9);
    manager.KeyDown(9); // b has no tabNext: the focus stays
    EXPECT_EQ(manager.mFocusWidget, &b);
    manager.KeyUp(9);
    // With Shift, key 16, held down, Tab, key 9, follows mTabPrev and takes the focus from b back
    // to a.
    manager.KeyDown(16);
    manager.KeyDown(9);
    EXPECT_EQ(manager.mFocusWidget, &a);
}
