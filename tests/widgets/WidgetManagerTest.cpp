/*
 * Checks how a WidgetManager maps coordinates, routes mouse and key input, handles popups and
 * modal windows, and orders drawing. Input goes in through the manager's calls, and the calls that
 * reach the recording widgets come out in one shared log, so the order between widgets can be
 * compared as well. The tests clear that log just before the step they examine, since earlier
 * steps write to it too. State such as the pressed or focused widget is read from the manager's
 * own fields.
 */
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "graphics/MemoryImage.h"

using namespace Vrim;

namespace {

struct Manager : ::testing::Test {
    std::vector<std::string> log;
    WidgetManager manager{nullptr};
    void SetUp() override { manager.SetScreenMapping(Rect(0, 0, 800, 600), Rect(0, 0, 800, 600)); }
    void TearDown() override { manager.RemoveAllWidgets(false, true); }
    // Looks for a complete entry at whatever position; tests that depend on the order compare the
    // whole log instead.
    bool Logged(const std::string& entry) const
    {
        return std::find(log.begin(), log.end(), entry) != log.end();
    }
};

} // namespace

TEST_F(Manager, WindowToScreenMapping)
{
    manager.SetScreenMapping(Rect(0, 0, 800, 600), Rect(0, 0, 1600, 1200));
    // The window is twice the size of the screen, so 799 becomes 399.5 and 599 becomes 299.5; both
    // fractions are cut off.
    int x = 799, y = 599;
    manager.WindowToScreen(x, y);
    EXPECT_EQ(x, 399);
    EXPECT_EQ(y, 299);
    EXPECT_EQ(manager.mWidth, 800);

    // A window of size zero gives no scale to divide by, so only the offset of 40 is added. The
    // manager's width counts that offset on both sides: 800 + 2 * 40 = 880.
    manager.SetScreenMapping(Rect(40, 0, 800, 600), Rect(0, 0, 0, 0)); // minimised window
    x = 10;
    y = 20;
    manager.WindowToScreen(x, y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(manager.mWidth, 880);
}

TEST_F(Manager, DragOffAndBackOntoAPressedWidget)
{
    RecordingWidget button("button", &log);
    Place(button, 100, 100, 50, 20);
    manager.AddWidget(&button);
    manager.MouseMove(110, 110);
    manager.MouseDown(110, 110, 1);
    EXPECT_TRUE(button.mIsDown);
    EXPECT_TRUE(Logged("button:down 10,10 b0 c1"));

    log.clear();
    // A pressed widget goes on receiving drags when the pointer is outside it, in its own
    // coordinates: 300 - 100 = 200. The drag is delivered before the leave, and on the way back
    // before the enter.
    manager.MouseMove(300, 300);
    EXPECT_FALSE(button.mIsOver);
    EXPECT_TRUE(button.mIsDown);
    EXPECT_EQ(log, (std::vector<std::string>{"button:drag 200,200", "button:leave"}));

    log.clear();
    manager.MouseMove(120, 105);
    EXPECT_TRUE(button.mIsOver);
    EXPECT_EQ(log, (std::vector<std::string>{"button:drag 20,5", "button:enter"}));

    manager.MouseMove(300, 300);
    log.clear();
    // The leave was already sent by the move, so the release adds just the up entry, and the
    // manager lets go of the widget.
    manager.MouseUp(300, 300, 1);
    EXPECT_FALSE(button.mIsOver);
    EXPECT_FALSE(button.mIsDown);
    EXPECT_EQ(log, (std::vector<std::string>{"button:up 200,200 b0"}));
    EXPECT_EQ(manager.mPressedWidget, nullptr);
}

TEST_F(Manager, SecondButtonGoesToThePressedWidget)
{
    RecordingWidget left("left", &log), right("right", &log);
    Place(left, 0, 0, 100, 100);
    Place(right, 200, 0, 100, 100);
    manager.AddWidget(&left);
    manager.AddWidget(&right);
    manager.MouseDown(10, 10, 1);
    // The sign selects the button and the size gives the click count, so -2 arrives as b1 c2. It
    // goes to the widget already pressed, whose origin of 0,0 leaves x at 250.
    manager.MouseDown(250, 10, -2); // right double click, over the other widget
    EXPECT_TRUE(Logged("left:down 250,10 b1 c2"));
    // Releasing the left button does not end the capture while the right one is down; the second
    // release does.
    manager.MouseUp(250, 10, 1);
    EXPECT_EQ(manager.mPressedWidget, &left);
    manager.MouseUp(250, 10, -1);
    EXPECT_EQ(manager.mPressedWidget, nullptr);
    EXPECT_FALSE(manager.IsLeftButtonDown());
    EXPECT_FALSE(manager.IsRightButtonDown());
}

TEST_F(Manager, NestedWidgetsGetTheirOwnCoordinates)
{
    RecordingWidget panel("panel", &log), field("field", &log);
    Place(panel, 100, 100, 300, 200);
    Place(field, 20, 30, 100, 20);
    panel.AddWidget(&field);
    manager.AddWidget(&panel);
    // Both origins are subtracted: 125 - 100 - 20 = 5 and 135 - 100 - 30 = 5.
    manager.MouseDown(125, 135, 1);
    manager.MouseUp(130, 136, 1);
    EXPECT_TRUE(Logged("field:down 5,5 b0 c1"));
    EXPECT_TRUE(Logged("field:up 10,6 b0"));
}

TEST_F(Manager, PressOutsideAPopupRemovesItFirst)
{
    RecordingWidget back("back", &log), popup("popup", &log);
    Place(back, 0, 0, 800, 600);
    Place(popup, 100, 100, 50, 50);
    manager.AddWidget(&back);
    manager.AddWidget(&popup);
    manager.mPopupWidget = &popup;
    // x 120 is within the popup's columns, but y 300 is well below it. The same press removes the
    // popup and still goes on to the widget behind.
    manager.MouseDown(120, 300, 1);
    EXPECT_FALSE(manager.ContainsWidget(&popup));
    EXPECT_EQ(manager.mPopupWidget, nullptr);
    EXPECT_EQ(manager.mPressedWidget, &back);
}

TEST_F(Manager, ModalPushReleasesAndPopRestores)
{
    RecordingWidget below("below", &log), window("window", &log), second("second", &log);
    Place(below, 0, 0, 800, 600);
    Place(window, 200, 200, 100, 100);
    Place(second, 250, 250, 100, 100);
    below.mWantsFocus = true;
    manager.AddWidget(&below);
    // This leaves the widget hovered, pressed and focused, the three states that the modal push
    // has to take away.
    manager.MouseDown(10, 10, 1);
    EXPECT_EQ(manager.mFocusWidget, &below);

    manager.AddWidget(&window);
    log.clear();
    // The release is sent at the last pointer position, 10,10, even though the mouse button is
    // physically still down.
    manager.PushBaseModalDefault(&window);
    EXPECT_TRUE(Logged("below:up 10,10 b0"));
    EXPECT_TRUE(Logged("below:leave"));
    EXPECT_TRUE(Logged("below:lostfocus"));
    EXPECT_EQ(manager.mPressedWidget, nullptr);
    // Beneath the modal window nothing takes the mouse.
    EXPECT_EQ(manager.FindWidgetAt(10, 10, nullptr, nullptr), nullptr);
    EXPECT_EQ(manager.FindWidgetAt(210, 210, nullptr, nullptr), &window);

    // A second window on top, then the first goes away before the second is popped.
    manager.AddWidget(&second);
    manager.PushBaseModalDefault(&second);
    // The first window is still recorded beneath the second one. Once it is removed, the pop must
    // not bring it back, so the manager returns to the state before either push, with the focus on
    // the widget below.
    manager.RemoveWidget(&window);
    manager.PopBaseModal(&second);
    EXPECT_EQ(manager.mBaseModalWidget, nullptr);
    EXPECT_TRUE(manager.mModalStack.empty());
    EXPECT_EQ(manager.mFocusWidget, &below);
    EXPECT_EQ(manager.FindWidgetAt(10, 10, nullptr, nullptr), &below);
}

TEST_F(Manager, DeactivationReleasesKeysToTheFocus)
{
    RecordingWidget focus("focus", &log);
    manager.AddWidget(&focus);
    manager.SetFocus(&focus);
    manager.KeyDown(65);
    manager.KeyDown(17);
    log.clear();
    // Held keys are released in order of key code, 17 before 65, not in the order they were
    // pressed. The releases come before the focus loss, so the widget still gets them.
    manager.AppLostFocus();
    EXPECT_EQ(log, (std::vector<std::string>{"focus:keyup 17", "focus:keyup 65", "focus:lostfocus"}));
    log.clear();
    manager.AppGotFocus();
    EXPECT_EQ(log, (std::vector<std::string>{"focus:gotfocus"}));
    EXPECT_EQ(manager.mFocusWidget, &focus);

    // Ctrl+Tab is not delivered as a character or a key release.
    log.clear();
    manager.KeyDown(17);
    manager.KeyChar(9);
    manager.KeyUp(9);
    EXPECT_EQ(log, (std::vector<std::string>{"focus:keydown 17"}));
}

TEST_F(Manager, DrawsOnlyDirtyTopLevelWidgetsAndDeferredLayersInOrder)
{
    MemoryImage screen;
    screen.Create(800, 600);
    manager.mScreenImage = &screen;

    // Asks for a deferred draw from inside its own Draw; a negative request asks for none.
    struct Layered : RecordingWidget {
        using RecordingWidget::RecordingWidget;
        int mRequest = -1;
        void Draw(Graphics* g) override
        {
            RecordingWidget::Draw(g);
            if (mRequest >= 0)
                RequestDeferredDraw(mRequest);
        }
    };
    Layered first("first", &log), high("high", &log), last("last", &log);
    first.mRequest = 5;
    high.mDrawLayer = 6;
    for (Layered* w : {&first, &high, &last}) {
        Place(*w, 0, 0, 10, 10);
        manager.AddWidget(w);
    }
    // Newly added widgets are dirty, so this first call paints the three of them. The request for
    // layer 5 is served before the widget on layer 6 is drawn, which puts the deferred call ahead
    // of high.
    EXPECT_TRUE(manager.DrawScreen());
    EXPECT_EQ(log, (std::vector<std::string>{"first:draw", "first:deferred", "high:draw", "last:draw"}));

    log.clear();
    // With no widget on a higher layer left, the request for layer 7 waits until the others have
    // been drawn. The dirty flags are set by hand because the previous call cleared them.
    high.mDrawLayer = 0;
    first.mRequest = 7;
    first.mDirty = high.mDirty = last.mDirty = true;
    manager.DrawScreen();
    EXPECT_EQ(log, (std::vector<std::string>{"first:draw", "high:draw", "last:draw", "first:deferred"}));

    log.clear();
    manager.mDirty = true; // the manager's own flag alone draws nothing
    EXPECT_FALSE(manager.DrawScreen());
    EXPECT_TRUE(log.empty());
}
