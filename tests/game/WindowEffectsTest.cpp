// Window appear and disappear effects under a stepped frame clock: their scale and alpha, their
// length in frames, and their ending in the next update tick.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "game/Callback.h"
#include "game/FrameClock.h"
#include "game/ui/BaseWindow.h"
#include "game/ui/WindowEffects.h"
#include "support/PixelBounds.h"
#include "widgets/WidgetManager.h"

using namespace uitest;
using Vrim::Color;

namespace {

// The list is a function static, so the captureless lambda in SetUp can reach it. It outlives each
// fixture, which is why both SetUp and TearDown empty it.
std::vector<Vrim::Widget*>& Deleted()
{
    static std::vector<Vrim::Widget*> deleted;
    return deleted;
}

// Records the drawing state the effect hands to the window.
class RecordingWindow : public BaseWindow {
public:
    using BaseWindow::BaseWindow;
    void Draw(Vrim::Graphics* g) override
    {
        // The state is read before the base class draws, so it is what the effect passed in.
        alpha = g->GetColor().mAlpha;
        tinted = g->mTintImages;
        scale = g->mScaleX;
        BaseWindow::Draw(g);
    }
    // Zero is a real result at the end of the disappear effect, so -1 marks a window that was
    // never drawn.
    int alpha = -1;
    bool tinted = false;
    float scale = 0.0f;
};

// Counts calls instead of keeping a bool, so a callback run twice would fail the test.
struct Flag {
    void Set() { ++count; }
    int count = 0;
};

class WindowEffects : public UiShellTest {
protected:
    void SetUp() override
    {
        manager.SetScreenMapping(Vrim::Rect(0, 0, 800, 600), Vrim::Rect(0, 0, 800, 600));
        mRes.manager = &manager;
        gUiShell.deleteWidgetLater = [](Vrim::Widget* w) { Deleted().push_back(w); };
        Deleted().clear();
        vrimTimer::GetInstance()->Tick(0, 0.0);
        // A 400 by 300 image centred on the 800 by 600 screen gives the full-size box (200, 150,
        // 400, 300) that the tests expect.
        background = AddImage("BG", 400, 300);
        window = std::make_unique<RecordingWindow>(background, 1, false, "", "", "");
        manager.AddWidget(window.get());
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order, the window before the manager, so the window is
        // detached here first.
        manager.RemoveAllWidgets(false, false);
        for (Vrim::Widget* w : Deleted())
            delete w;
        Deleted().clear();
        ShutdownClock();
    }
    // One frame of the given seconds for the effect.
    void Frame(WidgetEffectBase* effect, double seconds)
    {
        ++frames;
        // The clock counts hundredths of a second: 0.01 seconds is one tick. It moves before the
        // effect updates.
        ticks += seconds * 100.0;
        vrimTimer::GetInstance()->Tick(frames, ticks);
        effect->UpdatePartial(float(seconds * 100.0));
    }
    // The box of drawn (non-black) pixels. Stretched software drawing takes no colour: the
    // alpha is read from the state the window is drawn with.
    Vrim::Rect DrawnBox(WidgetEffectBase* effect)
    {
        // The target starts black, so any coloured pixel belongs to the window. Drawing also
        // refreshes the recorded alpha, tint and scale, so tests read those after this call.
        std::unique_ptr<Vrim::MemoryImage> target(MakeImage(800, 600, Color(0, 0, 0)));
        Vrim::Graphics g(target.get());
        effect->Draw(&g);
        return PixelBounds(*target, [](uint32_t p) { return (p & 0xFFFFFF) != 0; }).ToRect();
    }

    Vrim::WidgetManager manager{nullptr};
    Vrim::MemoryImage* background = nullptr;
    std::unique_ptr<RecordingWindow> window;
    uint32_t frames = 0;
    double ticks = 0.0;
};

} // namespace

