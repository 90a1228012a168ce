/*
 * Holds whole samples in memory and plays them on numbered channels behind a table of C-style
 * entry points. SampleLoad or SampleAlloc makes a Sample, PlaySound ties it to a channel's Voice
 * and creates a stream, and the audio thread reads frames from it through Pull. Two levels of lock
 * guard this: the library lock for channels and samples, and one lock per Voice for what the pull
 * reads. Where both are needed the library lock is taken first, and the pull takes only the
 * voice's. Samples can be made and played only between Init and Close.
 */
#include "platform/music/FmodStandIn.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/Debug.h"
#include "platform/audio/AudioDevice.h"
#include "platform/music/PcmSource.h"
#include "platform/music/StandInCommon.h"

namespace plat {

// Interleaved PCM in the layout its mode bits describe. Callers hold it as a bare pointer, but the
// library owns it until SampleFree or Close.
struct fmod::Sample {
    std::vector<uint8_t> data;
    uint32_t mode = 0;
    int freq = 44100;
    int volume = 255;
    int pan = 128;
    int priority = 255;
    // Counted in frames, so a stereo pair is one; the loop points use the same unit.
    uint32_t length = 0;  // samples
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;  // included
    // A missing bit has a meaning too: without kMono it is stereo, and below, without k8Bits it is
    // 16 bits.
    int Channels() const { return mode & fmod::kMono ? 1 : 2; }
    int Bits() const { return mode & fmod::k8Bits ? 8 : 16; }
    // Bytes of one frame: 2 * 16 / 8 = 4 for 16-bit stereo, 1 for 8-bit mono.
    uint32_t BlockAlign() const { return static_cast<uint32_t>(Channels() * Bits() / 8); }
};

namespace {

using namespace fmod;

// 268435456 bytes, which is 67108864 frames of 16-bit stereo.
constexpr size_t kSampleBytesMax = size_t{1} << 28;

// The part of a channel that the audio thread sees. A null sample makes the pull deliver nothing.
struct Voice {
    std::mutex lock;  // between the main thread and the pull on the audio thread
    Sample* sample = nullptr;
    // The next frame to play, moved on by Pull.
    uint32_t position = 0;
    uint32_t mode = kLoopOff;
    bool atEnd = false;
};

// The voice lives on the heap because the stream's pull keeps a pointer to it. It is declared
// before the stream so that it is destroyed after it.
struct Channel {
    std::unique_ptr<Voice> voice = std::make_unique<Voice>();
    std::unique_ptr<AudioStream> stream;
    int volume = 255;
    int pan = 128;
    bool paused = false;
};

struct Library {
    std::mutex lock;
    bool initialised = false;
    int maxChannels = 0;
    int bufferMs = 200;
    void* window = nullptr;
    std::unique_ptr<AudioDevice> device;
    // Filled by PlaySound as channels are first used, not up front by Init.
    std::map<int, Channel> channels;
    // Owns the samples, and doubles as the list of valid pointers that Known and SampleFree check.
    std::set<Sample*> samples;
};

Library& Lib()
{
    static Library* lib = new Library;
    return *lib;
}

// Atomic so that FmodLastError can read it without the library lock. Some queries leave it
// untouched when they succeed.
std::atomic<int> gError{kErrNone};

template <typename R>
R Fail(int code, R result)
{
    gError.store(code);
    return result;
}

Bool Ok()
{
    gError.store(kErrNone);
    return 1;
}

// Copies frames from the voice's sample as 16-bit values and returns how many it wrote. It holds
// the voice lock for the whole block, so loop points and mode cannot change in the middle of one.
size_t Pull(Voice* v, int16_t* out, size_t count)
{
    std::lock_guard<std::mutex> guard(v->lock);
    const Sample* s = v->sample;
    if (!s) return 0;
    const int ch = s->Channels();
    // Loop points outside the sample count as no loop, which keeps the rewind below inside the
    // data.
    const bool loop = (v->mode & kLoopNormal) != 0 && s->loopEnd >= s->loopStart && s->loopEnd < s->length;
    size_t done = 0;
    while (done < count) {
        // The end frame is played before going back. With loop points 2 and 5 the order is 0 to 5,
        // then 2 to 5 again. A voice already past the end point when looping is turned on also
        // jumps back to the start point.
        if (loop && v->position > s->loopEnd) v->position = s->loopStart;
        if (v->position >= s->length) break;
        const uint8_t* p = s->data.data() + static_cast<size_t>(v->position) * s->BlockAlign();
        for (int c = 0; c < ch; ++c) {
            int16_t value;
            // Bytes are widened to the 16-bit range: unsigned 255 becomes 127 * 256 = 32512 and
            // unsigned 0 becomes -32768. 16-bit data is put together low byte first, whatever the
            // machine's own order.
            if (s->Bits() == 8)
                value = static_cast<int16_t>(s->mode & kUnsigned ? (p[c] - 128) * 256 : static_cast<int8_t>(p[c]) * 256);
            else
                value = static_cast<int16_t>(p[c * 2] | (p[c * 2 + 1] << 8));
            out[done * static_cast<size_t>(ch) + static_cast<size_t>(c)] = value;
        }
        ++v->position;
        ++done;
    }
    // Stays set until Silence clears it, so changing the loop mode after the end does not make the
    // channel count as playing again.
    if (done < count) v->atEnd = true;
    return done;
}

// Volume 255 is a gain of 1. Pan has its centre at 128, which gives 0, and 255 gives 127 / 127 =
// 1.
void ApplyLevel(Channel& c)
{
    if (!c.stream) return;
    c.stream->SetVolume(VolumeForGain(c.volume / 255.0));
    c.stream->SetPan(PanForBalance((c.pan - 128) / 127.0));
}

void Silence(Channel& c)
{
    // The stream goes before the lock is taken: a pull still running needs that same lock to
    // finish. Afterwards nothing reads the voice on the audio thread.
    c.stream.reset();
    std::lock_guard<std::mutex> guard(c.voice->lock);
    c.voice->sample = nullptr;
    c.voice->atEnd = false;
}

// The caller must hold the library lock. Null means the channel has never been played since Init,
// even if its number is in range.
Channel* FindChannel(int channel)
{
    auto& chans = Lib().channels;
    auto it = chans.find(channel);
    return it == chans.end() ? nullptr : &it->second;
}

Bool SetBufferSize(int ms)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    // Accepted only before Init; a negative size fails with the same code.
    if (Lib().initialised || ms < 0) return Fail(kErrInit, Bool{0});
    Lib().bufferMs = ms;
    return Ok();
}

Bool SetHwnd(void* window)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    Lib().window = window;
    return Ok();
}

