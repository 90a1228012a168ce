// The FMOD-shaped back end: its calls into a recording library, and what the stand-in library plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "MusicTestSupport.h"
#include "files/Utilities.h"
#include "platform/Backend.h"
#include "platform/Debug.h"
#include "platform/Messages.h"
#include "platform/headless/HeadlessBackend.h"
#include "sound/DSoundManager.h"
#include "sound/FModMusicInterface.h"
#include "sound/SoundInstance.h"
#include "support/CallLog.h"

using namespace musictest;
using Vrim::FModMusicInterface;

namespace {

// The comma in the prefix keeps channel 5 from matching 50. stoi reads the number after it and
// stops at the closing bracket.
std::vector<int> SampleLevels(const std::vector<std::string>& calls, int channel)
{
    std::vector<int> out;
    for (const auto& c : Named(calls, "SetVolume(" + std::to_string(channel) + ",")) out.push_back(std::stoi(c.substr(c.find(',') + 1)));
    return out;
}

// Runs the interface against a recording library. Besides the shared log, states and handles, it
// moves the global data folder into a temporary one, so that no test finds a cache left by
// another; the old folder is put back afterwards.
class FModRecordingTest : public testing::Test {
protected:
    void SetUp() override
    {
        Take();
        Active().clear();
        NextHandle() = 100;
        SampleLength() = 1000;
        mOldDataFolder = GetDataFolder();
        SetDataFolder(mDir.Path("data"));
        plat::ServeMusicLibrary("fmod.dll", RecordingFmod());
        mMusic = std::make_unique<FModMusicInterface>(nullptr);
    }
    void TearDown() override
    {
        // The destructor still frees its samples through the recording library, so it has to run
        // before the library is changed back.
        mMusic.reset();
        plat::RestoreMusicLibrary("fmod.dll");
        SetDataFolder(mOldDataFolder);
    }
    TempFolder mDir;  // the data folder, where the music cache is made
    std::string mOldDataFolder;
    std::unique_ptr<FModMusicInterface> mMusic;
};

// A sample song plays on the channel with the same number as its id, here 5, while 100 is the
// handle of its sample. The fade takes 101 updates because 0.01f is slightly less than 0.01: the
// 100th gives 99 and the 101st reaches the cap.
TEST_F(FModRecordingTest, SampleSongsFadeStepByStepOnTheirChannel)
{
    ASSERT_TRUE(mMusic->LoadSampleSong(5, "music\\theme", true));
    const auto loaded = Take();
    ASSERT_EQ(loaded.size(), 1u);  // the cached WAV answered at once
    EXPECT_NE(loaded[0].find("cached\\theme.wav,0,0)"), std::string::npos) << loaded[0];

    mMusic->FadeInSong(5, 0, 0.01f, false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"PlaySound(5,100)", "SetLoopMode(5,2)", "SetVolume(5,0)"}));
    std::vector<int> levels;
    // Two updates more than the fade needs, to see that it sends nothing once it is done.
    for (int update = 0; update < 103; ++update) {
        mMusic->Update();
        const auto l = SampleLevels(Take(), 5);
        levels.insert(levels.end(), l.begin(), l.end());
    }
    ASSERT_EQ(levels.size(), 101u);
    EXPECT_EQ(levels[0], 0);
    EXPECT_EQ(levels[99], 99);
    EXPECT_EQ(levels[100], 100);
    EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end()));

    // A change of master volume is sent to the channel at once, without waiting for an Update: 100
    // x 0.5 = 50.
    mMusic->SetMasterVolume(0.5);
    EXPECT_EQ(Take(), std::vector<std::string>{"SetVolume(5,50)"});
    mMusic->SetMasterVolume(1.0);

    mMusic->FadeOutSong(5, true, 0.01f);
    Take();
    // A hundred steps from 1.0 leave a tiny volume above zero, so the stop only comes with the
    // next Update.
    for (int update = 0; update < 100; ++update) mMusic->Update();
    EXPECT_TRUE(Named(Take(), "StopSound").empty());
    mMusic->Update();
    EXPECT_EQ(Take(), (std::vector<std::string>{"StopSound(5)", "SetVolume(5,0)"}));
}

