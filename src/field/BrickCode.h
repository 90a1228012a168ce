#pragma once
// Brick kinds and their text codes in the level and town files.
#include <cstdint>
#include <string>

enum BrickKind : uint8_t {
    BRICK_EMPTY = 0,
    BRICK_GOLD1 = 1,       // to BRICK_GOLD1 + 9
    BRICK_FOOD1 = 11,      // to BRICK_FOOD1 + 7
    BRICK_SUPPLIES1 = 19,  // to BRICK_SUPPLIES1 + 7
    BRICK_BONUS_HAMER = 27,
    BRICK_BONUS_BOMB = 28,
    BRICK_BONUS_LIGHTNING = 29,
    BRICK_BONUS_MIXER = 30,
    BRICK_BONUS_DESTROY = 31,
    BRICK_PLUS = 32,
};

// "G1".."G10", "F1".."F8", "S1".."S8", "B1".."B6" (B6 is the plus brick); 0 for anything else.
// Upper-case letters only, nothing after the digits.
BrickKind ParseBrickCode(const std::string& code);
