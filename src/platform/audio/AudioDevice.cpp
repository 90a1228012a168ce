/*
 * Mixes sound buffers and pulled streams into 16-bit stereo at kOutputRate, and holds the calls
 * that control them. AudioCore::Mix first pulls the frames the streams lack, then adds the playing
 * voices into 32-bit sums, and last applies the master volume and clamps. The control calls change
 * a voice's state under the core lock, which the mixer also holds while it adds voices. The mix
 * lock is taken before the core lock, and pull callbacks run with the core lock free. Positions
 * count source frames in 32.32 fixed point, so a voice is resampled by the size of its step.
 */
#include "platform/audio/AudioDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/AudioCore.h"
#include "platform/audio/AudioOutput.h"
#include "platform/Debug.h"
#include "platform/audio/MixKernels.h"

namespace plat {

namespace {

// The master volume from 0 to 65535, where 65535 leaves the sums as they are. It is shared by all
// devices of the process and read once for each mix.
std::atomic<uint32_t> gWaveOutVolume{65535};
std::atomic<int> gMixLevel{WidestMixLevel()};

struct ResultName {
    AudioResult result;
    const char* name;
};
constexpr ResultName kResultNames[] = {
    {kAudioOk, "DS_OK"},
    {kAudioErrInvalidParam, "DSERR_INVALIDPARAM"},
    {kAudioErrOutOfMemory, "DSERR_OUTOFMEMORY"},
    {kAudioErrAllocated, "DSERR_ALLOCATED"},
    {kAudioErrControlUnavail, "DSERR_CONTROLUNAVAIL"},
    {kAudioErrInvalidCall, "DSERR_INVALIDCALL"},
    {kAudioErrPrioLevelNeeded, "DSERR_PRIOLEVELNEEDED"},
    {kAudioErrBadFormat, "DSERR_BADFORMAT"},
    {kAudioErrNoDriver, "DSERR_NODRIVER"},
    {kAudioErrUninitialized, "DSERR_UNINITIALIZED"},
};

int32_t Clamp16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// 32.32 source frames advanced per output frame.
uint64_t StepFor(uint32_t frequency) { return (static_cast<uint64_t>(frequency) << 32) / kOutputRate; }

int32_t Lerp(int32_t a, int32_t b, uint32_t frac16)
{
    // The product needs 64 bits: a difference of 65535 times a fraction of 65535 is beyond 32
    // signed bits. With a = 100, b = 200 and a fraction of 0x8000 the result is 150.
    return a + static_cast<int32_t>((static_cast<int64_t>(b - a) * frac16) >> 16);
}

struct Gains {
    int64_t left, right;
};

// Multiplies volume and pan as 16.16 gains, 65536 being unity. Volume -600 gives 32846; with pan
// -600 the left stays at 32846 and the right becomes 32846 * 32846 >> 16 = 16462. Neither gain
// exceeds 65536, so both fit the 32-bit fields of WideRun.
Gains VoiceGains(int32_t volume, int32_t pan)
{
    uint32_t g = GainForVolume(volume);
    uint32_t l, r;
    GainsForPan(pan, &l, &r);
    return {(static_cast<int64_t>(g) * l) >> 16, (static_cast<int64_t>(g) * r) >> 16};
}

// Reads of interleaved sources as 16-bit-scaled samples.
template <int Bits, int Channels>
struct Samples {
    static constexpr int kBits = Bits, kChannels = Channels;
    const uint8_t* bytes;
    const uint8_t* Bytes() const { return bytes; }
    int32_t At(size_t frame, int ch) const
    {
        // A mono source ignores ch, so both output sides read the same sample.
        const uint8_t* p = bytes + (frame * Channels + size_t(Channels == 2 ? ch : 0)) * (Bits / 8);
        // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
        // 32512.
        if (Bits == 8) return (static_cast<int32_t>(p[0]) - 128) * 256;
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
};
template <int Channels>
struct PendingSamples {
    static constexpr int kBits = 16, kChannels = Channels;
    const int16_t* samples;
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(samples); }
    int32_t At(size_t frame, int ch) const { return samples[frame * Channels + size_t(Channels == 2 ? ch : 0)]; }
};

// A block of frames whose next source frame exists for each: no end, wrap or edge to test, and
// the interpolation taken for every frame (with a fraction of 0 it gives the first frame).
// Without resampling the fraction stays where it is and the loop only scales. Returns the new
// position.
template <typename Source>
uint64_t MixRun(const Source& src, uint64_t position, uint64_t step, const Gains& g, int32_t* acc, size_t n)
{
    // The kernel moves position, acc and frames forward in run. Whatever frames it leaves are
    // finished by the scalar loops below, which therefore have to go on from these three values
    // together.
    if (const int level = MixerSimdLevel(); level > 0) {
        WideRun run{src.Bytes(), Source::kBits, Source::kChannels, position, step,
                    static_cast<int32_t>(g.left), static_cast<int32_t>(g.right), acc, n};
        MixWideRun(level, run);
        position = run.position;
        acc = run.acc;
        n = run.frames;
    }
    if ((position & 0xFFFFFFFFull) == 0 && step == (1ull << 32)) {
        const size_t first = static_cast<size_t>(position >> 32);
        for (size_t i = 0; i < n; ++i) {
            acc[i * 2] += static_cast<int32_t>((src.At(first + i, 0) * g.left) >> 16);
            acc[i * 2 + 1] += static_cast<int32_t>((src.At(first + i, 1) * g.right) >> 16);
        }
        return position + (static_cast<uint64_t>(n) << 32);
    }
    for (size_t i = 0; i < n; ++i, position += step) {
        const size_t idx = static_cast<size_t>(position >> 32);
        // The upper 16 bits of the 32-bit fraction, the precision that Lerp takes.
        const uint32_t frac = static_cast<uint32_t>(position >> 16) & 0xFFFF;
        acc[i * 2] += static_cast<int32_t>((Lerp(src.At(idx, 0), src.At(idx + 1, 0), frac) * g.left) >> 16);
        acc[i * 2 + 1] += static_cast<int32_t>((Lerp(src.At(idx, 1), src.At(idx + 1, 1), frac) * g.right) >> 16);
    }
    return position;
}

// Frames from position (below limit) until limit is reached, at most n.
size_t FramesBefore(uint64_t position, uint64_t limit, uint64_t step, size_t n)
{
    if (position >= limit) return 0;
    // A step of 0 would not reach the limit, and the division below could not take it.
    if (step == 0) return n;
    // Rounded up, since a frame that starts just below the limit still counts. From position 0 to
    // limit 3.0 with a step of 2.0 this gives 2, the frames at 0 and 2.
    const uint64_t k = (limit - position + step - 1) / step;
    return static_cast<size_t>(std::min<uint64_t>(k, n));
}

// Picks the sample reader once for a whole mix, so that the inner loops are compiled for each
// format and test nothing per sample. The else branches rely on ValidateFormat, which lets only 8
// or 16 bits and one or two channels through.
template <typename Body>
void WithBufferSamples(const SoundBuffer::Voice& v, Body body)
{
    const uint8_t* bytes = v.data->bytes;
    if (v.format.bitsPerSample == 8)
        v.format.channels == 2 ? body(Samples<8, 2>{bytes}) : body(Samples<8, 1>{bytes});
    else
        v.format.channels == 2 ? body(Samples<16, 2>{bytes}) : body(Samples<16, 1>{bytes});
}

// Adds one buffer into acc, with the core lock held by the caller. Long stretches go through
// MixRun; the last frame, whose successor depends on looping, is mixed by itself, and the loop
// then comes back to wrap or stop.
void MixBuffer(SoundBuffer::Voice& v, int32_t* acc, size_t frames)
{
    // Only whole frames count: 10 bytes of 4-byte frames make 2. A buffer without a whole frame
    // has to leave here, as total - 1 would wrap and the modulo below would divide by 0.
    const uint32_t total = v.format.blockAlign ? v.data->size / v.format.blockAlign : 0;
    if (total == 0) {
        v.playing = false;
        return;
    }
    const uint64_t step = StepFor(v.frequency);
    const uint64_t end = static_cast<uint64_t>(total) << 32;
    // Below this every frame has its successor in the buffer.
    const uint64_t inner = static_cast<uint64_t>(total - 1) << 32;
    const Gains g = VoiceGains(v.volume, v.pan);
    WithBufferSamples(v, [&](const auto& src) {
        size_t i = 0;
        while (i < frames) {
            // Tested before a frame is mixed, so a voice that reaches its end with the last frame
            // of a block still counts as playing until the next mix.
            if (v.position >= end) {
                if (!v.looping) {
                    v.playing = false;
                    // Rewound, so that the next Play starts at the beginning. The rest of acc
                    // stays as it is, which leaves this voice silent there.
                    v.position = 0;
                    return;
                }
                // Keeps the overshoot, so a loop stays in time: with 100 frames, position 101.5
                // becomes 1.5. The modulo also covers a step longer than the whole buffer.
                v.position %= end;
            }
            const size_t run = FramesBefore(v.position, inner, step, frames - i);
            if (run > 0) {
                v.position = MixRun(src, v.position, step, g, acc + i * 2, run);
                i += run;
                continue;
            }
            // The last frame of the buffer: its successor is the first when looping.
            const uint32_t idx = static_cast<uint32_t>(v.position >> 32);
            const uint32_t frac = static_cast<uint32_t>(v.position >> 16) & 0xFFFF;
            const uint32_t next = v.looping ? 0 : idx;
            for (int ch = 0; ch < 2; ++ch) {
                const int32_t a = src.At(idx, ch), b = frac == 0 ? a : src.At(next, ch);
                acc[i * 2 + size_t(ch)] += static_cast<int32_t>((Lerp(a, b, frac) * (ch ? g.right : g.left)) >> 16);
            }
            v.position += step;
            ++i;
        }
    });
}

// Adds one stream into acc from its pending frames, then drops those it has passed. The position
// is relative to the front of pending, so the two have to change together.
void MixStream(AudioStream::Voice& v, int32_t* acc, size_t frames)
{
    const size_t ch = static_cast<size_t>(v.channels);
    const size_t avail = v.pending.size() / ch;
    const uint64_t step = StepFor(v.frequency);
    const Gains g = VoiceGains(v.volume, v.pan);
    auto mix = [&](const auto& src) {
        // With nothing pending, avail - 1 would wrap to a huge limit and the run would read past
        // the data.
        const uint64_t inner = avail > 0 ? static_cast<uint64_t>(avail - 1) << 32 : 0;
        size_t i = 0;
        while (i < frames) {
            const size_t run = FramesBefore(v.position, inner, step, frames - i);
            if (run > 0) {
                v.position = MixRun(src, v.position, step, g, acc + i * 2, run);
                i += run;
                continue;
            }
            // The last frame pending stands alone; past it, silence.
            const size_t idx = static_cast<size_t>(v.position >> 32);
            // On an underrun the stream keeps its position and goes on playing; only the rest of
            // this block is silent.
            if (idx >= avail) break;  // played out, or an underrun
            acc[i * 2] += static_cast<int32_t>((src.At(idx, 0) * g.left) >> 16);
            acc[i * 2 + 1] += static_cast<int32_t>((src.At(idx, 1) * g.right) >> 16);
            v.position += step;
            ++i;
        }
    };
    if (ch == 2)
        mix(PendingSamples<2>{v.pending.data()});
    else
        mix(PendingSamples<1>{v.pending.data()});
    // Position 10.25 with 12 frames pending drops 10 and leaves 0.25. A large step can pass the
    // end: at 12.0 with 11 pending, 11 are dropped and 1.0 remains, so the next pull's first frame
    // is skipped and the timing holds.
    const size_t consumed = std::min(static_cast<size_t>(v.position >> 32), avail);
    v.pending.erase(v.pending.begin(), v.pending.begin() + static_cast<std::ptrdiff_t>(consumed * ch));
    v.position -= static_cast<uint64_t>(consumed) << 32;
    // Counts source frames, not output frames, so it moves faster or slower with the frequency.
    v.framesPlayed += consumed;
    // A short pull alone does not end the stream: what was pulled before is played out first.
    // endSeen stays set until a flush, so nothing more is pulled before that.
    if (v.endSeen && v.pending.empty()) {
        v.ended = true;
        v.playing = false;
        v.position = 0;
    }
}

AudioResult ValidateFormat(const WaveFormat& f)
{
    if (f.formatTag != 1 || f.channels < 1 || f.channels > 2) return kAudioErrBadFormat;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return kAudioErrBadFormat;
    if (f.samplesPerSec < kFrequencyMin || f.samplesPerSec > kFrequencyMax) return kAudioErrBadFormat;
    // The derived fields have to agree with the others: 16-bit stereo has a blockAlign of 4 and,
    // at 44100 Hz, 176400 bytes a second. This also keeps blockAlign from being 0 where positions
    // are divided by it.
    if (f.blockAlign != f.channels * f.bitsPerSample / 8) return kAudioErrBadFormat;
    if (f.avgBytesPerSec != f.samplesPerSec * f.blockAlign) return kAudioErrBadFormat;
    return kAudioOk;
}

// Checks the description and builds a stopped voice at full volume and its format's own rate. out
// is set only on success.
AudioResult MakeVoice(const BufferDesc& desc, std::shared_ptr<SoundBuffer::Voice>& out)
{
    if (desc.size != sizeof(BufferDesc)) return kAudioErrInvalidParam;
    auto v = std::make_shared<SoundBuffer::Voice>();
    v->flags = desc.flags;
    if (desc.flags & kBufferPrimary) {
        // A primary buffer brings neither size nor format of its own; it gets the output's format
        // and storage of size 0.
        if (desc.bufferBytes != 0 || desc.format) return kAudioErrInvalidParam;
        v->primary = true;
        v->format = {1, 2, kOutputRate, kOutputRate * 4, 4, 16};
        v->data = std::make_shared<SampleStorage>(0);
    } else {
        if (!desc.format) return kAudioErrInvalidParam;
        if (AudioResult r = ValidateFormat(*desc.format); AudioFailed(r)) return r;
        if (desc.bufferBytes < kBufferBytesMin || desc.bufferBytes > kBufferBytesMax) return kAudioErrInvalidParam;
        v->format = *desc.format;
        v->data = std::make_shared<SampleStorage>(desc.bufferBytes);
        // The storage comes from calloc, which reports failure by null and does not throw.
        if (!v->data->bytes) return kAudioErrOutOfMemory;
    }
    v->frequency = v->format.samplesPerSec;
    out = std::move(v);
    return kAudioOk;
}

}  // namespace

const char* AudioResultName(AudioResult r)
{
    for (const ResultName& n : kResultNames)
        if (n.result == r) return n.name;
    return "";
}

uint32_t GainForVolume(int32_t hundredthsDb)
{
    if (hundredthsDb <= kVolumeMin) return 0;
    if (hundredthsDb >= 0) return 65536;
    // Hundredths of a decibel to a 16.16 amplitude factor; 2000 is 20 dB times 100. So -2000 gives
    // a tenth, 6554, and -600 gives 32846.
    return static_cast<uint32_t>(std::lround(65536.0 * std::pow(10.0, hundredthsDb / 2000.0)));
}

// Pan only lowers the far side: 2000 leaves the right at 65536 and takes the left down to 6554. In
// the centre both sides stay at full level.
void GainsForPan(int32_t pan, uint32_t* left, uint32_t* right)
{
    *left = pan > 0 ? GainForVolume(-pan) : 65536;
    *right = pan < 0 ? GainForVolume(pan) : 65536;
}

// Level 0 selects the scalar code. A level above WidestMixLevel is lowered to it, so that the
// kernels are not asked for more than it reports.
void SetMixerSimdLevel(int level) { gMixLevel.store(std::clamp(level, 0, WidestMixLevel()), std::memory_order_relaxed); }
int MixerSimdLevel() { return gMixLevel.load(std::memory_order_relaxed); }

uint32_t GetWaveOutVolume() { return gWaveOutVolume.load(); }
void SetWaveOutVolume(uint32_t value) { gWaveOutVolume.store(std::min<uint32_t>(value, 65535)); }

// ---- core

AudioResult AudioCore::TakeFault(AudioDevice::Fault fault)
{
    // A fault works once: it is removed as it is returned, and the next call of that kind goes
    // through. The caller holds the core lock, which guards the map.
    auto it = faults.find(fault);
    if (it == faults.end()) return kAudioOk;
    AudioResult r = it->second;
    faults.erase(it);
    return r;
}

AudioCore::AudioCore()
{
    // Vectors that stay within these sizes are refilled without allocating; a larger mix still
    // works but grows them. The factor of 2 is for stereo.
    voices.reserve(64);
    streams.reserve(16);
    mWants.reserve(16);
    mAccum.reserve(kTypicalMixFrames * 2);
    mScratch.reserve(kTypicalMixFrames * 2);
}

void AudioCore::Mix(int16_t* out, size_t frames)
{
    // Held for the whole mix, as the working vectors and each stream's pending frames are used
    // below without the core lock.
    std::lock_guard<std::mutex> mixGuard(mixLock);
    std::vector<Want>& wants = mWants;
    wants.clear();
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto& s : streams) {
            // Flush only sets the flag, because pending belongs to the mixing thread. This comes
            // before the test for playing, so a stopped stream is emptied too.
            if (s->flushWanted) {
                s->pending.clear();
                s->position = 0;
                s->framesPlayed = 0;
                s->endSeen = false;
                s->flushWanted = false;
            }
            if (!s->playing || s->endSeen) continue;
            const size_t have = s->pending.size() / static_cast<size_t>(s->channels);
            // The frames this block steps over, plus the one it ends in and its successor for the
            // interpolation: position 0.5, 256 frames and a step of 1.0 need 258.
            const size_t need = static_cast<size_t>((s->position + frames * StepFor(s->frequency)) >> 32) + 2;
            // The want shares ownership of the voice, which therefore outlives an AudioStream
            // destroyed before its pull below.
            if (need > have) wants.push_back({s, need - have});
        }
    }
    // Callbacks run without the core lock, so they may call into the device.
    for (Want& w : wants) {
        AudioStream::Voice& s = *w.voice;
        std::lock_guard<std::mutex> pullGuard(s.pullLock);
        // The stream's destructor clears pull, so a voice whose stream is gone is passed over.
        if (!s.pull) continue;
        const size_t ch = static_cast<size_t>(s.channels);
        mScratch.assign(w.frames * ch, 0);
        // A callback that reports more than it was asked for is held to the room in mScratch.
        size_t got = std::min(s.pull(mScratch.data(), w.frames), w.frames);
        s.pending.insert(s.pending.end(), mScratch.begin(), mScratch.begin() + static_cast<std::ptrdiff_t>(got * ch));
        // Fewer frames than asked means the end for good, 0 included. A source that is only late
        // has to fill up with silence to stay alive.
        if (got < w.frames) s.endSeen = true;
    }
    // Entries left here would keep the voices of destroyed streams alive until the next mix.
    wants.clear();

    // Each voice adds at most 32768 in size to a sum, so 32 bits have room for thousands of voices
    // before the clamp.
    mAccum.assign(frames * 2, 0);
    {
        std::lock_guard<std::mutex> guard(lock);
        for (SoundBuffer::Voice* v : voices)
            if (v->playing) MixBuffer(*v, mAccum.data(), frames);
        for (auto& s : streams)
            if (s->playing) MixStream(*s, mAccum.data(), frames);
    }
    const int64_t master = GetWaveOutVolume();
    if (MixerSimdLevel() > 0) {
        if (master == 65535)
            ClampToOutputSse2(mAccum.data(), out, frames * 2);
        else
            ScaleToOutputSse2(mAccum.data(), out, frames * 2, static_cast<uint32_t>(master));
    } else if (master == 65535) {  // x * 65535 / 65535 is x
        for (size_t i = 0; i < frames * 2; ++i)
            out[i] = static_cast<int16_t>(std::clamp<int32_t>(mAccum[i], -32768, 32767));
    } else {
        // Scaled before it is clamped, so that a loud sum turned down is not clipped: 40000 at
        // master 32768 gives 20000, not half of 32767.
        for (size_t i = 0; i < frames * 2; ++i)
            out[i] = static_cast<int16_t>(Clamp16(mAccum[i] * master / 65535));
    }
}

