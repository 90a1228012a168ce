// Frames and the software cursor on their way to the window, read back from the presenter.
#include <gtest/gtest.h>

#include <thread>

#include "DisplayTestSupport.h"
#include "RecordingD3D.h"
#include "platform/Backend.h"
#include "platform/present/HeadlessPresenter.h"

using namespace Vrim;
using namespace displaytest;

namespace {

// The window stands away from the desktop's origin, so that a cursor drawn at desktop coordinates
// instead of frame coordinates lands on other pixels. A picture whose corner belongs at 195, 145
// would then start at 295, 195.
constexpr int kWindowX = 100, kWindowY = 50;

class Present : public DisplayTest {
protected:
    // Prepares the window and a cursor image but leaves the display uninitialised. Each test calls
    // Init itself, because the windowed or full-screen choice is part of what it checks. The base
    // set-up runs first, since the image is built on mDisplay.
    void SetUp() override
    {
        DisplayTest::SetUp();
        plat::WindowDesc desc;
        desc.width = 800;
        desc.height = 600;
        desc.x = kWindowX;
        desc.y = kWindowY;
        mWindow = plat::GetBackend().CreateWindow(desc);
        mCursor = new DDImage(mDisplay);
        // A picture of 64 x 64 opaque white pixels fills the whole cursor square. Tests that need
        // to tell the picture from its square call SmallCursor to replace it.
        std::vector<uint32_t> white(64 * 64, 0xFFFFFFFF);
        mCursor->SetPixels(white.data(), 64, 64, true);
    }
    void TearDown() override
    {
        // The image goes first, while the display it was made with is still there. The window goes
        // after the app, because Init gave the display a bare pointer to it.
        delete mCursor;
        mApp.reset();
        mWindow.reset();
        DisplayTest::TearDown();
    }
    int Init(bool windowed) { return mDisplay->Init(mWindow.get(), windowed); }
    plat::HeadlessPresenter& Presenter()
    {
        // The cast gives null both when there is no presenter yet, as before Init, and when the
        // current one is of another kind.
        auto* p = dynamic_cast<plat::HeadlessPresenter*>(mDisplay->mPresenterLink.Current());
        if (p)
            return *p;
        // A failure, then a presenter that has shown nothing, so that the test goes on safely.
        ADD_FAILURE() << "the display has no headless presenter";
        // Static, because the function returns a reference that has to outlive the call.
        static plat::HeadlessPresenter none;
        return none;
    }
    std::vector<uint32_t> Shown()
    {
        int32_t w = 0, h = 0;
        std::vector<uint32_t> frame = Presenter().LastShown(w, h);
        // At steps through the frame in rows of 800 pixels, so its results mean something only for
        // a frame of this size.
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 600);
        return frame;
    }
    // Reads one pixel of a frame from Shown, whose rows follow each other without padding: x 5, y
    // 2 is element 1605. The top byte is cut off, so that comparisons are about colour alone.
    static uint32_t At(const std::vector<uint32_t>& frame, int x, int y)
    {
        return frame[size_t(y) * 800 + size_t(x)] & 0xFFFFFF;
    }
    // A 10 x 10 cursor picture, so that the 64 x 64 square around it shows where it was drawn.
    void SmallCursor()
    {
        std::vector<uint32_t> white(100, 0xFFFFFFFF);
        mCursor->SetPixels(white.data(), 10, 10, true);
    }
    void Background(uint32_t argb)
    {
        mDisplay->GetScreenImage()->FillRect(Rect(0, 0, 800, 600), Color(argb, true),
                                              DrawMode::Normal);
    }
    // Reads the surface the frame is composed on, not the picture that was shown, which tells
    // whether the cursor was taken out again after the present. The value is unmasked and in the
    // surface's own format, so compare it with another pixel of the same surface.
    uint32_t DrawSurfacePixel(int x, int y) { return SurfaceView{mDisplay->mDrawSurface}.Get(x, y); }
    // Sets the place the next Redraw is to draw the cursor at. Nothing moves until then, unlike
    // MoveCursor, which acts on the frame already shown.
    void Want(int x, int y)
    {
        mDisplay->mNextCursorX = x;
        mDisplay->mNextCursorY = y;
    }

    std::unique_ptr<plat::Window> mWindow;
    DDImage* mCursor = nullptr;
};

TEST_F(Present, NothingBeforeInit)
{
    EXPECT_FALSE(mDisplay->Redraw(nullptr));
    EXPECT_EQ(mDisplay->mPresenterLink.Current(), nullptr);
}

TEST_F(Present, AWindowedFrameReachesTheWindowWithoutVerticalSync)
{
    ASSERT_EQ(Init(true), RESULT_OK);
    Background(0xFF204060);
    mDisplay->GetScreenImage()->FillRect(Rect(10, 10, 20, 20), Color(255, 0, 0), DrawMode::Normal);
    ASSERT_TRUE(mDisplay->Redraw(nullptr));
    const std::vector<uint32_t> frame = Shown();
    // Just the top four bits of red are compared, so low bits lost on the way to the window do not
    // matter. The two pixels after it lie outside the rectangle, which covers 10 to 29 both ways,
    // and must agree with each other.
    EXPECT_EQ(At(frame, 15, 15) & 0xF00000, 0xF00000u);
    EXPECT_EQ(At(frame, 5, 5), At(frame, 799, 599));
    EXPECT_NE(At(frame, 5, 5), 0u);
    EXPECT_FALSE(Presenter().LastShownWithVSync());
    EXPECT_FALSE(mDisplay->mCursorDrawn) << "no cursor picture";
}

