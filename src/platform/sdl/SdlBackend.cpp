/*
 * Implements the platform's windows, input, cursors, message boxes and clipboard on SDL 2. The
 * back end starts the video subsystem, creates the windows and keeps a map from SDL window ids to
 * them. PumpEvents polls SDL and hands each input or window event to the window it names, whose
 * HandleEvent turns it into an Input call or a WM_ message. The map's pointers do not own: the
 * caller owns a window, and Detach cuts the tie from whichever side goes first. Pointer positions
 * pass through the letterbox mapping between the window's output and its fixed logical size.
 */
#include "platform/sdl/SdlBackend.h"

#include <vector>

#include "platform/Debug.h"
#include "platform/Text.h"
#include "platform/present/SdlPresenter.h"
#include "platform/sdl/SdlKeys.h"

namespace plat {

namespace {

// The dragging cursor, which the system lacks: a closed hand, 32 x 32, hot spot (15, 10).
// 'X' black, '.' white, blank transparent.
constexpr int kDragHotX = 15, kDragHotY = 10, kDragTop = 4;
// Each row must be 32 characters long, as MakeDragCursor reads that many. The 13 rows fill cursor
// rows 4 to 16; the others stay zero and so transparent.
constexpr const char* kDragRows[] = {
    "            XX XX XX            ",
    "           X..X..X..XX          ",
    "           X..X..X..X.X         ",
    "         XXX..X..X..X..X        ",
    "        X..X...........X        ",
    "        X..............X        ",
    "         X.............X        ",
    "         X............X         ",
    "          X...........X         ",
    "          X..........X          ",
    "           X.........X          ",
    "           X.........X          ",
    "           XXXXXXXXXXX          ",
};

// SDL takes two bit planes: data and mask both set is black, mask alone is white, neither is
// transparent.
SdlCursorHandle MakeDragCursor()
{
    Uint8 data[32 * 4] = {};
    Uint8 mask[32 * 4] = {};
    int row = kDragTop;
    for (const char* line : kDragRows) {
        for (int x = 0; x < 32; ++x) {
            // Eight pixels to a byte, the leftmost in the top bit, four bytes to a row. The pixel
            // at x = 13 in row 4 is bit 0x80 >> 5 = 0x04 of byte 4 * 4 + 1 = 17.
            const Uint8 bit = static_cast<Uint8>(0x80 >> (x % 8));
            const int i = row * 4 + x / 8;
            if (line[x] == 'X')
                data[i] |= bit, mask[i] |= bit;
            else if (line[x] == '.')
                mask[i] |= bit;
        }
        ++row;
    }
    return SdlCursorHandle(SDL_CreateCursor(data, mask, 32, 32, kDragHotX, kDragHotY));
}

}  // namespace

// --- window ---------------------------------------------------------------------------------

SdlWindow::SdlWindow(SdlBackend& backend, SDL_Window* window, int width, int height)
    : mBackend(&backend), mWindow(window)
{
    SetLogicalSize(width, height);
    mTitle = Utf8ToLatin1(SDL_GetWindowTitle(window));
}

SdlWindow::~SdlWindow() { Detach(); }

// Called by the window's destructor and by the back end's, in either order; a null mBackend marks
// the work as done, so the second call returns at once.
void SdlWindow::Detach()
{
    if (!mBackend)
        return;
    if (mCapture)
        SDL_CaptureMouse(SDL_FALSE);
    // Leaves the map first, so the event pump can no longer reach this window. The presenters come
    // next, because they must free their renderers while the SDL window still exists, and the SDL
    // window goes last.
    mBackend->Forget(this);
    mBackend = nullptr;
    ReleasePresentersOf(*this);
    SDL_DestroyWindow(mWindow);
    mWindow = nullptr;
}

void SdlWindow::Show(bool activate)
{
    SDL_ShowWindow(mWindow);
    if (activate)
        SDL_RaiseWindow(mWindow);
}

void SdlWindow::Hide() { SDL_HideWindow(mWindow); }

bool SdlWindow::IsVisible() const { return (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_SHOWN) != 0; }

void SdlWindow::SetTitle(std::string_view latin1)
{
    mTitle = latin1;
    SDL_SetWindowTitle(mWindow, Latin1ToUtf8(latin1).c_str());
}

// The logical size changes in either mode. In full screen the output stays as large as the
// desktop, and the SDL window takes the new size when SetFullScreen(false) is called.
void SdlWindow::SetSize(int width, int height)
{
    SetLogicalSize(width, height);
    if (!IsFullScreen())
        SDL_SetWindowSize(mWindow, width, height);
}

void SdlWindow::SetPosition(int x, int y) { SDL_SetWindowPosition(mWindow, x, y); }

void SdlWindow::GetPosition(int& x, int& y) const
{
    x = y = 0;
    SDL_GetWindowPosition(mWindow, &x, &y);
}

FrameExtents SdlWindow::Frame() const
{
    FrameExtents f;
    // SDL cannot tell the border sizes on every video driver; the extents then go back to their
    // defaults.
    if (SDL_GetWindowBordersSize(mWindow, &f.top, &f.left, &f.bottom, &f.right) != 0)
        f = {};
    return f;
}

bool SdlWindow::SetFullScreen(bool on)
{
    if (SDL_SetWindowFullscreen(mWindow, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        DebugOutputF("Full screen %s failed: %s\n", on ? "on" : "off", SDL_GetError());
        return false;
    }
    // SetSize may have changed the logical size during full screen without touching the SDL
    // window, so it is applied now.
    if (!on)
        SDL_SetWindowSize(mWindow, Width(), Height());
    return true;
}

bool SdlWindow::IsFullScreen() const
{
    // SDL_WINDOW_FULLSCREEN_DESKTOP includes the bit of SDL_WINDOW_FULLSCREEN, so the test holds
    // for both kinds of full screen.
    return (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void SdlWindow::Minimise() { SDL_MinimizeWindow(mWindow); }

void SdlWindow::Restore() { SDL_RestoreWindow(mWindow); }

void SdlWindow::BringToFront()
{
    SDL_ShowWindow(mWindow);
    if (IsMinimised())
        SDL_RestoreWindow(mWindow);
    SDL_RaiseWindow(mWindow);
}

bool SdlWindow::IsMinimised() const { return (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_MINIMIZED) != 0; }

bool SdlWindow::HasFocus() const { return (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_INPUT_FOCUS) != 0; }

// mCapture becomes true only when SDL accepted the request, so after a refusal a further
// SetCapture(true) tries again instead of returning early. Switching off clears it whatever SDL
// answers.
void SdlWindow::SetCapture(bool on)
{
    if (on == mCapture)
        return;
    // Capture needs the pointer's focus; without it the request quietly does nothing.
    mCapture = SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE) == 0 && on;
}

// The reverse of ToLogical: callers give logical coordinates, and SDL warps in window units.
void SdlWindow::WarpPointer(int x, int y)
{
    int ox = 0, oy = 0;
    LogicalToOutput(GetOutputRect(), Width(), Height(), x, y, ox, oy);
    SDL_WarpMouseInWindow(mWindow, ox, oy);
}

void SdlWindow::SetCursor(SystemCursor cursor)
{
    mCursor = cursor;
    if (cursor == SystemCursor::None) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    // Without a handle, the cursor set before stays, but it is still made visible again in case
    // None had hidden it.
    if (SDL_Cursor* c = mBackend ? mBackend->SystemCursorHandle(cursor) : nullptr)
        SDL_SetCursor(c);
    SDL_ShowCursor(SDL_ENABLE);
}

// The size is in window units, the same ones SDL's mouse events use, and not in pixels.
// SdlPresenter scales from these units to the renderer's pixels.
void SdlWindow::GetOutputSize(int& width, int& height) const
{
    width = height = 0;
    SDL_GetWindowSize(mWindow, &width, &height);
}

void SdlWindow::PumpEvents()
{
    if (mBackend)
        mBackend->PumpEvents();
}

void SdlWindow::ToLogical(int wx, int wy, int& lx, int& ly) const
{
    OutputToLogical(GetOutputRect(), Width(), Height(), wx, wy, lx, ly);
}

// A press on a window that is not active makes it active before the press arrives, as a click
// does on other systems: on an X server without a window manager (or one that leaves the focus
// where it is) nobody else would, and the application, inactive, would ignore the click.
void SdlWindow::ActivateByPress()
{
    SDL_RaiseWindow(mWindow);
    SDL_SetWindowInputFocus(mWindow);
    // Set here and not left to the focus event, so that the SDL_WINDOWEVENT_FOCUS_GAINED that may
    // follow does not activate a second time.
    mActive = true;
    Input().Activate(true);
}

// Keyboard, text, pointer and focus go to Input, while changes of the window itself are queued as
// WM_ messages. Pointer positions are made logical first, so the application never sees the
// output's real size.
void SdlWindow::HandleEvent(const SDL_Event& e)
{
    int x = 0, y = 0;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        bool extended = false;
        const uint32_t vk = VirtualKeyFromSdl(e.key.keysym.sym, e.key.keysym.scancode, &extended);
        Input().Key(vk, e.type == SDL_KEYDOWN, e.key.repeat != 0, extended);
        break;
    }
    case SDL_TEXTINPUT:
        Input().Text(e.text.text);
        break;
    case SDL_MOUSEMOTION:
        ToLogical(e.motion.x, e.motion.y, x, y);
        Input().MouseMove(x, y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        MouseButton button;
        switch (e.button.button) {
        case SDL_BUTTON_LEFT: button = MouseButton::Left; break;
        case SDL_BUTTON_RIGHT: button = MouseButton::Right; break;
        case SDL_BUTTON_MIDDLE: button = MouseButton::Middle; break;
        // Leaves before the activation below, so a press of an extra button does not activate the
        // window.
        default: return;
        }
        if (e.type == SDL_MOUSEBUTTONDOWN && !mActive)
            ActivateByPress();
        ToLogical(e.button.x, e.button.y, x, y);
        Input().MouseButtonEvent(button, e.type == SDL_MOUSEBUTTONDOWN, e.button.clicks, x, y);
        break;
    }
    case SDL_MOUSEWHEEL: {
        // With a flipped ("natural") scroll direction SDL reports the opposite sign, so it is
        // turned back: -1 becomes 1.
        int notches = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        int wx = 0, wy = 0;
        // The position is taken from SDL's current mouse state, which is relative to the window
        // with the mouse focus.
        SDL_GetMouseState(&wx, &wy);
        ToLogical(wx, wy, x, y);
        Input().Wheel(notches, x, y);
        break;
    }
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        // Skipped when ActivateByPress has already activated the window. Losing the focus is
        // passed on without such a test.
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (!mActive)
                Input().Activate(true);
            mActive = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            mActive = false;
            Input().Activate(false);
            break;
        // The size messages carry the logical size, not the output's, so maximising an 800 x 600
        // window still reports 800 x 600. A minimised window reports 0.
        case SDL_WINDOWEVENT_MINIMIZED: PushMessage({WM_SIZE, SIZE_MINIMIZED, 0}); break;
        case SDL_WINDOWEVENT_MAXIMIZED: PushMessage({WM_SIZE, SIZE_MAXIMIZED, MakeLParam(Width(), Height())}); break;
        case SDL_WINDOWEVENT_RESTORED: PushMessage({WM_SIZE, SIZE_RESTORED, MakeLParam(Width(), Height())}); break;
        case SDL_WINDOWEVENT_MOVED: PushMessage({WM_MOVE, 0, MakeLParam(e.window.data1, e.window.data2)}); break;
        case SDL_WINDOWEVENT_EXPOSED: PushMessage({WM_PAINT, 0, 0}); break;
        case SDL_WINDOWEVENT_CLOSE: PushMessage({WM_CLOSE, 0, 0}); break;
        case SDL_WINDOWEVENT_ENTER: NotePointerInside(true); break;
        case SDL_WINDOWEVENT_LEAVE: NotePointerInside(false); break;
        default: break;
        }
        break;
    default:
        break;
    }
}

