/*
 * Decodes JPEG 2000 pictures with a codec library loaded at run time. OpenJpeg2000Codec must load
 * the library first; DecodeJpeg2000 then looks up its entry points on the first decode, and
 * CloseJpeg2000Codec unloads it. These three share one Codec record and hold its lock throughout,
 * so decodes run one at a time and the library cannot be unloaded in the middle of one.
 */
#include "graphics/ImageDecoders.h"
#include "platform/J2KCodec.h"

#include <memory>
#include <mutex>
#include <type_traits>

namespace Vrim::ImageLib {

namespace {

struct Codec {
    std::mutex lock;
    plat::J2KLibrary* library = nullptr;
    // Set again at each load, since entry points found in an earlier load no longer hold.
    bool firstUse = true;
    plat::J2K_getVersion_fn getVersion = nullptr;
    plat::J2K_OpenCustom_fn openCustom = nullptr;
    plat::J2K_OpenFile_fn openFile = nullptr;
    plat::J2K_Close_fn close = nullptr;
    plat::J2K_GetInfo_fn getInfo = nullptr;
    plat::J2K_GetResolutionDimensions_fn getResolutionDimensions = nullptr;
    plat::J2K_Decode_fn decode = nullptr;
    plat::J2K_getLastError_fn getLastError = nullptr;
    plat::J2K_getErrorStr_fn getErrorStr = nullptr;
};

Codec& TheCodec()
{
    static Codec codec;
    return codec;
}

void FreeLibrary(Codec& c)
{
    plat::FreeJ2KLibrary(c.library);
    c.library = nullptr;
}

// Resolves the entry points once; false leaves the codec unloaded.
bool PrepareCodec(Codec& c)
{
    if (!c.library)
        return false;
    if (!c.firstUse)
        return true;
    c.firstUse = false;
    bool complete = true;
    auto resolve = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(plat::GetJ2KProc(c.library, name));
        complete = complete && fn;
    };
    // The suffix is the 32-bit stdcall decoration, the bytes of arguments: the five 4-byte
    // arguments of J2K_Decode give @20.
    resolve(c.getVersion, "_J2K_getVersion@0");
    resolve(c.openCustom, "_J2K_OpenCustom@8");
    resolve(c.openFile, "_J2K_OpenFile@4");
    resolve(c.close, "_J2K_Close@4");
    resolve(c.getInfo, "_J2K_GetInfo@16");
    resolve(c.getResolutionDimensions, "_J2K_GetResolutionDimensions@16");
    resolve(c.decode, "_J2K_Decode@20");
    resolve(c.getLastError, "_J2K_getLastError@0");
    resolve(c.getErrorStr, "_J2K_getErrorStr@4");
    // The version is asked for only when every lookup succeeded, as the pointer may be null
    // otherwise. After a failure the library stays unloaded until OpenJpeg2000Codec loads it
    // again.
    if (!complete || c.getVersion() < 0x120000) {
        FreeLibrary(c);
        return false;
    }
    return true;
}

bool SeekCallback(uint64_t offset, void* user)
{
    static_cast<ImageSource*>(user)->Seek(int64_t(offset));
    return true;
}

uint32_t ReadCallback(void* buffer, uint32_t size, void* user)
{
    return uint32_t(static_cast<ImageSource*>(user)->Read(buffer, size));
}

// The source belongs to the caller of DecodeJpeg2000, so there is nothing to free here.
void ReleaseCallback(void*) {}

} // namespace

void OpenJpeg2000Codec()
{
    Codec& c = TheCodec();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.library) {
        c.library = plat::LoadJ2KLibrary();
        c.firstUse = true;
    }
}

void CloseJpeg2000Codec()
{
    Codec& c = TheCodec();
    std::lock_guard<std::mutex> guard(c.lock);
    FreeLibrary(c);
}

Image* DecodeJpeg2000(ImageSource& src)
{
    Codec& c = TheCodec();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!PrepareCodec(c))
        return Refuse("no JPEG 2000 decoder is available");

    static const plat::J2KStreamCallbacks kCallbacks = {SeekCallback, ReadCallback, ReleaseCallback};
    plat::J2KImage handle = c.openCustom(&src, &kCallbacks);
    if (!handle) {
        c.getLastError();
        return nullptr;
    }
    int width = 0, height = 0, components = 0;
    std::unique_ptr<Image> image;
    // The size of resolution level 0 replaces the one from getInfo; the check and the buffer both
    // use it.
    if (c.getInfo(handle, &width, &height, &components) == plat::J2K_SUCCESS &&
        c.getResolutionDimensions(handle, 0, &width, &height) == plat::J2K_SUCCESS &&
        ImageSizeAllowed(width, height)) {
        image = std::make_unique<Image>(width, height);
        if (!image->mPixels ||
            c.decode(handle, reinterpret_cast<uint8_t*>(image->mPixels), width * height * 4, "bpp=4,rl=0",
                     width * 4) != plat::J2K_SUCCESS)
            image.reset();
    }
    c.close(handle);
    if (!image)
        return nullptr;
    size_t count = size_t(width) * size_t(height);
    // Alpha is forced to opaque: 0x00123456 becomes 0xFF123456, so alpha from the file is lost.
    for (size_t i = 0; i < count; ++i)
        image->mPixels[i] |= 0xFF000000u;
    return image.release();
}

} // namespace Vrim::ImageLib
