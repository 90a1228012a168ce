// Window placement, the display set-up's fallbacks with a display that refuses on cue, and the
// cursor kinds.
#include <algorithm>
#include <deque>

#include "TestApp.h"
#include "display/DDImage.h"
#include "graphics/MemoryImage.h"
#include "platform/Debug.h"
#include "widgets/AppServices.h"

using namespace apptest;

namespace {

// A window whose frame adds 6 x 25 pixels, as a captioned window's does.
class FramedWindow : public plat::HeadlessWindow {
public:
    using HeadlessWindow::HeadlessWindow;
    // The frame is 3 + 3 = 6 pixels wide and 22 + 3 = 25 high in total. The first two numbers are
    // the offset from the outer corner to the client area, which the placement test adds back.
    plat::FrameExtents Frame() const override { return {3, 22, 3, 3}; }
};

// Makes every window a framed one, so outer and client positions differ in the placement test. The
// using line is needed because the override below would otherwise hide any other CreateWindow
// overloads of the base.
class FramedBackend : public plat::HeadlessBackend {
public:
    using HeadlessBackend::CreateWindow;
    std::unique_ptr<plat::Window> CreateWindow(const plat::WindowDesc& desc, std::string&) override
    {
        return std::make_unique<FramedWindow>(desc, Desktop());
    }
};

// Answers each set-up with the next scripted result; a success sets the display up for real.
class ScriptedDisplay : public Vrim::DDInterface {
public:
    static constexpr int kPretendOk = -1; // success without setting anything up

    explicit ScriptedDisplay(Vrim::VrimAppBase* app) : DDInterface(app) {}
    int Init(void* window, bool windowed) override
    {
        // Noted before the result is chosen, so refused attempts appear in the list too. Reading
        // mIs3D at each call shows whether the application switched 3D off between two attempts.
        mInits.push_back(windowed ? "windowed" : "full screen");
        mInits.back() += mIs3D ? " 3D" : "";
        int result = Vrim::RESULT_OK;
        // Once the script has run out, an attempt goes through to the real set-up. A case
        // therefore lists its failures and nothing more: with one RESULT_EXCLUSIVE_FAIL the first
        // attempt is refused and the second succeeds.
        if (!mResults.empty()) {
            result = mResults.front();
            mResults.pop_front();
        }
        if (result == kPretendOk)
            return Vrim::RESULT_OK;
        if (result == Vrim::RESULT_OK)
            return DDInterface::Init(window, windowed);
        // This word comes back at the end of the fatal popup, after the name of the result.
        mErrorString = "refused";
        return result;
    }

    std::deque<int> mResults;
    std::vector<std::string> mInits;
};

class ScreenModeTest : public AppTest {
protected:
    // Call it between MakeApp and Init, since Init is what starts the display. The application
    // owns the new display, so the returned reference is good until mApp is reset.
    ScriptedDisplay& UseScriptedDisplay(TestApp& app, std::deque<int> results)
    {
        app.mDDInterface.reset();
        auto* display = new ScriptedDisplay(&app);
        display->mResults = std::move(results);
        app.mDDInterface.reset(display);
        // The fixture's own display has been replaced, so the pointer to it is cleared and not
        // left dangling.
        app.mDisplay = nullptr;
        return *display;
    }
    // Whether the window's update timer ticks.
    bool TimerRuns(TestApp& app)
    {
        // One millisecond past the update period, so a running timer must have come due.
        mClock.Advance(uint32_t(app.mUpdatePeriod) + 1);
        plat::Message msg;
        while (app.Window()->PollMessage(msg)) {
            // The wParam of WM_TIMER is the timer's id. Other messages met on the way are taken
            // from the queue and dropped, so input queued before this call is lost.
            if (msg.message == plat::WM_TIMER && msg.wParam == 100)
                return true;
        }
        return false;
    }
};

} // namespace

