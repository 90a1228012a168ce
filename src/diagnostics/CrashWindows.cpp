/*
 * Leads the user from the error text through the details to the sending of the report.
 * ShowErrorWindow creates the first window and runs RunWindowLoop; button clicks call back into
 * CrashReporter, which adds the next window to gWindows or falls back to message boxes.
 * SubmitInfoContinue starts a thread that builds the request and hands it to gReportTransfer,
 * while ProgressTimerTick polls the result from the loop's side. Whichever step finishes sets
 * gCrashWindowDone, which ends the loop; the thread is then joined before windows and fonts are
 * released.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/VrimAppBase.h"
#include "diagnostics/CrashReporter.h"
#include "diagnostics/CrashWindows.h"
#include "diagnostics/HTTPTransfer.h"
#include "files/Buffer.h"
#include "files/Utilities.h"
#include "graphics/Graphics.h"
#include "graphics/SysFont.h"
#include "platform/Backend.h"
#include "platform/Messages.h"
#include "platform/Thread.h"
#include "platform/Window.h"

// The crash windows are windows of their own, made of the framework's widgets over the platform
// back end: nothing of the application's widget tree or display is used, as both may be broken.
// Where no window can be made (and on a headless back end, which has no screen to show one on)
// they are the platform's message boxes: the fatal-error box (with a report server: Yes sends,
// No closes), the details box (OK continues, Cancel aborts) and a timed progress loop, whose
// failure box offers Retry or Cancel.
namespace Vrim {

namespace {

const char* const kErrorHeader = "An unexpected error has occured!";
const char* const kDetailsPrompt =
    "Please help out by providing as much information as you can about this crash.";
const char* const kFailureText = "Failed to connect to server.";
const char* const kBoundary = "---------------------------7d3e1f30eec";
constexpr size_t kUserTextMax = 8191;
// Without a window to press Abort in, a transfer that hangs is given up after this long.
constexpr int kProgressLimitMs = 60000;

const Color kFaceColor(240, 240, 240);
const Color kWindowColor(255, 255, 255);
const Color kTextColor(0, 0, 0);
const Color kShadow(160, 160, 160);
const Color kDarkShadow(105, 105, 105);
const Color kLight(255, 255, 255);
const Color kTrack(225, 225, 225);
const Color kThumb(190, 190, 190);

bool gSubmitInfoShown = false;
bool gProgressShown = false;
int gDotCount = 0;
// Set by the thread of the windows and read by the submission thread, hence atomic. It remembers
// an abort that comes before the request has started.
std::atomic<bool> gAbortAsked{false};
std::string gStatusText;
// Guards gPostThread, which is replaced at each start and joined at each wait.
std::mutex gPostThreadMutex;
plat::Thread gPostThread;

// The open crash windows, the fatal-error window first; they live until its loop ends.
std::vector<std::unique_ptr<CrashWindow>> gWindows;
// Points into gWindows without owning the window. While it is null during a transfer,
// RunWindowLoop supplies the ticks itself.
CrashWindow* gProgressWindow = nullptr;
// The windows are given plain pointers to these two fonts, so the fonts are released after the
// windows.
std::unique_ptr<SysFont> gSmallFont;
std::unique_ptr<SysFont> gBoldFont;

void Fill(Graphics* g, const Rect& r, const Color& c)
{
    g->SetColor(c);
    g->FillRect(r);
}

// With a loop hook set, the windows are used on a headless back end too; the hook is then handed
// the front window on each pass.
bool UseWindows() { return !plat::GetBackend().IsHeadless() || CrashWindow::sLoopHook != nullptr; }

// The value is copied unescaped, which works only because ChooseBoundary has made sure that the
// boundary does not occur in it.
void AppendPart(std::string& body, const std::string& boundary, const std::string& name,
                const std::string& value)
{
    body += "--";
    body += boundary;
    body += "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    body += value;
    body += "\r\n";
}

// The usual boundary, lengthened until no field's contents hold it, so that nothing a user types
// or attaches can end a field early.
std::string ChooseBoundary(const std::vector<const std::string*>& contents)
{
    std::string boundary = kBoundary;
    // Captures boundary by reference, so each call tests the current candidate.
    auto occurs = [&] {
        for (const std::string* text : contents)
            if (text->find(boundary) != std::string::npos)
                return true;
        return false;
    };
    // The multiplier is odd, so the products differ for every n until n itself wraps and no
    // candidate is tried twice. The first is kBoundary followed by 9e3779b1; the suffix is
    // replaced each time, not added to the last one.
    for (unsigned n = 1; occurs(); ++n)
        boundary = kBoundary + FormatText("%08x", n * 2654435761u);
    return boundary;
}

// The windows' loop: every shown window steps, the last shown is the one in front. A progress
// that has no window of its own runs on timed ticks.
void RunWindowLoop()
{
    // Counts the nominal 20 ms of each tick, not measured time, and only while a progress without
    // a window runs.
    int elapsed = 0;
    while (!gCrashWindowDone) {
        CrashWindow* front = nullptr;
        // Goes by index and asks for the size anew each time, because a click handled in Step can
        // append a window and move the vector's storage. The window objects do not move, so the
        // raw pointer below stays valid.
        for (size_t i = 0; i < gWindows.size() && !gCrashWindowDone; ++i) {
            CrashWindow* window = gWindows[i].get();
            if (window->IsShown()) {
                window->Step();
                front = window;
            }
        }
        // A step may have ended the flow; neither the hook nor a tick should run after that.
        if (gCrashWindowDone)
            break;
        // The front window may have hidden itself during its own step, so it is asked again.
        if (front != nullptr && front->IsShown() && CrashWindow::sLoopHook)
            CrashWindow::sLoopHook(*front);
        if (gProgressShown && gProgressWindow == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            elapsed += 20;
            CrashReporter::ProgressTimerTick();
            // Every 50th tick counts as a second, and the limit is reached after 3000 ticks.
            if (elapsed % 1000 == 0)
                CrashReporter::ProgressSecondTick();
            // The mAbort test keeps the close from being asked for again on each tick after the
            // limit.
            if (elapsed >= kProgressLimitMs && !gReportTransfer.mAbort)
                CrashReporter::ProgressClose();
        } else if (front == nullptr) {
            // With no window shown and no progress to tick, nothing is left that could end the
            // loop.
            break;
        }
    }
    // Also set when the loop ran out of windows, so the flag is true whichever way the loop ended.
    gCrashWindowDone = true;
}

}  // namespace

// ---- the text field ----

CrashTextBox::CrashTextBox(bool editable, bool border, bool scrollBar)
    : mEditable(editable), mBorder(border), mScrollBar(scrollBar)
{
}

CrashTextBox::~CrashTextBox() = default;

void CrashTextBox::SetFont(Font* font)
{
    // Keeps a clone, so the caller's font may be a local one, as arial and courier are in the
    // CrashWindow constructor.
    mFont.reset(font != nullptr ? font->Clone() : nullptr);
    MarkDirty();
}

void CrashTextBox::SetText(const std::string& text)
{
    mText = text;
    // A shorter text may have fewer lines than the current scroll position, so the position is
    // clamped again. The view does not jump to the end as it does after typing.
    SetTopLine(mTopLine);
    MarkDirty();
}

int CrashTextBox::TextWidth() const
{
    const int edge = mBorder ? 2 : 0;
    return std::max(mWidth - 2 * edge - 2 * kMargin - (mScrollBar ? kBarSize : 0), 1);
}

// Splits the text into paragraphs and breaks each to the width of the field. Nothing is cached:
// scrolling, drawing and clicks each compute the lines again, so they agree with the current text,
// font and size. Without a font there are no lines.
std::vector<std::string> CrashTextBox::WrappedLines()
{
    std::vector<std::string> lines;
    if (mFont == nullptr)
        return lines;
    int widths[256];
    for (int c = 0; c < 256; ++c)
        widths[c] = mFont->GetCharWidth(char(c));
    const int width = TextWidth();
    size_t start = 0;
    for (;;) {
        const size_t end = mText.find('\n', start);
        std::string paragraph = mText.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Only the '\n' separates paragraphs; a '\r' before it is dropped so that both kinds of
        // line end look alike.
        if (!paragraph.empty() && paragraph.back() == '\r')
            paragraph.pop_back();
        // The loop below adds nothing for an empty paragraph, so its blank line is added here. A
        // text that ends in a line break therefore has an empty last line, where the caret stands.
        if (paragraph.empty())
            lines.emplace_back();
        // Each line takes the words that fit; a word wider than the field is broken where it fills it.
        for (size_t pos = 0; pos < paragraph.size();) {
            int used = 0;
            size_t i = pos;
            size_t lastSpace = std::string::npos;
            for (; i < paragraph.size(); ++i) {
                const int w = widths[static_cast<unsigned char>(paragraph[i])];
                // The first character of a line is accepted even when it is wider than the field,
                // so pos moves on in each round.
                if (used + w > width && i > pos)
                    break;
                used += w;
                if (paragraph[i] == ' ')
                    lastSpace = i;
            }
            if (i == paragraph.size()) {
                lines.push_back(paragraph.substr(pos));
                break;
            }
            // Breaks at the last space that fitted and drops it. With room for eight equal
            // characters, "one two three" stops at the 't' of "three", breaks at the space before
            // it and gives "one two" and "three". A space at the very start of the line is no
            // break, as it would leave an empty line.
            if (lastSpace != std::string::npos && lastSpace > pos) {
                lines.push_back(paragraph.substr(pos, lastSpace - pos));
                pos = lastSpace + 1;
            } else {
                lines.push_back(paragraph.substr(pos, i - pos));
                pos = i;
            }
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

int CrashTextBox::VisibleLines()
{
    const int lineHeight = mFont != nullptr ? std::max(mFont->GetHeight(), 1) : 1;
    const int edge = mBorder ? 2 : 0;
    return std::max((mHeight - 2 * edge - 2) / lineHeight, 1);
}

int CrashTextBox::MaxTopLine() { return std::max(int(WrappedLines().size()) - VisibleLines(), 0); }

// All scrolling comes through here, so callers may pass positions out of range; mTopLine is
// clamped to 0 up to MaxTopLine.
void CrashTextBox::SetTopLine(int line)
{
    const int top = std::clamp(line, 0, MaxTopLine());
    if (top != mTopLine) {
        mTopLine = top;
        MarkDirty();
    }
}

void CrashTextBox::Resize(int x, int y, int width, int height)
{
    Widget::Resize(x, y, width, height);
    // A new width changes the wrapping and a new height the number of visible lines, so the old
    // position may be too large.
    SetTopLine(mTopLine);
}

void CrashTextBox::Draw(Graphics* g)
{
    const int edge = mBorder ? 2 : 0;
    Fill(g, Rect(0, 0, mWidth, mHeight), mEditable ? kWindowColor : kFaceColor);
    if (mBorder) {
        Fill(g, Rect(0, 0, mWidth, 1), kShadow);
        Fill(g, Rect(0, 0, 1, mHeight), kShadow);
        Fill(g, Rect(1, 1, mWidth - 2, 1), kDarkShadow);
        Fill(g, Rect(1, 1, 1, mHeight - 2), kDarkShadow);
        Fill(g, Rect(0, mHeight - 1, mWidth, 1), kLight);
        Fill(g, Rect(mWidth - 1, 0, 1, mHeight), kLight);
    }
    const std::vector<std::string> lines = WrappedLines();
    const int textX = edge + kMargin;
    const int textY = edge + 1;
    const int textH = mHeight - 2 * edge - 1;
    if (mFont != nullptr) {
        const int lineHeight = std::max(mFont->GetHeight(), 1);
        // Works on a copy so that the clip, the font and the colours set for the text do not carry
        // over to the scroll bar drawn with g.
        Graphics text(*g);
        text.IntersectClip(textX, textY, TextWidth(), textH);
        text.SetFont(mFont.get());
        // The report is shown character by character; color codes would swallow parts of it.
        text.SetColorCodesEnabled(false);
        text.SetColor(kTextColor);
        int y = textY;
        // Starts at the first visible line and stops below the field; a last line that fits only
        // in part is cut by the clip.
        for (size_t i = size_t(mTopLine); i < lines.size() && y < textY + textH; ++i, y += lineHeight)
            text.DrawString(lines[i], textX, y + mFont->GetAscent());
        // Editing happens only at the end of the text, so the caret has no position of its own: it
        // follows the last line. When that line lies above the view, the caret is not drawn.
        const int last = lines.empty() ? 0 : int(lines.size()) - 1;
        if (mEditable && mHasFocus && mCaretVisible && last >= mTopLine) {
            const int caretX = textX + (lines.empty() ? 0 : mFont->GetStringWidth(lines.back()));
            text.SetColor(kTextColor);
            text.FillRect(caretX, textY + (last - mTopLine) * lineHeight, 1, lineHeight);
        }
    }
    if (mScrollBar) {
        const Rect track(mWidth - edge - kBarSize, edge, kBarSize, mHeight - 2 * edge);
        Fill(g, track, kTrack);
        const int total = std::max(int(lines.size()), 1);
        const int visible = std::min(VisibleLines(), total);
        if (visible < total) {
            const int thumbH = std::max(track.mHeight * visible / total, 8);
            const int thumbY = track.mY + (track.mHeight - thumbH) * mTopLine / std::max(total - visible, 1);
            Fill(g, Rect(track.mX + 1, thumbY, kBarSize - 2, thumbH), kThumb);
        }
    }
}

void CrashTextBox::Update()
{
    Widget::Update();
    if (!mEditable || !mHasFocus)
        return;
    // Counts updates, not time: the caret changes state at every 50th update while the field has
    // the focus.
    if (++mBlinkCounter >= 50) {
        mBlinkCounter = 0;
        mCaretVisible = !mCaretVisible;
        MarkDirty();
    }
}

void CrashTextBox::GotFocus()
{
    Widget::GotFocus();
    mCaretVisible = true;
    mBlinkCounter = 0;
    MarkDirty();
}

void CrashTextBox::LostFocus()
{
    Widget::LostFocus();
    mCaretVisible = false;
    MarkDirty();
}

void CrashTextBox::TextChanged()
{
    mCaretVisible = true;
    mBlinkCounter = 0;
    // Typing changes the end of the text, so the view is scrolled there.
    SetTopLine(MaxTopLine());
    MarkDirty();
}

// Takes characters, not key codes: 13 is Enter, 8 Backspace and 22 Ctrl+V. Printable characters
// are added at the end, and a read-only field ignores them all.
void CrashTextBox::KeyChar(char ch)
{
    if (!mEditable)
        return;
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\r') {
        mText += "\r\n";
    } else if (c == 8) {
        // A line break is stored as two characters, so one Backspace has to remove both.
        if (mText.size() >= 2 && mText.compare(mText.size() - 2, 2, "\r\n") == 0)
            mText.resize(mText.size() - 2);
        else if (!mText.empty())
            mText.pop_back();
    } else if (c == 22) {
        // Pasted lines end in "\r\n" whatever they ended in.
        const std::string pasted = plat::GetClipboardText();
        // "a\nb\r\nc" is added as "a\r\nb\r\nc". Control characters other than the tab are left
        // out.
        for (size_t i = 0; i < pasted.size(); ++i) {
            if (pasted[i] == '\r' || pasted[i] == '\n') {
                mText += "\r\n";
                // The '\n' of a pair is skipped, or one line break would turn into two.
                if (pasted[i] == '\r' && i + 1 < pasted.size() && pasted[i + 1] == '\n')
                    ++i;
            } else if (static_cast<unsigned char>(pasted[i]) >= 32 || pasted[i] == '\t') {
                mText += pasted[i];
            }
        }
    } else if (c >= 32 && c != 127) {
        mText += ch;
    } else {
        // Leaves before TextChanged, so a character that is not used does not scroll the view.
        return;
    }
    TextChanged();
}

// A positive delta moves the view up by three lines for each unit.
void CrashTextBox::MouseWheel(int delta) { SetTopLine(mTopLine - 3 * delta); }

void CrashTextBox::MouseButtonDown(int x, int y, int /*button*/, int /*clickCount*/)
{
    const int edge = mBorder ? 2 : 0;
    // Only clicks on the bar at the right edge have an effect here.
    if (!mScrollBar || x < mWidth - edge - kBarSize)
        return;
    // Above the thumb pages up, below it pages down.
    const int total = std::max(int(WrappedLines().size()), 1);
    const int visible = std::min(VisibleLines(), total);
    if (visible >= total)
        return;
    const int trackH = mHeight - 2 * edge;
    const int thumbH = std::max(trackH * visible / total, 8);
    const int thumbY = edge + (trackH - thumbH) * mTopLine / std::max(total - visible, 1);
    if (y < thumbY)
        SetTopLine(mTopLine - visible);
    else if (y >= thumbY + thumbH)
        SetTopLine(mTopLine + visible);
}

