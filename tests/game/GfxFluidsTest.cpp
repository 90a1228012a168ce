// The glowing stream: its bent path, the front's run and the back's, the callback on arrival,
// the start delay, the ribbon along the curve and the two additive passes with the dot.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "EffectsTestSupport.h"
#include "game/effects/BezierCurve.h"
#include "game/effects/DistortionMesh.h"
#include "game/effects/GfxFluids.h"

namespace {

using effectstest::CallCounts;
using effectstest::CountingCallback;
using effectstest::EffectsTest;

class GfxFluidsTest : public EffectsTest {
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        mFluid1 = AddImage("GFX_FLUID1", 64, 16, 0xFF2040FFu);
        mFluid2 = AddImage("GFX_FLUID2", 64, 16, 0xFFFFFFFFu);
        mDot = AddImage("GFX_FLUID_DOT", 9, 7, 0xFFFFFFFFu);
    }

    std::vector<effectstest::DrawRecord> Drawn(GfxFluids& fluids)
    {
        effectstest::RecordingImage recorder;
        Vrim::Graphics g(&recorder);
        fluids.Draw(&g);
        EXPECT_EQ(g.mDrawMode, Vrim::DrawMode::Normal);
        return recorder.mDraws;
    }

    Vrim::MemoryImage *mFluid1 = nullptr, *mFluid2 = nullptr, *mDot = nullptr;
};

TEST(GfxFluidsPath, BendsSidewaysByTheBendTimesHalfTheChord)
{
    const struct {
        float bend;
        float midX, midY;  // the curve's point at 1/2: the chord's midpoint moved 3/4 of the way to C
    } rows[] = {{0.0f, 50, 0}, {1.0f, 50, 37.5f}, {-0.5f, 50, -18.75f}};
    for (const auto& row : rows) {
        std::unique_ptr<BezierCurve> path(MakeBentPath(0, 0, 100, 0, row.bend));
        EXPECT_EQ(path->GetPoint(0).x, 0.0f);
        EXPECT_EQ(path->GetPoint(1).x, 100.0f);
        EXPECT_NEAR(path->GetPoint(0.5f).x, row.midX, 1e-4) << row.bend;
        EXPECT_NEAR(path->GetPoint(0.5f).y, row.midY, 1e-4) << row.bend;
        EXPECT_FLOAT_EQ(path->GetChordLength(), 100.0f);
    }
    // On a vertical chord the bend goes along x.
    std::unique_ptr<BezierCurve> down(MakeBentPath(10, 0, 10, 200, 1.0f));
    EXPECT_NEAR(down->GetPoint(0.5f).x, 10 - 75.0f, 1e-3);
}

TEST_F(GfxFluidsTest, FrontRunsThenBackFollowsAndTheCallbackFiresOnceOnArrival)
{
    for (float ticks : {1.0f, 2.5f}) {
        CallCounts counts;
        // 500 pixels: each end takes 500 / 1500 of a second.
        auto* fluids = new GfxFluids(100, 100, 400, 500, new CountingCallback(counts));
        GfxManager manager;
        manager.Add(fluids);
        int arrivalPass = -1, passes = 0;
        float lastFront = 0.0f;
        while (!manager.IsEmpty() && passes < 500) {
            const bool arrivedBefore = fluids->mFront == 1.0f;
            manager.Update();
            ++passes;
            if (arrivedBefore && arrivalPass < 0)
                arrivalPass = passes;
            EXPECT_EQ(counts.mCalls, arrivalPass > 0 ? 1 : 0) << ticks << " " << passes;
            if (manager.IsEmpty())
                break;
            EXPECT_GE(fluids->mFront, lastFront);
            EXPECT_LE(fluids->mBack, fluids->mFront);
            if (fluids->mFront < 1.0f) {
                EXPECT_EQ(fluids->mBack, 0.0f);
            }
            lastFront = fluids->mFront;
            Frame(manager, ticks);
        }
        EXPECT_NEAR(arrivalPass * ticks, 100.0f / 3.0f, 2 * ticks + 1.0f) << ticks;
        EXPECT_NEAR(passes * ticks, 200.0f / 3.0f, 3 * ticks + 1.0f) << ticks;
        EXPECT_EQ(counts.mCalls, 1);
        EXPECT_EQ(counts.mDeleted, 1);
    }
}

