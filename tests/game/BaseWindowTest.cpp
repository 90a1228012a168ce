// Windows shown modally in the nested loop of a headless application: the pressed button's id
// comes back, the window is registered, base-modal and focused meanwhile and gone afterwards;
// effects in 3D mode hide the window and swallow clicks; shutting down ends the wait.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "game/ui/WindowEffects.h"

using namespace uitest;
using Vrim::Color;

namespace {

class TestWindow : public BaseWindow {
public:
    TestWindow(Vrim::Image* background, int* deleted)
        : BaseWindow(background, 42, false, "", "", ""), mDeleted(deleted)
    {
        for (int id : {5, 6}) {
            auto* button = new BaseWindowButton(id, this);
            button->Resize(20 + 60 * (id - 5), 200, 50, 30);
            AddWidget(button);
            mButtons.push_back(button);
        }
    }
    ~TestWindow() override
    {
        for (BaseWindowButton* button : mButtons) {
            RemoveWidget(button);
            delete button;
        }
        if (mDeleted)
            ++*mDeleted;
    }
    void ButtonClicked(int id) override
    {
        Dialog::ButtonClicked(id);
        mResult = id;
    }
    void KeyDown(int key) override
    {
        Widget::KeyDown(key);
        if (key == 27)
            mResult = 0;
    }

    std::vector<BaseWindowButton*> mButtons;
    int* mDeleted;
};

class BaseWindows : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        mBackground = mShell->AddImage("BG", 400, 300);
    }
    Vrim::MemoryImage* mBackground = nullptr;
};

} // namespace

TEST_F(BaseWindows, ShownModallyItReturnsThePressedButtonsIdAndIsGoneAfterwards)
{
    int deleted = 0;
    auto* window = new TestWindow(mBackground, &deleted);
    EXPECT_EQ(window->GetRect(), Vrim::Rect(200, 150, 400, 300));
    bool checked = false;
    App().mScript = [&](int tick) {
        if (tick != 3)
            return;
        EXPECT_EQ(App().FindDialog(42), window);
        EXPECT_EQ(App().mWidgetManager->mBaseModalWidget, window);
        EXPECT_EQ(App().mWidgetManager->mFocusWidget, window);
        EXPECT_EQ(OpenWindow(window, 1, 2), -1); // already on screen
        App().ClickOn(window->mButtons[1]);
        checked = true;
    };
    EXPECT_EQ(OpenWindow(window, 1, 2), 6);
    EXPECT_TRUE(checked);
    EXPECT_EQ(App().FindDialog(42), nullptr);
    EXPECT_EQ(App().mWidgetManager->mBaseModalWidget, nullptr);
    // Software mode: no effect, so no hide sound.
    EXPECT_EQ(mShell->mRes.sounds,
              (std::vector<std::string>{"SOUND_SHOW_WINDOW", "SOUND_BUTTON_ENTER", "SOUND_BUTTON_DOWN"}));
    App().mScript = nullptr;
    App().FlushDeferredDeletes(); // deleted after the update pass (here: the test's own level)
    EXPECT_EQ(deleted, 1);
}

TEST_F(BaseWindows, InThreeDModeTheWindowGrowsInAndShrinksOutAroundItsResult)
{
    mShell->mRes.is3D = true;
    int deleted = 0;
    auto* window = new TestWindow(mBackground, &deleted);
    int firstVisible = -1, clickTick = -1, hiddenAgain = -1, lastTick = -1;
    App().mScript = [&](int tick) {
        lastTick = tick;
        if (tick == 5)
            App().ClickOn(window->mButtons[0]); // the appear effect takes it
        if (firstVisible < 0 && window->mVisible) {
            firstVisible = tick;
            EXPECT_EQ(window->mResult, BaseWindow::kNoResult);
        }
        if (firstVisible >= 0 && clickTick < 0 && tick == firstVisible + 2) {
            clickTick = tick;
            App().ClickOn(window->mButtons[0]);
        }
        if (clickTick >= 0 && hiddenAgain < 0 && !window->mVisible)
            hiddenAgain = tick;
    };
    EXPECT_EQ(OpenWindow(window, 1, 2), 5);
    // 0.2 s of 10 ms frames, then the tick in which the effect finds itself done.
    EXPECT_GE(firstVisible, 20);
    EXPECT_LE(firstVisible, 22);
    EXPECT_EQ(hiddenAgain, clickTick + 1);
    EXPECT_GE(lastTick - hiddenAgain, 20);
    EXPECT_LE(lastTick - hiddenAgain, 22);
    EXPECT_EQ(mShell->mRes.sounds.front(), "SOUND_SHOW_WINDOW");
    EXPECT_EQ(mShell->mRes.sounds.back(), "SOUND_HIDE_WINDOW");
    // Gone before the counter it writes to goes out of scope.
    App().mScript = nullptr;
    App().FlushDeferredDeletes();
    EXPECT_EQ(deleted, 1);
}

