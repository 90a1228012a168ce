// Presenting a frame and the software cursor: the draw surface goes to the primary by blit in a
// window and by flip in full screen, the cursor is drawn on top, and every change of the primary
// reaches the window through the presenter.
#include <algorithm>

#include "display/DisplayHost.h"
#include "display/D3DInterface.h"
#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "graphics/Graphics.h"
#include "platform/Clock.h"
#include "platform/Window.h"

namespace Vrim {

using namespace plat;

namespace {

// How long the timed window copy polls the scan line.
constexpr uint32_t kScanLineLimitMs = 200;

DDRect ToDDRect(const Rect& r) { return DDRect{r.mX, r.mY, r.mX + r.mWidth, r.mY + r.mHeight}; }

Rect Moved(const Rect& r, int dx, int dy) { return Rect(r.mX + dx, r.mY + dy, r.mWidth, r.mHeight); }

bool Empty(const Rect& r) { return r.mWidth <= 0 || r.mHeight <= 0; }

HRESULT Copy(DirectDrawSurface* to, const Rect& toRect, DirectDrawSurface* from,
             const Rect& fromRect)
{
    if (!to || !from || Empty(toRect) || Empty(fromRect))
        return DDERR_INVALIDRECT;
    const DDRect d = ToDDRect(toRect), s = ToDDRect(fromRect);
    DDBltFx fx;
    return to->Blt(&d, from, &s, DDBLT_WAIT, &fx);
}

} // namespace

// ---- Presenter link ----

PresenterLink::PresenterLink() = default;

PresenterLink::~PresenterLink()
{
    if (mPresenter)
        DDrawAdapter::SetPrimaryObserver(nullptr);
}

Presenter* PresenterLink::For(Window& window)
{
    if (!mPresenter || !mPresenter->Shows(window)) {
        mPresenter.reset();
        mPresenter = CreatePresenter(window);
        DDrawAdapter::SetPrimaryObserver(this);
    }
    return mPresenter.get();
}

void PresenterLink::PrimaryChanged(DirectDrawSurface& primary, const DDRect& area)
{
    if (mBatch > 0) {
        if (mBatchSurface == &primary) {
            mBatchArea.left = std::min(mBatchArea.left, area.left);
            mBatchArea.top = std::min(mBatchArea.top, area.top);
            mBatchArea.right = std::max(mBatchArea.right, area.right);
            mBatchArea.bottom = std::max(mBatchArea.bottom, area.bottom);
        } else {
            mBatchSurface = &primary;
            mBatchArea = area;
        }
        return;
    }
    if (!mPresenter)
        return;
    FrameView view;
    view.pixels = primary.Pixels();
    view.pitch = primary.Pitch();
    view.width = int32_t(primary.Width());
    view.height = int32_t(primary.Height());
    view.bitCount = primary.Format().bitCount;
    view.redMask = primary.Format().redMask;
    view.greenMask = primary.Format().greenMask;
    view.blueMask = primary.Format().blueMask;
    mPresenter->FrameChanged(view, FrameRect{area.left, area.top, area.Width(), area.Height()});
}

void PresenterLink::EndBatch()
{
    if (mBatch > 0 && --mBatch == 0 && mBatchSurface) {
        DirectDrawSurface* surface = mBatchSurface;
        mBatchSurface = nullptr;
        PrimaryChanged(*surface, mBatchArea);
    }
}

// ---- Presentation ----

void DDInterface::ClientOrigin(int& x, int& y) const
{
    x = y = 0;
    if (mIsWindowed && mWindow)
        mWindow->GetPosition(x, y);
}

Rect DDInterface::CursorSquare(int x, int y) const
{
    return Rect(x - mCursorAreaWidth / 2, y - mCursorAreaHeight / 2, mCursorAreaWidth,
                mCursorAreaHeight);
}

void DDInterface::PointPresenter(bool flip)
{
    if (!mWindow || !mPrimarySurface)
        return;
    Presenter* presenter = mPresenterLink.For(*mWindow);
    if (!presenter)
        return;
    if (mIsWindowed) {
        int x, y;
        ClientOrigin(x, y);
        presenter->SetView(FrameRect{x, y, mDisplayWidth, mDisplayHeight});
    } else {
        presenter->SetView(FrameRect{0, 0, int32_t(mPrimarySurface->Width()),
                                     int32_t(mPrimarySurface->Height())});
    }
    presenter->SetVSync(flip);
}

bool DDInterface::Redraw(const Rect* rect)
{
    std::lock_guard lock(mCritSect);
    if (!mInitialized)
        return false;
    mPresenting = true;

    if (mIs3D) {
        if (!mD3D->ErrorText().empty()) {
            mPresenting = false;
            mIs3D = false;
            return false;
        }
        mD3D->CloseScene();
    }

    Rect source(0, 0, mWidth, mHeight);
    Rect dest = mPresentationRect;
    if (rect && !mIsWidescreen) {
        source = *rect;
        dest = *rect;
    }
    int ox, oy;
    ClientOrigin(ox, oy);
    dest = Moved(dest, ox, oy);

    // Waits until drawing into the frame has finished.
    DDSurfaceDesc desc;
    if (Succeeded(mDrawSurface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY)))
        mDrawSurface->Unlock();

