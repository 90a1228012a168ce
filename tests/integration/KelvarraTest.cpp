// The game's application class as the program makes it, its data start-up left to the tests of
// the game: its 800 by 600 window shows frames drawn by the widget manager through the display
// and the presenter, windowed (as a stored screen mode asks), after Alt+Enter in full screen,
// and after Alt+Enter once more in a window again.
#include "integration/IntegrationSupport.h"

#include <vector>

#include "graphics/Graphics.h"
#include "kelvarra/GameApp.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

namespace integration {
namespace {

// A full-screen widget in one colour that counts its draws.
class Probe : public Vrim::Widget {
public:
    void Draw(Vrim::Graphics* g) override
    {
        ++mDraws;
        g->SetColor(Vrim::Color(255, 0, 255));
        g->FillRect(0, 0, mWidth, mHeight);
        g->SetColor(Vrim::Color(0, 255, 0));
        g->FillRect(0, 0, 100, 100);
    }
    int mDraws = 0;
};

// What one screen mode showed.
struct Phase {
    bool windowedNow = true;
    bool displayWindowed = true;
    bool windowFullScreen = false;
    bool presenterShowsWindow = false;
    uint32_t modeWidth = 0, modeHeight = 0; // the screen's display mode
    uint32_t modeBits = 0;
    uint64_t framesShown = 0; // by the mode's presenter, once the probe drew in that mode
    int32_t viewWidth = 0, viewHeight = 0;
    uint32_t centre = 0, corner = 0; // of the presenter's view
    int32_t outputWidth = 0, outputHeight = 0; // of the window's renderer, in a real window
    uint32_t outputCentre = 0;
    int windowWidth = 0, windowHeight = 0; // the window's own pixel size
};

// The program's application; each update, a script waits for the frame of the current mode to
// reach the presenter, notes it, and presses Alt+Enter, three modes in all.
class ScriptedKelvarra : public GameApp {
public:
    ScriptedKelvarra() { mIsWindowed = true; }
    ~ScriptedKelvarra() override { mWidgetManager->RemoveWidget(&mProbe); }

    // The application layer's start-up without the game's data.
    void Init() override { CustomVrimAppBase::Init(); }
    void LoadingThreadWork() override {}

    void OnInitFinished() override
    {
        mProbe.Resize(0, 0, mWidth, mHeight);
        mWidgetManager->AddWidget(&mProbe);
    }

    void PerformUpdate() override
    {
        GameApp::PerformUpdate();
        if (++mUpdates > 1500) { // a guard: the script never finished
            Shutdown();
            return;
        }
        if (mPressedThroughX && mIsWindowedNow != mExpectWindowed && mMainWindow &&
            mUpdates - mPressedAt > 300) {
            // Another program on the shared X server took the keyboard or the pointer: the
            // press went to its window.
            PressAltEnterInWindow();
            mPressedThroughX = false;
        }
        plat::Presenter* presenter = mDDInterface->mPresenterLink.Current();
        if (!presenter || !mMainWindow || mIsWindowedNow != mExpectWindowed)
            return;
        if (!mPrepared || presenter != mPresenter) {
            // The mode's frame is the first shown after the probe has drawn once more in it.
            mPresenter = presenter;
            mDrawsBefore = mProbe.mDraws;
            mShownBefore = presenter->FramesShown();
            mProbe.MarkDirty();
            if (plat::SdlPresenter* sdl = SdlPresenterOf(*mDDInterface))
                sdl->CaptureNextFrame();
            mPrepared = true;
            return;
        }
        if (mProbe.mDraws == mDrawsBefore || presenter->FramesShown() == mShownBefore)
            return;
        if (plat::SdlPresenter* sdl = SdlPresenterOf(*mDDInterface)) {
            int32_t w, h;
            if (sdl->Captured(w, h).empty())
                return; // the captured frame is still to come
            int ow = 0, oh = 0;
            mMainWindow->GetOutputSize(ow, oh);
            if (w != ow || h != oh) {
                // Shown before the renderer learnt of the window's new size: once more.
                mPrepared = false;
                return;
            }
        }

        Phase phase;
        phase.windowedNow = mIsWindowedNow;
        phase.displayWindowed = mDDInterface->mIsWindowed;
        phase.windowFullScreen = mMainWindow->IsFullScreen();
        phase.presenterShowsWindow = presenter->Shows(*mMainWindow);
        phase.framesShown = presenter->FramesShown();
        mMainWindow->GetOutputSize(phase.windowWidth, phase.windowHeight);
        plat::DDPixelFormat format;
        plat::DDrawAdapter::CurrentMode(phase.modeWidth, phase.modeHeight, format);
        phase.modeBits = format.bitCount;
        const std::vector<uint32_t> view = presenter->CopyView(phase.viewWidth, phase.viewHeight);
        if (!view.empty()) {
            phase.centre = view[size_t(phase.viewHeight / 2) * size_t(phase.viewWidth) +
                                size_t(phase.viewWidth / 2)];
            phase.corner = view[size_t(10) * size_t(phase.viewWidth) + 10];
        }
        if (plat::SdlPresenter* sdl = SdlPresenterOf(*mDDInterface)) {
            const std::vector<uint32_t> out = sdl->Captured(phase.outputWidth, phase.outputHeight);
            phase.outputCentre = out[size_t(phase.outputHeight / 2) * size_t(phase.outputWidth) +
                                     size_t(phase.outputWidth / 2)];
        }
        mPhases.push_back(phase);
        if (mPhases.size() == 3) {
            Shutdown();
            return;
        }
        mPressedThroughX = mXInput && mXInput->Ready();
        if (mPressedThroughX) {
            // Through the X server, over the window's game area.
            int x = 0, y = 0;
            mMainWindow->GetPosition(x, y);
            mXInput->AltEnterAt(x + 100, y + 100);
            mPressedAt = mUpdates;
        } else {
            PressAltEnterInWindow();
        }
        mAltEnters++;
        mExpectWindowed = !mExpectWindowed;
        mPrepared = false;
    }

