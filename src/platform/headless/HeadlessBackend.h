#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/Backend.h"

// The back end without a system window: everything a back end has to provide, in one place.
// Tests drive it: they feed input through Window::Input() or push message records, script the
// answers of message boxes and read the in-memory clipboard.
namespace plat {

class HeadlessWindow : public Window {
public:
    explicit HeadlessWindow(const WindowDesc& desc, const DesktopInfo& desktop);
    ~HeadlessWindow() override;

    void Show(bool activate = true) override;
    void Hide() override;
    bool IsVisible() const override { return mVisible; }
    void SetTitle(std::string_view latin1) override { mTitle = latin1; }
    std::string Title() const override { return mTitle; }
    void SetSize(int width, int height) override;
    void SetPosition(int x, int y) override { mX = x; mY = y; }
    void GetPosition(int& x, int& y) const override { x = mX; y = mY; }
    [[nodiscard]] bool SetFullScreen(bool on) override;
    bool IsFullScreen() const override { return mFullScreen; }
    void Minimise() override;
    void Restore() override;
    void BringToFront() override;
    bool IsMinimised() const override { return mMinimised; }
    bool HasFocus() const override { return mFocus; }
    void SetCapture(bool on) override { mCapture = on; }
    bool HasCapture() const override { return mCapture; }
    void WarpPointer(int x, int y) override;
    void SetCursor(SystemCursor cursor) override { mCursor = cursor; }
    SystemCursor Cursor() const override { return mCursor; }
    void GetOutputSize(int& width, int& height) const override;

    // Test controls: refuse full screen from now on.
    void RefuseFullScreen(bool refuse) { mRefuseFullScreen = refuse; }

private:
    void SetFocus(bool focus);

    DesktopInfo mDesktop;
    std::string mTitle;
    int mX = 0, mY = 0;
    bool mVisible = false, mFullScreen = false, mMinimised = false, mFocus = false, mCapture = false;
    bool mRefuseFullScreen = false;
    SystemCursor mCursor = SystemCursor::Arrow;
};

class HeadlessBackend : public Backend {
public:
    struct ShownBox {
        std::string text, caption;
        uint32_t flags;
        int result;
    };

    const char* Name() const override { return "headless"; }
    bool IsHeadless() const override { return true; }
    using Backend::CreateWindow;
    [[nodiscard]] std::unique_ptr<Window> CreateWindow(const WindowDesc& desc, std::string& error) override;
    void PumpEvents() override {}
    DesktopInfo Desktop() override { return mDesktop; }
    int ShowMessageBox(Window* owner, std::string_view text, std::string_view caption, uint32_t flags) override;
    bool SetClipboardText(std::string_view latin1) override;
    std::string GetClipboardText() override { return mClipboard; }
    bool OpenUrl(std::string_view url) override;

    // The answers of the next boxes, in order. Without one a box answers with its first button
    // (IDOK, IDYES, IDABORT, IDRETRY).
    void ScriptAnswer(int result) { mAnswers.push_back(result); }
    const std::vector<ShownBox>& ShownBoxes() const { return mShown; }
    void SetDesktop(const DesktopInfo& desktop) { mDesktop = desktop; }
    const std::vector<std::string>& OpenedUrls() const { return mUrls; }
    void FailUrlOpen(bool fail) { mFailUrls = fail; }
    // While set, CreateWindow makes no window, as a back end whose system refuses one.
    void FailWindowCreation(bool fail) { mFailWindows = fail; }

    static DesktopInfo DefaultDesktop();

private:
    DesktopInfo mDesktop = DefaultDesktop();
    std::deque<int> mAnswers;
    std::vector<ShownBox> mShown;
    std::string mClipboard;
    std::vector<std::string> mUrls;
    bool mFailUrls = false;
    bool mFailWindows = false;
};

}  // namespace plat
