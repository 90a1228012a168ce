/*
 * Turns pixel values into complete image files held in byte vectors, so that a test can state
 * exact pixels and then patch or cut single bytes. The TGA and GIF builders append fields in file
 * order, low byte first; Gif takes its choices from one GifLayout and sends the indices through
 * LzwEncode and PutSubBlocks. Png and Jpeg hand raw rows to libpng and libjpeg and collect the
 * output in memory. WriteFile and ReadFile move the same vectors to and from disk.
 */
#pragma once
// Small image files built in memory by the tests: TGA and GIF by hand, PNG and JPEG with the
// libraries' encoders.
#include <png.h>
#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace imgfix {

using Bytes = std::vector<uint8_t>;

// Low byte first, as TGA and GIF store numbers: 300 is 0x012C and goes out as 2C 01.
inline void Put16(Bytes& b, int v)
{
    b.push_back(uint8_t(v & 0xFF));
    b.push_back(uint8_t((v >> 8) & 0xFF));
}

inline Bytes TgaHeader(int type, int width, int height, int depth, int descriptor, int idLength = 0)
{
    // The zeros mean no colour map and an origin at 0, 0. The six bytes appended below complete
    // the 18-byte header.
    Bytes b = {uint8_t(idLength), 0, uint8_t(type), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, width);
    Put16(b, height);
    b.push_back(uint8_t(depth));
    b.push_back(uint8_t(descriptor));
    for (int i = 0; i < idLength; ++i)
        b.push_back('i');
    return b;
}

// Pixel bytes in the file's blue-green-red(-alpha) order for 0xAARRGGBB values.
inline void PutBgr(Bytes& b, uint32_t argb, int bytesPerPixel)
{
    b.push_back(uint8_t(argb));
    b.push_back(uint8_t(argb >> 8));
    b.push_back(uint8_t(argb >> 16));
    if (bytesPerPixel == 4)
        b.push_back(uint8_t(argb >> 24));
}

// LZW in the GIF manner, clearing when the table is full.
inline Bytes LzwEncode(const std::vector<uint8_t>& indices, int minCodeSize)
{
    Bytes out;
    uint32_t bits = 0;
    int bitCount = 0;
    int codeSize = minCodeSize + 1;
    const int clear = 1 << minCodeSize;
    // Codes are packed from the low bit up, each at the codeSize in force when it is sent. Indices
    // 0, 1 with minCodeSize 2 give the 3-bit codes 4, 0, 1, 5, together 0xA44, sent as 44 0A.
    auto emit = [&](int code) {
        bits |= uint32_t(code) << bitCount;
        bitCount += codeSize;
        while (bitCount >= 8) {
            out.push_back(uint8_t(bits));
            bits >>= 8;
            bitCount -= 8;
        }
    };
    // A string is keyed by the code of all but its last index, plus that index.
    std::map<std::pair<int, int>, int> table;
    int next = clear + 2;
    emit(clear);
    int prefix = -1;
    for (uint8_t c : indices) {
        if (prefix < 0) {
            prefix = c;
            continue;
        }
        auto it = table.find({prefix, c});
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        emit(prefix);
        table[{prefix, c}] = next;
        // The width grows once the entry just numbered no longer fits: with 3-bit codes, adding
        // entry 8 makes the next code 4 bits wide.
        if (next == (1 << codeSize) && codeSize < 12)
            ++codeSize;
        // Clear goes out before the width is reset. The pending index is kept in prefix below, so
        // it starts the first string of the new table.
        if (++next == 4096) {
            emit(clear);
            table.clear();
            next = clear + 2;
            codeSize = minCodeSize + 1;
        }
        prefix = c;
    }
    if (prefix >= 0)
        emit(prefix);
    emit(clear + 1);
    if (bitCount > 0)
        out.push_back(uint8_t(bits));
    return out;
}

