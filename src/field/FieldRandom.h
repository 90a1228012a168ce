#pragma once
// The game's random draws as the field takes them. Bound to the game's generator by the shell;
// tests bind a generator of their own.
#include <cstdint>

using FieldRandomIntFn = int32_t (*)(int32_t lo, int32_t hi);  // in [lo, hi]
extern FieldRandomIntFn gFieldRandomInt;

// lo when nothing is bound.
inline int32_t FieldRandomInt(int32_t lo, int32_t hi) { return gFieldRandomInt ? gFieldRandomInt(lo, hi) : lo; }
