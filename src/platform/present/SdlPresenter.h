#pragma once
#include <SDL.h>

#include <memory>
#include <vector>

#include "platform/present/Presenter.h"
#include "platform/sdl/SdlHandles.h"

namespace plat {

// Uploads the frame to a streaming texture of the window's renderer and shows it letterboxed
// in the window's output; vertical sync follows the presenter's switch.
class SdlPresenter : public Presenter {
public:
    // Null when the window is not an SDL window or no renderer can be made (the reason logged).
    [[nodiscard]] static std::unique_ptr<SdlPresenter> Create(Window& window);
    ~SdlPresenter() override;
    bool Shows(const Window& window) const override;
    void WindowClosing(const Window& window) override;

    // Reads back what the next shown frame puts into the window, before it is flipped to the
    // screen; the output's size in pixels, 0xFFRRGGBB. Presenting thread.
    void CaptureNextFrame() { mCapture = true; }
    [[nodiscard]] std::vector<uint32_t> Captured(int32_t& width, int32_t& height) const;

protected:
    void Show(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride,
              bool vsync) override;
    void Wake() override;

private:
    SdlPresenter(Window& window, SdlRendererHandle renderer);
    bool WindowAlive() const { return mRenderer && SDL_GetWindowFromID(mWindowId) != nullptr; }

    Window& mWindow;
    Uint32 mWindowId;
    SdlRendererHandle mRenderer;
    SdlTextureHandle mTexture;  // declared after the renderer: it goes first
    int32_t mTextureWidth = 0, mTextureHeight = 0;
    int mVSyncSet = -1;
    bool mCapture = false;
    std::vector<uint32_t> mCaptured;
    int32_t mCapturedWidth = 0, mCapturedHeight = 0;
};

// True when the event is a presenter's wake-up; the SDL back end then calls ShowPendingFrames.
bool IsPresenterWake(const SDL_Event& event);

} // namespace plat
