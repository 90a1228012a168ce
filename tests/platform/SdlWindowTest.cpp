// A real SDL window on the X server that the test script starts (KELVARRA_X_DISPLAY); input is
// synthesised with the XTEST extension, so it travels the whole way through X and SDL.
#include "platform/Backend.h"
#include "platform/sdl/SdlBackend.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace plat;

namespace {

// The few Xlib and XTEST calls needed, loaded at run time (only their shared libraries exist).
struct XTest {
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    void* (*OpenDisplay)(const char*) = nullptr;
    int (*CloseDisplay)(void*) = nullptr;
    int (*Flush)(void*) = nullptr;
    int (*Sync)(void*, int) = nullptr;
    unsigned char (*KeysymToKeycode)(void*, unsigned long) = nullptr;
    int (*FakeKey)(void*, unsigned int, int, unsigned long) = nullptr;
    int (*FakeButton)(void*, unsigned int, int, unsigned long) = nullptr;
    int (*FakeMotion)(void*, int, int, int, unsigned long) = nullptr;
    unsigned long (*DefaultRootWindow)(void*) = nullptr;
    int (*SetInputFocus)(void*, unsigned long, int, unsigned long) = nullptr;

    bool Open(const char* name)
    {
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst)
            return false;
        OpenDisplay = reinterpret_cast<decltype(OpenDisplay)>(dlsym(x11, "XOpenDisplay"));
        CloseDisplay = reinterpret_cast<decltype(CloseDisplay)>(dlsym(x11, "XCloseDisplay"));
        Flush = reinterpret_cast<decltype(Flush)>(dlsym(x11, "XFlush"));
        Sync = reinterpret_cast<decltype(Sync)>(dlsym(x11, "XSync"));
        KeysymToKeycode = reinterpret_cast<decltype(KeysymToKeycode)>(dlsym(x11, "XKeysymToKeycode"));
        FakeKey = reinterpret_cast<decltype(FakeKey)>(dlsym(xtst, "XTestFakeKeyEvent"));
        FakeButton = reinterpret_cast<decltype(FakeButton)>(dlsym(xtst, "XTestFakeButtonEvent"));
        FakeMotion = reinterpret_cast<decltype(FakeMotion)>(dlsym(xtst, "XTestFakeMotionEvent"));
        DefaultRootWindow = reinterpret_cast<decltype(DefaultRootWindow)>(dlsym(x11, "XDefaultRootWindow"));
        SetInputFocus = reinterpret_cast<decltype(SetInputFocus)>(dlsym(x11, "XSetInputFocus"));
        if (!OpenDisplay || !CloseDisplay || !Flush || !Sync || !KeysymToKeycode || !FakeKey || !FakeButton ||
            !FakeMotion || !DefaultRootWindow || !SetInputFocus)
            return false;
        display = OpenDisplay(name);
        return display != nullptr;
    }
    ~XTest()
    {
        if (display)
            CloseDisplay(display);
    }
    void Key(unsigned long keysym, bool down)
    {
        FakeKey(display, KeysymToKeycode(display, keysym), down, 0);
        Sync(display, 0);
    }
    void Tap(unsigned long keysym)
    {
        Key(keysym, true);
        Key(keysym, false);
    }
    void Button(unsigned int button, bool down)
    {
        FakeButton(display, button, down, 0);
        Sync(display, 0);
    }
    void Move(int x, int y)
    {
        FakeMotion(display, -1, x, y, 0);
        Sync(display, 0);
    }
    // As another client that takes the keyboard (no window manager gives it back on a click).
    void FocusRoot()
    {
        constexpr int kRevertToParent = 2;
        SetInputFocus(display, DefaultRootWindow(display), kRevertToParent, 0);
        Sync(display, 0);
    }
};

constexpr unsigned long kXkReturn = 0xFF0D, kXkControlL = 0xFFE3, kXkShiftL = 0xFFE1, kXkF1 = 0xFFBE;

class SdlWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("KELVARRA_X_DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "No X server for a real window (KELVARRA_X_DISPLAY is unset; build.sh test starts Xvfb)";
        setenv("DISPLAY", display, 1);
        mBackend = CreateBackend(BackendKind::Sdl);
        ASSERT_TRUE(mBackend) << "SDL video did not start on " << display;
        ASSERT_FALSE(mBackend->IsHeadless());
        if (!mX.Open(display))
            GTEST_SKIP() << "No XTEST on " << display << ": real input cannot be synthesised";
    }
    void TearDown() override
    {
        mWindow.reset();
        mBackend.reset();
    }

    // Collects messages until the predicate holds for one of them (the messages so far are
    // returned), or the time passes (nothing is returned).
    template <typename Pred>
    std::vector<Message> Collect(Pred pred, int ms)
    {
        std::vector<Message> got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            Message m;
            while (mWindow->PollMessage(m)) {
                got.push_back(m);
                if (pred(m))
                    return got;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return {};
    }
    template <typename Pred>
    std::vector<Message> CollectUntil(Pred pred)
    {
        return Collect(pred, 3000);
    }
    std::vector<Message> CollectUntilMessage(uint32_t id)
    {
        return CollectUntil([id](const Message& m) { return m.message == id; });
    }
    static std::vector<Message> Only(const std::vector<Message>& in, std::initializer_list<uint32_t> ids)
    {
        std::vector<Message> out;
        for (const Message& m : in)
            for (uint32_t id : ids)
                if (m.message == id)
                    out.push_back(m);
        return out;
    }

    std::unique_ptr<Backend> mBackend;
    std::unique_ptr<Window> mWindow;
    XTest mX;
};

}  // namespace

TEST_F(SdlWindowTest, RealInputIsTranslated)
{
    WindowDesc desc;
    desc.title = "Kelvarra \xE9";
    desc.width = 320;
    desc.height = 240;
    desc.x = 100;
    desc.y = 80;
    mWindow = mBackend->CreateWindow(desc);
    ASSERT_TRUE(mWindow);
    SDL_Window* sdl = SdlWindowOf(*mWindow);
    ASSERT_NE(sdl, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Kelvarra \xC3\xA9");
    EXPECT_EQ(mWindow->Title(), "Kelvarra \xE9");

    mWindow->Show(true);
    CollectUntilMessage(WM_PAINT);
    EXPECT_TRUE(mWindow->IsVisible());
    int wx = 0, wy = 0;
    mWindow->GetPosition(wx, wy);

    // The pointer moves into the window: game-area coordinates.
    std::vector<Message> got;
    for (int i = 0; i < 20 && got.empty(); ++i) {
        mX.Move(wx + 1, wy + 1);
        mX.Move(wx + 10, wy + 20);
        got = Collect([](const Message& m) {
            return m.message == WM_MOUSEMOVE && GetXLParam(m.lParam) == 10 && GetYLParam(m.lParam) == 20;
        }, 100);
    }
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().message, WM_MOUSEMOVE);
    int px = 0, py = 0;
    mWindow->GetPointerPosition(px, py);
    EXPECT_EQ(px, 10);
    EXPECT_EQ(py, 20);

    // Warping the pointer moves it; the system reports the move.
    got.clear();
    for (int i = 0; i < 20 && got.empty(); ++i) {
        mWindow->WarpPointer(32, 24);
        got = Collect([](const Message& m) {
            return m.message == WM_MOUSEMOVE && GetXLParam(m.lParam) == 32 && GetYLParam(m.lParam) == 24;
        }, 100);
    }
    EXPECT_FALSE(got.empty()) << "no move after warping the pointer";
    mX.Move(wx + 10, wy + 20);

    // Two quick clicks: down, up, double click, up; then the wheel (X buttons 4 and 5).
    mX.Button(1, true);
    mX.Button(1, false);
    mX.Button(1, true);
    mX.Button(1, false);
    mX.Button(4, true);
    mX.Button(4, false);
    mX.Button(5, true);
    mX.Button(5, false);
    got = CollectUntil([n = 0](const Message& m) mutable { return m.message == WM_MOUSEWHEEL && ++n == 2; });
    auto clicks = Only(got, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_MOUSEWHEEL});
    ASSERT_EQ(clicks.size(), 6u);
    EXPECT_EQ(clicks[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(clicks[0].wParam, MK_LBUTTON);
    EXPECT_EQ(clicks[1].message, WM_LBUTTONUP);
    EXPECT_EQ(clicks[2].message, WM_LBUTTONDBLCLK);
    EXPECT_EQ(clicks[3].message, WM_LBUTTONUP);
    EXPECT_EQ(GetXLParam(clicks[2].lParam), 10);
    EXPECT_EQ(GetWheelDelta(clicks[4].wParam), 120);
    EXPECT_EQ(GetWheelDelta(clicks[5].wParam), -120);

    // Keys: a typed letter, Shift for the upper case, Ctrl+C, Enter, F1.
    mX.Tap('a');
    mX.Key(kXkShiftL, true);
    mX.Tap('b');
    mX.Key(kXkShiftL, false);
    mX.Key(kXkControlL, true);
    mX.Tap('c');
    mX.Key(kXkControlL, false);
    mX.Tap(kXkReturn);
    mX.Tap(kXkF1);
    got = CollectUntil([](const Message& m) { return m.message == WM_KEYUP && m.wParam == VK_F1; });
    auto keys = Only(got, {WM_KEYDOWN, WM_CHAR});
    const std::vector<Message> expected = {
        {WM_KEYDOWN, 'A', 0},       {WM_CHAR, 'a', 0},         {WM_KEYDOWN, VK_SHIFT, 0},
        {WM_KEYDOWN, 'B', 0},       {WM_CHAR, 'B', 0},         {WM_KEYDOWN, VK_CONTROL, 0},
        {WM_KEYDOWN, 'C', 0},       {WM_CHAR, 3, 0},           {WM_KEYDOWN, VK_RETURN, 0},
        {WM_CHAR, 13, 0},           {WM_KEYDOWN, VK_F1, 0},
    };
    ASSERT_EQ(keys.size(), expected.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].message, expected[i].message) << i;
        EXPECT_EQ(keys[i].wParam, expected[i].wParam) << i;
    }
}

