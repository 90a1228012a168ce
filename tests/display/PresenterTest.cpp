#include "platform/present/Presenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Backend.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/present/HeadlessPresenter.h"
#include "platform/present/SdlPresenter.h"

using namespace plat;

namespace {

// A frame of 16- or 32-bit pixels with a padded pitch.
struct Frame {
    int32_t width, height, pitch;
    uint32_t bitCount;
    uint32_t masks[3];
    std::vector<uint8_t> bytes;

    Frame(int32_t w, int32_t h, uint32_t bits, uint32_t r, uint32_t g, uint32_t b)
        : width(w), height(h), pitch(w * int32_t(bits / 8) + 8), bitCount(bits), masks{r, g, b},
          bytes(size_t(pitch) * size_t(h), 0)
    {
    }
    void Set(int x, int y, uint32_t v)
    {
        std::memcpy(bytes.data() + size_t(y) * pitch + size_t(x) * (bitCount / 8), &v, bitCount / 8);
    }
    FrameView View() const
    {
        FrameView v;
        v.pixels = bytes.data();
        v.pitch = pitch;
        v.width = width;
        v.height = height;
        v.bitCount = bitCount;
        v.redMask = masks[0];
        v.greenMask = masks[1];
        v.blueMask = masks[2];
        return v;
    }
    FrameRect Whole() const { return {0, 0, width, height}; }
};

TEST(Presenter, ConvertsEveryPrimaryFormatToOpaqueRgb)
{
    struct Case {
        const char* name;
        uint32_t bits, r, g, b, pixel, expected;
    };
    const Case cases[] = {
        {"565 white", 16, 0xF800, 0x07E0, 0x001F, 0xFFFF, 0xFFFFFFFF},
        {"565 red", 16, 0xF800, 0x07E0, 0x001F, 0xF800, 0xFFFF0000},
        {"565 mid green", 16, 0xF800, 0x07E0, 0x001F, 0x0400, 0xFF008200},
        {"555 white", 16, 0x7C00, 0x03E0, 0x001F, 0x7FFF, 0xFFFFFFFF},
        {"555 blue 1", 16, 0x7C00, 0x03E0, 0x001F, 0x0001, 0xFF000008},
        {"X888", 32, 0xFF0000, 0xFF00, 0xFF, 0xAB123456, 0xFF123456},
        {"XBGR", 32, 0xFF, 0xFF00, 0xFF0000, 0x00123456, 0xFF563412},
        {"888 packed", 24, 0xFF0000, 0xFF00, 0xFF, 0x00A0B0C0, 0xFFA0B0C0},
    };
    for (const Case& c : cases) {
        Frame f(3, 2, c.bits, c.r, c.g, c.b);
        f.Set(1, 1, c.pixel);
        HeadlessPresenter p;
        p.FrameChanged(f.View(), f.Whole());
        int32_t w, h;
        const std::vector<uint32_t> shown = p.LastShown(w, h);
        ASSERT_EQ(w, 3) << c.name;
        ASSERT_EQ(h, 2) << c.name;
        EXPECT_EQ(shown[4], c.expected) << c.name;
        EXPECT_EQ(shown[0], 0xFF000000u) << c.name;
    }
}

TEST(Presenter, ShowsTheViewAndKeepsWhatAPartialChangeLeft)
{
    Frame f(8, 6, 32, 0xFF0000, 0xFF00, 0xFF);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            f.Set(x, y, uint32_t(y * 16 + x));
    HeadlessPresenter p;
    p.SetView({2, 1, 4, 3}); // a window's client area on a desktop-sized primary
    p.FrameChanged(f.View(), f.Whole());
    f.Set(3, 2, 0x777777);
    f.Set(0, 0, 0x555555);
    p.FrameChanged(f.View(), {3, 2, 1, 1}); // only this pixel is told
    int32_t w, h;
    const std::vector<uint32_t> shown = p.LastShown(w, h);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 3);
    EXPECT_EQ(shown[0], 0xFF000000u | (1 * 16 + 2));
    EXPECT_EQ(shown[1 * 4 + 1], 0xFF777777u);
    EXPECT_EQ(shown[2 * 4 + 3], 0xFF000000u | (3 * 16 + 5));
    EXPECT_EQ(p.FramesShown(), 2u);
    // An area partly outside the frame is cut to it.
    p.FrameChanged(f.View(), {6, 4, 10, 10});
    EXPECT_EQ(p.FramesShown(), 3u);
}

