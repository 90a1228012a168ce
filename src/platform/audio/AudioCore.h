#pragma once
// Inside of the sound device: voices, their lock and the mixer. Not for use outside src/platform/audio.

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/audio/AudioDevice.h"

namespace plat {

struct SampleStorage {
    explicit SampleStorage(uint32_t n) : bytes(static_cast<uint8_t*>(std::calloc(n ? n : 1, 1))), size(n) {}
    ~SampleStorage() { std::free(bytes); }
    SampleStorage(const SampleStorage&) = delete;
    SampleStorage& operator=(const SampleStorage&) = delete;
    uint8_t* bytes;
    uint32_t size;
};

struct SoundBuffer::Voice {
    std::shared_ptr<SampleStorage> data;
    WaveFormat format;
    uint32_t flags = 0;
    bool primary = false;
    // Guarded by the core lock.
    bool playing = false;
    bool looping = false;
    uint64_t position = 0;  // frames, 32.32 fixed point
    int32_t volume = 0;
    int32_t pan = 0;
    uint32_t frequency = 0;
};

struct AudioStream::Voice {
    std::mutex pullLock;  // held while the callback runs; the destructor takes it to wait one out
    PullFn pull;
    uint32_t rate = kOutputRate;
    int channels = 2;
    // Guarded by the core lock.
    bool playing = false;
    bool ended = false;       // the source gave fewer frames than asked
    bool flushWanted = false;
    int32_t volume = 0;
    int32_t pan = 0;
    uint32_t frequency = 0;
    uint64_t position = 0;    // frames into pending, 32.32 fixed point
    uint64_t framesPlayed = 0;
    // Touched only by the thread that mixes (under the mix lock).
    std::vector<int16_t> pending;
    bool endSeen = false;
};

// The mixer runs on the audio callback: its working vectors are members, reserved up front and
// reused, so that a mix allocates nothing in the usual course.
class AudioCore {
public:
    AudioCore();
    void Mix(int16_t* out, size_t frames);
    AudioResult TakeFault(AudioDevice::Fault fault);

    std::mutex mixLock;    // one mix at a time; taken before lock
    std::mutex lock;       // every voice's state and the voice lists
    std::vector<SoundBuffer::Voice*> voices;
    std::vector<std::shared_ptr<AudioStream::Voice>> streams;
    std::map<AudioDevice::Fault, AudioResult> faults;
    uint32_t cooperativeLevel = 0;

private:
    struct Want {
        std::shared_ptr<AudioStream::Voice> voice;
        size_t frames;
    };
    std::vector<Want> mWants;
    std::vector<int32_t> mAccum;
    std::vector<int16_t> mScratch;
};

// Frames a stream keeps ready and an output asks for at most, in the usual course.
constexpr size_t kTypicalMixFrames = 8192;

}  // namespace plat
