// The options, pause and help windows: controls set from the application and changing it at once,
// the sample sound only at a slider's release, the full-screen box under a forced full screen,
// the screen mode applied on closing, and the help window's page buttons.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "app/VrimAppBase.h"
#include "game/ui/GameControls.h"
#include "game/ui/OptionsWindows.h"
#include "widgets/Dialog.h"

using namespace uitest;

namespace {

// Gives the windows the images and texts they are laid out with, then drives them as a player
// would, through the widget manager, or by calling their handlers directly. Images have to be
// registered before a window's GetInstance, because the expected control sizes are those of the
// images, such as 240 by 20 for a slider.
class OptionsWindows : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        mShell->AddImage("UI_WINDOW_OPTIONS", 400, 480);
        mShell->AddImage("UI_WINDOW_PAUSE", 400, 420);
        mShell->AddImage("UI_WINDOW_HELP", 780, 540);
        mShell->AddImage("UI_WINDOW_BUTTON", 100, 40);
        mShell->AddImage("UI_WINDOW_SMALL_BUTTON", 60, 30);
        mShell->AddImage("UI_SLIDER", 240, 20);
        mShell->AddImage("UI_SLIDER_THUMB", 20, 20);
        mShell->AddImage("UI_CHECKBOX", 20, 20);
        mShell->AddImage("UI_CHECKBOX_CHECKED", 20, 20);
        SetText("music_volume", "Music");
        SetText("cap_options", "Options");
    }
    void TearDown() override
    {
        // 200 is the options window, 203 the pause window and 6 the box that refuses windowed
        // mode. The same list serves each test, whichever of them it opened. Dialogs are closed
        // and pending deletes carried out before the instances are dropped.
        for (int id : {200, 203, 0, 6})
            App().CloseDialogById(id);
        App().FlushDeferredDeletes();
        OptionsWindow::DeleteInstance();
        PauseWindow::DeleteInstance();
        HelpWindow::DeleteInstance();
        // The page factory is global and would otherwise carry over into the next test.
        gCreateHelpPage = nullptr;
        WindowTest::TearDown();
    }
    int Count(const std::string& sound) const
    {
        return int(std::count(mShell->mRes.sounds.begin(), mShell->mRes.sounds.end(), sound));
    }
    // A press at x along the slider, a drag to x2, and the release, through the widget manager.
    void SlideOn(Vrim::Widget* slider, int x, int x2)
    {
        const Vrim::Point at = slider->GetAbsolutePosition();
        Vrim::WidgetManager* m = App().mWidgetManager.get();
        m->MouseMove(at.mX + x, at.mY + 10);
        m->MouseDown(at.mX + x, at.mY + 10, 1);
        m->MouseMove(at.mX + x2, at.mY + 10);
        m->MouseUp(at.mX + x2, at.mY + 10, 1);
    }
    // Registers and focuses the window as showing it would, without waiting.
    template <class W> W* Shown(W* window)
    {
        App().RegisterDialog(window->mId, window);
        // Keys sent through the widget manager reach the window only while it has the focus.
        App().mWidgetManager->SetFocus(window);
        return window;
    }
};

} // namespace