TEST_F(WindowEffects, AppearGrowsFromSeventyPercentAndFadesInOverTwentyFrames)
{
    WidgetEffectBase* effect = CreateWindowEffect(window.get(), 1);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetRect(), Vrim::Rect(0, 0, 800, 600));
    Flag flag;
    effect->SetCallback(MakeCallback(&flag, &Flag::Set));
    manager.AddWidget(effect);

    // Ten of twenty frames is halfway: the scale is 0.7 + 0.3 / 2 = 0.85, the box 340 by 255, and
    // the alpha 255 / 2, cut to 127.
    for (int i = 0; i < 10; ++i)
        Frame(effect, 0.01);
    const Vrim::Rect half = DrawnBox(effect);
    EXPECT_NEAR(half.mWidth, 340, 1);
    EXPECT_NEAR(half.mHeight, 255, 1);
    EXPECT_NEAR(half.mX, 400 - 170, 1);
    EXPECT_NEAR(half.mY, 300 - 128, 1);
    EXPECT_EQ(window->alpha, 127);
    EXPECT_TRUE(window->tinted);
    EXPECT_FLOAT_EQ(window->scale, 0.85f);

    // Nineteen frames have now passed, and an update tick must not yet run the callback.
    for (int i = 0; i < 9; ++i)
        Frame(effect, 0.01);
    effect->Update();
    EXPECT_EQ(flag.count, 0);
    Frame(effect, 0.01); // the twentieth frame ends both values
    EXPECT_TRUE(effect->mDone);
    EXPECT_EQ(DrawnBox(effect), Vrim::Rect(200, 150, 400, 300));
    EXPECT_EQ(window->alpha, 255);
    effect->Update();
    EXPECT_EQ(flag.count, 1);
    EXPECT_FALSE(manager.ContainsWidget(effect));
    // Comparing the pointer is sound because queued widgets are deleted only in TearDown.
    EXPECT_EQ(Deleted(), std::vector<Vrim::Widget*>{effect});
}

TEST_F(WindowEffects, DisappearShrinksToSeventyPercentAndOneLongFrameEndsIt)
{
    WidgetEffectBase* effect = CreateWindowEffect(window.get(), 2);
    manager.AddWidget(effect);
    EXPECT_EQ(DrawnBox(effect), Vrim::Rect(200, 150, 400, 300));
    // Half a second is 50 ticks, well past the effect's length, so the values must stop at their
    // ends: 70% of 400 by 300 is 280 by 210.
    Frame(effect, 0.5);
    EXPECT_TRUE(effect->mDone);
    const Vrim::Rect end = DrawnBox(effect);
    EXPECT_NEAR(end.mWidth, 280, 1);
    EXPECT_NEAR(end.mHeight, 210, 1);
    EXPECT_NEAR(end.mX, 400 - 140, 1);
    EXPECT_EQ(window->alpha, 0);
    auto* disappear = static_cast<EffectWindowDisappearAlt*>(effect);
    EXPECT_EQ(disappear->mProgress, -1.0f);
    effect->Update();
    EXPECT_EQ(Deleted(), std::vector<Vrim::Widget*>{effect});
}

TEST_F(WindowEffects, OnlyTypesOneAndTwoBuildAnEffect)
{
    for (int type : {0, 3, -1})
        EXPECT_EQ(CreateWindowEffect(window.get(), type), nullptr) << type;
}

TEST_F(WindowEffects, TheEffectTakesEveryClickAndLeavesTheFocusOnTheWindow)
{
    // The focus is set before the effect is added, so the last check shows that adding it does not
    // move the focus.
    manager.SetFocus(window.get());
    std::unique_ptr<WidgetEffectBase> effect(CreateWindowEffect(window.get(), 1));
    manager.AddWidget(effect.get());
    EXPECT_EQ(manager.FindWidgetAt(400, 300, nullptr, nullptr), effect.get());
    // This point lies outside the centred window, so the hit shows that the effect covers the
    // whole screen.
    EXPECT_EQ(manager.FindWidgetAt(5, 5, nullptr, nullptr), effect.get());
    EXPECT_EQ(manager.mFocusWidget, window.get());
}