// ---- the windows ----

std::function<void(CrashWindow&)> CrashWindow::sLoopHook;

namespace {

struct WindowLayout {
    const char* title;
    DemoWindow::Placement placement;
};

// Indexed by the window's Kind, so the order has to follow that enumeration.
constexpr WindowLayout kLayouts[] = {
    {"Fatal Error!", {64, 64, 400, 300}},
    {"Error Details", {80, 80, 400, 300}},
    {"Submitting Report", {64, 64, 240, 64}},
};

}  // namespace

// Only the details window has an editable field; the progress window has neither border nor scroll
// bar. The order of the cases matters nowhere else, as each builds its own buttons.
CrashWindow::CrashWindow(Kind kind, Font* smallFont, Font* boldFont, const std::string& text)
    : DemoWindow(nullptr, kLayouts[kind].title, kLayouts[kind].placement), mKind(kind),
      mHeader(false, false, false), mField(kind == kDetails, kind != kProgress, kind != kProgress),
      mSecond(nullptr, kSecondId, this)
{
    SysFont arial("Arial", 9, true);
    // Without an application object the buttons that lead on to sending are disabled, and only
    // closing or aborting is left.
    const bool canSend = CrashReporter::GetApp() != nullptr;
    if (kind != kProgress) {
        mHeader.SetFont(&arial);
        mHeader.SetText(kind == kFatalError ? kErrorHeader : kDetailsPrompt);
        mHeader.Resize(8, 8, 384, 84);
        AddControl(&mHeader);
    }
    switch (kind) {
    case kFatalError: {
        SysFont courier("Courier New", 8);
        mField.SetFont(&courier);
        mField.SetText(text);
        mField.Resize(8, 92, 384, 168);
        AddControl(&mField);
        // Without a host there is no first button, mFirst stays null and the close button takes
        // the whole width. Both layouts end at 392: 204 + 188 and 8 + 384.
        if (!gSubmitHost.empty()) {
            mFirst = std::make_unique<DialogButton>(nullptr, kFirstId, this);
            PlaceButton(*mFirst, "Send Report", 8, 268, 188, 24, &arial);
            mFirst->SetDisabled(!canSend);
            PlaceButton(mSecond, "Close Now", 204, 268, 188, 24, &arial);
        } else {
            PlaceButton(mSecond, "Close Now", 8, 268, 384, 24, &arial);
        }
        break;
    }
    case kDetails:
        mField.SetFont(smallFont);
        mField.Resize(8, 92, 384, 168);
        AddControl(&mField);
        mFirst = std::make_unique<DialogButton>(nullptr, kFirstId, this);
        PlaceButton(*mFirst, "Continue", 8, 268, 188, 24, &arial);
        mFirst->SetDisabled(!canSend);
        PlaceButton(mSecond, "Abort", 204, 268, 188, 24, &arial);
        GetManager().SetFocus(&mField);
        break;
    case kProgress:
        mField.SetFont(boldFont);
        mField.SetText(text);
        mField.Resize(24, 10, 224, 24);
        AddControl(&mField);
        PlaceButton(mSecond, "Abort", 72, 36, 96, 22, smallFont);
        // The ids come back as wParam in PreviewMessage: 0 polls the transfer every 20 ms, 1
        // advances the dots once a second. Timers need a window that was really made.
        if (IsMade()) {
            GetWindow().SetTimer(0, 20);
            GetWindow().SetTimer(1, 1000);
        }
        break;
    }
}

