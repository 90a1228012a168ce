#pragma once
// The sound device: a mixer of 44100 Hz stereo 16-bit output over sound buffers shaped as the
// sound code expects of a DirectSound-like device (lock/unlock, play, stop, volume in hundredths
// of a decibel, pan, frequency), plus streaming voices fed by a pull callback.
//
// Every object here may be used from several threads at once (main thread, loading thread, the
// audio callback): the device core takes its own lock.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/BackendChoice.h"

namespace plat {

// HRESULT-shaped results; the failure values are the published ones.
using AudioResult = int32_t;
constexpr AudioResult kAudioOk = 0;
constexpr AudioResult kAudioErrInvalidParam = static_cast<int32_t>(0x80070057);
constexpr AudioResult kAudioErrOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr AudioResult kAudioErrAllocated = static_cast<int32_t>(0x8878000A);
constexpr AudioResult kAudioErrControlUnavail = static_cast<int32_t>(0x8878001E);
constexpr AudioResult kAudioErrInvalidCall = static_cast<int32_t>(0x88780032);
constexpr AudioResult kAudioErrPrioLevelNeeded = static_cast<int32_t>(0x88780046);
constexpr AudioResult kAudioErrBadFormat = static_cast<int32_t>(0x88780064);
constexpr AudioResult kAudioErrNoDriver = static_cast<int32_t>(0x88780078);
constexpr AudioResult kAudioErrUninitialized = static_cast<int32_t>(0x887800AA);
inline bool AudioFailed(AudioResult r) { return r < 0; }
// The published name of a result ("DSERR_INVALIDPARAM"), or "" when it has none here.
const char* AudioResultName(AudioResult r);

constexpr uint32_t kOutputRate = 44100;
constexpr int kOutputChannels = 2;

struct WaveFormat {
    uint16_t formatTag = 1;  // PCM
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

// Buffer description flags.
constexpr uint32_t kBufferPrimary = 0x0001;
constexpr uint32_t kBufferStatic = 0x0002;
constexpr uint32_t kBufferLocSoftware = 0x0008;
constexpr uint32_t kBufferCtrlFrequency = 0x0020;
constexpr uint32_t kBufferCtrlPan = 0x0040;
constexpr uint32_t kBufferCtrlVolume = 0x0080;
constexpr uint32_t kBufferGlobalFocus = 0x8000;

struct BufferDesc {
    uint32_t size = sizeof(BufferDesc);
    uint32_t flags = 0;
    uint32_t bufferBytes = 0;
    const WaveFormat* format = nullptr;  // none for the primary buffer
};

constexpr uint32_t kPlayLooping = 0x1;
constexpr uint32_t kStatusPlaying = 0x1;
constexpr uint32_t kStatusLooping = 0x4;

constexpr int32_t kVolumeMin = -10000;  // silence
constexpr int32_t kVolumeMax = 0;
constexpr int32_t kPanLeft = -10000;
constexpr int32_t kPanRight = 10000;
constexpr uint32_t kFrequencyMin = 100;
constexpr uint32_t kFrequencyMax = 100000;
constexpr uint32_t kFrequencyOriginal = 0;
constexpr uint32_t kBufferBytesMin = 4;
constexpr uint32_t kBufferBytesMax = 0x0FFFFFFF;

constexpr uint32_t kCoopNormal = 1;
constexpr uint32_t kCoopPriority = 2;

class AudioCore;
class AudioDevice;

// A sound buffer: sample memory (shared by its duplicates) and one voice of the mixer.
class SoundBuffer {
public:
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    // Two regions, the second one non-empty when the range wraps past the end of the buffer.
    [[nodiscard]] AudioResult Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2,
                     uint32_t* bytes2);
    AudioResult Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2);

    AudioResult Play(uint32_t flags);
    AudioResult Stop();  // keeps the position
    AudioResult GetStatus(uint32_t* status);
    AudioResult SetCurrentPosition(uint32_t byteOffset);
    AudioResult GetCurrentPosition(uint32_t* playByte, uint32_t* writeByte);

    AudioResult SetVolume(int32_t hundredthsDb);
    AudioResult GetVolume(int32_t* hundredthsDb);
    AudioResult SetPan(int32_t pan);
    AudioResult GetPan(int32_t* pan);
    AudioResult SetFrequency(uint32_t hz);  // kFrequencyOriginal: the format's rate
    AudioResult GetFrequency(uint32_t* hz);

    AudioResult SetFormat(const WaveFormat& format);  // primary buffer only
    AudioResult GetFormat(WaveFormat* format);

    uint32_t Bytes() const;
    bool IsPrimary() const;

    // A buffer of no device: validated and lockable like any other, but never heard. Sounds are
    // checked with it when there is no device.
    [[nodiscard]] static AudioResult CreateDetached(const BufferDesc& desc, std::unique_ptr<SoundBuffer>& out);

