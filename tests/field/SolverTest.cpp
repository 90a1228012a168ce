/*
 * Checks how the Solver labels regions of bricks, counts the moves in a field and pulses a hint
 * after a stretch of idle ticks. Fields are given as text, and the labels are read back as text
 * for comparison. An analysis has to come before labels or hints are asked for. The solver is one
 * shared instance, which each test deletes at its end so that labels and idle time do not carry
 * over.
 */
#include <gtest/gtest.h>

#include "field/FieldShell.h"
#include "field/Solver.h"
#include "FieldText.h"

namespace {

// The region map as text rows of digits (labels above 9 as letters), '.' for 0.
std::vector<std::string> RegionRows(const Solver& solver, int32_t rows)
{
    std::vector<std::string> out;
    for (int32_t r = 0; r < rows; ++r) {
        std::string line;
        for (int32_t c = 0; c < kFieldWidth; ++c) {
            const int label = solver.GetRegion(c, r);
            line += label == 0 ? '.' : label < 10 ? static_cast<char>('0' + label) : static_cast<char>('a' + label - 10);
        }
        out.push_back(line);
    }
    return out;
}

// Rows in regions are full width, unlike those in field, and their number decides how many rows
// are compared.
struct SolverCase {
    const char* name;
    std::vector<std::string> field;
    int32_t moves;
    std::vector<std::string> regions;
};

TEST(Solver, RegionsAndMoveCounts)
{
    const SolverCase cases[] = {
        {"two like bricks make no move", {"gg"}, 0, {"................"}},
        {"three in an L make one region", {"gg", "g"}, 1, {"11..............", "1..............."}},
        {"groups labelled by column, then row",
         {"ff..g", "f...g", "....g"},
         2,
         {"11..2...........", "1...2...........", "....2..........."}},
        {"a straight four is one region", {"gggg"}, 1, {"1111............"}},
        {"holes split a line", {"gg.g"}, 0, {"................"}},
        {"a Plus between unlike bricks is one move", {"g+f"}, 1, {"111............."}},
        // Like bricks do not fit a given Plus, so g+g is no region: the Plus makes the move itself.
        {"a Plus between like bricks is a move of its own", {"g+g"}, 1, {"111............."}},
        // A Plus painted into a region makes no move, but still marks its unpainted neighbours.
        {"a Plus beside a region joins it", {"ggg", "+f"}, 1, {"111.............", "11.............."}},
        {"a lone Plus with one neighbour makes no move", {"+g"}, 0, {".1.............."}},
        {"bricks of different kinds make nothing", {"ghi", "hig"}, 0, {"................", "................"}},
        {"a T shape is one region", {"ggg", ".g.", ".f."}, 1,
         {"111.............", ".1..............", "................"}},
    };
    for (const SolverCase& c : cases) {
        FieldBase field;
        LayField(field, c.field);
        Solver* solver = Solver::GetInstance();
        // The same solver serves all cases, so each analysis also has to wipe the labels of the
        // one before.
        EXPECT_EQ(solver->Analyse(field), c.moves) << c.name;
        EXPECT_EQ(solver->GetMoveCount(), c.moves) << c.name;
        EXPECT_EQ(RegionRows(*solver, static_cast<int32_t>(c.regions.size())), c.regions) << c.name;
    }
    Solver::DeleteInstance();
}

TEST(Solver, EmptyAndFullFields)
{
    FieldBase empty;
    EXPECT_EQ(Solver::GetInstance()->Analyse(empty), 0);

    FieldBase full;
    std::vector<std::string> rows(kFieldHeight, std::string(kFieldWidth, 'g'));
    LayField(full, rows);
    EXPECT_EQ(Solver::GetInstance()->Analyse(full), 1);
    for (int32_t i = 0; i < kFieldSlots; ++i)
        EXPECT_EQ(Solver::GetInstance()->GetRegion(i % kFieldWidth, i / kFieldWidth), 1);
    Solver::DeleteInstance();
}

int32_t gLastLo = 0, gLastHi = 0;
// Takes the place of the random source: it records the range asked for and returns its top, so the
// hint falls on region 2, column 4 of the field below.
int32_t PickHighest(int32_t lo, int32_t hi)
{
    gLastLo = lo;
    gLastHi = hi;
    return hi;
}

TEST(Solver, HintPulsesOneRegionOn601stTickAndEvery1201After)
{
    FieldBase field;
    LayField(field, {"ff..g", "f...g", "....g"});
    gFieldShell.randomInt = PickHighest;
    Solver* solver = Solver::GetInstance();
    solver->Analyse(field);
    RecordingCell* hinted = CellAt(field, 4, 0);
    RecordingCell* other = CellAt(field, 0, 0);
    int32_t firstHint = 0, secondHint = 0;
    for (int32_t tick = 1; tick <= 601 + 1201 && !secondHint; ++tick) {
        const size_t before = hinted->effects.size();
        solver->TickHint(field);
        // The conditional picks the variable to write: the first hint's tick goes to firstHint,
        // the next to secondHint, which ends the loop.
        if (hinted->effects.size() > before)
            (firstHint ? secondHint : firstHint) = tick;
    }
    EXPECT_EQ(firstHint, 601);
    EXPECT_EQ(secondHint, 601 + 1201);
    EXPECT_EQ(gLastLo, 1);
    EXPECT_EQ(gLastHi, 2);
    EXPECT_EQ(hinted->effects, (std::vector<int>{CellEffect_Pulse, CellEffect_Pulse}));
    // Two hints give two pulses on the region's top and bottom cells, and none on the cell checked
    // in region 1.
    EXPECT_EQ(CellAt(field, 4, 2)->effects.size(), 2u);
    EXPECT_TRUE(other->effects.empty());

    // Any analysis restarts the idle time.
    solver->Analyse(field);
    EXPECT_EQ(solver->GetHintTicks(), 0);
    // The shell is global and outlives this test, so the replaced function is taken out again.
    gFieldShell.randomInt = nullptr;
    Solver::DeleteInstance();
}

TEST(Solver, NoHintWithoutMoves)
{
    FieldBase field;
    LayField(field, {"gf"});
    Solver* solver = Solver::GetInstance();
    solver->Analyse(field);
    // Asked for directly, without the idle wait, so the missing move is what holds the hint back.
    solver->ShowHint(field);
    EXPECT_TRUE(CellAt(field, 0, 0)->effects.empty());
    Solver::DeleteInstance();
}

}  // namespace
