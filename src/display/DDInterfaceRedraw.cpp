// Presenting a frame: the draw surface to the primary, by blit in a window and by flip in full
// screen. The software cursor only keeps its positions and picture here.
#include "app/VrimAppBase.h"
#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "platform/Window.h"

namespace Vrim {

using namespace plat;

bool DDInterface::Redraw(const Rect* rect)
{
    std::lock_guard lock(mCritSect);
    if (!mInitialized)
        return false;
    mPresenting = true;

    Rect source(0, 0, mWidth, mHeight);
    Rect dest = mPresentationRect;
    if (rect && !mIsWidescreen) {
        source = *rect;
        dest = *rect;
    }
    if (mIsWindowed && mWindow) {
        int x = 0, y = 0;
        mWindow->GetPosition(x, y);
        dest.mX += x;
        dest.mY += y;
    }
    const DDRect src{source.mX, source.mY, source.mX + source.mWidth, source.mY + source.mHeight};
    const DDRect dst{dest.mX, dest.mY, dest.mX + dest.mWidth, dest.mY + dest.mHeight};

    // Waits until drawing into the frame has finished.
    DDSurfaceDesc desc;
    if (Succeeded(mDrawSurface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY)))
        mDrawSurface->Unlock();

    HRESULT hr;
    const char* context;
    if (mIsWindowed) {
        mCursorX = mNextCursorX.load();
        mCursorY = mNextCursorY.load();
        DirectDrawSurface* from = mDrawToVideoMemory ? mSecondarySurface : mDrawSurface;
        hr = mPrimarySurface->Blt(&dst, from, &src, DDBLT_WAIT, nullptr);
        context = "Redraw Windowed";
    } else if (mApp->mSystemPopupShown || !mApp->mPageFlippingAllowed) {
        hr = mPrimarySurface->Blt(&dst, mDrawSurface, &src, DDBLT_WAIT, nullptr);
        context = "Redraw FullScreen Blt";
    } else {
        if (!mDrawToVideoMemory)
            mSecondarySurface->Blt(&dst, mDrawSurface, &src, DDBLT_WAIT, nullptr);
        mCursorX = mNextCursorX.load();
        mCursorY = mNextCursorY.load();
        hr = mPrimarySurface->Flip(nullptr, DDFLIP_WAIT);
        context = "Redraw FullScreen Flip";
    }
    mPresenting = false;
    return !CheckResult(hr, context);
}

bool DDInterface::SetCursorImage(Image* image)
{
    std::lock_guard lock(mCritSect);
    if (mCursorImage == image)
        return false;
    mCursorImage = image;
    return true;
}

void DDInterface::MoveCursor(int x, int y)
{
    mNextCursorX = x;
    mNextCursorY = y;
    std::lock_guard lock(mCritSect);
    if (mPresenting)
        return;
    mCursorX = x;
    mCursorY = y;
}

} // namespace Vrim
