#pragma once
#include <cstdint>

namespace Vrim {

enum class DrawMode : int32_t {
    Normal = 0,
    Additive = 1,
};

// Target formats of the triangle rasteriser.
enum class RasterPixelFormat : int32_t {
    ARGB8888 = 0x8888, // 32-bit words whose alpha is blended
    RGB888 = 0x888,    // 32-bit words whose alpha is written opaque
    RGB565 = 0x565,
    RGB555 = 0x555,
};

} // namespace Vrim
