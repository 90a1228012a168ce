/*
 * Drives the headless back end as a program would drive a real one: input goes in through a
 * window's translator, comes out by polling, and is handed on to the default window procedure.
 * Message boxes, clipboard, full screen and timers are checked by their results and by what the
 * back end recorded. The installed back end and clock are shared by the whole process, so a test
 * that replaces one installs null before it ends. Polling empties the queue, so messages of
 * earlier steps are drained before later ones are counted.
 */
#include "platform/Backend.h"
#include "platform/Clock.h"
#include "platform/headless/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace plat;

namespace {

// Polls until nothing is left, in order of arrival. The queue is empty afterwards, so a second
// call gives just what was queued in between.
std::vector<Message> Drain(Window& w)
{
    std::vector<Message> out;
    Message m;
    while (w.PollMessage(m))
        out.push_back(m);
    return out;
}

}  // namespace

TEST(BackendFactory, HeadlessWhenAsked)
{
    // ctest runs every test with KELVARRA_HEADLESS=1.
    setenv("KELVARRA_HEADLESS", "1", 1);
    auto backend = CreateBackend();
    ASSERT_TRUE(backend);
    EXPECT_TRUE(backend->IsHeadless());
    EXPECT_TRUE(CreateBackend(BackendKind::Headless)->IsHeadless());

    // After null is installed GetBackend must still return a back end, and a headless one while
    // the variable is 1.
    SetBackend(nullptr);
    EXPECT_TRUE(GetBackend().IsHeadless());
    // The free clipboard functions act on the installed back end, so a headless one is put in
    // before they are called.
    SetBackend(std::make_unique<HeadlessBackend>());
    EXPECT_EQ(SetClipboardText("x"), true);
    EXPECT_EQ(GetClipboardText(), "x");
    SetBackend(nullptr);
}

TEST(BackendFactory, HeadlessWithoutVideo)
{
    const char* display = std::getenv("DISPLAY");
    // Copied before the variable is removed, because unsetenv may invalidate the text that getenv
    // points to. The pointer itself is used later just to tell set from unset.
    const std::string saved = display ? display : "";
    unsetenv("KELVARRA_HEADLESS");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // Holds SDL to its X11 driver, which cannot start without DISPLAY, so video fails even on a
    // machine with a desktop.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    auto backend = CreateBackend();
    ASSERT_TRUE(backend);
    EXPECT_TRUE(backend->IsHeadless());
    // Asked for by name, the SDL back end has no fallback: the result is null, not a headless one.
    EXPECT_FALSE(CreateBackend(BackendKind::Sdl));
    unsetenv("SDL_VIDEODRIVER");
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    setenv("KELVARRA_HEADLESS", "1", 1);
}

