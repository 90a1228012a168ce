/*
 * Applies the board tools to small fields written as rows of letters and checks what explodes,
 * what is credited and which sounds play. A test lays the rows, applies a tool and reads the
 * result from the field and from rec, which records what the field reports. Swaps and lightning
 * only mark their cells as busy at first and finish over later frames, so those tests run updates
 * until the list of busy cells is empty.
 */
#include "field/FieldActions.h"
#include "FieldPlay.h"

namespace {

class ActionsTest : public PlayTest {
protected:
    // Refills are limited to kind 11, so the new bricks cannot be mistaken for the gold or plus
    // bricks a test counts.
    void SetUp() override { AllowOnly({11}); }
    void Lay(const std::vector<std::string>& rows) { LayPlay(field, rows); }
    // Fifty seconds outlast the few hundred updates any test here runs, so the brick stays busy to
    // the end.
    void HoldBusy(int32_t col, int32_t row) { field.GetBrick(col, row)->StartTimedEffect(BrickEffect_Wait, 50.0f, false); }
    void RunUpdates(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) {
            // The clock goes first, because the effects updated after it measure their progress
            // from it.
            TickClock();
            field.Update();
            field.UpdatePartial(1.0f);
        }
    }
    int32_t CountKind(int kind) const
    {
        int32_t n = 0;
        for (int32_t i = 0; i < kFieldSlots; ++i)
            n += field.GetBrickKind(i % kFieldWidth, i / kFieldWidth) == kind ? 1 : 0;
        return n;
    }

    FieldActions field;
};

TEST_F(ActionsTest, BombAndHammerExplodeOnlyWhatTheyMay)
{
    const std::vector<std::string> full = {"ggg", "ggg", "ggg"};
    // The bomb takes the three by three block around its cell, the hammer the cell and its four
    // neighbours, both cut off at the field's edge. Beside the field at (-1, 1) the bomb still
    // reaches column 0, rows 0 to 2, which makes 3. Over "g-g" with (0, 1) busy, the corner block
    // of 4 loses the empty and the busy brick, which makes 2.
    const struct {
        const char* name;
        bool bomb;
        int32_t col, row;
        std::vector<std::string> rows;
        std::vector<std::pair<int32_t, int32_t>> busy;
        float credited;  // one per plain cell exploded
    } cases[] = {
        {"bomb in the corner", true, 0, 0, full, {}, 4.0f},
        {"bomb in the middle", true, 1, 1, full, {}, 9.0f},
        {"bomb over an empty and a busy brick", true, 0, 0, {"g-g", "ggg", "ggg"}, {{0, 1}}, 2.0f},
        {"bomb beside the field", true, -1, 1, full, {}, 3.0f},
        {"hammer in the corner", false, 0, 0, full, {}, 3.0f},
        {"hammer in the middle", false, 1, 1, full, {}, 5.0f},
        {"hammer on a hole", false, 1, 1, {"ggg", "g.g", "ggg"}, {}, 4.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lay(c.rows);
        for (const auto& [col, row] : c.busy)
            HoldBusy(col, row);
        // Cleared after the rows are laid, so that only the tool itself is measured.
        rec.progress = 0.0f;
        rec.sounds.clear();
        if (c.bomb)
            field.ApplyBomb(c.col, c.row);
        else
            field.ApplyHammer(c.col, c.row);
        EXPECT_EQ(rec.progress, c.credited);
        EXPECT_EQ(rec.sounds, std::vector<std::string>{c.bomb ? "SOUND_BONUS_BOMB" : "SOUND_BONUS_HAMER"});
        // The gaps were filled again.
        for (int32_t row = 0; row < 3; ++row)
            for (int32_t col = 0; col < 3; ++col)
                EXPECT_FALSE(field.IsEmptyCell(col, row)) << col << "," << row;
    }
}

TEST_F(ActionsTest, LocksFallOneLevelPerExplosion)
{
    // D is locked twice, L once, and the hammer in the corner reaches both and the plain brick
    // below D.
    Lay({"DL", "g"});
    field.ApplyHammer(0, 0);
    // Locked twice credits its value and stays locked once; locked once credits its value and opens.
    EXPECT_EQ(rec.progress, 7.0f + 5.0f + 1.0f);
    EXPECT_EQ(field.GetCell(0, 0)->GetFlags() & (kCellFlagLocked1 | kCellFlagLocked2), kCellFlagLocked1);
    EXPECT_EQ(field.GetCell(1, 0)->GetFlags() & (kCellFlagLocked1 | kCellFlagLocked2), 0u);
    // The counter goes up for each level that falls, not for each cell opened: two here, and a
    // third when the first cell loses its last lock below.
    EXPECT_EQ(field.GetLocksCleared(), 2);
    EXPECT_TRUE(field.IsLockedCell(0, 0));

    rec.progress = 0.0f;
    // A brick that is still falling is busy and would be passed over, so a resting one is put in
    // its place before the second explosion.
    field.SetBrickKind(0, 0, 1)->SetCell(0, 0);  // a settled brick on the refilled cell
    field.ExplodeCell(0, 0);
    EXPECT_EQ(rec.progress, 5.0f);
    EXPECT_FALSE(field.IsLockedCell(0, 0));
    EXPECT_EQ(field.GetLocksCleared(), 3);
}

TEST_F(ActionsTest, DestroyTakesEveryBrickOfTheKind)
{
    Lay({"g+g", "+f+", "ggs"});
    field.ApplyDestroy(kBrickPlus);
    EXPECT_EQ(rec.progress, 3.0f);
    EXPECT_EQ(CountKind(kBrickPlus), 0);
    // The gold bricks are untouched, and as refills are food, the count shows that directly.
    EXPECT_EQ(CountKind(1), 4);
    EXPECT_EQ(rec.Count("SOUND_BONUS_DESTROY"), 1);
}

TEST_F(ActionsTest, MixerSwapsFreeBricksAndLetsThemLand)
{
    // A fixed seed makes the mixer pick the same pairs on each run.
    SeedRandom(7);
    Lay({"gggg", "ffff", "ssss", "bbbb"});
    field.ApplyMixer();
    EXPECT_EQ(rec.Count("SOUND_BONUS_MIX"), 1);
    const int32_t busy = field.GetBusyCells().GetCount();
    EXPECT_GT(busy, 0);
    // A swap marks both of its cells and no cell belongs to two swaps, so the count is even.
    EXPECT_EQ(busy % 2, 0);
    EXPECT_TRUE(field.IsCellBusy(field.GetBusyCells()[0].col, field.GetBusyCells()[0].row));
    // The swaps wait up to a second, then the images fly and land.
    RunUpdates(300);
    EXPECT_EQ(field.GetBusyCells().GetCount(), 0);
    // Swaps only exchange bricks, so each kind must still be there four times, with none lost or
    // doubled in flight.
    EXPECT_EQ(CountKind(1), 4);
    EXPECT_EQ(CountKind(11), 4);
    EXPECT_EQ(CountKind(19), 4);
    EXPECT_EQ(CountKind(kBrickBonusHamer), 4);
    // Each row started with a single kind, so a brick that differs from its row's kind must have
    // come from another row. Swaps within a row go uncounted.
    const int rowKinds[4] = {1, 11, 19, kBrickBonusHamer};
    int32_t moved = 0;
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t col = 0; col < 4; ++col)
            moved += field.GetBrickKind(col, row) != rowKinds[row] ? 1 : 0;
    EXPECT_GT(moved, 0);
}

