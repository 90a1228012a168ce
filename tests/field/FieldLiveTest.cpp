/*
 * Plays the live field the way a player does: a test lays rows, sends presses, moves and releases,
 * lets frames pass and reads what was earned, scored and heard from rec. The button state is also
 * kept in rec and is set before each mouse event. The field is a single shared object, deleted
 * after each test so that no chain, combo or failure carries over. The level tests at the end
 * write small level files into a folder of their own and make it the working folder.
 */
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "field/FieldLive.h"
#include "FieldPlay.h"

namespace {

using Cells = std::vector<std::pair<int32_t, int32_t>>;

// The cells run from left to right, so the first is where a drag presses and the last where it
// lets go.
Cells RowCells(int32_t row, int32_t from, int32_t count)
{
    Cells cells;
    for (int32_t c = from; c < from + count; ++c)
        cells.emplace_back(c, row);
    return cells;
}

class LiveTest : public PlayTest {
protected:
    void SetUp() override
    {
        field = FieldLive::GetInstance();
        AllowOnly({11});
    }
    void TearDown() override
    {
        // The field goes first, while the recorder and the application of the base fixture still
        // exist.
        FieldLive::DeleteInstance();
        PlayTest::TearDown();
    }
    void Lay(const std::vector<std::string>& rows)
    {
        LayPlay(*field, rows);
        // Laying a field makes sounds of its own; they are dropped so that the counts start with
        // the player's first action.
        rec.sounds.clear();
    }
    void Press(int32_t c, int32_t r)
    {
        // The event does not say which button is held, so the state has to be right before the
        // field is called.
        rec.left = true;
        field->MouseDown(PixelX(c), PixelY(r), 0);
    }
    void Release(int32_t c, int32_t r)
    {
        rec.left = false;
        field->MouseUp(PixelX(c), PixelY(r), 0);
    }
    void Move(int32_t c, int32_t r) { field->MouseMove(PixelX(c), PixelY(r)); }
    // A press on the first cell, the pointer dragged through the cells (two events in each, as a
    // real drag gives), the release on the last.
    void Drag(const Cells& cells, bool pressFirst = true)
    {
        rec.left = true;
        // Without this press the drag begins with the button already held from somewhere else.
        if (pressFirst)
            field->MouseDown(PixelX(cells[0].first), PixelY(cells[0].second), 0);
        for (const auto& [c, r] : cells) {
            field->ExtendChainTo(PixelX(c), PixelY(r));
            // Still inside the same cell, so this second event must not add the brick again.
            field->ExtendChainTo(PixelX(c) + 3, PixelY(r) + 3);
        }
        Release(cells.back().first, cells.back().second);
    }
    void Ticks(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) {
            // One tick is 10 ms. The clock moves before the field, which times its effects by it.
            TickClock();
            field->Update();
            field->UpdatePartial(1.0f);
        }
    }

    FieldLive* field = nullptr;
};

