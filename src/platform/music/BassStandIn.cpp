/*
 * Plays in-memory audio behind a table of C-style entry points. StreamCreateFile decodes through a
 * PcmSource and registers a Channel under a handle, ChannelPlay starts its AudioStream, and the
 * audio thread then draws frames through Pull. The entry points that touch the library state hold
 * one library lock, while Pull runs without it and shares only the source and two atomics with
 * them. Init has to succeed before a stream can be created, and Free drops every channel along
 * with the device. Each failure leaves its code in a global that ErrorGetCode reads.
 */
#include "platform/music/BassStandIn.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Debug.h"
#include "platform/audio/AudioDevice.h"
#include "platform/music/PcmSource.h"
#include "platform/music/StandInCommon.h"

namespace plat {
namespace {

using namespace bass;

// One playing stream. The pull keeps a raw pointer to this object, so it must stay at one address,
// and its stream must go before the source and the atomics that the pull uses.
struct Channel {
    std::unique_ptr<PcmSource> source;
    std::unique_ptr<AudioStream> stream;
    // Read by the pull on the audio thread.
    std::atomic<bool> loop{false};
    // Set by Pull when it delivers fewer frames than asked, and cleared by Restart. The state
    // field stays Playing when a stream runs out, so ChannelPause and ChannelPlay check this as
    // well.
    std::atomic<bool> atEnd{false};
    enum class State { Stopped, Playing, Paused } state = State::Stopped;
    int volume = 100;
    int pan = 0;
    int freq = 0;  // 0: the source's rate
    // Where the current stream began in the source. The stream counts its frames from its own
    // start, so ChannelGetPosition adds this to the count.
    uint64_t startFrame = 0;
};

// The one instance behind all entry points. The lock covers every other member, and a non-empty
// channel map implies a live device.
struct Library {
    std::mutex lock;
    bool initialised = false;
    std::unique_ptr<AudioDevice> device;
    std::map<uint32_t, std::unique_ptr<Channel>> channels;
    uint32_t nextHandle = 0x10000;
    uint32_t bufferMs = 500;
    uint32_t streamVolume = 100;
    uint32_t musicVolume = 100;
    uint32_t outputVolume = 100;
};

Library& Lib()
{
    static Library* lib = new Library;  // outlives every static user
    return *lib;
}

// One code for all threads, and atomic so that ErrorGetCode needs no lock. A later success
// overwrites it, so a caller has to read it right after the failing call.
std::atomic<int> gError{kErrorOk};

// Stores the code and hands back the caller's failure value, so an entry point can fail in one
// return statement. R follows the literal, which is why callers returning a handle pass 0u.
template <typename R>
R Fail(int code, R result)
{
    gError.store(code);
    return result;
}

Bool Ok()
{
    gError.store(kErrorOk);
    return 1;
}

// The caller must hold the library lock, and may use the pointer only while holding it, since
// FreeChannel can take the channel away afterwards.
Channel* Find(uint32_t handle)
{
    auto& chans = Lib().channels;
    auto it = chans.find(handle);
    return it == chans.end() ? nullptr : it->second.get();
}

// Multiplies the channel's volume by the global stream volume: 50 with a stream volume of 40 gives
// a gain of 0.5 * 40 / 100 = 0.2. Pan goes from -100..100 to -1..1. Without a stream the values
// just wait in the channel until Restart applies them.
void ApplyVolume(Library& lib, Channel& c)
{
    if (!c.stream) return;
    c.stream->SetVolume(VolumeForGain(c.volume / 100.0 * lib.streamVolume / 100.0));
    c.stream->SetPan(PanForBalance(c.pan / 100.0));
    c.stream->SetFrequency(c.freq > 0 ? static_cast<uint32_t>(c.freq) : kFrequencyOriginal);
}

// Runs on the audio thread, fills up to count frames and returns how many it wrote. A looping
// source of 1000 frames asked for 1500 gives its 1000, is rewound, and gives its first 500 again.
size_t Pull(Channel* c, int16_t* out, size_t count)
{
    PcmSource& src = *c->source;
    const size_t ch = static_cast<size_t>(src.Channels());
    size_t done = 0;
    bool justRewound = false;
    while (done < count) {
        const size_t got = src.Read(out + done * ch, count - done);
        done += got;
        // Every read after the first follows a rewind, so an empty read then means the source has
        // nothing to give. Without this test a looping empty source would spin here for ever.
        if (done == count || (got == 0 && justRewound)) break;
        // The loop seam: the frame after the last is the first, within the same pull.
        if (!c->loop.load() || !src.Seek(0)) break;
        justRewound = true;
    }
    if (done < count) c->atEnd.store(true);
    return done;
}

// A fresh stream at the frame: the mixer's buffered frames of the old one go with it.
bool Restart(Library& lib, Channel& c, uint64_t frame)
{
    // The old stream goes first because its pull reads the source without a lock, and a seek under
    // it would race. If the seek then fails, the channel is left without a stream, and ChannelPlay
    // tries to build one again.
    c.stream.reset();
    if (!c.source->Seek(frame)) return false;
    c.startFrame = frame;
    c.atEnd.store(false);
    // The pointer outlives the caller's unique_ptr being moved into the map, as the move leaves
    // the Channel itself where it is.
    Channel* self = &c;
    c.stream = lib.device->CreateStream(c.source->Rate(), c.source->Channels(),
                                        [self](int16_t* out, size_t count) { return Pull(self, out, count); });
    // A new stream knows nothing of the channel's levels, so they are set again before anyone
    // plays it.
    ApplyVolume(lib, c);
    return c.stream != nullptr;
}

// Takes the parameters of the entry point but uses none of them; the device comes from
// MusicAudioBackend. A second call without Free in between fails with kErrorAlready and leaves the
// running device alone.
Bool Init(int /*device*/, uint32_t /*freq*/, uint32_t /*flags*/, void* /*window*/, void* /*clsid*/)
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    if (lib.initialised) return Fail(kErrorAlready, 0);
    std::string error;
    lib.device = AudioDevice::Create(MusicAudioBackend(), error);
    if (!lib.device) {
        DebugOutputF("bass: no output: %s\n", error.c_str());
        return Fail(kErrorDevice, 0);
    }
    // Set only once the device exists, so a failed Init can be tried again.
    lib.initialised = true;
    lib.streamVolume = lib.musicVolume = lib.outputVolume = 100;
    return Ok();
}

// Streams go before their channels, because their pulls point into them, and the device goes last.
// The handle counter runs on, so handles from before Free are not given out again after the next
// Init.
Bool Free()
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    if (!lib.initialised) return Fail(kErrorInit, 0);
    for (auto& [handle, c] : lib.channels) c->stream.reset();
    lib.channels.clear();
    lib.device.reset();
    lib.initialised = false;
    return Ok();
}

