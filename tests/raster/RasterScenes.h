/*
 * Builds fixed lists of triangle strips, draws them with Vrim::RasterizeTriangleStrip and hashes
 * the bytes that come out. A run makes the texture, takes a scene, fills a target with
 * FillBackground, calls DrawScene and hands the target to Checksum; the background has to come
 * first because the drawing blends with it. No clock or shared state is read, and the random
 * values start from constant seeds, so a scene of a given size keeps its vertices from run to run.
 */
#pragma once
// Deterministic scenes for the rasteriser's golden checksums and its benchmark.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/MemoryImage.h"
#include "graphics/ImageRasterizer.h"

namespace rasterscenes {

struct Lcg {
    uint32_t state;
    // The arithmetic wraps modulo 2^32. The low bits of such a generator repeat after a few steps,
    // so the shift drops eight of them and leaves 24.
    uint32_t Next() { return (state = state * 1664525u + 1013904223u) >> 8; }
    float Unit() { return float(Next() & 0xFFFF) / 65536.0f; }
};

struct Scene {
    std::string name;
    int width, height;
    Vrim::RasterPixelFormat format;
    bool textured, bilinear, vertexColors;
    Vrim::Color colour;
    // Each inner vector is a strip of its own: n vertices in target pixels make n - 2 triangles.
    std::vector<std::vector<Vrim::TexVertex>> strips;
};

// 64 x 64 texels: a checker with an alpha that falls off toward the rim (0 in the corners).
inline std::unique_ptr<Vrim::MemoryImage> MakeSpriteTexture(bool withAlpha)
{
    auto image = std::make_unique<Vrim::MemoryImage>(nullptr);
    image->Create(64, 64);
    uint32_t* px = image->GetPixels();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
            float d = std::sqrt(dx * dx + dy * dy) / 32.0f;
            // In a corner d * d is about 1.94, so 1 - d * d is negative; fmax holds it at 0
            // because converting a negative float to unsigned is undefined. Next to the centre the
            // alpha is 254.
            uint32_t a = withAlpha ? uint32_t(std::fmax(0.0f, 1.0f - d * d) * 255.0f) : 255u;
            uint32_t c = ((x / 8 + y / 8) & 1) ? 0xE0A000u : 0x307000u;
            px[y * 64 + x] = (a << 24) | c | uint32_t(x * 4);
        }
    image->MarkPixelsChanged();
    return image;
}

