#pragma once
#include <cstdint>

namespace Vrim {

// u and v run from 0 to 1 across the whole texture; a colour of 0 means the vertex has none.
struct TexVertex {
    float x = 0;
    float y = 0;
    float u = 0;
    float v = 0;
    uint32_t color = 0;
};

} // namespace Vrim
