#pragma once
#include <cstdint>

namespace Vrim {

// Integer rectangle; right and bottom edges (x + width, y + height) are exclusive. Sizes may be
// zero or negative.
struct Rect {
    int32_t mX = 0;
    int32_t mY = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;

    constexpr Rect() = default;
    constexpr Rect(int32_t x, int32_t y, int32_t width, int32_t height)
        : mX(x), mY(y), mWidth(width), mHeight(height) {}

    // Rectangles that only touch give a result of width or height 0, kept as computed.
    Rect Intersection(const Rect& other) const;

    constexpr bool operator==(const Rect& o) const {
        return mX == o.mX && mY == o.mY && mWidth == o.mWidth && mHeight == o.mHeight;
    }
    constexpr bool operator!=(const Rect& o) const { return !(*this == o); }
};

struct RectD {
    double mX = 0.0;
    double mY = 0.0;
    double mWidth = 0.0;
    double mHeight = 0.0;

    constexpr RectD() = default;
    constexpr RectD(double x, double y, double width, double height)
        : mX(x), mY(y), mWidth(width), mHeight(height) {}

    RectD Intersection(const RectD& other) const;
};

} // namespace Vrim
