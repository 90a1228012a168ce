/*
 * Checks how FieldMovement moves bricks and fills the gaps, on small fields written as text. A
 * test first limits the kinds for new bricks with AllowOnly, then lays the rows, stores a chain in
 * the shared PathStorage where one is needed, and makes a single movement call. The result is read
 * back through Row as text, through saved brick pointers, and through the pixel offsets that lead
 * a brick to its new slot. Laid bricks are mostly gold 1 and new ones food 1, so the text shows
 * which bricks moved and which were created.
 */
#include <utility>

#include "field/FieldMovement.h"
#include "field/Bricks.h"
#include "FieldPlay.h"

namespace {

using Cells = std::vector<std::pair<int32_t, int32_t>>;

class MovementTest : public PlayTest {
protected:
    // Clearing the path matters when one test lays several fields: PathStorage is a singleton, and
    // the chain of the previous case would otherwise be continued by the next one.
    void Lay(const std::vector<std::string>& rows)
    {
        LayPlay(field, rows);
        PathStorage::GetInstance()->Clear();
    }
    // The order of the cells counts. The first is where bricks are fed in, and the step from the
    // first to the second gives the direction. Call it after Lay, since it stores pointers to the
    // bricks that are in the field at that moment.
    void Chain(const Cells& cells)
    {
        for (const auto& [c, r] : cells)
            PathStorage::GetInstance()->Append(field.GetBrick(c, r), c, r);
    }
    // Every brick's base pixel plus its target offset is the top-left pixel of the slot holding it.
    void ExpectBricksRestOnTheirSlots()
    {
        // A brick laid at row 1 that drops to row 3 keeps its base y of 110 and gets an offset of
        // 80: 110 + 80 = 190 = 70 + 3 * 40. A wrong offset would let the brick come to rest beside
        // the slot that holds it.
        for (int32_t row = 0; row < kFieldHeight; ++row) {
            for (int32_t col = 0; col < kFieldWidth; ++col) {
                const BrickBase* b = field.GetBrick(col, row);
                if (b->GetKind() == kBrickEmpty)
                    continue;
                EXPECT_EQ(b->GetBaseX() + b->GetOffsetX(), 112 + col * kCell) << col << "," << row;
                EXPECT_EQ(b->GetBaseY() + b->GetOffsetY(), 70 + row * kCell) << col << "," << row;
            }
        }
    }
    // The update tick on which the brick's fade-in starts, within `limit` ticks.
    int32_t FadeStartTick(BrickBase* brick, int32_t limit)
    {
        auto* gfx = dynamic_cast<BrickLiveGfx*>(brick);
        // The result is -1 both for a brick that isn't a BrickLiveGfx and for one still invisible
        // after `limit` ticks. Real ticks start at 1, so a lower bound check fails on it.
        if (!gfx)
            return -1;
        for (int32_t tick = 1; tick <= limit; ++tick) {
            TickClock();
            // Only this brick is updated; the rest of the field stands still while the clock runs.
            brick->UpdatePartial(1.0f);
            if (gfx->GetAlpha() > 0.0f)
                return tick;
        }
        return -1;
    }
    std::string Row(int32_t row) const
    {
        std::string text;
        for (int32_t col = 0; col < kFieldWidth; ++col) {
            const int kind = field.GetBrickKind(col, row);
            // The hole test comes first because a hole holds an empty brick too and would
            // otherwise read as '-'. Any kind other than empty and gold 1 becomes 'n', so a new
            // brick shows up only if gold 1 is not among the allowed kinds.
            text += field.GetCellKind(col, row) == kCellHole ? '.' : kind == kBrickEmpty ? '-' : kind == 1 ? 'g' : 'n';
        }
        return text;
    }