inline std::string SizeName(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// A 10 x 10 mesh of quads over the whole target, rippled, with alpha per vertex.
inline Scene MeshScene(int width = 800, int height = 600)
{
    Scene s{"mesh 10x10, vertex alpha, RGB888", width, height, Vrim::RasterPixelFormat::RGB888,
            true, false, true, Vrim::Color::White, {}};
    if (width != 800 || height != 600)
        s.name += ", " + SizeName(width, height);
    const float w = float(width), h = float(height);
    // Only inner columns move sideways and only inner rows move up or down, so the outline stays
    // on the target's edges while the inside ripples.
    auto vertex = [w, h](int i, int j) {
        float u = float(i) / 10.0f, v = float(j) / 10.0f;
        float x = u * w + ((i > 0 && i < 10) ? 9.0f * std::sin(float(j) * 1.3f) : 0.0f);
        float y = v * h + ((j > 0 && j < 10) ? 7.0f * std::cos(float(i) * 0.9f) : 0.0f);
        // The remainder is 0 to 135, so alpha runs from 120 to 255; i = 1, j = 0 gives 157.
        uint32_t a = 120u + uint32_t((i * 37 + j * 23) % 136);
        return Vrim::TexVertex{x - 0.5f, y - 0.5f, u, v, (a << 24) | 0xFFFFFF};
    };
    // Neighbouring strips get their common vertices from the same lambda with the same i and j, so
    // their edges meet exactly.
    for (int j = 0; j < 10; ++j) {
        std::vector<Vrim::TexVertex> strip;
        for (int i = 0; i <= 10; ++i) {
            strip.push_back(vertex(i, j));
            strip.push_back(vertex(i, j + 1));
        }
        s.strips.push_back(strip);
    }
    return s;
}

// An 8 x 3 ribbon along a curve, untextured, one colour per vertex.
inline Scene RibbonScene(int width = 800, int height = 600)
{
    Scene s{"ribbon 8x3, vertex colours, ARGB8888", width, height,
            Vrim::RasterPixelFormat::ARGB8888, false, false, true, Vrim::Color::White, {}};
    if (width != 800 || height != 600)
        s.name += ", " + SizeName(width, height);
    const float sx = float(width) / 800.0f, sy = float(height) / 600.0f;
    auto vertex = [sx, sy](int i, int j) {
        float t = float(i) / 8.0f;
        float cx = 60.0f * sx + t * (680.0f * sx),
              cy = 300.0f * sy + (170.0f * sy) * std::sin(t * 5.0f);
        // Derivative of the centre line by t (170 * 5 = 850). Turned a quarter and divided by its
        // length it is the unit normal; the length is not 0 while the width is positive.
        float tx = 680.0f * sx, ty = (850.0f * sy) * std::cos(t * 5.0f);
        float len = std::sqrt(tx * tx + ty * ty);
        float nx = -ty / len, ny = tx / len;
        float off = (float(j) - 1.5f) * (40.0f * std::min(sx, sy));
        // Each channel stays within 0 to 255 for j up to 3 and i up to 8, so no shifted field runs
        // into its neighbour.
        uint32_t c = (uint32_t(255 - j * 60) << 24) | (uint32_t(i * 31) << 16) |
                     (uint32_t(200 - j * 50) << 8) | uint32_t(255 - i * 25);
        return Vrim::TexVertex{cx + nx * off, cy + ny * off, 0, 0, c};
    };
    for (int j = 0; j < 3; ++j) {
        std::vector<Vrim::TexVertex> strip;
        for (int i = 0; i <= 8; ++i) {
            strip.push_back(vertex(i, j));
            strip.push_back(vertex(i, j + 1));
        }
        s.strips.push_back(strip);
    }
    return s;
}

// Rotated, scaled 64 x 64 sprites (500 over 800 x 600, as many for the area elsewhere, at
// least 8), each drawn as a transformed blit draws it; centres keep 80 pixels (a quarter of
// a small target) from the sides, and sprites reach past them there.
inline Scene SpriteScene(bool bilinear, int width = 800, int height = 600)
{
    // Rounded to nearest: 320 x 200 gives 66.67, so 67.
    const int sprites =
        std::max(8, int(500.0 * double(width) * double(height) / (800.0 * 600.0) + 0.5));
    Scene s{std::to_string(sprites) + " sprites, " + (bilinear ? "bilinear" : "point") +
                ", ARGB8888",
            width, height, Vrim::RasterPixelFormat::ARGB8888, true, bilinear, false,
            Vrim::Color::White, {}};
    if (width != 800 || height != 600)
        s.name += ", " + SizeName(width, height);
    // A sprite at scale 1.5 reaches about 68 pixels from its centre, so a margin of 80 keeps it
    // wholly inside.
    const float mx = float(std::min(80, width / 4)), my = float(std::min(80, height / 4));
    const float rx = float(width) - 2 * mx, ry = float(height) - 2 * my;
    Lcg rnd{bilinear ? 7u : 3u};
    for (int n = 0; n < sprites; ++n) {
        // The order of these draws is part of the scene: one call more or fewer changes the
        // sprites that follow.
        float cx = mx + rnd.Unit() * rx, cy = my + rnd.Unit() * ry;
        float angle = rnd.Unit() * 6.2831853f, scale = 0.5f + rnd.Unit();
        float c = std::cos(angle) * scale, sn = std::sin(angle) * scale;
        const float corners[4][4] = {{-32, -32, 0, 0}, {32, -32, 1, 0}, {-32, 32, 0, 1},
                                     {32, 32, 1, 1}};
        std::vector<Vrim::TexVertex> strip;
        for (const auto& k : corners)
            strip.push_back({cx + c * k[0] - sn * k[1] - 0.5f, cy + sn * k[0] + c * k[1] - 0.5f,
                             k[2], k[3], 0xFFFFFFFF});
        s.strips.push_back(strip);
    }
    return s;
}

inline std::vector<Scene> AllScenes()
{
    return {MeshScene(), RibbonScene(), SpriteScene(false), SpriteScene(true)};
}

// Covered pixels of one pass (triangle areas; the scenes stay inside the target).
inline double ScenePixels(const Scene& s)
{
    double area = 0;
    for (const auto& strip : s.strips)
        for (size_t k = 0; k + 2 < strip.size(); ++k) {
            const auto &a = strip[k], &b = strip[k + 1], &c = strip[k + 2];
            // Half the cross product; its sign depends on the winding, which alternates along a
            // strip, hence fabs. Overlapping triangles count each time.
            area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
        }
    return area;
}

inline int BytesPerPixel(const Scene& s)
{
    return (s.format == Vrim::RasterPixelFormat::RGB565 ||
            s.format == Vrim::RasterPixelFormat::RGB555)
               ? 2
               : 4;
}

inline void DrawScene(const Scene& s, Vrim::MemoryImage* texture, void* target, int pitch)
{
    const Vrim::Rect clip(0, 0, s.width, s.height);
    for (const auto& strip : s.strips)
        Vrim::RasterizeTriangleStrip(strip.data(), int(strip.size()),
                                     s.textured ? texture : nullptr, s.colour,
                                     Vrim::DrawMode::Normal, clip, target, pitch, s.format,
                                     s.bilinear, s.vertexColors);
}

// The background every scene is drawn over: a gradient with varying alpha.
inline void FillBackground(const Scene& s, uint8_t* target, int pitch)
{
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            uint32_t p = (uint32_t((x * 7 + y * 3) & 0xFF) << 24) | (uint32_t(x & 0xFF) << 16) |
                         (uint32_t(y & 0xFF) << 8) | uint32_t((x ^ y) & 0xFF);
            // A 16-bit target takes the low half of p, the green and blue bytes, as they are,
            // without converting the colour.
            if (BytesPerPixel(s) == 4)
                reinterpret_cast<uint32_t*>(target + y * pitch)[x] = p;
            else
                reinterpret_cast<uint16_t*>(target + y * pitch)[x] = uint16_t(p);
        }
}

// XOR, then multiply, modulo 2^64, so the order of the bytes counts. Padding between rows is
// hashed too when n spans it, so it needs set contents.
inline uint64_t Checksum(const uint8_t* data, size_t n)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

} // namespace rasterscenes
