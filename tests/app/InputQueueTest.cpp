// The window procedure and the input queue: what is queued and merged, one message per pass to
// the widget manager, focus and muting, screen-mode keys, mouse scaling and capture.
#include "app/TestApp.h"

namespace apptest {
namespace {

using namespace plat;
using InputQueueTest = AppTest;

TEST_F(InputQueueTest, OneQueuedMessageReachesTheWidgetManagerPerPass)
{
    TestApp& app = InitApp();
    app.Step();
    app.mManager->mInput.clear();
    app.Window()->PushMessage(Message{WM_KEYDOWN, 'A', 0});
    app.Window()->PushMessage(Message{WM_CHAR, 'a', 0});
    app.Window()->PushMessage(Message{WM_KEYUP, 'A', 0});
    // The wheel distance travels in the high word, 120 to a notch, so -240 arrives as "wheel -2".
    app.Window()->PushMessage(Message{WM_MOUSEWHEEL, MakeWParam(0, -240), 0});
    const Log expected = {"down 65", "char a", "up 65", "wheel -2"};
    int updatesWhileQueued = -1;
    // The limit of 20 passes turns a lost message into a failed comparison instead of an endless
    // loop.
    for (int pass = 0; pass < 20 && app.mManager->mInput.size() < expected.size(); ++pass) {
        const size_t before = app.mManager->mInput.size();
        app.Step();
        EXPECT_LE(app.mManager->mInput.size(), before + 1);
        // Noted while the later messages are still waiting. If a tick ran between two of them, the
        // count at the end would be higher than this one.
        if (before == 1)
            updatesWhileQueued = app.mUpdateCount;
    }
    EXPECT_EQ(app.mManager->mInput, expected);
    EXPECT_EQ(updatesWhileQueued, app.mUpdateCount); // no tick until the queue is empty
    EXPECT_EQ(app.QueueSize(), 0u);
}

TEST_F(InputQueueTest, RepeatedTimerAndDisplayMessagesAreMergedAndNothingFollowsAClose)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> sent;
        std::vector<uint32_t> queued;
    };
    // A timer is dropped when the message just before it in the queue is a timer too; a key
    // between them keeps both. Display messages merge more widely: the colour change and the
    // second display change fold into the first one although a key lies between. Once a close is
    // queued, whatever follows it is dropped.
    const Case cases[] = {
        {"timers in a row", {WM_TIMER, WM_TIMER, WM_TIMER}, {WM_TIMER}},
        {"timers apart", {WM_TIMER, WM_KEYDOWN, WM_TIMER}, {WM_TIMER, WM_KEYDOWN, WM_TIMER}},
        {"display changes", {WM_DISPLAYCHANGE, WM_KEYDOWN, WM_SYSCOLORCHANGE, WM_DISPLAYCHANGE},
         {WM_DISPLAYCHANGE, WM_KEYDOWN}},
        {"after a close", {WM_KEYDOWN, WM_CLOSE, WM_KEYDOWN, WM_MOUSEMOVE, WM_CLOSE},
         {WM_KEYDOWN, WM_CLOSE}},
        {"not input", {WM_PAINT, WM_SETCURSOR, WM_ERASEBKGND}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp& app = InitApp();
        // Start-up may have queued messages of its own, which would spoil the exact comparison
        // below.
        app.mInputQueue.clear();
        for (uint32_t message : c.sent)
            app.Send(message, message == WM_KEYDOWN ? 'K' : 0);
        std::vector<uint32_t> queued;
        for (const Vrim::QueuedMessage& m : app.mInputQueue)
            queued.push_back(m.mMessage);
        EXPECT_EQ(queued, c.queued);
        // Each case needs its own application, so this one is destroyed before the next InitApp.
        mApp.reset();
    }
}

TEST_F(InputQueueTest, InputWhileASystemPopupIsShownIsDropped)
{
    TestApp& app = InitApp();
    app.mInputQueue.clear();
    // The flag is set before the input is sent because the message is dropped when it would be
    // queued, not when it is dispatched.
    app.mSystemPopupShown = true;
    app.Send(WM_KEYDOWN, 'A');
    app.Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 5));
    EXPECT_EQ(app.QueueSize(), 0u);
}

