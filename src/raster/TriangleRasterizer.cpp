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
    const TexVertex* polygon[ClipVertexPool::kSize];
    RasterVertex corners[ClipVertexPool::kSize];

    for (int k = 0; k + 2 < count; ++k) {
        const TexVertex* triangle[3] = {&vertices[k], &vertices[k + 1], &vertices[k + 2]};
        if (k & 1)
            std::swap(triangle[1], triangle[2]);
        const int n = ClipTriangleToRect(triangle, polygon, left, right, top, bottom);
        if (n == 0)
            continue;

        for (int i = 0; i < n; ++i) {
            const TexVertex& p = *polygon[i];
            RasterVertex& c = corners[i];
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
        }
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
