#pragma once
// The grid of 16 x 12 slots, each owning one brick and one cell (never null).
#include "field/BrickKinds.h"
#include "field/Bricks.h"
#include "field/Cells.h"

struct BrickCell {
    BrickBase* brick;
    CellBase* cell;
};

class FieldBase {
public:
    FieldBase();
    virtual ~FieldBase();
    FieldBase(const FieldBase&) = delete;
    FieldBase& operator=(const FieldBase&) = delete;

    // No bounds checks below: callers pass 0 <= col < 16 and 0 <= row < 12.
    BrickCell GetSlot(int32_t col, int32_t row) const { return mSlots[row * kFieldWidth + col]; }
    BrickBase* GetBrick(int32_t col, int32_t row) const { return mSlots[row * kFieldWidth + col].brick; }
    CellBase* GetCell(int32_t col, int32_t row) const { return mSlots[row * kFieldWidth + col].cell; }
    BrickKind GetBrickKind(int32_t col, int32_t row) const { return GetBrick(col, row)->GetKind(); }
    CellKind GetCellKind(int32_t col, int32_t row) const { return GetCell(col, row)->GetKind(); }
    void MoveBrick(int32_t fromCol, int32_t fromRow, int32_t toCol, int32_t toRow);
    void SwapBricks(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
    void SetBrick(int32_t col, int32_t row, BrickBase* brick);
    BrickBase* SetBrickKind(int32_t col, int32_t row, int kind);
    CellBase* SetCellKind(int32_t col, int32_t row, int kind);
    void SetCell(int32_t col, int32_t row, CellBase* cell);
    void UpdateAll();
    void UpdatePartialAll(float ticks);

    // Inside the grid and not a hole; false outside.
    bool IsPlayableCell(int32_t col, int32_t row) const
    {
        return col >= 0 && col < kFieldWidth && row >= 0 && row < kFieldHeight && GetCellKind(col, row) != kCellHole;
    }
    // The brick's own business here; the field actions add the cells they hold busy.
    virtual bool IsCellBusy(int32_t col, int32_t row) const { return GetBrick(col, row)->IsBusy(); }

private:
    BrickCell mSlots[kFieldSlots];
};