// --- back end -------------------------------------------------------------------------------

std::unique_ptr<SdlBackend> SdlBackend::Create(std::string& error)
{
    // A close of the last window is a WM_CLOSE of that window, not a second quit request.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Without this hint SDL swallows the click that gives a window the focus; here that click also
    // arrives as a button press.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SdlSubsystem video = SdlSubsystem::Start(SDL_INIT_VIDEO, error);
    if (!video)
        return nullptr;
    // SDL sends SDL_TEXTINPUT only while text input is started, and HandleEvent takes typed
    // characters from nowhere else.
    SDL_StartTextInput();
    auto backend = std::unique_ptr<SdlBackend>(new SdlBackend(std::move(video)));
    const DesktopInfo d = backend->Desktop();
    DebugOutputF("Window back end: sdl, video driver %s, desktop %d x %d, %d bits per pixel, refresh %d Hz (0: unknown)\n",
                 SDL_GetCurrentVideoDriver(), d.width, d.height, d.bitsPerPixel, d.refreshRate);
    return backend;
}

// The windows are detached first; the members then free the cursors and stop the video.
SdlBackend::~SdlBackend()
{
    // Detach calls Forget, which erases the entry, so the loop takes the first one anew each time;
    // an iterator kept across the call would be invalid. The window objects themselves live on
    // with their owners, without a back end.
    while (!mWindows.empty())
        mWindows.begin()->second->Detach();
}