    const bool fullScreenBlt = !mIsWindowed && (mApp->IsSystemPopupShown() || !mApp->IsPageFlippingAllowed());
    PointPresenter(!mIsWindowed && !fullScreenBlt);

    HRESULT hr;
    const char* context;
    if (mIsWindowed) {
        mCursorX = mNextCursorX.load();
        mCursorY = mNextCursorY.load();
        context = "Redraw Windowed";
        // The frame is in the draw surface, or in the video-memory surface of the same size:
        // either is addressed in draw-buffer coordinates, and the cursor is taken out of it
        // again after the copy, so that it leaves no trail in the frame.
        DirectDrawSurface* frame = mDrawToVideoMemory ? mSecondarySurface : mDrawSurface;
        DrawCursor(frame, false);
        if (mApp && mApp->WaitsForVSyncInWindow() && !mApp->HasVSyncTiming())
            hr = TimedWindowCopy(dest, frame, source, !mDrawToVideoMemory);
        else
            hr = Copy(mPrimarySurface, dest, frame, source);
        if (mCursorDrawn) {
            RestoreCursorArea(frame, false);
            mCursorDrawn = true; // still shown on the screen
        }
    } else if (fullScreenBlt) {
        hr = Copy(mPrimarySurface, dest, mDrawSurface, source);
        context = "Redraw FullScreen Blt";
    } else {
        if (!mDrawToVideoMemory)
            Copy(mSecondarySurface, dest, mDrawSurface, source);
        mCursorX = mNextCursorX.load();
        mCursorY = mNextCursorY.load();
        DrawCursor(mSecondarySurface, true);
        hr = mPrimarySurface->Flip(nullptr, DDFLIP_WAIT);
        context = "Redraw FullScreen Flip";
    }
    mPresenting = false;
    return !CheckResult(hr, context);
}