// ---- buffers

SoundBuffer::SoundBuffer(std::shared_ptr<AudioCore> core, std::shared_ptr<Voice> voice)
    : mCore(std::move(core)), mVoice(std::move(voice))
{
    // A primary voice stays out of the list and is therefore not mixed; it only carries settings
    // such as the format.
    if (!mVoice->primary) {
        std::lock_guard<std::mutex> guard(mCore->lock);
        mCore->voices.push_back(mVoice.get());
    }
}

SoundBuffer::~SoundBuffer()
{
    // The list holds plain pointers, so the voice has to leave it under the lock before the
    // members release it.
    std::lock_guard<std::mutex> guard(mCore->lock);
    auto& vs = mCore->voices;
    vs.erase(std::remove(vs.begin(), vs.end(), mVoice.get()), vs.end());
}

AudioResult SoundBuffer::CreateDetached(const BufferDesc& desc, std::unique_ptr<SoundBuffer>& out)
{
    std::shared_ptr<Voice> v;
    if (AudioResult r = MakeVoice(desc, v); AudioFailed(r)) return r;
    // The buffer gets a core of its own that no device mixes: Play sets its state, but the
    // position does not advance.
    out.reset(new SoundBuffer(std::make_shared<AudioCore>(), std::move(v)));
    return kAudioOk;
}

