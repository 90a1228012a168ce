// Dialogs kept by id, message boxes bracketed over full screen, the clipboard, the error file of
// screen-saver mode.
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "TestApp.h"
#include "widgets/AppServices.h"
#include "widgets/Dialog.h"

using namespace apptest;

namespace {

// Runs a probe while a box is up, as the game's other threads and the system would.
class ProbingBackend : public plat::HeadlessBackend {
public:
    // The probe runs before the base class records the box and answers it, so it sees the app in
    // the state it keeps while a box is up.
    int ShowMessageBox(plat::Window* owner, std::string_view text, std::string_view caption,
                       uint32_t flags) override
    {
        if (mProbe)
            mProbe();
        return HeadlessBackend::ShowMessageBox(owner, text, caption, flags);
    }
    std::function<void()> mProbe;
};

class CountedDialog : public Vrim::Dialog {
public:
    // The counter belongs to the test and must outlive the dialog, whose destructor raises it.
    // That makes the exact moment of deletion visible.
    CountedDialog(int id, bool modal, int* deleted)
        : Dialog(nullptr, nullptr, id, modal, "Title", "Body", "", 2), mDeleted(deleted)
    {
    }
    ~CountedDialog() override { ++*mDeleted; }
    int* mDeleted;
};

class ButtonApp : public TestApp {
public:
    using TestApp::TestApp;
    void ButtonPressed(int id) override { mPressed.push_back(id); }
    void ButtonClicked(int id) override { mClicked.push_back(id); }
    std::vector<int> mPressed;
    std::vector<int> mClicked;
};

class DialogsAndPopupsTest : public AppTest {
protected:
    ProbingBackend& UseProbingBackend()
    {
        auto backend = std::make_unique<ProbingBackend>();
        // The raw pointer is taken before the move, which leaves the unique_ptr empty. mBackend is
        // redirected too, so the fixture does not go on using the backend being replaced.
        ProbingBackend* probing = backend.get();
        mBackend = probing;
        plat::SetBackend(std::move(backend));
        return *probing;
    }
};

} // namespace

TEST_F(DialogsAndPopupsTest, DialogsByIdReplacedClosedAndCounted)
{
    TestApp& app = InitApp();
    int deleted = 0;
    auto* first = new CountedDialog(5, false, &deleted);
    app.RegisterDialogObject(first);
    Vrim::Dialog* three = app.OpenDialog(3, false, "Title", "Body", "", 2);
    EXPECT_EQ(app.CountDialogs(), 2);
    EXPECT_EQ(app.FindDialog(5), first);
    EXPECT_EQ(app.FindDialog(3), three);
    EXPECT_EQ(three->mParent, app.mWidgetManager.get());

    // A zero-width dialog in an 800 x 600 game.
    EXPECT_EQ(three->mWidth, 400);
    // The width of 400 is half of the game's 800, and x centres it: (800 - 400) / 2 = 200. The y
    // of 120 is a fifth of the height of 600.
    EXPECT_EQ(three->mX, 200);
    EXPECT_EQ(three->mY, 120);
    EXPECT_EQ(three->mHeight, three->GetPreferredHeight(400));

    // The same id again replaces the old dialog, deleted only after the update pass.
    auto* second = new CountedDialog(5, false, &deleted);
    app.RegisterDialog(5, second);
    EXPECT_EQ(app.FindDialog(5), second);
    EXPECT_EQ(app.CountDialogs(), 2);
    // The replaced dialog is already out of the table but still alive, so code running inside it
    // during the update pass can finish. After the flush, first is a dangling pointer.
    EXPECT_EQ(deleted, 0);
    app.FlushDeferredDeletes();
    EXPECT_EQ(deleted, 1);

    EXPECT_TRUE(Vrim::WidgetApp::GetApp() == &app);
    Vrim::WidgetApp::CloseDialogById(&app, 3);
    EXPECT_EQ(app.FindDialog(3), nullptr);
    EXPECT_EQ(app.CountDialogs(), 1);
    EXPECT_FALSE(app.CloseDialogById(3)) << "an id not registered";

    // Closed without deletion, the dialog is the caller's again.
    second->mResult = -1;
    // The last argument asks for no deletion. The dialog still leaves the table and its parent,
    // and its result is set to 0, which the -1 above makes visible.
    EXPECT_TRUE(app.CloseDialog(5, true, false));
    EXPECT_EQ(second->mResult, 0);
    EXPECT_EQ(second->mParent, nullptr);
    app.FlushDeferredDeletes();
    EXPECT_EQ(deleted, 1);
    delete second;
}

TEST_F(DialogsAndPopupsTest, ModalDialogsHoldTheBaseModalAndButtonsReachTheApplication)
{
    // Built by hand because MakeApp returns a plain TestApp; the cast below is valid only because
    // of this line.
    mApp = std::make_unique<ButtonApp>(mClock, mProduct, mFolder);
    auto& app = static_cast<ButtonApp&>(*mApp);
    app.Init();
    Vrim::Dialog* dialog = app.OpenDialog(7, true, "Title", "Body", "", 1);
    EXPECT_EQ(app.mWidgetManager->mBaseModalWidget, dialog);

    dialog->ButtonPressed(Vrim::Dialog::kSecondButtonId);
    dialog->ButtonClicked(Vrim::Dialog::kFirstButtonId);
    // The app receives the dialog's id plus an offset per button: 3000 + 7 for the second and 2000
    // + 7 for the first. One handler can thus tell both the dialog and the button.
    EXPECT_EQ(app.mPressed, std::vector<int>{3007});
    EXPECT_EQ(app.mClicked, std::vector<int>{2007});

    app.CloseDialogObject(dialog);
    EXPECT_EQ(app.mWidgetManager->mBaseModalWidget, nullptr);
    EXPECT_EQ(app.CountDialogs(), 0);
}