// Reports only whether the library is initialised. Channels halted by StopOutput stay halted until
// ChannelPlay.
Bool Start()
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    return Lib().initialised ? Ok() : Fail(kErrorInit, 0);
}

// Halts every channel but keeps its stream, so ChannelPlay without restart carries on from the
// same place.
Bool StopOutput()
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    if (!lib.initialised) return Fail(kErrorInit, 0);
    for (auto& [handle, c] : lib.channels) {
        if (c->stream) c->stream->Stop();
        c->state = Channel::State::Stopped;
    }
    return Ok();
}

// Returns 1 on success, not the previous value. Volumes above 100 are cut to 100 here, whereas
// SetVolume refuses them.
uint32_t SetConfig(uint32_t option, uint32_t value)
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    switch (option) {
    case kConfigBuffer: lib.bufferMs = value; break;
    case kConfigStreamVolume:
        lib.streamVolume = std::min<uint32_t>(value, 100);
        // The stream volume is a factor in every channel's gain, so running streams must be
        // updated too.
        for (auto& [handle, c] : lib.channels) ApplyVolume(lib, *c);
        break;
    case kConfigMusicVolume: lib.musicVolume = std::min<uint32_t>(value, 100); break;
    default: return Fail(kErrorIllParam, 0);
    }
    return Ok();
}

uint32_t GetConfig(uint32_t option)
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    switch (option) {
    case kConfigBuffer: return lib.bufferMs;
    case kConfigStreamVolume: return lib.streamVolume;
    case kConfigMusicVolume: return lib.musicVolume;
    // Zero is a valid setting, so failure is all ones. Success leaves the error code as it was.
    default: return Fail(kErrorIllParam, 0xFFFFFFFFu);
    }
}

Bool SetVolume(uint32_t volume)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    if (volume > 100) return Fail(kErrorIllParam, 0);
    Lib().outputVolume = volume;
    return Ok();
}

