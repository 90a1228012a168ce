#pragma once
// Conversions shared by the effects.
#include <limits>

// Truncation toward zero, saturating where the value leaves the int range (NaN gives 0).
inline int TruncInt(double v)
{
    if (!(v > double(std::numeric_limits<int>::min())))
        return v != v ? 0 : std::numeric_limits<int>::min();
    if (!(v < double(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return int(v);
}

constexpr float kEffectPi = 3.1415927f;