AudioResult SoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2,
                              uint32_t* bytes2)
{
    const uint32_t size = mVoice->data->size;
    if (!ptr1 || !bytes1 || mVoice->primary || bytes == 0 || offset >= size || bytes > size)
        return kAudioErrInvalidParam;
    {
        // Faults are taken only after the arguments pass, so a bad call does not use one up.
        std::lock_guard<std::mutex> guard(mCore->lock);
        if (AudioResult r = mCore->TakeFault(AudioDevice::Fault::Lock); AudioFailed(r)) return r;
    }
    // A range past the end wraps to the start: size 1000, offset 900 and 300 bytes give 100 bytes
    // at 900 and 200 at 0. Such a range needs both second outputs.
    const uint32_t first = std::min(bytes, size - offset);
    *ptr1 = mVoice->data->bytes + offset;
    *bytes1 = first;
    if (ptr2) *ptr2 = first < bytes ? mVoice->data->bytes : nullptr;
    if (bytes2) *bytes2 = bytes - first;
    if (first < bytes && (!ptr2 || !bytes2)) return kAudioErrInvalidParam;
    return kAudioOk;
}

AudioResult SoundBuffer::Unlock(void* ptr1, uint32_t, void*, uint32_t)
{
    uint8_t* p = static_cast<uint8_t*>(ptr1);
    // Lock hands out the storage itself, so there is nothing to copy back and the sizes are
    // ignored. Only the first pointer is checked, and a primary buffer, with size 0, fails for any
    // pointer.
    if (!p || p < mVoice->data->bytes || p >= mVoice->data->bytes + mVoice->data->size) return kAudioErrInvalidParam;
    std::lock_guard<std::mutex> guard(mCore->lock);
    return mCore->TakeFault(AudioDevice::Fault::Unlock);
}