std::unique_ptr<Window> SdlBackend::CreateWindow(const WindowDesc& desc, std::string& error)
{
    // Created hidden, so that the window appears only through Show, after it has been entered in
    // the map.
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (desc.fullScreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // A negative coordinate asks for centring on that axis: x = -1, y = 40 centres the window
    // horizontally and puts it at 40 vertically.
    const int x = desc.x >= 0 ? desc.x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    const int y = desc.y >= 0 ? desc.y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    SDL_Window* w = SDL_CreateWindow(Latin1ToUtf8(desc.title).c_str(), x, y, desc.width, desc.height, flags);
    if (!w) {
        error = SDL_GetError();
        return nullptr;
    }
    auto window = std::make_unique<SdlWindow>(*this, w, desc.width, desc.height);
    // Events carry just the SDL id, and PumpEvents drops one whose id has no entry here. The
    // pointer is a plain one; Detach removes it before the window dies.
    mWindows[SDL_GetWindowID(w)] = window.get();
    if (desc.visible)
        window->Show(true);
    int outW = 0, outH = 0;
    window->GetOutputSize(outW, outH);
    DebugOutputF("Window: %d x %d, %s, output %d x %d, pixel format %s\n", desc.width, desc.height,
                 desc.fullScreen ? "desktop full screen" : "windowed", outW, outH,
                 SDL_GetPixelFormatName(SDL_GetWindowPixelFormat(w)));
    return window;
}

// Looks for the pointer, not the id, so nothing has to be asked of SDL about the window.
void SdlBackend::Forget(SdlWindow* window)
{
    std::erase_if(mWindows, [window](const auto& entry) { return entry.second == window; });
}

// Null for an unknown id, as when events are still queued for a window that has since been
// destroyed.
SdlWindow* SdlBackend::WindowOf(uint32_t id) const
{
    auto it = mWindows.find(id);
    return it == mWindows.end() ? nullptr : it->second;
}

// Empties the queue without waiting. SDL keeps the window id in a different member for each kind
// of event, which is why the cases stay apart although they do the same. Runs on the presenting
// thread, since a wake-up shows frames from here.
void SdlBackend::PumpEvents()
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (auto* w = WindowOf(e.key.windowID))
                w->HandleEvent(e);
            break;
        case SDL_TEXTINPUT:
            if (auto* w = WindowOf(e.text.windowID))
                w->HandleEvent(e);
            break;
        case SDL_MOUSEMOTION:
            if (auto* w = WindowOf(e.motion.windowID))
                w->HandleEvent(e);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (auto* w = WindowOf(e.button.windowID))
                w->HandleEvent(e);
            break;
        case SDL_MOUSEWHEEL:
            if (auto* w = WindowOf(e.wheel.windowID))
                w->HandleEvent(e);
            break;
        case SDL_WINDOWEVENT:
            if (auto* w = WindowOf(e.window.windowID))
                w->HandleEvent(e);
            break;
        case SDL_QUIT:  // a termination signal: the windows are asked to close
            for (auto& [id, w] : mWindows)
                w->PushMessage({WM_CLOSE, 0, 0});
            break;
        // Whatever changed about a display, the desktop is queried afresh and every window is
        // told. The message holds the bits per pixel first, then width and height packed together.
        case SDL_DISPLAYEVENT: {
            const DesktopInfo d = Desktop();
            for (auto& [id, w] : mWindows)
                w->PushMessage({WM_DISPLAYCHANGE, static_cast<uint32_t>(d.bitsPerPixel), MakeLParam(d.width, d.height)});
            break;
        }
        default:
            // The wake-up's type is registered at run time, so it cannot be a case label and is
            // tested here.
            if (IsPresenterWake(e))
                ShowPendingFrames();
            break;
        }
    }
}