TEST_F(DialogsAndPopupsTest, MessageBoxesOverFullScreen)
{
    ProbingBackend& backend = UseProbingBackend();
    for (bool windowed : {false, true}) {
        SCOPED_TRACE(windowed ? "windowed" : "full screen");
        TestApp& app = MakeApp();
        app.mIsWindowed = windowed;
        app.Init();
        // mIsWindowed is the request and mIsWindowedNow the result; the expectations below mean
        // nothing unless the app really came up in the wanted mode.
        ASSERT_EQ(app.mIsWindowedNow, windowed);

        bool shownDuring = false;
        size_t queuedDuring = 0;
        backend.mProbe = [&] {
            shownDuring = app.mSystemPopupShown;
            // Measured as a difference, so messages already waiting in the queue do not count.
            const size_t before = app.QueueSize();
            app.Send(plat::WM_KEYDOWN, 'A');
            app.Send(plat::WM_LBUTTONDOWN, plat::MK_LBUTTON, plat::MakeLParam(10, 10));
            queuedDuring = app.QueueSize() - before;
        };
        // Leaves a key, a mouse button, the capture and some elapsed time pending. Their releases
        // could go to the box instead of the game, so the app has to clear the input state itself.
        app.mWidgetManager->mKeyDown[plat::VK_SHIFT] = 1;
        app.mWidgetManager->mDownButtons = 1;
        app.Window()->SetCapture(true);
        app.mElapsedAccumulator = 250.0;
        mClock.Advance(1000);

        EXPECT_EQ(app.ShowMessageBox("Text", "Caption", plat::MB_YESNO), plat::IDYES);
        EXPECT_EQ(shownDuring, !windowed);
        EXPECT_EQ(queuedDuring, windowed ? 2u : 0u) << "input under a full-screen box is dropped";
        EXPECT_FALSE(app.mSystemPopupShown);
        EXPECT_EQ(app.mWidgetManager->mKeyDown[plat::VK_SHIFT], 0);
        EXPECT_FALSE(app.Window()->HasCapture());
        EXPECT_EQ(app.mElapsedAccumulator, 0.0);
        EXPECT_EQ(app.mLastTimeStamp, mClock.Milliseconds());

        // The probe refers to locals of this pass and would send input again during the next box,
        // so it is dropped first.
        backend.mProbe = nullptr;
        app.ShowPopupW(L"Gone \u00e9");
        ASSERT_FALSE(backend.ShownBoxes().empty());
        // The wide character U+00E9 arrives as the single byte E9. The backend keeps its boxes
        // across both passes, hence back().
        EXPECT_EQ(backend.ShownBoxes().back().text, "Gone \xe9");
        EXPECT_EQ(backend.ShownBoxes().back().caption, "FATAL ERROR");
        EXPECT_EQ(backend.ShownBoxes().back().flags, plat::MB_OK | plat::MB_ICONERROR);
        // The app goes away before the next pass makes its own.
        mApp.reset();
    }
}

TEST_F(DialogsAndPopupsTest, ScreenSaverBoxesGoToTheErrorFile)
{
    const std::string saved = std::filesystem::current_path().string();
    // The error file is opened by a relative name, so the working directory decides where it
    // lands.
    std::filesystem::current_path(mFolder);
    {
        std::ofstream old("ScrError.txt");
        old << "from an earlier run\n";
    }
    TestApp& app = MakeApp();
    app.mIsScreenSaver = true;
    // No box is shown, so there is no answer to give: the result is IDOK even for a yes/no
    // question.
    EXPECT_EQ(app.ShowMessageBox("first", "Caption", plat::MB_YESNO), plat::IDOK);
    app.ShowPopup("second");
    EXPECT_TRUE(mBackend->ShownBoxes().empty());

    std::ifstream in("ScrError.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Restored before the assertions, because a failing ASSERT leaves the function at once and the
    // other tests would inherit the directory.
    std::filesystem::current_path(saved);
    // Two lines prove both halves: the first message discards the old content and the second is
    // appended to it.
    ASSERT_EQ(lines.size(), 2u) << "emptied by the first line of the run";
    EXPECT_EQ(lines[0].rfind("first ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("second ", 0), 0u);
    // "%s %s %u": the text, hh:mm:ss and the tick count.
    EXPECT_EQ(lines[1].size(), std::string("second 00:00:00 ").size() +
                                   std::to_string(mClock.Milliseconds()).size());
}

TEST_F(DialogsAndPopupsTest, Clipboard)
{
    TestApp& app = InitApp();
    // The literal is split because 'e' is a hex digit and would otherwise be read as part of the
    // \xdf escape.
    const std::string text = "Gr\xfc\xdf" "e\r\nline two";
    Vrim::WidgetApp::CopyToClipboard(&app, text);
    EXPECT_EQ(mBackend->GetClipboardText(), text);
    EXPECT_EQ(Vrim::WidgetApp::PasteFromClipboard(&app), text);
    EXPECT_EQ(app.PasteTextFromClipboard(), text);

    mBackend->SetClipboardText("");
    EXPECT_EQ(app.PasteTextFromClipboard(), "");

    // A demo being played never touches the user's clipboard.
    mBackend->SetClipboardText("the user's");
    app.mPlayingDemo = true;
    app.CopyTextToClipboard("from the demo");
    // This fixture has no teardown of its own to clear the flag, so the test does it.
    app.mPlayingDemo = false;
    EXPECT_EQ(mBackend->GetClipboardText(), "the user's");
}
