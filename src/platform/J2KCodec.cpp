/*
 * Decodes JPEG 2000 images with an OpenJPEG library loaded at run time, behind entry points that
 * are looked up by name. LoadJ2KLibrary must succeed first: it fills the function table that gApi
 * points to, and opening and decoding fail without it. Opening reads the whole source into an
 * Image and parses only the header; each Decode then builds a fresh codec and stream over those
 * bytes and writes 8-bit pixels into the caller's buffer. Errors go out through return values and
 * a last-error code kept per thread.
 */
#include "platform/J2KCodec.h"

#include <openjpeg.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace plat {

namespace {

// The OpenJPEG calls the codec needs, resolved at load time.
struct OpjApi {
    // decltype takes each pointer's type from openjpeg.h, so the table follows the header's
    // signatures without repeating them.
    decltype(&opj_version) version;
    decltype(&opj_create_decompress) create_decompress;
    decltype(&opj_destroy_codec) destroy_codec;
    decltype(&opj_set_default_decoder_parameters) set_default_decoder_parameters;
    decltype(&opj_setup_decoder) setup_decoder;
    decltype(&opj_set_error_handler) set_error_handler;
    decltype(&opj_set_warning_handler) set_warning_handler;
    decltype(&opj_set_info_handler) set_info_handler;
    decltype(&opj_read_header) read_header;
    decltype(&opj_decode) decode;
    decltype(&opj_end_decompress) end_decompress;
    decltype(&opj_image_destroy) image_destroy;
    decltype(&opj_stream_create) stream_create;
    decltype(&opj_stream_destroy) stream_destroy;
    decltype(&opj_stream_set_read_function) stream_set_read_function;
    decltype(&opj_stream_set_skip_function) stream_set_skip_function;
    decltype(&opj_stream_set_seek_function) stream_set_seek_function;
    decltype(&opj_stream_set_user_data) stream_set_user_data;
    decltype(&opj_stream_set_user_data_length) stream_set_user_data_length;
};

const char* const kDefaultLibraryFile = "libopenjp2.so.7";
std::string gLibraryFile = kDefaultLibraryFile;
// Points into the J2KLibrary loaded last, which owns the table; null when that one has been freed
// or none was loaded.
const OpjApi* gApi = nullptr;
thread_local int gLastError = J2K_SUCCESS;

// Hands the code back so that int entry points can return it in one step; those that return a
// handle call this and then return null.
int Fail(int code)
{
    gLastError = code;
    return code;
}

// The whole codestream, read through the caller's callbacks at open.
struct Image {
    std::vector<uint8_t> data;
    // Never passes data.size(); the stream callbacks rely on that when they subtract the two as
    // unsigned numbers.
    size_t pos = 0;
    OPJ_CODEC_FORMAT format = OPJ_CODEC_UNKNOWN;
    int width = 0, height = 0, components = 0;
    int levels = 0;
};

OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T bytes, void* user)
{
    auto* img = static_cast<Image*>(user);
    size_t n = std::min<size_t>(bytes, img->data.size() - img->pos);
    // OpenJPEG takes -1, not 0, as the end of the stream.
    if (n == 0)
        return OPJ_SIZE_T(-1);
    std::memcpy(buffer, img->data.data() + img->pos, n);
    img->pos += n;
    return n;
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T bytes, void* user)
{
    auto* img = static_cast<Image*>(user);
    if (bytes < 0) {
        // A backward skip stops at the start and reports the distance really moved: -50 from
        // position 30 goes to 0 and returns -30.
        size_t back = std::min<size_t>(size_t(-bytes), img->pos);
        img->pos -= back;
        return -OPJ_OFF_T(back);
    }
    size_t n = std::min<size_t>(size_t(bytes), img->data.size() - img->pos);
    img->pos += n;
    return OPJ_OFF_T(n);
}

OPJ_BOOL StreamSeek(OPJ_OFF_T offset, void* user)
{
    auto* img = static_cast<Image*>(user);
    // An offset equal to the size is accepted: it is the end position, where the next read reports
    // the end.
    if (offset < 0 || size_t(offset) > img->data.size())
        return OPJ_FALSE;
    img->pos = size_t(offset);
    return OPJ_TRUE;
}