// Describes display 0 only. A query that fails leaves its fields at the defaults of DesktopInfo.
DesktopInfo SdlBackend::Desktop()
{
    DesktopInfo d;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        d.width = mode.w;
        d.height = mode.h;
        d.refreshRate = mode.refresh_rate;
        int bpp = 0;
        Uint32 r = 0, g = 0, b = 0, a = 0;
        // A format of four bytes gives 32, while a 5-6-5 format keeps the 16 that SDL reports.
        if (SDL_PixelFormatEnumToMasks(mode.format, &bpp, &r, &g, &b, &a)) {
            // X8R8G8B8 counts as 32 bits per pixel, as the display reports it.
            d.bitsPerPixel = SDL_BYTESPERPIXEL(mode.format) == 4 ? 32 : bpp;
            d.redMask = r;
            d.greenMask = g;
            d.blueMask = b;
        }
    }
    SDL_Rect work;
    // The usable bounds leave out task bars and docks. When SDL does not know them, the whole
    // desktop size counts as the work area.
    if (SDL_GetDisplayUsableBounds(0, &work) == 0) {
        d.workX = work.x;
        d.workY = work.y;
        d.workWidth = work.w;
        d.workHeight = work.h;
    } else {
        d.workWidth = d.width;
        d.workHeight = d.height;
    }
    return d;
}