CrashWindow::~CrashWindow() = default;

void CrashWindow::PlaceButton(DialogButton& button, const char* label, int x, int y, int width, int height,
                              Font* font)
{
    button.mLabel = label;
    button.SetFont(font);
    button.mWantsHandCursor = false;
    button.SetColor(ButtonWidget::kLabel, Color(0, 0, 0));
    button.SetColor(ButtonWidget::kLabelHover, Color(0, 0, 0));
    button.SetColor(ButtonWidget::kDarkEdge, Color(105, 105, 105));
    button.SetColor(ButtonWidget::kBackground, Color(225, 225, 225));
    button.Resize(x, y, width, height);
    AddControl(&button);
}

// Only hides: the object stays in gWindows, which matters because this runs inside the window's
// own click handling. RunWindowLoop skips hidden windows.
void CrashWindow::Hide()
{
    mShown = false;
    if (IsMade())
        GetWindow().Hide();
}

// The first button leads one step further and the other ends the flow. In the progress window
// Abort only asks for the end; the window stays until ProgressTimerTick sees the result.
void CrashWindow::ButtonClicked(int id)
{
    switch (mKind) {
    case kFatalError:
        if (id == kFirstId) {
            Hide();
            CrashReporter::ShowSubmitInfoWindow();
        } else {
            gCrashWindowDone = true;
        }
        return;
    case kDetails:
        if (id == kFirstId) {
            Hide();
            CrashReporter::SubmitInfoContinue(mField.GetText());
        } else {
            gCrashWindowDone = true;
        }
        return;
    case kProgress:
        if (id == kSecondId)
            CrashReporter::ProgressClose();
        return;
    }
}