AudioResult SoundBuffer::Play(uint32_t flags)
{
    std::lock_guard<std::mutex> guard(mCore->lock);
    if (AudioResult r = mCore->TakeFault(AudioDevice::Fault::Play); AudioFailed(r)) return r;
    if (mVoice->primary) return kAudioOk;
    // The position is left alone: after Stop the sound goes on where it was, and after its natural
    // end it starts at 0. On a playing buffer only the looping choice changes.
    mVoice->playing = true;
    mVoice->looping = (flags & kPlayLooping) != 0;
    return kAudioOk;
}

AudioResult SoundBuffer::Stop()
{
    std::lock_guard<std::mutex> guard(mCore->lock);
    mVoice->playing = false;
    return kAudioOk;
}

AudioResult SoundBuffer::GetStatus(uint32_t* status)
{
    if (!status) return kAudioErrInvalidParam;
    std::lock_guard<std::mutex> guard(mCore->lock);
    *status = (mVoice->playing ? kStatusPlaying : 0) | (mVoice->playing && mVoice->looping ? kStatusLooping : 0);
    return kAudioOk;
}

AudioResult SoundBuffer::SetCurrentPosition(uint32_t byteOffset)
{
    if (mVoice->primary) return kAudioErrInvalidCall;
    if (byteOffset >= mVoice->data->size) return kAudioErrInvalidParam;
    std::lock_guard<std::mutex> guard(mCore->lock);
    // Rounded down to a whole frame: byte 10 with a blockAlign of 4 is frame 2. The fraction is
    // cleared as well.
    mVoice->position = static_cast<uint64_t>(byteOffset / mVoice->format.blockAlign) << 32;
    return kAudioOk;
}

