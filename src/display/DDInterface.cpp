#include "display/DDInterface.h"

#include "app/VrimAppBase.h"
#include "display/DDImage.h"

namespace Vrim {

std::atomic<bool> gD3DSceneFailed{false};

DDInterface::DDInterface(VrimAppBase* app) : mApp(app), mCritSect(app->mImageLock) {}

DDInterface::~DDInterface()
{
    delete mScreenImage;
}

int DDInterface::Init(void* /*window*/, bool /*windowed*/)
{
    std::lock_guard<std::recursive_mutex> lock(mCritSect);
    mWidth = mApp->mWidth;
    mHeight = mApp->mHeight;
    mPresentationRect = Rect(0, 0, mWidth, mHeight);
    mMillisecondsPerFrame = mRefreshRate > 0 ? 1000 / mRefreshRate : 16;
    if (!mScreenImage)
        mScreenImage = new DDImage(this);
    if (mScreenImage->mWidth != mWidth || mScreenImage->mHeight != mHeight)
        mScreenImage->Create(mWidth, mHeight);
    return RESULT_OK;
}

std::string DDInterface::ResultText(int result)
{
    static const char* const kNames[] = {
        "RESULT_OK",          "RESULT_FAIL",           "RESULT_DD_CREATE_FAIL",
        "RESULT_SURFACE_FAIL", "RESULT_EXCLUSIVE_FAIL", "RESULT_DISPCHANGE_FAIL",
        "RESULT_INVALID_COLORDEPTH",
    };
    if (result < 0 || result >= int(sizeof(kNames) / sizeof(kNames[0])))
        return "RESULT_UNKNOWN";
    return kNames[result];
}

bool DDInterface::Redraw(const Rect* /*rect*/)
{
    return true;
}

DDImage* DDInterface::GetScreenImage()
{
    return mScreenImage;
}

bool DDInterface::SetCursorImage(Image* image)
{
    std::lock_guard<std::recursive_mutex> lock(mCritSect);
    if (mCursorImage == image)
        return false;
    mCursorImage = image;
    return true;
}

void DDInterface::MoveCursor(int x, int y)
{
    mNextCursorX = x;
    mNextCursorY = y;
    std::lock_guard<std::recursive_mutex> lock(mCritSect);
    if (mPresenting)
        return;
    mCursorX = x;
    mCursorY = y;
}

DDImage::DDImage(DDInterface* display)
    : MemoryImage(display ? static_cast<ImageRegistry*>(display->mApp) : nullptr),
      mDDInterface(display)
{
}

} // namespace Vrim
