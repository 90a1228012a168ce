#pragma once
#include <SDL.h>

#include <map>
#include <memory>
#include <string>

#include "platform/Backend.h"
#include "platform/sdl/SdlHandles.h"

namespace plat {

class SdlBackend;

class SdlWindow : public Window {
public:
    SdlWindow(SdlBackend& backend, SDL_Window* window, int width, int height);
    ~SdlWindow() override;

    void Show(bool activate = true) override;
    void Hide() override;
    bool IsVisible() const override;
    void SetTitle(std::string_view latin1) override;
    std::string Title() const override { return mTitle; }
    void SetSize(int width, int height) override;
    void SetPosition(int x, int y) override;
    void GetPosition(int& x, int& y) const override;
    FrameExtents Frame() const override;
    [[nodiscard]] bool SetFullScreen(bool on) override;
    bool IsFullScreen() const override;
    void Minimise() override;
    void Restore() override;
    void BringToFront() override;
    bool IsMinimised() const override;
    bool HasFocus() const override;
    void SetCapture(bool on) override;
    bool HasCapture() const override { return mCapture; }
    void WarpPointer(int x, int y) override;
    void SetCursor(SystemCursor cursor) override;
    SystemCursor Cursor() const override { return mCursor; }
    void GetOutputSize(int& width, int& height) const override;
    void* NativeHandle() const override { return mWindow; }

    SDL_Window* SdlHandle() const { return mWindow; }
    // One SDL event addressed to this window.
    void HandleEvent(const SDL_Event& event);
    // The back end goes first: the SDL window goes with it, this object stays harmless.
    void Detach();

protected:
    void PumpEvents() override;

private:
    void ToLogical(int wx, int wy, int& lx, int& ly) const;
    void ActivateByPress();

    SdlBackend* mBackend;
    SDL_Window* mWindow;
    std::string mTitle;
    bool mCapture = false;
    bool mActive = false; // as last told to the application
    SystemCursor mCursor = SystemCursor::Arrow;
};

class SdlBackend : public Backend {
public:
    // Starts the SDL video; null on failure, with SDL's reason in error.
    [[nodiscard]] static std::unique_ptr<SdlBackend> Create(std::string& error);
    ~SdlBackend() override;

    const char* Name() const override { return "sdl"; }
    bool IsHeadless() const override { return false; }
    using Backend::CreateWindow;
    [[nodiscard]] std::unique_ptr<Window> CreateWindow(const WindowDesc& desc, std::string& error) override;
    void PumpEvents() override;
    DesktopInfo Desktop() override;
    int ShowMessageBox(Window* owner, std::string_view text, std::string_view caption, uint32_t flags) override;
    bool SetClipboardText(std::string_view latin1) override;
    std::string GetClipboardText() override;
    bool OpenUrl(std::string_view url) override;

    // The back end's cursor of the kind, made on first use and kept until the back end goes;
    // null when SDL cannot make one.
    SDL_Cursor* SystemCursorHandle(SystemCursor cursor);
    void Forget(SdlWindow* window);

private:
    explicit SdlBackend(SdlSubsystem video) : mVideo(std::move(video)) {}
    SdlWindow* WindowOf(uint32_t sdlWindowId) const;

    // Declared first, so that it goes last: the cursors are freed while the video still runs.
    SdlSubsystem mVideo;
    std::map<uint32_t, SdlWindow*> mWindows;
    std::map<int, SdlCursorHandle> mCursors;
};

// The SDL window behind a window of this back end, null for any other; for the presenter.
inline SDL_Window* SdlWindowOf(const Window& window)
{
    const auto* sdl = dynamic_cast<const SdlWindow*>(&window);
    return sdl ? sdl->SdlHandle() : nullptr;
}

}  // namespace plat