TEST_F(OptionsWindows, ControlsStartFromTheApplicationAndChangeItAtOnce)
{
    App().mMusicVolume = 0.25;
    App().mSfxVolume = 0.5;
    App().mMouseSensitivity = 1.0f;
    OptionsWindow* window = Shown(OptionsWindow::GetInstance());
    EXPECT_EQ(window->mId, 200);
    EXPECT_EQ(window->mHeader, "Options");
    EXPECT_EQ(window->mMusicSlider->mLabel, "Music");
    EXPECT_EQ(window->mMusicSlider->GetRect(), Vrim::Rect(80, 130, 240, 20));
    EXPECT_EQ(window->mBackButton->GetRect(), Vrim::Rect(150, 424, 100, 40));
    EXPECT_DOUBLE_EQ(window->mMusicSlider->mValue, 0.25);
    EXPECT_DOUBLE_EQ(window->mSfxSlider->mValue, 0.5);
    EXPECT_DOUBLE_EQ(window->mSensitivitySlider->mValue, 1.0); // at its right end
    // The box stands for full screen, the opposite of the application's windowed flag.
    EXPECT_EQ(window->mFullScreenBox->mChecked, !App().mIsWindowed);

    SlideOn(window->mSensitivitySlider, 120, 120); // the middle of the track
    // Value 1 stands for a sensitivity of 1.0 and value 0.5 for 0.95, so the slider covers a
    // narrow range rather than 0 to 1.
    EXPECT_FLOAT_EQ(App().mMouseSensitivity, 0.95f);
    SlideOn(window->mMusicSlider, 60, 60);
    // The volume was 0.25 before, so this press and release must leave it as it was.
    EXPECT_DOUBLE_EQ(App().GetMusicVolume(), 0.25);
    // Moving the sensitivity and music sliders plays no sample.
    EXPECT_EQ(Count("SOUND_SFX_SLIDER"), 0);
}

TEST_F(OptionsWindows, DraggingTheEffectsSliderPlaysTheSampleOnlyAtTheRelease)
{
    OptionsWindow* window = Shown(OptionsWindow::GetInstance());
    // At value 0 the thumb, 20 wide, lies at the left end, so the press at 5 takes hold of it. The
    // drag then covers 195 of the 240 pixels, about 0.81, hence the bound of 0.8 below.
    window->mSfxSlider->SetValue(0.0);
    SlideOn(window->mSfxSlider, 5, 200); // grabbed by the thumb, dragged, released
    EXPECT_GT(App().GetSfxVolume(), 0.8);
    EXPECT_EQ(Count("SOUND_SFX_SLIDER"), 1);
    SlideOn(window->mSfxSlider, 60, 60); // a click on the track
    EXPECT_EQ(Count("SOUND_SFX_SLIDER"), 2);
}

TEST_F(OptionsWindows, ForcedFullScreenRefusesTheWindowAndClosingKeepsFullScreen)
{
    App().mForceFullscreen = true;
    OptionsWindow* window = Shown(OptionsWindow::GetInstance());
    // Set directly, so that the press that follows unchecks the box.
    window->mFullScreenBox->mChecked = true;
    window->mFullScreenBox->MouseButtonDown(1, 1, 0, 1); // unchecked by the player
    // The refusal puts the check mark back, so the box again shows what the application will do.
    EXPECT_TRUE(window->mFullScreenBox->mChecked);
    EXPECT_EQ(Count("SOUND_CHECKBOX"), 2);
    Vrim::Dialog* refusal = App().FindDialog(6);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->mHeader, "No Windowed Mode");
    EXPECT_EQ(refusal->mFooter, "OK");
    EXPECT_EQ(refusal->mButtonMode, 3);

    // Closing applies the box, which is checked again, and so ends in full screen.
    window->ButtonClicked(0);
    EXPECT_EQ(window->mResult, 0);
    EXPECT_FALSE(App().mIsWindowed);
}

TEST_F(OptionsWindows, OnlyTheBoxsFinalStateIsAppliedOnClosing)
{
    ASSERT_TRUE(App().mIsWindowed);
    OptionsWindow* window = Shown(OptionsWindow::GetInstance());
    EXPECT_FALSE(window->mFullScreenBox->mChecked);
    // Three clicks go on, off and on. The odd number makes the final state differ from the first,
    // so the change on closing can be seen.
    for (int i = 0; i < 3; ++i)
        window->mFullScreenBox->MouseButtonDown(1, 1, 0, 1);
    EXPECT_TRUE(App().mIsWindowed); // nothing yet
    App().mWidgetManager->KeyDown(27);
    EXPECT_EQ(window->mResult, 0);
    EXPECT_FALSE(App().mIsWindowed);
}

