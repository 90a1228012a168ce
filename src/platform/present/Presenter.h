#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

class Window;

// A 16-, 24- or 32-bit frame in CPU memory, described by its channel masks.
struct FrameView {
    const uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    int32_t width = 0, height = 0;
    uint32_t bitCount = 32;
    uint32_t redMask = 0xFF0000, greenMask = 0xFF00, blueMask = 0xFF;
};

struct FrameRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Shows the display's primary surface. The presenter keeps its own copy of the frame, taken from
// whichever thread changed the primary (that thread holds the display lock, so the primary stands
// still during the copy); only the presenting thread, the one that made the presenter, shows it.
// A change from another thread (the software cursor) wakes the presenting thread, which shows the
// frame at its next ShowPending.
class Presenter {
public:
    Presenter();
    virtual ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // The area of the frame that changed. On the presenting thread the frame is shown at once.
    void FrameChanged(const FrameView& frame, const FrameRect& area);
    // The part of the frame that the window shows (in a window: the client area's place on the
    // desktop-sized primary; in full screen: the whole primary). Whole frame until set.
    void SetView(const FrameRect& view);
    // Wait for the vertical blank when showing: on for flips, off for blits.
    void SetVSync(bool on) { mVSync.store(on); }
    bool VSync() const { return mVSync.load(); }

    // Presenting thread: shows the frame when another thread changed it since it was last shown.
    void ShowPending();
    bool IsPending() const { return mPending.load(); }
    uint64_t FramesShown() const { return mShown.load(); }

    // The presenter shows in this window (the same, still existing window it was made for).
    virtual bool Shows(const Window& window) const = 0;

    // The shown part of the last frame as 0xFFRRGGBB words.
    [[nodiscard]] std::vector<uint32_t> CopyView(int32_t& width, int32_t& height) const;

    // The window is about to be destroyed: whatever the presenter holds of it goes now.
    virtual void WindowClosing(const Window& /*window*/) {}

protected:
    // Presenting thread, with the frame's lock held: width x height words, stride in words, inside
    // the frame's words (FrameWords).
    virtual void Show(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride,
                      bool vsync) = 0;
    // Any thread: makes the presenting thread call ShowPending soon.
    virtual void Wake() {}
    // With the frame's lock held, before a change is written into the frame (or the frame is made
    // anew at another size). shownNext: the changed frame is shown before the lock is let go.
    virtual void BeforeChange(bool /*shownNext*/) {}
    // The frame's lock, and (with it held) the frame's words, rows of FrameWidth words.
    std::mutex& FrameLock() const { return mFrameLock; }
    const uint32_t* FrameWords() const { return mFrame.data(); }

private:
    void ShowLocked();
    FrameRect ViewLocked() const { return ViewFor(mWidth, mHeight); }
    FrameRect ViewFor(int32_t width, int32_t height) const;

    mutable std::mutex mFrameLock;
    std::vector<uint32_t> mFrame; // 0xFFRRGGBB
    int32_t mWidth = 0, mHeight = 0;
    FrameRect mView;
    bool mHasView = false;
    const std::thread::id mOwner;
    std::atomic<bool> mPending{false};
    std::atomic<bool> mVSync{false};
    std::atomic<uint64_t> mShown{0};
};

// The frame converted to 0xFFRRGGBB words, channels widened by repeating their top bits.
void ConvertFrame(const FrameView& frame, const FrameRect& area, uint32_t* out, int32_t outStride);

// The presenter of the window's back end (see BackendSet::presenter): an SDL presenter for an SDL
// window, a headless one for any other window or when the SDL window has no renderer. Never null.
[[nodiscard]] std::unique_ptr<Presenter> CreatePresenter(Window& window);

// Presenting thread: shows every presenter's pending frame (the back end calls this when woken).
void ShowPendingFrames();
// Presenting thread: tells every presenter that the window is being destroyed (the back end calls
// this before it destroys a window).
void ReleasePresentersOf(const Window& window);

} // namespace plat