// The mix rate is checked for range, but the device is created without it. The channel count
// becomes the upper bound for PlaySound, so 32 allows channels 0 to 31.
Bool Init(int mixRate, int maxChannels, unsigned int /*flags*/)
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    if (lib.initialised) return Fail(kErrInit, Bool{0});
    if (mixRate < 4000 || mixRate > 65535 || maxChannels < 1 || maxChannels > 1024) return Fail(kErrInvalidParam, Bool{0});
    std::string error;
    lib.device = AudioDevice::Create(MusicAudioBackend(), error);
    if (!lib.device) {
        DebugOutputF("fmod: no output: %s\n", error.c_str());
        return Fail(kErrInit, Bool{0});
    }
    lib.maxChannels = maxChannels;
    lib.initialised = true;
    return Ok();
}

// Channels are silenced first because their pulls read straight from the sample data deleted next.
// The device goes after its last stream. Every Sample pointer a caller still holds is dead from
// here on. Without Init there is nothing to release.
void Close()
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    for (auto& [index, c] : lib.channels) Silence(c);
    lib.channels.clear();
    for (Sample* s : lib.samples) delete s;
    lib.samples.clear();
    lib.device.reset();
    lib.initialised = false;
}

// Makes a zero-filled sample and enters it in the library's set. The caller holds the library
// lock, and gets null when the data would exceed the limit.
Sample* NewSample(Library& lib, uint32_t length, uint32_t mode, int freq)
{
    auto s = std::make_unique<Sample>();
    s->mode = mode;
    s->freq = freq;
    s->length = length;
    // The default loop covers the whole sample, and its end is the last frame itself: 99 for a
    // length of 100. The test for zero keeps the subtraction from wrapping round.
    s->loopEnd = length ? length - 1 : 0;
    const size_t bytes = static_cast<size_t>(length) * s->BlockAlign();
    // Checked before the data is allocated, so an oversized request costs nothing; the unique_ptr
    // frees the empty sample.
    if (bytes > kSampleBytesMax) return nullptr;
    s->data.assign(bytes, 0);
    lib.samples.insert(s.get());
    return s.release();
}