bool CrashWindow::PreviewMessage(const plat::Message& message)
{
    if (message.message == plat::WM_CLOSE) {
        // The progress window stays: its close box aborts the transfer.
        if (mKind == kProgress)
            CrashReporter::ProgressClose();
        else
            gCrashWindowDone = true;
        return true;
    }
    if (message.message == plat::WM_TIMER && mKind == kProgress) {
        if (message.wParam == 1)
            CrashReporter::ProgressSecondTick();
        else if (message.wParam == 0)
            CrashReporter::ProgressTimerTick();
        return true;
    }
    return false;
}

// ---- the crash's flow ----

void CrashReporter::ShowErrorWindow(const std::string& title, const std::string& report)
{
    // Kept in globals because BuildReportRequest reads them later, on the submission thread.
    gErrorTitle = title;
    gErrorText = report;
    gAbortAsked = false;
    if (UseWindows()) {
        gSmallFont = std::make_unique<SysFont>("Tahoma", 8);
        gBoldFont = std::make_unique<SysFont>("Tahoma", 10, true);
        auto window = std::make_unique<CrashWindow>(CrashWindow::kFatalError, gSmallFont.get(), gBoldFont.get(),
                                                    report);
        // If the window could not be made, control falls through to the message boxes below.
        if (window->IsMade()) {
            gWindows.push_back(std::move(window));
            RunWindowLoop();
            // The order counts: the thread is joined first, the pointer into gWindows is cleared
            // before its window goes, and the fonts go after the windows that were given them.
            WaitForPostReportThread();
            gProgressWindow = nullptr;
            gWindows.clear();
            gSmallFont.reset();
            gBoldFont.reset();
            return;
        }
    }

    const bool server = !gSubmitHost.empty();
    const bool canSend = server && GetApp() != nullptr;
    std::string text = std::string(kErrorHeader) + "\r\n\r\n" + report;
    if (canSend)
        text += "\r\n\r\nSend Report?";
    const int answer = plat::ShowMessageBox(nullptr, text, "Fatal Error!",
                                            (canSend ? plat::MB_YESNO : plat::MB_OK) | plat::MB_ICONERROR);
    // ShowSubmitInfoWindow returns once the thread has been started, and the loop below then ticks
    // until the transfer ends. After any other answer the flag makes that loop return at once.
    if (canSend && answer == plat::IDYES)
        ShowSubmitInfoWindow();
    else
        gCrashWindowDone = true;
    RunWindowLoop();
    WaitForPostReportThread();
}

