// The profile windows shown in the nested loop of a headless application over a temporary
// profile folder: typing a name and its rules, the listener that asks for a first profile, and
// the slot list's select, create and delete flows with the window stepping aside.
#include <gtest/gtest.h>

#include <filesystem>

#include "WindowTestSupport.h"
#include "files/Utilities.h"
#include "game/Callback.h"
#include "support/TempFolder.h"
#include "game/UserProfile.h"
#include "game/screens/ScreenShell.h"
#include "game/ui/GameControls.h"
#include "game/ui/ProfileWindows.h"
#include "game/ui/SmallWindows.h"
#include "platform/Debug.h"
#include "support/ScreenProbes.h"
#include "support/Steps.h"
#include "widgets/ButtonWidget.h"

using namespace uitest;

namespace {

// Drives the modal profile windows against real slot files. Each flow is a list of condition and
// action pairs; Run hands it to the application's tick script, which works through the pairs while
// OpenWindow holds the test inside the nested loop. Tests of the listener and the menu hooks set
// the script themselves instead. The checks then compare the window's result, the state of the
// UserProfile singleton and the files on disk. The windows, the profile, the shell and the data
// folder are global, so SetUp and TearDown must bring them back to a known state around each test.
class ProfileWindows : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        SetDataFolder(mProfileFolder.Path() + "/");
        plat::SetDebugOutputEnabled(false);
        mShell->AddImage("UI_WINDOW_NEW_PROFILE", 400, 340);
        // The tests assert the layout made from these sizes: the 300 x 50 slot line and the 30 x
        // 26 button return in the expected rectangles, and the 105-pixel edit slot limits how much
        // of a name fits.
        mShell->AddImage("UI_WINDOW_PROFILE", 460, 420);
        mShell->AddImage("UI_WINDOW_CONFIRM", 400, 300);
        mShell->AddImage("UI_WINDOW_BUTTON", 100, 40);
        mShell->AddImage("UI_PROFILE_EDIT_SLOT", 105, 30);
        mShell->AddImage("UI_PROFILE_SLOT", 300, 50);
        mShell->AddImage("UI_PROFILE_SLOT_MASK", 300, 50);
        mShell->AddImage("UI_PROFILE_BUTTON_ADD", 30, 26);
        mShell->AddImage("UI_PROFILE_BUTTON_DEL", 30, 26);
        // Pure red, so that the selection test can find the arrow by looking at pixels.
        mShell->AddImage("UI_PROFILE_ARROW", 10, 10, Vrim::Color(255, 0, 0));
        mShell->AddFont("FONT_PROFILE_EDIT");
        SetText("but_ok", "OK");
        SetText("but_back", "Back");
        SetText("create_profile", "Make a profile first");
        SetText("delete_profile_question", "Delete?");
    }
    void TearDown() override
    {
        // A script left here would still refer to locals of a test body that has ended, so it goes
        // before anything else runs.
        App().mScript = nullptr;
        App().FlushDeferredDeletes();
        NewProfileWindow::DeleteInstance();
        ProfileWindow::DeleteInstance();
        ConfirmWindow::DeleteInstance();
        UserProfile::DeleteInstance();
        // A fresh shell drops the hooks that BindProfileWindows installed, so the next test starts
        // unbound.
        GetScreenShell() = ScreenShell();
        SetDataFolder("");
        plat::SetDebugOutputEnabled(true);
        WindowTest::TearDown();
    }
    UserProfile* Profile() { return UserProfile::GetInstance(); }
    // Makes the named profiles, each in its slot; the last one stays current.
    void MakeSlots(std::initializer_list<std::pair<int, const char*>> slots)
    {
        // The order of the list matters: {3, CARL}, {1, BOB} leaves slot 1 current, which the
        // deletion test builds on.
        for (auto [slot, name] : slots) {
            // A fatal assertion here leaves only this helper; the calling test is marked failed
            // but goes on with fewer slots.
            ASSERT_TRUE(Profile()->CreateProfile(name));
            ASSERT_TRUE(Profile()->SaveSlot(slot));
        }
    }
    bool SlotFile(int slot)
    {
        return std::filesystem::exists(mProfileFolder / ("profiles/slot" + std::to_string(slot) + ".profile"));
    }
    void Type(const std::string& text)
    {
        // The test application's manager only records characters.
        for (char c : text)
            App().mWidgetManager->WidgetManager::KeyChar(c);
    }
    // Shows the window until it has a result and returns that result. The steps must outlive the
    // call, as the script holds them by reference, and leftover steps fail the test with the name
    // of the one still waited for.
    int Run(BaseWindow* window, Steps& steps)
    {
        // The limit of 400 ticks below counts from the start of this showing.
        App().mTicks = 0;
        App().mScript = [&steps, window](int tick) {
            steps();
            // Without this way out, a condition that never comes true would keep OpenWindow from
            // returning. No test expects -2, so the result check fails as well.
            if (tick > 400 && !steps.Done()) // a stuck flow ends the showing
                window->mResult = -2;
        };
        const int result = OpenWindow(window, 1, 2);
        App().mScript = nullptr;
        App().FlushDeferredDeletes();
        EXPECT_TRUE(steps.Done()) << "stopped waiting for " << steps.Waiting();
        return result;
    }
    // Gives null while no dialog has id 300 or it is of another type, so a step can poll it.
    InformWindow* Message() { return dynamic_cast<InformWindow*>(App().FindDialog(300)); }

    TempFolder mProfileFolder;
};

} // namespace

