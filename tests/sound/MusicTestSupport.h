/*
 * Builds tables of captureless lambdas shaped like the BASS and FMOD entry points, which write
 * calls as text into one log that a test drains with Take. Such lambdas can hold no state, so the
 * log, the channel states, the handle counter and the sample length live in function-local statics
 * reached through accessors. These last for the whole process and are shared by both libraries, so
 * a test that compares a log should call Take first to drop earlier calls. The remaining helpers
 * cut an entry out of a table, pull mixed frames from a device and make short songs to play.
 */
#pragma once
// Recording stand-ins of the music libraries, and helpers to hear the real stand-ins' output.

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/audio/AudioDevice.h"
#include "platform/music/BassStandIn.h"
#include "platform/music/FmodStandIn.h"
#include "platform/music/MusicLibrary.h"
#include "SoundFiles.h"

namespace musictest {

// One string per logged call, in call order. As the function is inline, every source file that
// includes this header shares the same vector.
inline std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Writes an argument in a form that is the same from run to run: a C string as its text, any other
// pointer just as "ptr" or "null" because addresses vary, and the rest as numbers. The unary plus
// promotes small types, so an unsigned char 1 prints as 1 and not as a control character.
template <typename T>
void Arg(std::ostream& o, T v)
{
    // This test has to come before the general pointer test, which would match const char* too. A
    // plain char* or const void* falls through to "ptr", and a null string is replaced because
    // streaming one is undefined.
    if constexpr (std::is_same_v<T, const char*>)
        o << (v ? v : "null");
    else if constexpr (std::is_pointer_v<T>)
        o << (v ? "ptr" : "null");
    else
        o << +v;
}

// Formats a call as name(arg,arg) and appends it to the log: Log("ChannelPlay", 100, 1) adds
// "ChannelPlay(100,1)", with no spaces. A test's expected strings must follow this form exactly.
template <typename... A>
void Log(const char* name, A... args)
{
    std::ostringstream o;
    o << name << '(';
    // Empty before the first argument and a comma after it. With no arguments, as in Log("Stop"),
    // the fold below expands to nothing and never reads it, hence the attribute.
    [[maybe_unused]] const char* sep = "";
    ((o << sep, Arg(o, args), sep = ","), ...);
    o << ')';
    Calls().push_back(o.str());
}

// The calls since the last Take, and a fresh log.
inline std::vector<std::string> Take()
{
    std::vector<std::string> c;
    // The swap empties the shared log and hands over its strings without copying them.
    c.swap(Calls());
    return c;
}

// The channel states the recording library answers to ChannelIsActive / FSOUND_IsPlaying.
inline std::map<uint32_t, uint32_t>& Active()
{
    // Tests fill this by handle. A handle that is absent counts as 0, and the recorded play and
    // stop calls do not change it, so a test has to move the state itself.
    static std::map<uint32_t, uint32_t> active;
    return active;
}

// The number the next load will hand out, starting at 100 and never set back here. A test that
// expects certain handles should read it before the load, since earlier tests have moved it on.
inline uint32_t& NextHandle()
{
    static uint32_t next = 100;
    return next;
}

// Turns a function pointer into the untyped address that a library table holds. The signature is
// lost here, so whoever calls the entry must cast it back to the very same one. Callers put a plus
// before their lambda because a closure object cannot be cast this way, while the function pointer
// it decays to can.
template <typename F>
void* Entry(F f)
{
    return reinterpret_cast<void*>(f);
}

// Every BASS entry point that is looked up and never called.
inline std::vector<plat::LibraryExport> BassUnusedEntries()
{
    // The names share one lambda without parameters, which is enough for a lookup that wants a
    // non-null address. A test that starts to call one of them needs a proper entry with the real
    // signature instead.
    std::vector<plat::LibraryExport> e;
    for (const char* name :
         {"BASS_GetVolume", "BASS_GetInfo", "BASS_GetVersion", "BASS_ChannelGetAttributes", "BASS_ChannelGetPosition",
          "BASS_ChannelSlideAttributes", "BASS_ChannelIsSliding", "BASS_ChannelGetLevel", "BASS_ChannelSetSync",
          "BASS_ChannelRemoveSync", "BASS_ChannelGetData", "BASS_FXSetParameters", "BASS_FXGetParameters",
          "BASS_ChannelSetFX", "BASS_ChannelRemoveFX", "BASS_MusicGetAttribute", "BASS_MusicGetOrders",
          "BASS_MusicGetOrderPosition", "BASS_SampleLoad", "BASS_SampleFree", "BASS_SampleSetInfo",
          "BASS_SampleGetInfo", "BASS_SampleGetChannel", "BASS_SampleStop", "BASS_ErrorGetCode"})
        e.push_back({name, Entry(+[]() -> int { return 0; })});
    return e;
}

// A recording BASS-shaped library of the newer interface (with "BASS_SetConfig") or the older one.
inline std::vector<plat::LibraryExport> RecordingBass(bool newer)
{
    using namespace plat::bass;
    // The two interfaces differ in more than the added names: BASS_Init takes five arguments in
    // the newer and four in the older, and BASS_MusicLoad six and five. The caller must therefore
    // settle which interface it has before it casts these entries.
    std::vector<plat::LibraryExport> e = BassUnusedEntries();
    auto add = [&](const char* name, void* f) { e.push_back({name, f}); };
    if (newer) {
        // The log drops the BASS_ prefix, so this shows up as "Init(...)". The window and the last
        // pointer appear as ptr or null.
        add("BASS_Init", Entry(+[](int d, uint32_t f, uint32_t fl, void* w, void* c) -> Bool {
                Log("Init", d, f, fl, w, c);
                return 1;
            }));
        add("BASS_SetConfig", Entry(+[](uint32_t o, uint32_t v) -> uint32_t {
                Log("SetConfig", o, v);
                return 1;
            }));
        // Answers 0 for every option and leaves no trace in the log, so SetConfig calls cannot be
        // read back through it.
        add("BASS_GetConfig", Entry(+[](uint32_t) -> uint32_t { return 0; }));
        add("BASS_SetVolume", Entry(+[](uint32_t v) -> Bool {
                Log("SetVolume", v);
                return 1;
            }));
        // The second parameter is a const void*, so the log shows "ptr" for it even when it is a
        // file name.
        add("BASS_MusicLoad", Entry(+[](Bool m, const void* p, uint32_t o, uint32_t l, uint32_t f, uint32_t q) -> uint32_t {
                Log("MusicLoad", m, p, o, l, f, q);
                return NextHandle()++;
            }));
    } else {
        add("BASS_Init", Entry(+[](int d, uint32_t f, uint32_t fl, void* w) -> Bool {
                Log("Init", d, f, fl, w);
                return 1;
            }));
        add("BASS_SetGlobalVolumes", Entry(+[](int m, int s, int t) { Log("SetGlobalVolumes", m, s, t); }));
        add("BASS_MusicLoad", Entry(+[](Bool m, const void* p, uint32_t o, uint32_t l, uint32_t f) -> uint32_t {
                Log("MusicLoad", m, p, o, l, f);
                return NextHandle()++;
            }));
    }
    // From here on the entries are the same for both interfaces.
    add("BASS_Free", Entry(+[]() -> Bool {
            Log("Free");
            return 1;
        }));
    add("BASS_Stop", Entry(+[]() -> Bool {
            Log("Stop");
            return 1;
        }));
    add("BASS_Start", Entry(+[]() -> Bool {
            Log("Start");
            return 1;
        }));
    add("BASS_ChannelStop", Entry(+[](uint32_t h) -> Bool {
            Log("ChannelStop", h);
            return 1;
        }));
    add("BASS_ChannelPause", Entry(+[](uint32_t h) -> Bool {
            Log("ChannelPause", h);
            return 1;
        }));
    add("BASS_ChannelPlay", Entry(+[](uint32_t h, Bool r) -> Bool {
            Log("ChannelPlay", h, r);
            return 1;
        }));
    add("BASS_ChannelSetAttributes", Entry(+[](uint32_t h, int f, int v, int p) -> Bool {
            Log("ChannelSetAttributes", h, f, v, p);
            return 1;
        }));
    add("BASS_ChannelSetPosition", Entry(+[](uint32_t h, uint64_t pos) -> Bool {
            Log("ChannelSetPosition", h, pos);
            return 1;
        }));
    add("BASS_ChannelSetFlags", Entry(+[](uint32_t h, uint32_t f) -> Bool {
            Log("ChannelSetFlags", h, f);
            return 1;
        }));
    // Not logged, so polling does not clutter the recorded calls. It returns the stored number
    // itself, which lets a test answer with states other than 0 and 1.
    add("BASS_ChannelIsActive", Entry(+[](uint32_t h) -> uint32_t {
            auto it = Active().find(h);
            return it == Active().end() ? 0 : it->second;
        }));
    add("BASS_MusicFree", Entry(+[](uint32_t h) -> Bool {
            Log("MusicFree", h);
            return 1;
        }));
    add("BASS_StreamFree", Entry(+[](uint32_t h) -> Bool {
            Log("StreamFree", h);
            return 1;
        }));
    add("BASS_MusicSetAttribute", Entry(+[](uint32_t h, uint32_t a, uint32_t v) -> Bool {
            Log("MusicSetAttribute", h, a, v);
            return 1;
        }));
    // Streams draw from the same counter as modules, so a stream and a module never share a handle
    // and the log tells them apart.
    add("BASS_StreamCreateFile", Entry(+[](Bool m, const void* p, uint32_t o, uint32_t l, uint32_t f) -> uint32_t {
            Log("StreamCreateFile", m, p, o, l, f);
            return NextHandle()++;
        }));
    return e;
}

// A recording FMOD-shaped library. Samples and modules are made-up handles; every sample is 16-bit
// stereo at 44100 Hz with the length SampleLength() gives.
inline uint32_t& SampleLength()
{
    // In sample frames. A test that changes it should put 1000 back, as the value outlives the
    // test.
    static uint32_t length = 1000;
    return length;
}

// A number dressed up as a pointer, which must never be dereferenced. Entries cast it back to an
// integer before logging, so the log shows 100 and not just "ptr".
inline void* NextFake() { return reinterpret_cast<void*>(static_cast<uintptr_t>(NextHandle()++)); }

// The keys are the decorated stdcall names, where the number after the @ is the size of the
// arguments in bytes on 32-bit x86: FSOUND_Init takes three of four bytes, so @12. A changed
// parameter list would need a changed name.
inline std::vector<plat::LibraryExport> RecordingFmod()
{
    using namespace plat::fmod;
    std::vector<plat::LibraryExport> e;
    auto add = [&](const char* name, void* f) { e.push_back({name, f}); };
    // Set-up and shutdown succeed without being logged.
    add("_FSOUND_SetBufferSize@4", Entry(+[](int) -> Bool { return 1; }));
    add("_FSOUND_SetHWND@4", Entry(+[](void*) -> Bool { return 1; }));
    add("_FSOUND_Init@12", Entry(+[](int, int, unsigned int) -> Bool { return 1; }));
    add("_FSOUND_Close@0", Entry(+[]() {}));
    // Here the name is a const char*, so unlike in the BASS table the log shows the file that was
    // asked for.
    add("_FSOUND_Sample_Load@16", Entry(+[](int i, const char* n, unsigned int m, int l) -> Sample* {
            Log("Sample_Load", i, n, m, l);
            return static_cast<Sample*>(NextFake());
        }));
    // Leaves no log entry but does use up a handle, so the number of the next load moves on by
    // one.
    add("_FSOUND_Sample_Alloc@28", Entry(+[](int, int, unsigned int, int, int, int, int) -> Sample* {
            return static_cast<Sample*>(NextFake());
        }));
    add("_FSOUND_Sample_Free@4", Entry(+[](Sample* s) { Log("Sample_Free", reinterpret_cast<uintptr_t>(s)); }));
    // Refuses every lock and leaves the output pointers untouched, so a caller has to look at the
    // result before it writes.
    add("_FSOUND_Sample_Lock@28",
        Entry(+[](Sample*, int, int, void**, void**, unsigned int*, unsigned int*) -> Bool { return 0; }));
    add("_FSOUND_Sample_Unlock@20", Entry(+[](Sample*, void*, void*, unsigned int, unsigned int) -> Bool { return 1; }));
    add("_FSOUND_Sample_SetLoopPoints@12", Entry(+[](Sample*, int a, int b) -> Bool {
            Log("Sample_SetLoopPoints", a, b);
            return 1;
        }));
    // The length is read at the time of the call, so a test may change it after the table is
    // built.
    add("_FSOUND_Sample_GetLength@4", Entry(+[](Sample*) -> unsigned int { return SampleLength(); }));
    // Fills in the frequency alone; the other three values stay as the caller set them.
    add("_FSOUND_Sample_GetDefaults@20", Entry(+[](Sample*, int* f, int*, int*, int*) -> Bool {
            if (f) *f = 44100;
            return 1;
        }));
    add("_FSOUND_Sample_GetMode@4", Entry(+[](Sample*) -> unsigned int { return k16Bits | kStereo | kSigned | kLoopOff; }));
    // Returns the requested channel unchanged. No free channel is searched for, so a negative
    // request comes back negative.
    add("_FSOUND_PlaySound@8", Entry(+[](int c, Sample* s) -> int {
            Log("PlaySound", c, reinterpret_cast<uintptr_t>(s));
            return c;
        }));
    add("_FSOUND_StopSound@4", Entry(+[](int c) -> Bool {
            Log("StopSound", c);
            return 1;
        }));
    add("_FSOUND_SetVolume@8", Entry(+[](int c, int v) -> Bool {
            Log("SetVolume", c, v);
            return 1;
        }));
    add("_FSOUND_SetPaused@8", Entry(+[](int c, Bool p) -> Bool {
            Log("SetPaused", c, p);
            return 1;
        }));
    add("_FSOUND_SetLoopMode@8", Entry(+[](int c, unsigned int m) -> Bool {
            Log("SetLoopMode", c, m);
            return 1;
        }));
    // Unlike the BASS entry this gives a plain yes or no: any stored state other than 0 counts as
    // playing.
    add("_FSOUND_IsPlaying@4", Entry(+[](int c) -> Bool {
            auto it = Active().find(static_cast<uint32_t>(c));
            return it != Active().end() && it->second;
        }));
    // Placeholders that satisfy a lookup; they take no arguments and are not fit to be called.
    for (const char* name : {"_FSOUND_Stream_OpenFile@12", "_FSOUND_Stream_Close@4", "_FSOUND_Stream_Play@8"})
        add(name, Entry(+[]() -> int { return 0; }));
    add("_FMUSIC_LoadSong@4", Entry(+[](const char* n) -> Module* {
            Log("FMUSIC_LoadSong", n);
            return static_cast<Module*>(NextFake());
        }));
    add("_FMUSIC_PlaySong@4", Entry(+[](Module* m) -> Bool {
            Log("FMUSIC_PlaySong", reinterpret_cast<uintptr_t>(m));
            return 1;
        }));
    add("_FMUSIC_StopSong@4", Entry(+[](Module* m) -> Bool {
            Log("FMUSIC_StopSong", reinterpret_cast<uintptr_t>(m));
            return 1;
        }));
    add("_FMUSIC_SetLooping@8", Entry(+[](Module* m, unsigned char l) -> Bool {
            Log("FMUSIC_SetLooping", reinterpret_cast<uintptr_t>(m), l);
            return 1;
        }));
    add("_FMUSIC_SetOrder@8", Entry(+[](Module* m, int o) -> Bool {
            Log("FMUSIC_SetOrder", reinterpret_cast<uintptr_t>(m), o);
            return 1;
        }));
    add("_FMUSIC_SetPaused@8", Entry(+[](Module* m, unsigned char p) -> Bool {
            Log("FMUSIC_SetPaused", reinterpret_cast<uintptr_t>(m), p);
            return 1;
        }));
    add("_FMUSIC_SetMasterVolume@8", Entry(+[](Module* m, int v) -> Bool {
            Log("FMUSIC_SetMasterVolume", reinterpret_cast<uintptr_t>(m), v);
            return 1;
        }));
    // A module is looked up by its number, so a test marks it as playing with Active()[handle] =
    // 1. The narrowing loses nothing, because the fake pointers come from a 32-bit counter.
    add("_FMUSIC_IsPlaying@4", Entry(+[](Module* m) -> Bool {
            auto it = Active().find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m)));
            return it != Active().end() && it->second;
        }));
    return e;
}