TEST_F(FModRecordingTest, AFadeInLeavesAPlayingSampleWhereItIs)
{
    ASSERT_TRUE(mMusic->LoadSampleSong(2, "theme", false));
    Take();
    // For sample songs the state is looked up by channel, so the key is the song's id and not the
    // handle 100.
    Active()[2] = 1;
    // The song is already playing, so the fade only sets the volume and does not start the sample
    // again. PlaySong below does start it again in the same state.
    mMusic->FadeInSong(2, 0, 0.01, false);
    EXPECT_EQ(Take(), std::vector<std::string>{"SetVolume(2,0)"});
    EXPECT_TRUE(mMusic->IsSongPlaying(2));  // a sample song answers from its channel
    mMusic->PlaySong(2, 0, false);
    // The loop mode is 1 although noLoop is false: the song was loaded with looping off, and that
    // choice holds. The song loaded with looping on in the test above got 2.
    EXPECT_EQ(Take(), (std::vector<std::string>{"PlaySound(2,100)", "SetLoopMode(2,1)", "SetVolume(2,100)"}));
    mMusic->PauseSong(2);
    mMusic->ResumeSong(2);
    mMusic->StopSong(2);
    EXPECT_EQ(Take(), (std::vector<std::string>{"SetPaused(2,1)", "SetPaused(2,0)", "StopSound(2)"}));
}

// Modules go through the FMUSIC functions and are addressed by their handle, so 100 is the song in
// the first argument, and where it appears again in the second it is the volume. The order is set
// after FMUSIC_PlaySong.
TEST_F(FModRecordingTest, ModuleSongsPlayThroughTheMusicPlayer)
{
    ASSERT_TRUE(mMusic->LoadSong(1, "tune.xm"));
    EXPECT_EQ(Take(), std::vector<std::string>{"FMUSIC_LoadSong(tune.xm)"});
    mMusic->PlaySong(1, 2, false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"FMUSIC_SetMasterVolume(100,100)", "FMUSIC_SetLooping(100,2)",
                                                "FMUSIC_PlaySong(100)", "FMUSIC_SetOrder(100,2)"}));
    // A module's state is looked up by its handle, unlike that of a sample song.
    Active()[100] = 1;
    EXPECT_TRUE(mMusic->IsSongPlaying(1));
    // With the module active and no order given, the fade-in sets volume and looping but neither
    // starts the song nor moves it.
    mMusic->FadeInSong(1, -1, 0.01, true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"FMUSIC_SetMasterVolume(100,100)", "FMUSIC_SetLooping(100,1)",
                                                "FMUSIC_SetMasterVolume(100,100)"}));
    mMusic->StopSong(1);
    EXPECT_EQ(Take(), std::vector<std::string>{"FMUSIC_StopSong(100)"});
}

TEST_F(FModRecordingTest, FadeOutAllFadesEverySong)
{
    ASSERT_TRUE(mMusic->LoadSampleSong(1, "a", true));
    ASSERT_TRUE(mMusic->LoadSampleSong(2, "b", true));
    mMusic->PlaySong(1, 0, false);
    mMusic->PlaySong(2, 0, false);
    // A step of 0.5 is exact in binary, so 1.0 reaches zero in just two updates, with no odd extra
    // one as with 0.01f. The third Update below shows that a finished fade does not stop its
    // channel again.
    mMusic->FadeOutAllSongs(true, 0.5);
    Take();
    mMusic->Update();
    mMusic->Update();
    mMusic->Update();
    EXPECT_EQ(Named(Take(), "StopSound"), (std::vector<std::string>{"StopSound(1)", "StopSound(2)"}));
}

TEST_F(FModRecordingTest, AnIntroAndItsLoopJoinWithTheLoopOverTheLoopPart)
{
    // The recording library gives every part 1000 samples.
    ASSERT_TRUE(mMusic->LoadIntroLoopSong(4, "intro", "loop", true));
    const auto calls = Take();
    // The joined sample has the intro at 0 to 999 and the loop part right after it. The end point
    // is the last sample itself, so it is 1000 + 1000 - 1 = 1999.
    EXPECT_EQ(Named(calls, "Sample_SetLoopPoints"), std::vector<std::string>{"Sample_SetLoopPoints(1000,1999)"});
    // The parts are only needed until they are copied into the joined sample, which is the one the
    // song keeps.
    EXPECT_EQ(Named(calls, "Sample_Free").size(), 2u);  // both parts
}

