// The window procedure answers what must be answered at once and queues the rest; the main loop
// hands one queued message per pass to the widget manager.
#include <cmath>

#include "app/VrimAppBase.h"
#include "display/DDInterface.h"
#include "platform/Backend.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Messages.h"
#include "platform/SingleInstance.h"
#include "platform/Window.h"

namespace Vrim {

using namespace plat;

namespace {

// WindowProc sends just these messages to QueueMessage. Anything absent falls through to the
// notify test or default handling, so a new case in HandleQueuedMessage needs its message listed
// here too.
bool IsQueuedMessage(uint32_t message)
{
    switch (message) {
    case WM_TIMER:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_DISPLAYCHANGE:
    case WM_MOVE:
    case WM_SIZE:
    case WM_CLOSE:
    case WM_SYSCOLORCHANGE:
    case WM_ACTIVATEAPP:
        return true;
    default:
        return false;
    }
}

// Relies on the Win32 numbering, where moves and the button messages up to WM_MBUTTONUP run from
// 0x200 to 0x208. The wheel, 0x20A, lies outside.
bool IsMouseMessage(uint32_t message)
{
    return message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP;
}

constexpr uint32_t kHeldButtons = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON;

} // namespace

// The system's own handling, for the main window; other windows have none.
int32_t VrimAppBase::DefaultHandling(WindowHandle window, uint32_t message, uint32_t wParam,
                                     int32_t lParam)
{
    if (window == nullptr || window != mMainWindow.get())
        return 0;
    return DefaultWindowProc(*mMainWindow, message, wParam, lParam);
}

// Window messages and single-instance notices both end in WindowProc, the latter dressed as
// mNotifyMessage for the main window. mShutdown is tested on each turn because handling a message,
// such as WM_ENDSESSION, can begin shutdown.
void VrimAppBase::PumpWindowMessages()
{
    if (mMainWindow) {
        Message msg;
        while (!mShutdown && mMainWindow->PollMessage(msg))
            WindowProc(mMainWindow.get(), msg.message, msg.wParam, msg.lParam);
    }
    if (mSingleInstance && mMainWindow) {
        while (!mShutdown) {
            auto notice = mSingleInstance->PollNotice();
            if (!notice)
                break;
            WindowProc(mMainWindow.get(), mNotifyMessage, notice->wParam, notice->lParam);
        }
    }
}

// True means the message is swallowed: WindowProc answers 0 and neither the queue nor default
// handling sees it.
bool VrimAppBase::ScreenSaverFilter(uint32_t message, uint32_t wParam, int32_t lParam)
{
    // The close is pushed as a message instead of shutting down here. WM_CLOSE is not filtered
    // below, so it can take the ordinary queued path.
    auto close = [&] {
        mMainWindow->PushMessage(Message{WM_CLOSE, 0, 0});
        return true;
    };
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        return close();
    case WM_MOUSEMOVE:
        // The first moves come from the pointer settling; the fourth to a new place is the user's.
        if (lParam == mScreenSaverLastMove)
            return false;
        // Just the previous position is remembered. Once A is stored, moves to B, A, B, A count as
        // four and close, while repeats of A count as none.
        mScreenSaverLastMove = lParam;
        if (++mScreenSaverMoves >= 4)
            return close();
        return false;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of a WM_SYSCOMMAND wParam internally, so they are masked
        // off before comparing: 0xF062 still matches SC_CLOSE, 0xF060.
        switch (wParam & 0xFFF0) {
        case SC_SCREENSAVE:
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
        case SC_TASKLIST:
        case SC_CLOSE:
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

// The order matters: screen saver filter, immediate answers, activation flag, queue, notify
// message, then the default. A case that returns in the first switch never reaches the queue.
int32_t VrimAppBase::WindowProc(WindowHandle window, uint32_t message, uint32_t wParam,
                                int32_t lParam)
{
    const bool linked =
        window != nullptr && (window == mMainWindow.get() || window == mInvisWindow);
    auto byDefault = [&] { return DefaultHandling(window, message, wParam, lParam); };
    if (!linked)
        return byDefault();
    if (mIsScreenSaver && window == mMainWindow.get() && ScreenSaverFilter(message, wParam, lParam))
        return 0;

    switch (message) {
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_MONITORPOWER:
            mLastInputTime = TimeMs();
            // Answering 0 keeps the system from powering the monitor down; default handling needs
            // both flags set.
            return mAllowMonitorPowersave && mLoadingHandedOver ? byDefault() : 0;
        case SC_SCREENSAVE:
            return mLoadingHandedOver && mIsWindowedNow ? byDefault() : 0;
        default:
            return byDefault();
        }
    case WM_SYSCHAR:
        return ConsumesSystemKey(int(wParam)) ? 0 : byDefault();
    case WM_SETCURSOR:
        if (!mSuspendedForCrash)
            ApplyCursor();
        // A nonzero answer stops further processing, which would otherwise replace the cursor just
        // applied.
        return 1;
    case WM_NCLBUTTONDOWN: {
        // On Windows, default handling of a title bar press may not return until the drag ends.
        // The timing is therefore reset after the call, so the time spent dragging is not counted
        // as elapsed.
        int32_t result = byDefault();
        mLastTimeStamp = TimeMs();
        mElapsedAccumulator = 0.0;
        return result;
    }
    case WM_DESTROY:
        DebugOutputF("DESTROYED HWND: %d\r\n", int(reinterpret_cast<intptr_t>(window)));
        return byDefault();
    case WM_ENABLE:
        mWindowDisabled = wParam == 0;
        return byDefault();
    case WM_PAINT:
        if (mInitialized && !mSuspendedForCrash) {
            if (mMainLoopRunning)
                PresentFrame(nullptr);
            return 0;
        }
        return byDefault();
    case WM_QUERYOPEN:
        // Answering 0 refuses to open the minimised window while the main window is disabled.
        return IsMainWindowEnabled() ? byDefault() : 0;
    case WM_ERASEBKGND:
        // Claims the background is already erased, so the system does not fill it before the frame
        // is drawn.
        return 1;
    case WM_ENDSESSION:
        Shutdown();
        return byDefault();
    default:
        break;
    }

    // Set on arrival, ahead of the queue. HandleQueuedMessage reads mActive, not the queued
    // wParam, so a quick loss and return of activation, both still queued, is seen as no change.
    if (message == WM_ACTIVATEAPP && window == mMainWindow.get() && !mPlayingDemo)
        mActive = wParam != 0;

    if (IsQueuedMessage(message))
        return QueueMessage(window, message, wParam, lParam) ? 0 : byDefault();

    // The zero test keeps an unset mNotifyMessage from matching message 0, WM_NULL.
    if (mNotifyMessage != 0 && message == mNotifyMessage && window == mMainWindow.get()) {
        HandleNotifyMessage(wParam, lParam);
        return 0;
    }
    return byDefault();
}

// Returns whether the message was answered here (0) rather than by default handling.
bool VrimAppBase::QueueMessage(WindowHandle window, uint32_t message, uint32_t wParam,
                               int32_t lParam)
{
    if (mSystemPopupShown)
        return false;

    // Modifiers are tracked on arrival because the queue lags behind. They are updated before the
    // preview, which thus sees Ctrl or Alt as down on its own press. A key the preview takes is
    // never queued.
    const bool isKey = message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
                       message == WM_SYSKEYUP;
    if (isKey) {
        const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        if (wParam == VK_CONTROL)
            mCtrlDown = down;
        else if (wParam == VK_MENU)
            mAltDown = down;
        if (down && PreviewKeyFromWindow(int(wParam), mCtrlDown, mAltDown))
            return true;
    }

    // Live keys must act here during playback, since DispatchQueuedMessage then discards
    // everything except WM_CLOSE.
    if (mPlayingDemo) {
        if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)
            HandleDebugKey(int(wParam));
        else if (message == WM_CHAR)
            HandleDemoPlayerChar(char(wParam));
    }

    // Nothing is added behind a close, so the close stays last until it is dispatched.
    if (!mInputQueue.empty() && mInputQueue.back().mMessage == WM_CLOSE)
        return false;
    // Merges consecutive ticks, so a slow loop does not pile them up. A tick after some other
    // message is still queued, which keeps the order.
    if (message == WM_TIMER && !mInputQueue.empty() && mInputQueue.back().mMessage == WM_TIMER)
        return false;
    if (message == WM_DISPLAYCHANGE || message == WM_SYSCOLORCHANGE) {
        // The whole queue is searched, not just its tail: both messages get the same broadcast and
        // redraw, so one pending entry serves for all.
        for (const QueuedMessage& queued : mInputQueue) {
            if (queued.mMessage == WM_DISPLAYCHANGE || queued.mMessage == WM_SYSCOLORCHANGE)
                return false;
        }
    }

    if (message == WM_MOUSEMOVE && mMouseSensitivity != 1.0f) {
        const int rawX = GetXLParam(lParam);
        const int rawY = GetYLParam(lParam);
        if (!mScaledMouseSet) {
            mScaledMouseX = rawX;
            // Starting one pixel off makes the first event count as movement. At sensitivity 2, a
            // first y of 50 gives a base of 49 and a result of 51.
            mScaledMouseY = rawY - 1;
            mScaledMouseSet = true;
        }
        int x = rawX;
        int y = rawY;
        const bool inside = rawX >= mGameArea.mX && rawX < mGameArea.mX + mGameArea.mWidth &&
                            rawY >= mGameArea.mY && rawY < mGameArea.mY + mGameArea.mHeight;
        if (inside) {
            // The fraction lost in truncation is carried over. At sensitivity 1.5 with base 100,
            // raw 103 gives 4.5: x becomes 104 and 0.5 is kept. A raw 105 next gives 1.5 + 0.5 =
            // 2, so x is 106.
            float fx = float(rawX - mScaledMouseX) * mMouseSensitivity + mMouseRemainderX;
            float fy = float(rawY - mScaledMouseY) * mMouseSensitivity + mMouseRemainderY;
            int dx = int(fx);
            int dy = int(fy);
            mMouseRemainderX = fx - float(dx);
            mMouseRemainderY = fy - float(dy);
            x = mScaledMouseX + dx;
            y = mScaledMouseY + dy;
        }
        // A move reported because of WarpPointer lands on the stored position. Its offset is zero
        // and the remainder is under a pixel, so it is dropped here instead of being scaled again.
        if (x == mScaledMouseX && y == mScaledMouseY)
            return false;
        if (mMainWindow)
            mMainWindow->WarpPointer(x, y);
        mScaledMouseX = x;
        mScaledMouseY = y;
        lParam = MakeLParam(x, y);
    }

    mInputQueue.push_back(QueuedMessage{window, message, wParam, lParam});

    // The message is already queued; the result now decides just whether default handling runs as
    // well.
    switch (message) {
    case WM_SIZE:
        mMinimizedBySize = wParam == SIZE_MINIMIZED;
        return false;
    case WM_SYSKEYDOWN:
        return wParam != VK_F1 + 3;  // Alt+F4 keeps its default handling
    // Returning true withholds default handling, which would destroy the window at once. Shutdown
    // follows when the queued close is dispatched.
    case WM_CLOSE:
        OnCloseRequested();
        return true;
    default:
        return false;
    }
}

// Returns whether messages are still waiting, so a caller passing onlyOne can tell if another pass
// is needed.
bool VrimAppBase::DispatchQueuedMessage(bool onlyOne)
{
    while (!mInputQueue.empty()) {
        // Copied and removed before handling, because a handler may cause further messages to be
        // queued.
        QueuedMessage msg = mInputQueue.front();
        mInputQueue.pop_front();
        if (mRecordingDemo)
            RecordDemoMessage(msg);
        if (!mPlayingDemo || msg.mMessage == WM_CLOSE)
            HandleQueuedMessage(msg);
        if (onlyOne)
            break;
    }
    return !mInputQueue.empty();
}

// Runs some time after arrival, so flags such as mActive and mShutdown reflect the present, not
// the moment the message came in.
void VrimAppBase::HandleQueuedMessage(const QueuedMessage& msg)
{
    WidgetManager* wm = mWidgetManager.get();
    const bool onMain = msg.mWindow == mMainWindow.get();

    switch (msg.mMessage) {
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // Input is stamped with the time of the last handled WM_TIMER, not the current time.
        mLastInputTime = mLastTimerTick;
        wm->KeyUp(int(msg.mWParam));
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        mLastInputTime = mLastTimerTick;
        const int key = int(msg.mWParam);
        // Alt+Enter switches between windowed and full screen. Key states are cleared so that Alt
        // is not left held if its release never arrives after the switch.
        if (msg.mMessage == WM_SYSKEYDOWN && key == int(VK_RETURN) && !mForceFullscreen &&
            !mFullScreenFailed) {
            ChangeScreenModeWindowed(!mIsWindowed);
            ClearKeyStates();
            return;
        }
        // Ctrl+Alt+D takes effect for the same press: when it turns debug keys on, HandleDebugKey
        // is offered this D straight away.
        if (key == 'D' && wm->mKeyDown[VK_CONTROL] && wm->mKeyDown[VK_MENU])
            mDebugKeysEnabled = !mDebugKeysEnabled;
        if (!(mDebugKeysEnabled && HandleDebugKey(key)))
            wm->KeyDown(key);
        return;
    }
    case WM_CHAR:
        mLastInputTime = mLastTimerTick;
        wm->KeyChar(char(msg.mWParam));
        return;
    case WM_MOVE:
        if (onMain && mIsWindowedNow && mMainWindow && !mMainWindow->IsMinimised() &&
            !mMainWindow->IsFullScreen()) {
            // The window's outer corner, as placement takes it.
            const FrameExtents frame = mMainWindow->Frame();
            // For example, position 108,131 with frame extents 8 left and 31 top is stored as
            // 100,100.
            mMainWindow->GetPosition(mPreferredX, mPreferredY);
            mPreferredX -= frame.left;
            mPreferredY -= frame.top;
        }
        return;
    case WM_SIZE:
        if (onMain && !mShutdown) {
            const bool minimized = msg.mWParam == SIZE_MINIMIZED;
            // Acts on a change alone, since WM_SIZE also arrives for ordinary resizing.
            if (minimized != mMinimized) {
                mMinimized = minimized;
                if (minimized) {
                    if (mMuteOnLostFocus)
                        Mute(true);
                } else {
                    if (mMuteOnLostFocus)
                        Unmute(true);
                    wm->MarkTreeDirty();
                }
            }
            // Must follow the update of mMinimized, from which focus is computed. Maximising is
            // then turned into full screen.
            UpdateFocusState();
            if (msg.mWParam == SIZE_MAXIMIZED)
                ChangeScreenModeWindowed(false);
        }
        return;
    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
        wm->BroadcastSystemChange();
        wm->MarkTreeDirty();
        return;
    case WM_ACTIVATEAPP:
        if (onMain && !mSuspendedForCrash && !mShutdown) {
            if (!mActive && mUrlOpenPending)
                OnUrlOpened(mPendingUrl); // the browser took the activation
            UpdateFocusState();
            if (mActive && !mIsWindowedNow)
                wm->MarkTreeDirty();
        }
        return;
    case WM_TIMER:
        if (mMainLoopRunning && !mSuspendedForCrash) {
            const uint32_t now = TimeMs();
            // Unsigned subtraction survives the counter wrapping: from 0xFFFFFF38 to 100 is 300
            // ms, not a huge gap.
            if (now - mLastTimerTick > 500)
                mTimerResumeTick = now;
            mLastTimerTick = now;
            bool inside = false;
            int x = 0;
            int y = 0;
            if (mMainWindow && mMainWindow->IsPointerInside()) {
                mMainWindow->GetPointerPosition(x, y);
                int outW = mDDInterface ? mDDInterface->mWidth : mWidth;
                int outH = mDDInterface ? mDDInterface->mHeight : mHeight;
                inside = x >= 0 && y >= 0 && x < outW && y < outH;
            }
            // Both tests compare against the previous mMouseInside, so they must come before it is
            // overwritten.
            if (mRecordingDemo && inside != mMouseInside)
                WriteDemoRecordHeader(inside ? DEMO_MOUSE_ENTER : DEMO_MOUSE_LEAVE);
            if (mMouseInside && !inside)
                wm->MouseLeftWindow();
            mMouseInside = inside;
            ApplyCursor();
            CheckUrlOpen(now);
        }
        return;
    case WM_MOUSEWHEEL:
        // One wheel notch is 120, so a delta of -240 is passed on as -2.
        wm->MouseWheel(GetWheelDelta(msg.mWParam) / WHEEL_DELTA);
        return;
    case WM_CLOSE:
        if (onMain || msg.mWindow == mInvisWindow) {
            mCloseRequested = true;
            Shutdown();
        }
        return;
    default:
        break;
    }

