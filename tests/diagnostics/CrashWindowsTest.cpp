// The crash windows driven through their headless windows: layout, the details text that goes
// into the report, the progress window's status, abort and retry, and the message-box fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "LocalHttpServer.h"
#include "app/VrimAppBase.h"
#include "diagnostics/CrashReporter.h"
#include "diagnostics/CrashWindows.h"
#include "diagnostics/HTTPTransfer.h"
#include "graphics/SysFont.h"
#include "platform/Backend.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/headless/HeadlessBackend.h"

using Vrim::CrashReporter;
using Vrim::CrashWindow;
using diagtest::LocalHttpServer;

namespace {

// The length has to match the two bytes of the body, "ok", so that the client knows where the
// response ends.
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
const std::string kReport = "Exception: Access Violation\r\nEIP: 00401000\r\n";
// A loop still running after this long has hung.
constexpr auto kLoopLimit = std::chrono::seconds(30);

// Moves to the middle of the control, then presses and releases there. For the "Send Report"
// button at (8, 268, 188, 24) that is the point (102, 280).
void Click(CrashWindow& window, Vrim::Widget& control)
{
    const Vrim::Rect r = control.GetRect();
    const int x = r.mX + r.mWidth / 2, y = r.mY + r.mHeight / 2;
    window.GetWindow().Input().MouseMove(x, y);
    window.GetWindow().Input().MouseButtonEvent(plat::MouseButton::Left, true, 1, x, y);
    window.GetWindow().Input().MouseButtonEvent(plat::MouseButton::Left, false, 1, x, y);
}

void Type(CrashWindow& window, const std::string& chars)
{
    // The characters are queued and reach the text field only when the window handles its
    // messages. The cast keeps a character above 0x7F from becoming a negative number in the
    // message.
    for (char c : chars)
        window.GetWindow().PushMessage(plat::Message{plat::WM_CHAR, static_cast<unsigned char>(c), 0});
}

// Gives each test a fresh headless backend and clears the globals that the crash windows share.
// Those globals outlive a test, so a host or a user text left over from one would change the
// windows of the next.
class CrashWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<plat::HeadlessBackend>();
        // The plain pointer is taken before ownership moves to the platform layer. It is good
        // until TearDown replaces the backend.
        mBackend = backend.get();
        plat::SetBackend(std::move(backend));
        Vrim::gSubmitHost.clear();
        Vrim::gUserText.clear();
        Vrim::gAttachFile = false;
        Vrim::gCrashWindowDone = false;
    }
    void TearDown() override
    {
        CrashWindow::sLoopHook = nullptr;
        // The transfer is reset while the application and the backend still exist; both are taken
        // down after it.
        Vrim::gReportTransfer.Reset();
        mApp.reset();
        plat::SetBackend(nullptr);
        plat::SetClock(nullptr);
        Vrim::gSubmitHost.clear();
    }
    void MakeApp()
    {
        // The new object is built before the old one is destroyed, so a caller that already has an
        // application resets mApp first to avoid two at once.
        mApp = std::make_unique<Vrim::VrimAppBase>();
        mApp->mProductName = "Kelvarra";
        mApp->mProductVersion = "1.0";
    }
    // The crash's windows, with the hook called on each pass; a loop that does not end fails.
    void Run(const std::function<void(CrashWindow&)>& hook)
    {
        Vrim::gCrashWindowDone = false;
        // Measured with the real clock and not the platform's, since a test may install a fake one
        // that stands still, and then the limit would never be reached.
        const auto start = std::chrono::steady_clock::now();
        CrashWindow::sLoopHook = [&](CrashWindow& window) {
            if (std::chrono::steady_clock::now() - start > kLoopLimit) {
                ADD_FAILURE() << "the crash windows' loop did not end";
                // Setting this flag is what ends the windows' loop, so a hang becomes a failed
                // test and not a stuck one.
                Vrim::gCrashWindowDone = true;
                return;
            }
            hook(window);
        };
        // Returns only when the windows are done, so everything the hook does happens inside this
        // call.
        CrashReporter::ShowErrorWindow("Exception at 0001:00000010", kReport);
        // The hook refers to locals of this function and must not outlive them.
        CrashWindow::sLoopHook = nullptr;
    }

    plat::HeadlessBackend* mBackend = nullptr;
    std::unique_ptr<Vrim::VrimAppBase> mApp;
};

}  // namespace

