#pragma once
// Counts the moves left on the field: every group of like bricks that still holds a chain of three
// gets a region label of its own.
#include <cstdint>

#include "field/BrickKinds.h"

class FieldBase;

class Solver {
public:
    static constexpr uint8_t kOnPath = 255;  // a cell on the running search path

    static Solver* GetInstance();
    static void DeleteInstance();
    virtual ~Solver();

    int32_t Analyse(const FieldBase& field);
    void TickHint(FieldBase& field);
    void ShowHint(FieldBase& field);
    void ResetHintTimer() { mHintTicks = 0; }
    void Clear();
    // Draws nothing: the hint shows through the cells' pulse.
    void Draw() {}

    int32_t GetMoveCount() const { return mMoveCount; }
    int32_t GetHintTicks() const { return mHintTicks; }
    uint8_t GetRegion(int32_t col, int32_t row) const { return mRegions[row * kFieldWidth + col]; }
    static bool FitsAt(const FieldBase& field, int32_t col, int32_t row, const BrickBase* brick);

private:
    Solver();
    bool FloodFill(const FieldBase& field, int32_t col, int32_t row, int32_t depth, uint8_t label);
    void CountWildcardMoves(const FieldBase& field);

    uint8_t mRegions[kFieldSlots];
    int32_t mMoveCount = 0;
    int32_t mHintTicks = 0;
};