    // Only moves and button messages go on from here; the position in lParam has no such meaning
    // for others.
    if (!IsMouseMessage(msg.mMessage) || mSuspendedForCrash)
        return;
    int x = GetXLParam(msg.mLParam);
    int y = GetYLParam(msg.mLParam);
    wm->WindowToScreen(x, y);
    mLastInputTime = mLastTimerTick;
    // The move is delivered before any press or release, so the widget manager knows the pointer's
    // position first.
    wm->MouseMove(x, y);
    if (!mMouseInside) {
        mMouseInside = true;
        ApplyCursor();
    }
    auto capture = [this](bool on) {
        if (mMainWindow)
            mMainWindow->SetCapture(on);
    };
    // On a release, wParam holds the buttons still down. Letting go of the right button while the
    // left is held therefore keeps the capture, and a drag can continue outside the window.
    const bool othersHeld = (msg.mWParam & kHeldButtons) != 0;
    switch (msg.mMessage) {
    case WM_LBUTTONDOWN:
        capture(true);
        // The last argument encodes button and clicks: 1 and 2 for left, -1 and -2 for right, 3
        // for middle.
        wm->MouseDown(x, y, 1);
        break;
    case WM_LBUTTONDBLCLK:
        capture(true);
        wm->MouseDown(x, y, 2);
        break;
    case WM_RBUTTONDOWN:
        capture(true);
        wm->MouseDown(x, y, -1);
        break;
    case WM_RBUTTONDBLCLK:
        capture(true);
        wm->MouseDown(x, y, -2);
        break;
    case WM_MBUTTONDOWN:
        capture(true);
        wm->MouseDown(x, y, 3);
        break;
    case WM_LBUTTONUP:
        if (!othersHeld)
            capture(false);
        wm->MouseUp(x, y, 1);
        break;
    case WM_RBUTTONUP:
        if (!othersHeld)
            capture(false);
        wm->MouseUp(x, y, -1);
        break;
    case WM_MBUTTONUP:
        if (!othersHeld)
            capture(false);
        wm->MouseUp(x, y, 3);
        break;
    default:
        break;
    }
}