TEST_F(BaseWindows, EscapeDuringTheAppearEffectStillClosesTheWindow)
{
    mShell->mRes.is3D = true;
    auto* window = new TestWindow(mBackground, nullptr);
    int lastTick = -1;
    App().mScript = [&](int tick) {
        lastTick = tick;
        if (tick == 5)
            App().mWidgetManager->KeyDown(27);
    };
    EXPECT_EQ(OpenWindow(window, 1, 2), 0);
    // The disappear effect starts the tick after the key and runs its 0.2 s.
    EXPECT_GE(lastTick, 25);
    EXPECT_LE(lastTick, 28);
}

TEST_F(BaseWindows, EffectTypesThatBuildNoEffectNeitherHideTheWindowNorHangTheWait)
{
    mShell->mRes.is3D = true;
    auto* window = new TestWindow(mBackground, nullptr);
    bool visibleAtOnce = false;
    App().mScript = [&](int tick) {
        if (tick == 1)
            visibleAtOnce = window->mVisible;
        if (tick == 2)
            App().ClickOn(window->mButtons[0]);
    };
    EXPECT_EQ(OpenWindow(window, 3, 3), 5);
    EXPECT_TRUE(visibleAtOnce);
}

TEST_F(BaseWindows, ShuttingDownEndsTheWaitWithoutAResult)
{
    mShell->mRes.is3D = true;
    auto* window = new TestWindow(mBackground, nullptr);
    App().mScript = [&](int tick) {
        if (tick == 30)
            App().Shutdown();
    };
    EXPECT_EQ(OpenWindow(window, 1, 2), BaseWindow::kNoResult);
}

TEST_F(BaseWindows, DrawingShowsTheBackgroundTheCaptionAndTheLightRays)
{
    mShell->AddImage("UI_WINDOW_LIGHT", 4, 4, Color(255, 0, 0));
    mShell->AddImage("UI_WINDOW_LIGHT_GLOW", 4, 4, Color(255, 0, 0));
    BaseWindow window(mBackground, 1, false, "", "", "");
    window.AddGlint(10, 10);
    window.UpdatePartial(100.0f); // the ray glows in
    std::unique_ptr<Vrim::MemoryImage> target(MakeImage(400, 300, Color(0, 0, 0)));
    Vrim::Graphics g(target.get());
    window.Draw(&g);
    EXPECT_EQ(PixelAt(*target, 100, 100) & 0xFF, PixelAt(*target, 100, 100) >> 16 & 0xFF); // grey-white
    EXPECT_GT(PixelAt(*target, 100, 100) & 0xFF, 200u);
    EXPECT_LT(PixelAt(*target, 10, 10) & 0xFF, 100u); // the red ray over it
    window.SetVisible(false); // hidden for an effect: no rays
    target.reset(MakeImage(400, 300, Color(0, 0, 0)));
    Vrim::Graphics hidden(target.get());
    window.Draw(&hidden);
    EXPECT_GT(PixelAt(*target, 10, 10) & 0xFF, 200u);
}

// A window made for one showing is freed however the showing ends: with no widget manager to
// show it in, and with a manager but no application to delete it when it closes.
TEST(BaseWindowOnce, IsFreedWithoutAnApplicationOrAManager)
{
    ASSERT_EQ(Vrim::gVrimApp, nullptr);
    int deleted = 0;
    EXPECT_EQ((new TestWindow(nullptr, &deleted))->ShowModalOnce(), -1);
    EXPECT_EQ(deleted, 1);

    static Vrim::WidgetManager* manager = nullptr;
    Vrim::WidgetManager own(nullptr);
    manager = &own;
    gUiShell.widgetManager = [] { return manager; };
    (new TestWindow(nullptr, &deleted))->ShowModalOnce();
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(own.mChildren.empty());
    gUiShell = UiShellServices();
}