TEST_F(ActionsTest, MixerOnBusyBricksSwapsNothing)
{
    Lay({"gf", "sb"});
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t r = 0; r < 2; ++r)
            HoldBusy(c, r);
    field.ApplyMixer();
    EXPECT_EQ(field.GetBusyCells().GetCount(), 0);
    // The sound plays even when no brick is free to be swapped.
    EXPECT_EQ(rec.Count("SOUND_BONUS_MIX"), 1);
    EXPECT_EQ(field.GetBrickKind(0, 0), 1);
}

TEST_F(ActionsTest, SwapOfABrickThatStartedMovingIsDropped)
{
    Lay({"gf"});
    field.StartSwap(FieldPosition(0, 0), FieldPosition(1, 0));
    EXPECT_TRUE(field.IsCellBusy(0, 0));
    EXPECT_TRUE(field.IsCellBusy(1, 0));
    // The cells are marked at once but the exchange comes after a delay. A brick that became busy
    // in between cancels the swap, and both marks have to be taken off all the same.
    HoldBusy(1, 0);
    RunUpdates(300);
    EXPECT_EQ(field.GetBusyCells().GetCount(), 0);
    EXPECT_EQ(field.GetBrickKind(0, 0), 1);
    EXPECT_EQ(field.GetBrickKind(1, 0), 11);
}

TEST_F(ActionsTest, SwappedBricksRestOnTheirNewCells)
{
    Lay({"gf"});
    BrickBase* gold = field.GetBrick(0, 0);
    field.StartSwap(FieldPosition(0, 0), FieldPosition(1, 0));
    RunUpdates(300);
    EXPECT_EQ(field.GetBrick(1, 0), gold);
    // Base plus offset is where the brick comes to rest: the field's left edge at 112 plus one
    // cell, which is column 1.
    EXPECT_EQ(gold->GetBaseX() + gold->GetOffsetX(), 112 + kCell);
    EXPECT_EQ(field.GetBrickKind(0, 0), 11);
    EXPECT_EQ(field.GetBusyCells().GetCount(), 0);
}

