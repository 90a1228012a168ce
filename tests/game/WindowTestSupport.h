#pragma once
// A headless application whose main loop runs the windows' nested loops: the frame clock follows
// its fractional updates, a script runs on every update tick, and a runaway loop is ended.
#include <functional>

#include "UiTestSupport.h"
#include "app/TestApp.h"
#include "game/FrameClock.h"
#include "game/ui/BaseWindow.h"
#include "game/ui/GameButtons.h"

namespace uitest {

class WindowApp : public apptest::TestApp {
public:
    WindowApp(plat::FakeClock& clock, const std::string& product, const std::string& folder)
        : TestApp(clock, product, folder), mFakeClock(clock)
    {
    }
    void PerformUpdate() override
    {
        ++mTicks;
        TestApp::PerformUpdate();
        if (mScript)
            mScript(mTicks);
    }
    void PerformFractionalUpdate(float fraction) override
    {
        mTickTotal += fraction;
        vrimTimer::GetInstance()->Tick(uint32_t(mTicks), mTickTotal);
        TestApp::PerformFractionalUpdate(fraction);
    }
    bool StepMessagesAndUpdate(bool& updated) override
    {
        // A pass that neither sleeps nor presents still costs a little time.
        if (++mSteps % 50 == 0)
            mFakeClock.Advance(1);
        if (mSteps > 3000000)
            Shutdown();
        return TestApp::StepMessagesAndUpdate(updated);
    }
    // A press and release of the left button at a screen point, as the mouse gives them.
    void ClickAt(int x, int y)
    {
        mWidgetManager->MouseMove(x, y);
        mWidgetManager->MouseDown(x, y, 1);
        mWidgetManager->MouseUp(x, y, 1);
    }
    void ClickOn(Vrim::Widget* widget)
    {
        const Vrim::Point at = widget->GetAbsolutePosition();
        ClickAt(at.mX + widget->mWidth / 2, at.mY + widget->mHeight / 2);
    }

    plat::FakeClock& mFakeClock;
    int mTicks = 0;
    double mTickTotal = 0.0;
    long mSteps = 0;
    std::function<void(int tick)> mScript;
};

class WindowTest : public apptest::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        mShell = std::make_unique<UiBindings>();
        auto app = std::make_unique<WindowApp>(mClock, mProduct, mFolder);
        mWindowApp = app.get();
        mApp = std::move(app);
        mApp->Init();
        mApp->Window()->Show(true); // shown, the window has the focus
        RunFor(30);
        mWindowApp->mTicks = 0;
        mWindowApp->mTickTotal = 0.0;
        vrimTimer::GetInstance()->Tick(0, 0.0);
        vrimTimer::GetInstance()->Tick(0, 0.0);
        mShell->mRes.manager = mApp->mWidgetManager.get();
    }
    void TearDown() override
    {
        mWindowApp->mScript = nullptr;
        mApp->FlushDeferredDeletes();
        mShell.reset(); // its images are registered with the application
        mApp.reset();
        ShutdownClock();
        AppTest::TearDown();
    }

    std::unique_ptr<UiBindings> mShell;

    WindowApp& App() { return *mWindowApp; }
    void SetText(const std::string& key, const std::string& text) { mApp->SetStringProperty(key, text); }

    WindowApp* mWindowApp = nullptr;
};

} // namespace uitest
