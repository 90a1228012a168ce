// The timer panel: goal and collected progress, the fill that follows as effects land, the point
// the effects fly to, the glowing bar drawn from the bottom, the stream at the fill's top and the
// slide.
#include <cmath>

#include "PanelTestSupport.h"
#include "game/effects/EffectsShell.h"
#include "game/particles/ParticleEmitter.h"
#include "field/FieldShell.h"
#include "field/panels/FieldPanels.h"

using namespace paneltest;

namespace {

constexpr uint32_t kBack = 0xFF000000u;

// The panel is created on the first call of Panel(), so images and, where wanted, the stream
// configuration are registered before it.
class TimerPanelTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        AddImage("PANEL_TIMER_BACK", 80, 300, kBack);
        // Fully transparent, so the bar's pixels can be read through the front.
        AddImage("PANEL_TIMER_FRONT", 80, 300, 0x00000000u);
        AddImage("PANEL_TIMER_PROGRESS", 30, 200, 0xFF00FF00u);
    }
    void TearDown() override
    {
        // Needed because one test binds the panel into the global shells; it runs after tests that
        // bind nothing as well.
        UnbindFieldPanels();
        PanelTest::TearDown();
    }
    TimerPanel& Panel() { return *TimerPanel::GetInstance(); }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            Panel().UpdatePartial(1.0f);
    }
    // One draw of the panel into an image of its size over white.
    Vrim::MemoryImage& Drawn()
    {
        mTarget.Create(80, 300);
        std::fill(mTarget.GetPixels(), mTarget.GetPixels() + 80 * 300, 0xFFFFFFFFu);
        // The pixels were filled directly through the pointer, so the image has to be told they
        // changed.
        mTarget.MarkPixelsChanged();
        Vrim::Graphics g(&mTarget);
        Panel().Draw(&g);
        return mTarget;
    }
    uint32_t At(int x, int y) { return mTarget.GetPixels()[y * 80 + x]; }
    static void AddStreamConfig()
    {
        ParticleConfigManager::Entry entry;
        entry.mConfig.mEmission = 100;
        // The emitter does not run out by itself, so a stopped stream in a test is the panel's
        // doing.
        entry.mConfig.mLifetime = kEmitterEndless;
        entry.mConfig.mParticleLifeMin = entry.mConfig.mParticleLifeMax = 5.0f;
        ParticleConfigManager::GetInstance()->mEntries["progress_line"] = entry;
    }

    Vrim::MemoryImage mTarget;
};

}  // namespace

TEST_F(TimerPanelTest, FillRisesFromEmptyToFullInThreeHundredTicks)
{
    TimerPanel& panel = Panel();
    panel.SetGoal(30.0f);
    // The rate is the goal over 300 ticks, 30 / 300 = 0.1. Progress uses what was collected, the
    // shown progress what the fill has reached: 150 ticks bring 15 of 30, and 299 bring 29.9.
    EXPECT_FLOAT_EQ(panel.mFill.mRate, 0.1f);
    panel.Reset();
    panel.AddProgress(30.0f);
    EXPECT_FLOAT_EQ(panel.GetProgress(), 1.0f);
    EXPECT_FLOAT_EQ(panel.GetShownProgress(), 0.0f);  // nothing has landed yet
    panel.AddToFill(30.0f);
    Ticks(150);
    EXPECT_NEAR(panel.GetShownProgress(), 0.5f, 1e-4f);
    Ticks(149);
    EXPECT_LT(panel.GetShownProgress(), 1.0f);
    Ticks(1);
    EXPECT_FLOAT_EQ(panel.GetShownProgress(), 1.0f);
}

