/*
 * Turns a short text code into a brick kind by finding its letter in a small family table and
 * checking the number against that family's count. Every rejected code comes back as BRICK_EMPTY.
 */
#include "field/BrickCode.h"

namespace {

struct BrickFamily {
    char letter;
    int count;
    int firstKind;
};

constexpr BrickFamily kFamilies[] = {
    {'G', 10, BRICK_GOLD1},
    {'F', 8, BRICK_FOOD1},
    {'S', 8, BRICK_SUPPLIES1},
    {'B', 6, BRICK_BONUS_HAMER},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

BrickKind ParseBrickCode(const std::string& code)
{
    if (code.size() < 2 || code.size() > 3)
        return BRICK_EMPTY;
    for (const BrickFamily& family : kFamilies) {
        if (code[0] != family.letter)
            continue;
        int number = 0;
        for (size_t i = 1; i < code.size(); ++i) {
            if (!IsDigit(code[i]))
                return BRICK_EMPTY;
            number = number * 10 + (code[i] - '0');
        }
        // Only gold numbers take two digits; no leading zeros ("G01").
        if (code.size() == 3 && (family.count < 10 || code[1] == '0'))
            return BRICK_EMPTY;
        if (number < 1 || number > family.count)
            return BRICK_EMPTY;
        // Numbers start at 1, so "F3" gives 11 + 3 - 1 = 13.
        return static_cast<BrickKind>(family.firstKind + number - 1);
    }
    return BRICK_EMPTY;
}
