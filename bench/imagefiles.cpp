// Image file decoding and PNG writing of ImageLib beside the libraries' own whole-image
// interfaces (libpng's simplified API, libjpeg from memory), 512 x 384 pictures.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchCase.h"
#include "graphics/ImageDecoders.h"

using namespace Vrim::ImageLib;

namespace {

// Files and pixel buffers in this bench share this one size. PeerPng and PeerJpeg allocate kW x kH
// pixels without looking at the file's own dimensions, so they can read only pictures of exactly
// this size.
const int kW = 512, kH = 384;

// A picture with smooth areas and noise, like game art.
std::vector<uint32_t> MakePicture()
{
    // A fixed seed gives the same picture in every run, so file sizes and timings can be compared
    // between runs.
    std::mt19937 rng(5);
    std::vector<uint32_t> px(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Noise falls on alternate 64-pixel squares: x 64, y 0 gives 1 and is noisy, x 64, y
            // 64 gives 2 and stays smooth. The mask touches only the low five bits of each colour,
            // never the alpha.
            uint32_t noise = (x / 64 + y / 64) % 2 ? rng() & 0x1F1F1F : 0;
            // Alpha climbs from 0 at the left edge through 127 at x 256 to 254 at x 511.
            uint32_t alpha = (x * 255 / kW) & 0xFF;
            px[size_t(y) * kW + x] = alpha << 24 | ((uint32_t(x / 2) << 16 | uint32_t(y / 2) << 8 | 0x40) ^ noise);
        }
    return px;
}

std::vector<uint8_t> EncodePngBytes(const std::vector<uint32_t>& px)
{
    // The simplified API needs the structure zeroed, with only the version and the picture's
    // description filled in.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kW;
    image.height = kH;
    // The format names the order of bytes in memory: a 0xAARRGGBB word is stored as B, G, R, A on
    // a little-endian machine.
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With no buffer this call only works out the size needed; the second call writes, and sets
    // the size to the bytes really used.
    png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr);
    out.resize(size);
    return out;
}

std::vector<uint8_t> EncodeJpegBytes(const std::vector<uint32_t>& px)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // A null buffer makes libjpeg allocate one with malloc and grow it as needed, so this function
    // has to free it.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kW;
    cinfo.image_height = kH;
    // JPEG has no alpha, so the rows below are packed to three bytes a pixel and the picture's
    // alpha is dropped.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, set just above, and they reset the quality, which
    // therefore comes after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(kW * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < kW; ++x) {
            uint32_t p = px[size_t(cinfo.next_scanline) * kW + x];
            row[x * 3] = uint8_t(p >> 16);
            row[x * 3 + 1] = uint8_t(p >> 8);
            row[x * 3 + 2] = uint8_t(p);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    // The buffer and its size are final only after this call. Destroying the compressor leaves the
    // buffer alone, so it can still be copied below.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

const std::vector<uint32_t>& Picture()
{
    // Built once on first use, outside any timed case, and reachable from PeerWrite, which
    // receives nothing but the stream.
    static const std::vector<uint32_t> px = MakePicture();
    return px;
}

std::vector<uint32_t> PeerPng(const std::vector<uint8_t>& file)
{
    std::vector<uint32_t> out(size_t(kW) * kH);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, file.data(), file.size());
    // Reading the header sets the format to the file's own, so the wanted one is chosen after it
    // and before the pixels are read.
    image.format = PNG_FORMAT_BGRA;
    png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
    return out;
}

std::vector<uint32_t> PeerJpeg(const std::vector<uint8_t>& file)
{
    std::vector<uint32_t> out(size_t(kW) * kH);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_read_header resets the output settings, so this has to stand between it and
    // jpeg_start_decompress. The colour space is a libjpeg-turbo extension that writes four bytes
    // a pixel with alpha 255, so each row decodes straight into the output words.
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = reinterpret_cast<JSAMPROW>(out.data() + size_t(cinfo.output_scanline) * kW);
        jpeg_read_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

std::unique_ptr<Image> Ours(const std::vector<uint8_t>& file, bool png)
{
    MemorySource src(file.data(), file.size());
    return std::unique_ptr<Image>(png ? DecodePng(src) : DecodeJpeg(src));
}

// The bytes of a whole file written by `write`.
template <typename Write>
std::vector<uint8_t> Written(Write write)
{
    std::FILE* f = std::tmpfile();
    write(f);
    // The position after writing is taken as the file's length, so `write` has to leave the stream
    // at its end.
    std::vector<uint8_t> bytes(size_t(std::ftell(f)));
    std::rewind(f);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    bytes.resize(got);
    std::fclose(f);
    return bytes;
}

void PeerWrite(std::FILE* out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kW;
    image.height = kH;
    image.format = PNG_FORMAT_BGRA;
    png_image_write_to_stdio(&image, out, 0, Picture().data(), 0, nullptr);
}

int Difference(const uint32_t* ours, const std::vector<uint32_t>& peer)
{
    // 256 is more than two 8-bit channels can differ by, so a missing image can never pass a check
    // that tolerates 0.
    return ours ? bench::MaxChannelDifference(ours, peer.data(), peer.size(), true) : 256;
}

// A decode that fails counts as every channel differing.
int Difference(const std::unique_ptr<Image>& ours, const std::vector<uint32_t>& peer)
{
    return Difference(ours ? ours->mPixels : nullptr, peer);
}

} // namespace

int main()
{
    std::printf("Image files: ours (ImageLib) against libpng's and libjpeg's own interfaces\n");
    // Both sides decode the same bytes, encoded once before anything is timed.
    const std::vector<uint8_t> png = EncodePngBytes(Picture()), jpeg = EncodeJpegBytes(Picture());

    bench::PrintCheck("png-decode", "libpng", Difference(Ours(png, true), PeerPng(png)), 0,
                      "lossless: the same pixels");
    // The decoded image is dropped inside the timed call on both sides, so allocating and freeing
    // it count as well.
    bench::Case("png-decode", [&] { Ours(png, true); }, "libpng", [&] { PeerPng(png); });

    bench::PrintCheck("jpeg-decode", "libjpeg", Difference(Ours(jpeg, false), PeerJpeg(jpeg)), 0,
                      "the same decoder and settings");
    bench::Case("jpeg-decode", [&] { Ours(jpeg, false); }, "libjpeg", [&] { PeerJpeg(jpeg); });

    Image image(kW, kH);
    std::copy(Picture().begin(), Picture().end(), image.mPixels);
    const std::vector<uint8_t> ourFile = Written([&](std::FILE* f) { EncodePng(f, image); });
    const std::vector<uint8_t> peerFile = Written(PeerWrite);
    // Equal sizes show both compress alike (the same zlib level and row filters).
    const std::string why = "both files read back to the picture's pixels; files of " +
                            std::to_string(ourFile.size()) + " and " + std::to_string(peerFile.size()) + " bytes";
    // Both files are read back by libpng, so our writer is judged by an independent reader; the
    // worse of the two differences is reported.
    bench::PrintCheck("png-write", "libpng",
                      std::max(Difference(PeerPng(ourFile).data(), Picture()),
                               Difference(PeerPng(peerFile).data(), Picture())),
                      0, why.c_str());
    // Writing to the null device times the encoding and the stream calls without any disk.
    std::FILE* null = std::fopen("/dev/null", "wb");
    bench::Case("png-write", [&] { EncodePng(null, image); }, "libpng", [&] { PeerWrite(null); });
    std::fclose(null);
    return 0;
}
