#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/BackendChoice.h"
#include "platform/Window.h"

// The system services behind a window: windows, the desktop, message boxes, the clipboard.
// One back end per process, picked at start by ChooseBackends: SDL2, or headless when
// KELVARRA_HEADLESS=1 or no video is available. Everything here belongs to the main thread.
//
// A back end's contract, beyond its signatures (HeadlessBackend is the smallest complete one).
// Where a new back end registers:
//  - BackendChoice: its kind and when the environment picks it; CreateBackend makes it.
//  - CreatePresenter (present/Presenter.cpp): the presenter of its windows. A presenter's Wake,
//    called from any thread, must make the presenting (main) thread's pump call
//    ShowPendingFrames (the SDL pump does on IsPresenterWake).
//  - Audio: an AudioDevice::Output (audio/AudioOutput.h) opened by AudioDevice::Create for its
//    AudioBackend; the system's callback calls AudioCore::Mix and Obtained says what the system
//    gave. The music stand-ins open their devices through AudioDevice::Create and follow.
//  - Its libraries in build.sh's PACKAGES and the platform's link line in src/CMakeLists.txt; a
//    test on the real system in tests/platform that skips where the system is absent.
// What a Window must do:
//  - Logical size: Width and Height are the game area. SetLogicalSize in the constructor and in
//    SetSize; GetOutputSize is the window's pixels (the desktop's in full screen). Pointer
//    positions reach Input() in game-area pixels, through GetOutputRect and OutputToLogical;
//    WarpPointer goes the other way and is reported as a move, as the system would.
//  - Input goes through Input(), never as hand-made messages. Input().Activate once per change
//    of the keyboard focus (WM_ACTIVATEAPP; held keys are forgotten); Show(true) and
//    BringToFront give the focus.
//  - Pointer enter and leave: NotePointerInside. Pointer messages note the position themselves;
//    GetPointerPosition and IsPointerInside are the only calls of another thread (the cursor's).
//  - Messages it pushes itself: WM_SIZE with SIZE_MINIMIZED (lParam 0) on minimising and with
//    SIZE_RESTORED or SIZE_MAXIMIZED and the logical size on restoring and maximising; WM_MOVE
//    with the client origin; WM_PAINT when exposed; WM_CLOSE on a close request, and to every
//    window on a termination request; WM_DISPLAYCHANGE (bits per pixel, desktop size) to every
//    window when the desktop changes. DefaultWindowProc does the rest.
//  - PumpEvents pumps the back end, so that PollMessage sees new events when its queue is empty.
//  - SetFullScreen: desktop full screen with the game area letterboxed, false when refused;
//    windowed again takes the logical size back.
//  - Capture may quietly fail (no pointer focus); it is released when the window goes and
//    before a message box.
//  - Before its native window is destroyed: ReleasePresentersOf(*this). A back end may go first:
//    its destructor detaches its windows, which then stay harmless (NativeHandle null).
//  - Message boxes answer with the ID of a button of the MB_ flags; closed without one, Cancel
//    where there is one. Text is Latin-1 throughout.
//  - Set-up failures hand their reason to the caller (null on failure); a system back end logs
//    what it obtained (driver, desktop, window size, pixel format).
namespace plat {

struct DesktopInfo {
    int width = 0, height = 0;  // the desktop's full size
    int workX = 0, workY = 0, workWidth = 0, workHeight = 0;  // without panels and docks
    int bitsPerPixel = 32;
    uint32_t redMask = 0x00FF0000, greenMask = 0x0000FF00, blueMask = 0x000000FF;
    int refreshRate = 60;  // Hz, 0 when unknown
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;
    virtual bool IsHeadless() const = 0;

    // Null on failure, with the system's reason in error.
    [[nodiscard]] virtual std::unique_ptr<Window> CreateWindow(const WindowDesc& desc, std::string& error) = 0;
    // The same, the reason of a failure logged.
    [[nodiscard]] std::unique_ptr<Window> CreateWindow(const WindowDesc& desc);
    // Moves the system's pending events into the windows' queues.
    virtual void PumpEvents() = 0;
    virtual DesktopInfo Desktop() = 0;

    // A modal box with the text and caption (Latin-1); flags are MB_ buttons and icon, the result an
    // ID value. owner may be null.
    virtual int ShowMessageBox(Window* owner, std::string_view text, std::string_view caption, uint32_t flags) = 0;
    // Clipboard text in Latin-1.
    virtual bool SetClipboardText(std::string_view latin1) = 0;
    virtual std::string GetClipboardText() = 0;
    // Opens a web address in the user's browser.
    virtual bool OpenUrl(std::string_view url) = 0;
};

// Automatic: as ChooseBackends says, headless when the SDL video cannot start. Null on failure
// (only a back end asked for by name fails), with the reason in error.
[[nodiscard]] std::unique_ptr<Backend> CreateBackend(BackendKind kind, std::string& error);
// The same, the reason of a failure logged.
[[nodiscard]] std::unique_ptr<Backend> CreateBackend(BackendKind kind = BackendKind::Automatic);

// The process-wide back end, made by CreateBackend on first use.
Backend& GetBackend();
// Installs a back end (tests); null drops the current one, and the next use makes a new one.
void SetBackend(std::unique_ptr<Backend> backend);

// Shorthands for the process-wide back end.
inline int ShowMessageBox(Window* owner, std::string_view text, std::string_view caption, uint32_t flags)
{
    return GetBackend().ShowMessageBox(owner, text, caption, flags);
}
inline bool SetClipboardText(std::string_view latin1) { return GetBackend().SetClipboardText(latin1); }
inline std::string GetClipboardText() { return GetBackend().GetClipboardText(); }

// The buttons of an MB_ flag value, as their ID results, in the order shown.
struct MessageBoxButtons {
    int ids[3] = {0, 0, 0};
    int count = 0;
};
MessageBoxButtons ButtonsOf(uint32_t flags);

}  // namespace plat
