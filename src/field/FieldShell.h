#pragma once
// The game-shell services the field reaches that the shell does not provide yet: random draws,
// resource images and texts. The shell binds them at start; tests bind their own. Unbound, a draw
// gives its lowest value, an image is missing and a text is empty.
#include <cstdint>
#include <string>

namespace Vrim {
class Image;
}

struct FieldShellServices {
    int32_t (*randomInt)(int32_t lo, int32_t hi) = nullptr;  // in [lo, hi]
    int32_t (*randomBelow)(uint32_t n) = nullptr;            // in [0, n), 0 for n = 0
    Vrim::Image* (*getImageById)(const std::string& id) = nullptr;
    std::string (*getText)(const std::string& key) = nullptr;
};

extern FieldShellServices gFieldShell;

inline int32_t FieldRandomInt(int32_t lo, int32_t hi) { return gFieldShell.randomInt ? gFieldShell.randomInt(lo, hi) : lo; }
inline int32_t FieldRandomBelow(uint32_t n) { return gFieldShell.randomBelow ? gFieldShell.randomBelow(n) : 0; }
inline Vrim::Image* FieldImageById(const std::string& id)
{
    return gFieldShell.getImageById ? gFieldShell.getImageById(id) : nullptr;
}
inline std::string FieldText(const std::string& key) { return gFieldShell.getText ? gFieldShell.getText(key) : std::string(); }
