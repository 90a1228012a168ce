#include "graphics/ImageDecoders.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace Vrim::ImageLib {

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t FromBgr(const uint8_t* p, int bytesPerPixel)
{
    uint32_t alpha = bytesPerPixel == 4 ? p[3] : 0xFF;
    return alpha << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

bool DecodeRunLength(ImageSource& src, uint32_t* out, int64_t count, int bytesPerPixel)
{
    // A packet costs at least a header byte and one pixel and gives at most 128 pixels.
    if (count > src.Remaining() / (1 + bytesPerPixel) * 128)
        return false;
    uint8_t px[4];
    int64_t i = 0;
    while (i < count) {
        uint8_t header;
        if (!src.ReadExact(&header, 1))
            return false;
        int run = (header & 0x7F) + 1;
        if (header < 0x80) {
            for (int k = 0; k < run; ++k) {
                if (!src.ReadExact(px, bytesPerPixel))
                    return false;
                if (i < count) // a packet running past the last pixel is cut there
                    out[i++] = FromBgr(px, bytesPerPixel);
            }
        } else {
            if (!src.ReadExact(px, bytesPerPixel))
                return false;
            uint32_t v = FromBgr(px, bytesPerPixel);
            for (int k = 0; k < run && i < count; ++k)
                out[i++] = v;
        }
    }
    return true;
}

bool DecodeUncompressed(ImageSource& src, uint32_t* out, int width, int height, int depth)
{
    int bytesPerPixel = depth / 8;
    if (src.Remaining() < int64_t(width) * height * bytesPerPixel)
        return false;
    std::vector<uint8_t> row(size_t(width) * bytesPerPixel);
    for (int y = 0; y < height; ++y) {
        if (!src.ReadExact(row.data(), row.size()))
            return false;
        uint32_t* dst = out + size_t(y) * width;
        const uint8_t* p = row.data();
        for (int x = 0; x < width; ++x, p += bytesPerPixel) {
            if (depth == 16) {
                uint16_t v = U16(p);
                dst[x] = 0xFF000000u | uint32_t(((v >> 10) & 31) * 8) << 16 |
                         uint32_t(((v >> 5) & 31) * 8) << 8 | uint32_t((v & 31) * 8);
            } else {
                dst[x] = FromBgr(p, bytesPerPixel);
            }
        }
    }
    return true;
}

} // namespace

Image* DecodeTga(ImageSource& src)
{
    uint8_t h[18];
    if (!src.ReadExact(h, sizeof h))
        return nullptr;
    int idLength = h[0];
    int imageType = h[2];
    int width = U16(h + 12);
    int height = U16(h + 14);
    int depth = h[16];
    bool bottomUp = (h[17] & 0x08) != 0;
    if (!src.Skip(idLength))
        return nullptr;

    if (imageType == 10) {
        if (depth != 24 && depth != 32)
            return nullptr;
    } else if (depth != 16 && depth != 24 && depth != 32) {
        return nullptr;
    }

    auto image = std::make_unique<Image>(width, height);
    if (!image->mPixels)
        return nullptr;
    bool ok = imageType == 10
                  ? DecodeRunLength(src, image->mPixels, int64_t(width) * height, depth / 8)
                  : DecodeUncompressed(src, image->mPixels, width, height, depth);
    if (!ok)
        return nullptr;

    if (bottomUp) {
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(image->mPixels + size_t(top) * width, image->mPixels + size_t(top + 1) * width,
                             image->mPixels + size_t(bottom) * width);
    }
    return image.release();
}

} // namespace Vrim::ImageLib
