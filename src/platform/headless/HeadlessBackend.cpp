/*
 * Keeps the whole state of a window in plain members and does at once what a system would do
 * later. Changes of size and focus go out as messages through PushMessage and Input(), so code
 * above sees them as if a system had sent them. The back end beside it takes message box answers
 * from a queue and records the boxes, clipboard text and URLs for tests to read.
 */
#include "platform/headless/HeadlessBackend.h"

#include <algorithm>

#include "platform/present/Presenter.h"

namespace plat {

HeadlessWindow::HeadlessWindow(const WindowDesc& desc, const DesktopInfo& desktop)
    : mDesktop(desktop), mTitle(desc.title), mFullScreen(desc.fullScreen)
{
    SetLogicalSize(desc.width, desc.height);
    // A negative coordinate means centre in the work area: a 640 wide window on a 1024 wide one
    // gets x = 0 + (1024 - 640) / 2 = 192.
    mX = desc.x >= 0 ? desc.x : desktop.workX + (desktop.workWidth - desc.width) / 2;
    mY = desc.y >= 0 ? desc.y : desktop.workY + (desktop.workHeight - desc.height) / 2;
    if (desc.visible)
        Show(true);
}

// As every back end does before a window goes: no presenter keeps showing into it.
HeadlessWindow::~HeadlessWindow() { ReleasePresentersOf(*this); }

void HeadlessWindow::SetFocus(bool focus)
{
    // Input hears only real changes, so showing a focused window again sends no second activation.
    if (focus == mFocus)
        return;
    mFocus = focus;
    Input().Activate(focus);
}

void HeadlessWindow::Show(bool activate)
{
    mVisible = true;
    if (activate)
        SetFocus(true);
}

void HeadlessWindow::Hide()
{
    mVisible = false;
    SetFocus(false);
}

void HeadlessWindow::SetSize(int width, int height)
{
    SetLogicalSize(width, height);
    // While full screen or minimised the new size is only stored; Restore reports it later through
    // Width() and Height().
    if (!mFullScreen && !mMinimised)
        PushMessage(Message{WM_SIZE, SIZE_RESTORED, MakeLParam(width, height)});
}

bool HeadlessWindow::SetFullScreen(bool on)
{
    if (on && mRefuseFullScreen)
        return false;
    mFullScreen = on;
    return true;
}

void HeadlessWindow::Minimise()
{
    if (mMinimised)
        return;
    mMinimised = true;
    PushMessage(Message{WM_SIZE, SIZE_MINIMIZED, 0});
    SetFocus(false);
}

void HeadlessWindow::Restore()
{
    if (!mMinimised)
        return;
    mMinimised = false;
    // Focus stays off here; Show or BringToFront gives it back.
    PushMessage(Message{WM_SIZE, SIZE_RESTORED, MakeLParam(Width(), Height())});
}

void HeadlessWindow::BringToFront()
{
    mVisible = true;
    SetFocus(true);
}

void HeadlessWindow::WarpPointer(int x, int y)
{
    // The system reports the new position as a move, as it would after warping the pointer.
    Input().MouseMove(x, y);
}

void HeadlessWindow::GetOutputSize(int& width, int& height) const
{
    width = mFullScreen ? mDesktop.width : Width();
    height = mFullScreen ? mDesktop.height : Height();
}

DesktopInfo HeadlessBackend::DefaultDesktop()
{
    DesktopInfo d;
    d.width = 1024;
    d.height = 768;
    d.workX = 0;
    d.workY = 0;
    d.workWidth = 1024;
    d.workHeight = 768;
    return d;
}

std::unique_ptr<Window> HeadlessBackend::CreateWindow(const WindowDesc& desc, std::string& error)
{
    if (mFailWindows) {
        error = "window creation refused (test)";
        return nullptr;
    }
    return std::make_unique<HeadlessWindow>(desc, mDesktop);
}

int HeadlessBackend::ShowMessageBox(Window*, std::string_view text, std::string_view caption, uint32_t flags)
{
    // The first button answers when no script is left.
    int result = ButtonsOf(flags).ids[0];
    if (!mAnswers.empty()) {
        result = mAnswers.front();
        mAnswers.pop_front();
    }
    mShown.push_back(ShownBox{std::string(text), std::string(caption), flags, result});
    return result;
}

bool HeadlessBackend::SetClipboardText(std::string_view latin1)
{
    mClipboard = latin1;
    return true;
}

bool HeadlessBackend::OpenUrl(std::string_view url)
{
    // The URL is recorded even when the call is set to fail.
    mUrls.emplace_back(url);
    return !mFailUrls;
}

}  // namespace plat