AudioResult SoundBuffer::GetCurrentPosition(uint32_t* playByte, uint32_t* writeByte)
{
    std::lock_guard<std::mutex> guard(mCore->lock);
    const uint32_t at = static_cast<uint32_t>(mVoice->position >> 32) * mVoice->format.blockAlign;
    if (playByte) *playByte = at;
    if (writeByte) *writeByte = at;
    return kAudioOk;
}

AudioResult SoundBuffer::SetVolume(int32_t hundredthsDb)
{
    // A control has to be asked for in the flags at creation. This is tested before the range, so
    // a missing control is reported even for a bad value.
    if (!(mVoice->flags & kBufferCtrlVolume)) return kAudioErrControlUnavail;
    if (hundredthsDb < kVolumeMin || hundredthsDb > kVolumeMax) return kAudioErrInvalidParam;
    std::lock_guard<std::mutex> guard(mCore->lock);
    mVoice->volume = hundredthsDb;
    return kAudioOk;
}

AudioResult SoundBuffer::GetVolume(int32_t* hundredthsDb)
{
    if (!hundredthsDb) return kAudioErrInvalidParam;
    std::lock_guard<std::mutex> guard(mCore->lock);
    *hundredthsDb = mVoice->volume;
    return kAudioOk;
}

AudioResult SoundBuffer::SetPan(int32_t pan)
{
    if (!(mVoice->flags & kBufferCtrlPan)) return kAudioErrControlUnavail;
    if (pan < kPanLeft || pan > kPanRight) return kAudioErrInvalidParam;
    std::lock_guard<std::mutex> guard(mCore->lock);
    mVoice->pan = pan;
    return kAudioOk;
}

