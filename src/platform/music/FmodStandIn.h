#pragma once
// The stand-in of the FMOD-shaped sound library ("fmod.dll"): samples decoded whole from Ogg Vorbis
// or PCM WAV files, played on numbered channels with loop points through a mixer device of its
// own. Tracker modules (FMUSIC) and MP3 are refused (FmodLastError, a line on the debug output).

#include <cstdint>
#include <vector>

#include "platform/music/MusicLibrary.h"

namespace plat {

class AudioDevice;

namespace fmod {

using Bool = signed char;
struct Sample;
struct Module;

constexpr int kFree = -1;  // any free channel or sample slot

// Sample modes.
constexpr uint32_t kLoopOff = 0x1;
constexpr uint32_t kLoopNormal = 0x2;
constexpr uint32_t k8Bits = 0x8;
constexpr uint32_t k16Bits = 0x10;
constexpr uint32_t kMono = 0x20;
constexpr uint32_t kStereo = 0x40;
constexpr uint32_t kUnsigned = 0x80;
constexpr uint32_t kSigned = 0x100;

// Error codes.
constexpr int kErrNone = 0;
constexpr int kErrUninitialized = 2;
constexpr int kErrInit = 3;
constexpr int kErrPlay = 5;
constexpr int kErrFileNotFound = 9;
constexpr int kErrFileFormat = 10;
constexpr int kErrFileBad = 11;
constexpr int kErrMemory = 12;
constexpr int kErrInvalidParam = 14;

using SetBufferSizeFn = Bool (*)(int ms);
using SetHwndFn = Bool (*)(void* window);
using InitFn = Bool (*)(int mixRate, int maxChannels, unsigned int flags);
using CloseFn = void (*)();
using SampleLoadFn = Sample* (*)(int index, const char* name, unsigned int mode, int memoryLength);
using SampleAllocFn = Sample* (*)(int index, int length, unsigned int mode, int freq, int volume, int pan, int priority);
using SampleFreeFn = void (*)(Sample* sample);
using SampleLockFn = Bool (*)(Sample* sample, int offset, int length, void** ptr1, void** ptr2, unsigned int* len1,
                              unsigned int* len2);
using SampleUnlockFn = Bool (*)(Sample* sample, void* ptr1, void* ptr2, unsigned int len1, unsigned int len2);
using SampleSetLoopPointsFn = Bool (*)(Sample* sample, int loopStart, int loopEnd);  // in samples, end included
using SampleGetLengthFn = unsigned int (*)(Sample* sample);                         // in samples
using SampleGetDefaultsFn = Bool (*)(Sample* sample, int* freq, int* volume, int* pan, int* priority);
using SampleGetModeFn = unsigned int (*)(Sample* sample);
using PlaySoundFn = int (*)(int channel, Sample* sample);
using ChannelFn = Bool (*)(int channel);  // StopSound, IsPlaying
using SetVolumeFn = Bool (*)(int channel, int volume);  // 0 to 255
using SetPausedFn = Bool (*)(int channel, Bool paused);
using SetLoopModeFn = Bool (*)(int channel, unsigned int mode);
using MusicLoadSongFn = Module* (*)(const char* name);
using MusicFn = Bool (*)(Module* module);  // PlaySong, StopSong, IsPlaying
using MusicSetLoopingFn = Bool (*)(Module* module, unsigned char looping);
using MusicSetOrderFn = Bool (*)(Module* module, int order);
using MusicSetPausedFn = Bool (*)(Module* module, unsigned char paused);
using MusicSetMasterVolumeFn = Bool (*)(Module* module, int volume);  // 0 to 256

}  // namespace fmod

// Every entry point of the stand-in, by its decorated name.
std::vector<LibraryExport> FmodExports();
// The device of the initialised stand-in (null before Init and after Close), to pull its output.
AudioDevice* FmodOutputDevice();
int FmodLastError();

}  // namespace plat