TEST_F(FModRecordingTest, LoadingUnderAnIdInUseFreesTheEarlierSample)
{
    ASSERT_TRUE(mMusic->LoadSampleSong(3, "a", true));
    ASSERT_TRUE(mMusic->LoadSampleSong(3, "b", true));
    // The first load got handle 100 and the second 101. Only the replaced sample is freed here.
    EXPECT_EQ(Named(Take(), "Sample_Free"), std::vector<std::string>{"Sample_Free(100)"});
    mMusic.reset();  // and the last one goes with the interface
    EXPECT_EQ(Named(Take(), "Sample_Free"), std::vector<std::string>{"Sample_Free(101)"});
}

// Stands outside the fixture, as the interface must not come up at all, and so has to restore the
// library and the back end itself.
TEST(FModLibraryTest, AMissingLibraryOrEntryPointEndsTheProgramWithABox)
{
    auto backend = std::make_unique<plat::HeadlessBackend>();
    // The back end is handed over on the next line; this pointer serves to read its boxes until it
    // is replaced at the end.
    plat::HeadlessBackend* boxes = backend.get();
    plat::SetBackend(std::move(backend));
    struct Case {
        bool present;
        const char* text;
    } cases[] = {
        {false, "Can't find fmod.dll."},
        {true, "\"_FSOUND_Sample_Lock@28\" function not found in fmod.dll"},
    };
    for (const Case& c : cases) {
        if (c.present)
            plat::ServeMusicLibrary("fmod.dll", Without(RecordingFmod(), "_FSOUND_Sample_Lock@28"));
        else
            plat::ServeNoLibrary("fmod.dll");
        plat::ExitInterceptor intercept;
        // The interceptor turns the end of the program into an exception, so a constructor that
        // returned normally would fail here.
        EXPECT_THROW(FModMusicInterface music(nullptr), plat::ExitRequested);
        ASSERT_FALSE(boxes->ShownBoxes().empty());
        EXPECT_EQ(boxes->ShownBoxes().back().text, c.text);
        EXPECT_EQ(boxes->ShownBoxes().back().caption, "Error");
        EXPECT_EQ(Vrim::gFMod, nullptr);
    }
    plat::RestoreMusicLibrary("fmod.dll");
    plat::SetBackend(nullptr);
}

// ---- through the stand-in library and the mixer's silent output

class FModMixerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Chosen before FSOUND_Init, which opens the output.
        plat::SetMusicAudioBackend(plat::AudioBackend::Silent);
        mOldDataFolder = GetDataFolder();
        // Set before any song is loaded, because decoded songs are written to a cache below the
        // data folder.
        SetDataFolder(mDir.Path("data"));
        mMusic = std::make_unique<FModMusicInterface>(nullptr);
        // The sound manager starts the library when it is in use.
        ASSERT_TRUE(Vrim::gFMod->FSOUND_Init(44100, 64, 2));
        mDevice = plat::FmodOutputDevice();
        ASSERT_NE(mDevice, nullptr);
    }
    void TearDown() override
    {
        // The samples are freed while the library is still running. The library itself was started
        // by SetUp and not by the interface, so the test has to close it as well.
        mMusic.reset();
        plat::MusicLibrary* lib = plat::LoadMusicLibrary("fmod.dll");
        reinterpret_cast<plat::fmod::CloseFn>(plat::MusicLibraryEntry(lib, "_FSOUND_Close@0"))();
        plat::FreeMusicLibrary(lib);
        SetDataFolder(mOldDataFolder);
        plat::SetMusicAudioBackend(plat::AudioBackend::Automatic);
    }
    // A song source: name + ".ogg" (the stand-in reads what the bytes are).
    std::string Source(const std::string& name, const soundtest::Bytes& bytes)
    {
        mDir.Write(name + ".ogg", bytes);
        // Returns the path without the extension, because the loading functions take a bare name
        // and add the extension themselves.
        return mDir.Path(name);
    }
    std::vector<int16_t> Hear(size_t frames, size_t block = 256)
    {
        std::vector<int16_t> all;
        while (frames > 0) {
            const size_t n = std::min(frames, block);
            const auto out = Pull(mDevice, n);
            // Two values a frame, left then right. With blocks of 256 frames a join at frame 700
            // falls inside the third block, not at its edge.
            all.insert(all.end(), out.begin(), out.end());
            frames -= n;
        }
        return all;
    }

    TempFolder mDir;
    std::string mOldDataFolder;
    std::unique_ptr<FModMusicInterface> mMusic;
    plat::AudioDevice* mDevice = nullptr;
};