TEST_F(InputQueueTest, AltEnterSwitchesTheScreenModeOnceAndLeavesNoKeyHeld)
{
    TestApp& app = InitApp();
    ASSERT_TRUE(app.mIsWindowedNow);
    app.mInputQueue.clear();
    app.Send(WM_SYSKEYDOWN, VK_MENU);
    app.Send(WM_SYSKEYDOWN, VK_RETURN);
    // With false, one call works through the waiting messages, unlike Step, which hands on at most
    // one. The tests use it to get the full effect of what they sent at once.
    app.DispatchQueuedMessage(false);
    EXPECT_FALSE(app.mIsWindowed);
    EXPECT_FALSE(app.mIsWindowedNow);
    EXPECT_TRUE(app.Window()->IsFullScreen());
    // No key-up was sent for Alt. The switch itself has to clear the held state, both in the
    // widget manager and in the application, or Alt would seem stuck in the new mode.
    EXPECT_EQ(app.mManager->mKeyDown[VK_MENU], 0);
    EXPECT_FALSE(app.mAltDown);
    // The Enter that caused the switch is used up by it and does not reach the widget manager as
    // key 13.
    EXPECT_EQ(std::count(app.mManager->mInput.begin(), app.mManager->mInput.end(), "down 13"), 0);

    // The first switch cleared the Alt state, so Alt has to go down again before Enter can switch
    // back to the window.
    app.Send(WM_SYSKEYDOWN, VK_MENU);
    app.Send(WM_SYSKEYDOWN, VK_RETURN);
    app.DispatchQueuedMessage(false);
    EXPECT_TRUE(app.mIsWindowedNow);

    // Once full screen is marked as failed, the same keys leave the application in its window.
    app.mFullScreenFailed = true;
    app.Send(WM_SYSKEYDOWN, VK_MENU);
    app.Send(WM_SYSKEYDOWN, VK_RETURN);
    app.DispatchQueuedMessage(false);
    EXPECT_TRUE(app.mIsWindowedNow);
}

TEST_F(InputQueueTest, AMaximiseRequestGoesFullScreen)
{
    TestApp& app = InitApp();
    // The window is not left maximised: the request is turned into a switch to full screen,
    // carried out when the queue is dispatched.
    app.Send(WM_SIZE, SIZE_MAXIMIZED);
    app.DispatchQueuedMessage(false);
    EXPECT_FALSE(app.mIsWindowedNow);
}

TEST_F(InputQueueTest, DeactivationAndMinimisingMuteAndComingBackUnmutes)
{
    TestApp& app = InitApp();
    app.Window()->Show(true);
    RunFor(30);
    ASSERT_TRUE(app.mHasFocus);
    ASSERT_FALSE(app.IsMuted());
    app.mLog.clear();

    // A wParam of 0 means that the application is losing activation, 1 that it is gaining it.
    app.Send(WM_ACTIVATEAPP, 0);
    EXPECT_FALSE(app.mActive); // set at once; the rest waits for the queue
    app.DispatchQueuedMessage(false);
    EXPECT_TRUE(app.IsMuted());
    EXPECT_DOUBLE_EQ(app.mMusic->mVolume, 0.0);
    // The whole log is compared, so the order of the two calls counts and no further logged call
    // may appear.
    EXPECT_EQ(app.mLog, (Log{"AppLostFocus", "OnDeactivated"}));

    app.Send(WM_ACTIVATEAPP, 1);
    app.DispatchQueuedMessage(false);
    EXPECT_FALSE(app.IsMuted());
    EXPECT_DOUBLE_EQ(app.mMusic->mVolume, 0.85);

    // Minimised: muted, and the widget tree is not updated.
    app.Window()->Minimise();
    RunFor(30);
    EXPECT_TRUE(app.mMinimized);
    EXPECT_TRUE(app.IsMuted());
    // Two counters are needed here. While minimised the application goes on ticking, so
    // mUpdateCount grows, but the widget manager gets no updates.
    const int treeUpdates = app.mManager->mUpdates;
    const int updates = app.mUpdateCount;
    RunFor(100);
    EXPECT_GT(app.mUpdateCount, updates);
    EXPECT_EQ(app.mManager->mUpdates, treeUpdates);
    app.Window()->Restore();
    app.Window()->BringToFront();
    RunFor(30);
    EXPECT_FALSE(app.mMinimized);
    EXPECT_FALSE(app.IsMuted());
    // Muting is counted, and losing the focus and being minimised can both mute. The count has to
    // come back to 0, or sound would stay off after the window returns.
    EXPECT_EQ(app.mMuteCount, 0);
}

TEST_F(InputQueueTest, AnApplicationThatPausesWhenInactiveStopsTicking)
{
    TestApp& app = InitApp();
    app.mPauseWhenInactive = true;
    app.Window()->Show(true);
    RunFor(30);
    app.Window()->Hide(); // loses the focus
    RunFor(30);
    ASSERT_TRUE(app.mPaused);
    const int updates = app.mUpdateCount;
    RunFor(1000);
    // Here the application's own ticks stop as well, unlike the minimised case above, where they
    // go on.
    EXPECT_EQ(app.mUpdateCount, updates);
    EXPECT_TRUE(app.IsMuted());
}