TEST_F(LiveTest, ChainScenarios)
{
    // A gold brick pays 2 here, food 3 and supplies 4. A long chain adds a multiple of its own
    // sum: six gold earn 12 and 12 x 1.5 = 18 more, seven supplies 28 and 28 x 2.0 = 56, eleven
    // gold 22 and 22 x 3.5 = 77. A wildcard counts for length and score but pays nothing, so "g+g"
    // earns 4. Bonus bricks pay nothing, so there is nothing to multiply.
    const struct {
        const char* name;
        std::string row;
        int32_t length;  // cells dragged from (0, 0)
        int32_t gold, food, supplies, score;
        const char* explodeSound;  // null: nothing explodes
        bool longChain;
    } cases[] = {
        {"too short", "gg", 2, 0, 0, 0, 0, nullptr, false},
        {"unlike brick ends the chain", "ggf", 3, 0, 0, 0, 0, nullptr, false},
        {"three gold", "ggg", 3, 6, 0, 0, 3, "SOUND_CHAIN_EXPLODE_GOLD", false},
        {"three food", "fff", 3, 0, 9, 0, 3, "SOUND_CHAIN_EXPLODE_FOOD", false},
        {"six gold: 1.5", "gggggg", 6, 12 + 18, 0, 0, 6, "SOUND_CHAIN_EXPLODE_GOLD", true},
        {"seven supplies: 2.0", "sssssss", 7, 0, 0, 28 + 56, 7, "SOUND_CHAIN_EXPLODE_SUPPL", true},
        {"eleven gold: 3.5", "ggggggggggg", 11, 22 + 77, 0, 0, 11, "SOUND_CHAIN_EXPLODE_GOLD", true},
        {"wildcard between gold", "g+g", 3, 4, 0, 0, 3, "SOUND_CHAIN_EXPLODE_GOLD", false},
        {"wildcard first", "+ggg", 4, 6, 0, 0, 4, "SOUND_CHAIN_EXPLODE_GOLD", false},
        {"bonus bricks", "bbb", 3, 0, 0, 0, 3, "SOUND_CHAIN_EXPLODE_BONUS", false},
        {"six bonus bricks earn no long-chain bonus", "bbbbbb", 6, 0, 0, 0, 6, "SOUND_CHAIN_EXPLODE_BONUS", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty recorder, bound again, so that totals do not add up over
        // the table.
        rec = PlayRecorder();
        rec.Bind();
        Lay({c.row});
        Drag(RowCells(0, 0, c.length));
        EXPECT_EQ(rec.gold, c.gold);
        EXPECT_EQ(rec.food, c.food);
        EXPECT_EQ(rec.supplies, c.supplies);
        EXPECT_EQ(rec.score, c.score);
        // The people bonus counts the same resources, long-chain bonus included.
        EXPECT_EQ(rec.peopleGold, c.gold);
        EXPECT_EQ(rec.peopleFood, c.food);
        EXPECT_EQ(rec.peopleSupplies, c.supplies);
        EXPECT_EQ(rec.Count("SOUND_EXTRA_SCORE"), c.longChain ? 1 : 0);
        EXPECT_FALSE(field->IsChainStarted());
        if (c.explodeSound) {
            EXPECT_EQ(rec.Count(c.explodeSound), 1);
            EXPECT_EQ(rec.chains, std::vector<int32_t>{c.length});
            // No frame has passed since the release, so the gaps have to be refilled within that
            // call.
            for (int32_t col = 0; col < c.length; ++col)
                EXPECT_TRUE(field->IsFilledCell(col, 0)) << "refilled " << col;
        } else {
            EXPECT_TRUE(rec.chains.empty());
            // Nothing exploded, so the first brick is still the one that was laid.
            EXPECT_EQ(field->GetBrickKind(0, 0), ParseBrickCode(c.row[0] == 'g' ? "G1" : "F1"));
        }
    }
}

TEST_F(LiveTest, BonusBricksChargeTheirButton)
{
    Lay({"bbbbbb"});
    Drag(RowCells(0, 0, 6));
    // Each brick adds one charge, but the sounds do not follow the bricks: six of them give one of
    // each.
    EXPECT_EQ(rec.charges[kBrickBonusHamer], 6);
    EXPECT_EQ(rec.Count("SOUND_BONUS_ACTIVATED"), 1);
    EXPECT_EQ(rec.Count("SOUND_BONUS_ACTIVATED_MORE"), 1);
}

TEST_F(LiveTest, SelectSoundsFollowTheLength)
{
    Lay({"gggggggggggg"});
    Drag(RowCells(0, 0, 12));
    std::vector<std::string> selects;
    // Keeps only what follows the 18 letters of the common prefix, which is the number of the
    // sound.
    for (const std::string& s : rec.sounds)
        if (s.rfind("SOUND_BLOCK_SELECT", 0) == 0)
            selects.push_back(s.substr(18));
    // Each brick is heard once although the drag sends two events per cell. From the tenth brick
    // on the last sound repeats.
    EXPECT_EQ(selects, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "10", "10"}));
}