TEST_F(ProfileWindows, TypingIsUpperCasedAndStopsShortOfTheBoxWidth)
{
    NewProfileWindow* window = NewProfileWindow::GetInstance();
    // The slot list asks under this same id, with Back visible; the listener asks under 190, with
    // Back hidden.
    window->mId = 123;
    std::string typed;
    Steps steps;
    // Fourteen letters of 6 pixels make 84, so the last four must be refused.
    steps.Add([&] { return Shown(window); }, [&] { Type("abcdefghijklmn"); });
    steps.Add([] { return true; }, [&] {
        // Copied while the window is still open, because Enter on the next line closes it.
        typed = window->mNameBox->mText;
        App().mWidgetManager->KeyDown(13); // Enter submits like OK
    });
    EXPECT_EQ(Run(window, steps), 1);
    // Six pixels a letter, the box 105 wide: at most 60 pixels of text.
    EXPECT_EQ(typed, "ABCDEFGHIJ");
    EXPECT_EQ(std::string(Profile()->mName), "ABCDEFGHIJ");
}

TEST_F(ProfileWindows, ListenerAsksForAFirstProfileOnceAndWritesItToSlotZero)
{
    int made = 0;
    struct Counter {
        int* count;
        void Hit() { ++*count; }
    } counter{&made};
    BindProfileWindows();
    // The test owns the listener, and it is destroyed at the end of the test body, before TearDown
    // deletes the profile singletons.
    std::unique_ptr<Vrim::Widget> listener(GetScreenShell().makeProfileListener(MakeCallback(&counter, &Counter::Hit)));
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(listener->GetRect(), Vrim::Rect(-1, -1, 0, 0));
    listener->mDisabled = true;
    RunFor(20);
    EXPECT_EQ(NewProfileWindow::PeekInstance(), nullptr); // disabled: no question

    int askedWithoutBack = 0;
    App().mScript = [&](int) {
        NewProfileWindow* window = NewProfileWindow::PeekInstance();
        // The script runs on every tick, so it acts only when the window is up and its name box
        // can take keys.
        if (!Shown(window) || window->mNameBox->mHasFocus == false)
            return;
        EXPECT_EQ(window->mId, 190);
        EXPECT_EQ(listener->mManager, nullptr); // out of the walk while asking
        // Counts ticks rather than windows: the first one leads to Escape, and the later ones go
        // to the answering branch. A visible Back button would keep the count at 0 and fail the
        // check below.
        askedWithoutBack += window->mBackButton->mVisible ? 0 : 1;
        if (askedWithoutBack == 1) {
            // Once the name is typed the text is no longer empty, so further ticks neither type
            // nor click again.
            App().mWidgetManager->KeyDown(27); // refused: asked again next tick
        } else if (window->mNameBox->mText.empty()) {
            Type("anna");
            App().ClickOn(window->mOkButton);
        }
    };
    listener->mDisabled = false;
    RunFor(400);
    App().mScript = nullptr;
    EXPECT_GE(askedWithoutBack, 2); // refused once, then answered
    EXPECT_EQ(Profile()->GetCurrentSlot(), 0);
    EXPECT_TRUE(SlotFile(0));
    EXPECT_EQ(made, 1); // the first closing ran it; later ones find no callback
    EXPECT_NE(listener->mManager, nullptr);
    // With a profile now current, more ticks must not bring the question back.
    RunFor(20);
    EXPECT_EQ(NewProfileWindow::PeekInstance(), nullptr);
}