// Opens the source, wraps it in a channel and builds its stream, but does not play it. The handle
// is given out last, so any failure before that simply drops the channel and leaves the map
// unchanged.
uint32_t StreamCreateFile(Bool memory, const void* file, uint32_t offset, uint32_t length, uint32_t flags)
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    if (!lib.initialised) return Fail(kErrorInit, 0u);
    if (!memory || !file || length == 0) {
        DebugOutput("bass: streams play from memory only\n");
        return Fail(kErrorFileOpen, 0u);
    }
    DecodeFailure why = DecodeFailure::None;
    auto source = OpenPcmSource(static_cast<const uint8_t*>(file) + offset, length, &why);
    if (!source) {
        // Separates data in a format that is not decoded from data that is damaged, so the caller
        // can tell which one it has.
        if (why == DecodeFailure::Unsupported) {
            DebugOutput("bass: stream refused, only Ogg Vorbis and PCM WAV are decoded\n");
            return Fail(kErrorCodec, 0u);
        }
        return Fail(kErrorFileForm, 0u);
    }
    auto c = std::make_unique<Channel>();
    c->source = std::move(source);
    // The loop bit is the only flag looked at; the others have no effect.
    c->loop.store((flags & kFlagLoop) != 0);
    if (!Restart(lib, *c, 0)) return Fail(kErrorMem, 0u);
    // Handles count up from 0x10000, and 0 is the failure result.
    const uint32_t handle = lib.nextHandle++;
    lib.channels[handle] = std::move(c);
    gError.store(kErrorOk);
    return handle;
}

uint32_t MusicLoad(Bool /*memory*/, const void* /*file*/, uint32_t /*offset*/, uint32_t /*length*/, uint32_t /*flags*/,
                   uint32_t /*freq*/)
{
    DebugOutput("bass: tracker modules are not supported\n");
    return Fail(kErrorNotAvail, 0u);
}

// Takes the channel out of the map under the lock and tears its stream down after releasing it, so
// other calls need not wait for that. Once erased, no other call can find the handle.
Bool FreeChannel(uint32_t handle)
{
    Library& lib = Lib();
    std::unique_ptr<Channel> gone;
    {
        std::lock_guard<std::mutex> guard(lib.lock);
        auto it = lib.channels.find(handle);
        if (it == lib.channels.end()) return Fail(kErrorHandle, 0);
        gone = std::move(it->second);
        lib.channels.erase(it);
    }
    // Explicitly first, while the source and the atomics its pull reads still exist.
    gone->stream.reset();
    return Ok();
}

Bool MusicFree(uint32_t handle)
{
    (void)handle;  // no module is ever loaded
    return Fail(kErrorHandle, 0);
}

// Keeps the position: ChannelPlay without restart goes on from here. Stopping a stopped channel
// succeeds.
Bool ChannelStop(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    Channel* c = Find(handle);
    if (!c) return Fail(kErrorHandle, 0);
    if (c->stream) c->stream->Stop();
    c->state = Channel::State::Stopped;
    return Ok();
}

Bool ChannelPause(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    Channel* c = Find(handle);
    if (!c) return Fail(kErrorHandle, 0);
    // A channel that ran out still has the state Playing, so the end flag is needed to refuse
    // pausing it.
    if (c->state != Channel::State::Playing || c->atEnd.load()) return Fail(kErrorNoPlay, 0);
    c->stream->Stop();
    c->state = Channel::State::Paused;
    return Ok();
}

// Goes on with the existing stream after a pause or stop, and builds a new one at frame 0 when
// asked to restart. Restart succeeds only with a stream in place, so Play below has one.
Bool ChannelPlay(uint32_t handle, Bool restart)
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    Channel* c = Find(handle);
    if (!c) return Fail(kErrorHandle, 0);
    // A stream that played out starts again from the beginning.
    if ((restart || !c->stream || c->atEnd.load()) && !Restart(lib, *c, 0)) return Fail(kErrorMem, 0);
    c->stream->Play();
    c->state = Channel::State::Playing;
    return Ok();
}