// A press on a window that lost the keyboard to another client makes it active before the press
// arrives, as a click does on other systems: an inactive application ignores clicks, and on an X
// server without a window manager nobody else gives the window the keyboard back.
TEST_F(SdlWindowTest, APressOnAnInactiveWindowActivatesItFirst)
{
    WindowDesc desc;
    desc.width = 320;
    desc.height = 240;
    desc.x = 100;
    desc.y = 80;
    mWindow = mBackend->CreateWindow(desc);
    ASSERT_TRUE(mWindow);
    mWindow->Show(true);
    CollectUntilMessage(WM_PAINT);
    for (int i = 0; i < 300 && !mWindow->HasFocus(); ++i)
        Collect([](const Message&) { return false; }, 10);
    ASSERT_TRUE(mWindow->HasFocus()) << "the shown window never had the keyboard";
    int wx = 0, wy = 0;
    mWindow->GetPosition(wx, wy);
    mX.Move(wx + 10, wy + 20);

    mX.FocusRoot();
    ASSERT_FALSE(CollectUntil([](const Message& m) { return m.message == WM_ACTIVATEAPP && m.wParam == 0; }).empty());

    mX.Button(1, true);
    mX.Button(1, false);
    auto got = Only(CollectUntilMessage(WM_LBUTTONUP), {WM_ACTIVATEAPP, WM_LBUTTONDOWN, WM_LBUTTONUP});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(got[0].wParam, 1u);
    EXPECT_EQ(got[1].message, WM_LBUTTONDOWN);
    EXPECT_EQ(got[2].message, WM_LBUTTONUP);

    // The keyboard came back with the press, and the system's own word of it says nothing again.
    mX.Tap('a');
    got = Only(CollectUntil([](const Message& m) { return m.message == WM_KEYUP && m.wParam == 'A'; }),
               {WM_ACTIVATEAPP, WM_KEYDOWN});
    ASSERT_FALSE(got.empty()) << "the key did not reach the window";
    EXPECT_EQ(got.back().message, WM_KEYDOWN);
    EXPECT_EQ(got.size(), 1u) << "activated twice";
}

// A window larger than the game area (as a user's resize makes it) shows it scaled; the pointer's
// window pixels map back into the game area.
TEST_F(SdlWindowTest, ScaledWindowMapsThePointer)
{
    WindowDesc desc;
    desc.width = 320;
    desc.height = 240;
    desc.x = 0;
    desc.y = 0;
    desc.visible = true;
    mWindow = mBackend->CreateWindow(desc);
    ASSERT_TRUE(mWindow);
    CollectUntilMessage(WM_PAINT);
    SDL_SetWindowSize(SdlWindowOf(*mWindow), 960, 720);
    CollectUntil([&](const Message&) {
        int ow, oh;
        mWindow->GetOutputSize(ow, oh);
        return ow == 960;
    });
    const OutputRect r = mWindow->GetOutputRect();
    ASSERT_EQ(r, (OutputRect{0, 0, 960, 720}));
    // A motion as SDL reports it, in window pixels.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(SdlWindowOf(*mWindow));
    motion.motion.x = 480;
    motion.motion.y = 360;
    SDL_PushEvent(&motion);
    motion.motion.x = 959;
    motion.motion.y = 2;
    SDL_PushEvent(&motion);
    auto got = CollectUntil([](const Message& m) { return m.message == WM_MOUSEMOVE && GetYLParam(m.lParam) == 0; });
    auto moves = Only(got, {WM_MOUSEMOVE});
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(GetXLParam(moves[0].lParam), 160);
    EXPECT_EQ(GetYLParam(moves[0].lParam), 120);
    EXPECT_EQ(GetXLParam(moves[1].lParam), 319);
}