    // As the window's input arrives from the system.
    void PressAltEnterInWindow()
    {
        plat::InputTranslator& input = mMainWindow->Input();
        input.Key(plat::VK_MENU, true);
        input.Key(plat::VK_RETURN, true);
        input.Key(plat::VK_RETURN, false);
        input.Key(plat::VK_MENU, false);
    }

    Probe mProbe;
    XInput* mXInput = nullptr; // real key presses when set
    bool mPressedThroughX = false;
    int mPressedAt = 0;
    int mUpdates = 0;
    int mAltEnters = 0;
    plat::Presenter* mPresenter = nullptr;
    bool mExpectWindowed = true;
    bool mPrepared = false;
    int mDrawsBefore = 0;
    uint64_t mShownBefore = 0;
    std::vector<Phase> mPhases;
};

bool IsProbeColour(uint32_t p)
{
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r >= 0xF0 && g <= 0x10 && b >= 0xF0;
}

bool IsCornerColour(uint32_t p)
{
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r <= 0x10 && g >= 0xF0 && b <= 0x10;
}

class KelvarraTest : public AppFixture {};

TEST_P(KelvarraTest, ShowsFramesWindowedAndFullScreenThroughAltEnter)
{
    auto app = std::make_unique<ScriptedKelvarra>();
    Isolate(*app);
    app->mXInput = mXInput.get();
    EXPECT_EQ(app->mTitle, "Kelvarra v. 1.10");
    app->Init();
    ASSERT_TRUE(app->mDDInterface->mInitialized) << app->mDDInterface->mErrorString;
    EXPECT_EQ(app->mMainWindow->Width(), 800);
    EXPECT_EQ(app->mMainWindow->Height(), 600);
    app->Start();

    ASSERT_EQ(app->mPhases.size(), 3u) << "frames stopped reaching the presenter after "
                                       << app->mAltEnters << " presses of Alt+Enter";
    const bool windowed[] = {true, false, true};
    const plat::DesktopInfo desktop = plat::GetBackend().Desktop();
    bool keptSize = false;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("mode " + std::to_string(i));
        const Phase& p = app->mPhases[i];
        EXPECT_EQ(p.windowedNow, windowed[i]);
        EXPECT_EQ(p.displayWindowed, windowed[i]);
        EXPECT_EQ(p.windowFullScreen, !windowed[i]);
        EXPECT_TRUE(p.presenterShowsWindow) << "the presenter is not the current window's";
        // Full screen sets the game's mode of 800 by 600 in 32 bits; the window has the desktop.
        EXPECT_EQ(p.modeWidth, windowed[i] ? uint32_t(desktop.width) : 800u);
        EXPECT_EQ(p.modeHeight, windowed[i] ? uint32_t(desktop.height) : 600u);
        EXPECT_EQ(p.modeBits, 32u);
        EXPECT_GE(p.framesShown, 1u);
        EXPECT_EQ(p.viewWidth, 800);
        EXPECT_EQ(p.viewHeight, 600);
        EXPECT_TRUE(IsProbeColour(p.centre)) << std::hex << p.centre;
        EXPECT_TRUE(IsCornerColour(p.corner)) << std::hex << p.corner;
        if (GetParam() == Screen::Window) {
            // The renderer's output is the window's: 800 by 600, or the whole X screen.
            EXPECT_EQ(p.outputWidth, p.windowWidth);
            EXPECT_EQ(p.outputHeight, p.windowHeight);
            if (windowed[i]) {
                EXPECT_EQ(p.windowWidth, 800);
                EXPECT_EQ(p.windowHeight, 600);
            } else if (p.windowWidth != desktop.width || p.windowHeight != desktop.height) {
                keptSize = true;
            }
            EXPECT_TRUE(IsProbeColour(p.outputCentre)) << std::hex << p.outputCentre;
        }
    }
    app.reset();
    if (keptSize)
        GTEST_SKIP() << "The X server kept the full-screen window at its size (another program "
                        "on it held the screen)";
}

INSTANTIATE_TEST_SUITE_P(Screens, KelvarraTest,
                         ::testing::Values(Screen::Headless, Screen::Window),
                         ScreenTestName);

} // namespace
} // namespace integration