HRESULT DDInterface::TimedWindowCopy(const Rect& dest, DirectDrawSurface* frame, const Rect& source, bool split)
{
    DirectDraw* dd = mDD7 ? mDD7 : mDD;
    if (!dd)
        return Copy(mPrimarySurface, dest, frame, source);
    auto waitAndCopy = [&] {
        dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN);
        return Copy(mPrimarySurface, dest, frame, source);
    };
    if (!split || mTimingMisses >= 3)
        return waitAndCopy();

    const int splitLine = dest.mY + mApp->GetGameHeight() / 2;
    const int bottom = dest.mY + mApp->GetGameHeight();
    const uint32_t start = plat::TimeMs();
    auto inTime = [&] { return plat::TimeMs() - start < kScanLineLimitMs; };
    bool armed = false;
    while (inTime()) {
        uint32_t line = 0;
        const HRESULT hr = dd->GetScanLine(&line);
        const bool blank = hr == DDERR_VERTICALBLANKINPROGRESS;
        if (Failed(hr) && !blank)
            break;
        // Armed by the beam above the split line, fired once it is at or below it.
        if (!blank && int(line) < splitLine && int(line) < mDesktopHeight) {
            armed = true;
            continue;
        }
        if (!armed || (!blank && int(line) < splitLine))
            continue;
        mTimingMisses = 0;
        const int upper = std::clamp(splitLine - dest.mY, 0, dest.mHeight);
        const int sourceUpper = dest.mHeight > 0 ? upper * source.mHeight / dest.mHeight : 0;
        HRESULT result = DD_OK;
        if (upper > 0 && sourceUpper > 0)
            result = Copy(mPrimarySurface, Rect(dest.mX, dest.mY, dest.mWidth, upper), frame,
                          Rect(source.mX, source.mY, source.mWidth, sourceUpper));
        // The lower half waits until the beam has wrapped or left the game area; a poll that
        // never sees either is given up at the same limit.
        for (uint32_t last = line; !blank && inTime();) {
            uint32_t now = 0;
            if (Failed(dd->GetScanLine(&now)) || now < last || int(now) >= bottom)
                break;
            last = now;
        }
        if (upper < dest.mHeight && sourceUpper < source.mHeight)
            result = Copy(mPrimarySurface, Rect(dest.mX, dest.mY + upper, dest.mWidth, dest.mHeight - upper), frame,
                          Rect(source.mX, source.mY + sourceUpper, source.mWidth, source.mHeight - sourceUpper));
        return result;
    }
    ++mTimingMisses;
    return waitAndCopy();
}

// The part of the cursor square inside bounds, and where that part lies in the area surfaces.
bool DDInterface::CursorArea(const Rect& square, const Rect& bounds, Rect& onScreen,
                             Rect& inArea) const
{
    onScreen = square.Intersection(bounds);
    if (Empty(onScreen))
        return false;
    inArea = Moved(onScreen, -square.mX, -square.mY);
    return true;
}

bool DDInterface::SaveUnderCursor(DirectDrawSurface* surface, bool screenCoords,
                                  const Rect& square, DirectDrawSurface* area, Rect& onScreen,
                                  Rect& inArea)
{
    int ox = 0, oy = 0;
    if (screenCoords)
        ClientOrigin(ox, oy);
    if (!CursorArea(square, mPresentationRect, onScreen, inArea))
        return false;
    onScreen = Moved(onScreen, ox, oy);
    if (Succeeded(Copy(area, inArea, surface, onScreen)))
        return true;
    // Once more within the primary's size.
    DDSurfaceDesc desc;
    if (!mPrimarySurface || Failed(mPrimarySurface->GetSurfaceDesc(&desc)))
        return false;
    const Rect clipped = onScreen.Intersection(Rect(0, 0, int32_t(desc.width), int32_t(desc.height)));
    if (Empty(clipped))
        return false;
    inArea = Moved(clipped, inArea.mX - onScreen.mX, inArea.mY - onScreen.mY);
    onScreen = clipped;
    return Succeeded(Copy(area, inArea, surface, onScreen));
}

void DDInterface::DrawCursorInto(DDImage* image, int x, int y)
{
    if (!image || !mCursorImage)
        return;
    Graphics g(image);
    g.DrawImage(mCursorImage, x + (mCursorAreaWidth - mCursorImage->mWidth) / 2,
                y + (mCursorAreaHeight - mCursorImage->mHeight) / 2);
}

void DDInterface::DrawCursor(DirectDrawSurface* surface, bool screenCoords)
{
    if (!mCursorImage || !mPrimarySurface || !surface) {
        mCursorDrawn = false;
        return;
    }
    const Rect square = CursorSquare(mCursorX, mCursorY);
    Rect onScreen, inArea;
    mCursorDrawn = SaveUnderCursor(surface, screenCoords, square, mOldCursorArea, onScreen, inArea);
    // Without a saved background the cursor could not be taken out again: it is not drawn.
    if (!mCursorDrawn)
        return;
    if (surface == mDrawSurface && !mIs3D) {
        DrawCursorInto(mScreenImage, square.mX, square.mY);
        return;
    }
    Copy(mNewCursorArea, Rect(0, 0, mCursorAreaWidth, mCursorAreaHeight), mOldCursorArea,
         Rect(0, 0, mCursorAreaWidth, mCursorAreaHeight));
    DrawCursorInto(mNewCursorAreaImage, 0, 0);
    Copy(surface, onScreen, mNewCursorArea, inArea);
}