TEST_F(LiveTest, LockedCellsShowDoubledValues)
{
    Lay({"LgD"});
    Drag(RowCells(0, 0, 3));
    // The values shown over the two locked cells are doubled, 4 instead of 2, but the gold paid is
    // still 3 x 2 = 6.
    EXPECT_EQ(rec.flyScores, (std::vector<int32_t>{4, 2, 4}));
    EXPECT_EQ(rec.gold, 6);
    // Two locks fall in this chain, yet the sound plays once.
    EXPECT_EQ(rec.Count("SOUND_EXPLODE_PUZZLED_CELL"), 1);
    EXPECT_EQ(field->GetLocksCleared(), 2);
    // The cell locked twice lost only one level, so it stays locked after its brick exploded.
    EXPECT_TRUE(field->IsLockedCell(2, 0));
}

// The pointer's first event after the press may already lie in the next cell (a quick drag, a
// pen, events the system merged): the pressed brick still leads the chain.
TEST_F(LiveTest, PointerLeavingThePressedCellAtOnceKeepsItsBrick)
{
    for (const bool drag : {true, false}) {
        SCOPED_TRACE(drag ? "drag" : "click, move, click");
        rec = PlayRecorder();
        rec.Bind();
        Lay({"gggg"});
        Press(0, 0);
        if (!drag)
            Release(0, 0);
        // In the click way of playing the pointer moves with the button up; the open chain must
        // grow all the same.
        rec.left = drag;
        field->ExtendChainTo(PixelX(1), PixelY(0));
        field->ExtendChainTo(PixelX(2), PixelY(0));
        // Two moved-to cells and the pressed one, which got no move event of its own.
        EXPECT_EQ(PathStorage::GetInstance()->GetLength(), 3);
        EXPECT_TRUE(PathStorage::GetInstance()->Contains(0, 0));
        // A chain built by clicks explodes only after a second press on its last brick; a drag
        // needs just the release.
        if (!drag)
            Press(2, 0);
        Release(2, 0);
        EXPECT_EQ(rec.score, 3);
        EXPECT_EQ(rec.gold, 6);
        EXPECT_EQ(rec.Count("SOUND_BLOCK_SELECT2"), 1);
        EXPECT_EQ(rec.Count("SOUND_BLOCK_SELECT3"), 1);
    }
}

TEST_F(LiveTest, ClickToStartClickTheLastToExplode)
{
    Lay({"ggggg"});
    Press(0, 0);
    Release(0, 0);
    // A release on the pressed brick does not end the chain: it stays open and is continued by
    // moving.
    EXPECT_TRUE(field->IsChainOpen());
    EXPECT_EQ(PathStorage::GetInstance()->GetLength(), 1);  // the pressed brick
    EXPECT_EQ(rec.Count("SOUND_BLOCK_SELECT1"), 1);
    // Passing over the pressed brick must not add it a second time.
    Move(0, 0);
    Move(1, 0);
    Move(2, 0);
    EXPECT_EQ(PathStorage::GetInstance()->GetLength(), 3);
    // A press elsewhere than on the last brick starts over.
    Press(4, 0);
    Release(4, 0);
    EXPECT_EQ(PathStorage::GetInstance()->GetLength(), 1);
    // The three bricks gathered before are given up, and the pressed one begins a new chain.
    EXPECT_TRUE(PathStorage::GetInstance()->IsLast(4, 0));
    Move(4, 0);
    Move(3, 0);
    Move(2, 0);
    Press(2, 0);
    EXPECT_EQ(rec.score, 0);  // nothing while the button is held
    Release(2, 0);
    EXPECT_EQ(rec.score, 3);
    EXPECT_EQ(rec.gold, 6);
    EXPECT_TRUE(field->IsFilledCell(0, 0));
    EXPECT_TRUE(field->IsFilledCell(1, 0));
}

TEST_F(LiveTest, RightButtonCancels)
{
    Lay({"ggggg"});
    Press(0, 0);
    Release(0, 0);
    Move(0, 0);
    Move(1, 0);
    Move(2, 0);
    // Set before the event, like the left button. The click lands on a hole, which shows that
    // cancelling does not depend on the place.
    rec.right = true;
    field->MouseDown(PixelX(2), PixelY(2), 0);
    rec.right = false;
    EXPECT_EQ(rec.deselects, 1);
    EXPECT_FALSE(field->IsChainStarted());
    EXPECT_FALSE(field->IsChainOpen());
    Press(2, 0);
    Release(2, 0);
    // This brick ended the cancelled chain. Clicking it now only starts a new one, so nothing
    // explodes.
    EXPECT_EQ(rec.score, 0);
}

