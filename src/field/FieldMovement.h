#pragma once
// Brick movement after cells were cleared: the line behind a chain feeds the chain's own path,
// and after a bonus tool bricks fall down their columns; new random bricks fill the gaps. The
// grid changes at once, the bricks' offsets and effect queues animate the move.
#include "field/FieldBase.h"

class FieldMovement : public virtual FieldBase {
public:
    FieldMovement() = default;

    // False outside the grid.
    bool IsLockedCell(int32_t col, int32_t row) const;
    bool IsEmptyCell(int32_t col, int32_t row) const;
    bool IsFilledCell(int32_t col, int32_t row) const;

    // After a chain exploded, while the chain store still holds it.
    void ShiftAlongChain();
    // After a bonus tool exploded cells.
    void CollapseAfterBonus();

    // Move the run of bricks next to (col, row) one cell toward it and put a new brick at the run's
    // far end (returned); with hold only the run just waits and null comes back.
    BrickBase* ShiftRunRight(int32_t col, int32_t row, bool holdOnly);
    BrickBase* ShiftRunLeft(int32_t col, int32_t row, bool holdOnly);
    BrickBase* ShiftRunUp(int32_t col, int32_t row, bool holdOnly);
    BrickBase* ShiftRunDown(int32_t col, int32_t row, bool holdOnly);
    bool PullAlongChain(int32_t col, int32_t row);
    bool DropBrick(int32_t col, int32_t row);
    void SpawnFallingBrick(int32_t col, int32_t row, int32_t order);
    void RefillFromTop();

    void FeedChainFromLeft();
    void FeedChainFromRight();
    void FeedChainFromBelow();
    void FeedChainFromAbove();

private:
    // The run walks from (col, row) by (dc, dr); its bricks move the other way.
    BrickBase* ShiftRun(int32_t col, int32_t row, int32_t dc, int32_t dr, bool holdOnly);
    void FeedChain(int32_t dc, int32_t dr);
};