// Reads and decodes the whole file up front, so playing never touches the file. The mode and index
// arguments are not used: the result is always 16-bit signed and not looping.
Sample* SampleLoad(int /*index*/, const char* name, unsigned int /*mode*/, int /*memoryLength*/)
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    if (!lib.initialised) return Fail(kErrUninitialized, static_cast<Sample*>(nullptr));
    std::vector<uint8_t> file;
    if (!name || !ReadWholeFile(name, file)) return Fail(kErrFileNotFound, static_cast<Sample*>(nullptr));
    DecodeFailure why = DecodeFailure::None;
    auto source = OpenPcmSource(file.data(), file.size(), &why);
    if (!source) {
        if (why == DecodeFailure::Unsupported) {
            DebugOutputF("fmod: %s refused, only Ogg Vorbis and PCM WAV are decoded\n", name);
            return Fail(kErrFileFormat, static_cast<Sample*>(nullptr));
        }
        return Fail(kErrFileBad, static_cast<Sample*>(nullptr));
    }
    const size_t ch = static_cast<size_t>(source->Channels());
    std::vector<int16_t> pcm;
    // Room for 4096 frames of two channels.
    int16_t block[4096 * 2];
    for (;;) {
        const size_t got = source->Read(block, 4096);
        pcm.insert(pcm.end(), block, block + got * ch);
        // A short read is taken as the end of the source.
        if (got < 4096) break;
        // Tested after each full block, so a huge file is given up early instead of being decoded
        // to its end. NewSample checks the final size once more.
        if (pcm.size() * 2 > kSampleBytesMax) return Fail(kErrMemory, static_cast<Sample*>(nullptr));
    }
    const uint32_t mode = k16Bits | kSigned | kLoopOff | (ch == 1 ? kMono : kStereo);
    // The vector counts single values, so dividing by the channels gives frames: 88200 values in
    // stereo are 44100 frames.
    Sample* s = NewSample(lib, static_cast<uint32_t>(pcm.size() / ch), mode, static_cast<int>(source->Rate()));
    if (!s) return Fail(kErrMemory, static_cast<Sample*>(nullptr));
    for (size_t i = 0; i < pcm.size(); ++i) {
        // Stored low byte first, the order Pull puts them together in: -2 is 0xFFFE and becomes
        // FE, FF.
        s->data[i * 2] = static_cast<uint8_t>(pcm[i]);
        s->data[i * 2 + 1] = static_cast<uint8_t>(static_cast<uint16_t>(pcm[i]) >> 8);
    }
    gError.store(kErrNone);
    return s;
}

// Makes an empty sample for the caller to fill through SampleLock. A bad length or frequency is
// refused, while volume, pan and priority are cut to 0..255.
Sample* SampleAlloc(int /*index*/, int length, unsigned int mode, int freq, int volume, int pan, int priority)
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    if (!lib.initialised) return Fail(kErrUninitialized, static_cast<Sample*>(nullptr));
    if (length <= 0 || freq < 100 || freq > 100000) return Fail(kErrInvalidParam, static_cast<Sample*>(nullptr));
    Sample* s = NewSample(lib, static_cast<uint32_t>(length), mode, freq);
    if (!s) return Fail(kErrMemory, static_cast<Sample*>(nullptr));
    s->volume = std::clamp(volume, 0, 255);
    s->pan = std::clamp(pan, 0, 255);
    s->priority = std::clamp(priority, 0, 255);
    gError.store(kErrNone);
    return s;
}

