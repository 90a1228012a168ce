/*
 * Runs the part of a window that is the same for every back end: the message queue, the timers,
 * the shared pointer position and the default answers to messages. Translated input reaches
 * PushMessage, and PollMessage hands it out, pumping the back end only when the queue is empty and
 * making a timer message only when the pump brought nothing. The queue and the timers have no
 * lock, while the pointer lives in atomics for readers on other threads.
 */
#include "platform/Window.h"

#include <mutex>
#include <string>

#include "platform/Clock.h"

namespace plat {

Window::Window() : mInput([this](const Message& m) { PushMessage(m); }) {}

Window::~Window() = default;

void Window::PushMessage(const Message& message)
{
    // Pointer messages keep the position for the cursor thread.
    if (message.message >= WM_MOUSEMOVE && message.message <= WM_MBUTTONDBLCLK) {
        const int x = GetXLParam(message.lParam), y = GetYLParam(message.lParam);
        NotePointer(x, y, x >= 0 && y >= 0 && x < mWidth && y < mHeight);
    }
    mQueue.push_back(message);
}

bool Window::PollMessage(Message& out)
{
    if (mQueue.empty())
        PumpEvents();
    if (!mQueue.empty()) {
        out = mQueue.front();
        mQueue.pop_front();
        return true;
    }
    if (mTimers.empty())
        return false;
    // The most overdue timer; one message however many intervals were missed.
    const uint32_t now = TimeMs();
    auto due = mTimers.end();
    for (auto it = mTimers.begin(); it != mTimers.end(); ++it) {
        // The signed difference stays right when the 32-bit clock wraps: now = 5 and due =
        // 0xFFFFFFFB give 10, so the timer is due.
        if (static_cast<int32_t>(now - it->second.due) >= 0 &&
            (due == mTimers.end() || static_cast<int32_t>(due->second.due - it->second.due) > 0))
            due = it;
    }
    if (due == mTimers.end())
        return false;
    // Counted from now, so a 100 ms timer polled 250 ms late fires once and then waits a full 100
    // ms.
    due->second.due = now + due->second.interval;
    out = Message{WM_TIMER, due->first, 0};
    return true;
}

void Window::SetTimer(uint32_t id, uint32_t intervalMs)
{
    // With an interval of 0 the timer would be due at each poll, and a loop that drains messages
    // would not end.
    if (intervalMs == 0)
        intervalMs = 1;
    mTimers[id] = Timer{intervalMs, TimeMs() + intervalMs};
}

void Window::KillTimer(uint32_t id) { mTimers.erase(id); }

OutputRect Window::GetOutputRect() const
{
    int w = 0, h = 0;
    GetOutputSize(w, h);
    return Letterbox(w, h, mWidth, mHeight);
}

void Window::GetPointerPosition(int& x, int& y) const
{
    const uint64_t p = mPointer.load();
    x = static_cast<int32_t>(static_cast<uint32_t>(p >> 32));
    y = static_cast<int32_t>(static_cast<uint32_t>(p));
}

void Window::NotePointer(int x, int y, bool inside)
{
    // One 64-bit store keeps x and y of the same move together. The cast of y to 32 bits first
    // stops a negative y from spreading its sign over x.
    mPointer.store((static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y));
    mPointerInside.store(inside);
}

int32_t DefaultWindowProc(Window& window, uint32_t message, uint32_t wParam, int32_t lParam)
{
    constexpr uint32_t kF4 = VK_F1 + 3;
    constexpr uint32_t kAltContext = 1u << 29;
    switch (message) {
    case WM_SYSKEYDOWN:
        if (wParam == kF4 && (static_cast<uint32_t>(lParam) & kAltContext))
            return DefaultWindowProc(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are the system's own.
        switch (wParam & 0xFFF0u) {
        case SC_CLOSE: window.PushMessage(Message{WM_CLOSE, 0, 0}); break;
        case SC_MINIMIZE: window.Minimise(); break;
        case SC_RESTORE: window.Restore(); break;
        default: break;
        }
        return 0;
    case WM_QUERYOPEN:
    case WM_ERASEBKGND:
        return 1;
    default:
        return 0;
    }
}

uint32_t RegisterWindowMessage(const char* name)
{
    static std::mutex mutex;
    static std::map<std::string, uint32_t> ids;
    std::lock_guard lock(mutex);
    // The size already counts the new name, so the first gets WM_REGISTERED_FIRST and the second
    // one more.
    auto [it, inserted] = ids.try_emplace(name ? name : "", 0);
    if (inserted)
        it->second = static_cast<uint32_t>(WM_REGISTERED_FIRST + ids.size() - 1);
    return it->second;
}

}  // namespace plat
