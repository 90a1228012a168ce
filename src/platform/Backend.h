#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/BackendChoice.h"
#include "platform/Window.h"

// The system services behind a window: windows, the desktop, message boxes, the clipboard.
// One back end per process, picked at start: SDL2, or headless when KELVARRA_HEADLESS=1 or no
// video is available. Everything here belongs to the main thread.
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
