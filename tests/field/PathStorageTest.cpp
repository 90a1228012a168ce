/*
 * Exercises the building of a brick chain: growing by a straight line or a shortest detour,
 * cutting back, the join rules, and what the chain reports about itself. Fields are written as
 * rows of letters and analysed by the Solver before a chain is extended over them. Chain and
 * solver are single shared instances, so the fixture deletes both after each test.
 */
#include <gtest/gtest.h>

#include <utility>

#include "field/PathStorage.h"
#include "field/Solver.h"
#include "FieldText.h"

namespace {

using Cells = std::vector<std::pair<int32_t, int32_t>>;

Cells ChainCells(const PathStorage& path)
{
    Cells out;
    for (int32_t i = 0; i < path.GetLength(); ++i)
        out.emplace_back(path.GetElement(i).col, path.GetElement(i).row);
    return out;
}

class PathStorageTest : public ::testing::Test {
protected:
    void Lay(const std::vector<std::string>& rows)
    {
        LayField(field, rows);
        Solver::GetInstance()->Analyse(field);
    }
    // The tests expect 1 when the chain grows, 0 when it is cut or left alone, and -1 when the
    // neighbouring brick does not join.
    int32_t Extend(int32_t col, int32_t row) { return path->TryExtendTo(field, col, row, field.GetBrick(col, row)); }
    void TearDown() override
    {
        PathStorage::DeleteInstance();
        Solver::DeleteInstance();
    }