inline void PutSubBlocks(Bytes& b, const Bytes& data)
{
    // One length byte limits a block to 255: 300 bytes become blocks of 255 and 45. Empty data
    // leave only the closing zero.
    for (size_t i = 0; i < data.size(); i += 255) {
        size_t n = std::min<size_t>(255, data.size() - i);
        b.push_back(uint8_t(n));
        b.insert(b.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    b.push_back(0);
}

struct GifLayout {
    int width = 4, height = 4;
    std::vector<uint32_t> globalPalette; // 0xRRGGBB
    std::vector<uint32_t> localPalette;
    int transparent = -1;
    bool interlaced = false;
    bool comment = false; // a comment and an application extension before the image
    // Indices must stay below 1 << minCodeSize, since the next two codes mean clear and end.
    int minCodeSize = 2;
    std::vector<uint8_t> indices; // in file order
    Bytes lzw;                    // replaces the encoding of indices when not empty
};

// Gives the size field of a colour table, where n stands for 2^(n+1) entries: 2 colours give 0, 3
// or 4 give 1, 256 give 7, the most its three bits hold.
inline int TableBits(size_t entries)
{
    int bits = 0;
    while ((size_t(1) << (bits + 1)) < entries)
        ++bits;
    return bits;
}

inline void PutPalette(Bytes& b, const std::vector<uint32_t>& palette)
{
    // Padded with black to a size the field can express, so 3 colours take 4 entries.
    size_t entries = size_t(1) << (TableBits(palette.size()) + 1);
    for (size_t i = 0; i < entries; ++i) {
        uint32_t c = i < palette.size() ? palette[i] : 0;
        b.push_back(uint8_t(c >> 16));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c));
    }
}

inline Bytes Gif(const GifLayout& s)
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(b, s.width);
    Put16(b, s.height);
    b.push_back(s.globalPalette.empty() ? 0 : uint8_t(0x80 | TableBits(s.globalPalette.size())));
    b.push_back(0);
    b.push_back(0);
    if (!s.globalPalette.empty())
        PutPalette(b, s.globalPalette);
    if (s.comment) {
        b.insert(b.end(), {0x21, 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 0});
        b.insert(b.end(), {0x21, 0xFF, 11});
        for (char c : std::string("NETSCAPE2.0"))
            b.push_back(uint8_t(c));
        b.insert(b.end(), {3, 1, 0, 0, 0});
    }
    // Applies to the image that follows, so it must come before the descriptor.
    if (s.transparent >= 0)
        b.insert(b.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(s.transparent), 0});
    b.push_back(0x2C);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, s.width);
    Put16(b, s.height);
    uint8_t flags = s.interlaced ? 0x40 : 0;
    if (!s.localPalette.empty())
        flags |= uint8_t(0x80 | TableBits(s.localPalette.size()));
    b.push_back(flags);
    if (!s.localPalette.empty())
        PutPalette(b, s.localPalette);
    b.push_back(uint8_t(s.minCodeSize));
    PutSubBlocks(b, s.lzw.empty() ? LzwEncode(s.indices, s.minCodeSize) : s.lzw);
    b.push_back(0x3B);
    return b;
}

inline void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Given to libpng because a null flush function would make it treat the io pointer, here a byte
// vector, as a FILE.
inline void PngFlush(png_structp) {}

// rows: raw sample bytes of each row as libpng expects them (16-bit samples big-endian).
inline Bytes Png(int width, int height, int colorType, int bitDepth, bool interlaced,
                 const std::vector<Bytes>& rows, const std::vector<png_color>& palette = {},
                 const std::vector<uint8_t>& trns = {})
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here; the caller then gets an empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette and its alpha must be set before png_write_info, which writes them ahead of the
    // pixels.
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!trns.empty())
        png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    for (const Bytes& r : rows)
        pointers.push_back(const_cast<png_bytep>(r.data()));
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// components 1 (grey) or 3 (red, green, blue); samples row by row.
inline Bytes Jpeg(int width, int height, int components, const Bytes& samples, int quality = 100)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The standard handler ends the process on an error, so bad arguments do not come back as an
    // empty result.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself. Pointer and size are final only
    // after jpeg_finish_compress, and the buffer must be freed here.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Reads in_color_space, so that is set first, and sets a quality of its own, so ours comes
    // after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(cinfo.next_scanline) * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

inline bool WriteFile(const std::string& path, const Bytes& data)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // An empty file gets no write: its data may be null.
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands first so that the file is closed after a short write too; it also reports data
    // that could not be flushed.
    return std::fclose(f) == 0 && ok;
}

// A file that cannot be opened gives the same empty result as an empty file.
inline Bytes ReadFile(const std::string& path)
{
    Bytes data;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            data.insert(data.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return data;
}

} // namespace imgfix
