/*
 * Covers the manager's two tables: 256 slots for loaded sounds and 32 channels for live instances.
 * The first fixture supplies a beep on disk and a clock at 5000 ms, and the second adds a manager
 * with the beep in slot 0. CreateInstance is also where finished instances are taken back, either
 * the first one its search meets or, when enough time has passed, all in a sweep. The channel
 * tests therefore let sounds play out, move the clock, and only then create another instance to
 * see the effect.
 */
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "sound/DSoundInstance.h"
#include "sound/DSoundManager.h"
#include "sound/SoundFiles.h"

using namespace soundtest;
using Vrim::DSoundManager;

namespace {

void* const kWindow = reinterpret_cast<void*>(0x1);

class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::SetClock(&mClock);
        mBeep = mDir.Write("beep.wav", Wav({FmtChunk(1, 22050, 16), {"data", Pcm16({1000, 2000, 3000, 4000})}}));
        // Cuts off ".wav", as the manager adds extensions to the names it is given.
        mBeep.resize(mBeep.size() - 4);
    }
    void TearDown() override { plat::SetClock(nullptr); }

    plat::FakeClock mClock{5000};
    TempFolder mDir;
    std::string mBeep;  // without extension
};

TEST_F(SoundManagerTest, IdRulesWithDevice)
{
    DSoundManager m(kWindow, false, plat::AudioBackend::Silent);
    ASSERT_TRUE(m.IsReady());
    EXPECT_EQ(m.FindFreeSoundId(), 0);
    EXPECT_EQ(m.LoadSound(mBeep), 255);  // fills from the top
    EXPECT_EQ(m.LoadSound(mBeep), 255);  // found by name
    EXPECT_EQ(m.FindFreeSoundId(), 0);
    // Loading at a given id does not look the name up, so the same file now fills two slots.
    EXPECT_TRUE(m.LoadSoundAt(0, mBeep));
    EXPECT_EQ(m.FindFreeSoundId(), 1);
    EXPECT_EQ(m.CountLoadedSounds(), 2);

    // Valid ids are 0 to 255, so -1 and 256 lie just outside. The count after the loop shows that
    // freeing such an id touches no slot.
    for (int id : {-1, -256, 256, 1000}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(m.LoadSoundAt(id, mBeep));
        EXPECT_FALSE(m.SetSoundDefaultVolume(id, 0.5));
        EXPECT_FALSE(m.SetSoundDefaultPan(id, 100));
        EXPECT_EQ(m.CreateInstance(id), nullptr);
        m.FreeSound(id);
    }
    EXPECT_EQ(m.CountLoadedSounds(), 2);

    m.FreeSound(0);
    EXPECT_EQ(m.FindFreeSoundId(), 0);
    // Freeing a single sound clears its name too, whereas FreeAllSounds keeps the names.
    EXPECT_EQ(m.GetSoundName(0), "");
    EXPECT_EQ(m.CreateInstance(0), nullptr);  // no buffer, with a device
    EXPECT_NE(m.CreateInstance(255), nullptr);
}

TEST_F(SoundManagerTest, FailedLoadKeepsTheName)
{
    DSoundManager m(kWindow, false, plat::AudioBackend::Silent);
    const std::string missing = mDir.Path("missing");
    EXPECT_EQ(m.LoadSound(missing), -1);
    EXPECT_EQ(m.GetSoundName(255), missing);
    // The name is matched before any file is opened, so the second call returns an id although
    // nothing was loaded. An id from LoadSound is thus no proof of a playable sound.
    EXPECT_EQ(m.LoadSound(missing), 255);  // not tried again
    EXPECT_EQ(m.LoadSound(mBeep), 255);  // the slot holds no buffer, so it is free
    EXPECT_EQ(m.CountLoadedSounds(), 1);
    m.FreeAllSounds();
    EXPECT_EQ(m.CountLoadedSounds(), 0);
    // The match by name again wins over loading, so the sound stays silent after FreeAllSounds
    // until it is loaded in another way.
    EXPECT_EQ(m.LoadSound(mBeep), 255);  // names survive; nothing is loaded
    EXPECT_EQ(m.CountLoadedSounds(), 0);
}

TEST_F(SoundManagerTest, WithoutDeviceFilesAreStillChecked)
{
    DSoundManager m(nullptr, false);
    EXPECT_FALSE(m.IsReady());
    EXPECT_TRUE(m.LoadSoundAt(0, mBeep));
    EXPECT_FALSE(m.LoadSoundAt(0, mDir.Path("missing")));
    // Format tag 3 makes a file that exists but is refused, unlike the missing one above.
    mDir.Write("broken.wav", Wav({FmtChunk(1, 22050, 16, 3), {"data", Pcm16({1, 2})}}));
    EXPECT_FALSE(m.LoadSoundAt(0, mDir.Path("broken")));
    EXPECT_EQ(m.FindFreeSoundId(), 0);  // nothing is kept
    EXPECT_EQ(m.CountLoadedSounds(), 0);
    EXPECT_EQ(m.GetSoundName(0), "");
    // Without a device the id need not belong to a loaded sound.
    Vrim::SoundInstance* inst = m.CreateInstance(17);
    ASSERT_NE(inst, nullptr);
    EXPECT_FALSE(inst->Play(false, true));
    EXPECT_TRUE(inst->IsFinished());
}

}  // namespace