TEST_F(Present, TheCursorShowsOnTheScreenAndLeavesTheFrame)
{
    ASSERT_EQ(Init(true), RESULT_OK);
    SmallCursor();
    // The result tells whether the image changed: true for a new one, false when the same image is
    // set again.
    EXPECT_TRUE(mDisplay->SetCursorImage(mCursor));
    EXPECT_FALSE(mDisplay->SetCursorImage(mCursor));
    Background(0xFF000080);
    Want(200, 150);
    ASSERT_TRUE(mDisplay->Redraw(nullptr));
    const std::vector<uint32_t> frame = Shown();
    // Centred in its square: the picture's corner at 200 - 32 + (64 - 10) / 2.
    EXPECT_EQ(At(frame, 195, 145), 0xFFFFFFu);
    // The picture is ten pixels wide, so it ends at 195 + 9 = 204 across and 145 + 9 = 154 down.
    // The two checks after this look one pixel beyond each end of the diagonal.
    EXPECT_EQ(At(frame, 204, 154), 0xFFFFFFu);
    EXPECT_NE(At(frame, 205, 155), 0xFFFFFFu);
    EXPECT_NE(At(frame, 194, 144), 0xFFFFFFu);
    EXPECT_TRUE(mDisplay->mCursorDrawn);
    // The cursor was drawn for the present and then replaced by the saved background, so its
    // centre again equals a pixel far away from it.
    EXPECT_EQ(DrawSurfacePixel(200, 150), DrawSurfacePixel(10, 10)) << "taken out of the frame";
}

TEST_F(Present, ACursorAtTheCornerDrawsOnlyTheLowerRightQuarter)
{
    ASSERT_EQ(Init(true), RESULT_OK);
    mDisplay->SetCursorImage(mCursor);
    // A 64-pixel square centred on 0, 0 runs from -32 to 31, which leaves pixels 0 to 31 in the
    // frame. No background is filled here, so the rest reads 0.
    Want(0, 0);
    ASSERT_TRUE(mDisplay->Redraw(nullptr));
    const std::vector<uint32_t> frame = Shown();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            EXPECT_EQ(At(frame, x, y), x < 32 && y < 32 ? 0xFFFFFFu : 0u) << x << "," << y;
}

TEST_F(Present, TheCursorThreadMovesTheCursorOnTheCpuPrimaryAndWakesThePresentingThread)
{
    ASSERT_EQ(Init(true), RESULT_OK);
    SmallCursor();
    mDisplay->SetCursorImage(mCursor);
    Background(0xFF000080);
    Want(300, 300);
    ASSERT_TRUE(mDisplay->Redraw(nullptr));
    const uint64_t shown = Presenter().FramesShown();
    const uint64_t wakes = Presenter().Wakes();
    // The move runs on a second thread and is joined before anything is read, so the counters and
    // the frame are compared without a race.
    std::thread cursor([&] { mDisplay->MoveCursor(310, 300); });
    cursor.join();
    EXPECT_EQ(Presenter().FramesShown(), shown) << "only the presenting thread shows";
    EXPECT_EQ(Presenter().Wakes(), wakes + 1) << "one wake for the whole move";
    // Shows on this thread the picture that the move left waiting, which adds exactly one frame.
    plat::ShowPendingFrames();
    ASSERT_EQ(Presenter().FramesShown(), shown + 1);
    const std::vector<uint32_t> frame = Shown();
    const uint32_t background = At(frame, 100, 100);
    for (int y = 280; y < 320; ++y)
        for (int x = 280; x < 340; ++x) {
            // The old picture covered columns 295 to 304. The new one starts at 310 - 32 + 27 =
            // 305, right beside it, so a remnant of the old one shows as white pixels left of the
            // new.
            const bool underCursor = x >= 305 && x < 315 && y >= 295 && y < 305;
            EXPECT_EQ(At(frame, x, y), underCursor ? 0xFFFFFFu : background) << x << "," << y;
        }
    EXPECT_EQ(mDisplay->mCursorX.load(), 310);
    // The saved background under the new square holds no part of the old picture.
    SurfaceView saved{mDisplay->mOldCursorArea};
    // The new square starts at 278, 268 and overlaps the old picture. Had the background been
    // saved before the old picture was erased, columns 17 to 26 of rows 27 to 36 would hold white
    // here.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(saved.Get(x, y) & 0xFFFFFF, DrawSurfacePixel(100, 100) & 0xFFFFFF)
                << x << "," << y;
}