Bool ChannelSetAttributes(uint32_t handle, int freq, int volume, int pan)
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    Channel* c = Find(handle);
    if (!c) return Fail(kErrorHandle, 0);
    // Everything is checked before anything is stored, so a refused call changes nothing. -1 keeps
    // the frequency or volume and -101 keeps the pan, as -1 is a real pan value. Frequency 0
    // returns to the source's rate: (0, -1, -50) means own rate, same volume, half left.
    if ((freq != -1 && freq != 0 && (freq < 100 || freq > 100000)) || volume < -1 || volume > 100 ||
        (pan != -101 && (pan < -100 || pan > 100)))
        return Fail(kErrorIllParam, 0);
    if (freq != -1) c->freq = freq;
    if (volume != -1) c->volume = volume;
    if (pan != -101) c->pan = pan;
    ApplyVolume(lib, *c);
    return Ok();
}

Bool ChannelGetAttributes(uint32_t handle, uint32_t* freq, uint32_t* volume, int* pan)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    Channel* c = Find(handle);
    if (!c) return Fail(kErrorHandle, 0);
    // Reports the rate in effect, so a stored 0 comes back as the source's own rate.
    if (freq) *freq = c->freq > 0 ? static_cast<uint32_t>(c->freq) : c->source->Rate();
    if (volume) *volume = static_cast<uint32_t>(c->volume);
    if (pan) *pan = c->pan;
    return Ok();
}

// Samples are 16 bits wide, so a mono frame has 2 bytes and a stereo frame 4. Positions and
// lengths in the interface are bytes, while the source counts frames.
uint64_t BytesPerFrame(const Channel& c) { return static_cast<uint64_t>(c.source->Channels()) * 2; }

// Moves by building a new stream at the target frame, which also clears the end flag.
Bool ChannelSetPosition(uint32_t handle, uint64_t position)
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    Channel* c = Find(handle);
    if (!c) return Fail(kErrorHandle, 0);
    // Module orders have all of bits 31 to 63 set; a byte position lacks at least one of them.
    if ((position & kOrderPosition) == kOrderPosition) return Fail(kErrorNotAvail, 0);
    // Rounds down to a whole frame: byte 4098 of a stereo stream is frame 1024. The frame just
    // past the last one is already refused.
    const uint64_t frame = position / BytesPerFrame(*c);
    if (frame >= c->source->Frames()) return Fail(kErrorPosition, 0);
    if (!Restart(lib, *c, frame)) return Fail(kErrorMem, 0);
    // The new stream has not been started, so a playing channel needs this to go on; a paused or
    // stopped one stays silent.
    if (c->state == Channel::State::Playing) c->stream->Play();
    return Ok();
}

// Start frame plus frames played, brought back into the source. With a start at 900, 300 played
// and 1000 frames in all, a looping channel is at 1200 % 1000 = 200, and one that does not loop is
// held at 1000. Failure is all ones, as 0 is a real position.
uint64_t ChannelGetPosition(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    Channel* c = Find(handle);
    if (!c) return Fail(kErrorHandle, ~uint64_t{0});
    const uint64_t frames = c->source->Frames();
    uint64_t frame = c->startFrame + (c->stream ? c->stream->FramesPlayed() : 0);
    if (frames > 0) frame = c->loop.load() ? frame % frames : std::min(frame, frames);
    gError.store(kErrorOk);
    return frame * BytesPerFrame(*c);
}

uint64_t ChannelGetLength(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    Channel* c = Find(handle);
    if (!c) return Fail(kErrorHandle, ~uint64_t{0});
    gError.store(kErrorOk);
    return c->source->Frames() * BytesPerFrame(*c);
}

uint32_t ChannelIsActive(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    Channel* c = Find(handle);
    if (!c) return Fail(kErrorHandle, kActiveStopped);
    gError.store(kErrorOk);
    switch (c->state) {
    // The state is not updated when a stream runs out, so the stream itself is asked.
    case Channel::State::Playing: return c->stream && c->stream->IsPlaying() ? kActivePlaying : kActiveStopped;
    case Channel::State::Paused: return kActivePaused;
    default: return kActiveStopped;
    }
}

Bool ChannelSetFlags(uint32_t handle, uint32_t flags)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    Channel* c = Find(handle);
    if (!c) return Fail(kErrorHandle, 0);
    // Pull reads the flag when it reaches the end of the source, so a change during play counts
    // from the next end on.
    c->loop.store((flags & kFlagLoop) != 0);
    return Ok();
}

Bool MusicSetAttribute(uint32_t handle, uint32_t /*attribute*/, uint32_t /*value*/)
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    return Fail(Find(handle) ? kErrorNotAvail : kErrorHandle, 0);
}

int ErrorGetCode() { return gError.load(); }