void SampleFree(Sample* sample)
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    // Erasing by address tells whether the pointer is ours without reading through it, so null,
    // unknown or already freed pointers are ignored.
    if (!lib.samples.erase(sample)) return;
    // Every voice lets go of the sample before it is deleted. Reading the pointer without the
    // voice lock works because it is changed only under the library lock, held here.
    for (auto& [index, c] : lib.channels)
        if (c.voice->sample == sample) Silence(c);
    delete sample;
}

// Looks the address up and never reads through it. The caller must hold the library lock.
bool Known(Sample* sample) { return sample && Lib().samples.count(sample) != 0; }

// Offset and length are in bytes, not frames. The range must lie within the data: offset 100 with
// length 50 is refused for a sample of 140 bytes. The caller gets a pointer straight into the
// sample, always in one piece, so the second part is reported as empty. No mutex stays held after
// the return.
Bool SampleLock(Sample* sample, int offset, int length, void** ptr1, void** ptr2, unsigned int* len1, unsigned int* len2)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    if (!Known(sample) || !ptr1 || !len1 || offset < 0 || length <= 0 ||
        static_cast<size_t>(offset) + static_cast<size_t>(length) > sample->data.size())
        return Fail(kErrInvalidParam, Bool{0});
    *ptr1 = sample->data.data() + offset;
    *len1 = static_cast<unsigned int>(length);
    if (ptr2) *ptr2 = nullptr;
    if (len2) *len2 = 0;
    return Ok();
}

// Nothing needs copying back, since the caller wrote into the sample itself; only the handle is
// checked.
Bool SampleUnlock(Sample* sample, void*, void*, unsigned int, unsigned int)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    return Known(sample) ? Ok() : Fail(kErrInvalidParam, Bool{0});
}

Bool SampleSetLoopPoints(Sample* sample, int loopStart, int loopEnd)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    if (!Known(sample) || loopStart < 0 || loopEnd < loopStart || static_cast<uint32_t>(loopEnd) >= sample->length)
        return Fail(kErrInvalidParam, Bool{0});
    // Under the lock of every voice playing it, so a pull never sees half of the change.
    std::vector<std::unique_lock<std::mutex>> held;
    // Locks of voices on other samples are released at the end of each round; the rest stay held
    // until the function returns, after both points are written. Only this function holds several
    // voice locks at once, and the library lock keeps it to one caller at a time.
    for (auto& [index, c] : Lib().channels) {
        std::unique_lock<std::mutex> voiceGuard(c.voice->lock);
        if (c.voice->sample == sample) held.push_back(std::move(voiceGuard));
    }
    sample->loopStart = static_cast<uint32_t>(loopStart);
    sample->loopEnd = static_cast<uint32_t>(loopEnd);
    return Ok();
}

unsigned int SampleGetLength(Sample* sample)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    // Failure returns 0 with an error code; success leaves the code as it was.
    return Known(sample) ? sample->length : Fail(kErrInvalidParam, 0u);
}

Bool SampleGetDefaults(Sample* sample, int* freq, int* volume, int* pan, int* priority)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    if (!Known(sample)) return Fail(kErrInvalidParam, Bool{0});
    if (freq) *freq = sample->freq;
    if (volume) *volume = sample->volume;
    if (pan) *pan = sample->pan;
    if (priority) *priority = sample->priority;
    return Ok();
}

unsigned int SampleGetMode(Sample* sample)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    return Known(sample) ? sample->mode : Fail(kErrInvalidParam, 0u);
}

