/*
 * Carries out the actions on cells: explosions with their lock and progress bookkeeping, and the
 * bonuses built on them. Bomb, hammer and destroy explode their cells at once and then collapse
 * the field, while swaps and lightning strikes finish later through callbacks handed to effects.
 * Until then the cells concerned stand in mBusyCells, which keeps explosions and random picks off
 * them. A mark set by StartSwap is removed in FinishSwap or OnBrickLanded, one set by
 * ApplyLightning in StrikeCell.
 */
#include "field/FieldActions.h"

#include "field/FieldShell.h"
#include "field/Level.h"
#include "field/Solver.h"
#include "game/Callback.h"

namespace {
bool InGrid(int32_t col, int32_t row) { return col >= 0 && col < kFieldWidth && row >= 0 && row < kFieldHeight; }
}  // namespace

bool FieldActions::IsCellBusy(int32_t col, int32_t row) const
{
    return mBusyCells.Contains(col, row) || GetBrick(col, row)->IsBusy();
}

// Returns false and changes nothing for a place outside the grid, a busy cell, or an empty or busy
// brick. The grid test comes first because GetBrick indexes the slots unchecked. A locked cell
// loses its brick too, but one explosion clears one lock flag: with both set, kCellFlagLocked2
// goes and kCellFlagLocked1 stays for the next.
bool FieldActions::ExplodeCell(int32_t col, int32_t row)
{
    if (!InGrid(col, row) || mBusyCells.Contains(col, row) || GetBrickKind(col, row) == kBrickEmpty ||
        GetBrick(col, row)->IsBusy())
        return false;
    CellBase* cell = GetCell(col, row);
    const bool locked2 = cell->HasFlag(kCellFlagLocked2);
    const bool locked1 = cell->HasFlag(kCellFlagLocked1);
    if (locked1 || locked2)
        ++mLocksCleared;

    const Level* level = Level::GetInstance();
    float value = 0.0f;
    if (locked2)
        value = level->GetLockedTwiceCellValue();
    else if (locked1)
        value = level->GetLockedOnceCellValue();
    else if (IsPlayableCell(col, row))
        value = level->GetSimpleCellValue();
    if (gFieldShell.timerAddProgress)
        gFieldShell.timerAddProgress(value);
    ShowProgressFly(col, row, value);

    // The effect takes its image from the brick still in the slot, so it must start before
    // SetBrickKind deletes that brick.
    ShowBrickExplosion(col, row);
    SetBrickKind(col, row, kBrickEmpty);
    if (locked2) {
        ShowLockBreak(1, col, row);
        cell->ClearFlag(kCellFlagLocked2);
    } else if (locked1) {
        ShowLockBreak(0, col, row);
        cell->ClearFlag(kCellFlagLocked1);
    }
    return true;
}

bool FieldActions::PlacePlusBrick(int32_t col, int32_t row)
{
    if (!IsFilledCell(col, row) || GetBrickKind(col, row) == kBrickPlus)
        return false;
    SetBrickKind(col, row, kBrickPlus)->SetCell(col, row);
    ShowBonusLive(col, row);
    return true;
}

// Guesses at most kFieldSlots / 2 times, 96 on the 16 x 12 grid, so it can miss a free cell on a
// crowded field. On false the outputs stay unwritten. Empty bricks are not filtered out.
bool FieldActions::PickRandomFreeCell(int32_t* col, int32_t* row) const
{
    for (int32_t attempt = 0; attempt < kFieldSlots / 2; ++attempt) {
        const int32_t c = FieldRandomBelow(kFieldWidth);
        const int32_t r = FieldRandomBelow(kFieldHeight);
        if (IsPlayableCell(c, r) && !GetBrick(c, r)->IsBusy() && !mBusyCells.Contains(c, r)) {
            *col = c;
            *row = r;
            return true;
        }
    }
    return false;
}

void FieldActions::MarkCellTarget(int32_t col, int32_t row)
{
    if (InGrid(col, row))
        GetCell(col, row)->SetFlag(kCellFlagBonusTarget);
}

void FieldActions::MarkKindTargets(int kind)
{
    for (int32_t row = 0; row < kFieldHeight; ++row)
        for (int32_t col = 0; col < kFieldWidth; ++col)
            if (GetBrickKind(col, row) == kind)
                GetCell(col, row)->SetFlag(kCellFlagBonusTarget);
}

void FieldActions::ClearTargetMarks()
{
    for (int32_t row = 0; row < kFieldHeight; ++row)
        for (int32_t col = 0; col < kFieldWidth; ++col)
            GetCell(col, row)->ClearFlag(kCellFlagBonusTarget);
}

