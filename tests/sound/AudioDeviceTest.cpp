/*
 * Checks an audio device's mixer, buffers and streams by pulling blocks of interleaved stereo
 * samples and comparing them exactly with expected values. The fixture makes a fresh device for
 * each test, and its helpers load samples through a lock and read the mix back as left and right
 * pairs. Small cases use values worked out by hand; two randomized tests run a plain integer model
 * of a voice beside the real mixer. Because the comparisons are exact, the model has to truncate
 * in the same places as the mixer. The system volume lives outside the device, so it is reset
 * around each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "platform/audio/AudioDevice.h"

// Allocations made by this thread while counting is on. ThreadSanitizer's runtime brings its own
// operator new and delete, so its build counts nothing.
thread_local bool gCountAllocations = false;
// Thread-local like the flag, so allocations by other threads are never counted against the thread
// under test.
thread_local size_t gAllocations = 0;

#ifndef KELVARRA_TSAN
// Replaces the global allocator for the whole test program, so allocations made inside the device
// code linked into it are seen too. The counter is a plain increment because both variables belong
// to the calling thread.
void* operator new(std::size_t size)
{
    if (gCountAllocations)
        ++gAllocations;
    // A request for zero bytes becomes one byte: malloc(0) may return null, which would be taken
    // for a failure here, while operator new has to return a real pointer.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// The replacement pairs malloc with free; GCC cannot see the pairing through inlined allocators.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// The sized form has to be replaced as well, since the compiler may call it for types of known
// size, and the memory came from malloc.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace {

using namespace plat;

// Builds a description with tag 1 and derived sizes that agree with each other. Stereo 16-bit at
// 44100 gives an align of 2 * 16 / 8 = 4 and 176400 bytes a second. Nothing is validated, so tests
// can also pass bad channel counts, widths and rates.
WaveFormat Format(uint16_t channels, uint32_t rate, uint16_t bits)
{
    // Integer division rounds down: one channel of 12 bits gives an align of 1.
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return WaveFormat{1, channels, rate, rate * align, align, bits};
}

constexpr uint32_t kAllControls = kBufferStatic | kBufferCtrlFrequency | kBufferCtrlPan | kBufferCtrlVolume;

class AudioDeviceTest : public ::testing::Test {
protected:
    // The volume is set before the device exists so that a level left by an earlier test cannot
    // scale this one's samples. ASSERT_TRUE ends the test here if no device came back, as the
    // helpers dereference it unchecked.
    void SetUp() override
    {
        SetWaveOutVolume(65535);
        mDevice = AudioDevice::Create(AudioBackend::Silent);
        ASSERT_TRUE(mDevice);
    }
    void TearDown() override { SetWaveOutVolume(65535); }

    // Creates a buffer with all the controls and fills it through one lock. The lock starts at 0
    // and spans the whole buffer, so it does not wrap and the first region takes every byte. The
    // format is passed by pointer, so a temporary from Format is good for the duration of this
    // call.
    std::unique_ptr<SoundBuffer> Make(const WaveFormat& f, const void* data, uint32_t bytes)
    {
        BufferDesc d;
        d.flags = kAllControls;
        d.bufferBytes = bytes;
        d.format = &f;
        std::unique_ptr<SoundBuffer> b;
        EXPECT_EQ(mDevice->CreateSoundBuffer(d, b), kAudioOk);
        void* p1;
        void* p2;
        uint32_t n1, n2;
        EXPECT_EQ(b->Lock(0, bytes, &p1, &n1, &p2, &n2), kAudioOk);
        std::memcpy(p1, data, bytes);
        EXPECT_EQ(b->Unlock(p1, n1, p2, n2), kAudioOk);
        return b;
    }
    // The size handed on is in bytes, two for each sample. The default rate equals the output
    // rate, so samples come out one for one unless a test picks another.
    std::unique_ptr<SoundBuffer> Mono16(const std::vector<int16_t>& s, uint32_t rate = 44100)
    {
        return Make(Format(1, rate, 16), s.data(), static_cast<uint32_t>(s.size() * 2));
    }
    // Left and right samples of the next frames.
    std::vector<std::pair<int, int>> Pull(size_t frames)
    {
        // Prefilled with a value no test expects, so a sample that Mix leaves unwritten shows up
        // as a mismatch instead of passing for silence.
        std::vector<int16_t> out(frames * 2, 12345);
        mDevice->Mix(out.data(), frames);
        std::vector<std::pair<int, int>> r;
        for (size_t i = 0; i < frames; ++i) r.emplace_back(out[i * 2], out[i * 2 + 1]);
        return r;
    }
    // Expected output for a centred mono source, whose sample goes to both sides unchanged.
    static std::vector<std::pair<int, int>> Same(const std::vector<int>& v)
    {
        std::vector<std::pair<int, int>> r;
        for (int s : v) r.emplace_back(s, s);
        return r;
    }

    std::unique_ptr<AudioDevice> mDevice;
};

// Gains are 16.16 fixed point with 65536 as unity, and volumes are in hundredths of a decibel. For
// -600 the factor is 10^(-0.3) = 0.50119, times 65536 is 32845.8, rounded to 32846. The lowest
// volume, -10000, must be exactly 0, although the formula would give 0.66 and round to 1.
TEST_F(AudioDeviceTest, GainAndPanCurves)
{
    struct Case {
        int32_t db;
        uint32_t gain;
    } cases[] = {{0, 65536}, {-600, 32846}, {-2000, 6554}, {-6000, 66}, {-10000, 0}};
    for (const Case& c : cases) EXPECT_EQ(GainForVolume(c.db), c.gain) << c.db;

    uint32_t l, r;
    // A positive pan leaves the right side at unity and attenuates the left by that many
    // hundredths of a decibel, so 2000 gives the same 6554 as a volume of -2000. A negative pan
    // does the reverse.
    GainsForPan(2000, &l, &r);
    EXPECT_EQ(l, 6554u);
    EXPECT_EQ(r, 65536u);
    GainsForPan(-10000, &l, &r);
    EXPECT_EQ(l, 65536u);
    EXPECT_EQ(r, 0u);
}

TEST_F(AudioDeviceTest, MixesOnceThenStopsAndRewinds)
{
    auto b = Mono16({1000, -2000, 30000, -32768});
    ASSERT_EQ(b->Play(0), kAudioOk);
    uint32_t status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status, kStatusPlaying);
    // The block is longer than the buffer, so the voice has to end inside it and leave silence for
    // the last two frames.
    EXPECT_EQ(Pull(6), Same({1000, -2000, 30000, -32768, 0, 0}));
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    // Starts at a nonzero value so that the check proves the position was written and not merely
    // left alone.
    uint32_t pos = 99;
    b->GetCurrentPosition(&pos, nullptr);
    EXPECT_EQ(pos, 0u);
    // Rewinding must not restart the voice: it is back at 0 but stays silent until the next Play.
    EXPECT_EQ(Pull(2), Same({0, 0}));
}

TEST_F(AudioDeviceTest, VolumeAndPanScaleEachChannel)
{
    auto b = Mono16({20000, -20000});
    b->SetVolume(-600);
    b->SetPan(2000);
    b->Play(kPlayLooping);
    // gain 32846 for the volume, the left side further by 6554.
    const int64_t left = (int64_t{32846} * 6554) >> 16, right = 32846;
    auto out = Pull(2);
    EXPECT_EQ(out[0], std::make_pair(int((20000 * left) >> 16), int((20000 * right) >> 16)));
    // The right shift rounds toward minus infinity, so the two signs differ by one: on the left,
    // 20000 becomes 1002 and -20000 becomes -1003.
    EXPECT_EQ(out[1], std::make_pair(int((-20000 * left) >> 16), int((-20000 * right) >> 16)));

    b->SetVolume(-10000);
    EXPECT_EQ(Pull(2), Same({0, 0}));
}

TEST_F(AudioDeviceTest, ControlsRefuseValuesOutOfRange)
{
    auto b = Mono16({1, 2});
    b->SetPan(4000);
    // A refused value must leave the earlier setting in place, which the 4000 read back below
    // confirms.
    EXPECT_EQ(b->SetPan(12000), kAudioErrInvalidParam);
    int32_t pan = 0;
    b->GetPan(&pan);
    EXPECT_EQ(pan, 4000);
    EXPECT_EQ(b->SetVolume(1), kAudioErrInvalidParam);
    // 99 and 100001 lie just outside the accepted range of 100 to 100000.
    EXPECT_EQ(b->SetFrequency(99), kAudioErrInvalidParam);
    EXPECT_EQ(b->SetFrequency(100001), kAudioErrInvalidParam);
    // This special value is accepted although it is no rate in itself; the frequency then reads
    // back as the one in the buffer's format.
    EXPECT_EQ(b->SetFrequency(kFrequencyOriginal), kAudioOk);
    uint32_t hz = 0;
    b->GetFrequency(&hz);
    EXPECT_EQ(hz, 44100u);

    const WaveFormat f = Format(1, 44100, 16);
    BufferDesc d;
    d.flags = kBufferStatic;  // no controls asked for
    d.bufferBytes = 4;
    d.format = &f;
    std::unique_ptr<SoundBuffer> plain;
    ASSERT_EQ(mDevice->CreateSoundBuffer(d, plain), kAudioOk);
    // The values here are within range, so the refusal can come from nothing but the control flags
    // missing at creation.
    EXPECT_EQ(plain->SetVolume(-100), kAudioErrControlUnavail);
    EXPECT_EQ(plain->SetPan(0), kAudioErrControlUnavail);
    EXPECT_EQ(plain->SetFrequency(22050), kAudioErrControlUnavail);
}

TEST_F(AudioDeviceTest, EightBitStereoAndMonoSources)
{
    // Eight-bit samples are unsigned with 128 as silence and are widened as (v - 128) * 256: 0
    // gives -32768, 255 gives 32512 and 64 gives -16384. The top is therefore 32512, not 32767.
    const uint8_t eight[] = {0, 128, 255, 64};
    auto b8 = Make(Format(1, 44100, 8), eight, 4);
    b8->Play(0);
    EXPECT_EQ(Pull(4), Same({-32768, 0, 32512, -16384}));

    const uint8_t eightStereo[] = {0, 255, 255, 0};
    auto b8s = Make(Format(2, 44100, 8), eightStereo, 4);
    b8s->Play(0);
    // The four bytes are two stereo frames, so the third frame pulled is already silence.
    auto out = Pull(3);
    EXPECT_EQ(out[0], std::make_pair(-32768, 32512));
    EXPECT_EQ(out[1], std::make_pair(32512, -32768));
    EXPECT_EQ(out[2], std::make_pair(0, 0));

    const int16_t stereo[] = {100, -200, 300, -400};
    auto b16 = Make(Format(2, 44100, 16), stereo, 8);
    b16->Play(0);
    out = Pull(2);
    EXPECT_EQ(out[0], std::make_pair(100, -200));
    EXPECT_EQ(out[1], std::make_pair(300, -400));
}

TEST_F(AudioDeviceTest, ResamplesLinearly)
{
    auto half = Mono16({0, 1000, 2000}, 22050);
    half->Play(0);
    // Half speed: every second frame lies midway; past the last frame it holds.
    EXPECT_EQ(Pull(8), Same({0, 500, 1000, 1500, 2000, 2000, 0, 0}));

    // At frame 1.5 there is no third sample, so a looping voice blends 1000 toward the first
    // sample, 0, and gives 500, where a voice played once would hold 1000.
    auto loop = Mono16({0, 1000}, 22050);
    loop->Play(kPlayLooping);
    EXPECT_EQ(Pull(6), Same({0, 500, 1000, 500, 0, 500}));  // interpolates across the loop point
    // A looping voice never ends by itself and would be added to the pulls that follow.
    loop->Stop();

    auto fast = Mono16({0, 1, 2, 3, 4, 5, 6, 7}, 44100);
    fast->SetFrequency(88200);
    fast->Play(0);
    // The step is two frames, so every second sample is taken and the voice ends after four
    // frames.
    EXPECT_EQ(Pull(5), Same({0, 2, 4, 6, 0}));

    auto third = Mono16({0, 3000}, 14700);
    third->Play(0);
    // A step of 1/3: 32.32 fixed point truncates, so the fractions run a hair short.
    EXPECT_EQ(Pull(4), Same({0, 999, 1999, 2999}));
}

// Frame by frame as the mixing rules read: the voice's gains, linear interpolation toward the
// next frame (the first when looping, the same one at the end), a stop or wrap at the end, and
// the clamped sum scaled by the system volume.
struct ModelVoice {
    std::vector<int32_t> left, right;  // 16-bit-scaled
    bool looping;
    // Both are 32.32 fixed point: the whole frame index in the upper half, the fraction in the
    // lower. A step of 1 << 32 plays at the output rate.
    uint64_t position, step;
    // Volume and pan already multiplied together for each side, with 65536 as unity.
    int64_t gl, gr;
    bool playing = true;

    // Each frame's channels scaled to 16 bits; a mono source feeds both sides.
    static ModelVoice Of(const std::vector<uint8_t>& bytes, uint16_t channels, uint16_t bits)
    {
        ModelVoice m;
        const size_t frames = bytes.size() / (size_t(channels) * bits / 8);
        for (size_t f = 0; f < frames; ++f)
            for (int ch = 0; ch < 2; ++ch) {
                // Byte offset of the sample. For 16-bit stereo, frame 1, right side: (1 * 2 + 1) *
                // 16 / 8 = 6. Mono ignores the side, so both lists get the same sample.
                const size_t at = (f * channels + (channels == 2 ? size_t(ch) : 0)) * bits / 8;
                // Sixteen-bit samples are put together low byte first, and the cast to int16_t
                // restores the sign.
                const int32_t v = bits == 8 ? (int32_t(bytes[at]) - 128) * 256
                                            : int16_t(bytes[at] | bytes[at + 1] << 8);
                (ch ? m.right : m.left).push_back(v);
            }
        return m;
    }

    // Adds this voice to the running sums without clamping, so that several voices can share one
    // accumulator. Position and playing carry over from call to call, which lets consecutive
    // blocks continue one another exactly. The voice needs at least one frame, since the wrap
    // divides by the length.
    void Add(int64_t* acc, size_t frames)
    {
        const uint64_t total = left.size(), end = total << 32;
        for (size_t i = 0; i < frames && playing; ++i) {
            // Tested before a frame is read, so a voice that lands on the end with the last frame
            // of a block stops or wraps in the next block.
            if (position >= end) {
                if (!looping) {
                    playing = false;
                    break;
                }
                // The remainder keeps the fraction past the end, and also copes with a step longer
                // than the buffer: a one-frame loop at 100000 Hz moves more than two frames at a
                // time.
                position %= end;
            }
            const size_t idx = size_t(position >> 32);
            // Only the top 16 bits of the fraction are used, and the rest still counts in the
            // position.
            const int64_t frac = int64_t((position >> 16) & 0xFFFF);
            const size_t next = idx + 1 < total ? idx + 1 : looping ? 0 : idx;
            // The difference is scaled and shifted first and then added to the sample. Rounding at
            // another point could change the result by one and break the exact comparison.
            const int64_t l = left[idx] + (((left[next] - left[idx]) * frac) >> 16);
            const int64_t r = right[idx] + (((right[next] - right[idx]) * frac) >> 16);
            acc[i * 2] += (l * gl) >> 16;
            acc[i * 2 + 1] += (r * gr) >> 16;
            position += step;
        }
    }
};

TEST_F(AudioDeviceTest, MixMatchesTheFrameByFrameRules)
{
    // Several voices of every sample format at once, at the output rate and resampled, from
    // any position, looping or not, pulled in blocks of any size.
    std::mt19937 rng(77);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // Every third round runs at full system volume, where the scaling changes nothing; the
        // others draw any level from 0 to 65535.
        const uint32_t master = round % 3 == 0 ? 65535 : rng() % 65536;
        SetWaveOutVolume(master);
        std::vector<std::unique_ptr<SoundBuffer>> buffers;
        std::vector<ModelVoice> model;
        const int voices = 1 + int(rng() % 5);
        for (int n = 0; n < voices; ++n) {
            const uint16_t channels = uint16_t(1 + rng() % 2), bits = rng() % 2 ? 16 : 8;
            const uint32_t frames = 1 + rng() % 300;
            const uint32_t rates[] = {44100, 22050, 11025, 48000, uint32_t(100 + rng() % 99900)};
            const uint32_t rate = rates[rng() % 5];
            std::vector<uint8_t> bytes(size_t(frames) * channels * bits / 8);
            for (uint8_t& b : bytes) b = uint8_t(rng());
            ModelVoice m = ModelVoice::Of(bytes, channels, bits);
            const int32_t volume = -int32_t(rng() % 3000), pan = int32_t(rng() % 4001) - 2000;
            auto b = Make(Format(channels, rate, bits), bytes.data(), uint32_t(bytes.size()));
            ASSERT_EQ(b->SetVolume(volume), kAudioOk);
            ASSERT_EQ(b->SetPan(pan), kAudioOk);
            const uint32_t start = rng() % frames;
            // The position is given in bytes, while start counts frames, so it is multiplied by
            // the frame size. That also keeps it on a frame boundary.
            ASSERT_EQ(b->SetCurrentPosition(start * channels * bits / 8), kAudioOk);
            m.looping = rng() % 2;
            ASSERT_EQ(b->Play(m.looping ? kPlayLooping : 0), kAudioOk);
            m.position = uint64_t(start) << 32;
            // The same truncating division as the mixer's step: 22050 Hz gives exactly half a
            // frame, while rates that do not divide evenly fall slightly short.
            m.step = (uint64_t(rate) << 32) / kOutputRate;
            uint32_t l, r;
            GainsForPan(pan, &l, &r);
            m.gl = (int64_t(GainForVolume(volume)) * l) >> 16;
            m.gr = (int64_t(GainForVolume(volume)) * r) >> 16;
            // The buffers must outlive the blocks below, because destroying one takes its voice
            // out of the mix. They go at the end of the round, so the next one starts with no
            // voices.
            buffers.push_back(std::move(b));
            model.push_back(std::move(m));
        }
        // Neither side is reset between blocks, so a position that drifts at a block boundary
        // shows up in a later block.
        for (int block = 0; block < 4; ++block) {
            const size_t frames = 1 + rng() % 700;
            std::vector<int64_t> acc(frames * 2, 0);
            for (ModelVoice& m : model) m.Add(acc.data(), frames);
            // The sum is scaled by the system volume before the clamp. The division truncates
            // toward zero, unlike the shifts used for the gains.
            std::vector<int16_t> want(frames * 2);
            for (size_t i = 0; i < want.size(); ++i)
                want[i] = int16_t(std::clamp<int64_t>(int64_t(int32_t(acc[i])) * master / 65535, -32768, 32767));
            std::vector<int16_t> out(frames * 2, 12345);
            mDevice->Mix(out.data(), frames);
            ASSERT_EQ(out, want) << "block " << block;
        }
    }
}

// Every width of the mixer's loops (a frame at a time, SSE2, AVX2 where the processor has them)
// against the frame-by-frame rules: long voices of each format at the output rate, resampled
// at both ends of the frequency range and between, mixed in blocks that start and end anywhere
// inside the wide steps; played by up to four copies at once under system volumes from none to
// full, so that sums beyond 16 bits are scaled before they are clamped.
TEST_F(AudioDeviceTest, EveryMixerWidthMixesByTheRules)
{
    const int widest = MixerSimdLevel();
    // Puts the mixer's level back when the test ends. A destructor is used because a failed ASSERT
    // returns from the middle of the loops, and the level would otherwise stay lowered for later
    // tests.
    struct Restore {
        int level;
        ~Restore() { SetMixerSimdLevel(level); }
    } restore{widest};
    const uint32_t rates[] = {44100, 22050, 11025, 48000, 100, 100000, 44101, 32000};
    for (int level = 0; level <= widest; ++level) {
        SetMixerSimdLevel(level);
        // Confirms that the level was really taken, as otherwise the same loops could be tested
        // twice under different names.
        ASSERT_EQ(MixerSimdLevel(), level);
        std::mt19937 rng(5 + level);
        for (uint32_t rate : rates)
            for (int format = 0; format < 4; ++format) {
                SCOPED_TRACE(testing::Message() << "level " << level << " rate " << rate << " format " << format);
                // Formats 0 to 3 are 16-bit mono, 16-bit stereo, 8-bit mono and 8-bit stereo.
                const uint16_t channels = uint16_t(1 + format % 2), bits = format < 2 ? 16 : 8;
                const uint32_t frames = 50 + rng() % 3000;
                std::vector<uint8_t> bytes(size_t(frames) * channels * bits / 8);
                // Full-scale noise, with runs at the extremes where the interpolation's products peak.
                for (size_t i = 0; i < bytes.size(); ++i)
                    bytes[i] = i % 64 < 16 ? uint8_t(i % 2 ? 0x80 : 0x7F) : i % 64 < 24 ? 0xFF : uint8_t(rng());
                ModelVoice m = ModelVoice::Of(bytes, channels, bits);
                // A third of the draws leave the volume at 0, and likewise the pan, so unity gains
                // are covered along with scaled ones.
                const int32_t volume = rng() % 3 ? -int32_t(rng() % 2000) : 0;
                const int32_t pan = rng() % 3 ? int32_t(rng() % 4001) - 2000 : 0;
                auto b = Make(Format(channels, rate, bits), bytes.data(), uint32_t(bytes.size()));
                ASSERT_EQ(b->SetVolume(volume), kAudioOk);
                ASSERT_EQ(b->SetPan(pan), kAudioOk);
                const uint32_t start = rng() % frames;
                ASSERT_EQ(b->SetCurrentPosition(start * channels * bits / 8), kAudioOk);
                // Only the 100000 Hz voices play once, so they cover the stop at the end, and the
                // other rates cover the wrap.
                m.looping = rate != 100000;
                ASSERT_EQ(b->Play(m.looping ? kPlayLooping : 0), kAudioOk);
                m.position = uint64_t(start) << 32;
                m.step = (uint64_t(rate) << 32) / kOutputRate;
                uint32_t l, r;
                GainsForPan(pan, &l, &r);
                m.gl = (int64_t(GainForVolume(volume)) * l) >> 16;
                m.gr = (int64_t(GainForVolume(volume)) * r) >> 16;
                // Zero to three duplicates play in step with the original. They take over its
                // volume and pan but are given the start position explicitly, so each contributes
                // the same samples and the model needs to run just once.
                std::vector<std::unique_ptr<SoundBuffer>> copies;
                for (int c = int(rng() % 4); c > 0; --c) {
                    copies.emplace_back();
                    ASSERT_EQ(mDevice->DuplicateSoundBuffer(*b, copies.back()), kAudioOk);
                    ASSERT_EQ(copies.back()->SetCurrentPosition(start * channels * bits / 8), kAudioOk);
                    ASSERT_EQ(copies.back()->Play(m.looping ? kPlayLooping : 0), kAudioOk);
                }
                const uint32_t masters[] = {65535, 0, 1, 32768, 65534, uint32_t(rng() % 65536)};
                const int64_t master = masters[rng() % 6];
                SetWaveOutVolume(uint32_t(master));
                for (int block = 0; block < 6; ++block) {
                    const size_t n = 1 + rng() % 1500;
                    std::vector<int64_t> acc(n * 2, 0);
                    m.Add(acc.data(), n);
                    // Expected sums are multiplied by the number of voices, scaled, and clamped
                    // last. Four voices at 10000 under a volume of 32768 give 40000 * 32768 /
                    // 65535 = 20000; clamping first would give 16383.
                    std::vector<int16_t> want(n * 2);
                    for (size_t i = 0; i < want.size(); ++i)
                        want[i] = int16_t(std::clamp<int64_t>(acc[i] * int64_t(1 + copies.size()) * master / 65535,
                                                              -32768, 32767));
                    std::vector<int16_t> out(n * 2, 12345);
                    mDevice->Mix(out.data(), n);
                    ASSERT_EQ(out, want) << "block " << block;
                }
            }
    }
}

TEST_F(AudioDeviceTest, LoopsAndClamps)
{
    auto a = Mono16({30000, -30000, 5});
    auto b = Mono16({30000, -30000, 5});
    a->Play(kPlayLooping);
    b->Play(kPlayLooping);
    // The sums of 60000 and -60000 are clamped to the 16-bit limits, while 5 + 5 = 10 passes
    // through. Seven frames take both voices round their three-frame loop twice.
    EXPECT_EQ(Pull(7), Same({32767, -32768, 10, 32767, -32768, 10, 32767}));
    uint32_t status = 0;
    a->GetStatus(&status);
    EXPECT_EQ(status, kStatusPlaying | kStatusLooping);
    a->Stop();
    b->Stop();
    EXPECT_EQ(Pull(1), Same({0}));
}

TEST_F(AudioDeviceTest, DuplicatesShareSamplesNotState)
{
    auto src = Mono16({100, 200, 300});
    // Set before duplicating, so that the copy can be seen to start with the source's volume.
    src->SetVolume(-600);
    std::unique_ptr<SoundBuffer> dup;
    ASSERT_EQ(mDevice->DuplicateSoundBuffer(*src, dup), kAudioOk);
    int32_t vol = 0;
    dup->GetVolume(&vol);
    EXPECT_EQ(vol, -600);
    dup->SetVolume(0);
    // Two bytes are one 16-bit frame, so playback begins at 200.
    dup->SetCurrentPosition(2);
    dup->Play(0);
    EXPECT_EQ(Pull(3), Same({200, 300, 0}));
    src.reset();  // the duplicate keeps the samples alive
    // The voice rewound when it ended, so it plays from the first sample again.
    dup->Play(0);
    EXPECT_EQ(Pull(1), Same({100}));

    mDevice->InjectFault(AudioDevice::Fault::Duplicate, kAudioErrOutOfMemory);
    std::unique_ptr<SoundBuffer> again;
    EXPECT_EQ(mDevice->DuplicateSoundBuffer(*dup, again), kAudioErrOutOfMemory);
    EXPECT_EQ(mDevice->DuplicateSoundBuffer(*dup, again), kAudioOk);  // a fault fires once
}

TEST_F(AudioDeviceTest, SystemVolumeScalesTheOutput)
{
    auto b = Mono16({30000, -30000});
    b->Play(0);
    SetWaveOutVolume(32767);
    // 30000 * 32767 / 65535 is 14999.8, which truncates to 14999, and to -14999 for the negative
    // sample.
    EXPECT_EQ(Pull(2), Same({30000 * 32767 / 65535, -30000 * 32767 / 65535}));
    SetWaveOutVolume(70000);
    // A level above the maximum is clamped to 65535 rather than refused.
    EXPECT_EQ(GetWaveOutVolume(), 65535u);
}

TEST_F(AudioDeviceTest, CreationChecksTheDescription)
{
    // Each row is meant to break one rule while the rest stay valid. Two formats are written out
    // by hand because Format would derive a matching align: the first has 2 bytes where 16-bit
    // stereo needs 4, the second carries tag 3.
    struct Case {
        const char* what;
        WaveFormat format;
        uint32_t bytes;
        AudioResult result;
    } cases[] = {
        {"no channels", Format(0, 22050, 16), 8, kAudioErrBadFormat},
        {"three channels", Format(3, 22050, 16), 12, kAudioErrBadFormat},
        {"12 bits", Format(1, 22050, 12), 8, kAudioErrBadFormat},
        {"rate too low", Format(1, 99, 16), 8, kAudioErrBadFormat},
        {"rate too high", Format(1, 100001, 16), 8, kAudioErrBadFormat},
        {"block alignment", {1, 2, 22050, 88200, 2, 16}, 8, kAudioErrBadFormat},
        {"float tag", {3, 1, 22050, 44100, 2, 16}, 8, kAudioErrBadFormat},
        {"too small", Format(1, 22050, 16), 3, kAudioErrInvalidParam},
        {"too large", Format(1, 22050, 16), kBufferBytesMax + 1, kAudioErrInvalidParam},
        {"smallest", Format(1, 22050, 16), 4, kAudioOk},
        {"8-bit stereo", Format(2, 100000, 8), 6, kAudioOk},
    };
    for (const Case& c : cases) {
        BufferDesc d;
        d.flags = kAllControls;
        d.bufferBytes = c.bytes;
        d.format = &c.format;
        std::unique_ptr<SoundBuffer> b;
        EXPECT_EQ(mDevice->CreateSoundBuffer(d, b), c.result) << c.what;
        // Creation without a device has to apply the same checks and give the same results.
        EXPECT_EQ(SoundBuffer::CreateDetached(d, b), c.result) << c.what;
    }
}

TEST_F(AudioDeviceTest, LockWrapsPastTheEnd)
{
    auto b = Mono16({1, 2, 3, 4});
    void* p1;
    void* p2;
    uint32_t n1, n2;
    // The buffer holds 8 bytes, so 4 bytes from offset 6 split into the last sample and the first
    // one. Clearing both regions leaves 0, 2, 3, 0.
    ASSERT_EQ(b->Lock(6, 4, &p1, &n1, &p2, &n2), kAudioOk);
    EXPECT_EQ(n1, 2u);
    EXPECT_EQ(n2, 2u);
    std::memset(p1, 0, n1);
    std::memset(p2, 0, n2);
    b->Unlock(p1, n1, p2, n2);
    b->Play(0);
    EXPECT_EQ(Pull(4), Same({0, 2, 3, 0}));
    // An offset equal to the size is already outside, and so is a length one byte above the size.
    EXPECT_EQ(b->Lock(8, 1, &p1, &n1, &p2, &n2), kAudioErrInvalidParam);
    EXPECT_EQ(b->Lock(0, 9, &p1, &n1, &p2, &n2), kAudioErrInvalidParam);
}

TEST_F(AudioDeviceTest, PrimaryBufferNeedsPriority)
{
    BufferDesc d;
    // The primary buffer is described without a size or a format; its format is set afterwards,
    // and only at the priority level.
    d.flags = kBufferPrimary;
    std::unique_ptr<SoundBuffer> primary;
    ASSERT_EQ(mDevice->CreateSoundBuffer(d, primary), kAudioOk);
    const WaveFormat f = Format(2, 44100, 16);
    mDevice->SetCooperativeLevel(nullptr, kCoopNormal);
    EXPECT_EQ(primary->SetFormat(f), kAudioErrPrioLevelNeeded);
    mDevice->SetCooperativeLevel(nullptr, kCoopPriority);
    EXPECT_EQ(primary->SetFormat(f), kAudioOk);
    // Giving a primary buffer a size makes the description invalid.
    d.bufferBytes = 16;
    EXPECT_EQ(mDevice->CreateSoundBuffer(d, primary), kAudioErrInvalidParam);
}

TEST_F(AudioDeviceTest, StreamsArePulledAndEnd)
{
    int next = 0;
    size_t calls = 0;
    // Returns how many frames it wrote. Ten are available, numbered 100 to 1000, and returning
    // fewer than asked marks the end of the stream.
    auto stream = mDevice->CreateStream(44100, 1, [&](int16_t* out, size_t count) {
        ++calls;
        size_t n = 0;
        for (; n < count && next < 10; ++n) out[n] = static_cast<int16_t>(100 * ++next);
        return n;
    });
    ASSERT_TRUE(stream);
    EXPECT_EQ(Pull(2), Same({0, 0}));  // not playing: not pulled
    EXPECT_EQ(calls, 0u);
    stream->Play();
    EXPECT_EQ(Pull(4), Same({100, 200, 300, 400}));
    stream->SetVolume(-600);
    stream->SetVolume(0);
    // The six frames left are followed by silence, and the volume set back to 0 leaves them
    // unscaled.
    EXPECT_EQ(Pull(8), Same({500, 600, 700, 800, 900, 1000, 0, 0}));
    EXPECT_FALSE(stream->IsPlaying());
    // Counts the frames the source delivered, not the two silent ones that filled up the block.
    EXPECT_EQ(stream->FramesPlayed(), 10u);
    // Compared with the count so far because the number of pulls made earlier depends on how the
    // stream fetches its data. An ended stream must not ask again.
    const size_t before = calls;
    Pull(4);
    EXPECT_EQ(calls, before);
}

TEST_F(AudioDeviceTest, StreamsResampleAndFlush)
{
    int16_t value = 0;
    // The count is in frames, so a stereo source writes twice as many samples. The right side is
    // negated to show that the channels stay apart.
    auto stream = mDevice->CreateStream(22050, 2, [&](int16_t* out, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            out[i * 2] = value;
            out[i * 2 + 1] = static_cast<int16_t>(-value);
            value = static_cast<int16_t>(value + 1000);
        }
        return count;
    });
    stream->Play();
    auto out = Pull(4);
    EXPECT_EQ(out[0], std::make_pair(0, 0));
    EXPECT_EQ(out[1], std::make_pair(500, -500));
    EXPECT_EQ(out[2], std::make_pair(1000, -1000));
    EXPECT_EQ(out[3], std::make_pair(1500, -1500));
    stream->Stop();
    EXPECT_EQ(Pull(1), Same({0}));
    // The stream may have fetched frames ahead of what was heard. Flushing drops them; otherwise
    // they would play before the new 7000.
    stream->Flush();
    value = 7000;
    stream->SetFrequency(44100);
    stream->Play();
    out = Pull(2);
    EXPECT_EQ(out[0], std::make_pair(7000, -7000));
    EXPECT_EQ(out[1], std::make_pair(8000, -8000));
}

// One thread mixes without pause while two others create, play, duplicate and destroy voices. The
// sound itself is not checked during the run; what counts is that it finishes and leaves nothing
// playing.
TEST_F(AudioDeviceTest, UsedFromSeveralThreadsAtOnce)
{
    std::atomic<bool> done{false};
    std::thread mixer([&] {
        std::vector<int16_t> out(512 * 2);
        while (!done) mDevice->Mix(out.data(), 512);
    });
    std::thread loader([&] {
        for (int i = 0; i < 200; ++i) {
            auto b = Mono16(std::vector<int16_t>(300, static_cast<int16_t>(i)));
            b->Play(i % 2 ? kPlayLooping : 0);
        }
    });
    for (int i = 0; i < 200; ++i) {
        auto src = Mono16({1, 2, 3, 4, 5, 6}, 22050);
        std::unique_ptr<SoundBuffer> dup;
        ASSERT_EQ(mDevice->DuplicateSoundBuffer(*src, dup), kAudioOk);
        dup->SetFrequency(30000);
        dup->Play(kPlayLooping);
        // The callback holds dup by reference. Locals are destroyed in reverse order, so the
        // stream goes first and its callback cannot run after dup is gone.
        auto stream = mDevice->CreateStream(32000, 2, [&](int16_t* o, size_t n) {
            std::fill(o, o + n * 2, int16_t{7});
            dup->SetPan(100);  // calling back into the device from the pull is allowed
            return n;
        });
        stream->Play();
        // Dropped while the duplicate may be mixing, which has to keep the shared samples alive.
        src.reset();
        std::this_thread::yield();
    }
    loader.join();
    // Set after the loader has finished, so mixing goes on through the whole of both threads'
    // work.
    done = true;
    mixer.join();
    // Every buffer and stream is gone: nothing may still be mixed.
    EXPECT_EQ(Pull(64), Same(std::vector<int>(64, 0)));
}

// The mix runs on the audio callback, where allocating can stall the output.
TEST_F(AudioDeviceTest, MixingAllocatesNothing)
{
#ifdef KELVARRA_TSAN
    GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";
#endif
    auto looped = Mono16(std::vector<int16_t>(3000, 100));
    looped->Play(kPlayLooping);
    auto stream = mDevice->CreateStream(22050, 2, [](int16_t* out, size_t count) {
        std::fill(out, out + count * 2, int16_t{50});
        return count;
    });
    stream->Play();
    std::vector<int16_t> out(1024 * 2);
    // One uncounted mix lets any buffers that are set up on first use reach their size. The
    // counted calls ask for the same number of frames.
    mDevice->Mix(out.data(), 1024);
    const size_t before = gAllocations;
    gCountAllocations = true;
    // 50 blocks of 1024 frames take the 3000-frame loop round many times and keep the resampled
    // stream asking for data, so those paths are counted too.
    for (int i = 0; i < 50; ++i)
        mDevice->Mix(out.data(), 1024);
    gCountAllocations = false;
    EXPECT_EQ(gAllocations - before, 0u);
    // Guards against an empty pass: without a playing voice the mixer would have little reason to
    // allocate.
    EXPECT_NE(out[0], 0);
}

}  // namespace