void CrashReporter::ShowSubmitInfoWindow()
{
    gSubmitInfoShown = true;
    // An open error window means that the flow runs in windows. The new one is only added here;
    // the loop that is already running steps it.
    if (!gWindows.empty()) {
        auto window = std::make_unique<CrashWindow>(CrashWindow::kDetails, gSmallFont.get(), gBoldFont.get(), "");
        if (window->IsMade()) {
            gWindows.push_back(std::move(window));
            return;
        }
    }
    const bool canContinue = GetApp() != nullptr;
    const int answer = plat::ShowMessageBox(nullptr, kDetailsPrompt, "Error Details",
                                            canContinue ? plat::MB_OKCANCEL : plat::MB_OK);
    if (canContinue && answer == plat::IDOK)
        SubmitInfoContinue("");
    else
        gCrashWindowDone = true;
}

// The text is cut and stored before the thread starts, as the thread reads it. The cut counts
// bytes.
void CrashReporter::SubmitInfoContinue(const std::string& userText)
{
    gUserText = userText.substr(0, kUserTextMax);
    ShowProgressWindow();
    StartPostReportThread();
}

void CrashReporter::ShowProgressWindow()
{
    gProgressShown = true;
    gStatusText = "Please Wait";
    // If no window comes about, gProgressShown with a null gProgressWindow tells RunWindowLoop to
    // do the timing.
    if (!gWindows.empty() && gProgressWindow == nullptr) {
        auto window =
            std::make_unique<CrashWindow>(CrashWindow::kProgress, gSmallFont.get(), gBoldFont.get(), gStatusText);
        if (window->IsMade()) {
            gProgressWindow = window.get();
            gWindows.push_back(std::move(window));
        }
    }
}

