#include "graphics/ImageDecoders.h"

#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

namespace Vrim::ImageLib {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    Refuse(std::string("JPEG error: ") + message);
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Ink to light: C x K / 255 for the inverted samples that Adobe's marker announces, else
// (255 - C) x (255 - K) / 255.
uint32_t InkToLight(uint32_t ink, uint32_t black, bool inverted)
{
    if (!inverted) {
        ink = 255 - ink;
        black = 255 - black;
    }
    return (ink * black + 127) / 255;
}

// Data in memory is read in place, all of it as the first fill; other sources through the buffer.
struct SourceManager {
    jpeg_source_mgr pub;
    ImageSource* src;
    bool startOfFile;
    JOCTET buffer[4096];
};

void InitSource(j_decompress_ptr cinfo)
{
    reinterpret_cast<SourceManager*>(cinfo->src)->startOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    auto* sm = reinterpret_cast<SourceManager*>(cinfo->src);
    if (const uint8_t* bytes = sm->src->InMemory()) {
        const int64_t at = sm->src->Tell(), size = sm->src->Size();
        if (at < size) {
            sm->src->Seek(size);
            sm->pub.next_input_byte = bytes + at;
            sm->pub.bytes_in_buffer = size_t(size - at);
            sm->startOfFile = false;
            return TRUE;
        }
    }
    size_t n = sm->src->Read(sm->buffer, sizeof sm->buffer);
    if (n == 0) {
        if (sm->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        sm->buffer[0] = 0xFF;
        sm->buffer[1] = JPEG_EOI;
        n = 2;
    }
    sm->pub.next_input_byte = sm->buffer;
    sm->pub.bytes_in_buffer = n;
    sm->startOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    auto* sm = reinterpret_cast<SourceManager*>(cinfo->src);
    if (count <= 0)
        return;
    while (size_t(count) > sm->pub.bytes_in_buffer) {
        count -= long(sm->pub.bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    sm->pub.next_input_byte += count;
    sm->pub.bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

struct JpegState {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    SourceManager source;
    bool created = false;
    bool cmyk = false;
    Image* image = nullptr;
};

// Holds the library's error jump; keeps everything it changes in the state, none in locals.
bool ReadScanlines(JpegState& s)
{
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = ErrorExit;
    if (setjmp(s.err.jump))
        return false;
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    s.source.pub.init_source = InitSource;
    s.source.pub.fill_input_buffer = FillInputBuffer;
    s.source.pub.skip_input_data = SkipInputData;
    s.source.pub.resync_to_restart = jpeg_resync_to_restart;
    s.source.pub.term_source = TermSource;
    s.source.pub.bytes_in_buffer = 0;
    s.source.pub.next_input_byte = nullptr;
    s.cinfo.src = &s.source.pub;

    jpeg_read_header(&s.cinfo, TRUE);
    if (!ImageSizeAllowed(s.cinfo.image_width, s.cinfo.image_height)) {
        Refuse("JPEG picture of " + std::to_string(s.cinfo.image_width) + " x " +
               std::to_string(s.cinfo.image_height) + " is too large");
        return false;
    }
    // Huffman coding spends at least one bit on every 8 x 8 block, so a header promising more
    // blocks than the file has bits describes a file cut short or made up.
    if (!s.cinfo.arith_code &&
        int64_t(s.cinfo.image_width) * s.cinfo.image_height > s.source.src->Size() * 8 * 64) {
        Refuse("JPEG data too short for its picture size");
        return false;
    }
    // Print files hold ink: the library turns YCCK into CMYK, and the light is worked out below.
    s.cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
    if (s.cmyk)
        s.cinfo.out_color_space = JCS_CMYK;
#ifdef JCS_EXTENSIONS
    // Colour straight into the pixel words: the same conversion, without a pass over each row.
    if (s.cinfo.jpeg_color_space == JCS_YCbCr || s.cinfo.jpeg_color_space == JCS_RGB)
        s.cinfo.out_color_space = JCS_EXT_BGRA;
#endif
    jpeg_start_decompress(&s.cinfo);
    bool usable = s.cmyk || s.cinfo.output_components == 1 || s.cinfo.output_components == 3;
#ifdef JCS_EXTENSIONS
    usable = usable || s.cinfo.out_color_space == JCS_EXT_BGRA;
#endif
    if (!usable) {
        Refuse("JPEG colour space " + std::to_string(int(s.cinfo.jpeg_color_space)) + " with " +
               std::to_string(s.cinfo.output_components) + " components is not supported");
        return false;
    }
    bool direct = false;
#ifdef JCS_EXTENSIONS
    direct = s.cinfo.out_color_space == JCS_EXT_BGRA;
#endif
    // Rows of other colour spaces are read into one row of samples first.
    JSAMPARRAY row = direct ? nullptr
                            : (*s.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s.cinfo), JPOOL_IMAGE,
                                                           s.cinfo.output_width * s.cinfo.output_components, 1);
    // Every row is written below (a stream cut short still gives every row).
    s.image = NewUnclearedImage(int(s.cinfo.output_width), int(s.cinfo.output_height));
    if (!s.image->mPixels)
        return false;
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        uint32_t* dst = s.image->mPixels + size_t(s.cinfo.output_scanline) * s.cinfo.output_width;
        if (direct) {
            JSAMPROW into = reinterpret_cast<JSAMPROW>(dst);
            jpeg_read_scanlines(&s.cinfo, &into, 1);
            continue;
        }
        jpeg_read_scanlines(&s.cinfo, row, 1);
        const JSAMPLE* p = row[0];
        if (s.cmyk) {
            const bool inverted = s.cinfo.saw_Adobe_marker;
            for (JDIMENSION x = 0; x < s.cinfo.output_width; ++x, p += 4)
                dst[x] = 0xFF000000u | InkToLight(p[0], p[3], inverted) << 16 |
                         InkToLight(p[1], p[3], inverted) << 8 | InkToLight(p[2], p[3], inverted);
        } else if (s.cinfo.output_components == 1) {
            for (JDIMENSION x = 0; x < s.cinfo.output_width; ++x, ++p)
                dst[x] = 0xFF000000u | uint32_t(*p) << 16 | uint32_t(*p) << 8 | *p;
        } else {
            for (JDIMENSION x = 0; x < s.cinfo.output_width; ++x, p += s.cinfo.output_components)
                dst[x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
    return true;
}

} // namespace

Image* DecodeJpeg(ImageSource& src)
{
    auto* s = new JpegState();
    s->source.src = &src;
    bool ok = ReadScanlines(*s);
    if (s->created)
        jpeg_destroy_decompress(&s->cinfo);
    Image* image = s->image;
    delete s;
    if (!ok) {
        delete image;
        return nullptr;
    }
    return image;
}

} // namespace Vrim::ImageLib