TEST_F(ScreenModeTest, WindowPlacementOnTheWorkArea)
{
    plat::DesktopInfo desktop = plat::HeadlessBackend::DefaultDesktop();
    desktop.workWidth = 1024;
    desktop.workHeight = 738;
    struct Case {
        int preferredX, preferredY;
        int outerX, outerY;
    };
    // The second row gives the outer size away: 1024 - 4 - 214 = 806 and 738 - 4 - 109 = 625, an
    // 800 x 600 client area plus the frame. Centred, x is (1024 - 806) / 2 = 109, and y is 0.382 *
    // (738 - 625) = 43.2, cut to 43.
    const Case cases[] = {
        {-1, -1, 109, 43},    // centred across, 0.382 of the room down
        {2000, 2000, 214, 109}, // kept 4 pixels inside the right and bottom edges
        {0, 0, 4, 4},           // and inside the left and top ones
        {100, 50, 100, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.preferredX << "," << c.preferredY);
        auto backend = std::make_unique<FramedBackend>();
        backend->SetDesktop(desktop);
        plat::SetBackend(std::move(backend));
        TestApp& app = MakeApp();
        app.mPreferredX = c.preferredX;
        app.mPreferredY = c.preferredY;
        app.Init();
        int x = 0;
        int y = 0;
        app.Window()->GetPosition(x, y);
        // The window reports its client corner, which lies 3 to the right of the outer corner and
        // 22 below it.
        EXPECT_EQ(x, c.outerX + 3);
        EXPECT_EQ(y, c.outerY + 22);

        // A move keeps the outer corner, which places the window there again.
        app.Window()->SetPosition(x + 10, y + 20);
        app.Send(plat::WM_MOVE);
        app.Step();
        // In the first row the client corner goes from (112, 65) to (122, 85), which is remembered
        // as the outer corner (119, 63). Storing the client corner instead would shift the window
        // by the frame at each start.
        EXPECT_EQ(app.mPreferredX, c.outerX + 10);
        EXPECT_EQ(app.mPreferredY, c.outerY + 20);
        mApp.reset();
    }
}

TEST_F(ScreenModeTest, FallbacksOfTheDisplaySetUp)
{
    using namespace Vrim;
    struct Case {
        const char* name;
        bool windowed, forced, is3D;
        std::deque<int> results;
        std::vector<std::string> inits;
        int exitCode; // -1: runs on
        const char* popup;
        bool windowedNow, fullScreenFailed, forcedAfter, is3DAfter;
    };
    // A refusal with 3D on switches 3D off and tries a window again; a general failure ends the
    // process only when 3D is already off. In the third row the colour depth forces full screen,
    // whose refusal clears the force and goes back to a window. The second colour depth refusal
    // there is fatal, which keeps the two modes from calling each other forever.
    const Case cases[] = {
        {"full screen refused", false, false, false,
         {RESULT_EXCLUSIVE_FAIL}, {"full screen", "windowed"}, -1, "", true, true, false, false},
        {"colour depth unusable in a window", true, false, false,
         {RESULT_INVALID_COLORDEPTH}, {"windowed", "full screen"}, -1, "", false, false, true,
         false},
        {"forced full screen refused too", true, false, false,
         {RESULT_INVALID_COLORDEPTH, RESULT_DISPCHANGE_FAIL, RESULT_INVALID_COLORDEPTH},
         {"windowed", "full screen", "windowed"}, 1,
         "Please set your desktop color depth to 16 bit.", true, true, false, false},
        {"full screen forced at start refused", false, true, false,
         {RESULT_DISPCHANGE_FAIL}, {"full screen", "windowed"}, -1, "", true, true, false, false},
        {"3D start failed", true, false, true,
         {RESULT_3D_FAIL}, {"windowed 3D", "windowed"}, -1, "", true, false, false, false},
        {"failure with 3D on", true, false, true,
         {RESULT_SURFACE_FAIL}, {"windowed 3D", "windowed"}, -1, "", true, false, false, false},
        {"failure with 3D off", true, false, false,
         {RESULT_SURFACE_FAIL}, {"windowed"}, 1,
         "Failed to initialize DirectDraw: RESULT_SURFACE_FAIL refused", true, false, false,
         false},
        {"failure with 3D on and again with it off", true, false, true,
         {RESULT_SURFACE_FAIL, RESULT_DD_CREATE_FAIL}, {"windowed 3D", "windowed"}, 1,
         "Failed to initialize DirectDraw: RESULT_DD_CREATE_FAIL refused", true, false, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto backend = std::make_unique<plat::HeadlessBackend>();
        // The raw pointer is taken before ownership moves to SetBackend, so the test can still
        // read the boxes that were shown.
        mBackend = backend.get();
        plat::SetBackend(std::move(backend));
        TestApp& app = MakeApp();
        ScriptedDisplay& display = UseScriptedDisplay(app, c.results);
        display.mIs3D = c.is3D;
        app.mIsWindowed = c.windowed;
        app.mForceFullscreen = c.forced;

        // Stays -1 when Init returns normally, which is the value of the rows that run on.
        int exitCode = -1;
        {
            // While this object lives, a request to exit arrives as an ExitRequested exception and
            // does not end the test process. The braces end its life before the checks.
            plat::ExitInterceptor intercept;
            try {
                app.Init();
            } catch (const plat::ExitRequested& exit) {
                exitCode = exit.code;
            }
        }
        EXPECT_EQ(display.mInits, c.inits);
        EXPECT_EQ(exitCode, c.exitCode);
        const auto& boxes = mBackend->ShownBoxes();
        if (*c.popup) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.popup);
            EXPECT_EQ(boxes[0].caption, "FATAL ERROR");
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(app.mIsWindowedNow, c.windowedNow);
        // The setting is rewritten to the mode that was reached, even in the cases that end the
        // process.
        EXPECT_EQ(app.mIsWindowed, app.mIsWindowedNow);
        EXPECT_EQ(app.mFullScreenFailed, c.fullScreenFailed);
        EXPECT_EQ(app.mForceFullscreen, c.forcedAfter);
        // No row keeps 3D on: where it was set, the first failure drops it and the retry runs
        // without it.
        EXPECT_EQ(display.mIs3D, c.is3DAfter);
        // After an exit the set-up is incomplete, so the window mode, timer and screen image are
        // checked just for cases that ran on.
        if (exitCode == -1) {
            EXPECT_EQ(app.Window()->IsFullScreen(), !c.windowedNow);
            EXPECT_TRUE(TimerRuns(app)) << "the success steps ran";
            EXPECT_EQ(app.mManager->mScreenImage, static_cast<Vrim::Image*>(display.GetScreenImage()));
            // Two null pointers would satisfy the comparison above, so the image must also exist.
            EXPECT_NE(display.GetScreenImage(), nullptr);
        }
        mApp.reset();
    }
}

