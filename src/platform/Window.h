#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "platform/Input.h"
#include "platform/Messages.h"

namespace plat {

enum class SystemCursor { Arrow, Hand, Drag, Wait, None, IBeam, No, SizeAll, SizeNESW, SizeNS, SizeNWSE, SizeWE };

struct WindowDesc {
    std::string title;              // Latin-1
    int width = 640, height = 480;  // the game area
    int x = -1, y = -1;             // client origin on the desktop; -1 centres
    bool fullScreen = false;        // desktop full screen, the game area letterboxed
    bool visible = false;
};

// The window's frame around the client area, in pixels.
struct FrameExtents {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A top-level window. The back end pushes message records into the window's queue; the game
// takes them out with PollMessage. All calls belong to the main thread, except
// GetPointerPosition.
class Window {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The next message: queued ones first (the back end is pumped when the queue is empty), then a
    // due timer. Like Win32, a timer message is only made when nothing else waits.
    [[nodiscard]] bool PollMessage(Message& out);
    void PushMessage(const Message& message);
    size_t QueuedMessages() const { return mQueue.size(); }
    // Raw input enters here; back ends and tests feed it.
    InputTranslator& Input() { return mInput; }

    // WM_TIMER with wParam = id every intervalMs of the platform clock; setting an id again
    // restarts it.
    void SetTimer(uint32_t id, uint32_t intervalMs);
    void KillTimer(uint32_t id);

    virtual void Show(bool activate = true) = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetTitle(std::string_view latin1) = 0;
    virtual std::string Title() const = 0;
    // The game area's size; in full screen the area is scaled into the desktop.
    virtual void SetSize(int width, int height) = 0;
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    virtual void SetPosition(int x, int y) = 0;
    virtual void GetPosition(int& x, int& y) const = 0;
    virtual FrameExtents Frame() const { return {}; }
    // Desktop full screen (true) or windowed; false when the system refused.
    [[nodiscard]] virtual bool SetFullScreen(bool on) = 0;
    virtual bool IsFullScreen() const = 0;
    virtual void Minimise() = 0;
    virtual void Restore() = 0;
    // Raise and give the keyboard focus.
    virtual void BringToFront() = 0;
    virtual bool IsMinimised() const = 0;
    virtual bool HasFocus() const = 0;
    // Mouse capture: the window keeps the pointer's messages while a button is held outside it.
    virtual void SetCapture(bool on) = 0;
    virtual bool HasCapture() const = 0;
    // Game-area coordinates.
    virtual void WarpPointer(int x, int y) = 0;
    virtual void SetCursor(SystemCursor cursor) = 0;
    virtual SystemCursor Cursor() const = 0;

    // The window's pixel size and where the game area lies in it.
    virtual void GetOutputSize(int& width, int& height) const = 0;
    OutputRect GetOutputRect() const;

    // The pointer's last known position in game-area coordinates and whether it is over the
    // window; safe from any thread (the cursor thread reads it).
    void GetPointerPosition(int& x, int& y) const;
    bool IsPointerInside() const { return mPointerInside.load(); }

    // The back end's own window object (an SDL_Window* for SDL), null headless. For the presenter.
    virtual void* NativeHandle() const { return nullptr; }

protected:
    virtual void PumpEvents() {}
    void SetLogicalSize(int width, int height) { mWidth = width; mHeight = height; }
    void NotePointer(int x, int y, bool inside);
    void NotePointerInside(bool inside) { mPointerInside.store(inside); }

private:
    struct Timer {
        uint32_t interval;
        uint32_t due;
    };

    std::deque<Message> mQueue;
    std::map<uint32_t, Timer> mTimers;
    InputTranslator mInput;
    int mWidth = 0, mHeight = 0;
    std::atomic<uint64_t> mPointer{0};
    std::atomic<bool> mPointerInside{false};
};

// What a Win32 window procedure leaves to the system's default handling, for the messages this
// layer makes: Alt+F4 and the close command ask the window to close (WM_CLOSE is queued), the
// minimise and restore commands act on the window, WM_QUERYOPEN and WM_ERASEBKGND answer
// 1. Every other message is answered 0.
int32_t DefaultWindowProc(Window& window, uint32_t message, uint32_t wParam, int32_t lParam);

}  // namespace plat
