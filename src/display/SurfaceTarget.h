#pragma once
#include <cstddef>
#include <cstdint>

namespace Vrim {

// A locked 16- or 32-bit surface as the surface loops write it.
struct SurfaceTarget {
    uint8_t* bits = nullptr; // the first pixel
    int32_t pitch = 0;       // bytes from one row to the next
    uint32_t bitCount = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;

    // Rows are addressed in whole pixels: pitch / pixel size, truncated toward zero.
    template <typename P>
    P* Row(int32_t y, int32_t x) const
    {
        const ptrdiff_t step = pitch / int32_t(sizeof(P));
        return reinterpret_cast<P*>(bits) + ptrdiff_t(y) * step + x;
    }
};

// What the surface loops read of the display: channel positions and widths, and the additive
// saturation tables (entry i = min(i, channel maximum), 2 x maximum + 1 entries).
struct SurfaceChannels {
    int32_t redShift = 16, greenShift = 8, blueShift = 0;
    int32_t redBits = 8, greenBits = 8, blueBits = 8;
    const int32_t* redSaturate = nullptr;
    const int32_t* greenSaturate = nullptr;
    const int32_t* blueSaturate = nullptr;

    bool HasTables() const { return redSaturate && greenSaturate && blueSaturate; }
};

} // namespace Vrim
