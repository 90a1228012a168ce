/*
 * Shows frames in an SDL window through a renderer and a streaming texture. Create makes the
 * renderer; from then on the base class calls Show on the presenting thread with the frame's lock
 * held, and Show uploads the words, draws them letterboxed and flips. Another thread cannot draw,
 * so Wake posts a registered SDL event, which the event pump recognises with IsPresenterWake. The
 * renderer is tied to the SDL window's lifetime, so drawing and teardown first ask WindowAlive.
 */
#include "platform/present/SdlPresenter.h"

#include "platform/Debug.h"
#include "platform/Input.h"
#include "platform/sdl/SdlBackend.h"

namespace plat {

namespace {

// The static is initialised once, so every later call gives the same number. SDL_RegisterEvents
// gives Uint32(-1) when no event types are left.
Uint32 WakeEventType()
{
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

} // namespace

// The second test covers a failed registration: with Uint32(-1) as the type, no event counts as a
// wake-up.
bool IsPresenterWake(const SDL_Event& event)
{
    return event.type == WakeEventType() && event.type != Uint32(-1);
}

std::unique_ptr<SdlPresenter> SdlPresenter::Create(Window& window)
{
    SDL_Window* sdl = SdlWindowOf(window);
    if (!sdl)
        return nullptr;
    WakeEventType(); // registered on the presenting thread, before any other thread wakes it
    // SDL allows one renderer per window, so a window that already has one is turned down before
    // anything is made.
    if (SDL_GetRenderer(sdl)) {
        DebugOutputF("The window already has a renderer\n");
        return nullptr;
    }
    // Index -1 with no flags lets SDL take the first driver that works; the software renderer is
    // the second try.
    SdlRendererHandle renderer(SDL_CreateRenderer(sdl, -1, 0));
    if (!renderer)
        renderer.reset(SDL_CreateRenderer(sdl, -1, SDL_RENDERER_SOFTWARE));
    if (!renderer) {
        DebugOutputF("No renderer for the window: %s\n", SDL_GetError());
        return nullptr;
    }
    // Needed just for the log line: a failed query here does not fail Create.
    SDL_RendererInfo info{};
    int outW = 0, outH = 0;
    if (SDL_GetRendererInfo(renderer.get(), &info) == 0 &&
        SDL_GetRendererOutputSize(renderer.get(), &outW, &outH) == 0)
        DebugOutputF("Presenter: sdl, renderer %s%s, output %d x %d, frames as %s\n", info.name,
                     (info.flags & SDL_RENDERER_ACCELERATED) ? " (accelerated)" : "", outW, outH,
                     SDL_GetPixelFormatName(SDL_PIXELFORMAT_RGB888));
    return std::unique_ptr<SdlPresenter>(new SdlPresenter(window, std::move(renderer)));
}

SdlPresenter::SdlPresenter(Window& window, SdlRendererHandle renderer)
    : mWindow(window), mWindowId(SDL_GetWindowID(SdlWindowOf(window))), mRenderer(std::move(renderer))
{
}

// With the window alive, the members free themselves, texture before renderer. Otherwise release()
// gives the handles up without destroying them. After WindowClosing both are already null and
// nothing happens.
SdlPresenter::~SdlPresenter()
{
    if (!WindowAlive()) {
        // The window went without WindowClosing: see SdlRendererHandle.
        static_cast<void>(mTexture.release());
        static_cast<void>(mRenderer.release());
    }
}

// Resetting mRenderer also makes WindowAlive false, so later Show calls return at once and Shows
// answers false.
void SdlPresenter::WindowClosing(const Window& window)
{
    if (&window != &mWindow || !WindowAlive())
        return;
    mTexture.reset();
    mRenderer.reset();
}

bool SdlPresenter::Shows(const Window& window) const
{
    SDL_Window* sdl = SdlWindowOf(window);
    return sdl && WindowAlive() && SDL_GetWindowFromID(mWindowId) == sdl;
}

void SdlPresenter::Wake()
{
    // SDL_PushEvent copies the event into its queue, so a local one is enough.
    SDL_Event e{};
    e.type = WakeEventType();
    if (e.type != Uint32(-1))
        SDL_PushEvent(&e); // thread-safe
}

void SdlPresenter::Show(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride,
                        bool vsync)
{
    if (!WindowAlive())
        return;
    // The texture is kept while the size stays the same. After a failed creation mTexture is null,
    // so the next frame tries again.
    if (!mTexture || width != mTextureWidth || height != mTextureHeight) {
        mTexture.reset();  // the old one goes before the new one is made
        mTexture.reset(SDL_CreateTexture(mRenderer.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                         width, height));
        if (!mTexture) {
            DebugOutputF("Frame texture failed: %s\n", SDL_GetError());
            return;
        }
        mTextureWidth = width;
        mTextureHeight = height;
    }
    // mVSyncSet starts at -1, which equals neither 0 nor 1, so the first frame sets the mode in
    // either case.
    if (int(vsync) != mVSyncSet) {
        SDL_RenderSetVSync(mRenderer.get(), vsync ? 1 : 0);
        mVSyncSet = int(vsync);
    }
    // SDL wants the pitch in bytes: a stride of 1920 words is 7680.
    SDL_UpdateTexture(mTexture.get(), nullptr, pixels, stride * int(sizeof(uint32_t)));

    int outW = 0, outH = 0;
    if (SDL_GetRendererOutputSize(mRenderer.get(), &outW, &outH) != 0 || outW <= 0 || outH <= 0)
        return;
    // The same letterbox as the pointer mapping of the window, scaled to the output's pixels.
    const OutputRect box = mWindow.GetOutputRect();
    int winW = 0, winH = 0;
    mWindow.GetOutputSize(winW, winH);
    // The box is in window units, the output in pixels, and they differ on high-density displays.
    // With an 800 x 600 window and a 1600 x 1200 output, a box at (100, 0) of 600 x 600 becomes
    // (200, 0), 1200 x 1200. The products are 64-bit so that they cannot overflow. Without a
    // usable box the frame fills the output.
    SDL_Rect dst{0, 0, outW, outH};
    if (winW > 0 && winH > 0 && box.width > 0 && box.height > 0) {
        dst.x = int(int64_t(box.x) * outW / winW);
        dst.y = int(int64_t(box.y) * outH / winH);
        dst.w = int(int64_t(box.width) * outW / winW);
        dst.h = int(int64_t(box.height) * outH / winH);
    }
    // The renderer learns of a new window size only from the event pump; the viewport is taken
    // from the output as it is now.
    SDL_RenderSetViewport(mRenderer.get(), nullptr);
    SDL_SetRenderDrawColor(mRenderer.get(), 0, 0, 0, 255);
    SDL_RenderClear(mRenderer.get());
    SDL_RenderCopy(mRenderer.get(), mTexture.get(), nullptr, &dst);
    // Read before SDL_RenderPresent, since the back buffer's contents are undefined after it. The
    // request is good for one frame; a Show that returned earlier leaves it standing for the next.
    if (mCapture) {
        mCaptured.assign(size_t(outW) * size_t(outH), 0);
        if (SDL_RenderReadPixels(mRenderer.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, mCaptured.data(),
                                 outW * int(sizeof(uint32_t))) == 0) {
            for (uint32_t& p : mCaptured)
                p |= 0xFF000000;
            mCapturedWidth = outW;
            mCapturedHeight = outH;
        } else {
            mCaptured.clear();
            mCapturedWidth = mCapturedHeight = 0;
        }
        mCapture = false;
    }
    SDL_RenderPresent(mRenderer.get());
}

std::vector<uint32_t> SdlPresenter::Captured(int32_t& width, int32_t& height) const
{
    width = mCapturedWidth;
    height = mCapturedHeight;
    return mCaptured;
}

} // namespace plat