TEST(Presenter, AnotherThreadOnlyChangesTheCopyAndWakesThePresentingThreadOnce)
{
    Frame f(4, 4, 16, 0xF800, 0x07E0, 0x001F);
    HeadlessPresenter p;
    p.FrameChanged(f.View(), f.Whole());
    ASSERT_EQ(p.FramesShown(), 1u);

    std::thread cursor([&] {
        f.Set(1, 1, 0xFFFF);
        p.FrameChanged(f.View(), {1, 1, 1, 1});
        f.Set(2, 1, 0xFFFF);
        p.FrameChanged(f.View(), {2, 1, 1, 1});
        p.ShowPending(); // not the presenting thread: nothing is shown here
    });
    cursor.join();
    EXPECT_EQ(p.FramesShown(), 1u);
    EXPECT_TRUE(p.IsPending());
    EXPECT_EQ(p.Wakes(), 1u);
    int32_t w, h;
    EXPECT_EQ(p.LastShown(w, h)[5], 0xFF000000u);

    ShowPendingFrames();
    EXPECT_EQ(p.FramesShown(), 2u);
    EXPECT_FALSE(p.IsPending());
    const std::vector<uint32_t> shown = p.LastShown(w, h);
    EXPECT_EQ(shown[5], 0xFFFFFFFFu);
    EXPECT_EQ(shown[6], 0xFFFFFFFFu);
    p.ShowPending(); // nothing new
    EXPECT_EQ(p.FramesShown(), 2u);
}

// The last shown frame is kept through changes that are not shown: another thread's, and a frame
// made anew at a size the view lies outside of.
TEST(Presenter, LastShownFrameOutlastsChangesThatAreNotShown)
{
    Frame f(4, 3, 32, 0xFF0000, 0xFF00, 0xFF);
    f.Set(3, 2, 0x123456);
    HeadlessPresenter p;
    p.SetView({2, 1, 2, 2});
    p.FrameChanged(f.View(), f.Whole());
    std::thread other([&] {
        f.Set(3, 2, 0x654321);
        p.FrameChanged(f.View(), {3, 2, 1, 1});
    });
    other.join();
    int32_t w, h;
    std::vector<uint32_t> shown = p.LastShown(w, h);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[3], 0xFF123456u);

    Frame small(2, 1, 32, 0xFF0000, 0xFF00, 0xFF);
    small.Set(0, 0, 0xABCDEF);
    p.FrameChanged(small.View(), small.Whole()); // the view is outside: nothing shown
    EXPECT_EQ(p.FramesShown(), 1u);
    shown = p.LastShown(w, h);
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 2);
    EXPECT_EQ(shown[3], 0xFF123456u);

    p.SetView({0, 0, 2, 1});
    p.FrameChanged(small.View(), small.Whole());
    shown = p.LastShown(w, h);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], 0xFFABCDEFu);
}

TEST(Presenter, HeadlessPresenterBelongsToItsWindow)
{
    SetBackend(CreateBackend(BackendKind::Headless));
    std::unique_ptr<Window> a = GetBackend().CreateWindow(WindowDesc{});
    std::unique_ptr<Window> b = GetBackend().CreateWindow(WindowDesc{});
    std::unique_ptr<Presenter> p = CreatePresenter(*a);
    ASSERT_NE(dynamic_cast<HeadlessPresenter*>(p.get()), nullptr);
    EXPECT_TRUE(p->Shows(*a));
    EXPECT_FALSE(p->Shows(*b));
    p.reset();
    a.reset();
    b.reset();
    SetBackend(nullptr);
}

TEST(Presenter, VerticalSyncFollowsTheSwitch)
{
    Frame f(2, 2, 32, 0xFF0000, 0xFF00, 0xFF);
    HeadlessPresenter p;
    p.SetVSync(true);
    p.FrameChanged(f.View(), f.Whole());
    EXPECT_TRUE(p.LastShownWithVSync());
    p.SetVSync(false);
    p.FrameChanged(f.View(), f.Whole());
    EXPECT_FALSE(p.LastShownWithVSync());
}

TEST(Presenter, HeadlessPresenterLetsGoOfAClosedWindow)
{
    HeadlessBackend backend;
    WindowDesc desc;
    desc.width = 32;
    desc.height = 24;
    std::unique_ptr<Window> window = backend.CreateWindow(desc);
    std::unique_ptr<Presenter> presenter = CreatePresenter(*window);
    EXPECT_TRUE(presenter->Shows(*window));
    const Window* gone = window.get();
    window.reset();
    // A window made where the closed one lay is another window: its own presenter is needed.
    std::vector<std::unique_ptr<Window>> later;
    for (int i = 0; i < 16 && (later.empty() || later.back().get() != gone); ++i)
        later.push_back(backend.CreateWindow(desc));
    if (later.back().get() != gone)
        GTEST_SKIP() << "no window was made at the closed one's address";
    EXPECT_FALSE(presenter->Shows(*later.back()));
}