void VrimAppBase::HandleNotifyMessage(uint32_t wParam, int32_t /*lParam*/)
{
    if (wParam != 0 || !mMainWindow)
        return;
    if (mMainWindow->IsMinimised())
        mMainWindow->Restore();
    mMainWindow->BringToFront();
}

bool VrimAppBase::ConsumesSystemKey(int key)
{
    // Folds case so that R matches with or without Shift; 13 is Enter, whose Alt combination
    // HandleQueuedMessage uses for the screen mode.
    int lower = (key >= 'A' && key <= 'Z') ? key + ('a' - 'A') : key;
    return lower == 13 || lower == 'r';
}

// Focus means active and not minimised. Callers may call this freely, as it acts only when that
// result changes.
void VrimAppBase::UpdateFocusState()
{
    const bool focus = mActive && !mMinimized;
    if (focus == mHasFocus)
        return;
    // Stored before the notifications, so a nested call finds no change and returns.
    mHasFocus = focus;
    if (focus) {
        if (mMuteOnLostFocus)
            Unmute(true);
        mWidgetManager->AppGotFocus();
        OnActivated();
    } else {
        if (mMuteOnLostFocus)
            Mute(true);
        mWidgetManager->AppLostFocus();
        OnDeactivated();
        if (mMainWindow)
            mMainWindow->SetCapture(false);
        // With focus gone the button release may never arrive, so the pressed widget is let go
        // here.
        mWidgetManager->ReleasePressedWidget();
    }
}

// Clears both records of held keys: the widget manager's table and the flags QueueMessage keeps on
// arrival.
void VrimAppBase::ClearKeyStates()
{
    for (uint8_t& down : mWidgetManager->mKeyDown)
        down = 0;
    mCtrlDown = false;
    mAltDown = false;
}

} // namespace Vrim