void DDInterface::RestoreCursorArea(DirectDrawSurface* surface, bool screenCoords)
{
    if (!mCursorDrawn || !mPrimarySurface)
        return;
    Rect onScreen, inArea;
    if (CursorArea(CursorSquare(mCursorX, mCursorY), Rect(0, 0, mWidth, mHeight), onScreen,
                   inArea)) {
        int ox = 0, oy = 0;
        if (screenCoords)
            ClientOrigin(ox, oy);
        Copy(surface, Moved(onScreen, ox, oy), mOldCursorArea, inArea);
    }
    mCursorDrawn = false;
}

void DDInterface::RedrawCursorAt(DirectDrawSurface* surface, bool screenCoords, int x, int y)
{
    if (!mCursorImage || !mPrimarySurface) {
        mCursorDrawn = false;
        return;
    }
    const int oldX = mCursorX, oldY = mCursorY;
    const Rect oldSquare = CursorSquare(oldX, oldY), newSquare = CursorSquare(x, y);
    int ox = 0, oy = 0;
    if (screenCoords)
        ClientOrigin(ox, oy);
    Rect oldOnScreen, oldInArea;
    const bool oldShown = CursorArea(oldSquare, mPresentationRect, oldOnScreen, oldInArea);
    oldOnScreen = Moved(oldOnScreen, ox, oy);

    Rect newOnScreen, newInArea;
    if (!SaveUnderCursor(surface, screenCoords, newSquare, mNewCursorArea, newOnScreen,
                         newInArea)) {
        // Nothing saved under the new place: the old cursor is taken away and none drawn.
        if (oldShown)
            Copy(surface, oldOnScreen, mOldCursorArea, oldInArea);
        mCursorDrawn = false;
        mCursorX = x;
        mCursorY = y;
        return;
    }
    const int dx = x - oldX, dy = y - oldY;
    const Rect whole(0, 0, mCursorAreaWidth, mCursorAreaHeight);
    const Rect overlap = whole.Intersection(Moved(whole, dx, dy));
    if (!Empty(overlap)) {
        // The new background takes the old one where the old cursor covered it, and the old
        // area shows the new cursor there.
        Copy(mNewCursorArea, Moved(overlap, -dx, -dy), mOldCursorArea, overlap);
        DrawCursorInto(mOldCursorAreaImage, dx, dy);
    }
    if (oldShown)
        Copy(surface, oldOnScreen, mOldCursorArea, oldInArea);
    Copy(mOldCursorArea, whole, mNewCursorArea, whole);
    DrawCursorInto(mNewCursorAreaImage, 0, 0);
    Copy(surface, newOnScreen, mNewCursorArea, newInArea);
    mCursorX = x;
    mCursorY = y;
}

void DDInterface::MoveCursor(int x, int y)
{
    mNextCursorX = x;
    mNextCursorY = y;
    if (mPresenting)
        return;
    std::lock_guard lock(mCritSect);
    if (mPresenting || !mInitialized)
        return;
    mPresenterLink.BeginBatch();
    if (!mCursorDrawn) {
        mCursorX = x;
        mCursorY = y;
        DrawCursor(mPrimarySurface, true);
    } else {
        RedrawCursorAt(mPrimarySurface, true, x, y);
    }
    mPresenterLink.EndBatch();
}

bool DDInterface::SetCursorImage(Image* image)
{
    std::lock_guard lock(mCritSect);
    if (mCursorImage == image)
        return false;
    mCursorImage = image;
    return true;
}

} // namespace Vrim