TEST_F(LiveTest, DragFromOutsideTheField)
{
    Lay({"", "ggg"});
    rec.left = true;
    // This point is left of and above the field, so the press starts nothing, but the button stays
    // down.
    field->MouseDown(20, 20, 0);
    EXPECT_FALSE(field->IsChainOpen());
    // The chain starts with the first brick the held pointer enters, and all three count.
    Drag(RowCells(1, 0, 3), false);
    EXPECT_EQ(rec.score, 3);
    EXPECT_EQ(rec.gold, 6);
}

TEST_F(LiveTest, InputIgnoredOnEmptyBusyAndOutside)
{
    Lay({"g-g", "ggg"});
    // Ten seconds of waiting keep this brick busy for the whole test.
    field->GetBrick(0, 1)->StartTimedEffect(BrickEffect_Wait, 10.0f, false);
    // In order: an empty brick, the busy brick, a hole, one pixel left of the field and the first
    // pixel right of it.
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{
             {PixelX(1), PixelY(0)}, {PixelX(0), PixelY(1)}, {PixelX(5), PixelY(5)}, {111, 80}, {112 + 16 * kCell, 80}}) {
        rec.left = true;
        field->MouseDown(x, y, 0);
        rec.left = false;
        field->MouseUp(x, y, 0);
        EXPECT_FALSE(field->IsChainOpen()) << x << "," << y;
    }
    EXPECT_TRUE(rec.sounds.empty());
}

TEST_F(LiveTest, SelectedToolAppliesInPlaceOfAChain)
{
    Lay({"ggg"});
    // The selected tool reports that it has used the press, so no chain may start from it.
    rec.applyAt = true;
    Press(0, 0);
    EXPECT_FALSE(field->IsChainOpen());
    EXPECT_EQ(rec.Count("SOUND_BLOCK_SELECT1"), 0);
}

TEST_F(LiveTest, BombPreviewMarksTheBlockUnderThePointer)
{
    Lay({"ggg", "ggg", "ggg"});
    rec.bomb = true;
    Move(0, 0);
    auto marked = [&] {
        int32_t n = 0;
        for (int32_t i = 0; i < kFieldSlots; ++i)
            n += field->GetCell(i % kFieldWidth, i / kFieldWidth)->HasFlag(kCellFlagBonusTarget) ? 1 : 0;
        return n;
    };
    // In the corner only two by two cells of the block lie on the field.
    EXPECT_EQ(marked(), 4);
    Move(1, 1);
    // Nine and not more: the marks of the previous position are taken off before the new block is
    // marked.
    EXPECT_EQ(marked(), 9);
    field->MouseMove(20, 20);
    // Leaving the field takes the marks away as well.
    EXPECT_EQ(marked(), 0);
}

TEST_F(LiveTest, CombosPayOutAfterAPause)
{
    // Two chains are no combo. Three pay 10 and four pay 15, of each resource the level allows.
    const struct {
        int32_t chains;
        int32_t award;
    } cases[] = {{2, 0}, {3, 10}, {4, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chains);
        rec = PlayRecorder();
        rec.Bind();
        // Each chain has a row of its own, with holes between, so the refill of one row cannot
        // change the next chain.
        Lay({"ggg", "", "ggg", "", "ggg", "", "ggg"});
        AllowOnly({1, 11});  // gold and food allowed, supplies not
        for (int32_t i = 0; i < c.chains; ++i) {
            Drag(RowCells(2 * i, 0, 3));
            // 100 ticks are short enough to keep the combo going.
            Ticks(100);
        }
        EXPECT_EQ(rec.gold, 6 * c.chains);
        // The pause has to last more than 100 ticks and is over by 130, so the award arrives in
        // this stretch.
        Ticks(30);
        EXPECT_EQ(rec.gold, 6 * c.chains + c.award);
        EXPECT_EQ(rec.food, c.award);
        // Supplies are not allowed here, so the award leaves them out.
        EXPECT_EQ(rec.supplies, 0);
        EXPECT_EQ(rec.Count("SOUND_COMBO"), c.award > 0 ? 1 : 0);
        EXPECT_EQ(rec.combos, c.award > 0 ? std::vector<int32_t>{c.chains} : std::vector<int32_t>{});
        // The people bonus does not count the award.
        EXPECT_EQ(rec.peopleGold, 6 * c.chains);
        EXPECT_EQ(field->GetComboCount(), 0);
    }
}

