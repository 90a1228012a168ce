/*
 * Labels groups of matching bricks that hold a chain of three, counts them as moves, and pulses
 * one group as a hint. Analyse clears the labels, flood-fills from every unlabelled playable cell,
 * then lets wildcard plus bricks join or create groups. The label grid and the move count belong
 * together: ShowHint picks a label from the range the count gives, so both must come from the same
 * Analyse. TickHint runs that sequence on a timer.
 */
#include "field/Solver.h"

#include <cstring>

#include "field/FieldBase.h"
#include "field/FieldShell.h"


namespace {
Solver* gSolver = nullptr;

// Right, left, below, above.
constexpr int32_t kStepCol[4] = {1, -1, 0, 0};
constexpr int32_t kStepRow[4] = {0, 0, 1, -1};
}  // namespace

Solver* Solver::GetInstance()
{
    if (!gSolver)
        gSolver = new Solver();
    return gSolver;
}

void Solver::DeleteInstance()
{
    delete gSolver;
}

Solver::Solver()
{
    std::memset(mRegions, 0, sizeof(mRegions));
}

Solver::~Solver()
{
    if (gSolver == this)
        gSolver = nullptr;
}

void Solver::Clear()
{
    std::memset(mRegions, 0, sizeof(mRegions));
    mMoveCount = 0;
    mHintTicks = 0;
}

// The match is one-sided: a wildcard at the target fits any brick, but a wildcard passed as brick
// fits just its own kind or another wildcard.
bool Solver::FitsAt(const FieldBase& field, int32_t col, int32_t row, const BrickBase* brick)
{
    if (!field.IsPlayableCell(col, row))
        return false;
    const BrickBase* there = field.GetBrick(col, row);
    return there->GetKind() == brick->GetKind() || there->HasFlag(kBrickFlagWildcard);
}

int32_t Solver::Analyse(const FieldBase& field)
{
    Clear();
    for (int32_t col = 0; col < kFieldWidth; ++col)
        for (int32_t row = 0; row < kFieldHeight; ++row)
            if (mRegions[row * kFieldWidth + col] == 0 && field.IsPlayableCell(col, row) &&
                FloodFill(field, col, row, 1, static_cast<uint8_t>(mMoveCount + 1)))
                ++mMoveCount;
    CountWildcardMoves(field);
    return mMoveCount;
}

// Depth-first walk that succeeds once a path reaches three cells. A row of three entered at its
// end gets depths 1, 2, 3 and is labelled on the way back; a pair stops at depth 2 and is reset to
// 0. Entering at the middle fails as well, since both arms end at depth 2, but the cells stay 0
// and the scan finds the group again from an end.
bool Solver::FloodFill(const FieldBase& field, int32_t col, int32_t row, int32_t depth, uint8_t label)
{
    const BrickBase* brick = field.GetBrick(col, row);
    uint8_t& here = mRegions[row * kFieldWidth + col];
    // Marks the cell as taken so that the recursion cannot step back onto it and count it twice.
    here = kOnPath;
    bool found = false;
    for (int i = 0; i < 4; ++i) {
        const int32_t c = col + kStepCol[i];
        const int32_t r = row + kStepRow[i];
        if (FitsAt(field, c, r, brick) && mRegions[r * kFieldWidth + c] == 0)
            found |= FloodFill(field, c, r, depth + 1, label);
    }
    here = 0;
    if (depth <= 2 && !found)
        return false;
    here = label;
    // Also labels matching neighbours whose own branch was too short and had been reset to 0.
    for (int i = 0; i < 4; ++i) {
        const int32_t c = col + kStepCol[i];
        const int32_t r = row + kStepRow[i];
        if (FitsAt(field, c, r, brick))
            mRegions[r * kFieldWidth + c] = label;
    }
    return true;
}

// Needs the finished flood fill, as it works on cells still at 0. With four moves counted, an
// unlabelled plus beside two unlabelled cells gives all three label 5 and makes five moves. A plus
// labelled 2 hands its 2 to such neighbours and adds no move.
void Solver::CountWildcardMoves(const FieldBase& field)
{
    for (int32_t col = 0; col < kFieldWidth; ++col) {
        for (int32_t row = 0; row < kFieldHeight; ++row) {
            if (!field.IsPlayableCell(col, row))
                continue;
            const BrickBase* brick = field.GetBrick(col, row);
            if (!brick->HasFlag(kBrickFlagWildcard) || brick->GetKind() != kBrickPlus)
                continue;
            uint8_t& here = mRegions[row * kFieldWidth + col];
            const uint8_t fresh = static_cast<uint8_t>(mMoveCount + 1);
            const uint8_t label = here != 0 ? here : fresh;
            int counted = 0;
            for (int i = 0; i < 4; ++i) {
                const int32_t c = col + kStepCol[i];
                const int32_t r = row + kStepRow[i];
                if (field.IsPlayableCell(c, r) && mRegions[r * kFieldWidth + c] == 0) {
                    mRegions[r * kFieldWidth + c] = label;
                    ++counted;
                }
            }
            if (counted > 1 && label == fresh) {
                if (here == 0)
                    here = label;
                ++mMoveCount;
            }
        }
    }
}

void Solver::TickHint(FieldBase& field)
{
    if (++mHintTicks >= 601) {
        Analyse(field);
        ShowHint(field);
        // Set after Analyse, whose Clear zeroes the counter. The first hint takes 601 ticks from
        // zero, a following one 1201.
        mHintTicks = -600;
    }
}

void Solver::ShowHint(FieldBase& field)
{
    // With no moves there is no label to choose from.
    if (mMoveCount == 0)
        return;
    const int32_t region = FieldRandomInt(1, mMoveCount);
    for (int32_t i = 0; i < kFieldSlots; ++i)
        if (mRegions[i] == region)
            field.GetCell(i % kFieldWidth, i / kFieldWidth)->StartEffect(CellEffect_Pulse);
}
