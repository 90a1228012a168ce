// The frame-rate, mouse-position and demo-time overlays.
#include <algorithm>

#include "app/VrimAppBase.h"
#include "display/DDImage.h"
#include "files/Utilities.h"
#include "graphics/Color.h"
#include "graphics/Graphics.h"
#include "graphics/SysFont.h"
#include "platform/Clock.h"

namespace Vrim {

namespace {

// Makes font and image on first use and keeps them for later calls. The frame-rate and mouse
// overlays pass the same image but each its own font.
void PrepareOverlay(VrimAppBase* app, std::unique_ptr<DDImage>& image, std::unique_ptr<SysFont>& font)
{
    if (!font)
        font = std::make_unique<SysFont>(app, "Tahoma", 8, 0);
    if (!image) {
        image = std::make_unique<DDImage>(app->mDDInterface.get());
        image->Create(50, font->GetHeight() + 4);
        image->SetChangesOften(true);
    }
}

// The black fill covers the previous text. The image has to be marked changed after drawing, so
// that a copy made from its pixels elsewhere is renewed.
void DrawOverlayText(DDImage* image, SysFont* font, const std::string& text)
{
    Graphics g(image);
    g.SetColor(Color(0, 0, 0));
    g.FillRect(0, 0, image->mWidth, image->mHeight);
    g.SetColor(Color(255, 255, 255));
    g.SetFont(font);
    g.DrawString(text, 2, font->GetAscent());
    image->MarkPixelsChanged();
}

} // namespace

void VrimAppBase::ShowFrameRate(bool on)
{
    mShowFPS = on;
    // A restart drops frames counted earlier; the first picture then shows 0 rather than an
    // average over the time the display was off.
    if (on)
        mFPSRestart = true;
}

// Each call counts as one frame, but the picture is redrawn only after a full second, on a restart
// or when there is no image yet.
void VrimAppBase::DrawFrameRateOverlay()
{
    ++mFPSFrames;
    const uint32_t now = plat::TimeMs();
    const double elapsed = double(now - mFPSTimerStart);
    if (elapsed < 1000.0 && !mFPSRestart && mFPSImage)
        return;
    mFPSTimerStart = now;
    // Rounded to the nearest number: 61 frames in 1010 ms give 60.4, shown as 60.
    mFPSValue = mFPSRestart ? 0 : int(mFPSFrames * 1000 / elapsed + 0.5);
    mFPSRestart = false;
    mFPSFrames = 0;
    PrepareOverlay(this, mFPSImage, mFPSFont);
    DrawOverlayText(mFPSImage.get(), mFPSFont.get(), FormatText("FPS: %d", mFPSValue));
}

void VrimAppBase::DrawMousePositionOverlay(int x, int y)
{
    PrepareOverlay(this, mFPSImage, mMousePosFont);
    DrawOverlayText(mFPSImage.get(), mMousePosFont.get(), FormatText("%d,%d", x, y));
}

void VrimAppBase::DrawDemoTime()
{
    const uint32_t now = plat::TimeMs();
    // The wait is one second of demo time: 500 ms at double speed. A speed of zero or less counts
    // as 1, which avoids a division by zero.
    const double interval = 1000.0 / (mSpeed > 0.0 ? mSpeed : 1.0);
    if (mDemoTimeImage && mDemoTimeDrawn && double(now - mLastDemoTimeDraw) < interval)
        return;
    mLastDemoTimeDraw = now;
    mDemoTimeDrawn = true;
    // The time left, not the time played: 6000 updates to go at 10 ms each are 60 s, shown as
    // 00:01:00. Past the end it stays at zero.
    const int64_t seconds = std::max<int64_t>(int64_t(mDemoLength - mUpdateCount) * mUpdatePeriod / 1000, 0);
    PrepareOverlay(this, mDemoTimeImage, mDemoTimeFont);
    DrawOverlayText(mDemoTimeImage.get(), mDemoTimeFont.get(),
                    FormatText("%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60)));
}

// Draws the texts into their own images. DrawDebugOverlays only copies those to the screen, so
// this has to run first for a new text to appear.
void VrimAppBase::PrepareDebugOverlays()
{
    if (!mShowFPS)
        return;
    if (mFPSMode == FPSMode::FrameRate)
        DrawFrameRateOverlay();
    else
        DrawMousePositionOverlay(mWidgetManager->mLastMouseX, mWidgetManager->mLastMouseY);
    if (mPlayingDemo)
        DrawDemoTime();
}

void VrimAppBase::DrawDebugOverlays(Image* screen)
{
    if (!mShowFPS || !screen || !mFPSImage)
        return;
    Graphics g(screen);
    // Placed 10 pixels in from the right and bottom edges: on an 800 by 600 screen, an image of 50
    // by 17 goes to (740, 573).
    g.DrawImage(mFPSImage.get(), mWidth - mFPSImage->mWidth - 10, mHeight - mFPSImage->mHeight - 10);
    // The demo time sits above the frame rate: the 15 is the same margin of 10 plus a gap of 5.
    if (mPlayingDemo && mDemoTimeImage)
        g.DrawImage(mDemoTimeImage.get(), mWidth - mDemoTimeImage->mWidth - 10,
                    mHeight - mFPSImage->mHeight - mDemoTimeImage->mHeight - 15);
}

void VrimAppBase::FreeDebugOverlays()
{
    // The application's destructor frees them before the display.
    mFPSImage.reset();
    mDemoTimeImage.reset();
    mFPSFont.reset();
    mMousePosFont.reset();
    mDemoTimeFont.reset();
}

} // namespace Vrim