TEST_F(InputQueueTest, MouseButtonsBecomeClickCodesAndCaptureLastsWhileAButtonIsHeld)
{
    TestApp& app = InitApp();
    app.mInputQueue.clear();
    app.mManager->mInput.clear();
    const int32_t at = MakeLParam(10, 20);
    app.Send(WM_LBUTTONDOWN, MK_LBUTTON, at);
    // The wParam names the buttons held after the event. The right button's release below still
    // carries MK_LBUTTON, and that is why the capture stays.
    app.Send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, at);
    app.Send(WM_RBUTTONUP, MK_LBUTTON, at);
    app.DispatchQueuedMessage(false);
    EXPECT_TRUE(app.Window()->HasCapture()); // the left button is still held
    app.Send(WM_LBUTTONUP, 0, at);
    app.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    app.Send(WM_RBUTTONDBLCLK, MK_RBUTTON, at);
    app.Send(WM_MBUTTONDOWN, MK_MBUTTON, at);
    // The wParam of 0 says that no button is held, so the capture ends here, although no release
    // was sent for the two double clicks.
    app.Send(WM_MBUTTONUP, 0, at);
    app.DispatchQueuedMessage(false);
    EXPECT_FALSE(app.Window()->HasCapture());
    // Each button message gives a move to its position first, then the click. The codes are 1 for
    // left, -1 for right, 3 for middle, and 2 or -2 for a double click with the left or right
    // button.
    const Log expected = {"move 10 20", "press 1",    "move 10 20", "press -1",   "move 10 20",
                          "release -1", "move 10 20", "release 1",  "move 10 20", "press 2",
                          "move 10 20", "press -2",   "move 10 20", "press 3",    "move 10 20",
                          "release 3"};
    EXPECT_EQ(app.mManager->mInput, expected);
    EXPECT_TRUE(app.mMouseInside);
}

TEST_F(InputQueueTest, MouseSensitivityScalesMotionAndCarriesTheFraction)
{
    TestApp& app = InitApp();
    app.mMouseSensitivity = 0.5f;
    app.mInputQueue.clear();
    // The first move only sets the remembered position (one pixel above it).
    app.Send(WM_MOUSEMOVE, 0, MakeLParam(100, 100));
    EXPECT_EQ(app.QueueSize(), 0u);
    app.Send(WM_MOUSEMOVE, 0, MakeLParam(103, 99));
    ASSERT_EQ(app.QueueSize(), 1u);
    // The remembered position is (100, 99). A motion of 3 * 0.5 = 1.5 moves x by 1 to 101 and
    // carries 0.5 over to the next move; y has not moved and stays 99.
    EXPECT_EQ(GetXLParam(app.mInputQueue.back().mLParam), 101);
    EXPECT_EQ(GetYLParam(app.mInputQueue.back().mLParam), 99);
    EXPECT_FLOAT_EQ(app.mMouseRemainderX, 0.5f);
    // The pointer was put at the scaled position; the move that reports it is not queued.
    Message warped;
    ASSERT_TRUE(app.Window()->PollMessage(warped));
    app.Send(warped.message, warped.wParam, warped.lParam);
    EXPECT_EQ(app.QueueSize(), 1u);
    // Outside the game area the raw position is used.
    app.Send(WM_MOUSEMOVE, 0, MakeLParam(900, 50));
    ASSERT_EQ(app.QueueSize(), 2u);
    // Halving the motion from 101 would have given a value near 500, so 900 shows that no scaling
    // took place.
    EXPECT_EQ(GetXLParam(app.mInputQueue.back().mLParam), 900);
}

TEST_F(InputQueueTest, CtrlAltDTogglesTheDebugKeys)
{
    TestApp& app = InitApp();
    // Control goes as an ordinary key and the other two as system keys, so the combination has to
    // be recognised across both kinds of message.
    for (uint32_t key : {VK_CONTROL, VK_MENU, uint32_t('D')})
        app.Send(key == VK_CONTROL ? WM_KEYDOWN : WM_SYSKEYDOWN, key);
    app.DispatchQueuedMessage(false);
    EXPECT_TRUE(app.mDebugKeysEnabled);
}

TEST_F(InputQueueTest, PreviewedKeysAndSystemCharactersAreAnsweredAtOnce)
{
    TestApp& app = InitApp();
    app.mInputQueue.clear();
    EXPECT_EQ(app.Send(WM_SYSCHAR, 'R'), 0);
    EXPECT_EQ(app.Send(WM_SYSCHAR, 13), 0);
    EXPECT_TRUE(app.ConsumesSystemKey('r'));
    EXPECT_FALSE(app.ConsumesSystemKey('x'));
    // The answer 1 tells the system that the cursor has been dealt with, so it does not set one of
    // its own.
    EXPECT_EQ(app.Send(WM_SETCURSOR), 1);
    EXPECT_EQ(app.QueueSize(), 0u);
}