TEST_F(CrashWindowsTest, FatalErrorWindowShowsTheReportAndItsButtons)
{
    enum Action { kCloseBox, kCloseNow, kPressDisabledSendThenCloseNow };
    struct Case {
        bool server;
        bool app;
        Action action;
        bool hasSend;
        bool sendEnabled;
        Vrim::Rect closeRect;
    };
    // The layout follows from a client width of 400 with margins of 8. A lone button gets 400 - 16
    // = 384; two with a gap of 8 get (384 - 8) / 2 = 188 each, and the second starts at 8 + 188 +
    // 8 = 204. "Send Report" exists only when there is a host, and is enabled only when there is
    // also an application.
    const Case cases[] = {
        {false, true, kCloseBox, false, false, Vrim::Rect(8, 268, 384, 24)},
        {false, true, kCloseNow, false, false, Vrim::Rect(8, 268, 384, 24)},
        {true, true, kCloseNow, true, true, Vrim::Rect(204, 268, 188, 24)},
        {true, false, kPressDisabledSendThenCloseNow, true, false, Vrim::Rect(204, 268, 188, 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        mApp.reset();
        if (c.app)
            MakeApp();
        Vrim::gSubmitHost = c.server ? "127.0.0.1:1" : "";
        int passes = 0;
        std::vector<std::string> titles;
        Run([&](CrashWindow& window) {
            titles.push_back(window.GetWindow().Title());
            // The first pass checks the window and acts; later ones only record titles. In the
            // disabled-button case the first click must have no effect, so the second pass, where
            // passes has become 2, closes the window with "Close Now".
            if (passes++ > 0) {
                if (passes == 2 && c.action == kPressDisabledSendThenCloseNow)
                    Click(window, window.mSecond);
                return;
            }
            EXPECT_EQ(window.GetWindow().Title(), "Fatal Error!");
            EXPECT_EQ(window.ClientWidth(), 400);
            EXPECT_EQ(window.ClientHeight(), 300);
            EXPECT_EQ(window.mHeader.GetText(), "An unexpected error has occured!");
            EXPECT_EQ(window.mField.GetText(), kReport);
            EXPECT_FALSE(window.mField.AcceptsFocus());
            EXPECT_EQ(window.mSecond.mLabel, "Close Now");
            EXPECT_EQ(window.mSecond.GetRect(), c.closeRect);
            // In a lambda this leaves only the current pass. After a failure here nothing closes
            // the window, and the loop limit in Run ends the case.
            ASSERT_EQ(window.mFirst != nullptr, c.hasSend);
            if (c.hasSend) {
                EXPECT_EQ(window.mFirst->mLabel, "Send Report");
                EXPECT_EQ(window.mFirst->GetRect(), Vrim::Rect(8, 268, 188, 24));
                EXPECT_EQ(window.mFirst->mDisabled, !c.sendEnabled);
            }
            switch (c.action) {
            case kCloseBox: window.GetWindow().PushMessage(plat::Message{plat::WM_CLOSE, 0, 0}); break;
            case kCloseNow: Click(window, window.mSecond); break;
            case kPressDisabledSendThenCloseNow: Click(window, *window.mFirst); break;
            }
        });
        EXPECT_TRUE(Vrim::gCrashWindowDone);
        // Message boxes are the fallback for a window that cannot be made, so none may appear
        // here.
        EXPECT_TRUE(mBackend->ShownBoxes().empty());
        EXPECT_EQ(Vrim::gErrorText, kReport);
        // A disabled "Send Report" opens nothing.
        for (const std::string& title : titles)
            EXPECT_EQ(title, "Fatal Error!");
        EXPECT_EQ(Vrim::gReportTransfer.GetResult(), Vrim::HTTPTransfer::TRANSFER_NOT_STARTED);
    }
}

TEST_F(CrashWindowsTest, TheUsersWordsGoIntoTheReport)
{
    const std::string pasted(9000, 'w');
    struct Case {
        std::string typed;
        std::string clipboard;
        std::string userText;
    };
    // Traced: two Backspaces turn "clicked" into "click", "k" makes "clickk", Enter adds a line
    // end that the next Backspace removes as a whole, and "!" follows. In the second row \x16 is
    // the paste key; the two short lines take 10 characters with their line ends, which leaves
    // room for 8181 of the 9000.
    const Case cases[] = {
        // Enter ends a line with "\r\n", Backspace takes a whole line end, control characters are dropped.
        {std::string("It crashed\rwhen I clicked\b\bk\r\b!\x01"), "", "It crashed\r\nwhen I clickk!"},
        // Pasted lines end in "\r\n"; the whole text is cut to 8191 characters.
        {"\x16", "one\ntwo\r" + pasted, ("one\r\ntwo\r\n" + pasted).substr(0, 8191)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        MakeApp();
        LocalHttpServer server({{{kOk}}});
        Vrim::gSubmitHost = server.Address();
        mBackend->SetClipboardText(c.clipboard);
        std::vector<std::string> titles;
        // A window may get further passes after its button was clicked. These flags make each
        // window's input happen once, so the text is not typed twice.
        bool sent = false, continued = false;
        Run([&](CrashWindow& window) {
            const std::string title = window.GetWindow().Title();
            if (titles.empty() || titles.back() != title)
                titles.push_back(title);
            if (window.mKind == CrashWindow::kFatalError && !sent) {
                sent = true;
                Click(window, *window.mFirst);
            } else if (window.mKind == CrashWindow::kDetails && !continued) {
                continued = true;
                EXPECT_EQ(window.mHeader.GetText(),
                          "Please help out by providing as much information as you can about this crash.");
                EXPECT_TRUE(window.mField.mHasFocus);
                EXPECT_EQ(window.mFirst->mLabel, "Continue");
                EXPECT_EQ(window.mSecond.mLabel, "Abort");
                Type(window, c.typed);
                // The typing is taken before the click.
                window.Step();
                Click(window, *window.mFirst);
            } else if (window.mKind == CrashWindow::kProgress) {
                EXPECT_EQ(window.mField.GetText().rfind("Please Wait", 0), 0u);
                EXPECT_EQ(window.mSecond.GetRect(), Vrim::Rect(72, 36, 96, 22));
            }
        });
        // A quick transfer may end the loop before the progress window's turn comes.
        std::vector<std::string> expected{"Fatal Error!", "Error Details", "Submitting Report"};
        // The first two windows must have been seen and only the third may be missing. The lower
        // bound of 2 makes a run that stopped at the first window fail and not shrink the
        // expectation to fit.
        expected.resize(std::clamp<size_t>(titles.size(), 2, 3));
        EXPECT_EQ(titles, expected);
        EXPECT_EQ(Vrim::gUserText, c.userText);
        EXPECT_EQ(Vrim::gReportTransfer.GetResult(), Vrim::HTTPTransfer::TRANSFER_DONE);
        ASSERT_EQ(server.Requests().size(), 1u);
        // In the form data a blank line separates a field's header from its value. Including the
        // line end after the text proves that nothing was added to it or cut from it.
        EXPECT_NE(server.Requests()[0].find("name=\"usertext\"\r\n\r\n" + c.userText + "\r\n"), std::string::npos);
        EXPECT_TRUE(mBackend->ShownBoxes().empty());
        // The result is global, so it is reset before the next case; otherwise an old
        // TRANSFER_DONE could pass for a new one.
        Vrim::gReportTransfer.Reset();
        mApp.reset();
    }
}

TEST_F(CrashWindowsTest, AbortInTheDetailsWindowSendsNothing)
{
    MakeApp();
    // The host only has to be non-empty for the "Send Report" button to exist. Nothing is sent in
    // this test.
    Vrim::gSubmitHost = "127.0.0.1:1";
    Run([&](CrashWindow& window) {
        if (window.mKind == CrashWindow::kFatalError)
            Click(window, *window.mFirst);
        else if (window.mKind == CrashWindow::kDetails)
            Click(window, window.mSecond);
        else
            ADD_FAILURE() << "the progress window opened";
    });
    EXPECT_TRUE(Vrim::gCrashWindowDone);
    EXPECT_EQ(Vrim::gReportTransfer.GetResult(), Vrim::HTTPTransfer::TRANSFER_NOT_STARTED);
}

TEST_F(CrashWindowsTest, FailedTransferOffersRetryOverTheProgressWindow)
{
    struct Case {
        int answer;
        size_t requests;
        int32_t result;
    };
    const Case cases[] = {
        {plat::IDRETRY, 2, Vrim::HTTPTransfer::TRANSFER_DONE},
        {plat::IDCANCEL, 1, Vrim::HTTPTransfer::TRANSFER_NOT_STARTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        MakeApp();
        // The first request fails with status 500 and the second would succeed. Retry therefore
        // makes two requests and ends in TRANSFER_DONE, while Cancel leaves the second reply
        // unused.
        LocalHttpServer server({{{"HTTP/1.1 500 Oops\r\n\r\n"}}, {{kOk}}});
        Vrim::gSubmitHost = server.Address();
        mBackend->ScriptAnswer(c.answer);
        // The backend lives for the whole test and keeps its list of boxes, so each case counts
        // from where the previous one stopped.
        const size_t boxesBefore = mBackend->ShownBoxes().size();
        Run([&](CrashWindow& window) {
            // The first button leads onwards in both earlier windows: "Send Report", then
            // "Continue". The progress window is left alone, so only the message box's answer
            // decides what happens.
            if (window.mKind != CrashWindow::kProgress)
                Click(window, *window.mFirst);
        });
        const auto& boxes = mBackend->ShownBoxes();
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        EXPECT_EQ(boxes.back().caption, "Connection Failed");
        EXPECT_EQ(boxes.back().text, "Failed to connect to server.");
        // The mask picks the button set out of the flags, so an icon or another option does not
        // matter.
        EXPECT_EQ(boxes.back().flags & plat::MB_TYPEMASK, plat::MB_RETRYCANCEL);
        EXPECT_EQ(server.Requests().size(), c.requests);
        EXPECT_EQ(Vrim::gReportTransfer.GetResult(), c.result);
        Vrim::gReportTransfer.Reset();
        mApp.reset();
    }
}

TEST_F(CrashWindowsTest, ProgressCountsSecondsAndItsCloseBoxAborts)
{
    // Time moves only when the hook advances it, so 25 samples cover 24 seconds without waiting
    // for them.
    plat::FakeClock clock(1000);
    plat::SetClock(&clock);
    MakeApp();
    LocalHttpServer server({{{}, true}});
    Vrim::gSubmitHost = server.Address();
    std::vector<std::string> texts;
    bool closeSent = false;
    bool stayedAfterClose = false;
    Run([&](CrashWindow& window) {
        if (window.mKind != CrashWindow::kProgress) {
            Click(window, *window.mFirst);
            return;
        }
        if (closeSent) {
            // The window stays while the transfer winds down.
            stayedAfterClose = window.IsShown();
            // A real pause, since the fake clock does not make the transfer finish; it gives the
            // rest of the process time to wind it down without a busy loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
        EXPECT_EQ(window.GetWindow().Title(), "Submitting Report");
        texts.push_back(window.mField.GetText());
        // Closes at the 25th sample. That gives 24 steps of one second, enough for the count to
        // start over at 10 and at 20.
        if (texts.size() < 25) {
            clock.Advance(1000);
        } else {
            window.GetWindow().PushMessage(plat::Message{plat::WM_CLOSE, 0, 0});
            closeSent = true;
        }
    });
    EXPECT_TRUE(stayedAfterClose);
    EXPECT_TRUE(Vrim::gReportTransfer.mAbort);
    EXPECT_EQ(Vrim::gReportTransfer.GetResult(), Vrim::HTTPTransfer::TRANSFER_ABORTED);

    // "Please Wait" and a dot a second, starting over after nine.
    auto dots = [](const std::string& text) {
        EXPECT_EQ(text.rfind("Please Wait", 0), 0u) << text;
        size_t n = 0;
        while (text.compare(11 + 2 * n, 2, " .") == 0)
            ++n;
        EXPECT_EQ(text.size(), 11 + 2 * n) << text;
        return n;
    };
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Please Wait");
    int steps = 0, wraps = 0;
    for (size_t i = 1; i < texts.size(); ++i) {
        const size_t before = dots(texts[i - 1]), after = dots(texts[i]);
        // Two passes can see the same text when the window has not yet refreshed it. That is no
        // step, so it is skipped.
        if (after == before)
            continue;
        // The count runs from 0 to 9: after nine dots, (9 + 1) % 10 gives the bare "Please Wait"
        // again.
        EXPECT_EQ(after, (before + 1) % 10) << texts[i - 1] << " then " << texts[i];
        ++steps;
        wraps += after == 0;
    }
    // Two wraps need 20 steps from an empty start. The limit is below the 24 possible, so a few
    // missed refreshes do not fail the test.
    EXPECT_GE(steps, 20);
    EXPECT_GE(wraps, 2);
}

TEST_F(CrashWindowsTest, MessageBoxesStandInWhereNoWindowCanBeMade)
{
    MakeApp();
    Vrim::gSubmitHost = "127.0.0.1:1";
    // No window at all: the fatal-error box; Yes sends, the details box's Cancel aborts.
    mBackend->FailWindowCreation(true);
    // Answers are used in the order they are scripted, so Yes goes to the fatal-error box and
    // Cancel to the details box after it.
    mBackend->ScriptAnswer(plat::IDYES);
    mBackend->ScriptAnswer(plat::IDCANCEL);
    Run([](CrashWindow&) { ADD_FAILURE() << "a window was shown"; });
    ASSERT_EQ(mBackend->ShownBoxes().size(), 2u);
    EXPECT_EQ(mBackend->ShownBoxes()[0].caption, "Fatal Error!");
    EXPECT_NE(mBackend->ShownBoxes()[0].text.find(kReport), std::string::npos);
    EXPECT_EQ(mBackend->ShownBoxes()[1].caption, "Error Details");
    EXPECT_TRUE(Vrim::gCrashWindowDone);

    // The fatal-error window made, the details window refused: its box stands in.
    mBackend->FailWindowCreation(false);
    mBackend->ScriptAnswer(plat::IDCANCEL);
    Run([&](CrashWindow& window) {
        EXPECT_EQ(window.mKind, CrashWindow::kFatalError);
        // Refused only now, with the first window already open, so the click below opens the
        // details step and finds no window for it.
        mBackend->FailWindowCreation(true);
        Click(window, *window.mFirst);
    });
    // The list still holds the two boxes of the first part, so the new one is the third.
    ASSERT_EQ(mBackend->ShownBoxes().size(), 3u);
    EXPECT_EQ(mBackend->ShownBoxes()[2].caption, "Error Details");
    EXPECT_EQ(Vrim::gReportTransfer.GetResult(), Vrim::HTTPTransfer::TRANSFER_NOT_STARTED);
}

TEST(CrashTextBoxTest, WrapsWordsAndScrollsToTheTyping)
{
    // A fixed-pitch face makes the field exactly ten characters wide.
    Vrim::SysFont font("Courier New", 8);
    const int cw = font.GetStringWidth("m");
    // The widths below count in characters, which works only if ten of them measure exactly ten
    // times one.
    ASSERT_EQ(font.GetStringWidth("mmmmmmmmmm"), 10 * cw);
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Ten characters fit on a line. "hello world" needs 11 and breaks at the blank, which is
    // dropped; "ab cd ef" fits with 8, but adding " gh" makes 11. A word longer than the line is
    // cut at the tenth character. Both "\n" and "\r\n" end a line, and a text that ends with one
    // has an empty last line.
    const Case cases[] = {
        {"", {""}},
        {"hello world again", {"hello", "world", "again"}},
        {"ab cd ef gh", {"ab cd ef", "gh"}},
        {"abcdefghijklmno", {"abcdefghij", "klmno"}},
        {"one\r\ntwo\n\nthree\r\n", {"one", "two", "", "three", ""}},
    };
    Vrim::CrashTextBox box(false, false, false);
    box.SetFont(&font);
    box.Resize(0, 0, 10 * cw + 2 * Vrim::CrashTextBox::kMargin, 3 * font.GetHeight() + 2);
    for (const Case& c : cases) {
        box.SetText(c.text);
        EXPECT_EQ(box.WrappedLines(), c.lines) << c.text;
    }

    // Read-only takes no typing; the top line stays within the text.
    box.KeyChar('x');
    // The box still holds the last case of the table, five lines long, and the checks below build
    // on that.
    EXPECT_EQ(box.GetText(), "one\r\ntwo\n\nthree\r\n");
    EXPECT_EQ(box.VisibleLines(), 3);
    box.SetTopLine(99);
    // Five lines with three in view: the top line can be 2 at most, so 99 is brought back to it.
    EXPECT_EQ(box.TopLine(), 2);
    box.MouseWheel(1);
    // One wheel step up goes at least two lines, from 2 to 0, and never above the first line.
    EXPECT_EQ(box.TopLine(), 0);

    Vrim::CrashTextBox edit(true, true, true);
    edit.SetFont(&font);
    // Room for the frame and the scroll bar is added on top, so the text area is still ten
    // characters wide, with two lines in view.
    edit.Resize(0, 0, 10 * cw + 2 * Vrim::CrashTextBox::kMargin + 4 + Vrim::CrashTextBox::kBarSize,
                2 * font.GetHeight() + 6);
    for (char c : std::string("a\rb\rc\rd"))
        edit.KeyChar(c);
    EXPECT_EQ(edit.GetText(), "a\r\nb\r\nc\r\nd");
    // Four lines with two in view: the last line is visible once the top line is 2.
    EXPECT_EQ(edit.TopLine(), 2);  // the line typed into is in view
    edit.SetTopLine(0);
    // A press on the bar below its thumb pages down.
    edit.MouseButtonDown(10 * cw + 2 * Vrim::CrashTextBox::kMargin + 4, 2 * font.GetHeight() + 3, 0, 1);
    EXPECT_EQ(edit.TopLine(), 2);
}