TEST_F(Present, AFailedSaveLeavesNoCursorBakedIntoTheFrame)
{
    ASSERT_EQ(Init(true), RESULT_OK);
    SmallCursor();
    mDisplay->SetCursorImage(mCursor);
    Background(0xFF000080);
    Want(400, 300);
    // The save into the old-area surface fails while that surface is busy.
    plat::DDSurfaceDesc desc;
    // Holding this lock makes the save fail. Redraw must still succeed and show the frame, just
    // without a cursor, since there would be nothing to restore the background from.
    ASSERT_EQ(mDisplay->mOldCursorArea->Lock(nullptr, &desc, plat::DDLOCK_WAIT), plat::DD_OK);
    ASSERT_TRUE(mDisplay->Redraw(nullptr));
    mDisplay->mOldCursorArea->Unlock();
    EXPECT_FALSE(mDisplay->mCursorDrawn);
    EXPECT_EQ(DrawSurfacePixel(400, 300), DrawSurfacePixel(10, 10)) << "cursor baked into the frame";
    const std::vector<uint32_t> frame = Shown();
    EXPECT_EQ(At(frame, 400, 300), At(frame, 10, 10));
    // The next present draws it.
    ASSERT_TRUE(mDisplay->Redraw(nullptr));
    EXPECT_TRUE(mDisplay->mCursorDrawn);
    EXPECT_EQ(At(Shown(), 400, 300), 0xFFFFFFu);
}

TEST_F(Present, WhileDrawingIntoVideoMemoryTheCursorShowsWhereItIsAndLeavesNoTrail)
{
    ASSERT_EQ(Init(true), RESULT_OK);
    mDisplay->SetDrawToVideoMemory(true);
    // The switch is checked before going on, as the test would otherwise run through the same path
    // as the earlier ones.
    ASSERT_TRUE(mDisplay->mDrawToVideoMemory);
    SmallCursor();
    mDisplay->SetCursorImage(mCursor);
    Want(200, 150);
    ASSERT_TRUE(mDisplay->Redraw(nullptr));
    std::vector<uint32_t> frame = Shown();
    EXPECT_EQ(At(frame, 195, 145), 0xFFFFFFu);
    EXPECT_EQ(At(frame, 204, 154), 0xFFFFFFu);
    EXPECT_NE(At(frame, 205, 155), 0xFFFFFFu);
    EXPECT_NE(At(frame, 195 + kWindowX, 145 + kWindowY), 0xFFFFFFu)
        << "drawn at the window's place on the desktop, inside the frame";

    // The next frame with the cursor elsewhere shows it there only.
    Want(400, 300);
    ASSERT_TRUE(mDisplay->Redraw(nullptr));
    frame = Shown();
    EXPECT_EQ(At(frame, 400, 300), 0xFFFFFFu);
    // Nothing else in this frame is white, so a picture left behind at 200, 150 would raise the
    // count above 100.
    size_t white = 0;
    for (uint32_t p : frame)
        white += (p & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_EQ(white, 100u) << "the cursor's 10 by 10 pixels only, no trail of the last frame's";
}

TEST_F(Present, FullScreenFlipsWithVerticalSyncAndBlitsWithoutCursorUnderAMessageBox)
{
    ASSERT_EQ(Init(false), RESULT_OK);
    SmallCursor();
    mDisplay->SetCursorImage(mCursor);
    Background(0xFF000080);
    Want(50, 60);
    ASSERT_TRUE(mDisplay->Redraw(nullptr));
    EXPECT_TRUE(Presenter().LastShownWithVSync());
    EXPECT_EQ(At(Shown(), 50, 60), 0xFFFFFFu);

    // With this flag set the full-screen display blits instead of flipping, so the frame arrives
    // without vertical sync and without the software cursor.
    mApp->mSystemPopupShown = true;
    Want(500, 400);
    ASSERT_TRUE(mDisplay->Redraw(nullptr));
    EXPECT_FALSE(Presenter().LastShownWithVSync());
    const std::vector<uint32_t> frame = Shown();
    EXPECT_NE(At(frame, 500, 400), 0xFFFFFFu);
    EXPECT_EQ(At(frame, 50, 60), At(frame, 10, 10)) << "the blit replaced the whole frame";
    mApp->mSystemPopupShown = false;
}

TEST_F(Present, ARecordedDirect3DFailureEndsThreeDAtTheNextPresent)
{
    ASSERT_EQ(Init(true), RESULT_OK);
    auto* d3d = new RecordingD3D;
    // The display's pointer takes ownership. The bare pointer is kept to read the scene count and
    // to plant the error, and is not used after the failing present.
    mDisplay->mD3D.reset(d3d);
    mDisplay->mIs3D = true;
    ASSERT_TRUE(mDisplay->Redraw(nullptr));
    EXPECT_EQ(d3d->closedScenes, 1);
    // The failure is only recorded here. The next Redraw finds it, returns false, turns 3D off and
    // must also clear mPresenting, so that the display is not left in the middle of a present.
    d3d->error = "DrawPrimitive (Tri) 1: DDERR_SURFACELOST";
    EXPECT_FALSE(mDisplay->Redraw(nullptr));
    EXPECT_FALSE(mDisplay->mIs3D);
    EXPECT_FALSE(mDisplay->mPresenting);
}

} // namespace
