/*
 * Moves bricks into cleared cells and creates random ones for the gaps that remain. After a chain,
 * ShiftAlongChain picks the side behind it, and FeedChain alternates ShiftRun, which pushes a
 * brick into the chain's first cell, with PullAlongChain, which carries it on to the last free
 * cell of the path. After a bonus tool, CollapseAfterBonus lets columns fall and RefillFromTop
 * fills what is left. Each step reads the grid the previous one left behind, so their order
 * matters.
 */
#include "field/FieldMovement.h"

#include "field/BrickHelper.h"
#include "field/PathStorage.h"

namespace {

constexpr float kHoldSeconds = 0.4f;
constexpr float kFadeStep = 0.12f;

float CellSize() { return static_cast<float>(BrickHelper::GetInstance()->GetCellSize()); }

}  // namespace

// The playable test comes first in these three queries and guards the cell access after it; loops
// here rely on getting false past the edge to stop.
bool FieldMovement::IsLockedCell(int32_t col, int32_t row) const
{
    return IsPlayableCell(col, row) && GetCell(col, row)->HasFlag(kCellFlagLocked1 | kCellFlagLocked2);
}

bool FieldMovement::IsEmptyCell(int32_t col, int32_t row) const
{
    return IsPlayableCell(col, row) && GetBrickKind(col, row) == kBrickEmpty;
}

bool FieldMovement::IsFilledCell(int32_t col, int32_t row) const
{
    return IsPlayableCell(col, row) && GetBrickKind(col, row) != kBrickEmpty;
}

// With (5, 2) and dc = -1, bricks in columns 4, 3 and 2 move to 5, 4 and 3, and the new brick goes
// to column 2. With no run at all, the new brick lands on (col, row) itself. The target cell
// should be empty unless holdOnly is set.
BrickBase* FieldMovement::ShiftRun(int32_t col, int32_t row, int32_t dc, int32_t dr, bool holdOnly)
{
    const PathStorage* chain = PathStorage::GetInstance();
    int32_t length = 0;
    // The run ends at a gap, the edge or a chain cell. Without the chain test, bricks already fed
    // into the path could be pulled out again.
    for (int32_t c = col + dc, r = row + dr; IsFilledCell(c, r) && !chain->Contains(c, r); c += dc, r += dr)
        ++length;

    const float size = CellSize();
    // Nearest brick first, so each one moves into the cell the one before it has just left.
    for (int32_t k = 1; k <= length; ++k) {
        const int32_t c = col + dc * k;
        const int32_t r = row + dr * k;
        BrickBase* brick = GetBrick(c, r);
        if (holdOnly) {
            brick->StartTimedEffect(BrickEffect_Wait, kHoldSeconds, false);
            continue;
        }
        if (dc != 0)
            brick->AddOffsetX(static_cast<float>(-dc) * size);
        else
            brick->AddOffsetY(static_cast<float>(-dr) * size);
        brick->StartEffect(BrickEffect_Wait, false);
        MoveBrick(c, r, c - dc, r - dr);
    }
    if (holdOnly)
        return nullptr;

    const int32_t farCol = col + dc * length;
    const int32_t farRow = row + dr * length;
    BrickBase* brick = CreateRandomBrick();
    brick->SetCell(farCol, farRow);
    SetBrick(farCol, farRow, brick);
    return brick;
}

// These names give the direction the bricks move, while the step walks away from the target:
// moving right means collecting the run on the left, hence -1.
BrickBase* FieldMovement::ShiftRunRight(int32_t col, int32_t row, bool holdOnly) { return ShiftRun(col, row, -1, 0, holdOnly); }
BrickBase* FieldMovement::ShiftRunLeft(int32_t col, int32_t row, bool holdOnly) { return ShiftRun(col, row, 1, 0, holdOnly); }
BrickBase* FieldMovement::ShiftRunUp(int32_t col, int32_t row, bool holdOnly) { return ShiftRun(col, row, 0, 1, holdOnly); }
BrickBase* FieldMovement::ShiftRunDown(int32_t col, int32_t row, bool holdOnly) { return ShiftRun(col, row, 0, -1, holdOnly); }

// Expects the brick on the chain's first cell and follows the path from element 1 while the cells
// are empty. Each step adds its own offset and wait, so the brick is animated around the corners
// instead of straight to its goal. False means it could not move, which tells FeedChain the path
// is full.
bool FieldMovement::PullAlongChain(int32_t col, int32_t row)
{
    const PathStorage* chain = PathStorage::GetInstance();
    if (!IsFilledCell(col, row) || chain->GetLength() == 0)
        return false;
    BrickBase* brick = GetBrick(col, row);
    const float size = CellSize();
    int32_t pc = col, pr = row;
    for (int32_t i = 1; i < chain->GetLength(); ++i) {
        const BrickPosition& e = chain->GetElement(i);
        if (!IsEmptyCell(e.col, e.row))
            break;
        if (e.col != pc)
            brick->AddOffsetX(static_cast<float>(e.col - pc) * size);
        if (e.row != pr)
            brick->AddOffsetY(static_cast<float>(e.row - pr) * size);
        brick->StartEffect(BrickEffect_Wait, false);
        pc = e.col;
        pr = e.row;
    }
    MoveBrick(col, row, pc, pr);
    return pc != col || pr != row;
}