// Swallows OpenJPEG's messages; callers learn of failures from return values instead.
void Quiet(const char*, void*) {}

// A codec and stream over the image's bytes, or nothing; the caller destroys both.
bool OpenDecoder(Image& img, opj_codec_t*& codec, opj_stream_t*& stream, int level)
{
    codec = gApi->create_decompress(img.format);
    if (!codec)
        return false;
    gApi->set_error_handler(codec, Quiet, nullptr);
    gApi->set_warning_handler(codec, Quiet, nullptr);
    gApi->set_info_handler(codec, Quiet, nullptr);
    opj_dparameters_t params;
    gApi->set_default_decoder_parameters(&params);
    // The number of highest resolution levels to leave out, so 0 decodes at full size.
    params.cp_reduce = OPJ_UINT32(level);
    stream = gApi->stream_create(64 * 1024, OPJ_TRUE);
    // A false return can leave codec or stream set. Callers pass both to CloseDecoder whatever the
    // result, and it skips the null ones.
    if (!gApi->setup_decoder(codec, &params) || !stream)
        return false;
    // The position lives in the Image and stays where the last decoder left it, so each new one
    // has to rewind. It also means that one image can serve only one decoder at a time.
    img.pos = 0;
    // The null is the free callback: the stream borrows the image and must not delete it.
    gApi->stream_set_user_data(stream, &img, nullptr);
    gApi->stream_set_user_data_length(stream, img.data.size());
    gApi->stream_set_read_function(stream, StreamRead);
    gApi->stream_set_skip_function(stream, StreamSkip);
    gApi->stream_set_seek_function(stream, StreamSeek);
    return true;
}

void CloseDecoder(opj_codec_t* codec, opj_stream_t* stream, opj_image_t* image)
{
    if (image)
        gApi->image_destroy(image);
    if (stream)
        gApi->stream_destroy(stream);
    if (codec)
        gApi->destroy_codec(codec);
}

// Reads the header; fills the size and the number of resolution levels.
J2KImage OpenBytes(std::vector<uint8_t>&& bytes)
{
    static const uint8_t kJp2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    static const uint8_t kCodestream[4] = {0xFF, 0x4F, 0xFF, 0x51};
    auto img = std::make_unique<Image>();
    img->data = std::move(bytes);
    // The length is tested before the compare so that short input is not read past its end. Input
    // that matches neither signature fails before any decoder is made.
    if (img->data.size() >= 12 && std::memcmp(img->data.data(), kJp2Signature, 12) == 0)
        img->format = OPJ_CODEC_JP2;
    else if (img->data.size() >= 4 && std::memcmp(img->data.data(), kCodestream, 4) == 0)
        img->format = OPJ_CODEC_J2K;
    else {
        Fail(J2K_ERR_UNKNOWN_FORMAT);
        return nullptr;
    }
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* header = nullptr;
    // The chain stops at the first failure. Requiring x1 > x0 and y1 > y0 also keeps the unsigned
    // subtractions below from wrapping.
    bool ok = OpenDecoder(*img, codec, stream, 0) && gApi->read_header(stream, codec, &header) && header &&
              header->numcomps > 0 && header->x1 > header->x0 && header->y1 > header->y0;
    if (ok) {
        // The limit is the largest int, so a huge unsigned size cannot turn negative in the cast.
        img->width = int(std::min<OPJ_UINT32>(header->x1 - header->x0, 0x7FFFFFFF));
        img->height = int(std::min<OPJ_UINT32>(header->y1 - header->y0, 0x7FFFFFFF));
        img->components = int(header->numcomps);
    }
    // Runs on success and failure alike, and only after the sizes are copied, because it destroys
    // header.
    CloseDecoder(codec, stream, header);
    if (!ok) {
        Fail(J2K_ERR_HEADER);
        return nullptr;
    }
    gLastError = J2K_SUCCESS;
    // Ownership passes to the caller, who gives the handle back through Close; on the earlier
    // returns the unique_ptr frees the image.
    return img.release();
}

int CeilShift(int v, int level)
{
    // Rounds up, so a positive size never shrinks to 0: 1001 at level 2 is (1001 + 3) >> 2 = 251.
    // The sum is 64-bit because it can exceed an int.
    return int((int64_t(v) + (int64_t(1) << level) - 1) >> level);
}

