/*
 * Gives the two draw modes fixed 32-bit values, 0 and 1.
 */
#pragma once
#include <cstdint>

#include "raster/RasterTypes.h"

namespace Vrim {

enum class DrawMode : int32_t {
    Normal = 0,
    Additive = 1,
};

} // namespace Vrim
