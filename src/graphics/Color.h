#pragma once
#include <cstdint>

namespace Vrim {

// Non-premultiplied colour; components are 0..255 in normal use but never clamped.
struct Color {
    int32_t mRed = 0;
    int32_t mGreen = 0;
    int32_t mBlue = 0;
    int32_t mAlpha = 255;

    static const Color White;

    constexpr Color() = default;
    constexpr Color(int32_t red, int32_t green, int32_t blue)
        : mRed(red), mGreen(green), mBlue(blue), mAlpha(255) {}
    constexpr Color(int32_t red, int32_t green, int32_t blue, int32_t alpha)
        : mRed(red), mGreen(green), mBlue(blue), mAlpha(alpha) {}
    // A row of red, green, blue.
    explicit constexpr Color(const int32_t* rgb)
        : mRed(rgb[0]), mGreen(rgb[1]), mBlue(rgb[2]), mAlpha(255) {}
    // An alpha byte of 0 reads as opaque unless exactAlpha is set.
    explicit constexpr Color(uint32_t argb, bool exactAlpha = false)
        : mRed(int32_t((argb >> 16) & 0xFF)), mGreen(int32_t((argb >> 8) & 0xFF)),
          mBlue(int32_t(argb & 0xFF)),
          mAlpha((argb >> 24) == 0 && !exactAlpha ? 255 : int32_t(argb >> 24)) {}

    constexpr int32_t GetRed() const { return mRed; }
    constexpr int32_t GetGreen() const { return mGreen; }
    constexpr int32_t GetBlue() const { return mBlue; }
    constexpr int32_t GetAlpha() const { return mAlpha; }

    // Not masked: an out-of-range component spills into its neighbours' bits.
    constexpr uint32_t ToARGB() const {
        return (uint32_t(mAlpha) << 24) | (uint32_t(mRed) << 16) | (uint32_t(mGreen) << 8) |
               uint32_t(mBlue);
    }

    constexpr bool operator==(const Color& o) const {
        return mRed == o.mRed && mGreen == o.mGreen && mBlue == o.mBlue && mAlpha == o.mAlpha;
    }
    constexpr bool operator!=(const Color& o) const { return !(*this == o); }
};

inline constexpr Color Color::White{255, 255, 255, 255};

} // namespace Vrim