AudioResult SoundBuffer::GetPan(int32_t* pan)
{
    if (!pan) return kAudioErrInvalidParam;
    std::lock_guard<std::mutex> guard(mCore->lock);
    *pan = mVoice->pan;
    return kAudioOk;
}

AudioResult SoundBuffer::SetFrequency(uint32_t hz)
{
    if (!(mVoice->flags & kBufferCtrlFrequency) || mVoice->primary) return kAudioErrControlUnavail;
    // Replaced before the range check. The format is read without the lock because SetFormat
    // changes it only on primary buffers.
    if (hz == kFrequencyOriginal) hz = mVoice->format.samplesPerSec;
    if (hz < kFrequencyMin || hz > kFrequencyMax) return kAudioErrInvalidParam;
    std::lock_guard<std::mutex> guard(mCore->lock);
    mVoice->frequency = hz;
    return kAudioOk;
}

AudioResult SoundBuffer::GetFrequency(uint32_t* hz)
{
    if (!hz) return kAudioErrInvalidParam;
    std::lock_guard<std::mutex> guard(mCore->lock);
    *hz = mVoice->frequency;
    return kAudioOk;
}

AudioResult SoundBuffer::SetFormat(const WaveFormat& format)
{
    if (!mVoice->primary) return kAudioErrInvalidCall;
    if (AudioResult r = ValidateFormat(format); AudioFailed(r)) return r;
    std::lock_guard<std::mutex> guard(mCore->lock);
    if (mCore->cooperativeLevel < kCoopPriority) return kAudioErrPrioLevelNeeded;
    mVoice->format = format;  // the mixer's output format stays fixed
    return kAudioOk;
}