TEST_F(SdlWindowTest, DesktopFullScreenIsLetterboxed)
{
    const DesktopInfo desktop = mBackend->Desktop();
    EXPECT_GT(desktop.width, 0);
    EXPECT_GT(desktop.height, 0);
    EXPECT_EQ(desktop.bitsPerPixel, 32);
    EXPECT_EQ(desktop.redMask | desktop.greenMask | desktop.blueMask, 0x00FFFFFFu);

    WindowDesc desc;
    desc.width = 320;
    desc.height = 240;
    desc.x = 0;
    desc.y = 0;
    desc.visible = true;
    mWindow = mBackend->CreateWindow(desc);
    ASSERT_TRUE(mWindow);
    CollectUntilMessage(WM_PAINT);
    ASSERT_TRUE(mWindow->SetFullScreen(true));
    EXPECT_TRUE(mWindow->IsFullScreen());
    // The window takes the desktop once the X server has it resized.
    // (desc.x/y 0: without a window manager nobody moves the window when it grows.)
    CollectUntil([&](const Message&) {
        int w, h;
        mWindow->GetOutputSize(w, h);
        return w == desktop.width;
    });
    int w = 0, h = 0;
    mWindow->GetOutputSize(w, h);
    ASSERT_EQ(w, desktop.width);
    ASSERT_EQ(h, desktop.height);
    EXPECT_EQ(mWindow->GetOutputRect(), Letterbox(w, h, 320, 240));

    EXPECT_TRUE(mWindow->SetFullScreen(false));
    EXPECT_FALSE(mWindow->IsFullScreen());
    // Every cursor kind can be made, the dragging hand included, which the system lacks.
    // SDL's own default cursor can be missing on a busy X server, so the cursor set is compared
    // with the handle the back end made for the kind, not with SDL's default.
    std::vector<SDL_Cursor*> made;
    for (SystemCursor c : {SystemCursor::Drag, SystemCursor::Hand, SystemCursor::Wait, SystemCursor::IBeam}) {
        mWindow->SetCursor(c);
        SDL_Cursor* handle = static_cast<SdlBackend*>(mBackend.get())->SystemCursorHandle(c);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(SDL_GetCursor(), handle);
        EXPECT_EQ(std::count(made.begin(), made.end(), handle), 0) << "each kind has a cursor of its own";
        made.push_back(handle);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    }
    mWindow->SetCursor(SystemCursor::None);
    EXPECT_EQ(mWindow->Cursor(), SystemCursor::None);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    mWindow->SetCursor(SystemCursor::Arrow);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    // A termination request reaches the window as WM_CLOSE.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    auto got = CollectUntilMessage(WM_CLOSE);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().message, WM_CLOSE);
}

TEST_F(SdlWindowTest, ClipboardRoundTripsLatin1)
{
    WindowDesc desc;
    desc.visible = true;
    mWindow = mBackend->CreateWindow(desc);
    ASSERT_TRUE(mBackend->SetClipboardText("caf\xE9 \xBD"));
    EXPECT_EQ(mBackend->GetClipboardText(), "caf\xE9 \xBD");
}

TEST_F(SdlWindowTest, WindowOutlivingItsBackEndIsHarmless)
{
    WindowDesc desc;
    desc.visible = true;
    mWindow = mBackend->CreateWindow(desc);
    ASSERT_TRUE(mWindow);
    mBackend.reset();
    EXPECT_EQ(mWindow->NativeHandle(), nullptr);
    Message m;
    while (mWindow->PollMessage(m)) {
    }
    mWindow->SetCursor(SystemCursor::Hand);
    int w = -1, h = -1;
    mWindow->GetOutputSize(w, h);
    EXPECT_EQ(w, 0);
    mWindow.reset();
}
