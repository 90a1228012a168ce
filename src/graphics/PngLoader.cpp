/*
 * Decodes a PNG from an ImageSource into a new 32-bit image, and writes an image to a stdio stream
 * as PNG, both through libpng. In each direction an outer function creates and destroys the libpng
 * structs, while an inner one sets the error jump and moves the rows. A libpng error is recorded
 * by ErrorCallback, which jumps back into the inner function; that returns false and the outer one
 * cleans up. The state structs live in the outer frame, so what was created before a jump can
 * still be freed.
 */
#include "graphics/ImageDecoders.h"

#include <png.h>

#include <csetjmp>
#include <string>

namespace Vrim::ImageLib {

namespace {

// png_error does not return, so libpng never goes on with a partly filled buffer.
void ReadCallback(png_structp png, png_bytep data, png_size_t length)
{
    auto* src = static_cast<ImageSource*>(png_get_io_ptr(png));
    if (!src->ReadExact(data, length))
        png_error(png, "Read Error");
}

// libpng requires that this does not return. The temporary string dies with its own statement, so
// the jump skips no destructor.
void ErrorCallback(png_structp png, png_const_charp message)
{
    Refuse(std::string("PNG error: ") + message);
    png_longjmp(png, 1);
}

// Being empty, it keeps libpng from printing warnings to stderr.
void WarningCallback(png_structp, png_const_charp) {}

// Deflate never packs more than 1032 bytes into one: a 258-byte match in two one-bit codes.
constexpr int64_t kMaxDeflateRatio = 1032;

// The bytes the image data inflate to: each row of each pass with its filter byte.
int64_t InflatedBytes(png_uint_32 width, png_uint_32 height, int bitsPerPixel, bool interlaced)
{
    // Rows are padded to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2.
    auto rowBytes = [&](int64_t pixels) { return (pixels * bitsPerPixel + 7) / 8; };
    if (!interlaced)
        return int64_t(height) * (rowBytes(width) + 1);
    int64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        int64_t cols = PNG_PASS_COLS(width, pass);
        int64_t rows = PNG_PASS_ROWS(height, pass);
        // A pass without columns or rows has no filter bytes either: a 1 x 1 picture of 32 bits
        // counts 5 bytes, all from pass 0.
        if (cols > 0 && rows > 0)
            total += rows * (rowBytes(cols) + 1);
    }
    return total;
}

struct PngReadState {
    ImageSource* src;
    png_structp png = nullptr;
    png_infop info = nullptr;
    Image* image = nullptr;
};

// Holds the library's error jump; keeps everything it changes in the state, none in locals.
bool ReadRows(PngReadState& s)
{
    if (setjmp(png_jmpbuf(s.png)))
        return false;
    png_set_read_fn(s.png, s.src, ReadCallback);
    png_read_info(s.png, s.info);

    png_uint_32 width = png_get_image_width(s.png, s.info);
    png_uint_32 height = png_get_image_height(s.png, s.info);
    if (!ImageSizeAllowed(width, height)) {
        Refuse("PNG picture of " + std::to_string(width) + " x " + std::to_string(height) + " is too large");
        return false;
    }
    // Everything after the header is at most all compressed data.
    const int bitsPerPixel = png_get_bit_depth(s.png, s.info) * png_get_channels(s.png, s.info);
    const bool interlaced = png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;
    // Checked before the pixels are allocated, so a short file cannot claim a huge picture. With
    // 99 bytes left the limit is 100 * 1032 = 103200; 200 x 200 at 32 bits needs 200 * 801 =
    // 160200 and is refused.
    if (InflatedBytes(width, height, bitsPerPixel, interlaced) > (s.src->Remaining() + 1) * kMaxDeflateRatio) {
        Refuse("PNG data too short for a picture of " + std::to_string(width) + " x " + std::to_string(height));
        return false;
    }

    png_set_expand(s.png);
    png_set_expand(s.png);
    png_set_strip_16(s.png); // 16-bit samples would not fit the 4-byte pixel
    // Applies only where there is no alpha channel, so alpha from the file is kept.
    png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
    png_set_gray_to_rgb(s.png);
    png_set_bgr(s.png);
    int passes = png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    // The rows are read straight into the image, so a row longer than width pixels would overrun
    // it.
    if (png_get_rowbytes(s.png, s.info) != size_t(width) * 4)
        return false;

    // Rows read whole leave no pixel unwritten; the passes of an interlaced picture combine into
    // rows that start cleared.
    s.image = interlaced ? new Image(int(width), int(height)) : NewUnclearedImage(int(width), int(height));
    if (!s.image->mPixels)
        return false;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(s.png, reinterpret_cast<png_bytep>(s.image->mPixels + size_t(y) * width), nullptr);
    return true;
}

struct PngWriteState {
    std::FILE* out;
    const Image* image;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

bool WriteRows(PngWriteState& s)
{
    if (setjmp(png_jmpbuf(s.png)))
        return false;
    png_init_io(s.png, s.out);
    png_color_8 bits{};
    bits.red = bits.green = bits.blue = bits.alpha = 8;
    png_set_sBIT(s.png, s.info, &bits);
    // Pixels lie in memory as blue, green, red, alpha; libpng swaps them to the file's order.
    png_set_bgr(s.png);
    png_set_IHDR(s.png, s.info, png_uint_32(s.image->mWidth), png_uint_32(s.image->mHeight), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    for (int y = 0; y < s.image->mHeight; ++y)
        png_write_row(s.png, reinterpret_cast<png_const_bytep>(s.image->mPixels + size_t(y) * s.image->mWidth));
    png_write_end(s.png, s.info);
    return true;
}

} // namespace

// Returns an image the caller owns, or null. On failure a partly read image is deleted here.
Image* DecodePng(ImageSource& src)
{
    PngReadState s{&src};
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorCallback, WarningCallback);
    if (!s.png)
        return nullptr;
    s.info = png_create_info_struct(s.png);
    bool ok = s.info && ReadRows(s);
    png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
    if (!ok) {
        delete s.image;
        return nullptr;
    }
    return s.image;
}

// The stream is left open, and after a failure it may hold part of a PNG.
bool EncodePng(std::FILE* out, const Image& image)
{
    if (!image.mPixels)
        return false;
    PngWriteState s{out, &image};
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorCallback, WarningCallback);
    if (!s.png)
        return false;
    s.info = png_create_info_struct(s.png);
    bool ok = s.info && WriteRows(s);
    png_destroy_write_struct(&s.png, s.info ? &s.info : nullptr);
    return ok;
}

} // namespace Vrim::ImageLib
