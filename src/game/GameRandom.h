#pragma once
// The game's own linear congruential generator: s = s x 214013 + 2531011 (mod 2^32).
#include <cstdint>

extern uint32_t gRandomState;

void SeedRandom(uint32_t seed);  // 0: seeded from the game clock
int32_t RandomInt(int32_t lo, int32_t hi);  // [lo, hi], computed unsigned
int32_t RandomBelow(uint32_t n);  // [0, n); 0 without a step when n is 0
int RandomSign();
float RandomFloat(float a, float b);  // [a, b]
float RandomFloatBelow(float n);      // [0, n - 1]

// Vector and colour helpers of the effects.
float FastInvSqrt(float x);
void MakePerpendicular(float* vector);  // (x, y) -> (-y, x)
float VectorAngle(const float* v, const float* w);  // w null: atan2(v.y, v.x)
// Bytes in memory order blue, green, red, alpha -> floats alpha, blue, green, red, each / 255.
void ColorBytesToFloats(const uint8_t* bytes, float* out);
