#pragma once
#include <cstdint>

namespace Vrim {

// One triangle corner as the fillers see it; every field is 16.16 fixed point (colour channels
// are 0-255 shifted left by 16, u and v are in texels).
struct RasterVertex {
    int32_t x;
    int32_t y;
    int32_t a;
    int32_t r;
    int32_t g;
    int32_t b;
    int32_t u;
    int32_t v;
};

// Texels 0xAARRGGBB, rows adjoining; an index at or above texelCount reads as 0.
struct RasterTexture {
    const uint32_t* bits;
    int32_t width;
    int32_t texelCount;
};

// The constant colour, each channel 0-255.
struct RasterColor {
    int32_t alpha;
    int32_t red;
    int32_t green;
    int32_t blue;
};

} // namespace Vrim