TEST_F(GfxFluidsTest, StartDelayHoldsTheStreamOnlyWhenNothingIsQueued)
{
    auto* fluids = new GfxFluids(0, 0, 150, 0, nullptr);  // 0.1 s each way
    fluids->AddStartDelay(0.5f);
    EXPECT_EQ(fluids->ModuleCount(), 1u);
    GfxManager manager;
    manager.Add(fluids);
    int firstMove = -1;
    for (int pass = 1; pass < 200 && !manager.IsEmpty(); ++pass) {
        manager.Update();
        if (manager.IsEmpty())
            break;
        if (pass == 1) {
            fluids->AddStartDelay(3.0f);  // the stream is queued: nothing changes
            EXPECT_EQ(fluids->ModuleCount(), 4u);
        }
        if (firstMove < 0 && fluids->mFront > 0.0f)
            firstMove = pass;
        if (fluids->mFront == 0.0f) {
            EXPECT_TRUE(Drawn(*fluids).empty()) << pass;
        }
        Frame(manager, 1.0f);
    }
    EXPECT_NEAR(firstMove, 50, 2);
    EXPECT_TRUE(manager.IsEmpty());
}

TEST_F(GfxFluidsTest, RibbonFollowsTheCurveWidestInTheMiddleAndFadingAtItsEnds)
{
    GfxFluids fluids(100, 300, 500, 300, nullptr);
    const struct {
        float back, front;
        int alphas[8];  // of the middle row
    } rows[] = {{0.0f, 0.6f, {0, 127, 255, 255, 255, 255, 127, 0}},
                {0.3f, 0.9f, {0, 127, 255, 255, 255, 255, 127, 0}},
                {0.85f, 0.95f, {0, 63, 127, 127, 127, 127, 63, 0}}};
    const float widths[8] = {0.2f, 0.6f, 1, 1, 1, 1, 0.6f, 0.2f};
    for (const auto& row : rows) {
        fluids.LayoutRibbon(row.back, row.front);
        const DistortionMesh& mesh = *fluids.mMesh;
        for (int i = 0; i < 8; ++i) {
            const CurvePoint p = fluids.mCurve->GetPoint(row.back + (row.front - row.back) * float(i) / 7.0f);
            const Vrim::TexVertex &top = mesh.At(i, 0), &mid = mesh.At(i, 1), &bottom = mesh.At(i, 2);
            EXPECT_NEAR(mid.x, p.x, 1e-3);
            EXPECT_NEAR(mid.y, p.y, 1e-3);
            // Rows 0 and 2 stand on either side, symmetric, across the width h x f.
            EXPECT_NEAR(top.x + bottom.x, 2 * mid.x, 1e-3);
            EXPECT_NEAR(top.y + bottom.y, 2 * mid.y, 1e-3);
            EXPECT_NEAR(std::hypot(top.x - bottom.x, top.y - bottom.y), 16.0f * widths[i], 1e-3) << i;
            EXPECT_EQ(mid.color, (uint32_t(row.alphas[i]) << 24) | 0xFFFFFFu) << row.back << " " << i;
            EXPECT_EQ(top.color, 0x00FFFFFFu);
            EXPECT_EQ(bottom.color, 0x00FFFFFFu);
        }
        // Across the column 3: at right angles to the step from column 1 to column 2.
        const Vrim::TexVertex &a = mesh.At(1, 1), &b = mesh.At(2, 1);
        const float across = (mesh.At(3, 0).x - mesh.At(3, 2).x) * (b.x - a.x) +
                             (mesh.At(3, 0).y - mesh.At(3, 2).y) * (b.y - a.y);
        EXPECT_NEAR(across, 0.0f, 1e-2);
        // While the back is at 0 the image's right-hand part shows; then its left-hand part.
        if (row.back == 0.0f) {
            EXPECT_FLOAT_EQ(mesh.At(0, 0).u, 1.0f - row.front);
            EXPECT_FLOAT_EQ(mesh.At(7, 0).u, 1.0f);
        } else {
            EXPECT_FLOAT_EQ(mesh.At(0, 0).u, 0.0f);
            EXPECT_FLOAT_EQ(mesh.At(7, 0).u, 1.0f - row.back);
        }
    }
}

