/*
 * Builds cell and brick objects from plain kind numbers and hands each new object to the caller.
 * The family factories return null for kinds outside their range, which lets CreateBrick try them
 * in turn.
 */
#include "field/BrickHelper.h"
#include "field/Bricks.h"
#include "field/Cells.h"

CellBase* CreateCell(int kind)
{
    if (kind == kCellHole)
        return new CellGfx(kCellHole);
    if (kind == kCellPlayable)
        return new CellSimple();
    // An unknown kind becomes a plain hole cell rather than null.
    return new CellBase(kCellHole);
}

BrickBase* CreateGoldBrick(int kind)
{
    return IsGoldKind(kind) ? new BrickGold(static_cast<BrickKind>(kind)) : nullptr;
}

BrickBase* CreateFoodBrick(int kind)
{
    return IsFoodKind(kind) ? new BrickFood(static_cast<BrickKind>(kind)) : nullptr;
}

BrickBase* CreateSuppliesBrick(int kind)
{
    return IsSuppliesKind(kind) ? new BrickSupplies(static_cast<BrickKind>(kind)) : nullptr;
}

BrickBase* CreateBonusBrick(int kind)
{
    return IsBonusKind(kind) ? new BrickBonus(static_cast<BrickKind>(kind)) : nullptr;
}

BrickBase* CreatePlusBrick(int kind)
{
    return kind == kBrickPlus ? new BrickBonusLive(kBrickPlus) : nullptr;
}

BrickBase* CreateBrick(int kind)
{
    BrickBase* (*const factories[])(int) = {CreateGoldBrick, CreateFoodBrick, CreateSuppliesBrick, CreateBonusBrick,
                                            CreatePlusBrick};
    // The ranges do not overlap, so kind 13 is refused by the gold factory and built by the food
    // factory.
    for (auto factory : factories)
        if (BrickBase* brick = factory(kind))
            return brick;
    return new BrickBase(kBrickEmpty);
}