TEST_F(TimerPanelTest, FillStaysWithinCollectedAndGoal)
{
    TimerPanel& panel = Panel();
    panel.SetGoal(30.0f);
    panel.AddProgress(10.0f);
    panel.AddToFill(25.0f);
    EXPECT_FLOAT_EQ(panel.mFill.mTarget, 10.0f);  // not beyond what was collected
    panel.AddProgress(50.0f);
    panel.AddToFill(100.0f);
    EXPECT_FLOAT_EQ(panel.mFill.mTarget, 30.0f);  // not beyond the goal
    EXPECT_FLOAT_EQ(panel.GetProgress(), 1.0f);   // 60 of 30 is still all
    // Syncing sets the target to the collected 60, past the goal; the shown progress is still
    // capped at 1.
    panel.SyncFillToProgress();
    EXPECT_FLOAT_EQ(panel.mFill.mTarget, 60.0f);
    Ticks(1000);
    EXPECT_FLOAT_EQ(panel.GetShownProgress(), 1.0f);

    // A restored level shows its progress at once; a new one starts empty.
    panel.SetProgress(0.5f);
    EXPECT_FLOAT_EQ(panel.mCollected, 15.0f);
    EXPECT_FLOAT_EQ(panel.GetShownProgress(), 0.5f);
    panel.Reset();
    EXPECT_FLOAT_EQ(panel.GetProgress(), 0.0f);
    EXPECT_FLOAT_EQ(panel.GetShownProgress(), 0.0f);
}

TEST_F(TimerPanelTest, GoalOfZeroKeepsARateAndCountsAsReached)
{
    TimerPanel& panel = Panel();
    EXPECT_FLOAT_EQ(panel.mGoal, 1.0f);
    EXPECT_FLOAT_EQ(panel.mFill.mRate, 1.0f);
    panel.SetGoal(0.0f);
    // 0 / 300 would leave a fill that cannot move, so the rate of 1 is kept. A goal of zero reads
    // as full progress instead of the undefined 0 / 0.
    EXPECT_FLOAT_EQ(panel.mFill.mRate, 1.0f);
    panel.Reset();
    EXPECT_FLOAT_EQ(panel.GetProgress(), 1.0f);
    EXPECT_FLOAT_EQ(panel.GetShownProgress(), 1.0f);
    EXPECT_FALSE(std::isnan(panel.GetFluidTargetY()));
}

TEST_F(TimerPanelTest, EffectsFlyToTheTopOfTheFill)
{
    TimerPanel& panel = Panel();
    EXPECT_EQ(panel.GetRect(), Vrim::Rect(8, 71, 80, 300));
    panel.SetGoal(10.0f);
    EXPECT_FLOAT_EQ(panel.GetFluidTargetX(), 56.0f);
    // The panel's y of 71 plus the bar's bottom at 264 gives 335. Each quarter of the goal raises
    // the point by 50 of the bar's 200 rows, to 285 at 0.25 and 135 when full.
    EXPECT_FLOAT_EQ(panel.GetFluidTargetY(), 335.0f);  // empty: the bar's bottom
    panel.SetProgress(0.25f);
    EXPECT_FLOAT_EQ(panel.GetFluidTargetY(), 285.0f);
    panel.SetProgress(1.0f);
    EXPECT_FLOAT_EQ(panel.GetFluidTargetY(), 135.0f);

    // The effects reach the panel through their shell once it is bound.
    BindFieldPanels();
    EXPECT_FLOAT_EQ(TimerFluidTargetX(), 56.0f);
    EXPECT_FLOAT_EQ(TimerFluidTargetY(), 135.0f);
    panel.Reset();
    panel.AddProgress(4.0f);
    TimerAddToFill(6.0f);
    // 6 was asked for but 4 collected, so the target stops at 4; after 2 more and a sync it is 6,
    // which is 0.6 of the goal.
    EXPECT_FLOAT_EQ(panel.mFill.mTarget, 4.0f);
    gFieldShell.timerAddProgress(2.0f);
    TimerSyncFillToProgress();
    EXPECT_FLOAT_EQ(panel.mFill.mTarget, 6.0f);
    EXPECT_FLOAT_EQ(gFieldShell.timerGetProgress(), 0.6f);
}