TEST(HeadlessBackend, MessageBoxesAnswerAsScripted)
{
    HeadlessBackend backend;
    // With no answer scripted, a box returns the first button of its set: OK, Yes and Retry here.
    EXPECT_EQ(backend.ShowMessageBox(nullptr, "Text", "Caption", MB_OK), IDOK);
    EXPECT_EQ(backend.ShowMessageBox(nullptr, "Keep 3D?", "Question", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(backend.ShowMessageBox(nullptr, "", "", MB_RETRYCANCEL), IDRETRY);
    // Scripted answers are used up in order, one a box. No goes to the first box below, Cancel to
    // the second, and the third, with none left, gets its first button, Yes.
    backend.ScriptAnswer(IDNO);
    backend.ScriptAnswer(IDCANCEL);
    EXPECT_EQ(backend.ShowMessageBox(nullptr, "a", "b", MB_YESNO), IDNO);
    EXPECT_EQ(backend.ShowMessageBox(nullptr, "c", "d", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(backend.ShowMessageBox(nullptr, "e", "f", MB_YESNOCANCEL), IDYES);
    // Boxes are recorded whether scripted or not: three before the script and three after it.
    // Index 3 is therefore the first scripted one, answered No.
    ASSERT_EQ(backend.ShownBoxes().size(), 6u);
    EXPECT_EQ(backend.ShownBoxes()[1].text, "Keep 3D?");
    EXPECT_EQ(backend.ShownBoxes()[1].caption, "Question");
    EXPECT_EQ(backend.ShownBoxes()[1].flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(backend.ShownBoxes()[3].result, IDNO);

    // The button set does not depend on the icon flags, and a value that names no set, such as
    // 0xE, gives a lone OK button.
    struct Case {
        uint32_t flags;
        std::vector<int> ids;
    } cases[] = {
        {MB_OK | MB_ICONERROR, {IDOK}},
        {MB_OKCANCEL, {IDOK, IDCANCEL}},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
        {MB_YESNO, {IDYES, IDNO}},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}},
        {0xE, {IDOK}},
    };
    for (const Case& c : cases) {
        const MessageBoxButtons b = ButtonsOf(c.flags);
        EXPECT_EQ(std::vector<int>(b.ids, b.ids + b.count), c.ids) << c.flags;
    }
}

TEST(HeadlessBackend, ClipboardKeepsLatin1)
{
    HeadlessBackend backend;
    EXPECT_EQ(backend.GetClipboardText(), "");
    // The text is held as Latin-1, so the single byte E9 comes back as it went in, not as two
    // bytes of UTF-8.
    EXPECT_TRUE(backend.SetClipboardText("caf\xE9"));
    EXPECT_EQ(backend.GetClipboardText(), "caf\xE9");
}

TEST(HeadlessWindow, InjectedInputComesOutAsMessages)
{
    HeadlessBackend backend;
    WindowDesc desc;
    desc.title = "Kelvarra";
    desc.width = 800;
    desc.height = 600;
    auto window = backend.CreateWindow(desc);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Width(), 800);
    EXPECT_FALSE(window->IsVisible());

    window->Show(true);
    window->Input().MouseMove(100, 200);
    window->Input().MouseButtonEvent(MouseButton::Left, true, 1, 100, 200);
    window->Input().MouseButtonEvent(MouseButton::Left, false, 1, 100, 200);
    window->Input().MouseButtonEvent(MouseButton::Left, true, 2, 100, 200);
    window->Input().Key(VK_CONTROL, true);
    window->Input().Key('V', true);
    window->PushMessage({WM_USER + 5, 7, -9});
    window->Minimise();
    window->Restore();

    // Ten calls make twelve messages: Ctrl+V gives a key down and a character, and Minimise gives
    // a size and a deactivation. The first WM_ACTIVATEAPP comes from Show.
    const std::vector<uint32_t> expected = {WM_ACTIVATEAPP, WM_MOUSEMOVE,  WM_LBUTTONDOWN, WM_LBUTTONUP,
                                            WM_LBUTTONDBLCLK, WM_KEYDOWN,  WM_KEYDOWN,     WM_CHAR,
                                            WM_USER + 5,    WM_SIZE,       WM_ACTIVATEAPP, WM_SIZE};
    std::vector<Message> got = Drain(*window);
    std::vector<uint32_t> ids;
    for (const Message& m : got)
        ids.push_back(m.message);
    EXPECT_EQ(ids, expected);
    // An ASSERT, because the indexes below go up to 11 and would read past the end of a shorter
    // list.
    ASSERT_EQ(got.size(), expected.size());
    // V is the 22nd letter, so Ctrl+V is character 22.
    EXPECT_EQ(got[7].wParam, 22u);
    EXPECT_EQ(got[8], (Message{WM_USER + 5, 7, -9}));
    EXPECT_EQ(got[9].wParam, SIZE_MINIMIZED);
    EXPECT_EQ(got[10].wParam, 0u);
    EXPECT_EQ(got[11].wParam, SIZE_RESTORED);

    int x = 0, y = 0;
    window->GetPointerPosition(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);
    EXPECT_TRUE(window->IsPointerInside());
    // A warp may leave the window. The position is kept as given, not clamped to 0, and the
    // pointer then counts as outside.
    window->WarpPointer(-3, 5);
    window->GetPointerPosition(x, y);
    EXPECT_EQ(x, -3);
    EXPECT_FALSE(window->IsPointerInside());
    EXPECT_EQ(Drain(*window).size(), 1u);  // the warp's move
}

TEST(HeadlessWindow, StateAndFullScreen)
{
    HeadlessBackend backend;
    DesktopInfo desktop = HeadlessBackend::DefaultDesktop();
    desktop.width = 1920;
    desktop.height = 1080;
    desktop.workWidth = 1920;
    desktop.workHeight = 1040;
    backend.SetDesktop(desktop);
    EXPECT_EQ(backend.Desktop().workHeight, 1040);

    WindowDesc desc;
    desc.width = 800;
    desc.height = 600;
    auto owned = backend.CreateWindow(desc);
    auto& window = static_cast<HeadlessWindow&>(*owned);
    int x, y;
    window.GetPosition(x, y);
    // The window is centred in the work area, not on the whole screen: (1920 - 800) / 2 = 560 and
    // (1040 - 600) / 2 = 220. The full height of 1080 would give 240.
    EXPECT_EQ(x, 560);
    EXPECT_EQ(y, 220);

    window.SetTitle("T\xE9");
    EXPECT_EQ(window.Title(), "T\xE9");
    window.SetCursor(SystemCursor::Hand);
    EXPECT_EQ(window.Cursor(), SystemCursor::Hand);
    window.SetCapture(true);
    EXPECT_TRUE(window.HasCapture());

    EXPECT_TRUE(window.SetFullScreen(true));
    EXPECT_TRUE(window.IsFullScreen());
    // The picture grows by 1080 / 600 = 1.8 to 1440 x 1080, which leaves (1920 - 1440) / 2 = 240
    // columns on each side.
    EXPECT_EQ(window.GetOutputRect(), (OutputRect{240, 0, 1440, 1080}));
    // The refusal concerns entering alone: leaving still succeeds, and a refused entry returns
    // false with the window at its own size.
    window.RefuseFullScreen(true);
    EXPECT_TRUE(window.SetFullScreen(false));
    EXPECT_FALSE(window.SetFullScreen(true));
    EXPECT_FALSE(window.IsFullScreen());
    EXPECT_EQ(window.GetOutputRect(), (OutputRect{0, 0, 800, 600}));
}

TEST(HeadlessWindow, TimersComeWhenNothingElseWaits)
{
    FakeClock clock(1000);
    SetClock(&clock);
    HeadlessBackend backend;
    auto window = backend.CreateWindow(WindowDesc{});
    window->SetTimer(100, 10);
    Message m;
    EXPECT_FALSE(window->PollMessage(m));
    clock.Advance(10);
    // The timer is due by now as well, but a queued message goes first.
    window->PushMessage({WM_PAINT, 0, 0});
    ASSERT_TRUE(window->PollMessage(m));
    EXPECT_EQ(m.message, WM_PAINT);
    ASSERT_TRUE(window->PollMessage(m));
    EXPECT_EQ(m, (Message{WM_TIMER, 100, 0}));
    EXPECT_FALSE(window->PollMessage(m));
    // Missed intervals give one message, not a burst.
    clock.Advance(55);
    EXPECT_TRUE(window->PollMessage(m));
    EXPECT_FALSE(window->PollMessage(m));
    window->KillTimer(100);
    clock.Advance(100);
    EXPECT_FALSE(window->PollMessage(m));
    // The clock is a local of this test, so it must be taken out before the scope ends or the
    // installed pointer would dangle.
    SetClock(nullptr);
}

TEST(RegisteredMessages, SameNameSameId)
{
    const uint32_t a = RegisterWindowMessage("NotifyKelvarra");
    const uint32_t b = RegisterWindowMessage("NotifyOther");
    EXPECT_GE(a, WM_REGISTERED_FIRST);
    EXPECT_NE(a, b);
    // Asked again after another name was registered, the first name still has its own id, so the
    // id is looked up and not just counted on.
    EXPECT_EQ(RegisterWindowMessage("NotifyKelvarra"), a);
}

TEST(DefaultWindowProc, AltF4AndSystemCommands)
{
    HeadlessBackend backend;
    auto window = backend.CreateWindow(WindowDesc{});
    window->Show(true);
    Drain(*window);

    // Alt+F4 as the translator makes it asks the window to close; F4 alone does nothing.
    window->Input().Key(VK_MENU, true);
    // VK_F1 + 3 is F4.
    window->Input().Key(VK_F1 + 3, true);
    window->Input().Key(VK_F1 + 3, false);
    window->Input().Key(VK_MENU, false);
    window->Input().Key(VK_F1 + 3, true);
    std::vector<uint32_t> closes;
    // The range is drained in full before the first message is handled, so a close queued by the
    // handling waits for the next Drain.
    for (const Message& m : Drain(*window)) {
        EXPECT_EQ(DefaultWindowProc(*window, m.message, m.wParam, m.lParam), 0);
        if (m.message == WM_CLOSE)
            closes.push_back(m.message);
    }
    EXPECT_TRUE(closes.empty());  // the close is queued by the handling above
    auto after = Drain(*window);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].message, WM_CLOSE);

    EXPECT_EQ(DefaultWindowProc(*window, WM_SYSCOMMAND, SC_MINIMIZE, 0), 0);
    EXPECT_TRUE(window->IsMinimised());
    // The low four bits of the command belong to the system, so they have to be masked off before
    // it is compared.
    EXPECT_EQ(DefaultWindowProc(*window, WM_SYSCOMMAND, SC_RESTORE | 2, 0), 0);
    EXPECT_FALSE(window->IsMinimised());
    // Discards what minimising and restoring queued, so that the count below is that of the close
    // alone.
    Drain(*window);
    DefaultWindowProc(*window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(Drain(*window).size(), 1u);
    DefaultWindowProc(*window, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
    EXPECT_TRUE(Drain(*window).empty());
    // The answer 1 lets a minimised window open, and for WM_ERASEBKGND it says that the background
    // needs no more erasing.
    EXPECT_EQ(DefaultWindowProc(*window, WM_QUERYOPEN, 0, 0), 1);
    EXPECT_EQ(DefaultWindowProc(*window, WM_ERASEBKGND, 0, 0), 1);
}