TEST_F(FModMixerTest, TheIntroPlaysOnceAndTheLoopPartRepeatsSampleExactly)
{
    const auto intro = Ramp(700, 1000, 5);
    const auto loop = Ramp(300, -1000, -7);
    const std::string introName = Source("intro", MonoWav(intro));
    const std::string loopName = Source("loop", MonoWav(loop));
    ASSERT_TRUE(mMusic->LoadIntroLoopSong(3, introName, loopName, true));
    // The cache keeps only the last part of the name, so the source's folder does not appear below
    // "cached".
    EXPECT_TRUE(std::filesystem::exists(mDir.Path("data/cached/intro.wav")));
    EXPECT_TRUE(std::filesystem::exists(mDir.Path("data/cached/loop.wav")));

    // Full level: the sample level 100 of 255.
    mMusic->mMaxSampleVolume = 255;
    mMusic->PlaySong(3, 0, false);
    // The intro, three whole passes of the loop part and 50 frames of a fourth: 1650 frames. Frame
    // 700 is loop[0], and so is frame 1000; the intro may not come back.
    const size_t total = 700 + 300 * 3 + 50;
    auto expect = [&](size_t i) { return i < 700 ? intro[i] : loop[(i - 700) % 300]; };
    const auto out = Hear(total);
    for (size_t i = 0; i < total; ++i) ASSERT_EQ(out[i * 2], expect(i)) << "frame " << i;

    // Later loads come from the cache.
    std::filesystem::remove(introName + ".ogg");
    std::filesystem::remove(loopName + ".ogg");
    // With the sources gone this load can only succeed from the cached WAV files. It uses the same
    // id, so it also replaces the song that is playing.
    ASSERT_TRUE(mMusic->LoadIntroLoopSong(3, introName, loopName, true));
    mMusic->PlaySong(3, 0, false);
    const auto again = Hear(total);
    for (size_t i = 0; i < total; ++i) ASSERT_EQ(again[i * 2], expect(i)) << "frame " << i;
}

TEST_F(FModMixerTest, PauseAndResumeGoOnAtTheSamePosition)
{
    const auto ramp = Ramp(3000, -7000, 4);
    ASSERT_TRUE(mMusic->LoadSampleSong(2, Source("long", MonoWav(ramp)), false));
    // Full volume is now sent as 255, the library's highest level, so the output equals the ramp.
    // It is set before PlaySong, which works out the level it sends.
    mMusic->mMaxSampleVolume = 255;
    mMusic->PlaySong(2, 0, false);
    ASSERT_EQ(Hear(1234)[1233 * 2], ramp[1233]);
    mMusic->PauseSong(2);
    const auto quiet = Hear(500);
    EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](int16_t s) { return s == 0; }));
    mMusic->ResumeSong(2);
    const auto after = Hear(100);
    for (size_t i = 0; i < 100; ++i) ASSERT_EQ(after[i * 2], ramp[1234 + i]) << i;

    // Without looping the song ends.
    Hear(2000);
    EXPECT_FALSE(mMusic->IsSongPlaying(2));
}

