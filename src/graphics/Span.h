#pragma once
#include <cstdint>

namespace Vrim {

// One row segment of a filled shape.
struct Span {
    int32_t y = 0;
    int32_t x = 0;
    int32_t width = 0;
};

} // namespace Vrim