// With no profile current but one stored (a remembered slot failed to load), the first
// profile goes to the first free slot and the stored one is left as it was.
TEST_F(ProfileWindows, ListenerNeverWritesOverAStoredProfile)
{
    MakeSlots({{0, "BOB"}, {1, "CARL"}});
    // Clears only the player in memory; the files of slots 0 and 1 stay on disk.
    Profile()->MakeFreshPlayer("");
    Profile()->mCurrentSlot = -1;
    BindProfileWindows();
    // Passing no callback also checks that the listener can finish without one.
    std::unique_ptr<Vrim::Widget> listener(GetScreenShell().makeProfileListener(nullptr));
    App().mScript = [&](int) {
        NewProfileWindow* window = NewProfileWindow::PeekInstance();
        if (Shown(window) && window->mNameBox->mHasFocus && window->mNameBox->mText.empty()) {
            Type("anna");
            App().ClickOn(window->mOkButton);
        }
    };
    RunFor(200);
    App().mScript = nullptr;
    // Slots 0 and 1 are taken, so 2 is the first free one.
    EXPECT_EQ(Profile()->GetCurrentSlot(), 2);
    EXPECT_EQ(Profile()->GetCurrentName(), "ANNA");
    const char* names[] = {"BOB", "CARL", "ANNA"};
    for (int slot = 0; slot < 3; ++slot) {
        // Reads each file into a separate object, so the names come from disk and not from the
        // profile in memory.
        UserInfo stored;
        ASSERT_TRUE(stored.LoadFromFile(Profile()->GetSlotPath(slot))) << slot;
        EXPECT_STREQ(stored.mName, names[slot]);
    }
}

TEST_F(ProfileWindows, SlotLinesFromTheFolderAndSelecting)
{
    MakeSlots({{0, "BOB"}, {3, "CARL"}});
    // MakeSlots left slot 3 current; starting from slot 0 makes the later click a real change.
    ASSERT_TRUE(Profile()->SelectSlot(0));
    ProfileWindow* window = ProfileWindow::GetInstance();
    const char* names[] = {"BOB", "", "", "CARL", ""};
    for (int i = 0; i < 5; ++i) {
        ProfileUIElement* line = window->mLines[i];
        EXPECT_EQ(line->mName, names[i]) << i;
        EXPECT_EQ(line->GetRect(), Vrim::Rect(84, 92 + 54 * i, 300, 50)) << i;
        EXPECT_EQ(line->mButton->GetRect(), Vrim::Rect(214, 12, 30, 26)) << i;
        // A stored slot offers deletion and an empty one offers adding; the first character of an
        // empty name is zero, which picks the add image.
        EXPECT_EQ(line->mButton->mNormalImage,
                  mShell->mRes.images[*names[i] ? "UI_PROFILE_BUTTON_DEL" : "UI_PROFILE_BUTTON_ADD"].get());
    }
    Steps steps;
    steps.Add([&] { return Shown(window); }, [&] {
        App().ClickAt(window->mX + 84 + 20, window->mY + 92 + 54 * 3 + 20); // beside the button
    });
    steps.Add([] { return true; }, [&] {
        EXPECT_EQ(Profile()->GetCurrentSlot(), 3);
        // Draws into a separate black image, so red can only come from the window's own drawing.
        std::unique_ptr<Vrim::MemoryImage> target(MakeImage(800, 600, Vrim::Color(0, 0, 0)));
        Vrim::Graphics g(target.get());
        g.Translate(window->mX, window->mY);
        window->Draw(&g);
        auto red = [&](int y) {
            // Column 52 lies left of the lines, which begin at 84; that is where the arrow marks
            // the current slot.
            const uint32_t p = PixelAt(*target, window->mX + 52, window->mY + y);
            return ((p >> 16) & 0xFF) > 0xF0 && ((p >> 8) & 0xFF) < 0x10;
        };
        EXPECT_TRUE(red(92 + 54 * 3 + 17));
        EXPECT_FALSE(red(92 + 17));
        App().ClickOn(window->mCloseButton);
    });
    EXPECT_EQ(Run(window, steps), 0);
}

