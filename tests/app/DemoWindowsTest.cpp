// The demo player's modal windows, driven through their own headless windows while a demo plays.
#include <functional>
#include <optional>

#include "app/DemoWindows.h"
#include "app/TestApp.h"
#include "graphics/SysFont.h"
#include "platform/SettingsStore.h"

namespace apptest {
namespace {

using namespace plat;

// Installs the open hook for one test.
class OpenHook {
public:
    // The hook is one static slot, so only one OpenHook may live at a time, and the destructor
    // empties the slot instead of restoring an earlier hook. The lambda holds this, so the object
    // has to stay where it was built. A new object per case starts the count at zero.
    explicit OpenHook(std::function<void(Vrim::DemoWindow&)> hook)
    {
        Vrim::DemoWindow::sOpenHook = [this, hook](Vrim::DemoWindow& window) {
            ++mOpened;
            hook(window);
        };
    }
    ~OpenHook() { Vrim::DemoWindow::sOpenHook = nullptr; }
    int mOpened = 0;
};

// Steps a window until it closes or the steps run out; true when it closed.
bool StepUntilClosed(Vrim::DemoWindow& window, int steps = 50)
{
    // The step budget keeps a window that stays open from hanging the test. The answer comes from
    // IsClosed(), so running out of steps yields false.
    while (steps-- > 0 && window.Step()) {
    }
    return window.IsClosed();
}

void Click(Window& window, int x, int y, int clicks = 1)
{
    window.Input().MouseMove(x, y);
    window.Input().MouseButtonEvent(MouseButton::Left, true, clicks, x, y);
    window.Input().MouseButtonEvent(MouseButton::Left, false, clicks, x, y);
}

// A double click is two full press and release pairs, the second carrying a click count of 2.
void DoubleClick(Window& window, int x, int y)
{
    Click(window, x, y, 1);
    Click(window, x, y, 2);
}

// Empties the queue and keeps just the message codes, in order, so a test can compare what was
// left waiting.
std::vector<uint32_t> Drain(Window& window)
{
    std::vector<uint32_t> messages;
    Message m;
    while (window.PollMessage(m))
        messages.push_back(m.message);
    return messages;
}

class DemoWindowsTest : public AppTest {
protected:
    // Brings up an app in the middle of a demo: update 1000 of 6000 at 10 ms each. The jump target
    // 1234 matches no marker and no typed time, so an unchanged target shows that nothing was
    // chosen.
    TestApp& InitPlayingApp()
    {
        TestApp& app = MakeApp();
        app.mRegKey = "DemoWindows";
        app.Init();
        // Has to come before mPlayingDemo is set, so that the value really reaches the settings.
        app.PutRegistryString("DemoJumpTime", "1:30");
        // The application's registry calls would now take their results from the stream.
        app.mPlayingDemo = true;
        app.mDemoStarted = true;
        app.mDemoLength = 6000;
        app.mUpdatePeriod = 10;
        app.mUpdateCount = 1000;
        app.mDemoJumpTarget = 1234;
        app.mDemoMarkers = {{"early", 500},
                            {"middle", 2400},
                            {"a rather long marker name that is wider than the list itself", 3000},
                            {"late", 5999}};
        // The player's keys come to the focused main window.
        app.Window()->BringToFront();
        // Discards whatever start-up and focusing queued, so a later Drain returns only what the
        // test itself caused.
        Drain(*app.Window());
        return app;
    }
    void TearDown() override
    {
        // The list box test makes no app, hence the null check. The flag is cleared first so that
        // the base teardown does not run with a demo still marked as playing.
        if (mApp)
            mApp->mPlayingDemo = false;
        AppTest::TearDown();
    }
    std::optional<std::string> StoredJumpTime()
    {
        // Reads the file through a second store, which proves that the value was written to disk
        // and is not merely held by the app. The key path ends in the mRegKey given in
        // InitPlayingApp.
        SettingsStore store(mFolder + "/settings.cfg", false);
        store.Load();
        return store.GetString("SOFTWARE\\DemoWindows", "DemoJumpTime");
    }
    // The stream's state: a registry call made by the windows would have given it up.
    void ExpectStreamUntouched(TestApp& app)
    {
        EXPECT_TRUE(app.mDemoStreamError.empty()) << app.mDemoStreamError;
        EXPECT_EQ(app.mDemoBuffer.GetReadBitPos(), 0);
    }
};

TEST_F(DemoWindowsTest, MarkerListChoosesTheDoubleClickedEntry)
{
    TestApp& app = InitPlayingApp();
    enum Action { kDoubleClickSecond, kDoubleClickBelowEntries, kSingleClickSecond, kCloseWindow };
    struct Case {
        char key;
        Action action;
        bool closedByAction;
        int32_t target;
    };
    // Row 1 of the list is the marker at 3000, which is entry 2 of mDemoMarkers, because "early"
    // at 500 lies behind update 1000 and is not listed. The window therefore has to map a row back
    // to its marker; using the row as a marker index would give 2400.
    const Case cases[] = {
        {'L', kDoubleClickSecond, true, 3000},
        {'l', kDoubleClickBelowEntries, false, 1234},
        {'l', kSingleClickSecond, false, 1234},
        {'l', kCloseWindow, true, 1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.action));
        // Reset for each case, since the first one leaves the target at 3000. The 40 ms in the
        // accumulator must be gone after the window closes.
        app.mDemoJumpTarget = 1234;
        app.mElapsedAccumulator = 40.0;
        bool closedByAction = false;
        // The hook runs while app.Send below is still handling the key, so everything it captures
        // by reference is alive and its results can be checked once Send returns.
        OpenHook hook([&](Vrim::DemoWindow& base) {
            auto& window = dynamic_cast<Vrim::DemoMarkerListWindow&>(base);
            Vrim::DemoListBox& list = window.GetList();
            EXPECT_EQ(window.GetWindow().Title(), "Marker List");
            // The times are what remains of the demo from the marker: (6000 - 2400) * 10 ms = 36 s
            // and (6000 - 3000) * 10 ms = 30 s, while 5999 leaves 10 ms, shown as zero.
            EXPECT_EQ(list.mItems, (std::vector<std::string>{
                                       "middle (00:00:36)",
                                       "a rather long marker name that is wider than the list "
                                       "itself (00:00:30)",
                                       "late (00:00:00)"}));
            EXPECT_EQ(list.GetRect(), Vrim::Rect(10, 10, window.ClientWidth() - 20,
                                                 window.ClientHeight() - 20));
            EXPECT_EQ(list.mHorizontalExtent, window.GetFont().GetStringWidth(list.mItems[1]));
            EXPECT_TRUE(list.HasHorizontalBar());
            EXPECT_FALSE(list.HasVerticalBar());

            const int itemHeight = list.GetItemHeight();
            const int x = 10 + Vrim::DemoListBox::kEdge + 20;
            // The middle of row 1: the list's inset of 10, its edge, one whole row and half of the
            // next. belowY skips three rows instead and lands where a fourth entry would be.
            const int secondY = 10 + Vrim::DemoListBox::kEdge + itemHeight + itemHeight / 2;
            const int belowY = 10 + Vrim::DemoListBox::kEdge + 3 * itemHeight + itemHeight / 2;
            switch (c.action) {
            case kDoubleClickSecond: DoubleClick(window.GetWindow(), x, secondY); break;
            case kDoubleClickBelowEntries: DoubleClick(window.GetWindow(), x, belowY); break;
            case kSingleClickSecond: Click(window.GetWindow(), x, secondY); break;
            case kCloseWindow: window.GetWindow().PushMessage(Message{WM_CLOSE, 0, 0}); break;
            }
            // The owner takes no input meanwhile; its other messages wait.
            app.Window()->PushMessage(Message{WM_KEYDOWN, 'A', 0});
            app.Window()->PushMessage(Message{WM_SIZE, SIZE_RESTORED, MakeLParam(800, 600)});
            app.Window()->PushMessage(Message{WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 5)});
            // Five seconds pass with the window open; the owner's time stamp must end up at the
            // new clock value, or the demo would race to catch up.
            mClock.Advance(5000);
            closedByAction = StepUntilClosed(window);
            if (c.action == kSingleClickSecond) {
                EXPECT_EQ(list.mSelection, 1);
            }
            // The close message is only queued here and is handled after the hook returns, which
            // lets Send finish for the cases whose action leaves the window open.
            if (!closedByAction)
                window.GetWindow().PushMessage(Message{WM_CLOSE, 0, 0});
        });
        app.Send(WM_CHAR, uint32_t(c.key));
        EXPECT_EQ(hook.mOpened, 1);
        EXPECT_EQ(closedByAction, c.closedByAction);
        EXPECT_EQ(app.mDemoJumpTarget, c.target);
        // The time spent in the window is not caught up.
        EXPECT_EQ(app.mLastTimeStamp, mClock.Milliseconds());
        EXPECT_EQ(app.mElapsedAccumulator, 0.0);
        EXPECT_EQ(Drain(*app.Window()), (std::vector<uint32_t>{WM_SIZE}));
    }
    ExpectStreamUntouched(app);
}