// A system that refuses the window: the reason is shown and the process ends (it dereferenced
// the missing window).
TEST_F(ScreenModeTest, RefusedWindowEndsWithItsReason)
{
    auto backend = std::make_unique<plat::HeadlessBackend>();
    mBackend = backend.get();
    backend->FailWindowCreation(true);
    plat::SetBackend(std::move(backend));
    TestApp& app = MakeApp();
    int exitCode = -1;
    {
        plat::ExitInterceptor intercept;
        try {
            app.Init();
        } catch (const plat::ExitRequested& exit) {
            exitCode = exit.code;
        }
    }
    EXPECT_EQ(exitCode, 1);
    // The process ends with no window at all, so nothing on the way out may rely on one.
    EXPECT_EQ(app.Window(), nullptr);
    const auto& boxes = mBackend->ShownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Failed to create the window: window creation refused (test)");
    EXPECT_EQ(boxes[0].caption, "FATAL ERROR");
    // Destroys an application that never had a window, so its teardown is exercised without one as
    // well.
    mApp.reset();
}

TEST_F(ScreenModeTest, ModeChangesAndForcedFullScreen)
{
    TestApp& app = InitApp();
    ASSERT_TRUE(app.mIsWindowedNow);
    app.ChangeScreenModeWindowed(false);
    EXPECT_FALSE(app.mIsWindowedNow);
    EXPECT_TRUE(app.Window()->IsFullScreen());
    EXPECT_TRUE(TimerRuns(app));

    // Alt+Enter goes back to a window ...
    app.Send(plat::WM_SYSKEYDOWN, plat::VK_RETURN, int32_t(1u << 29));
    app.Step();
    EXPECT_TRUE(app.mIsWindowedNow);

    // ... unless full screen is forced: then a window is never made.
    app.mForceFullscreen = true;
    app.ChangeScreenModeWindowed(false);
    ASSERT_FALSE(app.mIsWindowedNow);
    // The log gains one entry for each window made, so an unchanged count shows that the old
    // window was left alone.
    auto windowsMade = [&] {
        return std::count(app.mLog.begin(), app.mLog.end(), "CreateMainWindow");
    };
    const auto made = windowsMade();
    app.ChangeScreenModeWindowed(true);
    EXPECT_FALSE(app.mIsWindowedNow);
    EXPECT_EQ(windowsMade(), made) << "no new window";
    app.Send(plat::WM_SYSKEYDOWN, plat::VK_RETURN, int32_t(1u << 29));
    app.Step();
    EXPECT_FALSE(app.mIsWindowedNow);

    // Reapplying makes the window and display again in the same mode.
    app.ReapplyScreenMode();
    // Exactly one more than before: neither the refused change nor the Alt+Enter under forced full
    // screen made a window.
    EXPECT_EQ(windowsMade(), made + 1);
    EXPECT_FALSE(app.mIsWindowedNow);
}