void FieldActions::ApplyBomb(int32_t col, int32_t row)
{
    static const int32_t kSteps[9][2] = {{0, 0}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    // Steps off the grid need no check here, since ExplodeCell turns them down: a bomb at 0, 0
    // reaches four cells.
    for (const auto& step : kSteps)
        ExplodeCell(col + step[0], row + step[1]);
    CollapseAfterBonus();
    PlaySound("SOUND_BONUS_BOMB");
}

void FieldActions::ApplyHammer(int32_t col, int32_t row)
{
    static const int32_t kSteps[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& step : kSteps)
        ExplodeCell(col + step[0], row + step[1]);
    CollapseAfterBonus();
    PlaySound("SOUND_BONUS_HAMER");
}

void FieldActions::ApplyDestroy(int kind)
{
    for (int32_t col = 0; col < kFieldWidth; ++col)
        for (int32_t row = 0; row < kFieldHeight; ++row)
            if (GetBrickKind(col, row) == kind)
                ExplodeCell(col, row);
    // Collapsing waits for the end of the scan; bricks moving during it could be skipped or met
    // twice.
    CollapseAfterBonus();
    PlaySound("SOUND_BONUS_DESTROY");
}

void FieldActions::ApplyMixer()
{
    constexpr int32_t kAttempts = 20;
    // Both loops spend the same budget of 20: each round costs one, and so does each failed or
    // repeated pick of b. If every first pick succeeds, 20 swaps start, on 40 different cells,
    // because StartSwap marks its pair busy before the next pick.
    int32_t n = 0;
    while (n < kAttempts) {
        FieldPosition a, b;
        const bool foundA = PickRandomFreeCell(&a.col, &a.row);
        bool foundB = false;
        while (n < kAttempts) {
            foundB = PickRandomFreeCell(&b.col, &b.row);
            if (foundB && !(b == a))
                break;
            ++n;
        }
        // The inner loop can also end with the budget spent and b equal to a, so the pair is
        // tested again.
        if (foundA && foundB && !(a == b))
            StartSwap(a, b);
        ++n;
    }
    PlaySound("SOUND_BONUS_MIX");
}

void FieldActions::StartSwap(FieldPosition a, FieldPosition b)
{
    ShowSwapStart(a, b, MakeCallback(this, &FieldActions::FinishSwap, a, b));
    mBusyCells.AddUnique(a.col, a.row);
    mBusyCells.AddUnique(b.col, b.row);
}

void FieldActions::FinishSwap(FieldPosition a, FieldPosition b)
{
    // A brick that became busy during the delay cancels the swap, and both marks must go or the
    // cells would stay blocked.
    if (GetBrick(a.col, a.row)->IsBusy() || GetBrick(b.col, b.row)->IsBusy()) {
        mBusyCells.Remove(a.col, a.row);
        mBusyCells.Remove(b.col, b.row);
        return;
    }
    SwapBricks(a.col, a.row, b.col, b.row);
    GetBrick(a.col, a.row)->StartEffect(BrickEffect_Wait, false);
    GetBrick(b.col, b.row)->StartEffect(BrickEffect_Wait, false);
    // After the swap the brick on a is the one from b, hence the crossed arguments. The busy marks
    // stay until each brick lands.
    FlySwappedBrick(a, b);
    FlySwappedBrick(b, a);
}

// The brick now on `to` came from `from`: it rests on its new cell at once, hidden while its image
// flies there.
void FieldActions::FlySwappedBrick(FieldPosition to, FieldPosition from)
{
    BrickBase* brick = GetBrick(to.col, to.row);
    brick->StartEffect(BrickEffect_HideNow, false);
    // SwapBricks exchanges pointers and leaves the offsets alone, so the shift is added here: from
    // column 3 to column 5 it is two cell widths.
    brick->MoveOffsetXTo(brick->GetOffsetX() + static_cast<float>((to.col - from.col) * mCellWidth), false);
    brick->MoveOffsetYTo(brick->GetOffsetY() + static_cast<float>((to.row - from.row) * mCellHeight), false);
    baseCallback* landed = MakeCallback(this, &FieldActions::OnBrickLanded, BrickPosition(brick, to.col, to.row));
    FlyBrick(brick->GetKind(), from.col, from.row, to.col, to.row, landed);
}

void FieldActions::OnBrickLanded(BrickPosition landed)
{
    mBusyCells.Remove(landed.col, landed.row);
    // The grid may have been refilled under the flight: show the brick only while the field holds it.
    for (int32_t i = 0; i < kFieldSlots; ++i) {
        // The brick may have been deleted meanwhile, so its pointer is compared with the slots and
        // used only after a match.
        if (GetBrick(i % kFieldWidth, i / kFieldWidth) == landed.brick) {
            landed.brick->StartEffect(BrickEffect_ShowNow, false);
            break;
        }
    }
    Solver::GetInstance()->Analyse(*this);
}

void FieldActions::ApplyLightning(int32_t col, int32_t row, bool last)
{
    constexpr int32_t kStrikes = 25;
    // Each random pick calls back with a valid place, so the recursion goes one level deep. The
    // mark set by each strike keeps later picks off its cell.
    if (col < 0 || row < 0) {
        for (int32_t i = 0; i < kStrikes; ++i) {
            int32_t c = 0, r = 0;
            if (PickRandomFreeCell(&c, &r))
                ApplyLightning(c, r, i == kStrikes - 1);
        }
        return;
    }
    const FieldPosition cell(col, row);
    LaunchStrike(col, row, MakeCallback(this, &FieldActions::StrikeCell, cell, last));
    mBusyCells.AddUnique(col, row);
}

void FieldActions::StrikeCell(FieldPosition cell, bool last)
{
    // The mark must go first, because ExplodeCell refuses a cell listed in mBusyCells.
    mBusyCells.Remove(cell.col, cell.row);
    if (!ExplodeCell(cell.col, cell.row))
        return;
    CollapseAfterBonus();
    PlaySound("SOUND_BONUS_FLUIDS_EXPLODE_CELL");
    if (last)
        Solver::GetInstance()->Analyse(*this);
}
