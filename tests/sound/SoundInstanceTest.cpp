/*
 * Checks single instances made by a manager on a silent device: volume, pan and pitch are read
 * back from the instance's buffer, and playback is heard by pulling frames from the device's
 * mixer. A sound moves on only as frames are pulled, so a test must pull past its end before it
 * can expect it to have stopped. Every test gets its own manager with two sounds loaded, while the
 * clock and the wave-out volume belong to the whole process and are set anew in SetUp.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Debug.h"
#include "sound/DSoundInstance.h"
#include "sound/DSoundManager.h"
#include "sound/SoundFiles.h"

using namespace soundtest;
using Vrim::DSoundInstance;
using Vrim::DSoundManager;

namespace {

// Never a real window; it only has to differ from null, which would leave the manager without a
// device.
void* const kWindow = reinterpret_cast<void*>(0x1);

class SoundInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::SetClock(&mClock);
        // Full volume, so that no level left by another test carries over.
        plat::SetWaveOutVolume(65535);
        // Three samples at 22050 Hz last about six frames of the 44100 Hz mix, which is why tests
        // pull eight to get past the end.
        mDir.Write("short.wav", Wav({FmtChunk(1, 22050, 16), {"data", Pcm16({1000, 2000, 3000})}}));
        // At the mixer's own rate each sample is one output frame, and the equal values make a
        // restart or a loop show up purely in how many frames sound.
        mDir.Write("flat.wav", Wav({FmtChunk(1, 44100, 16), {"data", Pcm16({20000, 20000, 20000, 20000})}}));
        ASSERT_TRUE(mManager.LoadSoundAt(kShort, mDir.Path("short")));
        ASSERT_TRUE(mManager.LoadSoundAt(kFlat, mDir.Path("flat")));
    }
    // The clock is a member of the fixture, so the global pointer to it must be dropped before the
    // fixture is destroyed.
    void TearDown() override { plat::SetClock(nullptr); }

    // The downcast holds because a manager with a device makes DSoundInstance objects; a null
    // result stays null.
    DSoundInstance* Make(int id) { return static_cast<DSoundInstance*>(mManager.CreateInstance(id)); }
    static int32_t Volume(DSoundInstance* i)
    {
        // Buffer volumes run from -10000 to 0, so a 1 coming back means that GetVolume did not
        // write a value.
        int32_t v = 1;
        i->GetBuffer()->GetVolume(&v);
        return v;
    }
    static int32_t Pan(DSoundInstance* i)
    {
        int32_t p = 1;
        i->GetBuffer()->GetPan(&p);
        return p;
    }
    static uint32_t Frequency(DSoundInstance* i)
    {
        uint32_t f = 0;
        i->GetBuffer()->GetFrequency(&f);
        return f;
    }
    // Advances playback by this many frames and keeps the left channel.
    std::vector<int16_t> PullLeft(size_t frames)
    {
        std::vector<int16_t> out(frames * 2);
        mManager.GetDevice()->Mix(out.data(), frames);
        std::vector<int16_t> left;
        for (size_t i = 0; i < frames; ++i) left.push_back(out[i * 2]);
        return left;
    }

    static constexpr int kShort = 3, kFlat = 4;
    plat::FakeClock mClock{5000};
    TempFolder mDir;
    DSoundManager mManager{kWindow, false, plat::AudioBackend::Silent};
};

TEST_F(SoundInstanceTest, VolumeCurve)
{
    // The curve is close to plain decibels near the top, -605 for 0.5 where 20 log10 gives -602,
    // but much flatter below: 0.1 gives -1682 and not -2000. Between 0.0431 and 0.04 it drops from
    // -2000 straight to the silence of -10000.
    struct Case {
        double v;
        int32_t hundredths;
    } cases[] = {{1.0, 0},     {0.85, -146},   {0.5, -605},     {0.1, -1682}, {0.05, -1956},
                 {0.0431, -2000}, {0.04, -10000}, {0.0, -10000}, {-0.5, -10000}};
    for (const Case& c : cases) EXPECT_EQ(DSoundInstance::VolumeToHundredthsDb(c.v), c.hundredths) << c.v;

    DSoundInstance* i = Make(kFlat);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(Volume(i), 0);
    i->SetVolume(0.5);
    EXPECT_EQ(Volume(i), -605);
    EXPECT_EQ(i->GetVolume(), 0.5);
    i->SetSourceVolume(0.2);  // 0.1 in all
    EXPECT_EQ(Volume(i), -1682);
    mManager.SetEffectsVolume(0.5);  // reaches live instances: 0.05
    EXPECT_EQ(Volume(i), -1956);
    // An effects volume of 0 outweighs full instance volumes, and it holds for instances made
    // afterwards as well.
    mManager.SetEffectsVolume(0);
    i->SetVolume(1.0);
    i->SetSourceVolume(1.0);
    EXPECT_EQ(Volume(i), -10000);
    EXPECT_EQ(Volume(Make(kFlat)), -10000);
}

TEST_F(SoundInstanceTest, DefaultsOfTheSoundStartEachInstance)
{
    mManager.SetSoundDefaultVolume(kFlat, 0.5);
    mManager.SetSoundDefaultPan(kFlat, -3000);
    DSoundInstance* i = Make(kFlat);
    EXPECT_EQ(Volume(i), -605);
    EXPECT_EQ(Pan(i), -3000);
    i->SetPan(2000);
    EXPECT_EQ(Pan(i), -1000);  // source pan + pan
}

TEST_F(SoundInstanceTest, PanIsPassedUnclamped)
{
    DSoundInstance* i = Make(kFlat);
    i->SetSourcePan(4000);
    EXPECT_EQ(Pan(i), 4000);
    i->SetPan(8000);  // 12000 is refused by the buffer; the result is not used
    EXPECT_EQ(Pan(i), 4000);
    // The new pan takes the place of the refused 8000 and is added to the source pan: 4000 - 3000
    // = 1000.
    i->SetPan(-3000);
    EXPECT_EQ(Pan(i), 1000);
}

TEST_F(SoundInstanceTest, PitchShiftsFromTheBaseFrequency)
{
    DSoundInstance* i = Make(kShort);
    EXPECT_EQ(Frequency(i), 22050u);
    // A semitone is a factor of 2^(1/12), so 1 gives 23361. At -100 the result would be about 68
    // Hz and at 100 over 7 MHz, so those two cases show the limits of 100 and 100000.
    struct Case {
        double semitones;
        uint32_t hz;
    } cases[] = {{12, 44100}, {0, 22050}, {-12, 11024} /* 11024.99..., truncated */, {-100, 100}, {100, 100000}, {1, 23361}};
    // All shifts go to the same instance, so the 0 after the 12 proves that they do not add up.
    for (const Case& c : cases) {
        i->ShiftPitch(c.semitones);
        EXPECT_EQ(Frequency(i), c.hz) << c.semitones;
    }
}