// Escape answers 0, the same as the continue button, while the main menu gives 1 and help 2.
TEST_F(OptionsWindows, PauseWindowAnswersWithTheButtonsId)
{
    struct Case {
        int button; // -1 Escape
        int result;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {-1, 0}};
    for (const Case& c : cases) {
        PauseWindow* window = PauseWindow::GetInstance();
        EXPECT_EQ(window->mId, 203);
        EXPECT_EQ(window->mHelpButton->GetRect(), Vrim::Rect(150, 363, 100, 40));
        BaseWindowButton* buttons[] = {window->mContinueButton, window->mMainMenuButton, window->mHelpButton};
        // OpenWindow returns only when the window has an answer, so the script gives it from
        // inside the wait, at tick 2. It captures by reference and is cleared before the locals of
        // the round go away.
        App().mScript = [&](int tick) {
            if (tick != 2)
                return;
            if (c.button < 0)
                App().mWidgetManager->KeyDown(27);
            else
                App().ClickOn(buttons[c.button]);
        };
        // Counting starts over, so that the script meets tick 2 again in this round.
        App().mTicks = 0;
        EXPECT_EQ(OpenWindow(window, 1, 2), c.result) << c.button;
        App().mScript = nullptr;
        App().FlushDeferredDeletes();
    }
    PauseWindow* window = Shown(PauseWindow::GetInstance());
    // Slider 3 is the music and 4 the effects. Called directly, with no drag going on, only the
    // effects slider plays its sample.
    window->SliderChanged(3, 0.4);
    window->SliderChanged(4, 0.3);
    EXPECT_DOUBLE_EQ(App().GetMusicVolume(), 0.4);
    EXPECT_DOUBLE_EQ(App().GetSfxVolume(), 0.3);
    EXPECT_EQ(Count("SOUND_SFX_SLIDER"), 1);
}

namespace {
// The window makes its pages itself through the factory, so the counts are static and can be read
// without a pointer to a page. They outlive a test and have to be reset at its start.
struct CountingPage : HelpWindowPage {
    explicit CountingPage(int index) : mIndex(index) {}
    void Update() override { ++Updates()[mIndex]; }
    void Draw(Vrim::Graphics*) override { Drawn().push_back(mIndex); }
    static std::vector<int>& Updates()
    {
        static std::vector<int> counts(3);
        return counts;
    }
    static std::vector<int>& Drawn()
    {
        static std::vector<int> drawn;
        return drawn;
    }
    int mIndex;
};
} // namespace

TEST_F(OptionsWindows, HelpPagesTurnWithinTheirThreeAndTheButtonsFollow)
{
    CountingPage::Updates().assign(3, 0);
    CountingPage::Drawn().clear();
    // Set before the window is created, so that it gets the counting pages.
    gCreateHelpPage = [](int index) -> HelpWindowPage* { return new CountingPage(index); };
    HelpWindow* window = Shown(HelpWindow::GetInstance());
    EXPECT_EQ(window->mNextButton->GetRect(), Vrim::Rect(440, 470, 60, 30));
    EXPECT_FALSE(window->mPreviousButton->mDisabled); // both start enabled

    window->ButtonClicked(2); // "<<" on page 0
    EXPECT_EQ(window->mPage, 0);
    EXPECT_TRUE(window->mPreviousButton->mDisabled);
    // From page 0 three clicks give 1, 2 and again 2. Turning pages leaves the result unset, so
    // the window stays open.
    for (int i = 0; i < 3; ++i)
        window->ButtonClicked(1);
    EXPECT_EQ(window->mPage, 2);
    EXPECT_TRUE(window->mNextButton->mDisabled);
    EXPECT_FALSE(window->mPreviousButton->mDisabled);
    EXPECT_EQ(window->mResult, BaseWindow::kNoResult);

    window->Update();
    // All three pages are updated, also those out of sight, but only the current one is drawn.
    EXPECT_EQ(CountingPage::Updates(), (std::vector<int>{1, 1, 1}));
    std::unique_ptr<Vrim::MemoryImage> target(MakeImage(800, 600, Vrim::Color(0, 0, 0)));
    Vrim::Graphics g(target.get());
    window->Draw(&g);
    EXPECT_EQ(CountingPage::Drawn(), std::vector<int>{2});

    window->ButtonClicked(0);
    EXPECT_EQ(window->mResult, 0);
}