TEST_F(FModMixerTest, FadesStepByStepPerUpdate)
{
    // The amplitude 25500 is 100 x 255, so each level of the library is worth 100 in the output
    // and the levels are easy to read off.
    ASSERT_TRUE(mMusic->LoadSampleSong(1, Source("hum", MonoWav(std::vector<int16_t>(441, 25500))), true));
    mMusic->mMaxSampleVolume = 255;
    mMusic->FadeInSong(1, 0, 0.01f, false);
    std::vector<int> levels;
    for (int update = 0; update < 101; ++update) {
        mMusic->Update();
        levels.push_back(Hear(441).back());
    }
    EXPECT_EQ(levels[0], 200 - 1);  // level 2 of 255, rounded through decibels
    EXPECT_EQ(levels[100], 25500);
    EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end()));
    // After 51 steps the volume is just under 0.51, which times 255 truncates to level 130, or
    // about 13000. That is 250 from the half, hence the tolerance of 260.
    EXPECT_NEAR(levels[50], 12750, 260);  // about half the level

    mMusic->FadeOutSong(1, true, 0.01f);
    // 101 updates, as for the fade-in; the last one stops the song.
    for (int update = 0; update < 101; ++update) mMusic->Update();
    EXPECT_EQ(Hear(441).back(), 0);
    EXPECT_FALSE(mMusic->IsSongPlaying(1));
}

TEST_F(FModMixerTest, ModulesAndUndecodableFilesAreRefused)
{
    EXPECT_FALSE(mMusic->LoadSong(0, mDir.Write("tune.mod", {'M', '.', 'K', '.'})));
    EXPECT_EQ(plat::FmodLastError(), plat::fmod::kErrFileFormat);
    EXPECT_FALSE(mMusic->LoadSampleSong(0, Source("song", {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0}), true));
    EXPECT_EQ(plat::FmodLastError(), plat::fmod::kErrFileFormat);
    EXPECT_FALSE(mMusic->LoadSampleSong(0, mDir.Path("absent"), true));
    // The intro is mono and the loop part stereo. Each decodes by itself, but they can't be joined
    // into one sample.
    EXPECT_FALSE(mMusic->LoadIntroLoopSong(0, Source("mono", MonoWav(Ramp(10, 0, 1))),
                                           Source("stereo", soundtest::Wav({soundtest::FmtChunk(2, 44100, 16),
                                                                           soundtest::Chunk{"data", soundtest::Pcm16({1, 2})}})),
                                           true));
    // None of the refused loads may leave an entry under id 0.
    EXPECT_TRUE(mMusic->mSongMap.empty());
}

// The sound manager with the use-FMOD flag starts the library and has it decode ".mp3" effects.
TEST(FModSoundManagerTest, TheFlagLetsTheLibraryDecodeMp3Effects)
{
    TempFolder dir;
    const auto ramp = Ramp(200, 300, 11);
    // The stand-in decodes what the bytes are: here a WAV under the ".mp3" name, and true MP3 bytes.
    dir.Write("ding.mp3", MonoWav(ramp));
    dir.Write("real.mp3", {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0});
    int window = 0;
    {
        // The block bounds the manager's life, so the checks after it can see that the library
        // went with it.
        Vrim::DSoundManager manager(&window, true, plat::AudioBackend::Silent);
        ASSERT_NE(plat::FmodOutputDevice(), nullptr);  // the library was started
        ASSERT_TRUE(manager.LoadSoundAt(4, dir.Path("ding")));
        EXPECT_FALSE(manager.LoadSoundAt(5, dir.Path("real")));
        Vrim::SoundInstance* inst = manager.CreateInstance(4);
        ASSERT_NE(inst, nullptr);
        inst->Play(false, false);
        const auto out = Pull(manager.GetDevice(), 200);
        for (size_t i = 0; i < 200; ++i) ASSERT_EQ(out[i * 2], ramp[i]) << i;
    }
    EXPECT_EQ(plat::FmodOutputDevice(), nullptr);  // closed with the manager
    EXPECT_EQ(Vrim::gFMod, nullptr);

    // The same file, present under the same name, now fails, so it was the flag that made the
    // difference; the library isn't loaded either.
    Vrim::DSoundManager plain(&window, false, plat::AudioBackend::Silent);
    EXPECT_FALSE(plain.LoadSoundAt(4, dir.Path("ding")));  // without the flag no ".mp3" is tried
    EXPECT_EQ(Vrim::gFMod, nullptr);
}

}  // namespace
