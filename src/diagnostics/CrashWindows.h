#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DemoWindows.h"
#include "widgets/ButtonWidget.h"
#include "widgets/Listeners.h"
#include "widgets/Widget.h"

namespace Vrim {

class Font;

// A text field of the crash windows: words wrap at its width, "\r\n" and "\n" end lines, the
// lines scroll with the wheel and, with a bar, by pressing above or below its thumb. An editable
// field takes typing at its end: characters, Enter as "\r\n", Backspace, Ctrl+V.
class CrashTextBox : public Widget {
public:
    static constexpr int kBarSize = 16;
    static constexpr int kMargin = 3;

    CrashTextBox(bool editable, bool border, bool scrollBar);
    ~CrashTextBox() override;

    void SetFont(Font* font);
    void SetText(const std::string& text);
    const std::string& GetText() const { return mText; }
    // The text as wrapped at the field's width.
    std::vector<std::string> WrappedLines();
    int VisibleLines();
    int MaxTopLine();
    void SetTopLine(int line);
    int TopLine() const { return mTopLine; }

    void Draw(Graphics* g) override;
    void Update() override;
    bool AcceptsFocus() override { return mEditable; }
    void GotFocus() override;
    void LostFocus() override;
    void KeyChar(char ch) override;
    void MouseWheel(int delta) override;
    void MouseButtonDown(int x, int y, int button, int clickCount) override;
    void Resize(int x, int y, int width, int height) override;

private:
    int TextWidth() const;
    void TextChanged();

    std::unique_ptr<Font> mFont;
    std::string mText;
    bool mEditable;
    bool mBorder;
    bool mScrollBar;
    bool mFocused = false;
    bool mCaretVisible = false;
    int32_t mBlinkCounter = 0;
    int32_t mTopLine = 0;
};

// One of the three crash windows: its caption, controls and what its buttons, close box and
// timers do. All three share the fatal-error window's loop (CrashReporter::ShowErrorWindow).
class CrashWindow : public DemoWindow, public ButtonListener {
public:
    enum Kind { kFatalError, kDetails, kProgress };
    static constexpr int kFirstId = 1;
    static constexpr int kSecondId = 2;

    // Runs on every pass of the crash windows' loop with the window in front (tests drive the
    // windows from here). With it set, a headless back end shows windows too.
    static std::function<void(CrashWindow&)> sLoopHook;

    CrashWindow(Kind kind, Font* smallFont, Font* boldFont, const std::string& text);
    ~CrashWindow() override;

    void ButtonClicked(int id) override;
    void Hide();
    bool IsShown() const { return mShown; }

    Kind mKind;
    // The header (fatal-error and details windows), the report, user text or status field, and
    // the buttons; the first exists only where the table places one.
    CrashTextBox mHeader;
    CrashTextBox mField;
    std::unique_ptr<DialogButton> mFirst;
    DialogButton mSecond;

protected:
    bool PreviewMessage(const plat::Message& message) override;

private:
    void PlaceButton(DialogButton& button, const char* label, int x, int y, int width, int height, Font* font);

    bool mShown = true;
};

}  // namespace Vrim
