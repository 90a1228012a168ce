#pragma once
// Fields written as text for the tests: one string per row from row 0, one character per column.
//   ' ' or '.'  hole with the empty brick      '-'  playable cell with the empty brick
//   g h i       gold 1, 2, 3                   f s  food 1, supplies 1
//   b           bonus brick of the hammer      +    the Plus wildcard
//   G           gold 1 whose brick is busy     F    food 1 whose brick is busy
// Rows past the given ones and columns past a row's end are holes.
#include <string>
#include <vector>

#include "field/FieldBase.h"

class BusyBrick : public BrickBase {
public:
    explicit BusyBrick(BrickKind kind) : BrickBase(kind) {}
    bool IsBusy() const override { return true; }
};

// Counts the effects started on it.
class RecordingCell : public CellBase {
public:
    RecordingCell() : CellBase(kCellPlayable) {}
    void StartEffect(int code) override { effects.push_back(code); }
    std::vector<int> effects;
};

inline void LayField(FieldBase& field, const std::vector<std::string>& rows)
{
    for (int32_t row = 0; row < kFieldHeight; ++row) {
        for (int32_t col = 0; col < kFieldWidth; ++col) {
            char ch = row < static_cast<int32_t>(rows.size()) && col < static_cast<int32_t>(rows[row].size())
                          ? rows[row][col]
                          : ' ';
            if (ch == ' ' || ch == '.') {
                field.SetCell(col, row, new CellBase(kCellHole));
                field.SetBrick(col, row, new BrickBase(kBrickEmpty));
                continue;
            }
            field.SetCell(col, row, new RecordingCell());
            BrickBase* brick = nullptr;
            switch (ch) {
            case 'g': brick = new BrickBase(1); break;
            case 'h': brick = new BrickBase(2); break;
            case 'i': brick = new BrickBase(3); break;
            case 'f': brick = new BrickBase(11); break;
            case 's': brick = new BrickBase(19); break;
            case 'b': brick = new BrickBase(27); break;
            case 'G': brick = new BusyBrick(1); break;
            case 'F': brick = new BusyBrick(11); break;
            case '+':
                brick = new BrickBase(kBrickPlus);
                brick->SetFlag(kBrickFlagWildcard);
                break;
            default: brick = new BrickBase(kBrickEmpty); break;
            }
            field.SetBrick(col, row, brick);
        }
    }
}

inline RecordingCell* CellAt(FieldBase& field, int32_t col, int32_t row)
{
    return dynamic_cast<RecordingCell*>(field.GetCell(col, row));
}
