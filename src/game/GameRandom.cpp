/*
 * Produces the game's random numbers and a few vector and colour conversions. Each draw advances
 * the one shared gRandomState through Step, so the same seed and the same order of calls repeat
 * the same results. The integer draws fold the high bits into the low ones before taking a
 * remainder, while the float draws use the top 16 bits.
 */
#include "game/GameRandom.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/FrameClock.h"

uint32_t gRandomState = 0;

namespace {

uint32_t Step()
{
    gRandomState = gRandomState * 214013u + 2531011u;
    return gRandomState;
}

uint32_t Mixed(uint32_t s) { return (s >> 15) ^ s; }

// One refinement step with the factor 0.4999.
float InvSqrtStep(float x)
{
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = 0x5f3759df - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, sizeof y);
    return (1.5f - y * y * x * 0.4999f) * y;
}

}  // namespace

void SeedRandom(uint32_t seed) { gRandomState = seed ? seed : ClockNowMs(); }

int32_t RandomInt(int32_t lo, int32_t hi)
{
    // Unsigned wrap-around makes negative bounds work: for -2 to 2 the span is 5, r is 0 to 4, and
    // adding lo back gives -2 to 2.
    const uint32_t span = uint32_t(hi) - uint32_t(lo) + 1u;
    const uint32_t mixed = Mixed(Step());
    // A span of all 2^32 values wraps to 0: every value is in range.
    const uint32_t r = span ? mixed % span : mixed;
    return int32_t(r + uint32_t(lo));
}

int32_t RandomBelow(uint32_t n)
{
    if (n == 0)
        return 0;
    return int32_t(Mixed(Step()) % n);
}

int RandomSign()
{
    const uint32_t s = Step();
    // Compares bits 15 and 0, which is the lowest bit of Mixed(s).
    return ((s >> 15) & 1u) != (s & 1u) ? 1 : -1;
}

float RandomFloat(float a, float b)
{
    const float factor = 1.0f / 65535.0f;
    // The shifted state is 0 to 65535, so the factor maps it to 0 to 1 with both ends reachable.
    return (b - a) * float(Step() >> 16) * factor + a;
}

float RandomFloatBelow(float n)
{
    const float factor = 1.0f / 65535.0f;
    return (n - 1.0f) * float(Step() >> 16) * factor;
}

float FastInvSqrt(float x) { return InvSqrtStep(x); }

void MakePerpendicular(float* vector)
{
    const float x = vector[0];
    vector[0] = -vector[1];
    vector[1] = x;
}

float VectorAngle(const float* v, const float* w)
{
    // This branch gives a signed angle; the one between two vectors is unsigned, 0 to pi.
    if (!w)
        return std::atan2(v[1], v[0]);
    const float sv = InvSqrtStep(v[0] * v[0] + v[1] * v[1]);
    const float sw = InvSqrtStep(w[0] * w[0] + w[1] * w[1]);
    const float dot = (v[0] * sv) * (w[0] * sw) + (v[1] * sv) * (w[1] * sw);
    // The one-step normalisation can leave the product just outside [-1, 1].
    return std::acos(std::clamp(dot, -1.0f, 1.0f));
}

void ColorBytesToFloats(const uint8_t* bytes, float* out)
{
    out[0] = bytes[3] / 255.0f;
    out[1] = bytes[0] / 255.0f;
    out[2] = bytes[1] / 255.0f;
    out[3] = bytes[2] / 255.0f;
}