// Starts a sample from its first frame and returns the channel used, or -1. Whatever the channel
// played before is cut off, and its volume and pan go back to the sample's defaults.
int PlaySound(int channel, Sample* sample)
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    if (!lib.initialised) return Fail(kErrUninitialized, -1);
    if (!Known(sample) || sample->length == 0) return Fail(kErrInvalidParam, -1);
    if (channel == kFree) {
        // Picks the lowest channel without a stream, so one that is paused is not taken. Changing
        // the variable also ends the loop.
        for (int i = 0; i < lib.maxChannels && channel == kFree; ++i) {
            Channel* c = FindChannel(i);
            if (!c || !c->stream) channel = i;
        }
    }
    if (channel < 0 || channel >= lib.maxChannels) return Fail(kErrPlay, -1);
    Channel& c = lib.channels[channel];
    // Removes the old stream before the voice is pointed at the new sample, and clears the end
    // flag that the last sound may have left.
    Silence(c);
    {
        std::lock_guard<std::mutex> voiceGuard(c.voice->lock);
        c.voice->sample = sample;
        c.voice->position = 0;
        // A copy of the loop bits, so that SetLoopMode changes this one playback and not the
        // sample.
        c.voice->mode = sample->mode & (kLoopOff | kLoopNormal);
    }
    Voice* v = c.voice.get();
    c.stream = lib.device->CreateStream(static_cast<uint32_t>(sample->freq), sample->Channels(),
                                        [v](int16_t* out, size_t count) { return Pull(v, out, count); });
    if (!c.stream) {
        Silence(c);
        return Fail(kErrPlay, -1);
    }
    c.volume = sample->volume;
    c.pan = sample->pan;
    c.paused = false;
    // Before Play, so that the first frames already have the right level.
    ApplyLevel(c);
    c.stream->Play();
    gError.store(kErrNone);
    return channel;
}

// A paused channel still counts, as only a missing stream or sample, or the end of the data, makes
// it false.
bool Sounding(Channel& c)
{
    std::lock_guard<std::mutex> guard(c.voice->lock);
    return c.stream && c.voice->sample && !c.voice->atEnd;
}

Bool StopSound(int channel)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    Channel* c = FindChannel(channel);
    if (!c) return Fail(kErrInvalidParam, Bool{0});
    // Drops the stream too, which makes the channel available to kFree again. Stopping it twice
    // succeeds.
    Silence(*c);
    return Ok();
}

Bool IsPlaying(int channel)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    Channel* c = FindChannel(channel);
    // An unknown channel is simply not playing: the result is 0 and the error code stays as it
    // was.
    return c && Sounding(*c) ? 1 : 0;
}

Bool SetVolume(int channel, int volume)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    Channel* c = FindChannel(channel);
    if (!c || !c->stream) return Fail(kErrInvalidParam, Bool{0});
    // Applies to the current sound only; the next PlaySound on this channel takes the sample's
    // volume again.
    c->volume = std::clamp(volume, 0, 255);
    ApplyLevel(*c);
    return Ok();
}

Bool SetPaused(int channel, Bool paused)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    Channel* c = FindChannel(channel);
    if (!c || !c->stream) return Fail(kErrInvalidParam, Bool{0});
    c->paused = paused != 0;
    // The voice keeps its position during the pause, so playing goes on where it left off.
    if (c->paused)
        c->stream->Stop();
    else
        c->stream->Play();
    return Ok();
}

Bool SetLoopMode(int channel, unsigned int mode)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    Channel* c = FindChannel(channel);
    if (!c || !c->stream || (mode != kLoopOff && mode != kLoopNormal)) return Fail(kErrInvalidParam, Bool{0});
    // Waits for a running pull, so the new mode counts from the next block. When looping is turned
    // off, the voice plays on past the loop end to the end of the sample.
    std::lock_guard<std::mutex> voiceGuard(c->voice->lock);
    c->voice->mode = mode;
    return Ok();
}