TEST_F(ActionsTest, LightningStrikesEachFreeCellAtMostOnce)
{
    // One row: no brick falls onto a cell whose strike is still on its way.
    SeedRandom(3);
    Lay({"gggggggg"});
    field.ApplyLightning(-1, -1, false);
    const int32_t launched = field.GetBusyCells().GetCount();
    EXPECT_GT(launched, 0);
    // A cell that already has a strike on its way is not chosen again, so eight cells allow at
    // most eight strikes.
    EXPECT_LE(launched, 8);
    // Forgets the launch sounds, so that what is counted below comes from the strikes landing.
    rec.sounds.clear();
    RunUpdates(400);
    EXPECT_EQ(field.GetBusyCells().GetCount(), 0);
    EXPECT_EQ(rec.Count("SOUND_BONUS_FLUIDS_EXPLODE_CELL"), launched);
    EXPECT_EQ(rec.progress, static_cast<float>(launched));
}

TEST_F(ActionsTest, PlusBrickOnlyOnAFilledCell)
{
    Lay({"g-+", ""});
    // The order matters, since all cases share one field: an empty brick, a plus brick already
    // there, two holes, then a plain brick that is replaced, and the same cell again, now refused
    // because it holds the plus.
    const struct {
        int32_t col, row;
        bool placed;
    } cases[] = {{1, 0, false}, {2, 0, false}, {3, 0, false}, {0, 1, false}, {0, 0, true}, {0, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(field.PlacePlusBrick(c.col, c.row), c.placed) << c.col << "," << c.row;
    const BrickBase* plus = field.GetBrick(0, 0);
    EXPECT_EQ(plus->GetKind(), kBrickPlus);
    EXPECT_TRUE(plus->HasFlag(kBrickFlagWildcard));
    EXPECT_EQ(plus->GetBaseX(), 112);
    EXPECT_EQ(plus->GetBaseY(), 70);
}

TEST_F(ActionsTest, TargetMarks)
{
    Lay({"gfg", "fgf"});
    // Both positions lie just off the grid and have to be ignored; the count of three below would
    // show a stray mark.
    field.MarkCellTarget(-1, 0);
    field.MarkCellTarget(16, 11);
    field.MarkKindTargets(11);
    int32_t marked = 0;
    for (int32_t i = 0; i < kFieldSlots; ++i)
        marked += field.GetCell(i % kFieldWidth, i / kFieldWidth)->HasFlag(kCellFlagBonusTarget) ? 1 : 0;
    EXPECT_EQ(marked, 3);
    EXPECT_TRUE(field.GetCell(1, 0)->HasFlag(kCellFlagBonusTarget));
    field.ClearTargetMarks();
    EXPECT_FALSE(field.GetCell(1, 0)->HasFlag(kCellFlagBonusTarget));
}

}  // namespace

namespace {

// Both images are in the air when their bricks are replaced, so their landing finds cells whose
// contents have changed.
TEST_F(ActionsTest, FlightLandingAfterTheFieldWasRelaid)
{
    Lay({"gf"});
    field.StartSwap(FieldPosition(0, 0), FieldPosition(1, 0));
    // Until the swap is made and both images are in the air.
    for (int32_t i = 0; i < 300 && !field.GetBrick(0, 0)->IsBusy(); ++i)
        RunUpdates(1);
    // A cell is marked from the start, but the brick itself turns busy only once the exchange is
    // made.
    ASSERT_TRUE(field.GetBrick(0, 0)->IsBusy());
    // A new level replaces every brick while the images still fly.
    Lay({"ss"});
    RunUpdates(300);
    EXPECT_EQ(field.GetBusyCells().GetCount(), 0);
    // The late landing clears its marks and leaves the new supplies brick in place.
    EXPECT_EQ(field.GetBrickKind(0, 0), 19);
}

// The cell size comes from the brick image. With none loaded it is 0, and the point that is
// otherwise the first pixel of cell (0, 0) must belong to no cell.
TEST(FieldGeometry, NoCellsWithoutTheBrickImage)
{
    FieldActions field;
    int32_t col = -1, row = -1;
    EXPECT_EQ(field.GetCellWidth(), 0);
    EXPECT_FALSE(field.PointToCell(112, 70, &col, &row));
    BrickHelper::DeleteInstance();
}

}  // namespace