AudioResult SoundBuffer::GetFormat(WaveFormat* format)
{
    if (!format) return kAudioErrInvalidParam;
    std::lock_guard<std::mutex> guard(mCore->lock);
    *format = mVoice->format;
    return kAudioOk;
}

uint32_t SoundBuffer::Bytes() const { return mVoice->data->size; }
bool SoundBuffer::IsPrimary() const { return mVoice->primary; }

// ---- streams

AudioStream::AudioStream(std::shared_ptr<AudioCore> core, std::shared_ptr<Voice> voice)
    : mCore(std::move(core)), mVoice(std::move(voice))
{
    std::lock_guard<std::mutex> guard(mCore->lock);
    // Room for two typical stereo mixes, so a pull can usually be appended to what the last mix
    // left without allocating. It is reserved before the mixer can see the voice.
    mVoice->pending.reserve(kTypicalMixFrames * 2 * 2);
    mCore->streams.push_back(mVoice);
}

AudioStream::~AudioStream()
{
    {
        // Leaving the list first keeps later mixes from picking the voice up. The core lock is
        // released before the wait below, because a running callback may need it to call into the
        // device.
        std::lock_guard<std::mutex> guard(mCore->lock);
        auto& ss = mCore->streams;
        ss.erase(std::remove(ss.begin(), ss.end(), mVoice), ss.end());
    }
    // Waits out a running callback; once this returns, pull is not called again. A callback must
    // not destroy its own stream, as it would wait here for itself.
    std::lock_guard<std::mutex> pullGuard(mVoice->pullLock);
    mVoice->pull = nullptr;
}

void AudioStream::Play()
{
    std::lock_guard<std::mutex> guard(mCore->lock);
    mVoice->playing = true;
    // A stream that played to its end starts afresh: the flush clears endSeen, so the next mix
    // pulls again. After a plain Stop the pending frames are kept and played on.
    if (mVoice->ended) {
        mVoice->ended = false;
        mVoice->flushWanted = true;
    }
}

void AudioStream::Stop()
{
    std::lock_guard<std::mutex> guard(mCore->lock);
    mVoice->playing = false;
}

void AudioStream::Flush()
{
    std::lock_guard<std::mutex> guard(mCore->lock);
    // Takes effect at the next mix; until then FramesPlayed still gives the old count. Whether the
    // stream plays is not changed.
    mVoice->flushWanted = true;
    mVoice->ended = false;
}

bool AudioStream::IsPlaying() const
{
    std::lock_guard<std::mutex> guard(mCore->lock);
    return mVoice->playing;
}

AudioResult AudioStream::SetVolume(int32_t hundredthsDb)
{
    if (hundredthsDb < kVolumeMin || hundredthsDb > kVolumeMax) return kAudioErrInvalidParam;
    std::lock_guard<std::mutex> guard(mCore->lock);
    mVoice->volume = hundredthsDb;
    return kAudioOk;
}

AudioResult AudioStream::SetPan(int32_t pan)
{
    if (pan < kPanLeft || pan > kPanRight) return kAudioErrInvalidParam;
    std::lock_guard<std::mutex> guard(mCore->lock);
    mVoice->pan = pan;
    return kAudioOk;
}

AudioResult AudioStream::SetFrequency(uint32_t hz)
{
    if (hz == kFrequencyOriginal) hz = mVoice->rate;
    if (hz < kFrequencyMin || hz > kFrequencyMax) return kAudioErrInvalidParam;
    std::lock_guard<std::mutex> guard(mCore->lock);
    mVoice->frequency = hz;
    return kAudioOk;
}

uint32_t AudioStream::GetFrequency() const
{
    std::lock_guard<std::mutex> guard(mCore->lock);
    return mVoice->frequency;
}

uint64_t AudioStream::FramesPlayed() const
{
    std::lock_guard<std::mutex> guard(mCore->lock);
    return mVoice->framesPlayed;
}

// ---- device

AudioDevice::AudioDevice(std::shared_ptr<AudioCore> core, std::unique_ptr<Output> output, AudioOutputInfo info)
    : mCore(std::move(core)), mOutput(std::move(output)), mInfo(std::move(info))
{
}