// A sample scaled to 8 bits.
uint8_t Sample(const opj_image_comp_t& c, int x, int y)
{
    if (c.w == 0 || c.h == 0 || !c.data)
        return 0;
    // Components may be stored at a lower density. With dx = 2, output column 5 reads stored
    // column 2, and the minimum holds the index to the last column when the division lands beyond
    // it.
    OPJ_UINT32 cx = std::min<OPJ_UINT32>(OPJ_UINT32(x) / std::max<OPJ_UINT32>(c.dx, 1), c.w - 1);
    OPJ_UINT32 cy = std::min<OPJ_UINT32>(OPJ_UINT32(y) / std::max<OPJ_UINT32>(c.dy, 1), c.h - 1);
    int64_t v = c.data[size_t(cy) * c.w + cx];
    // Keeps the shift counts below from going negative or too large.
    int prec = int(std::clamp<OPJ_UINT32>(c.prec, 1, 31));
    // Signed samples are centred on zero; half the range moves them up, so at 8 bits -128 becomes
    // 0 and 127 becomes 255.
    if (c.sgnd)
        v += int64_t(1) << (prec - 1);
    // A 12-bit 4095 becomes 4095 >> 4 = 255, and a 4-bit 9 becomes 9 << 4 = 144.
    v = prec > 8 ? v >> (prec - 8) : v << (8 - prec);
    return uint8_t(std::clamp<int64_t>(v, 0, 255));
}

bool ParseOptions(const char* options, int& bpp, int& level)
{
    // These defaults stand for a null or empty string and for any option left out.
    bpp = 4;
    level = 0;
    if (!options)
        return true;
    std::string text(options);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(start, end - start);
        // Unknown items are ignored and a repeated one overrides the earlier. atoi gives 0 for
        // text that is no number, so "bpp=x" is refused by the final check while "rl=x" means full
        // size.
        if (item.rfind("bpp=", 0) == 0)
            bpp = std::atoi(item.c_str() + 4);
        else if (item.rfind("rl=", 0) == 0)
            level = std::atoi(item.c_str() + 3);
        start = end + 1;
    }
    return (bpp == 1 || bpp == 3 || bpp == 4) && level >= 0 && level < 32;
}

int GetVersion()
{
    int major = 0, minor = 0, patch = 0;
    if (gApi)
        std::sscanf(gApi->version(), "%d.%d.%d", &major, &minor, &patch);
    // Version 2.5.0 packs to 0x205000; without a loaded library the result is 0.
    return major << 20 | minor << 12 | patch;
}