bool CrashReporter::IsProgressShown() { return gProgressShown; }

const std::string& CrashReporter::ProgressStatusText() { return gStatusText; }

void CrashReporter::ProgressSecondTick()
{
    ++gDotCount;
    gStatusText = "Please Wait";
    // The dots start over every ten seconds: after three ticks the text is "Please Wait . . .",
    // after ten it has none.
    for (int i = 0; i < gDotCount % 10; ++i)
        gStatusText += " .";
    if (gProgressWindow != nullptr)
        gProgressWindow->mField.SetText(gStatusText);
}

// gAbortAsked is set before the transfer's own flags. If the thread has not yet passed its test of
// gAbortAsked, it sets the flags again after StartRequest; if it has, StartRequest is over and the
// flags set here remain.
void CrashReporter::ProgressClose()
{
    gAbortAsked = true;
    gReportTransfer.mAbort = true;
    gReportTransfer.mExit = true;
}

void CrashReporter::ProgressTimerTick()
{
    gReportTransfer.SyncDemoResult();
    // A transfer that has not started counts as running, since the thread may not have reached
    // StartRequest yet. Done and aborted both end the flow, and every other result is a failure
    // that offers a retry.
    switch (gReportTransfer.GetResult()) {
    case HTTPTransfer::TRANSFER_IN_PROGRESS:
    case HTTPTransfer::TRANSFER_NOT_STARTED: return;
    case HTTPTransfer::TRANSFER_DONE:
    case HTTPTransfer::TRANSFER_ABORTED: gCrashWindowDone = true; return;
    default: break;
    }
    // The submission thread may still be inside StartRequest; it has to be done before the reset.
    WaitForPostReportThread();
    gReportTransfer.Reset();
    plat::Window* owner = gProgressWindow != nullptr ? &gProgressWindow->GetWindow() : nullptr;
    if (plat::ShowMessageBox(owner, kFailureText, "Connection Failed", plat::MB_RETRYCANCEL) == plat::IDRETRY)
        StartPostReportThread();
    else
        gCrashWindowDone = true;
}