// A real window on the X server that build.sh starts.
class SdlPresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("KELVARRA_X_DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "No X server for a real window (KELVARRA_X_DISPLAY is unset)";
        setenv("DISPLAY", display, 1);
        mBackend = CreateBackend(BackendKind::Sdl);
        ASSERT_TRUE(mBackend);
        ASSERT_FALSE(mBackend->IsHeadless());
        WindowDesc desc;
        desc.title = "presenter";
        desc.width = 64;
        desc.height = 40;
        desc.x = 0; // without a window manager nobody moves a window that grows to full screen
        desc.y = 0;
        desc.visible = true;
        mWindow = mBackend->CreateWindow(desc);
        ASSERT_TRUE(mWindow);
        // Read-back through SDL's own rasteriser: Xvfb's GL drawables do not follow a window
        // that grows to full screen reliably enough to read back.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        mPresenter = CreatePresenter(*mWindow);
        mSdl = dynamic_cast<SdlPresenter*>(mPresenter.get());
        ASSERT_NE(mSdl, nullptr);
    }
    void TearDown() override
    {
        mPresenter.reset();
        mWindow.reset();
        mBackend.reset();
    }
    // Presenting thread: pumps the back end until the presenter shows a pending frame.
    bool PumpUntilShown(uint64_t count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            mBackend->PumpEvents();
            if (mPresenter->FramesShown() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    std::unique_ptr<Backend> mBackend;
    std::unique_ptr<Window> mWindow;
    std::unique_ptr<Presenter> mPresenter;
    SdlPresenter* mSdl = nullptr;
};

TEST_F(SdlPresenterTest, ShowsFramesInTheWindowAndWakesFromAnotherThread)
{
    Frame f(64, 40, 32, 0xFF0000, 0xFF00, 0xFF);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            f.Set(x, y, x < 32 ? 0x00FF0000 : 0x000000FF);
    mSdl->CaptureNextFrame();
    mPresenter->FrameChanged(f.View(), f.Whole());
    ASSERT_EQ(mPresenter->FramesShown(), 1u);
    int32_t w, h;
    std::vector<uint32_t> got = mSdl->Captured(w, h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 40);
    EXPECT_EQ(got[size_t(10) * 64 + 5], 0xFFFF0000u);
    EXPECT_EQ(got[size_t(35) * 64 + 60], 0xFF0000FFu);

    // The cursor thread's change reaches the window through the event pump.
    std::thread cursor([&] {
        for (int y = 20; y < 28; ++y)
            for (int x = 28; x < 36; ++x)
                f.Set(x, y, 0x00FFFFFF);
        mPresenter->FrameChanged(f.View(), {28, 20, 8, 8});
    });
    cursor.join();
    EXPECT_EQ(mPresenter->FramesShown(), 1u);
    mSdl->CaptureNextFrame();
    ASSERT_TRUE(PumpUntilShown(2));
    got = mSdl->Captured(w, h);
    ASSERT_EQ(w, 64);
    EXPECT_EQ(got[size_t(24) * 64 + 30], 0xFFFFFFFFu);
    EXPECT_EQ(got[size_t(24) * 64 + 10], 0xFFFF0000u);
}

TEST_F(SdlPresenterTest, OutlivesItsWindow)
{
    EXPECT_TRUE(mPresenter->Shows(*mWindow));
    WindowDesc desc;
    desc.width = 32;
    desc.height = 32;
    std::unique_ptr<Window> other = mBackend->CreateWindow(desc);
    EXPECT_FALSE(mPresenter->Shows(*other));
    // The window goes first, as when the application replaces its window; its renderer goes
    // with it, and the presenter neither draws with it nor destroys it again.
    mWindow.reset();
    Frame f(8, 8, 32, 0xFF0000, 0xFF00, 0xFF);
    mPresenter->FrameChanged(f.View(), f.Whole());
    EXPECT_EQ(mPresenter->FramesShown(), 1u);
    mPresenter.reset();
}

TEST_F(SdlPresenterTest, FullScreenLetterboxesTheFrame)
{
    if (!mWindow->SetFullScreen(true))
        GTEST_SKIP() << "The X server refused full screen";
    Frame f(64, 40, 16, 0xF800, 0x07E0, 0x001F);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            f.Set(x, y, 0xFFFF);
    mPresenter->SetVSync(true);
    // The renderer follows the new size once the window's resize has come through the pump, and
    // the GL drawable takes it at the first buffer swap after that: present until a capture shows it.
    int32_t w = 0, h = 0;
    std::vector<uint32_t> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        mBackend->PumpEvents();
        mPresenter->FrameChanged(f.View(), f.Whole());
        mSdl->CaptureNextFrame();
        mPresenter->FrameChanged(f.View(), f.Whole());
        got = mSdl->Captured(w, h);
        if (w <= 64)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (w <= 64 && std::chrono::steady_clock::now() < end);
    ASSERT_GT(w, 64);
    const OutputRect box = Letterbox(w, h, 64, 40);
    EXPECT_EQ(got[size_t(h / 2) * w + size_t(w / 2)], 0xFFFFFFFFu);
    if (box.x > 0) {
        EXPECT_EQ(got[size_t(h / 2) * w], 0xFF000000u); // a bar at the side
    }
    if (box.y > 0) {
        EXPECT_EQ(got[size_t(w / 2)], 0xFF000000u); // a bar at the top
    }
}

} // namespace

// The system's bus and GL libraries that SDL's video loads keep a few buffers past SDL_Quit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:libEGL_mesa.so\n";
}
