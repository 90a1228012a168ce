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
        mBeep.resize(mBeep.size() - 4);
    }
    void TearDown() override { plat::SetClock(nullptr); }

    plat::FakeClock mClock{5000};
    ScratchDir mDir;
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
    EXPECT_TRUE(m.LoadSoundAt(0, mBeep));
    EXPECT_EQ(m.FindFreeSoundId(), 1);
    EXPECT_EQ(m.CountLoadedSounds(), 2);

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
    EXPECT_EQ(m.LoadSound(missing), 255);  // not tried again
    EXPECT_EQ(m.LoadSound(mBeep), 255);  // the slot holds no buffer, so it is free
    EXPECT_EQ(m.CountLoadedSounds(), 1);
    m.FreeAllSounds();
    EXPECT_EQ(m.CountLoadedSounds(), 0);
    EXPECT_EQ(m.LoadSound(mBeep), 255);  // names survive; nothing is loaded
    EXPECT_EQ(m.CountLoadedSounds(), 0);
}

TEST_F(SoundManagerTest, WithoutDeviceFilesAreStillChecked)
{
    DSoundManager m(nullptr, false);
    EXPECT_FALSE(m.IsReady());
    EXPECT_TRUE(m.LoadSoundAt(0, mBeep));
    EXPECT_FALSE(m.LoadSoundAt(0, mDir.Path("missing")));
    mDir.Write("broken.wav", Wav({FmtChunk(1, 22050, 16, 3), {"data", Pcm16({1, 2})}}));
    EXPECT_FALSE(m.LoadSoundAt(0, mDir.Path("broken")));
    EXPECT_EQ(m.FindFreeSoundId(), 0);  // nothing is kept
    EXPECT_EQ(m.CountLoadedSounds(), 0);
    EXPECT_EQ(m.GetSoundName(0), "");
    Vrim::SoundInstance* inst = m.CreateInstance(17);
    ASSERT_NE(inst, nullptr);
    EXPECT_FALSE(inst->Play(false, true));
    EXPECT_TRUE(inst->IsFinished());
}

}  // namespace