// The entry points that nothing here calls: present, as the library has them, and refusing.
uint32_t Unavailable() { return Fail(kErrorNotAvail, 0u); }

// Drops the function's type for the table. The caller has to cast back to the matching signature
// before calling.
template <typename F>
void* Entry(F f)
{
    return reinterpret_cast<void*>(f);
}

}  // namespace

// Pairs each exported name with its function; a name missing here cannot be looked up.
// BASS_StreamFree maps to FreeChannel.
std::vector<LibraryExport> BassExports()
{
    std::vector<LibraryExport> e = {
        {"BASS_Init", Entry(&Init)},
        {"BASS_Free", Entry(&Free)},
        {"BASS_Stop", Entry(&StopOutput)},
        {"BASS_Start", Entry(&Start)},
        {"BASS_SetVolume", Entry(&SetVolume)},
        {"BASS_SetConfig", Entry(&SetConfig)},
        {"BASS_GetConfig", Entry(&GetConfig)},
        {"BASS_ChannelStop", Entry(&ChannelStop)},
        {"BASS_ChannelPlay", Entry(&ChannelPlay)},
        {"BASS_ChannelPause", Entry(&ChannelPause)},
        {"BASS_ChannelSetAttributes", Entry(&ChannelSetAttributes)},
        {"BASS_ChannelGetAttributes", Entry(&ChannelGetAttributes)},
        {"BASS_ChannelSetPosition", Entry(&ChannelSetPosition)},
        {"BASS_ChannelGetPosition", Entry(&ChannelGetPosition)},
        {"BASS_ChannelIsActive", Entry(&ChannelIsActive)},
        {"BASS_ChannelSetFlags", Entry(&ChannelSetFlags)},
        {"BASS_MusicLoad", Entry(&MusicLoad)},
        {"BASS_MusicFree", Entry(&MusicFree)},
        {"BASS_MusicSetAttribute", Entry(&MusicSetAttribute)},
        {"BASS_StreamCreateFile", Entry(&StreamCreateFile)},
        {"BASS_StreamFree", Entry(&FreeChannel)},
        {"BASS_ErrorGetCode", Entry(&ErrorGetCode)},
        {"BASS_ChannelGetLength", Entry(&ChannelGetLength)},
    };
    // These names resolve too, but share one function that returns 0 and sets kErrorNotAvail.
    for (const char* name :
         {"BASS_GetVolume", "BASS_GetInfo", "BASS_GetVersion", "BASS_ChannelSlideAttributes", "BASS_ChannelIsSliding",
          "BASS_ChannelGetLevel", "BASS_ChannelSetSync", "BASS_ChannelRemoveSync", "BASS_ChannelGetData",
          "BASS_FXSetParameters", "BASS_FXGetParameters", "BASS_ChannelSetFX", "BASS_ChannelRemoveFX",
          "BASS_MusicGetAttribute", "BASS_MusicGetOrders", "BASS_MusicGetOrderPosition", "BASS_SampleLoad",
          "BASS_SampleFree", "BASS_SampleSetInfo", "BASS_SampleGetInfo", "BASS_SampleGetChannel", "BASS_SampleStop",
          "BASS_PluginLoad", "BASS_ChannelPreBuf"})
        e.push_back({name, Entry(&Unavailable)});
    return e;
}

// The lock covers only the read of the pointer. The device belongs to the library, so the caller
// must not use it after Free.
AudioDevice* BassOutputDevice()
{
    std::lock_guard<std::mutex> guard(Lib().lock);
    return Lib().device.get();
}

// Returns string literals, so the caller never frees them. A code without a case gives the default
// text.
const char* BassErrorText(int code)
{
    switch (code) {
    case kErrorOk: return "no error";
    case kErrorMem: return "out of memory";
    case kErrorFileOpen: return "streams play from memory only";
    case kErrorHandle: return "no such handle";
    case kErrorPosition: return "position past the end";
    case kErrorInit: return "not initialised";
    case kErrorAlready: return "already initialised";
    case kErrorIllParam: return "illegal parameter";
    case kErrorDevice: return "no output device";
    case kErrorNoPlay: return "not playing";
    case kErrorNotAvail: return "not available: tracker modules are not supported";
    case kErrorFileForm: return "malformed Ogg Vorbis or WAV data";
    case kErrorCodec: return "unsupported format: only Ogg Vorbis and PCM WAV are decoded";
    default: return "unknown error";
    }
}

}  // namespace plat
