#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "graphics/NativeDisplay.h"
#include "graphics/Rect.h"

// The display as the application object uses it, kept narrow until the display itself exists:
// presenting, the screen image, the software cursor and the lock it shares with the image registry.

namespace Vrim {

class VrimAppBase;
class DDImage;
class MemoryImage;
class Image;

enum DisplayResult {
    RESULT_OK = 0,
    RESULT_FAIL = 1,
    RESULT_DD_CREATE_FAIL = 2,
    RESULT_SURFACE_FAIL = 3,
    RESULT_EXCLUSIVE_FAIL = 4,
    RESULT_DISPCHANGE_FAIL = 5,
    RESULT_INVALID_COLORDEPTH = 6,
    RESULT_3D_FAIL = 7,
};

// Set when the 3D device's last scene preparation failed.
extern std::atomic<bool> gD3DSceneFailed;

class DDInterface : public NativeDisplay {
public:
    // The display lock is the application's image lock, so that it outlives every image.
    explicit DDInterface(VrimAppBase* app);
    ~DDInterface() override;

    virtual int Init(void* window, bool windowed);
    static std::string ResultText(int result);
    // False when presenting failed.
    virtual bool Redraw(const Rect* rect);
    virtual DDImage* GetScreenImage();
    virtual bool SetCursorImage(Image* image);
    virtual void MoveCursor(int x, int y);
    virtual void SetDrawToVideoMemory(bool /*on*/) {}
    virtual void RemoveImageTextures(MemoryImage* /*image*/) {}
    virtual void RestoreDisplayMode() {}

    VrimAppBase* mApp;
    std::recursive_mutex& mCritSect;
    bool mIs3D = false;
    // The 3D device showed a fault or one of its trouble indicators.
    bool m3DTrouble = false;
    bool mHasDirectDraw = false;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    Rect mPresentationRect;
    int32_t mRefreshRate = 60;
    std::atomic<int32_t> mMillisecondsPerFrame{16};
    std::string mErrorString;
    // Drawn and wanted software-cursor positions; the cursor thread writes them.
    std::atomic<int32_t> mCursorX{0};
    std::atomic<int32_t> mCursorY{0};
    std::atomic<int32_t> mNextCursorX{0};
    std::atomic<int32_t> mNextCursorY{0};
    Image* mCursorImage = nullptr;
    DDImage* mScreenImage = nullptr;
    bool mPresenting = false;
};

} // namespace Vrim