    FieldMovement field;
};

TEST_F(MovementTest, ChainFedByTheLineBehindItsFirstCell)
{
    AllowOnly({11});
    Lay({"", "", "", "", "ggggg---"});
    BrickBase* line[5];
    // Kinds alone can't tell one gold brick from another, so the pointers are kept to prove that
    // the same objects moved and kept their order.
    for (int32_t c = 0; c < 5; ++c)
        line[c] = field.GetBrick(c, 4);
    Chain({{5, 4}, {6, 4}, {7, 4}});
    field.ShiftAlongChain();

    // The nearest brick travels farthest.
    for (int32_t c = 0; c < 5; ++c)
        EXPECT_EQ(field.GetBrick(c + 3, 4), line[c]) << c;
    // Three chain cells shift the line by three: columns 0 to 4 go to 3 to 7, and columns 0 to 2
    // are left for new bricks.
    EXPECT_EQ(Row(4), "nnnggggg........");
    ExpectBricksRestOnTheirSlots();
    // New bricks fade in one after another, 0.52 s, 0.64 s and 0.76 s after the chain went.
    const int32_t expected[3] = {52, 64, 76};
    // The new brick next to the old ones, in column 2, appears first, then columns 1 and 0. At
    // 0.01 s a tick, 0.52 s is tick 52, and one tick more is accepted for rounding.
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t tick = FadeStartTick(field.GetBrick(2 - i, 4), 200);
        EXPECT_GE(tick, expected[i]) << i;
        EXPECT_LE(tick, expected[i] + 1) << i;
        // The clock and the fixture's counter go back to 0 together, so the next brick's delay is
        // also counted from the start of the move and not from the tick where the last one
        // appeared.
        vrimTimer::GetInstance()->Tick(0, 0.0);
        updates = 0;
    }
}