// The output goes first, while the core and the info still exist, whatever the order of the
// members.
AudioDevice::~AudioDevice() { mOutput.reset(); }

std::unique_ptr<AudioDevice> AudioDevice::Create(AudioBackend backend, std::string& error)
{
    BackendRequest request;
    request.audio = backend;
    // The choice may differ from the back end asked for, so only its result is used from here on.
    backend = ChooseBackends(request).audio;
    auto core = std::make_shared<AudioCore>();
    std::unique_ptr<Output> output;
    AudioOutputInfo info;
    // With any other back end the device has no output, and sound is mixed only when Mix is
    // called.
    if (backend == AudioBackend::Sdl) {
        output = OpenSdlOutput(core, error);
        if (!output) return nullptr;
        info = output->Obtained();
        DebugOutputF("Audio output: sdl, driver %s, %u Hz, %d channels, %d bits, %u frames a block\n",
                     info.driver.c_str(), info.rate, info.channels, info.bits, info.bufferFrames);
    }
    return std::unique_ptr<AudioDevice>(new AudioDevice(core, std::move(output), std::move(info)));
}

std::unique_ptr<AudioDevice> AudioDevice::Create(AudioBackend backend)
{
    std::string error;
    std::unique_ptr<AudioDevice> device = Create(backend, error);
    if (!device) DebugOutputF("No audio output: %s\n", error.c_str());
    return device;
}

AudioResult AudioDevice::SetCooperativeLevel(void*, uint32_t level)
{
    if (level != kCoopNormal && level != kCoopPriority) return kAudioErrInvalidParam;
    std::lock_guard<std::mutex> guard(mCore->lock);
    if (AudioResult r = mCore->TakeFault(Fault::SetCooperativeLevel); AudioFailed(r)) return r;
    // The level matters only to SetFormat on a primary buffer; the first argument is ignored.
    mCore->cooperativeLevel = level;
    return kAudioOk;
}

AudioResult AudioDevice::CreateSoundBuffer(const BufferDesc& desc, std::unique_ptr<SoundBuffer>& out)
{
    {
        // The block ends the lock before the SoundBuffer constructor below, which takes the same
        // mutex and would otherwise block on it.
        std::lock_guard<std::mutex> guard(mCore->lock);
        if (AudioResult r = mCore->TakeFault(Fault::CreateBuffer); AudioFailed(r)) return r;
    }
    std::shared_ptr<SoundBuffer::Voice> v;
    if (AudioResult r = MakeVoice(desc, v); AudioFailed(r)) return r;
    out.reset(new SoundBuffer(mCore, std::move(v)));
    return kAudioOk;
}

AudioResult AudioDevice::DuplicateSoundBuffer(const SoundBuffer& source, std::unique_ptr<SoundBuffer>& out)
{
    if (source.mCore != mCore || source.mVoice->primary) return kAudioErrInvalidParam;
    auto v = std::make_shared<SoundBuffer::Voice>();
    {
        std::lock_guard<std::mutex> guard(mCore->lock);
        if (AudioResult r = mCore->TakeFault(Fault::Duplicate); AudioFailed(r)) return r;
        const SoundBuffer::Voice& s = *source.mVoice;
        // The samples are shared, not copied, so writing through one buffer is heard in both.
        // Playing state and position are not taken over: the duplicate starts stopped at 0.
        v->data = s.data;
        v->format = s.format;
        v->flags = s.flags;
        v->volume = s.volume;
        v->pan = s.pan;
        v->frequency = s.frequency;
    }
    out.reset(new SoundBuffer(mCore, std::move(v)));
    return kAudioOk;
}

std::unique_ptr<AudioStream> AudioDevice::CreateStream(uint32_t rate, int channels, AudioStream::PullFn pull)
{
    // Bad arguments give null here, not a result code. A new stream is stopped until Play.
    if ((channels != 1 && channels != 2) || rate < kFrequencyMin || rate > kFrequencyMax || !pull) return nullptr;
    auto v = std::make_shared<AudioStream::Voice>();
    v->pull = std::move(pull);
    v->rate = rate;
    v->frequency = rate;
    v->channels = channels;
    return std::unique_ptr<AudioStream>(new AudioStream(mCore, std::move(v)));
}

void AudioDevice::Mix(int16_t* out, size_t frames) { mCore->Mix(out, frames); }

void AudioDevice::InjectFault(Fault fault, AudioResult result)
{
    std::lock_guard<std::mutex> guard(mCore->lock);
    // kAudioOk withdraws a waiting fault; any other result replaces the one waiting for that
    // operation.
    if (result == kAudioOk)
        mCore->faults.erase(fault);
    else
        mCore->faults[fault] = result;
}

}  // namespace plat
