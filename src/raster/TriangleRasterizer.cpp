#include "raster/TriangleRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

void RasterizeTriangleStrip(const TexVertex* vertices, int count, MemoryImage* texture,
                            const Color& color, DrawMode, const Rect& clip, void* target,
                            int pitch, RasterPixelFormat format, bool bilinear,
                            bool vertexColors)
{
    // The right and bottom edges lie one past the last column and row: the scan conversion
    // leaves a span that ends exactly on an edge out, so the last column and row get filled.
    const float left = float(clip.mX);
    const float right = float(double(clip.mX) + double(clip.mWidth));
    const float top = float(clip.mY);
    const float bottom = float(double(clip.mY) + double(clip.mHeight));

    const RasterColor rasterColor{color.mAlpha, color.mRed, color.mGreen, color.mBlue};
    const bool modulated = color != Color::White;
    const bool textured = texture != nullptr;
    bool textureAlpha = false;
    if (texture) {
        texture->UpdateAlphaFlags();
        textureAlpha = texture->mHasTranslucency || texture->mHasTransparency || bilinear;
    }
    if (count < 3)
        return;

    uint8_t* destBits = static_cast<uint8_t*>(target);
    const int32_t formatCode = int32_t(format);
    RasterTexture rasterTexture{nullptr, 0, 0};
    const TexVertex* polygon[ClipVertexPool::kSize];
    RasterVertex corners[ClipVertexPool::kSize];

    for (int k = 0; k + 2 < count; ++k) {
        const TexVertex* triangle[3] = {&vertices[k], &vertices[k + 1], &vertices[k + 2]};
        if (k & 1)
            std::swap(triangle[1], triangle[2]);
        const int n = ClipTriangleToRect(triangle, polygon, left, right, top, bottom);
        if (n == 0)
            continue;

        int32_t width = 0, height = 0;
        if (textured) {
            const uint32_t* bits = texture->GetPixels();
            if (!bits)
                continue; // nothing to sample: the triangle is skipped
            width = std::max(texture->mWidth, 0);
            height = std::max(texture->mHeight, 0);
            rasterTexture.bits = bits;
            rasterTexture.width = width;
            rasterTexture.texelCount =
                int32_t(std::min<int64_t>(int64_t(width) * height, INT32_MAX));
        }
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
                                 pitch, rasterTexture, rasterColor, formatCode, bilinear);
        }
    }
}

} // namespace Vrim