int SdlBackend::ShowMessageBox(Window* owner, std::string_view text, std::string_view caption, uint32_t flags)
{
    // Indexed by button id, from IDOK = 1 to IDNO = 7; entry 0 is a filler, as no button has that
    // id.
    static constexpr const char* kLabels[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
    const MessageBoxButtons buttons = ButtonsOf(flags);
    std::vector<SDL_MessageBoxButtonData> data;
    // Found in a pass of its own, because the Escape flag of a button depends on whether any
    // button in the box is Cancel.
    bool hasCancel = false;
    for (int i = 0; i < buttons.count; ++i)
        hasCancel |= buttons.ids[i] == IDCANCEL;
    for (int i = 0; i < buttons.count; ++i) {
        const int id = buttons.ids[i];
        Uint32 f = 0;
        if (i == 0)
            f |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Escape presses Cancel where there is one, otherwise the only button. A box with Yes and
        // No gets no Escape button, since neither is a neutral answer.
        if (hasCancel ? id == IDCANCEL : buttons.count == 1)
            f |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(SDL_MessageBoxButtonData{f, id, kLabels[id]});
    }
    Uint32 boxFlags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: boxFlags |= SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONWARNING: boxFlags |= SDL_MESSAGEBOX_WARNING; break;
    default: boxFlags |= SDL_MESSAGEBOX_INFORMATION; break;
    }
    // The SDL structure holds plain pointers, so the converted strings and the button list must
    // stay in scope until the box has closed.
    const std::string utf8Text = Latin1ToUtf8(text);
    const std::string utf8Caption = Latin1ToUtf8(caption);
    SDL_MessageBoxData box{};
    box.flags = boxFlags;
    box.window = owner ? SdlWindowOf(*owner) : nullptr;
    box.title = utf8Caption.c_str();
    box.message = utf8Text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    // A captured mouse would keep sending its events to the owner while the user tries to click in
    // the box.
    if (owner)
        owner->SetCapture(false);
    // SDL writes the id of the pressed button here, and the ids are the ID values themselves, so
    // the result needs no translation. If the box cannot be shown, its text goes to the log and
    // the first button is the answer. If it is closed without a Cancel button, the last one is: No
    // for Yes and No in that order.
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) {
        DebugOutputF("Message box failed (%s): %s: %s\n", SDL_GetError(), utf8Caption.c_str(), utf8Text.c_str());
        return buttons.ids[0];
    }
    // Closing the box by its frame gives -1: the cancelling answer where there is one.
    if (pressed < 0)
        return hasCancel ? IDCANCEL : buttons.ids[buttons.count - 1];
    return pressed;
}