// Only logs the name and fails, so callers never get a Module to pass on.
Module* MusicLoadSong(const char* name)
{
    DebugOutputF("fmod: %s refused, tracker modules are not supported\n", name ? name : "(null)");
    return Fail(kErrFileFormat, static_cast<Module*>(nullptr));
}

// No module ever loads: every module call fails on its handle.
Bool MusicCall(Module*) { return Fail(kErrInvalidParam, Bool{0}); }
// The same refusal for the entries that take a second argument.
Bool MusicSetByte(Module*, unsigned char) { return Fail(kErrInvalidParam, Bool{0}); }
Bool MusicSetInt(Module*, int) { return Fail(kErrInvalidParam, Bool{0}); }

// The stream entry points, present and refusing.
void* StreamUnavailable() { return Fail(kErrFileFormat, static_cast<void*>(nullptr)); }

template <typename F>
void* Entry(F f)
{
    return reinterpret_cast<void*>(f);
}

}  // namespace

// Names are matched as written, decoration included. The number after the @ is the size of the
// arguments in bytes on 32-bit Windows: Init takes three of 4 bytes, hence @12. The stream and
// music names are listed so that a lookup finds them, though their functions refuse.
std::vector<LibraryExport> FmodExports()
{
    return {
        {"_FSOUND_SetBufferSize@4", Entry(&SetBufferSize)},
        {"_FSOUND_SetHWND@4", Entry(&SetHwnd)},
        {"_FSOUND_Init@12", Entry(&Init)},
        {"_FSOUND_Close@0", Entry(&Close)},
        {"_FSOUND_Sample_Load@16", Entry(&SampleLoad)},
        {"_FSOUND_Sample_Alloc@28", Entry(&SampleAlloc)},
        {"_FSOUND_Sample_Free@4", Entry(&SampleFree)},
        {"_FSOUND_Sample_Lock@28", Entry(&SampleLock)},
        {"_FSOUND_Sample_Unlock@20", Entry(&SampleUnlock)},
        {"_FSOUND_Sample_SetLoopPoints@12", Entry(&SampleSetLoopPoints)},
        {"_FSOUND_Sample_GetLength@4", Entry(&SampleGetLength)},
        {"_FSOUND_Sample_GetDefaults@20", Entry(&SampleGetDefaults)},
        {"_FSOUND_Sample_GetMode@4", Entry(&SampleGetMode)},
        {"_FSOUND_PlaySound@8", Entry(&PlaySound)},
        {"_FSOUND_StopSound@4", Entry(&StopSound)},
        {"_FSOUND_SetVolume@8", Entry(&SetVolume)},
        {"_FSOUND_SetPaused@8", Entry(&SetPaused)},
        {"_FSOUND_SetLoopMode@8", Entry(&SetLoopMode)},
        {"_FSOUND_IsPlaying@4", Entry(&IsPlaying)},
        {"_FSOUND_Stream_OpenFile@12", Entry(&StreamUnavailable)},
        {"_FSOUND_Stream_Close@4", Entry(&StreamUnavailable)},
        {"_FSOUND_Stream_Play@8", Entry(&StreamUnavailable)},
        {"_FMUSIC_LoadSong@4", Entry(&MusicLoadSong)},
        {"_FMUSIC_PlaySong@4", Entry(&MusicCall)},
        {"_FMUSIC_StopSong@4", Entry(&MusicCall)},
        {"_FMUSIC_SetLooping@8", Entry(&MusicSetByte)},
        {"_FMUSIC_SetOrder@8", Entry(&MusicSetInt)},
        {"_FMUSIC_SetPaused@8", Entry(&MusicSetByte)},
        {"_FMUSIC_SetMasterVolume@8", Entry(&MusicSetInt)},
        {"_FMUSIC_IsPlaying@4", Entry(&MusicCall)},
    };
}

// Null before Init and after Close. The library keeps ownership, so the pointer must not be used
// past Close.
AudioDevice* FmodOutputDevice()
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    return Lib().device.get();
}

// Not in the table above, so only code linked with this reaches it.
int FmodLastError() { return gError.load(); }

}  // namespace plat