J2KImage OpenCustom(void* user, const J2KStreamCallbacks* cb)
{
    if (!gApi || !cb || !cb->seek || !cb->read) {
        Fail(J2K_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    if (!cb->seek(0, user)) {
        Fail(J2K_ERR_READ);
        return nullptr;
    }
    uint8_t chunk[16 * 1024];
    for (;;) {
        uint32_t n = cb->read(chunk, sizeof chunk, user);
        // A count above the chunk size cannot be real data, and copying it would read past the
        // array, so it ends the loop as 0 does. The bytes gathered so far are still parsed.
        if (n == 0 || n > sizeof chunk)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    // Everything is in memory now, so the stream is let go before parsing; later decodes use
    // neither cb nor user.
    if (cb->release)
        cb->release(user);
    return OpenBytes(std::move(bytes));
}

J2KImage OpenFile(const char* path)
{
    if (!gApi || !path) {
        Fail(J2K_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        Fail(J2K_ERR_READ);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[16 * 1024];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return OpenBytes(std::move(bytes));
}

void Close(J2KImage handle)
{
    // The Image holds no OpenJPEG objects between calls, so this needs no loaded library, and a
    // null handle does nothing.
    delete static_cast<Image*>(handle);
}

int GetInfo(J2KImage handle, int* width, int* height, int* components)
{
    auto* img = static_cast<Image*>(handle);
    if (!img)
        return Fail(J2K_ERR_BAD_ARGUMENT);
    // Each output is optional here, while GetResolutionDimensions insists on both of its own.
    if (width)
        *width = img->width;
    if (height)
        *height = img->height;
    if (components)
        *components = img->components;
    return gLastError = J2K_SUCCESS;
}

int GetResolutionDimensions(J2KImage handle, int level, int* width, int* height)
{
    auto* img = static_cast<Image*>(handle);
    // The result comes from the size stored at open, without a decoder, and does not show whether
    // the image really has that level.
    if (!img || level < 0 || level >= 32 || !width || !height)
        return Fail(J2K_ERR_BAD_ARGUMENT);
    *width = CeilShift(img->width, level);
    *height = CeilShift(img->height, level);
    return gLastError = J2K_SUCCESS;
}

int Decode(J2KImage handle, uint8_t* buffer, int bufferSize, const char* options, int pitch)
{
    auto* img = static_cast<Image*>(handle);
    int bpp, level;
    if (!img || !gApi || !buffer || !ParseOptions(options, bpp, level))
        return Fail(J2K_ERR_BAD_ARGUMENT);
    int outWidth = CeilShift(img->width, level);
    int outHeight = CeilShift(img->height, level);
    // For 101 x 50 pixels at 3 bytes, pitch must be at least 303 and the buffer at least 50 *
    // pitch, the last row included. The 64-bit products cannot overflow, and as outWidth is at
    // least 1, a zero or negative pitch fails too.
    if (pitch < int64_t(outWidth) * bpp || int64_t(pitch) * outHeight > bufferSize)
        return Fail(J2K_ERR_BUFFER);

    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    // OpenJPEG needs this order: header, decode, end. The buffer is written only if all of them
    // succeed.
    bool ok = OpenDecoder(*img, codec, stream, level) && gApi->read_header(stream, codec, &image) && image &&
              gApi->decode(codec, stream, image) && gApi->end_decompress(codec, stream) && image->numcomps > 0;
    if (ok) {
        const opj_image_comp_t* c = image->comps;
        bool colour = image->numcomps >= 3;
        // One component is grey, two are grey and alpha, three are colour, and from four on the
        // fourth is alpha; -1 means opaque.
        int alphaIndex = colour ? (image->numcomps >= 4 ? 3 : -1) : (image->numcomps >= 2 ? 1 : -1);
        for (int y = 0; y < outHeight; ++y) {
            // Rows start pitch bytes apart, so padding at the end of a row is left as it was.
            uint8_t* row = buffer + size_t(y) * size_t(pitch);
            for (int x = 0; x < outWidth; ++x, row += bpp) {
                uint8_t r = Sample(c[0], x, y);
                uint8_t g = colour ? Sample(c[1], x, y) : r;
                uint8_t b = colour ? Sample(c[2], x, y) : r;
                if (bpp == 1) {
                    // The weights add up to 256, so white stays 255 after the shift.
                    row[0] = uint8_t((r * 77 + g * 150 + b * 29) >> 8);
                    continue;
                }
                row[0] = b;
                row[1] = g;
                row[2] = r;
                if (bpp == 4)
                    row[3] = alphaIndex >= 0 ? Sample(c[alphaIndex], x, y) : 0xFF;
            }
        }
    }
    CloseDecoder(codec, stream, image);
    return ok ? (gLastError = J2K_SUCCESS) : Fail(J2K_ERR_DECODE);
}

int GetLastError()
{
    // Reading the code does not reset it.
    return gLastError;
}

const char* GetErrorStr(int code)
{
    switch (code) {
    case J2K_SUCCESS: return "No error";
    case J2K_ERR_BAD_ARGUMENT: return "Bad argument";
    case J2K_ERR_UNKNOWN_FORMAT: return "Not a JPEG 2000 file";
    case J2K_ERR_READ: return "Read error";
    case J2K_ERR_HEADER: return "Invalid header";
    case J2K_ERR_DECODE: return "Decoding failed";
    case J2K_ERR_BUFFER: return "Buffer too small";
    default: return "Unknown error";
    }
}

struct Proc {
    const char* name;
    void* fn;
};

// Each static_cast makes the compiler check the function against its type in the header. The table
// then drops that type, so a caller must cast the pointer back to the matching _fn type.
const Proc kProcs[] = {
    {"_J2K_getVersion@0", reinterpret_cast<void*>(static_cast<J2K_getVersion_fn>(GetVersion))},
    {"_J2K_OpenCustom@8", reinterpret_cast<void*>(static_cast<J2K_OpenCustom_fn>(OpenCustom))},
    {"_J2K_OpenFile@4", reinterpret_cast<void*>(static_cast<J2K_OpenFile_fn>(OpenFile))},
    {"_J2K_Close@4", reinterpret_cast<void*>(static_cast<J2K_Close_fn>(Close))},
    {"_J2K_GetInfo@16", reinterpret_cast<void*>(static_cast<J2K_GetInfo_fn>(GetInfo))},
    {"_J2K_GetResolutionDimensions@16",
     reinterpret_cast<void*>(static_cast<J2K_GetResolutionDimensions_fn>(GetResolutionDimensions))},
    {"_J2K_Decode@20", reinterpret_cast<void*>(static_cast<J2K_Decode_fn>(Decode))},
    {"_J2K_getLastError@0", reinterpret_cast<void*>(static_cast<J2K_getLastError_fn>(GetLastError))},
    {"_J2K_getErrorStr@4", reinterpret_cast<void*>(static_cast<J2K_getErrorStr_fn>(GetErrorStr))},
};

} // namespace

// Keeps the table beside the handle it was resolved from, since its pointers are valid only while
// that handle is open.
struct J2KLibrary {
    void* handle;
    OpjApi api;
};

J2KLibrary* LoadJ2KLibrary()
{
    void* handle = dlopen(gLibraryFile.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    auto* lib = new J2KLibrary{handle, {}};
    bool complete = true;
    // A missing symbol only clears the flag; the remaining lookups still run and one check at the
    // end decides.
    auto resolve = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
        complete = complete && fn;
    };
    OpjApi& a = lib->api;
    resolve(a.version, "opj_version");
    resolve(a.create_decompress, "opj_create_decompress");
    resolve(a.destroy_codec, "opj_destroy_codec");
    resolve(a.set_default_decoder_parameters, "opj_set_default_decoder_parameters");
    resolve(a.setup_decoder, "opj_setup_decoder");
    resolve(a.set_error_handler, "opj_set_error_handler");
    resolve(a.set_warning_handler, "opj_set_warning_handler");
    resolve(a.set_info_handler, "opj_set_info_handler");
    resolve(a.read_header, "opj_read_header");
    resolve(a.decode, "opj_decode");
    resolve(a.end_decompress, "opj_end_decompress");
    resolve(a.image_destroy, "opj_image_destroy");
    resolve(a.stream_create, "opj_stream_create");
    resolve(a.stream_destroy, "opj_stream_destroy");
    resolve(a.stream_set_read_function, "opj_stream_set_read_function");
    resolve(a.stream_set_skip_function, "opj_stream_set_skip_function");
    resolve(a.stream_set_seek_function, "opj_stream_set_seek_function");
    resolve(a.stream_set_user_data, "opj_stream_set_user_data");
    resolve(a.stream_set_user_data_length, "opj_stream_set_user_data_length");
    // gApi has not been touched yet, so a failed load leaves an earlier library in use.
    if (!complete) {
        dlclose(handle);
        delete lib;
        return nullptr;
    }
    gApi = &lib->api;
    return lib;
}

void FreeJ2KLibrary(J2KLibrary* library)
{
    if (!library)
        return;
    // Cleared only if it belongs to this library, so freeing an older one does not switch off a
    // newer one. It comes before dlclose, after which the pointers may lead to unmapped code.
    if (gApi == &library->api)
        gApi = nullptr;
    dlclose(library->handle);
    delete library;
}

void* GetJ2KProc(J2KLibrary* library, const char* name)
{
    if (!library || !name)
        return nullptr;
    // The match is exact, prefix and @ number included. The table is shared, so library is only
    // tested for null.
    for (const Proc& p : kProcs)
        if (std::strcmp(p.name, name) == 0)
            return p.fn;
    return nullptr;
}

void SetJ2KLibraryFileForTesting(const char* fileName)
{
    // Takes effect at the next LoadJ2KLibrary; a library already loaded stays in use.
    gLibraryFile = fileName ? fileName : kDefaultLibraryFile;
}

} // namespace plat