TEST_F(InputQueueTest, MessagesForAWindowNotLinkedToTheApplicationGetDefaultHandling)
{
    TestApp& app = InitApp();
    app.mInputQueue.clear();
    // The address of a local variable serves as a window handle that belongs to no application.
    int other = 0;
    EXPECT_EQ(app.WindowProc(&other, WM_KEYDOWN, 'A', 0), 0);
    // The application's own window answers 1 to this message, so the 0 shows that the default
    // handling was used.
    EXPECT_EQ(app.WindowProc(&other, WM_SETCURSOR, 0, 0), 0);
    EXPECT_EQ(app.QueueSize(), 0u);
}

TEST_F(InputQueueTest, ClosingTheWindowShutsDownWhenTheLoopTakesTheMessage)
{
    TestApp& app = InitApp();
    app.Send(WM_CLOSE);
    // The close is just queued at this point. Shutdown starts when the loop takes the message out.
    EXPECT_FALSE(app.mShutdown);
    RunFor(20);
    EXPECT_TRUE(app.mShutdown);
    EXPECT_TRUE(app.mCloseRequested);
    bool updated = true;
    // After shutdown the step returns false, which tells a loop built on it to stop.
    EXPECT_FALSE(app.StepMessagesAndUpdate(updated));
}

} // namespace
TEST_F(InputQueueTest, AsAScreenSaverUserInputEndsTheProgram)
{
    struct Case {
        const char* name;
        std::vector<Message> sent;
        bool closes;
    };
    // Moves to new positions are counted: three are tolerated and the fourth ends the program.
    // Four moves reporting one and the same spot do not, since the pointer has not travelled.
    const Case cases[] = {
        {"a key", {{WM_KEYDOWN, 'A', 0}}, true},
        {"a system key", {{WM_SYSKEYDOWN, VK_MENU, 0}}, true},
        {"a left press", {{WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(3, 3)}}, true},
        {"a right press", {{WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(3, 3)}}, true},
        {"three moves", {{WM_MOUSEMOVE, 0, MakeLParam(1, 1)}, {WM_MOUSEMOVE, 0, MakeLParam(2, 1)},
                         {WM_MOUSEMOVE, 0, MakeLParam(3, 1)}}, false},
        {"the fourth move", {{WM_MOUSEMOVE, 0, MakeLParam(1, 1)}, {WM_MOUSEMOVE, 0, MakeLParam(2, 1)},
                             {WM_MOUSEMOVE, 0, MakeLParam(3, 1)}, {WM_MOUSEMOVE, 0, MakeLParam(4, 1)}}, true},
        {"moves on one spot", {{WM_MOUSEMOVE, 0, MakeLParam(1, 1)}, {WM_MOUSEMOVE, 0, MakeLParam(1, 1)},
                               {WM_MOUSEMOVE, 0, MakeLParam(1, 1)}, {WM_MOUSEMOVE, 0, MakeLParam(1, 1)}}, false},
        {"a key up", {{WM_KEYUP, 'A', 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp& app = InitApp();
        app.mIsScreenSaver = true;
        // The window's own queue is emptied first, so that a message found there afterwards comes
        // from the input of this case.
        while (app.Window()->QueuedMessages() > 0)
            app.Step();
        for (const Message& m : c.sent)
            app.Send(m.message, m.wParam, m.lParam);
        Message queued;
        // The program is ended by posting a close to the window, not by shutting down inside the
        // message handler, so the test looks for WM_CLOSE in the window's queue.
        const bool closes = app.Window()->QueuedMessages() > 0 && app.Window()->PollMessage(queued) &&
                            queued.message == WM_CLOSE;
        EXPECT_EQ(closes, c.closes);
        mApp.reset();
    }
}

TEST_F(InputQueueTest, AsAScreenSaverSystemCommandsThatLeaveItAreSwallowed)
{
    TestApp& app = InitApp();
    app.mIsScreenSaver = true;
    app.mLoadingHandedOver = true;
    for (uint32_t command : {SC_SCREENSAVE, SC_NEXTWINDOW, SC_PREVWINDOW, SC_TASKLIST, SC_CLOSE}) {
        SCOPED_TRACE(command);
        // The answer 0 with nothing posted means that the command went no further.
        EXPECT_EQ(app.Send(WM_SYSCOMMAND, command, 0), 0);
        EXPECT_EQ(app.Window()->QueuedMessages(), 0u);
        EXPECT_FALSE(app.mShutdown);
    }
    // Outside screen-saver mode the same close command reaches the system's handling.
    app.mIsScreenSaver = false;
    app.Send(WM_SYSCOMMAND, SC_CLOSE, 0);
    // The default handling of the close command posts to the window, so a message is waiting now
    // where the swallowed command left none.
    EXPECT_GT(app.Window()->QueuedMessages(), 0u);
}

} // namespace apptest
