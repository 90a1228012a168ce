/*
 * Owns the bricks and cells of the grid and keeps both pointers of each slot filled, so callers
 * can use them without null tests. Slots lie row by row: column 3, row 2 is index 35. Setting or
 * moving into a slot deletes what it held, so pointers to the old object become invalid.
 */
#include "field/FieldBase.h"

#include "field/BrickHelper.h"

FieldBase::FieldBase()
{
    for (BrickCell& slot : mSlots) {
        slot.brick = CreateBrick(kBrickEmpty);
        slot.cell = CreateCell(kCellHole);
    }
}

FieldBase::~FieldBase()
{
    for (BrickCell& slot : mSlots) {
        delete slot.brick;
        delete slot.cell;
    }
}

void FieldBase::MoveBrick(int32_t fromCol, int32_t fromRow, int32_t toCol, int32_t toRow)
{
    // Without this test the brick would be deleted as its own target and the slot left with an
    // empty one.
    if (fromCol == toCol && fromRow == toRow)
        return;
    BrickCell& from = mSlots[fromRow * kFieldWidth + fromCol];
    BrickCell& to = mSlots[toRow * kFieldWidth + toCol];
    delete to.brick;
    to.brick = from.brick;
    from.brick = CreateBrick(kBrickEmpty);
}

// Exchanges pointers only, so both bricks live on and pointers to them stay valid.
void FieldBase::SwapBricks(int32_t col1, int32_t row1, int32_t col2, int32_t row2)
{
    BrickCell& a = mSlots[row1 * kFieldWidth + col1];
    BrickCell& b = mSlots[row2 * kFieldWidth + col2];
    BrickBase* t = a.brick;
    a.brick = b.brick;
    b.brick = t;
}

void FieldBase::SetBrick(int32_t col, int32_t row, BrickBase* brick)
{
    BrickCell& slot = mSlots[row * kFieldWidth + col];
    // Setting the same brick again must not delete it.
    if (slot.brick == brick)
        return;
    delete slot.brick;
    slot.brick = brick;
}

void FieldBase::SetCell(int32_t col, int32_t row, CellBase* cell)
{
    BrickCell& slot = mSlots[row * kFieldWidth + col];
    if (slot.cell == cell)
        return;
    delete slot.cell;
    slot.cell = cell;
}

void FieldBase::UpdateAll()
{
    for (BrickCell& slot : mSlots) {
        slot.brick->Update();
        slot.cell->Update();
    }
}

void FieldBase::UpdatePartialAll(float ticks)
{
    for (BrickCell& slot : mSlots) {
        slot.brick->UpdatePartial(ticks);
        slot.cell->UpdatePartial(ticks);
    }
}

BrickBase* FieldBase::SetBrickKind(int32_t col, int32_t row, int kind)
{
    BrickBase* brick = CreateBrick(kind);
    SetBrick(col, row, brick);
    return brick;
}

CellBase* FieldBase::SetCellKind(int32_t col, int32_t row, int kind)
{
    CellBase* cell = CreateCell(kind);
    SetCell(col, row, cell);
    return cell;
}
