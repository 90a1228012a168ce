#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "files/Utilities.h"
#include "graphics/NativeDisplay.h"
#include "graphics/Rect.h"
#include "display/D3DInterface.h"
#include "display/PresenterLink.h"
#include "platform/ddraw/DirectDraw.h"

namespace plat {
class Window;
}

namespace Vrim {

class DisplayHost;
class D3DTester;
class DDImage;
class MemoryImage;
class Image;

// The display's set-up result.
enum DisplayInitResult {
    RESULT_OK = 0,
    RESULT_FAIL = 1,
    RESULT_DD_CREATE_FAIL = 2,
    RESULT_SURFACE_FAIL = 3,
    RESULT_EXCLUSIVE_FAIL = 4,
    RESULT_DISPCHANGE_FAIL = 5,
    RESULT_INVALID_COLORDEPTH = 6,
    RESULT_3D_FAIL = 7,
};
using DisplayResult = DisplayInitResult;

// Set when the 3D device's last scene preparation failed.
extern std::atomic<bool> gD3DSceneFailed;
// The primary surface's masks run blue < green < red; set by every surface creation.
extern std::atomic<bool> SurfaceRgbOrder;

// The game's display: DirectDraw on the game window, windowed or full screen, with the draw
// surface every frame goes into, the screen's pixel format and the tables of the surface loops.
class DDInterface : public NativeDisplay {
public:
    explicit DDInterface(DisplayHost* app);
    ~DDInterface() override;

    // window is the plat::Window the display shows in.
    [[nodiscard]] virtual int Init(void* window, bool windowed);
    void ReleaseAll();
    plat::HRESULT CreateSurface(plat::DDSurfaceDesc* desc, plat::DirectDrawSurface** out);
    void ClearSurface(plat::DirectDrawSurface* surface);
    void SetDrawToVideoMemory(bool on);
    DDImage* GetScreenImage() { return mScreenImage; }
    void AddImage(DDImage* image);
    void RemoveImage(DDImage* image);
    void RemoveImageTextures(MemoryImage* image);
    bool RunD3DTest(void* window);
    // True when the result is a failure; the error text then names the context and result.
    bool CheckResult(plat::HRESULT result, const char* context);
    static std::string ResultText(int result);
    void RestoreDisplayMode();

    // Presentation and the software cursor.
    virtual bool Redraw(const Rect* rect);
    bool SetCursorImage(Image* image);
    void MoveCursor(int x, int y);

    DisplayHost* mApp;
    // The application's image lock, so that it outlives every image (entered recursively).
    std::recursive_mutex& mCritSect;
    bool mIs3D = false;
    // The 3D device showed a fault or one of its trouble indicators.
    bool m3DTrouble = false;
    bool mHasDirectDraw = false;
    std::atomic<bool> mPresenting{false};

    plat::DDrawLibrary mLibrary;
    plat::DirectDraw* mDD = nullptr;
    plat::DirectDraw* mDD7 = nullptr;
    plat::DirectDrawSurface* mPrimarySurface = nullptr;
    plat::DirectDrawSurface* mSecondarySurface = nullptr;
    plat::DirectDrawSurface* mDrawSurface = nullptr;

    int32_t mWidth = 0;
    int32_t mHeight = 0;
    Fraction mAspect;
    int32_t mDesktopWidth = 0;
    int32_t mDesktopHeight = 0;
    Fraction mDesktopAspect;
    bool mIsWidescreen = false;
    int32_t mDisplayWidth = 0;
    int32_t mDisplayHeight = 0;
    Fraction mDisplayAspect;
    Rect mPresentationRect;
    int32_t mColorDepth = 0;
    int32_t mRefreshRate = 60;
    std::atomic<int32_t> mMillisecondsPerFrame{16};
    int32_t mTimingMisses = 0;
    int32_t* mRedSaturate = nullptr;
    int32_t* mGreenSaturate = nullptr;
    int32_t* mBlueSaturate = nullptr;
    int32_t mRedTable[256] = {};
    int32_t mGreenTable[256] = {};
    int32_t mBlueTable[256] = {};
    bool mInitialized = false;
    plat::Window* mWindow = nullptr;
    bool mIsWindowed = true;
    DDImage* mScreenImage = nullptr;
    std::set<DDImage*> mImages;
    bool mDrawToVideoMemory = false;

    // The application's aspect switches (both off in this game) and the "alt_video_init" setting.
    bool mForceAspect = false;
    Fraction mForcedAspect{4, 3};
    bool mStretchToWide = false;
    bool mAltVideoInit = false;
    // The application's flip switch and system-popup flag.
    bool mPageFlipping = true;

    // Software cursor.
    int32_t mCursorAreaWidth = 64;
    int32_t mCursorAreaHeight = 64;
    std::atomic<int32_t> mCursorX{0};
    std::atomic<int32_t> mCursorY{0};
    std::atomic<int32_t> mNextCursorX{0};
    std::atomic<int32_t> mNextCursorY{0};
    Image* mCursorImage = nullptr;
    bool mCursorDrawn = false;
    plat::DirectDrawSurface* mOldCursorArea = nullptr;
    plat::DirectDrawSurface* mNewCursorArea = nullptr;
    DDImage* mOldCursorAreaImage = nullptr;
    DDImage* mNewCursorAreaImage = nullptr;

    std::string mErrorString;

    // The application's 3D wish and its request for a capability test, set before Init; with
    // neither, no test runs and 3D stays as it is.
    bool mWant3D = false;
    bool mAskTest3D = false;
    // Made by the first test that runs.
    std::unique_ptr<D3DTester> mTester;
    // The Direct3D renderer, started by Init in 3D mode.
    std::unique_ptr<D3DInterface> mD3D = std::make_unique<D3DInterface>();
    // Every change of the primary reaches the window through its presenter.
    PresenterLink mPresenterLink;

private:
    void ClientOrigin(int& x, int& y) const;
    Rect CursorSquare(int x, int y) const;
    void PointPresenter(bool flip);
    bool CursorArea(const Rect& square, const Rect& bounds, Rect& onScreen, Rect& inArea) const;
    bool SaveUnderCursor(plat::DirectDrawSurface* surface, bool screenCoords, const Rect& square,
                         plat::DirectDrawSurface* area, Rect& onScreen, Rect& inArea);
    void DrawCursorInto(DDImage* image, int x, int y);
    void DrawCursor(plat::DirectDrawSurface* surface, bool screenCoords);
    void RestoreCursorArea(plat::DirectDrawSurface* surface, bool screenCoords);
    void RedrawCursorAt(plat::DirectDrawSurface* surface, bool screenCoords, int x, int y);
    // The windowed copy timed by the beam (with the application's windowed vertical sync and its
    // timing switch off); split: the frame goes in two halves around the scan line.
    plat::HRESULT TimedWindowCopy(const Rect& dest, plat::DirectDrawSurface* frame, const Rect& source, bool split);
    int InitImpl(void* window, bool windowed);
    plat::HRESULT CreateClipperFor(const char* context);
    void BuildTables();
};

} // namespace Vrim