namespace {

class ChannelTest : public SoundManagerTest {
protected:
    void SetUp() override
    {
        // Must run first, because it installs the clock and writes the file that is loaded next.
        SoundManagerTest::SetUp();
        ASSERT_TRUE(mManager.LoadSoundAt(0, mBeep));
    }
    void PlayOut()
    {
        // Room for 32 stereo frames. The beep's four samples at 22050 Hz last about eight of them,
        // so a sound that does not loop has ended afterwards.
        int16_t out[64];
        mManager.GetDevice()->Mix(out, 32);
    }
    DSoundManager mManager{kWindow, false, plat::AudioBackend::Silent};
};

TEST_F(ChannelTest, ThirtyTwoChannelsAndReuse)
{
    std::vector<Vrim::SoundInstance*> live;
    for (int i = 0; i < 32; ++i) {
        live.push_back(mManager.CreateInstance(0));
        ASSERT_NE(live.back(), nullptr);
        // Every instance is set to auto-release, but only number 7 plays once; the looping ones
        // can never finish and so hold their channels.
        live.back()->Play(i != 7, true);
    }
    EXPECT_EQ(mManager.CreateInstance(0), nullptr);
    PlayOut();  // channel 7 played once and stopped; the rest loop
    Vrim::SoundInstance* reused = mManager.CreateInstance(0);  // no sweep: the search reuses it at once
    EXPECT_NE(reused, nullptr);
    EXPECT_EQ(mManager.CountInstances(), 32);
    // The reused instance has not been played, so it does not count as finished and the table is
    // full again.
    EXPECT_EQ(mManager.CreateInstance(0), nullptr);
    mManager.DeleteAllInstances();
    EXPECT_EQ(mManager.CountInstances(), 0);
}

TEST_F(ChannelTest, SweepsAtMostOncePerSecond)
{
    mManager.CreateInstance(0);  // sweeps (5000 ms past 0), sweep time 5000
    // Empties the table so that the next three instances land on channels 0, 1 and 2.
    mManager.DeleteAllInstances();
    for (int i = 0; i < 3; ++i) mManager.CreateInstance(0)->Play(false, true);
    PlayOut();
    // The clock reads 6000, exactly 1000 past the last sweep, and a sweep needs more than that.
    mClock.Advance(1000);
    mManager.CreateInstance(0);  // not a sweep: only channel 0 is taken back
    EXPECT_EQ(mManager.CountInstances(), 3);
    mClock.Advance(1);
    // At 6001 the sweep clears the two played-out channels. The unplayed instance on channel 0
    // stays, and with the new one that makes two.
    mManager.CreateInstance(0);  // a sweep: channels 1 and 2 go
    EXPECT_EQ(mManager.CountInstances(), 2);
}

TEST_F(ChannelTest, StopAllKeepsAutoRelease)
{
    Vrim::SoundInstance* a = mManager.CreateInstance(0);
    Vrim::SoundInstance* b = mManager.CreateInstance(0);
    a->Play(true, true);
    b->Play(true, false);
    // Unlike Stop on an instance, which clears auto-release, this leaves the flag set, so a counts
    // as finished from here on and b does not.
    mManager.StopAllInstances();
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_TRUE(static_cast<Vrim::DSoundInstance*>(a)->GetAutoRelease());
    mClock.Advance(2000);
    mManager.CreateInstance(0);  // the sweep takes the stopped auto-release instance only
    // The two are b, which was stopped but not released, and the instance just created.
    EXPECT_EQ(mManager.CountInstances(), 2);
}

TEST_F(ChannelTest, SystemVolume)
{
    // Half of 65535 is 32767.5, which is truncated, so the volume reads back slightly under 0.5.
    mManager.SetSystemVolume(0.5);
    EXPECT_EQ(plat::GetWaveOutVolume(), 32767u);
    EXPECT_EQ(mManager.GetSystemVolume(), 32767 / 65535.0);
    for (double v : {-1.0, 2.0}) {
        mManager.SetSystemVolume(v);
        EXPECT_EQ(plat::GetWaveOutVolume(), v < 0 ? 0u : 65535u);
    }
    // The wave-out volume outlives the manager, so it is put back to full for later tests.
    mManager.SetSystemVolume(1.0);
}

TEST_F(ChannelTest, DeviceSetUp)
{
    EXPECT_TRUE(mManager.HasPrimaryBuffer());
    mManager.AttachWindow(kWindow, true);
    // A null window gives no device and hence no primary buffer.
    DSoundManager off(nullptr, false);
    EXPECT_FALSE(off.HasPrimaryBuffer());
}

}  // namespace