TEST_F(TimerPanelTest, BarFillsFromTheBottomAndGlows)
{
    TimerPanel& panel = Panel();
    panel.SetGoal(10.0f);
    Drawn();
    EXPECT_EQ(At(33, 263), kBack);  // empty: no bar
    EXPECT_EQ(At(0, 0), kBack);

    panel.SetProgress(0.25f);  // 50 of 200 rows
    Drawn();
    // 50 rows up from the last one, 263, start at 214, and 30 columns from 33 end at 62; the
    // neighbours outside keep the background.
    EXPECT_EQ(At(33, 213), kBack);
    EXPECT_NE(At(33, 214), kBack);
    EXPECT_NE(At(62, 263), kBack);
    EXPECT_EQ(At(63, 263), kBack);
    EXPECT_EQ(At(32, 263), kBack);
    EXPECT_EQ(At(33, 264), kBack);
    const uint32_t green0 = (At(40, 250) >> 8) & 0xFF;  // update 0: alpha 205

    // Setting the counter avoids ticking there. Over black the green channel follows the bar's
    // alpha, swinging about 50 either side of 205, and 94 to 283 is half a cycle.
    panel.mUpdateCount = 94;  // the glow's peak
    Drawn();
    const uint32_t greenPeak = (At(40, 250) >> 8) & 0xFF;
    panel.mUpdateCount = 283;  // its trough
    Drawn();
    const uint32_t greenLow = (At(40, 250) >> 8) & 0xFF;
    EXPECT_GT(greenPeak, green0);
    EXPECT_LT(greenLow, green0);
    EXPECT_NEAR(double(greenPeak), 254.0, 2.0);
    EXPECT_NEAR(double(greenLow), 155.0, 2.0);
}

TEST_F(TimerPanelTest, HiddenPanelDrawsNothingAndSlides)
{
    TimerPanel& panel = Panel();
    EXPECT_TRUE(panel.IsNotFullyHidden());
    panel.SetShown(false, false);
    EXPECT_FALSE(panel.IsNotFullyHidden());
    Drawn();
    EXPECT_EQ(At(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(At(40, 150), 0xFFFFFFFFu);

    panel.SetShown(true, true);
    // The slide runs from -80 to 8 at 2.5 a tick: -77.5 after one, 7.5 after 35, and the 36th
    // stops at 8 rather than 10.
    Ticks(1);
    EXPECT_EQ(panel.mX, -77);  // -77.5 truncated
    EXPECT_EQ(panel.mY, 71);
    EXPECT_TRUE(panel.IsNotFullyHidden());
    Ticks(34);
    EXPECT_EQ(panel.mX, 7);  // 7.5
    Ticks(1);
    EXPECT_EQ(panel.mX, 8);
    EXPECT_FLOAT_EQ(panel.GetFluidTargetX(), 56.0f);
}

TEST_F(TimerPanelTest, StreamRunsAtTheFillTopWhileTheFillIsNotEmpty)
{
    AddStreamConfig();
    TimerPanel& panel = Panel();
    ASSERT_NE(panel.mStream, nullptr);
    EXPECT_FLOAT_EQ(panel.mStream->mX, 48.0f);
    EXPECT_FLOAT_EQ(panel.mStream->mY, 264.0f);  // the empty bar's bottom, in the panel
    panel.SetGoal(10.0f);
    Ticks(1);
    EXPECT_TRUE(panel.mStream->IsStopped());

    panel.AddProgress(5.0f);
    panel.AddToFill(5.0f);
    // The rate is 10 / 300, so 20 ticks fill 1/15 of the bar and raise the stream by about 13.3
    // rows. Its y is in panel coordinates, hence the 71 taken off.
    Ticks(20);
    EXPECT_FALSE(panel.mStream->IsStopped());
    EXPECT_FLOAT_EQ(panel.mStream->mY, panel.GetFluidTargetY() - 71.0f);
    EXPECT_GT(panel.mStream->GetParticleCount(), 0);

    panel.Reset();
    Ticks(1);
    EXPECT_TRUE(panel.mStream->IsStopped());
    EXPECT_GT(panel.mStream->GetParticleCount(), 0);  // stopped, its particles kept
    EXPECT_FLOAT_EQ(panel.mStream->mY, 264.0f);
}

TEST_F(TimerPanelTest, NoStreamWithoutItsConfiguration)
{
    TimerPanel& panel = Panel();
    EXPECT_EQ(panel.mStream, nullptr);
    panel.SetGoal(10.0f);
    panel.SetProgress(0.5f);
    Ticks(3);
    Drawn();
    // Half full covers rows 164 to 263, so row 250 shows the bar although there is no stream.
    EXPECT_NE(At(40, 250), kBack);
}
