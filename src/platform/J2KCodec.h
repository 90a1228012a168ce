#pragma once
#include <cstdint>

// Stand-in for the run-time JPEG 2000 codec library: a library handle, entry points looked up by
// the codec's own names, and the codec's call shapes, decoding with OpenJPEG loaded by dlopen.
namespace plat {

struct J2KLibrary;

// Stream callbacks of J2K_OpenCustom: absolute seek, read (returns the bytes read), and a third
// callback that the codec calls when it lets go of the stream.
struct J2KStreamCallbacks {
    bool (*seek)(uint64_t offset, void* user);
    uint32_t (*read)(void* buffer, uint32_t size, void* user);
    void (*release)(void* user);
};

// Result codes of the entry points that return int.
enum J2KResult : int {
    J2K_SUCCESS = 0,
    J2K_ERR_BAD_ARGUMENT = 1,
    J2K_ERR_UNKNOWN_FORMAT = 2,
    J2K_ERR_READ = 3,
    J2K_ERR_HEADER = 4,
    J2K_ERR_DECODE = 5,
    J2K_ERR_BUFFER = 6,
};

using J2KImage = void*;
using J2K_getVersion_fn = int (*)();
using J2K_OpenCustom_fn = J2KImage (*)(void* user, const J2KStreamCallbacks* callbacks);
using J2K_OpenFile_fn = J2KImage (*)(const char* path);
using J2K_Close_fn = void (*)(J2KImage image);
using J2K_GetInfo_fn = int (*)(J2KImage image, int* width, int* height, int* components);
using J2K_GetResolutionDimensions_fn = int (*)(J2KImage image, int level, int* width, int* height);
// options "bpp=N,rl=L": N bytes per pixel (1 grey, 3 blue-green-red, 4 blue-green-red-alpha), L the
// resolution level (0 full size, each level halves).
using J2K_Decode_fn = int (*)(J2KImage image, uint8_t* buffer, int bufferSize, const char* options, int pitch);
using J2K_getLastError_fn = int (*)();
using J2K_getErrorStr_fn = const char* (*)(int code);

// Null when OpenJPEG cannot be loaded.
[[nodiscard]] J2KLibrary* LoadJ2KLibrary();
void FreeJ2KLibrary(J2KLibrary* library);
// One of "_J2K_getVersion@0", "_J2K_OpenCustom@8", "_J2K_OpenFile@4", "_J2K_Close@4",
// "_J2K_GetInfo@16", "_J2K_GetResolutionDimensions@16", "_J2K_Decode@20", "_J2K_getLastError@0",
// "_J2K_getErrorStr@4"; null for any other name.
[[nodiscard]] void* GetJ2KProc(J2KLibrary* library, const char* name);

// Tests point this at a missing file to see the codec absent; null restores the default.
void SetJ2KLibraryFileForTesting(const char* fileName);

} // namespace plat
