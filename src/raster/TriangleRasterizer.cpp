#include "raster/TriangleRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "raster/RasterSimd.h"
#include "raster/TriangleClipper.h"
#include "raster/TriangleRasterTable.h"

namespace Vrim {

namespace {

// Truncation toward zero, held to the int32 range (NaN gives 0).
int32_t ToFixed(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return int32_t(value);
}

} // namespace

void SetRasterRowBand(int32_t first, int32_t end) { gRasterRowBand = {first, end}; }

void SetRasterSimdEnabled(bool on) { gRasterAvx2 = on && RasterAvx2Present(); }

bool RasterSimdEnabled() { return gRasterAvx2; }

void RasterizeTriangleStrip(const TexVertex* vertices, int count, const RasterSource* texture,
                            const RasterColor& colour, RasterBlend blend, const RasterClip& clip,
                            void* target, int pitch, RasterPixelFormat format, bool bilinear,
                            bool vertexColors)
{
    // The right and bottom edges lie one past the last column and row: the scan conversion
    // leaves a span that ends exactly on an edge out, so the last column and row get filled.
    const float left = float(clip.x);
    const float right = float(double(clip.x) + double(clip.width));
    const float top = float(clip.y);
    const float bottom = float(double(clip.y) + double(clip.height));

    const bool modulated = colour.alpha != 255 || colour.red != 255 || colour.green != 255 ||
                           colour.blue != 255;
    // A texture without texels is not sampled: its triangles are skipped.
    if (texture && !texture->bits)
        return;
    const bool textured = texture != nullptr;
    const bool textureAlpha = textured && (texture->alpha || bilinear);
    if (count < 3)
        return;

    uint8_t* destBits = static_cast<uint8_t*>(target);
    const int32_t formatCode = int32_t(format);
    RasterTexture rasterTexture{nullptr, 0, 0};
    int32_t width = 0, height = 0;
    if (textured) {
        width = std::max(texture->width, 0);
        height = std::max(texture->height, 0);
        rasterTexture.bits = texture->bits;
        rasterTexture.width = width;
        rasterTexture.texelCount = int32_t(std::min<int64_t>(int64_t(width) * height, INT32_MAX));
        rasterTexture.opaque = texture->opaque;
    }
    auto convert = [&](const TexVertex& p, RasterVertex& c) {
        c.x = ToFixed(double(p.x) * 65536.0);
        c.y = ToFixed(double(p.y) * 65536.0);
        if (textured) {
            c.u = ToFixed(double(p.u) * double(width) * 65536.0);
            c.v = ToFixed(double(p.v) * double(height) * 65536.0);
        } else {
            c.u = c.v = 0;
        }
        if (vertexColors) {
            c.a = int32_t(((p.color >> 24) & 0xFF) << 16);
            c.r = int32_t(((p.color >> 16) & 0xFF) << 16);
            c.g = int32_t(((p.color >> 8) & 0xFF) << 16);
            c.b = int32_t((p.color & 0xFF) << 16);
        } else {
            c.a = c.r = c.g = c.b = 0;
        }
    };
    auto inside = [&](const TexVertex& p) {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    };
    // Strip corners of triangles that need no cut are converted once, for the (up to) three
    // triangles that share them: slot i % 3 holds corner i.
    RasterVertex shared[3];
    int sharedIndex[3] = {-1, -1, -1};
    auto sharedCorner = [&](int i) -> const RasterVertex& {
        const int slot = i % 3;
        if (sharedIndex[slot] != i) {
            convert(vertices[i], shared[slot]);
            sharedIndex[slot] = i;
        }
        return shared[slot];
    };
    const TexVertex* polygon[ClipVertexPool::kSize];
    RasterVertex corners[ClipVertexPool::kSize];

    for (int k = 0; k + 2 < count; ++k) {
        int order[3] = {k, k + 1, k + 2};
        if (k & 1)
            std::swap(order[1], order[2]);
        const TexVertex& a = vertices[order[0]];
        const TexVertex& b = vertices[order[1]];
        const TexVertex& c = vertices[order[2]];
        // Wholly inside, the cuts would hand back the three corners in their order; wholly
        // beyond one side, nothing (a corner that is not finite takes the cutting path).
        if (inside(a) && inside(b) && inside(c)) {
            const RasterVertex fan[3] = {sharedCorner(order[0]), sharedCorner(order[1]),
                                         sharedCorner(order[2])};
            SelectTriangleRaster(textured, textureAlpha, vertexColors, modulated, fan, destBits,
                                 pitch, rasterTexture, colour, formatCode, bilinear, blend);
            continue;
        }
        if ((a.x < left && b.x < left && c.x < left) || (a.x > right && b.x > right && c.x > right) ||
            (a.y < top && b.y < top && c.y < top) || (a.y > bottom && b.y > bottom && c.y > bottom))
            continue;
        const TexVertex* triangle[3] = {&a, &b, &c};
        const int n = ClipTriangleToRect(triangle, polygon, left, right, top, bottom);
        if (n == 0)
            continue;

        for (int i = 0; i < n; ++i)
            convert(*polygon[i], corners[i]);
        RasterVertex fan[3] = {corners[0], corners[1], corners[2]};
        for (int j = 2; j < n; ++j) {
            fan[1] = corners[j - 1];
            fan[2] = corners[j];
            SelectTriangleRaster(textured, textureAlpha, vertexColors, modulated, fan, destBits,
                                 pitch, rasterTexture, colour, formatCode, bilinear, blend);
        }
    }
}

} // namespace Vrim
