/*
 * Defines the shared vocabulary of the field: its size, the numbering of brick and cell kinds,
 * their flag bits and two small position records. Kinds are consecutive numbers grouped by family,
 * so range tests and table indexes rely on their order.
 */
#pragma once
// Brick kinds, cell kinds and flags, and the records that name a place on the 16 x 12 field.
#include <cstdint>

constexpr int32_t kFieldWidth = 16;
constexpr int32_t kFieldHeight = 12;
// 16 * 12 = 192 places.
constexpr int32_t kFieldSlots = kFieldWidth * kFieldHeight;

// 0 empty, 1 to 10 gold, 11 to 18 food, 19 to 26 supplies, 27 to 31 bonus, 32 the Plus wildcard.
using BrickKind = uint8_t;
constexpr BrickKind kBrickEmpty = 0;
constexpr BrickKind kBrickGold1 = 1;
constexpr BrickKind kBrickGold10 = 10;
constexpr BrickKind kBrickFood1 = 11;
constexpr BrickKind kBrickFood8 = 18;
constexpr BrickKind kBrickSupplies1 = 19;
constexpr BrickKind kBrickSupplies8 = 26;
constexpr BrickKind kBrickBonusHamer = 27;
constexpr BrickKind kBrickBonusBomb = 28;
constexpr BrickKind kBrickBonusLightning = 29;
constexpr BrickKind kBrickBonusMixer = 30;
constexpr BrickKind kBrickBonusDestroy = 31;
constexpr BrickKind kBrickPlus = 32;

constexpr uint32_t kBrickFlagWildcard = 4;

// These four tests never overlap, and both 0 and the Plus (32) fail all of them.
inline bool IsGoldKind(int kind) { return kind >= 1 && kind <= 10; }
inline bool IsFoodKind(int kind) { return kind >= 11 && kind <= 18; }
inline bool IsSuppliesKind(int kind) { return kind >= 19 && kind <= 26; }
inline bool IsBonusKind(int kind) { return kind >= 27 && kind <= 31; }

using CellKind = uint8_t;
constexpr CellKind kCellHole = 0;
constexpr CellKind kCellPlayable = 1;

// Each flag is a separate bit, so a cell can carry several at once.
constexpr uint32_t kCellFlagLocked1 = 1;
constexpr uint32_t kCellFlagLocked2 = 2;
constexpr uint32_t kCellFlagBonusTarget = 4;

class BrickBase;

struct FieldPosition {
    FieldPosition() = default;
    FieldPosition(int32_t c, int32_t r) : col(c), row(r) {}
    // Equality by value is what lets std::find locate a position in a list.
    bool operator==(const FieldPosition& other) const { return col == other.col && row == other.row; }

    int32_t col = 0;
    int32_t row = 0;
};

// The brick pointer is only a reference; this record never deletes it.
struct BrickPosition {
    BrickPosition() = default;
    BrickPosition(BrickBase* b, int32_t c, int32_t r) : brick(b), col(c), row(r) {}

    BrickBase* brick = nullptr;
    int32_t col = 0;
    int32_t row = 0;
};