void FieldMovement::FeedChain(int32_t dc, int32_t dr)
{
    const PathStorage* chain = PathStorage::GetInstance();
    if (chain->GetLength() == 0)
        return;
    const int32_t c = chain->GetElement(0).col;
    const int32_t r = chain->GetElement(0).row;
    // A first pass only makes the waiting run hold for a moment, before any brick moves.
    ShiftRun(c, r, dc, dr, true);
    // Every pull fills one more cell of the chain, so the chain's length bounds the loop.
    for (int32_t i = 1; i <= kFieldSlots; ++i) {
        // For a chain of three, the first brick goes to element 2, the second to element 1, and
        // the third stays on element 0 and ends the loop. The new bricks fade in one after
        // another, after 0.52 s, 0.64 s and so on.
        BrickBase* brick = ShiftRun(c, r, dc, dr, false);
        brick->StartEffect(BrickEffect_HideNow, false);
        brick->StartTimedEffect(BrickEffect_Wait, kHoldSeconds + kFadeStep * static_cast<float>(i), false);
        brick->StartEffect(BrickEffect_FadeIn, false);
        if (!PullAlongChain(c, r))
            break;
    }
}

void FieldMovement::FeedChainFromLeft() { FeedChain(-1, 0); }
void FieldMovement::FeedChainFromRight() { FeedChain(1, 0); }
void FieldMovement::FeedChainFromBelow() { FeedChain(0, 1); }
void FieldMovement::FeedChainFromAbove() { FeedChain(0, -1); }

// Feeds from the side opposite to the chain's direction, so the line behind the chain moves up.
// Rows grow downward, which is why below is dr = 1.
void FieldMovement::ShiftAlongChain()
{
    switch (PathStorage::GetInstance()->GetDirection()) {
    case ChainDirection_Right: FeedChainFromLeft(); break;
    case ChainDirection_Left: FeedChainFromRight(); break;
    case ChainDirection_Up: FeedChainFromBelow(); break;
    case ChainDirection_Down: FeedChainFromAbove(); break;
    default: break;
    }
}

// Falls to the last empty cell in a row of them: from row 2 with 3 and 4 empty it lands in 4, with
// an offset of two cells. The edge or a cell that is not playable stops it.
bool FieldMovement::DropBrick(int32_t col, int32_t row)
{
    int32_t target = row;
    while (IsEmptyCell(col, target + 1))
        ++target;
    if (target == row)
        return false;
    BrickBase* brick = GetBrick(col, row);
    MoveBrick(col, row, col, target);
    brick->AddOffsetY(CellSize() * static_cast<float>(target - row));
    return true;
}

// order staggers the fade-in, so bricks for the same gap appear one by one.
void FieldMovement::SpawnFallingBrick(int32_t col, int32_t row, int32_t order)
{
    BrickBase* brick = CreateRandomBrick();
    brick->SetCell(col, row);
    SetBrick(col, row, brick);
    brick->StartEffect(BrickEffect_HideNow, false);
    brick->StartTimedEffect(BrickEffect_Wait, static_cast<float>(order) * kFadeStep + kHoldSeconds, false);
    brick->StartEffect(BrickEffect_FadeIn, false);
    if (IsEmptyCell(col, row + 1))
        DropBrick(col, row);
}

// Each new brick drops as deep as it can, so a gap fills from the bottom and the loop ends when
// the spawn cell itself stays filled. Three free cells take three bricks, landing in rows 2, 1 and
// 0.
void FieldMovement::RefillFromTop()
{
    for (int32_t col = 0; col < kFieldWidth; ++col)
        for (int32_t order = 1; IsEmptyCell(col, 0); ++order)
            SpawnFallingBrick(col, 0, order);
    for (int32_t row = 0; row < kFieldHeight; ++row) {
        for (int32_t col = 0; col < kFieldWidth; ++col) {
            // Bricks from the top cannot reach gaps beneath a cell that is not playable, so those
            // are filled from directly under it.
            if (IsPlayableCell(col, row) && !IsEmptyCell(col, row))
                continue;
            for (int32_t order = 1; IsEmptyCell(col, row + 1); ++order)
                SpawnFallingBrick(col, row + 1, order);
        }
    }
}

// Goes from the bottom row up, so the bricks below have already settled when one falls; from the
// top down, a brick would stop on one that is itself about to drop.
void FieldMovement::CollapseAfterBonus()
{
    for (int32_t row = kFieldHeight - 1; row >= 0; --row) {
        for (int32_t col = 0; col < kFieldWidth; ++col) {
            if (GetBrickKind(col, row) == kBrickEmpty || !IsEmptyCell(col, row + 1))
                continue;
            BrickBase* brick = GetBrick(col, row);
            if (brick->IsBusy())
                brick->StartEffect(BrickEffect_Wait, false);
            else
                brick->StartTimedEffect(BrickEffect_Wait, kHoldSeconds, false);
            DropBrick(col, row);
        }
    }
    RefillFromTop();
}