    FieldBase field;
    PathStorage* path = PathStorage::GetInstance();
};

TEST_F(PathStorageTest, MovingBackOntoTheChainCutsIt)
{
    Lay({"ggggg"});
    for (int32_t c = 0; c < 5; ++c)
        EXPECT_EQ(Extend(c, 0), 1);
    EXPECT_EQ(path->GetLength(), 5);
    // Cell 1 is already in the chain, so everything after it goes and two cells stay. Going back
    // to the first cell empties the chain instead of leaving that one cell.
    EXPECT_EQ(Extend(1, 0), 0);
    EXPECT_EQ(ChainCells(*path), (Cells{{0, 0}, {1, 0}}));
    EXPECT_EQ(Extend(0, 0), 0);
    EXPECT_EQ(path->GetLength(), 0);
}

TEST_F(PathStorageTest, StraightLineToAFarCell)
{
    Lay({"", "", "", "..ggggg"});
    EXPECT_EQ(Extend(2, 3), 1);
    EXPECT_EQ(Extend(6, 3), 1);
    EXPECT_EQ(ChainCells(*path), (Cells{{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}));
    EXPECT_TRUE(path->IsLast(6, 3));
    EXPECT_TRUE(path->Contains(4, 3));
    EXPECT_EQ(path->GetDirection(), ChainDirection_Right);
}

TEST_F(PathStorageTest, ShortestDetourRoundAnUnlikeBrick)
{
    Lay({"", "", "...ggg", "..ggfgg"});
    EXPECT_EQ(Extend(2, 3), 1);
    // The f at column 4 breaks the straight line, so the chain goes over row 2: six cells are
    // added by this one call.
    EXPECT_EQ(Extend(6, 3), 1);
    EXPECT_EQ(ChainCells(*path), (Cells{{2, 3}, {3, 3}, {3, 2}, {4, 2}, {5, 2}, {5, 3}, {6, 3}}));
}

TEST_F(PathStorageTest, NoDetourLeavesTheChain)
{
    // Left and right groups are regions of their own.
    Lay({"", "", "", "gggfggg"});
    EXPECT_EQ(Extend(2, 3), 1);
    EXPECT_EQ(Extend(6, 3), 0);
    EXPECT_EQ(ChainCells(*path), (Cells{{2, 3}}));
}

TEST_F(PathStorageTest, BusyCellsBlockLineAndSearch)
{
    Lay({"", "", "..gGg", "..gGg"});
    EXPECT_EQ(Extend(2, 3), 1);
    EXPECT_EQ(Extend(4, 3), 0);
    EXPECT_EQ(path->GetLength(), 1);
    // Through free cells the search finds its way round.
    LayField(field, {"", "..ggg", "..gGg", "..gGg"});
    Solver::GetInstance()->Analyse(field);
    // The chain still holds (2, 3) from the previous field, and extending to a cell it contains
    // would cut it rather than start anew.
    path->Clear();
    EXPECT_EQ(Extend(2, 3), 1);
    EXPECT_EQ(Extend(4, 3), 1);
    EXPECT_EQ(ChainCells(*path), (Cells{{2, 3}, {2, 2}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {4, 3}}));
}

TEST_F(PathStorageTest, JoinRulesAroundThePlus)
{
    Lay({"g+fg", "-"});
    EXPECT_EQ(Extend(0, 0), 1);
    EXPECT_EQ(Extend(1, 0), 1);
    EXPECT_EQ(path->GetCategory(), ChainCategory_Gold);  // the Plus is skipped
    EXPECT_EQ(Extend(2, 0), 1);
    EXPECT_EQ(path->GetCategory(), ChainCategory_Food);
    // The run since the Plus is food, so the gold brick is refused although the chain began with
    // gold.
    EXPECT_EQ(Extend(3, 0), -1);
    EXPECT_EQ(Extend(0, 1), 0);  // the empty brick is ignored
    EXPECT_EQ(path->GetLength(), 3);
}

TEST_F(PathStorageTest, CanAppendTable)
{
    struct Case {
        const char* name;
        std::string chain;  // bricks by the letters of the field text
        char brick;
        bool expected;
    } cases[] = {
        {"same kind", "g", 'g', true},
        {"other kind", "g", 'f', false},
        {"a Plus joins anything", "gf", '+', true},
        {"anything after a Plus", "g+", 's', true},
        {"kind met before the last Plus", "g+ff", 'g', false},
        {"the kind before the Plus after it", "f+g", 'f', false},
        {"kind of the run after the Plus", "f+gg", 'g', true},
        {"all wildcards", "++", 'h', true},
        {"an empty brick never joins", "g", '-', false},
    };
    for (const Case& c : cases) {
        path->Clear();
        // Bricks are handed straight to the chain, so this needs no analysis. For g+ff the run
        // after the last Plus is f, and a further g is refused.
        LayField(field, {c.chain + c.brick});
        for (size_t i = 0; i < c.chain.size(); ++i)
            path->Append(field.GetBrick(static_cast<int32_t>(i), 0), static_cast<int32_t>(i), 0);
        EXPECT_EQ(path->CanAppend(field.GetBrick(static_cast<int32_t>(c.chain.size()), 0)), c.expected) << c.name;
    }
}

TEST_F(PathStorageTest, DirectionCategoryAndIteration)
{
    Lay({"sb", "s"});
    EXPECT_EQ(path->GetDirection(), ChainDirection_None);
    EXPECT_EQ(path->GetCategory(), ChainCategory_None);
    path->Append(field.GetBrick(0, 0), 0, 0);
    path->Append(field.GetBrick(0, 1), 0, 1);
    EXPECT_EQ(path->GetDirection(), ChainDirection_Down);
    EXPECT_EQ(path->GetCategory(), ChainCategory_Supplies);
    // Append demands no adjacency: (1, 0) touches (0, 1) only at a corner and is still added.
    path->Append(field.GetBrick(1, 0), 1, 0);
    EXPECT_EQ(path->GetCategory(), ChainCategory_Bonus);
    path->Rewind();
    int32_t col = -1, row = -1;
    EXPECT_TRUE(path->Next(&col, &row));
    EXPECT_EQ(std::make_pair(col, row), std::make_pair(0, 0));
    // Either output may be null; the position moves on all the same.
    EXPECT_TRUE(path->Next(nullptr, &row));
    EXPECT_EQ(row, 1);
    EXPECT_TRUE(path->Next(&col, nullptr));
    EXPECT_EQ(col, 1);
    EXPECT_FALSE(path->Next(&col, &row));
    EXPECT_FALSE(path->CutAfter(field.GetBrick(1, 1), true));
    // With false the call just reports that the brick is in the chain; a cut there would have left
    // two elements, not three.
    EXPECT_TRUE(path->CutAfter(field.GetBrick(0, 1), false));
    EXPECT_EQ(path->GetLength(), 3);
}

}  // namespace
