#pragma once
// The stand-in of the BASS-shaped music library ("bass.dll", newer interface): streams of Ogg
// Vorbis or PCM WAV from memory, played through a mixer device of its own. Tracker modules and MP3
// are refused (error code kErrorNotAvail or kErrorCodec, with a line on the debug output).

#include <cstdint>
#include <vector>

#include "platform/music/MusicLibrary.h"

namespace plat {

class AudioDevice;

namespace bass {

using Bool = int;

// Error codes, as ErrorGetCode reports them.
constexpr int kErrorOk = 0;
constexpr int kErrorMem = 1;
constexpr int kErrorFileOpen = 2;
constexpr int kErrorHandle = 5;
constexpr int kErrorPosition = 7;
constexpr int kErrorInit = 8;
constexpr int kErrorAlready = 14;
constexpr int kErrorIllParam = 20;
constexpr int kErrorDevice = 23;
constexpr int kErrorNoPlay = 24;
constexpr int kErrorNotAvail = 37;
constexpr int kErrorFileForm = 41;
constexpr int kErrorCodec = 44;

// ChannelIsActive.
constexpr uint32_t kActiveStopped = 0;
constexpr uint32_t kActivePlaying = 1;
constexpr uint32_t kActivePaused = 3;

// Channel flags.
constexpr uint32_t kFlagLoop = 4;
constexpr uint32_t kFlagRamp = 0x200;
constexpr uint32_t kFlagPositionReset = 0x8000;

// Configuration options.
constexpr uint32_t kConfigBuffer = 0;
constexpr uint32_t kConfigStreamVolume = 5;
constexpr uint32_t kConfigMusicVolume = 6;

// Channel positions with this high word are module orders (low 16 bits), else bytes.
constexpr uint64_t kOrderPosition = 0xFFFFFFFF80000000ull;

using InitFn = Bool (*)(int device, uint32_t freq, uint32_t flags, void* window, void* clsid);
using InitOldFn = Bool (*)(int device, uint32_t freq, uint32_t flags, void* window);
using PlainFn = Bool (*)();
using SetConfigFn = uint32_t (*)(uint32_t option, uint32_t value);
using GetConfigFn = uint32_t (*)(uint32_t option);
using SetGlobalVolumesFn = void (*)(int music, int sample, int stream);
using SetVolumeFn = Bool (*)(uint32_t volume);
using HandleFn = Bool (*)(uint32_t handle);
using ChannelPlayFn = Bool (*)(uint32_t handle, Bool restart);
using ChannelSetAttributesFn = Bool (*)(uint32_t handle, int freq, int volume, int pan);
using ChannelGetAttributesFn = Bool (*)(uint32_t handle, uint32_t* freq, uint32_t* volume, int* pan);
using ChannelSetPositionFn = Bool (*)(uint32_t handle, uint64_t position);
using ChannelGetPositionFn = uint64_t (*)(uint32_t handle);
using ChannelIsActiveFn = uint32_t (*)(uint32_t handle);
using ChannelSetFlagsFn = Bool (*)(uint32_t handle, uint32_t flags);
using MusicLoadFn = uint32_t (*)(Bool memory, const void* file, uint32_t offset, uint32_t length, uint32_t flags, uint32_t freq);
using MusicLoadOldFn = uint32_t (*)(Bool memory, const void* file, uint32_t offset, uint32_t length, uint32_t flags);
using MusicSetAttributeFn = Bool (*)(uint32_t handle, uint32_t attribute, uint32_t value);
using StreamCreateFileFn = uint32_t (*)(Bool memory, const void* file, uint32_t offset, uint32_t length, uint32_t flags);
using ErrorGetCodeFn = int (*)();
using ChannelGetLengthFn = uint64_t (*)(uint32_t handle);

}  // namespace bass

// Every entry point of the stand-in, by name.
std::vector<LibraryExport> BassExports();
// The device of the initialised stand-in (null before Init and after Free), to pull its output.
AudioDevice* BassOutputDevice();
const char* BassErrorText(int code);

}  // namespace plat