// A library table without the named entry point.
inline std::vector<plat::LibraryExport> Without(std::vector<plat::LibraryExport> e, const std::string& name)
{
    // Works on the by-value copy, so the caller's table stays whole. A name that matches nothing
    // leaves the table as it was, without any sign of a misspelling.
    std::erase_if(e, [&](const plat::LibraryExport& x) { return x.name == name; });
    return e;
}

// Mixed output of a device, frames of interleaved stereo.
inline std::vector<int16_t> Pull(plat::AudioDevice* device, size_t frames)
{
    // Two values for each frame: frame i has its left sample at 2i and its right at 2i + 1.
    std::vector<int16_t> out(frames * 2);
    device->Mix(out.data(), frames);
    return out;
}

// A mono 16-bit WAV at 44100 Hz of the samples.
inline soundtest::Bytes MonoWav(const std::vector<int16_t>& samples)
{
    using namespace soundtest;
    return Wav({FmtChunk(1, 44100, 16), Chunk{"data", Pcm16(samples)}});
}

// Samples distinct along the whole of a short song: the frame's index shows in its value.
inline std::vector<int16_t> Ramp(size_t n, int start, int step)
{
    // Ramp(4, 100, 10) gives 100, 110, 120, 130. The values stay distinct only while step is not 0
    // and the last one fits 16 bits; past 32767 the cast wraps round.
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(start + static_cast<int>(i) * step);
    return s;
}

}  // namespace musictest