TEST_F(DemoWindowsTest, JumpDialogShowsStoresAndAppliesTheTime)
{
    TestApp& app = InitPlayingApp();
    enum Action { kTypeAndOk, kTypeAndEnter, kTypeAndCancel, kTypeAndEscape, kTypeAndClose };
    struct Case {
        char key;
        Action action;
        int32_t target;
        const char* stored;
    };
    // 0:10 left in 6000 updates of 10 ms: 6000 - 11000 / 10.
    const Case cases[] = {
        {'j', kTypeAndCancel, 1234, "1:30"}, {'J', kTypeAndEscape, 1234, "1:30"},
        {'j', kTypeAndClose, 1234, "1:30"},  {'j', kTypeAndOk, 4900, "0:10"},
        {'J', kTypeAndEnter, 6000 - 1000 / 10, "0"},
    };
    std::string shown = "1:30";
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.action));
        app.mDemoJumpTarget = 1234;
        OpenHook hook([&](Vrim::DemoWindow& base) {
            auto& window = dynamic_cast<Vrim::DemoJumpWindow&>(base);
            Vrim::EditWidget& edit = window.GetEdit();
            EXPECT_EQ(window.GetWindow().Title(), "Jump To Time");
            // The stored text, all of it selected: typing replaces it.
            EXPECT_EQ(edit.mText, shown);
            EXPECT_EQ(edit.mSelectionAnchor, 0);
            EXPECT_EQ(edit.mCursorPos, int(shown.size()));
            EXPECT_EQ(window.GetOkButton().mLabel, "Ok");
            EXPECT_EQ(window.GetCancelButton().mLabel, "Cancel");

            Window& w = window.GetWindow();
            w.Input().Text(c.action == kTypeAndEnter ? "0" : "0:10");
            // Clicks the middle of a button, so the test does not depend on the layout or the
            // font.
            auto centre = [&](Vrim::DialogButton& b) { Click(w, b.mX + b.mWidth / 2, b.mY + b.mHeight / 2); };
            switch (c.action) {
            case kTypeAndOk: centre(window.GetOkButton()); break;
            case kTypeAndCancel: centre(window.GetCancelButton()); break;
            case kTypeAndEnter: w.Input().Key(VK_RETURN, true); break;
            case kTypeAndEscape: w.Input().Key(VK_ESCAPE, true); break;
            case kTypeAndClose: w.PushMessage(Message{WM_CLOSE, 0, 0}); break;
            }
            EXPECT_TRUE(StepUntilClosed(window));
        });
        app.Send(WM_CHAR, uint32_t(c.key));
        EXPECT_EQ(hook.mOpened, 1);
        EXPECT_EQ(app.mDemoJumpTarget, c.target);
        EXPECT_EQ(StoredJumpTime(), std::optional<std::string>(c.stored));
        shown = c.stored;
    }
    ExpectStreamUntouched(app);
}