TEST_F(LiveTest, PlusBrickChanceByMovesLeft)
{
    const struct {
        const char* name;
        std::vector<std::string> rows;
        float draw;
        bool placed;
    } cases[] = {
        {"no moves, below 0.7", {"ggg"}, 0.69f, true},
        {"no moves, at 0.7", {"ggg"}, 0.7f, false},
        {"one move, below 0.6", {"ggg", "", "fff"}, 0.59f, true},
        {"one move, at 0.6", {"ggg", "", "fff"}, 0.6f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec = PlayRecorder();
        rec.Bind();
        std::vector<std::string> rows = c.rows;
        // Filled up to the full height, so that the lone supplies brick lies in the last corner,
        // (15, 11), where it belongs to no possible chain.
        rows.resize(12);
        rows[11] = "...............s";
        Lay(rows);
        // Set after laying, because the field was just laid anew and the refill must be able to
        // make both kinds.
        AllowOnly({1, 11});
        // The refill makes gold, food, gold; then the plus brick's cell is (15, 11).
        rec.ints = {1, 2, 1, 15, 11};
        // The draw has to be below the limit, and 0.7 itself already fails. With one move left,
        // the three food bricks, the limit drops to 0.6.
        rec.floats = {c.draw};
        Drag(RowCells(0, 0, 3));
        EXPECT_EQ(field->GetBrickKind(15, 11), c.placed ? kBrickPlus : 19);
        EXPECT_EQ(rec.Count("SOUND_PLUS_APPEAR"), c.placed ? 1 : 0);
        // The hint about the plus brick comes only when one is really placed.
        EXPECT_EQ(rec.hints, c.placed ? 1 : 0);
    }
}

TEST_F(LiveTest, NoMovesCountdown)
{
    // No three neighbours are alike, so there is no move from the first tick on.
    Lay({"gfg"});
    std::vector<std::pair<int32_t, std::string>> heard;
    auto run = [&](int32_t from, int32_t to) {
        for (int32_t t = from; t <= to; ++t) {
            // Emptied before each single tick, so that every sound can be noted with the tick it
            // came in. The appear sound is left out, as it belongs to laying the field.
            rec.sounds.clear();
            Ticks(1);
            for (const std::string& s : rec.sounds)
                if (s != "SOUND_FIELD_APPEAR")
                    heard.emplace_back(t, s);
        }
    };
    // Runs on past the failure to show that nothing is repeated after it.
    run(1, 150);
    // The first tick reports the lack of moves and warns, the warning returns 50 ticks later, and
    // after 100 ticks the level is lost.
    EXPECT_EQ(heard, (std::vector<std::pair<int32_t, std::string>>{{1, "SOUND_NO_MOVES"},
                                                                  {1, "SOUND_MOVES_WARNING"},
                                                                  {51, "SOUND_MOVES_WARNING"},
                                                                  {101, "SOUND_LEVEL_FAILED"}}));
    EXPECT_TRUE(field->IsFailed());
}

TEST_F(LiveTest, ChargedBonusHoldsTheCountdownOff)
{
    Lay({"gfg"});
    rec.anyReady = true;
    Ticks(300);
    EXPECT_FALSE(field->IsFailed());
    // The warnings go on every 50 ticks, at 1, 51, 101, 151, 201 and 251, while the level is not
    // lost.
    EXPECT_EQ(rec.Count("SOUND_MOVES_WARNING"), 6);
    // The last charge used up: the countdown jumps to its final second.
    rec.anyReady = false;
    Ticks(100);
    // The player still gets the full last second: 100 ticks pass, and the next one fails the
    // level.
    EXPECT_FALSE(field->IsFailed());
    Ticks(1);
    EXPECT_TRUE(field->IsFailed());
    EXPECT_EQ(rec.Count("SOUND_LEVEL_FAILED"), 1);
}

TEST_F(LiveTest, MovesLeftKeepTheCounterAtZero)
{
    Lay({"ggg"});
    // Twice as long as the countdown, so it would have ended the level had it been running.
    Ticks(200);
    EXPECT_EQ(field->GetNoMovesCounter(), 0);
    EXPECT_EQ(rec.Count("SOUND_NO_MOVES"), 0);
}

TEST_F(LiveTest, BorderFlags)
{
    Lay({"gg", "g."});
    field->ComputeBorders();
    // Three playable cells around the hole at (1, 1). A playable cell gets a border on each side
    // that meets a hole or the field's edge, and a corner where two such sides meet. The hole gets
    // an inner corner where the playable cells above and to the left close around it. Holes
    // farther off get nothing.
    const struct {
        int32_t col, row;
        uint32_t flags;
    } cases[] = {
        {0, 0, kBorderTop | kBorderLeft | kCornerTopLeft},
        {1, 0, kBorderTop | kBorderRight | kBorderBottom | kCornerTopRight | kCornerBottomRight},
        {0, 1, kBorderRight | kBorderLeft | kBorderBottom | kCornerBottomLeft | kCornerBottomRight},
        {1, 1, kInnerTopLeft},
        {2, 0, 0},
        {2, 1, 0},
        {0, 2, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(field->GetCell(c.col, c.row)->GetBorderFlags(), c.flags) << c.col << "," << c.row;
}

TEST_F(LiveTest, CloseWaitsForTheDelayAndThePanels)
{
    Lay({"ggg"});
    Ticks(200);  // the appear animation is over
    int32_t runs = 0;
    struct Counter {
        int32_t* runs;
        void Run() { ++*runs; }
    } counter{&runs};
    rec.topShown = true;
    // Drops what laying the field reported, so that only the closing is seen below.
    rec.enabled.clear();
    field->SetClosed(true, MakeCallback(&counter, &Counter::Run), 0.5f);
    EXPECT_TRUE(field->IsClosed());
    Ticks(100);
    // The half second is over after 50 ticks, but a panel that is still shown holds the closing
    // back.
    EXPECT_EQ(runs, 0);
    rec.topShown = false;
    Ticks(1);
    // Once the panel is gone the very next tick completes it, with no new delay.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(rec.Count("SOUND_FIELD_DISAPPEAR"), 1);
    EXPECT_EQ(rec.enabled, std::vector<bool>{false});
    Ticks(100);
    // The callback belongs to one closing and must not run again while the field stays closed.
    EXPECT_EQ(runs, 1);

    // Closed, the field takes no input.
    Drag(RowCells(0, 0, 3));
    EXPECT_EQ(rec.score, 0);

    // Opening runs its callback at once.
    field->SetClosed(false, MakeCallback(&counter, &Counter::Run), 0.0f);
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(field->IsClosed());
}

TEST_F(LiveTest, CloseCompletesOnlyAfterTheDelay)
{
    Lay({"ggg"});
    Ticks(200);
    int32_t runs = 0;
    struct Counter {
        int32_t* runs;
        void Run() { ++*runs; }
    } counter{&runs};
    field->SetClosed(true, MakeCallback(&counter, &Counter::Run), 0.5f);
    // The delay is 50 ticks. Checking at 45 and 55 leaves five on either side for rounding.
    Ticks(45);
    EXPECT_EQ(runs, 0);
    Ticks(10);
    EXPECT_EQ(runs, 1);
}

TEST_F(LiveTest, DebugKeysOnlyWithTheSetting)
{
    Lay({"ggg"});
    // Without the setting first, since the keys that work change the brick the check looks at.
    for (bool cheat : {false, true}) {
        SCOPED_TRACE(cheat);
        rec.cheat = cheat;
        rec.gold = rec.score = 0;
        rec.debugCharges.clear();
        field->KeyDown('0');
        field->KeyDown('3');
        // P acts on the brick under the pointer, so the pointer has to be moved there before the
        // key.
        Move(1, 0);
        field->KeyDown('P');
        EXPECT_EQ(rec.gold, cheat ? 50 : 0);
        EXPECT_EQ(rec.score, cheat ? 50 : 0);
        EXPECT_EQ(rec.debugCharges, cheat ? std::vector<int>{3} : std::vector<int>{});
        EXPECT_EQ(field->GetBrickKind(1, 0), cheat ? kBrickPlus : 1);
    }
}

TEST_F(LiveTest, LockClearRatio)
{
    // No lock was laid and none was cleared; the ratio then reads 1 and not 0.
    EXPECT_EQ(field->GetLockClearRatio(), 1.0);
}

// Level files in a folder of their own, the working folder while the test runs.
class LiveLevels : public PlayTest {
protected:
    void SetUp() override
    {
        // The process number keeps test runs that go on at the same time out of each other's
        // files.
        dir = std::filesystem::temp_directory_path() / ("field_live_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "levels");
        for (int n = 1; n <= 3; ++n) {
            // Level n has n playable rows at the top and holes below, so counting the rows tells
            // which level was loaded.
            std::ofstream out(dir / "levels" / ("level00" + std::to_string(n) + ".level"), std::ios::binary);
            for (int r = 0; r < 12; ++r)
                out << std::string(16, r < n ? '1' : '0') << "\n";
        }
        saved = std::filesystem::current_path();
        // The levels folder is looked up from the working folder, so that is changed here and the
        // old one kept for later.
        std::filesystem::current_path(dir);
        app.SetIntProperty("set_total_levels", 3);
    }
    void TearDown() override
    {
        FieldLive::DeleteInstance();
        // The working folder is restored before the test's folder is removed, as a folder still in
        // use cannot be removed everywhere.
        std::filesystem::current_path(saved);
        std::filesystem::remove_all(dir);
        PlayTest::TearDown();
    }
    // Column 0 is enough, because each row of these levels is the same from end to end.
    static int32_t PlayableRows()
    {
        int32_t rows = 0;
        for (int32_t r = 0; r < kFieldHeight; ++r)
            rows += FieldLive::GetInstance()->IsPlayableCell(0, r) ? 1 : 0;
        return rows;
    }

    std::filesystem::path dir, saved;
};

TEST_F(LiveLevels, FailingTwiceSkipsTheLevel)
{
    FieldLive* field = FieldLive::GetInstance();
    // Making the field already loads the profile's level; no StartLevel was needed.
    ASSERT_EQ(PlayableRows(), 1);
    EXPECT_EQ(GetProfileLevel(), 1);
    field->StartLevel(false, true);
    EXPECT_EQ(GetProfileLevel(), 1);
    // The first failure keeps the level and is only remembered; the second in a row moves the
    // profile on and clears the memory.
    EXPECT_TRUE(field->HasFailedBefore());
    field->StartLevel(false, true);
    EXPECT_EQ(GetProfileLevel(), 2);
    EXPECT_EQ(PlayableRows(), 2);
    EXPECT_FALSE(field->HasFailedBefore());

    // A new field forgets the failure.
    field->StartLevel(false, true);
    FieldLive::DeleteInstance();
    field = FieldLive::GetInstance();
    // The failure before was known only to the deleted field, so this one counts as the first
    // again and the profile stays at 2.
    field->StartLevel(false, true);
    EXPECT_EQ(GetProfileLevel(), 2);
}

// A level that does not read is passed over to the next one that does; the profile only moves
// to a level that was read.
TEST_F(LiveLevels, AnUnreadableLevelMovesTheProfileOnlyToALevelThatReads)
{
    // Made while all levels can still be read, so the field starts from a good level 1.
    FieldLive* field = FieldLive::GetInstance();
    std::filesystem::remove(dir / "levels" / "level002.level");
    UserProfile::GetInstance()->mLevel = 2;
    field->StartLevel(false, false);
    EXPECT_EQ(GetProfileLevel(), 3);
    EXPECT_EQ(PlayableRows(), 3);

    // Now none of the three is left, and the search has nothing to stop at.
    for (int n : {1, 3})
        std::filesystem::remove(dir / "levels" / ("level00" + std::to_string(n) + ".level"));
    UserProfile::GetInstance()->mLevel = 2;
    EXPECT_FALSE(Level::GetInstance()->Load(*field, false));
    // After a failed search the profile keeps its level and is not left at the last one tried.
    EXPECT_EQ(GetProfileLevel(), 2);
}

}  // namespace