// Runs on the submission thread and reads the report's globals, which are set before that thread
// starts. Without an application object the product and version parts are sent empty.
std::string CrashReporter::BuildReportRequest()
{
    VrimAppBase* app = GetApp();
    const std::string product = app ? app->mProductName : std::string();
    const std::string version = app ? app->mProductVersion : std::string();
    std::string file;
    if (gAttachFile) {
        Buffer contents;
        if (app && app->ReadFileToBuffer(gAttachFilePath, contents) && contents.GetBytes())
            file.assign(reinterpret_cast<const char*>(contents.GetBytes()), size_t(contents.GetByteLength()));
    }
    // All contents have to be at hand before this, the attached file included, since each is
    // searched for the boundary.
    const std::string boundary =
        ChooseBoundary({&product, &version, &gUserText, &gErrorTitle, &gErrorText, &file});

    std::string body;
    AppendPart(body, boundary, "prod", product);
    AppendPart(body, boundary, "version", version);
    AppendPart(body, boundary, "usertext", gUserText);
    AppendPart(body, boundary, "errortitle", gErrorTitle);
    AppendPart(body, boundary, "errortext", gErrorText);
    // Depends on the flag, not on the contents: a file that could not be read is sent as an empty
    // part.
    if (gAttachFile) {
        body += "--";
        body += boundary;
        body += "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"orvant.dmo\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\n";
        body += file;
        body += "\r\n";
    }
    // The two dashes after the boundary mark the end of the last part.
    body += "--";
    body += boundary;
    body += "--\r\n";

    std::string request = "POST /vastel_error.php HTTP/1.1\r\n";
    request += "Content-Type: multipart/form-data; boundary=";
    // The header names the boundary without the two dashes that precede it in the body.
    request += boundary;
    request += "\r\nUser-Agent: Mozilla/4.0 (compatible; orvant)\r\n";
    request += "Host: " + gSubmitHost + "\r\n";
    // Counts the body alone, so it can be written only once the body is complete.
    request += FormatText("Content-Length: %d\r\n", int(body.size()));
    request += "Connection: close\r\n\r\n";
    return request + body;
}

void CrashReporter::PostReportThread()
{
    gReportTransfer.StartRequest(gSubmitHost, BuildReportRequest());
    // Starting the request clears the transfer's flags: an abort asked for before it would be lost.
    if (gAbortAsked) {
        gReportTransfer.mAbort = true;
        gReportTransfer.mExit = true;
    }
}

// A retry comes here only after ProgressTimerTick has joined the former thread, so the assignment
// does not replace one that is still running.
void CrashReporter::StartPostReportThread()
{
    std::lock_guard lock(gPostThreadMutex);
    gPostThread = plat::Thread("report post", [] { PostReportThread(); });
}

// Holds the mutex during the join, so PostReportThread must not take it. This is also reached when
// the user closed the window and no thread was ever started.
void CrashReporter::WaitForPostReportThread()
{
    std::lock_guard lock(gPostThreadMutex);
    gPostThread.Join();
}

}  // namespace Vrim