bool SdlBackend::SetClipboardText(std::string_view latin1)
{
    return SDL_SetClipboardText(Latin1ToUtf8(latin1).c_str()) == 0;
}

std::string SdlBackend::GetClipboardText()
{
    // The text belongs to SDL's allocator, so it is converted into a string of our own and then
    // given back with SDL_free, not delete or free.
    char* text = SDL_GetClipboardText();
    if (!text)
        return {};
    std::string out = Utf8ToLatin1(text);
    SDL_free(text);
    return out;
}

// Copied into a string because a string_view need not end in a zero, which SDL_OpenURL relies on.
bool SdlBackend::OpenUrl(std::string_view url) { return SDL_OpenURL(std::string(url).c_str()) == 0; }

// Makes each cursor at its first use and keeps it in mCursors, which owns it. The returned pointer
// is borrowed: callers must not free it, and it is good for as long as the back end lives.
SDL_Cursor* SdlBackend::SystemCursorHandle(SystemCursor cursor)
{
    // Indexed by the value of SystemCursor, so the order must match that enumeration; a new cursor
    // kind needs an entry at the same place.
    static constexpr SDL_SystemCursor kSystem[] = {
        SDL_SYSTEM_CURSOR_ARROW,    // Arrow
        SDL_SYSTEM_CURSOR_HAND,     // Hand
        SDL_SYSTEM_CURSOR_SIZEALL,  // Drag
        SDL_SYSTEM_CURSOR_WAIT,     // Wait
        SDL_SYSTEM_CURSOR_ARROW,    // None (hidden instead)
        SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_NO,     SDL_SYSTEM_CURSOR_SIZEALL, SDL_SYSTEM_CURSOR_SIZENESW,
        SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZEWE,
    };
    const int kind = static_cast<int>(cursor);
    if (auto it = mCursors.find(kind); it != mCursors.end())
        return it->second.get();
    // When the drawn hand cannot be made, Drag falls through to the table and gets the system's
    // four-way arrow.
    SdlCursorHandle c = cursor == SystemCursor::Drag ? MakeDragCursor() : nullptr;
    if (!c)
        c.reset(SDL_CreateSystemCursor(kSystem[kind]));
    if (!c)
        return nullptr;  // tried again at the next use
    return mCursors.emplace(kind, std::move(c)).first->second.get();
}

}  // namespace plat