TEST_F(GfxFluidsTest, DrawsTwoAdditivePassesThenTheDotAtTheFront)
{
    GfxFluids fluids(100, 300, 500, 300, nullptr);
    fluids.mFront = 0.5f;
    fluids.LayoutRibbon(0.0f, 0.5f);
    const auto draws = Drawn(fluids);
    ASSERT_EQ(draws.size(), 2 * 28u + 1);
    for (size_t i = 0; i < 56; ++i) {
        EXPECT_EQ(draws[i].mOp, "Triangles");
        EXPECT_EQ(draws[i].mMode, Vrim::DrawMode::Additive);
        EXPECT_EQ(draws[i].mImage, i < 28 ? mFluid1 : mFluid2);
    }
    // The second pass at half the alpha: column 3 of the middle row, 255 then 127.
    auto alphaAt = [](const effectstest::DrawRecord& d, const Vrim::TexVertex& v) {
        for (const auto& w : d.mVertices)
            if (w.x == v.x && w.y == v.y)
                return int(w.color >> 24);
        return -1;
    };
    Vrim::TexVertex probe = fluids.mMesh->At(3, 1);
    probe.color = 0;
    int first = -1, second = -1;
    for (size_t i = 0; i < 28 && first < 0; ++i)
        first = alphaAt(draws[i], probe);
    for (size_t i = 28; i < 56 && second < 0; ++i)
        second = alphaAt(draws[i], probe);
    EXPECT_EQ(first, 255);
    EXPECT_EQ(second, 127);
    // The dot in normal mode, centred on the curve's point at the front in whole pixels.
    const effectstest::DrawRecord& dot = draws.back();
    EXPECT_EQ(dot.mImage, mDot);
    EXPECT_EQ(dot.mMode, Vrim::DrawMode::Normal);
    const CurvePoint p = fluids.mCurve->GetPoint(0.5f);
    EXPECT_EQ(dot.mX, float(int(p.x) - 4));
    EXPECT_EQ(dot.mY, float(int(p.y) - 3));
}

TEST_F(GfxFluidsTest, AdditiveStreamBrightensTheTargetAlongItsPath)
{
    GfxFluids fluids(10, 32, 110, 32, nullptr);
    fluids.mCurve->mDx0 = fluids.mCurve->mDy0 = fluids.mCurve->mDx1 = fluids.mCurve->mDy1 = 0;  // straight
    fluids.mFront = 1.0f;
    fluids.LayoutRibbon(0.0f, 1.0f);
    auto target = MakeImage(120, 64, 0xFF101010u);
    Vrim::Graphics g(target.get());
    fluids.Draw(&g);
    // Along the middle of the path the blue fluid adds up; far off the path nothing changes.
    const uint32_t on = PixelAt(*target, 60, 32);
    EXPECT_GT(on & 0xFF, 0x80u);
    EXPECT_GT(on & 0xFF, (on >> 16) & 0xFF);
    EXPECT_EQ(PixelAt(*target, 60, 5), 0xFF101010u);
    EXPECT_EQ(PixelAt(*target, 60, 60), 0xFF101010u);
    // Past the fading end columns the ribbon is still faint.
    EXPECT_LT(PixelAt(*target, 11, 32) & 0xFF, on & 0xFF);
}

TEST_F(GfxFluidsTest, DroppedBeforeArrivalItDeletesTheCallbackUnrun)
{
    CallCounts counts;
    {
        GfxManager manager;
        manager.Add(new GfxFluids(0, 0, 900, 0, new CountingCallback(counts)));
        manager.Update();
        Frame(manager, 1.0f);
    }
    EXPECT_EQ(counts.mCalls, 0);
    EXPECT_EQ(counts.mDeleted, 1);
}

}  // namespace
