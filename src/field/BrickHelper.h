#pragma once
// Brick kinds by code, their images, names and colour groups, the field geometry, the brick and
// cell factories, and the list of field positions.
#include <cstdint>
#include <string>
#include <vector>

#include "field/BrickKinds.h"

class BrickBase;
class CellBase;

namespace Vrim {
class Image;
}

// "G1" to "G10", "F1" to "F8", "S1" to "S8", "B1" to "B6"; 0 for any other text.
BrickKind ParseBrickCode(const std::string& code);

class BrickHelper {
public:
    static constexpr int32_t kOriginX = 112;
    static constexpr int32_t kOriginY = 70;

    static BrickHelper* GetInstance();
    static void DeleteInstance();
    static BrickHelper* PeekInstance();  // null when none is built
    virtual ~BrickHelper();

    std::string GetKindName(int kind) const;
    bool GetBrickImage(int kind, Vrim::Image** image) const;
    int32_t GetKindColour(int kind) const;
    int32_t GetFieldOriginX() const { return kOriginX; }
    int32_t GetFieldOriginY() const { return kOriginY; }
    // The cell width of "BRICK_GOLD1"; 0 without it.
    int32_t GetCellSize() const;
    void CellToPixel(int32_t col, int32_t row, int32_t* x, int32_t* y) const;
    void CellToPixelFloat(int32_t col, int32_t row, float* x, float* y) const;

private:
    BrickHelper();

    Vrim::Image* mImages[33] = {};   // by kind; 0 unused
    int32_t mColours[32] = {};       // by kind; 0 unused
};

// The resource value settings, read at every call.
int32_t GetBrickValue(int kind);

CellBase* CreateCell(int kind);
BrickBase* CreateGoldBrick(int kind);
BrickBase* CreateFoodBrick(int kind);
BrickBase* CreateSuppliesBrick(int kind);
BrickBase* CreateBonusBrick(int kind);
BrickBase* CreatePlusBrick(int kind);
// The empty brick for a kind that none of the factories makes.
BrickBase* CreateBrick(int kind);
// A random brick among the kinds first..last that the level allows; null when it allows none.
BrickBase* PickAllowedBrick(int first, int last);
// A random allowed brick of kinds 1 to 31, Gold1 to Gold4 when the level allows none.
BrickBase* CreateRandomBrick();

class FieldPositionList {
public:
    bool Contains(int32_t col, int32_t row) const;
    bool Remove(int32_t col, int32_t row);
    bool AddUnique(int32_t col, int32_t row);
    void Clear() { mItems.clear(); }
    int32_t GetCount() const { return static_cast<int32_t>(mItems.size()); }
    const FieldPosition& operator[](int32_t index) const { return mItems[static_cast<size_t>(index)]; }

private:
    std::vector<FieldPosition> mItems;
};