TEST_F(DemoWindowsTest, PlayerKeysActOnlyWhileADemoPlays)
{
    TestApp& app = InitPlayingApp();
    // Closes any window at once, so that one opened by mistake shows up in mOpened instead of
    // blocking the test.
    OpenHook hook([](Vrim::DemoWindow& window) { window.Close(); });
    app.SetMusicVolume(0.5);
    app.Send(WM_CHAR, 's');
    EXPECT_EQ(app.GetMusicVolume(), 0.0);
    app.Send(WM_CHAR, 'S');
    EXPECT_EQ(app.GetMusicVolume(), 0.5);

    app.mPlayingDemo = false;
    // Just one mute key is sent: with both 's' and 'S' a second toggle would undo the first and
    // the volume check would prove nothing.
    for (char key : {'j', 'J', 'l', 'L', 's'})
        app.Send(WM_CHAR, uint32_t(key));
    EXPECT_EQ(hook.mOpened, 0);
    EXPECT_EQ(app.GetMusicVolume(), 0.5);
}

TEST_F(DemoWindowsTest, ListScrollsByItsBarsAndKeys)
{
    Vrim::SysFont font("Tahoma", 8);
    Vrim::WidgetManager manager(nullptr);
    Vrim::DemoListBox list(1, nullptr);
    list.SetFont(&font);
    for (int i = 0; i < 30; ++i)
        list.AddString("entry " + std::to_string(i));
    const int itemHeight = list.GetItemHeight();
    // Sized from the measured row height, so exactly 10 of the 30 rows fit whatever the font's
    // metrics, and the last possible top row is 30 - 10 = 20.
    list.Resize(0, 0, 150, 2 * Vrim::DemoListBox::kEdge + 10 * itemHeight);
    manager.AddWidget(&list);
    manager.SetFocus(&list);
    ASSERT_TRUE(list.HasVerticalBar());
    ASSERT_FALSE(list.HasHorizontalBar());
    EXPECT_EQ(list.MaxTopIndex(), 20);

    const Vrim::Rect bar = list.VerticalBarArea();
    const int barX = bar.mX + bar.mWidth / 2;
    manager.MouseDown(barX, bar.mY + bar.mHeight - 2, 1); // the down arrow
    manager.MouseUp(barX, bar.mY + bar.mHeight - 2, 1);
    EXPECT_EQ(list.mTopIndex, 1);
    // Just above the arrow and below the thumb, which is still near the top. A click there moves
    // by a page of 10 rows, from 1 to 11.
    manager.MouseDown(barX, bar.mY + bar.mHeight - Vrim::DemoListBox::kBarSize - 2, 1); // the track
    manager.MouseUp(barX, bar.mY + bar.mHeight - Vrim::DemoListBox::kBarSize - 2, 1);
    EXPECT_EQ(list.mTopIndex, 11);
    // Only nine rows remain below top row 11, so this checks the clamp and not the size of a wheel
    // step.
    manager.MouseWheel(-5);
    EXPECT_EQ(list.mTopIndex, 20); // held at the end
    // The lines shown follow the scrolling.
    EXPECT_EQ(list.IndexAt(20, Vrim::DemoListBox::kEdge + itemHeight / 2), 20);

    manager.KeyDown(VK_HOME);
    EXPECT_EQ(list.mSelection, 0);
    EXPECT_EQ(list.mTopIndex, 0);
    // Selecting entry 29 scrolls just far enough to put it on the last visible row, which makes
    // the top row 20.
    manager.KeyDown(VK_END);
    EXPECT_EQ(list.mSelection, 29);
    EXPECT_EQ(list.mTopIndex, 20);
    // The list is declared after the manager and so is destroyed first; removing it keeps the
    // manager from holding a dangling pointer.
    manager.RemoveWidget(&list);
}

} // namespace
} // namespace apptest