TEST_F(SoundInstanceTest, PlayRestartsFromTheBeginning)
{
    DSoundInstance* i = Make(kFlat);
    // Every volume is at full, so the samples come out of the mixer unscaled.
    mManager.SetEffectsVolume(1.0);
    i->SetVolume(1.0);
    ASSERT_TRUE(i->Play(false, false));
    EXPECT_TRUE(i->IsPlaying());
    EXPECT_EQ(PullLeft(3), (std::vector<int16_t>{20000, 20000, 20000}));
    // One frame of the first run is still left. A restart gives four more frames and then silence,
    // where a resume would give just one.
    ASSERT_TRUE(i->Play(false, false));
    EXPECT_EQ(PullLeft(5), (std::vector<int16_t>{20000, 20000, 20000, 20000, 0}));
    EXPECT_FALSE(i->IsPlaying());

    // Six frames out of a sound of four show that it loops.
    ASSERT_TRUE(i->Play(true, false));
    EXPECT_EQ(PullLeft(6), (std::vector<int16_t>(6, 20000)));
    i->Stop();
    EXPECT_EQ(PullLeft(1), (std::vector<int16_t>{0}));
}

TEST_F(SoundInstanceTest, FinishedRules)
{
    DSoundInstance* never = Make(kShort);
    // Auto-release alone is not enough; the sound must also have been started.
    never->SetAutoRelease(true);
    EXPECT_FALSE(never->IsFinished());  // never played

    DSoundInstance* once = Make(kShort);
    // The second argument turns on auto-release, so the instance counts as finished once it has
    // played out.
    once->Play(false, true);
    EXPECT_FALSE(once->IsFinished());
    PullLeft(8);
    EXPECT_TRUE(once->IsFinished());

    DSoundInstance* kept = Make(kShort);
    kept->Play(false, false);
    PullLeft(8);
    EXPECT_FALSE(kept->IsFinished());  // only Release finishes it
    kept->Release();
    EXPECT_TRUE(kept->IsFinished());

    DSoundInstance* stopped = Make(kShort);
    stopped->Play(true, true);
    stopped->Stop();  // a caller's stop clears the auto-release
    EXPECT_FALSE(stopped->GetAutoRelease());
    EXPECT_FALSE(stopped->IsFinished());
}

TEST_F(SoundInstanceTest, SilentInstancesWithoutDevice)
{
    // With no window there is no device, yet an instance is handed out for a sound that was never
    // loaded. It remembers its volume, so callers need no special case for sound being off.
    DSoundManager quiet(nullptr, false);
    Vrim::SoundInstance* i = quiet.CreateInstance(0);
    ASSERT_NE(i, nullptr);
    i->SetVolume(0.3);
    i->SetPan(500);
    i->ShiftPitch(3);
    EXPECT_EQ(i->GetVolume(), 0.3);
    EXPECT_FALSE(i->IsPlaying());
    EXPECT_FALSE(i->Play(false, true));
    EXPECT_TRUE(i->IsFinished());  // at its first ask
}

// A failed duplication used to show a box and end the program; now that play just fails.
TEST_F(SoundInstanceTest, FailedDuplicationIsAFailedPlay)
{
    std::string log;
    // The sink holds a reference to the local log, so it has to be removed before this function
    // returns.
    plat::SetDebugOutputSink([&](std::string_view text) { log += text; });
    for (plat::AudioResult r : {plat::kAudioErrOutOfMemory, plat::kAudioErrInvalidParam, plat::kAudioErrNoDriver}) {
        // Nothing takes the fault back, and the last creation below still succeeds, so each
        // injected fault is used up by one duplication.
        mManager.GetDevice()->InjectFault(plat::AudioDevice::Fault::Duplicate, r);
        EXPECT_EQ(mManager.CreateInstance(kShort), nullptr);
        // A failed creation must not leave its channel occupied.
        EXPECT_EQ(mManager.CountInstances(), 0);
    }
    plat::SetDebugOutputSink(nullptr);
    EXPECT_NE(log.find("DSERR_OUTOFMEMORY"), std::string::npos) << log;
    EXPECT_NE(mManager.CreateInstance(kShort), nullptr);
}

}  // namespace
