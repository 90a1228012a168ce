#pragma once
// What the field does to single cells: the cell explosion, the five bonus tools, the plus brick,
// and the cells held busy by a flight or a strike.
#include "field/BrickHelper.h"
#include "field/FieldGfx.h"
#include "field/FieldMovement.h"

class FieldActions : public FieldMovement, public FieldGfx {
public:
    FieldActions() = default;

    bool IsCellBusy(int32_t col, int32_t row) const override;
    bool ExplodeCell(int32_t col, int32_t row);
    bool PlacePlusBrick(int32_t col, int32_t row);
    bool PickRandomFreeCell(int32_t* col, int32_t* row) const;
    void MarkCellTarget(int32_t col, int32_t row);
    void MarkKindTargets(int kind);
    void ClearTargetMarks();

    void ApplyBomb(int32_t col, int32_t row);
    void ApplyHammer(int32_t col, int32_t row);
    void ApplyDestroy(int kind);
    void ApplyMixer();
    // A negative place strikes up to 25 random free cells.
    void ApplyLightning(int32_t col, int32_t row, bool last);

    void StartSwap(FieldPosition a, FieldPosition b);
    void FinishSwap(FieldPosition a, FieldPosition b);
    void OnBrickLanded(BrickPosition landed);
    void StrikeCell(FieldPosition cell, bool last);

    int32_t GetLockCount() const { return mLockCount; }
    int32_t GetLocksCleared() const { return mLocksCleared; }
    const FieldPositionList& GetBusyCells() const { return mBusyCells; }

protected:
    void FlySwappedBrick(FieldPosition to, FieldPosition from);

    int32_t mLockCount = 0;
    int32_t mLocksCleared = 0;
    FieldPositionList mBusyCells;
};
