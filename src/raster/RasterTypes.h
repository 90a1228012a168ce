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

// Texels 0xAARRGGBB, rows adjoining; an index at or above texelCount reads as 0. opaque: every
// texel's alpha is 255 (the fillers may then take faster spans, with the same pictures).
struct RasterTexture {
    const uint32_t* bits;
    int32_t width;
    int32_t texelCount;
    bool opaque = false;
};

// The constant colour, each channel 0-255.
struct RasterColor {
    int32_t alpha;
    int32_t red;
    int32_t green;
    int32_t blue;
};

// A corner of a strip in floating point: x, y in pixels, u, v from 0 to 1 across the texture,
// colour 0xAARRGGBB (0 means the corner has none).
struct TexVertex {
    float x = 0;
    float y = 0;
    float u = 0;
    float v = 0;
    uint32_t color = 0;
};

// Target formats of the triangle rasteriser.
enum class RasterPixelFormat : int32_t {
    ARGB8888 = 0x8888, // 32-bit words whose alpha is blended
    RGB888 = 0x888,    // 32-bit words whose alpha is written opaque
    RGB565 = 0x565,
    RGB555 = 0x555,
};

// How a filled pixel meets the destination. Normal is the blending of the filler table; the
// others have fillers of their own: Additive adds the source weighted by its alpha, Add adds
// it unweighted, Replace writes it opaque whatever its alpha.
enum class RasterBlend : int32_t {
    Normal = 0,
    Additive = 1,
    Add = 2,
    Replace = 3,
};

// A texture for the strip driver: ARGB texels, rows adjoining. alpha: some texel is not opaque
// (the texture-alpha fillers are chosen for it). opaque: every texel's alpha is 255, as
// RasterTexture has it.
struct RasterSource {
    const uint32_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool alpha = false;
    bool opaque = false;
};

// A clip rectangle in destination pixels.
struct RasterClip {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

} // namespace Vrim
