/*
 * Checks single bricks and cells and the bare grid: which class each factory call gives, how moves
 * and timed effects advance, and which object a grid slot holds afterwards. Time passes only when
 * a test asks for it: the clock is ticked first, then the brick or cell is updated and reads how
 * far it got. The clock and the brick helper are shared by the whole process, so the fixture and
 * several of the plain tests drop them at the end to start the next test fresh.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/VrimAppBase.h"
#include "field/BrickHelper.h"
#include "field/Bricks.h"
#include "field/Cells.h"
#include "field/FieldBase.h"
#include "game/FrameClock.h"

namespace {

class ClockedTest : public ::testing::Test {
protected:
    // The clock outlives a test, so it is set back to zero here to agree with mUpdates and mTicks,
    // which also start at zero.
    void SetUp() override { vrimTimer::GetInstance()->Tick(0, 0.0); }
    void TearDown() override
    {
        ShutdownClock();
        BrickHelper::DeleteInstance();
    }
    // Advances the frame clock by the given 10 ms ticks.
    void Frame(double ticks)
    {
        // Tick takes running totals, not steps, so the ticks are added up here and the update
        // number goes up by one however many ticks pass.
        mTicks += ticks;
        vrimTimer::GetInstance()->Tick(++mUpdates, mTicks);
    }

    uint32_t mUpdates = 0;
    double mTicks = 0.0;
};

TEST(BrickFactories, KindsMakeTheirClasses)
{
    // The range runs past both ends on purpose: -1, 0 and 33 to 40 must still give a brick, of
    // kind 0, and not null.
    for (int kind = -1; kind <= 40; ++kind) {
        std::unique_ptr<BrickBase> brick(CreateBrick(kind));
        ASSERT_NE(brick, nullptr);
        const bool made = kind >= 1 && kind <= 32;
        EXPECT_EQ(brick->GetKind(), made ? kind : 0) << kind;
        // Comparing cast and predicate for equality checks both directions, so a kind outside a
        // family must not be made as that family's class either.
        EXPECT_EQ(dynamic_cast<BrickGold*>(brick.get()) != nullptr, IsGoldKind(kind)) << kind;
        EXPECT_EQ(dynamic_cast<BrickFood*>(brick.get()) != nullptr, IsFoodKind(kind)) << kind;
        EXPECT_EQ(dynamic_cast<BrickSupplies*>(brick.get()) != nullptr, IsSuppliesKind(kind)) << kind;
        EXPECT_EQ(dynamic_cast<BrickBonus*>(brick.get()) != nullptr, IsBonusKind(kind)) << kind;
        EXPECT_EQ(brick->HasFlag(kBrickFlagWildcard), kind == 32) << kind;
    }
    // Unlike CreateBrick, the family factories answer null for a kind that is not theirs. Each
    // number lies just past an edge: gold ends at 10, food starts at 11, supplies end at 26,
    // bonuses at 31.
    EXPECT_EQ(CreateGoldBrick(11), nullptr);
    EXPECT_EQ(CreateFoodBrick(10), nullptr);
    EXPECT_EQ(CreateSuppliesBrick(27), nullptr);
    EXPECT_EQ(CreateBonusBrick(32), nullptr);
    EXPECT_EQ(CreatePlusBrick(31), nullptr);

    // Kind 7 is no known cell. It still gives an object that reports itself as a hole, but not the
    // drawable class a real hole gets.
    std::unique_ptr<CellBase> hole(CreateCell(0)), playable(CreateCell(1)), other(CreateCell(7));
    ASSERT_NE(dynamic_cast<CellGfx*>(hole.get()), nullptr);
    EXPECT_EQ(hole->GetKind(), kCellHole);
    ASSERT_NE(dynamic_cast<CellSimple*>(playable.get()), nullptr);
    EXPECT_EQ(playable->GetKind(), kCellPlayable);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(dynamic_cast<CellGfx*>(other.get()), nullptr);
    EXPECT_EQ(other->GetKind(), kCellHole);
    BrickHelper::DeleteInstance();
}

TEST(BrickFactories, ResourceValuesByFamily)
{
    Vrim::VrimAppBase app;
    app.SetIntProperty("set_cost_food2", 6);
    app.SetIntProperty("set_cost_gold2", 9);
    // The number in the property name counts within the family: food starts at kind 11, so kind 12
    // reads set_cost_food2, and gold kind 2 reads set_cost_gold2.
    std::unique_ptr<BrickBase> food(CreateBrick(12)), gold(CreateBrick(2));
    EXPECT_EQ(food->GetFood(), 6);
    EXPECT_EQ(food->GetGold(), 0);
    EXPECT_EQ(food->GetSupplies(), 0);
    EXPECT_EQ(gold->GetGold(), 9);
    BrickHelper::DeleteInstance();
}

TEST_F(ClockedTest, SlowMoveStopsExactlyAtItsTarget)
{
    BrickGold brick(1);
    brick.MoveOffsetXTo(40.0f, true);
    // The offset is the target and changes at once; only the drawn offset travels, and the brick
    // is busy until the two meet.
    EXPECT_EQ(brick.GetOffsetX(), 40.0f);
    EXPECT_TRUE(brick.IsBusy());
    Frame(1.0);
    brick.UpdatePartial(1.0f);
    EXPECT_FLOAT_EQ(brick.GetDrawnOffsetX(), 3.0f);  // 300 px/s x 0.01 s
    // At 3 pixels a tick the 40 pixels take 14 ticks, the last one cut short. The exact comparison
    // below fails if the move overshoots to 42.
    for (int i = 0; i < 30; ++i) {
        Frame(1.0);
        brick.UpdatePartial(1.0f);
    }
    EXPECT_EQ(brick.GetDrawnOffsetX(), 40.0f);
    EXPECT_FALSE(brick.IsBusy());

    brick.MoveOffsetYTo(-500.0f, false);  // 300 pixels per tick
    Frame(1.0);
    brick.UpdatePartial(1.0f);
    // One fast tick covers 300 of the 500 pixels, so the brick is still on its way.
    EXPECT_FLOAT_EQ(brick.GetDrawnOffsetY(), -300.0f);

    // A move to where the brick already is leaves nothing running.
    BrickFood still(11);
    still.MoveOffsetXTo(0.0f, true);
    Frame(1.0);
    still.UpdatePartial(1.0f);
    EXPECT_FALSE(still.IsBusy());
}

TEST_F(ClockedTest, HideShowAndCloneOfAMovingBrick)
{
    BrickSupplies brick(19);
    brick.StartEffect(BrickEffect_HideNow, false);
    EXPECT_EQ(brick.GetAlpha(), 0.0f);
    // A hidden brick counts as busy although nothing about it is moving; showing it ends that.
    EXPECT_TRUE(brick.IsBusy());
    brick.StartEffect(BrickEffect_ShowNow, false);
    EXPECT_FALSE(brick.IsBusy());

    brick.AddOffsetY(40.0f);
    // The copy takes over the target offset of 40 but not the movement that was under way.
    std::unique_ptr<BrickBase> copy(brick.Clone());
    ASSERT_NE(dynamic_cast<BrickSupplies*>(copy.get()), nullptr);
    EXPECT_EQ(copy->GetOffsetY(), 40.0f);
    Frame(1.0);
    copy->UpdatePartial(1.0f);  // no module: the drawn offset stays
    EXPECT_EQ(static_cast<BrickLive*>(copy.get())->GetDrawnOffsetY(), 0.0f);

    brick.StartEffect(BrickEffect_Wobble, false);
    // The clock stands still here: the wobble advances with each UpdatePartial call, not with
    // ticks.
    for (int i = 0; i < 18; ++i)
        brick.UpdatePartial(1.0f);
    EXPECT_GT(brick.GetWobble(), 0.9f);  // about twenty frames in all
    brick.UpdatePartial(1.0f);
    brick.UpdatePartial(1.0f);
    EXPECT_EQ(brick.GetWobble(), 0.0f);
}

TEST_F(ClockedTest, CellPulseAndLineRestart)
{
    const struct {
        float pulse;
        int alpha;
    } glow[] = {{0.0f, 0}, {0.25f, 119}, {0.5f, 0}, {0.75f, 119}, {1.0f, 0}};
    // The glow is dark at the start, middle and end and lit at both quarters, so one pulse glows
    // twice. The tolerance of 1 allows for rounding.
    for (const auto& c : glow)
        EXPECT_NEAR(CellSimple::GlowAlpha(c.pulse), c.alpha, 1) << c.pulse;

    CellSimple cell;
    EXPECT_FALSE(cell.IsBusy());
    cell.StartEffect(CellEffect_Pulse);
    EXPECT_TRUE(cell.IsPulseOn());
    EXPECT_TRUE(cell.IsBusy());
    // The bound keeps a pulse that does not end from hanging the test; it has to be over within
    // 101 ticks.
    for (int i = 0; i < 101 && cell.IsPulseOn(); ++i) {
        Frame(1.0);
        cell.UpdatePartial(1.0f);
    }
    EXPECT_FALSE(cell.IsPulseOn());
    EXPECT_FALSE(cell.IsBusy());

    cell.StartTimedEffect(CellEffect_PlayAnimation, 0.5f);
    cell.StartTimedEffect(CellEffect_PlayAnimation, 5.0f);  // a start is pending: ignored
    // Half a second is 50 steps, so after 49 some delay is left. Two more steps leave room for
    // float rounding, and -1 then means that no start is pending. Had the second call counted,
    // about 4.5 seconds would remain.
    for (int i = 0; i < 49; ++i)
        cell.UpdatePartial(1.0f);
    EXPECT_GT(cell.GetLineStartDelay(), 0.0f);
    cell.UpdatePartial(1.0f);
    cell.UpdatePartial(1.0f);
    EXPECT_EQ(cell.GetLineStartDelay(), -1.0f);

    std::unique_ptr<CellGfx> hole(new CellGfx(kCellHole));
    EXPECT_FALSE(hole->IsBusy());
}

TEST(Cells, LockImageFollowsTheFlags)
{
    CellSimple cell;
    EXPECT_EQ(cell.GetLockImage(), nullptr);  // no resources: every image is missing
    cell.SetFlag(kCellFlagLocked1 | kCellFlagLocked2);
    cell.ClearFlag(kCellFlagLocked2);
    EXPECT_TRUE(cell.HasFlag(kCellFlagLocked1));
    EXPECT_FALSE(cell.HasFlag(kCellFlagLocked2));
    cell.SetBorderFlag(kBorderTop | kCornerTopLeft);
    std::unique_ptr<CellBase> copy(cell.Clone());
    EXPECT_TRUE(copy->HasFlag(kCellFlagLocked1));
    EXPECT_TRUE(copy->HasBorderFlag(kCornerTopLeft));
    EXPECT_NE(dynamic_cast<CellSimple*>(copy.get()), nullptr);
}

TEST(FieldBase, NewGridAndMoves)
{
    FieldBase field;
    // A new grid already has a cell and a brick to ask in each slot: a hole and an empty brick.
    for (int32_t i = 0; i < kFieldSlots; ++i) {
        EXPECT_EQ(field.GetCellKind(i % 16, i / 16), kCellHole);
        EXPECT_EQ(field.GetBrickKind(i % 16, i / 16), kBrickEmpty);
    }
    field.SetBrickKind(2, 3, 5);
    BrickBase* moved = field.GetBrick(2, 3);
    // A move onto its own place has to leave the slot alone; clearing the source after filling the
    // target would lose the brick.
    field.MoveBrick(2, 3, 2, 3);
    EXPECT_EQ(field.GetBrick(2, 3), moved);
    field.MoveBrick(2, 3, 4, 4);
    EXPECT_EQ(field.GetBrick(4, 4), moved);
    EXPECT_EQ(field.GetBrickKind(2, 3), kBrickEmpty);
    field.SetBrick(4, 4, moved);  // the same brick again: kept, not freed
    EXPECT_EQ(field.GetBrickKind(4, 4), 5);
    EXPECT_EQ(field.SetCellKind(0, 0, 1)->GetKind(), kCellPlayable);
    EXPECT_TRUE(field.IsPlayableCell(0, 0));
    // Columns just outside the grid, -1 and 16, answer false, so callers may ask about neighbours
    // without checking the range.
    EXPECT_FALSE(field.IsPlayableCell(-1, 0));
    EXPECT_FALSE(field.IsPlayableCell(16, 0));
    BrickHelper::DeleteInstance();
}

}  // namespace