    struct Voice;

private:
    friend class AudioDevice;
    friend class AudioCore;
    SoundBuffer(std::shared_ptr<AudioCore> core, std::shared_ptr<Voice> voice);
    std::shared_ptr<AudioCore> mCore;
    std::shared_ptr<Voice> mVoice;
};

// A streaming voice: the mixer pulls interleaved 16-bit frames (1 or 2 channels, at the stream's
// rate) from the callback on the audio thread, without its own lock held, so the callback may call
// into the device. Returning fewer frames than asked ends the stream: it plays out what it has and
// then stops (IsPlaying becomes false). The callback is not called again after the stream is destroyed.
class AudioStream {
public:
    using PullFn = std::function<size_t(int16_t* frames, size_t count)>;
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    void Play();
    void Stop();   // pauses; buffered frames stay
    void Flush();  // drops buffered frames, e.g. after the source seeked
    bool IsPlaying() const;
    AudioResult SetVolume(int32_t hundredthsDb);
    AudioResult SetPan(int32_t pan);
    AudioResult SetFrequency(uint32_t hz);  // kFrequencyOriginal: the stream's rate
    uint32_t GetFrequency() const;
    uint64_t FramesPlayed() const;  // source frames consumed by the mixer since creation or Flush

    struct Voice;

private:
    friend class AudioDevice;
    AudioStream(std::shared_ptr<AudioCore> core, std::shared_ptr<Voice> voice);
    std::shared_ptr<AudioCore> mCore;
    std::shared_ptr<Voice> mVoice;
};

// What an output obtained from the system.
struct AudioOutputInfo {
    AudioBackend backend = AudioBackend::Silent;
    std::string driver;  // the system's audio driver; empty when silent
    uint32_t rate = kOutputRate;
    int channels = kOutputChannels;
    int bits = 16;
    uint32_t bufferFrames = 0;  // frames the system asks for at a time; 0 when silent
};

// The device stands in for DirectSound; its output is SDL2 audio or a silent output, from which
// the mixed samples are pulled by hand with Mix.
class AudioDevice {
public:
    // Automatic: as ChooseBackends says. Null on failure (only the SDL output fails), with the
    // system's reason in error; an SDL output logs what it obtained.
    [[nodiscard]] static std::unique_ptr<AudioDevice> Create(AudioBackend backend, std::string& error);
    // The same, the reason of a failure logged.
    [[nodiscard]] static std::unique_ptr<AudioDevice> Create(AudioBackend backend = AudioBackend::Automatic);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    AudioResult SetCooperativeLevel(void* window, uint32_t level);
    [[nodiscard]] AudioResult CreateSoundBuffer(const BufferDesc& desc, std::unique_ptr<SoundBuffer>& out);
    [[nodiscard]] AudioResult DuplicateSoundBuffer(const SoundBuffer& source, std::unique_ptr<SoundBuffer>& out);
    // Null on a rate outside kFrequencyMin to kFrequencyMax, a channel count other than 1 or 2, or
    // no callback.
    [[nodiscard]] std::unique_ptr<AudioStream> CreateStream(uint32_t rate, int channels, AudioStream::PullFn pull);

    // Mixes the next frames (interleaved stereo) of every playing voice; the silent output is
    // driven only by this, the SDL output calls it from its audio thread.
    void Mix(int16_t* out, size_t frames);
    bool IsSilent() const { return mInfo.backend == AudioBackend::Silent; }
    const AudioOutputInfo& OutputInfo() const { return mInfo; }

    // Tests: the next call of the named kind fails with the result (kAudioOk clears it).
    enum class Fault { CreateBuffer, Duplicate, Lock, Unlock, Play, SetCooperativeLevel };
    void InjectFault(Fault fault, AudioResult result);

    class Output;

private:
    AudioDevice(std::shared_ptr<AudioCore> core, std::unique_ptr<Output> output, AudioOutputInfo info);
    std::shared_ptr<AudioCore> mCore;
    std::unique_ptr<Output> mOutput;
    AudioOutputInfo mInfo;
};

// The system's wave-output volume, 0 to 65535, applied to everything the devices put out.
uint32_t GetWaveOutVolume();
void SetWaveOutVolume(uint32_t value);

// How wide the mixer's loops go: 0 a frame at a time, 1 SSE2, 2 AVX2 (at most what the processor
// has; the widest by default). The output is the same at every level.
void SetMixerSimdLevel(int level);
int MixerSimdLevel();

// Conversions used by the mixer: gain in 1/65536 for hundredths of a decibel, and the pair of
// channel gains for a pan.
uint32_t GainForVolume(int32_t hundredthsDb);
void GainsForPan(int32_t pan, uint32_t* left, uint32_t* right);

}  // namespace plat