TEST_F(ProfileWindows, CreatingInAFreeSlotSavesTheCurrentPlayerAndStepsAside)
{
    MakeSlots({{0, "BOB"}});
    ProfileWindow* window = ProfileWindow::GetInstance();
    bool asideWhileAsked = false;
    Steps steps;
    steps.Add([&] { return Shown(window); }, [&] {
        App().ClickAt(window->mX + 84 + 20, window->mY + 92 + 54 * 2 + 20);
    });
    steps.Add([&] { return Shown(NewProfileWindow::PeekInstance()); }, [&] {
        NewProfileWindow* ask = NewProfileWindow::PeekInstance();
        // Recorded now because the list comes back into view once the question is answered.
        asideWhileAsked = !window->mVisible && ask->mId == 123 && ask->mBackButton->mVisible;
        Type("anna");
        App().ClickOn(ask->mOkButton);
    });
    steps.Add([&] { return Shown(window); }, [&] { App().ClickOn(window->mCloseButton); });
    EXPECT_EQ(Run(window, steps), 0);
    EXPECT_TRUE(asideWhileAsked);
    EXPECT_EQ(Profile()->GetCurrentSlot(), 2);
    EXPECT_EQ(Profile()->GetSlotName(2), "ANNA");
    EXPECT_EQ(Profile()->GetSlotName(0), "BOB");
    EXPECT_TRUE(SlotFile(2));
}

TEST_F(ProfileWindows, DeletingAsksFirstAndTheLastDeletionRefusesClosing)
{
    MakeSlots({{3, "CARL"}, {1, "BOB"}});
    ProfileWindow* window = ProfileWindow::GetInstance();
    ConfirmWindow* confirm = nullptr;
    auto askDelete = [&](int slot) { App().ClickOn(window->mLines[slot]->mButton); };
    // Looks the window up again at each poll, so the action after the second question uses the
    // window shown then, not a pointer kept from the first.
    auto confirmShown = [&] {
        confirm = ConfirmWindow::PeekInstance();
        return Shown(confirm);
    };
    Steps steps;
    steps.Add([&] { return Shown(window); }, [&] { askDelete(1); });
    steps.Add(confirmShown, [&] {
        EXPECT_FALSE(window->mVisible);
        EXPECT_EQ(confirm->mText, "Delete?");
        App().ClickOn(confirm->mNoButton);
    });
    steps.Add([&] { return Shown(window); }, [&] {
        // Answering No must leave both the file and the current slot alone.
        EXPECT_TRUE(SlotFile(1));
        EXPECT_EQ(Profile()->GetCurrentSlot(), 1);
        askDelete(1);
    });
    steps.Add(confirmShown, [&] { App().ClickOn(confirm->mYesButton); });
    steps.Add([&] { return Shown(window); }, [&] {
        EXPECT_FALSE(SlotFile(1));
        EXPECT_EQ(window->mLines[1]->mName, "");
        // Slots 0 and 2 were never filled and 1 has just gone, which leaves 3.
        EXPECT_EQ(Profile()->GetCurrentSlot(), 3); // the first loadable slot
        askDelete(3);
    });
    steps.Add(confirmShown, [&] { App().ClickOn(confirm->mYesButton); });
    steps.Add([&] { return Shown(window); }, [&] {
        EXPECT_EQ(Profile()->GetCurrentSlot(), -1);
        App().ClickOn(window->mCloseButton);
    });
    steps.Add([&] { return Shown(Message()); }, [&] {
        EXPECT_EQ(Message()->mText, "Make a profile first");
        EXPECT_FALSE(window->mVisible);
        App().ClickOn(Message()->mOkButton);
    });
    steps.Add([&] { return Shown(window); }, [&] {
        EXPECT_EQ(window->mResult, BaseWindow::kNoResult); // still open
        // The close button would be refused again with no profile left, so the result is set by
        // hand to end the showing.
        window->mResult = 0;
    });
    EXPECT_EQ(Run(window, steps), 0);
    for (int slot = 0; slot < kProfileSlotCount; ++slot)
        EXPECT_FALSE(SlotFile(slot)) << slot;
}

TEST_F(ProfileWindows, MenuHooksOpenTheProfileWindow)
{
    // A profile must exist, or Escape would meet the refusal to close without one.
    MakeSlots({{0, "BOB"}});
    BindProfileWindows();
    App().mScript = [&](int) {
        if (ProfileWindow* window = ProfileWindow::PeekInstance(); Shown(window))
            App().mWidgetManager->KeyDown(27);
    };
    EXPECT_EQ(ScreenOpenMenuWindow(MenuWindow::Profile), 0);
    App().mScript = nullptr;
    App().FlushDeferredDeletes();
    EXPECT_EQ(ProfileWindow::PeekInstance(), nullptr);

    ProfileWindow::GetInstance(); // built, never shown: the menu's end deletes it
    GetScreenShell().deleteMenuWindows();
    EXPECT_EQ(ProfileWindow::PeekInstance(), nullptr);
}
