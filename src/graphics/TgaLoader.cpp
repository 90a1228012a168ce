/*
 * Decodes true-colour TGA data, raw or run-length, into a new Image of 0xAARRGGBB pixels with the
 * top row first. DecodeTga reads the source strictly forward: the header, then the id field and
 * colour map, which it skips, then the pixels. These land in the file's row order, and a bottom-up
 * picture is flipped once they are all in. Unsupported kinds and short data end in Refuse with a
 * reason.
 */
#include "graphics/ImageDecoders.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Vrim::ImageLib {

namespace {

// Low byte first, whatever the machine's byte order: 0x20 0x03 gives 800.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// 0 to 31 onto 0 to 255, the top bits repeated below: 31 becomes 255.
uint32_t Expand5(uint32_t v) { return v << 3 | v >> 2; }

// Three-byte pixels become opaque and p[3] stays unread, since the last pixel of a row buffer has
// no byte after it.
uint32_t FromBgr(const uint8_t* p, int bytesPerPixel)
{
    uint32_t alpha = bytesPerPixel == 4 ? p[3] : 0xFF;
    return alpha << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Runs may cross row ends, as i counts over the whole picture. The opening test rejects an
// impossible size early: 100 bytes left at 3 bytes a pixel allow at most 100 / 4 * 128 = 3200
// pixels.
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
        // The low seven bits hold the length less one and the top bit marks a repeat: 0x02 is
        // three separate pixels, 0x82 one pixel three times.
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
    // Multiplied in 64 bits, as 65535 x 65535 pixels overflow an int.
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
                // The top bit is ignored and the pixel made opaque: 0x7C00 becomes 0xFFFF0000.
                dst[x] = 0xFF000000u | Expand5((v >> 10) & 31) << 16 | Expand5((v >> 5) & 31) << 8 | Expand5(v & 31);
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
        return Refuse("TGA header cut short");
    int idLength = h[0];
    int colorMapType = h[1];
    int imageType = h[2];
    int colorMapLength = U16(h + 5);
    int colorMapEntryBits = h[7];
    int width = U16(h + 12);
    int height = U16(h + 14);
    int depth = h[16];
    // Bit 5 of the descriptor is the origin: clear, the file's first row is the picture's bottom row.
    bool bottomUp = (h[17] & 0x20) == 0;

    if (imageType == 1 || imageType == 9)
        return Refuse("colour-mapped TGA (image type " + std::to_string(imageType) + ") is not supported");
    if (imageType == 3 || imageType == 11)
        return Refuse("grey TGA (image type " + std::to_string(imageType) + ") is not supported");
    if (imageType != 2 && imageType != 10)
        return Refuse("TGA image type " + std::to_string(imageType) + " is not supported");
    // The run-length path has no 16-bit branch, and FromBgr needs at least three bytes a pixel.
    if (imageType == 10 && depth == 16)
        return Refuse("run-length 16-bit TGA is not supported");
    if (depth != 16 && depth != 24 && depth != 32)
        return Refuse(std::to_string(depth) + "-bit TGA pixels are not supported");

    // A true-colour file may still carry a colour map; its entries come before the pixels.
    int64_t colorMapBytes = colorMapType == 1 ? int64_t(colorMapLength) * ((colorMapEntryBits + 7) / 8) : 0;
    // Entry sizes round up to whole bytes: 256 entries of 15 bits skip 512 bytes.
    if (!src.Skip(idLength) || !src.Skip(colorMapBytes))
        return Refuse("TGA file cut short before its pixels");

    // Owned here until the release at the end, so a refusal below frees the picture.
    auto image = std::make_unique<Image>(width, height);
    if (!image->mPixels)
        return Refuse("TGA picture of " + std::to_string(width) + " x " + std::to_string(height) + " is too large");
    bool ok = imageType == 10
                  ? DecodeRunLength(src, image->mPixels, int64_t(width) * height, depth / 8)
                  : DecodeUncompressed(src, image->mPixels, width, height, depth);
    if (!ok)
        return Refuse("TGA pixels cut short");

    if (bottomUp) {
        // Five rows swap 0 with 4 and 1 with 3; the middle one stays.
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(image->mPixels + size_t(top) * width, image->mPixels + size_t(top + 1) * width,
                             image->mPixels + size_t(bottom) * width);
    }
    return image.release();
}

} // namespace Vrim::ImageLib
