#pragma once
#include <atomic>
#include <vector>

#include "platform/present/Presenter.h"

namespace plat {

// Keeps the last shown frame for tests to read back.
class HeadlessPresenter : public Presenter {
public:
    explicit HeadlessPresenter(const Window* window = nullptr) : mWindow(window) {}
    bool Shows(const Window& window) const override { return &window == mWindow; }
    // A later window made at the same address is another window.
    void WindowClosing(const Window& window) override
    {
        if (&window == mWindow)
            mWindow = nullptr;
    }
    // The last frame shown (not merely changed), 0xFFRRGGBB, with its size.
    [[nodiscard]] std::vector<uint32_t> LastShown(int32_t& width, int32_t& height) const;
    bool LastShownWithVSync() const { return mLastVSync.load(); }
    uint64_t Wakes() const { return mWakes.load(); }

protected:
    void Show(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride,
              bool vsync) override;
    void Wake() override { ++mWakes; }
    void BeforeChange(bool shownNext) override;

private:
    std::vector<uint32_t> CopyShown() const;

    const Window* mWindow;
    // Under the frame's lock: the last shown frame, where it lies in the presenter's frame while
    // that still holds it, or else the copy taken before the frame changed.
    bool mShownInFrame = false;
    size_t mShownAt = 0;
    int32_t mShownStride = 0;
    std::vector<uint32_t> mShownPixels;
    int32_t mShownWidth = 0, mShownHeight = 0;
    std::atomic<bool> mLastVSync{false};
    std::atomic<uint64_t> mWakes{0};
};

} // namespace plat