TEST_F(ScreenModeTest, CursorKinds)
{
    using plat::SystemCursor;
    TestApp& app = InitApp();
    // Set by hand, since outside the game area the arrow would hide the differences between the
    // kinds.
    app.mMouseInside = true;
    Vrim::MemoryImage image;
    image.Create(8, 8);

    struct Case {
        int kind;
        bool custom;
        bool withImage;
        SystemCursor system;
        bool software;
    };
    // Kinds 0 to 12 are known, while 13 and -1 lie just outside and fall back to the arrow. The
    // rows for kind 1 show that an image alone is not enough: custom cursors must be on as well.
    const Case cases[] = {
        {0, false, false, SystemCursor::Arrow, false},
        {1, false, false, SystemCursor::Hand, false},
        {2, false, false, SystemCursor::Drag, false},
        {3, false, false, SystemCursor::IBeam, false},
        {4, false, false, SystemCursor::No, false},
        {5, false, false, SystemCursor::SizeAll, false},
        {6, false, false, SystemCursor::SizeNESW, false},
        {7, false, false, SystemCursor::SizeNS, false},
        {8, false, false, SystemCursor::SizeNWSE, false},
        {9, false, false, SystemCursor::SizeWE, false},
        {10, false, false, SystemCursor::Wait, false},
        {11, false, false, SystemCursor::None, false},
        {12, false, false, SystemCursor::None, false},
        {12, false, true, SystemCursor::None, true}, // its image even without custom cursors
        {1, false, true, SystemCursor::Hand, false},
        {1, true, true, SystemCursor::None, true},
        {13, false, false, SystemCursor::Arrow, false},
        {-1, false, false, SystemCursor::Arrow, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " custom " << c.custom);
        // One application serves all rows, so an image left by the row before has to be cleared.
        for (auto*& cursor : app.mCursorImages)
            cursor = nullptr;
        // The rows for 13 and -1 leave withImage false, which keeps those kinds from indexing past
        // the ends of the array.
        if (c.withImage)
            app.mCursorImages[c.kind] = &image;
        app.mCustomCursors = c.custom;
        Vrim::WidgetApp::SetCursorKind(&app, c.kind);
        EXPECT_EQ(app.mCursorKind, c.kind);
        EXPECT_EQ(app.Window()->Cursor(), c.system);
        EXPECT_EQ(app.mDDInterface->mCursorImage, c.software ? &image : nullptr);
        // Kinds 11 and 12 without an image still count as the system's cursor, although that
        // cursor is None. The flag turns false just when an image is drawn in its place.
        EXPECT_EQ(app.mSystemCursorShown, !c.software);
    }

    // Outside the game area, and once suspended for a crash, the arrow and no image.
    app.mCursorImages[12] = &image;
    app.SetCursorKind(12);
    app.mMouseInside = false;
    // Changing mMouseInside by hand does not refresh the cursor, so it is applied explicitly.
    app.ApplyCursor();
    EXPECT_EQ(app.Window()->Cursor(), SystemCursor::Arrow);
    EXPECT_EQ(app.mDDInterface->mCursorImage, nullptr);
    // Back inside, so the arrow seen next comes from the suspension and not from the mouse being
    // outside.
    app.mMouseInside = true;
    app.SuspendForCrash();
    EXPECT_EQ(app.Window()->Cursor(), SystemCursor::Arrow);
    EXPECT_FALSE(app.Window()->IsVisible());
    // The image is a local that dies at the end of this test, before the fixture's application
    // does, so the pointer to it is removed.
    app.mCursorImages[12] = nullptr;
}