TEST_F(MovementTest, FeedDirectionsAndLineEnds)
{
    // In the first case the chain runs left from column 5 to 3, so the bricks at columns 6 and 7
    // move to 3 and 4, and columns 5 to 7 get new ones. The gold at columns 0 to 2 lies beyond the
    // chain's end and stays.
    const struct {
        const char* name;
        std::vector<std::string> rows;
        Cells chain;
        std::vector<std::string> after;
    } cases[] = {
        {"fed from the right", {"", "ggg---gg"}, {{5, 1}, {4, 1}, {3, 1}}, {"", "gggggnnn"}},
        {"fed from below", {"-", "-", "g", "g", "g"}, {{0, 1}, {0, 0}}, {"g", "g", "g", "n", "n"}},
        {"fed from above", {"g", "g", "-", "-", "-"}, {{0, 2}, {0, 3}, {0, 4}}, {"n", "n", "n", "g", "g"}},
        // On the edge the first cell itself takes every new brick.
        {"first cell on the edge", {"", "", "---gg"}, {{0, 2}, {1, 2}, {2, 2}}, {"", "", "nnngg"}},
        // A hole cuts the line: new bricks enter next to it.
        {"line cut by a hole", {"", "gg.gg---g"}, {{5, 1}, {6, 1}, {7, 1}}, {"", "gg.nnnggg"}},
        // A single-cell chain has no direction and moves nothing.
        {"no direction", {"", "gg-g"}, {{2, 1}}, {"", "gg-g"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AllowOnly({11});
        Lay(c.rows);
        Chain(c.chain);
        field.ShiftAlongChain();
        for (int32_t row = 0; row < static_cast<int32_t>(c.after.size()); ++row) {
            std::string want = c.after[row];
            // Row returns the full width, so the short expected text is padded with holes. Rows
            // beyond those in `after` are not compared.
            want.resize(kFieldWidth, '.');
            EXPECT_EQ(Row(row), want) << "row " << row;
        }
        ExpectBricksRestOnTheirSlots();
    }
}

TEST_F(MovementTest, ChainAroundACornerIsFilledAlongItsPath)
{
    AllowOnly({11});
    // The chain goes right, then down; the line on its left feeds it.
    Lay({"", "gg--", "...-"});
    BrickBase* nearest = field.GetBrick(1, 1);
    BrickBase* farther = field.GetBrick(0, 1);
    // The path has five cells: columns 0 to 3 of row 1, then column 3 of row 2. Each brick
    // advances three cells along it, so the nearest goes from the second cell to the fifth, round
    // the corner, and the farther one from the first to the fourth.
    Chain({{2, 1}, {3, 1}, {3, 2}});
    field.ShiftAlongChain();
    EXPECT_EQ(field.GetBrick(3, 2), nearest);
    EXPECT_EQ(field.GetBrick(3, 1), farther);
    EXPECT_EQ(Row(1), "nnng" + std::string(12, '.'));
    ExpectBricksRestOnTheirSlots();
}

TEST_F(MovementTest, GravityAndRefillFromTheTop)
{
    AllowOnly({11});
    // Column 0: a brick over two empty cells. Column 1: a hole at row 1 with empty cells under it.
    // Column 2: a brick that must not fall through a hole.
    Lay({"gg-", "g.g", "--.", "---"});
    BrickBase* high = field.GetBrick(0, 1);
    BrickBase* overHole = field.GetBrick(2, 1);
    field.CollapseAfterBonus();
    EXPECT_EQ(field.GetBrick(0, 3), high);
    EXPECT_EQ(high->GetOffsetY(), 2.0f * kCell);
    EXPECT_EQ(field.GetBrick(2, 1), overHole);
    // Both bricks of column 0 drop two rows and leave rows 0 and 1 to new ones. In column 1 the
    // gold stays above the hole, yet the cells below the hole are filled as well.
    EXPECT_EQ(Row(0), "ngn" + std::string(13, '.'));
    EXPECT_EQ(Row(1), "n.g" + std::string(13, '.'));
    EXPECT_EQ(Row(2), "gn." + std::string(13, '.'));
    EXPECT_EQ(Row(3), "gnn" + std::string(13, '.'));
    ExpectBricksRestOnTheirSlots();
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t col = 0; col < 3; ++col)
            EXPECT_FALSE(field.IsEmptyCell(col, row)) << col << "," << row;
}

TEST_F(MovementTest, RefillWithASeededRandomIsRepeatable)
{
    // This has to replace the recorder's scripted function, which would return the low end each
    // time and make any seed give the same result.
    gFieldShell.randomInt = nullptr;  // the game's own generator
    const std::vector<std::string> rows = {"----", "-..-", "----", "----"};
    auto refill = [&](uint32_t seed) {
        AllowOnly({1, 11, 19});
        // Seeding on each run, right before the field is laid, makes both runs start from the same
        // generator state.
        SeedRandom(seed);
        Lay(rows);
        field.RefillFromTop();
        std::vector<int> kinds;
        for (int32_t i = 0; i < kFieldSlots; ++i)
            kinds.push_back(field.GetBrickKind(i % kFieldWidth, i / kFieldWidth));
        return kinds;
    };
    const std::vector<int> first = refill(1234);
    EXPECT_EQ(refill(1234), first);
    for (int32_t row = 0; row < 4; ++row) {
        for (int32_t col = 0; col < 4; ++col) {
            const int kind = first[static_cast<size_t>(row * kFieldWidth + col)];
            // Holes are part of the compared list but have no kind to check here.
            if (field.IsPlayableCell(col, row)) {
                EXPECT_TRUE(kind == 1 || kind == 11 || kind == 19) << col << "," << row;
            }
        }
    }
    // Fourteen playable cells with three kinds allow 3^14, about 4.8 million, layouts. Equal lists
    // would suggest that the seed has no effect.
    EXPECT_NE(refill(99), first);
}

TEST_F(MovementTest, CellTestsOutsideTheGrid)
{
    // A locked cell still counts as playable and filled. Column 3 is a hole inside the grid, while
    // -1, column 16 and row 12 are just past its edges; there the four tests must answer false
    // rather than read a neighbouring slot.
    Lay({"gL-"});
    const struct {
        int32_t col, row;
        bool playable, locked, empty, filled;
    } cases[] = {
        {0, 0, true, false, false, true}, {1, 0, true, true, false, true}, {2, 0, true, false, true, false},
        {3, 0, false, false, false, false}, {-1, 0, false, false, false, false}, {0, -1, false, false, false, false},
        {16, 0, false, false, false, false}, {0, 12, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(field.IsPlayableCell(c.col, c.row), c.playable) << c.col << "," << c.row;
        EXPECT_EQ(field.IsLockedCell(c.col, c.row), c.locked) << c.col << "," << c.row;
        EXPECT_EQ(field.IsEmptyCell(c.col, c.row), c.empty) << c.col << "," << c.row;
        EXPECT_EQ(field.IsFilledCell(c.col, c.row), c.filled) << c.col << "," << c.row;
    }
}

}  // namespace
