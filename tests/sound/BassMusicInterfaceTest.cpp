// The BASS-shaped back end: its calls into a recording library, and what the stand-in library plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "MusicTestSupport.h"
#include "platform/Backend.h"
#include "platform/Debug.h"
#include "platform/Messages.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/music/PcmSource.h"
#include "support/CallLog.h"
#include "sound/BassMusicInterface.h"

using namespace musictest;
using Vrim::BassMusicInterface;

namespace {

// The volume of every ChannelSetAttributes call, in order.
std::vector<int> SentVolumes(const std::vector<std::string>& calls)
{
    // The format follows the argument order handle, frequency, volume, pan, so
    // "ChannelSetAttributes(100,-1,50,-101)" yields 50. The handle fits an int because the fixture
    // counts handles up from 100.
    std::vector<int> out;
    for (const auto& c : Named(calls, "ChannelSetAttributes(")) {
        int h, f, v, p;
        std::sscanf(c.c_str(), "ChannelSetAttributes(%d,%d,%d,%d)", &h, &f, &v, &p);
        out.push_back(v);
    }
    return out;
}

// Runs the interface against a library that only writes down its calls. The call log, the channel
// states and the next handle are shared by all tests in the program, so SetUp resets each of them;
// a test that expects an exact list of calls depends on that.
class BassRecordingTest : public testing::Test {
protected:
    void SetUp() override
    {
        Take();
        Active().clear();
        NextHandle() = 100;
    }
    void TearDown() override
    {
        // The interface goes first, because its destructor still calls Stop and Free in the
        // recording library. Only then is the ordinary library put back for later tests.
        mMusic.reset();
        plat::RestoreMusicLibrary("bass.dll");
    }
    // Serves the recording library before the interface is built, since the constructor looks the
    // library up. make_unique builds the new object before the old one is dropped, so a test that
    // switches between the newer and older library must reset mMusic first, or both interfaces
    // would be alive at once.
    BassMusicInterface& Make(bool newer)
    {
        plat::ServeMusicLibrary("bass.dll", RecordingBass(newer));
        mMusic = std::make_unique<BassMusicInterface>(&mWindow);
        return *mMusic;
    }
    // A stream song under the id; its handle.
    uint32_t LoadStream(int id, const std::string& name = "song.ogg")
    {
        // The four bytes are no real audio; the recording library accepts them, as only the calls
        // matter here.
        EXPECT_TRUE(mMusic->LoadSong(id, mDir.Write(name, {1, 2, 3, 4})));
        // NextHandle holds the handle to be given next, so the one just given is one less: 100 for
        // the first load of a test, with 101 waiting.
        const uint32_t h = NextHandle() - 1;
        // Drops the calls made by loading, so that the next Take in the test starts with what the
        // test itself does.
        Take();
        return h;
    }
    // Formats one expected call. A format with a single %llu leaves b unused, which printf allows;
    // the casts make both arguments match %llu whatever type uint64_t is on the platform.
    static std::string S(const char* format, uint64_t a, uint64_t b = 0)
    {
        char text[128];
        std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
        return text;
    }

    int mWindow = 0;
    TempFolder mDir;
    std::unique_ptr<BassMusicInterface> mMusic;
};

TEST_F(BassRecordingTest, StartsAndEndsTheLibraryAsItsInterfaceAsks)
{
    Make(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"Init(1,44100,0,ptr,null)", "SetConfig(0,2000)", "Start()"}));
    // The reset must come before the next Make: gBass is shared and is only cleared when its last
    // user goes, and the older library has to be looked up afresh.
    mMusic.reset();
    EXPECT_EQ(Take(), (std::vector<std::string>{"Stop()", "Free()"}));
    EXPECT_EQ(Vrim::gBass, nullptr);  // the last user freed the library

    // The older interface takes four Init arguments, with device -1 in place of 1, and gets no
    // SetConfig call before Start.
    Make(false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"Init(-1,44100,0,ptr)", "Start()"}));
}

// A fade-in plays the song at its present volume, 0 for a song just loaded, and each Update then
// adds the step and sends the result. The step 0.01f is slightly under 0.01, so 100 steps add up
// to just less than 1.0 and a 101st is needed to reach the cap.
TEST_F(BassRecordingTest, FadeInReachesTheCapAtThe101stUpdateAndThenRests)
{
    Make(true);
    const uint32_t h = LoadStream(0);
    Vrim::MusicInterface& music = *mMusic;
    music.FadeInSong(0, 0, 0.01f, false);
    EXPECT_EQ(Take(), (std::vector<std::string>{S("ChannelStop(%llu)", h), S("ChannelSetAttributes(%llu,-1,0,-101)", h),
                                                S("ChannelSetFlags(%llu,4)", h), S("ChannelPlay(%llu,1)", h)}));
    std::vector<int> sent;
    // Runs four updates past the cap. The count of 101 below holds only if a finished fade sends
    // nothing more.
    for (int update = 1; update <= 105; ++update) {
        music.Update();
        const auto v = SentVolumes(Take());
        sent.insert(sent.end(), v.begin(), v.end());
    }
    ASSERT_EQ(sent.size(), 101u);
    EXPECT_EQ(sent[0], 0);  // 0.0099999998 x 100 truncates to 0
    // After 100 steps the volume is about 0.99999998, which times 100 truncates to 99. The next
    // step passes 1.0 and is held at the cap, giving 100.
    EXPECT_EQ(sent[99], 99);
    EXPECT_EQ(sent[100], 100);
    EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end()));
}

// The mirror of the fade-in: from 1.0, a hundred steps of 0.01f leave a tiny rest above zero, so
// the song is still playing after update 100 and is stopped by update 101.
TEST_F(BassRecordingTest, FadeOutWithStopStopsTheChannelAtThe101stUpdate)
{
    Make(true);
    const uint32_t h = LoadStream(0);
    mMusic->PlaySong(0, 0, false);
    mMusic->FadeOutSong(0, true, 0.01f);
    // Drops the calls of the load-time volume and the play, so the loop sees only what Update
    // sends.
    Take();
    for (int update = 1; update <= 100; ++update) {
        mMusic->Update();
        ASSERT_TRUE(Named(Take(), "ChannelStop").empty()) << update;
    }
    mMusic->Update();
    // The stop is sent before the volume 0. Both come in the same Update, and the following one is
    // silent because the fade is over.
    EXPECT_EQ(Take(), (std::vector<std::string>{S("ChannelStop(%llu)", h), S("ChannelSetAttributes(%llu,-1,0,-101)", h)}));
    mMusic->Update();
    EXPECT_TRUE(Take().empty());

    // Faded to nothing, the song starts from silence again; a fade-out of a silent song never starts.
    mMusic->FadeOutSong(0, true, 0.01f);
    mMusic->Update();
    EXPECT_TRUE(Take().empty());
}

// For a stream, an offset of -1 plays on without a restart, 0 restarts, and a larger offset
// restarts and then seeks. The seek has to follow ChannelPlay, since a restart would move the
// position back to the beginning. noLoop only changes the flags, from 4 to 0.
TEST_F(BassRecordingTest, PlaySongOnAStreamRestartsAndSeeksByTheOffset)
{
    Make(true);
    const uint32_t h = LoadStream(0);
    struct Case {
        int offset;
        bool noLoop;
        std::vector<std::string> tail;
    } cases[] = {
        {-1, false, {S("ChannelSetFlags(%llu,4)", h), S("ChannelPlay(%llu,0)", h)}},
        {0, false, {S("ChannelSetFlags(%llu,4)", h), S("ChannelPlay(%llu,1)", h)}},
        {4000, false, {S("ChannelSetFlags(%llu,4)", h), S("ChannelPlay(%llu,1)", h), S("ChannelSetPosition(%llu,4000)", h)}},
        {0, true, {S("ChannelSetFlags(%llu,0)", h), S("ChannelPlay(%llu,1)", h)}},
    };
    for (const Case& c : cases) {
        mMusic->PlaySong(0, c.offset, c.noLoop);
        // These two calls open every case: PlaySong first sets full volume, 1.0 sent as 100, and
        // stops the channel whatever the offset is.
        std::vector<std::string> expected = {S("ChannelSetAttributes(%llu,-1,100,-101)", h), S("ChannelStop(%llu)", h)};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(Take(), expected) << c.offset;
    }
}

// For a module the offset names an order, not bytes. The position is set before ChannelPlay, and
// the play must then not restart, or the order would be lost; a stream does it the other way
// round.
TEST_F(BassRecordingTest, ModulesPlayFromAnOrder)
{
    for (bool newer : {true, false}) {
        Make(newer);
        EXPECT_TRUE(mMusic->LoadSong(1, mDir.Write("tune.it", {1, 2, 3})));
        const uint32_t h = NextHandle() - 1;
        Take();
        mMusic->PlaySong(1, 3, false);
        // The order is combined with the top bit of a 32-bit value, 0x80000000 | 3 = 0x80000003.
        // That is negative as a signed 32-bit number, so widening it to 64 bits fills the upper
        // half with ones.
        const uint64_t order3 = 0xFFFFFFFF80000003ull;
        EXPECT_EQ(Take(), (std::vector<std::string>{S("ChannelSetAttributes(%llu,-1,100,-101)", h), S("ChannelStop(%llu)", h),
                                                    S("ChannelStop(%llu)", h), S("ChannelSetPosition(%llu,%llu)", h, order3),
                                                    S("ChannelSetFlags(%llu,%llu)", h, newer ? 0x8204 : 4),
                                                    S("ChannelPlay(%llu,0)", h)}));
        // The volume sent is 100 and not 0, because a fade-in goes on from the volume the song
        // has, and PlaySong left it at 1.0. Without looping, the newer library still gets 0x200
        // while the older gets 0; looping adds 0x8004 for the newer and 4 for the older.
        mMusic->FadeInSong(1, 2, 0.01, true);
        EXPECT_EQ(Take(), (std::vector<std::string>{S("ChannelStop(%llu)", h), S("ChannelSetAttributes(%llu,-1,100,-101)", h),
                                                    S("ChannelStop(%llu)", h),
                                                    S("ChannelSetPosition(%llu,%llu)", h, 0xFFFFFFFF80000002ull),
                                                    S("ChannelSetFlags(%llu,%llu)", h, newer ? 0x200 : 0),
                                                    S("ChannelPlay(%llu,0)", h)}));
        // With -1 there is no order to keep, and the module is played with the restart argument
        // set to 1.
        mMusic->FadeInSong(1, -1, 0.01, false);
        EXPECT_EQ(Named(Take(), "ChannelPlay"), std::vector<std::string>{S("ChannelPlay(%llu,1)", h)});
        // A module is released with MusicFree, where a stream would go through StreamFree.
        mMusic->UnloadSong(1);
        EXPECT_EQ(Named(Take(), "MusicFree"), std::vector<std::string>{S("MusicFree(%llu)", h)});
        // Lets go of the library so that the second pass can load the older one.
        mMusic.reset();
    }
}

// A name without an extension goes to the module loader just as ".it" does, and the comparison of
// extensions ignores case. The 5 in each expected call is the length of the five bytes written
// below, handed over from memory.
TEST_F(BassRecordingTest, TheExtensionChoosesStreamOrModule)
{
    struct Case {
        const char* name;
        const char* call;
    } cases[] = {
        {"theme", "MusicLoad(1,ptr,0,5,516,0)"}, {"theme.it", "MusicLoad(1,ptr,0,5,516,0)"},
        {"theme.OGG", "StreamCreateFile(1,ptr,0,5,0)"}, {"theme.wav", "StreamCreateFile(1,ptr,0,5,0)"},
        {"theme.mp3", "StreamCreateFile(1,ptr,0,5,0)"},
    };
    Make(true);
    Take();
    for (const Case& c : cases) {
        EXPECT_TRUE(mMusic->LoadSong(0, mDir.Write(c.name, {1, 2, 3, 4, 5}))) << c.name;
        const auto calls = Take();
        ASSERT_FALSE(calls.empty());
        // Only the first call is compared. From the second case on, id 0 is already taken, so the
        // calls that drop the earlier song follow the load. It also shows the order: the new song
        // is loaded before the old one is given up.
        EXPECT_EQ(calls[0], c.call) << c.name;
    }
    // A file that can't be read is refused before the library is asked at all.
    EXPECT_FALSE(mMusic->LoadSong(1, mDir.Path("missing.ogg")));
    EXPECT_TRUE(Take().empty());
}

// The two interfaces take the master volume in different ways and on different scales: 0.5 becomes
// 50 in two SetConfig calls on the newer one, but 20 in each of the three arguments of
// SetGlobalVolumes on the older.
TEST_F(BassRecordingTest, MasterVolumeByInterface)
{
    Make(true);
    Take();
    mMusic->SetMasterVolume(0.5);
    EXPECT_EQ(Named(Take(), "SetConfig(") , (std::vector<std::string>{"SetConfig(6,50)", "SetConfig(5,50)"}));
    mMusic.reset();
    Make(false);
    Take();
    mMusic->SetMasterVolume(0.5);
    EXPECT_EQ(Named(Take(), "SetGlobalVolumes"), std::vector<std::string>{"SetGlobalVolumes(20,20,20)"});
}

TEST_F(BassRecordingTest, VolumeCapLowersALouderVolumeOnly)
{
    Make(true);
    LoadStream(0);
    // The volume 0.8 is sent as 80 and the cap of 0.5 pulls it down to 50. The last two calls send
    // 50 once more between them; raising the cap to 0.9 does not bring the volume back up.
    mMusic->SetSongVolume(0, 0.8);
    mMusic->SetSongVolumeCap(0, 0.5);
    mMusic->SetSongVolumeCap(0, 0.9);
    mMusic->SetSongAmplification(0, 0.75);
    EXPECT_EQ(SentVolumes(Take()), (std::vector<int>{80, 50, 50}));
    // The fade starts from the current 0.5, sent as 50. One step of 0.5 would give 1.0, but the
    // song's cap of 0.9 holds it at 90.
    mMusic->FadeInSong(0, -1, 0.5, false);
    mMusic->Update();
    EXPECT_EQ(SentVolumes(Take()), (std::vector<int>{50, 90}));  // capped at 0.9
}

TEST_F(BassRecordingTest, LoadingUnderAnIdInUseReplacesAndFreesTheEarlierSong)
{
    Make(true);
    const uint32_t first = LoadStream(0, "a.ogg");
    // Read before the load, this is the handle the new song is going to get, so the map can be
    // checked against it afterwards.
    const uint32_t second = NextHandle();
    EXPECT_TRUE(mMusic->LoadSong(0, mDir.Write("b.wav", {9, 9})));
    const auto calls = Take();
    EXPECT_EQ(Named(calls, "StreamFree"), std::vector<std::string>{S("StreamFree(%llu)", first)});
    EXPECT_EQ(Named(calls, "ChannelStop"), std::vector<std::string>{S("ChannelStop(%llu)", first)});
    EXPECT_EQ(mMusic->mSongMap.at(0).mHStream, second);

    // A reload that fails keeps the song there.
    EXPECT_FALSE(mMusic->LoadSong(0, mDir.Path("gone.ogg")));
    EXPECT_EQ(mMusic->mSongMap.at(0).mHStream, second);
    EXPECT_TRUE(Named(Take(), "StreamFree").empty());

    // The map must end up empty as well as the stream freed, since a left entry would keep a
    // handle the library no longer knows.
    mMusic->UnloadAllSongs();
    EXPECT_EQ(Named(Take(), "StreamFree"), std::vector<std::string>{S("StreamFree(%llu)", second)});
    EXPECT_TRUE(mMusic->mSongMap.empty());
}

// Id 7 was never loaded. Each call has to find that out by itself and return without touching the
// library; IsSongPlaying answers false.
TEST_F(BassRecordingTest, UnknownSongsDoNothing)
{
    Make(true);
    Take();
    Vrim::MusicInterface& music = *mMusic;
    music.PlaySong(7, 0, false);
    music.StopSong(7);
    music.FadeInSong(7, 0, 0.01, false);
    music.FadeOutSong(7, true, 0.01);
    music.SetSongVolume(7, 1.0);
    music.UnloadSong(7);
    EXPECT_FALSE(music.IsSongPlaying(7));
    EXPECT_TRUE(Take().empty());
}

// The recording library answers state queries from Active, which the test fills in by hand. A
// recorded pause does not change it, so the first song still counts as playing when ResumeAllSongs
// runs, and only the second is resumed. The third has no state set and is left alone by both
// calls.
TEST_F(BassRecordingTest, PauseAndResumeAllFollowTheChannelStates)
{
    Make(true);
    const uint32_t playing = LoadStream(0, "a.ogg");
    const uint32_t paused = LoadStream(1, "b.ogg");
    LoadStream(2, "c.ogg");
    Active()[playing] = plat::bass::kActivePlaying;
    Active()[paused] = plat::bass::kActivePaused;
    EXPECT_TRUE(mMusic->IsSongPlaying(0));
    EXPECT_FALSE(mMusic->IsSongPlaying(1));
    mMusic->PauseAllSongs();
    EXPECT_EQ(Take(), std::vector<std::string>{S("ChannelPause(%llu)", playing)});
    mMusic->ResumeAllSongs();
    // The 0 asks for no restart, so the paused song goes on from where it was.
    EXPECT_EQ(Take(), std::vector<std::string>{S("ChannelPlay(%llu,0)", paused)});
}

// The constructor reports a missing library or function in a message box and then ends the
// program. The headless back end keeps the boxes, and the interceptor turns the exit into an
// exception the test can catch.
TEST_F(BassRecordingTest, AMissingLibraryOrEntryPointEndsTheProgramWithABox)
{
    auto backend = std::make_unique<plat::HeadlessBackend>();
    // Ownership moves to SetBackend on the next line, so this plain pointer is kept for reading
    // the boxes. It may not be used after the back end is replaced at the end of the test.
    plat::HeadlessBackend* boxes = backend.get();
    plat::SetBackend(std::move(backend));
    struct Case {
        bool present;
        std::vector<plat::LibraryExport> exports;
        const char* text;
    } cases[] = {
        {false, {}, "Can't find bass.dll."},
        {true, Without(RecordingBass(true), "BASS_ChannelGetLevel"), "BASS_ChannelGetLevel function not found in bass.dll"},
        {true, Without(Without(RecordingBass(false), "BASS_SetGlobalVolumes"), "BASS_SetVolume"),
         "Neither BASS_SetGlobalVolumes or BASS_SetVolume found in bass.dll"},
    };
    for (const Case& c : cases) {
        if (c.present)
            plat::ServeMusicLibrary("bass.dll", c.exports);
        else
            plat::ServeNoLibrary("bass.dll");
        plat::ExitInterceptor intercept;
        try {
            BassMusicInterface music(&mWindow);
            // Reached only when the constructor returns, which means the missing piece went
            // unnoticed.
            ADD_FAILURE() << c.text;
        } catch (const plat::ExitRequested& e) {
            EXPECT_EQ(e.code, 0);
        }
        ASSERT_FALSE(boxes->ShownBoxes().empty());
        // Boxes pile up over the cases, so the newest one at the back belongs to the current case.
        EXPECT_EQ(boxes->ShownBoxes().back().text, c.text);
        EXPECT_EQ(boxes->ShownBoxes().back().caption, "Error");
        EXPECT_EQ(boxes->ShownBoxes().back().flags & plat::MB_ICONMASK, plat::MB_ICONERROR);
        // A failed start must leave no half-loaded library behind, or the next case would find
        // gBass set and skip the lookup it is meant to test.
        EXPECT_EQ(Vrim::gBass, nullptr);
    }
    // The older library without the volume call it needs still loads; its master volume does nothing.
    std::vector<plat::LibraryExport> lib = Without(RecordingBass(false), "BASS_SetGlobalVolumes");
    // The plus sign turns the lambda into a plain function pointer, the form a library export
    // needs. Having BASS_SetVolume is enough to get past the check that failed in the third case.
    lib.push_back({"BASS_SetVolume", Entry(+[](uint32_t) -> int { return 1; })});
    plat::ServeMusicLibrary("bass.dll", lib);
    BassMusicInterface music(&mWindow);
    music.SetMasterVolume(1.0);
    EXPECT_TRUE(Named(Take(), "SetGlobalVolumes").empty());
    plat::SetBackend(nullptr);
}

// ---- through the stand-in library and the mixer's silent output

class BassMixerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The silent output has to be chosen before the interface is built, because building it
        // starts the library and opens the device.
        plat::SetMusicAudioBackend(plat::AudioBackend::Silent);
        mMusic = std::make_unique<BassMusicInterface>(&mWindow);
        mDevice = plat::BassOutputDevice();
        ASSERT_NE(mDevice, nullptr);
    }
    void TearDown() override
    {
        // The library is shut down while the silent output is still selected; only then does the
        // choice go back to automatic.
        mMusic.reset();
        plat::SetMusicAudioBackend(plat::AudioBackend::Automatic);
    }
    std::string Write(const std::string& name, const soundtest::Bytes& bytes) { return mDir.Write(name, bytes); }
    // Pulls frames in uneven blocks, so that seams fall inside a block.
    std::vector<int16_t> Hear(size_t frames, size_t block = 333)
    {
        std::vector<int16_t> all;
        while (frames > 0) {
            const size_t n = std::min(frames, block);
            const auto out = Pull(mDevice, n);
            // Each frame is a left and a right sample, so n frames add 2n values and frame i is
            // found at i * 2 and i * 2 + 1.
            all.insert(all.end(), out.begin(), out.end());
            frames -= n;
        }
        return all;
    }
    static int ErrorCode()
    {
        // The error code is kept by the library and not by the interface, so a second look at the
        // same library reads the error of the interface's last load. The load here is paired with
        // its own free.
        plat::MusicLibrary* lib = plat::LoadMusicLibrary("bass.dll");
        const int code = reinterpret_cast<plat::bass::ErrorGetCodeFn>(plat::MusicLibraryEntry(lib, "BASS_ErrorGetCode"))();
        plat::FreeMusicLibrary(lib);
        return code;
    }

    int mWindow = 0;
    TempFolder mDir;
    std::unique_ptr<BassMusicInterface> mMusic;
    plat::AudioDevice* mDevice = nullptr;
};

TEST_F(BassMixerTest, AWavLoopsWithoutGapOrClick)
{
    const auto ramp = Ramp(1000, -3500, 7);
    ASSERT_TRUE(mMusic->LoadSong(0, Write("loop.wav", MonoWav(ramp))));
    mMusic->PlaySong(0, 0, false);
    // 2600 frames are two full passes of 1000 and 600 of a third, so two seams are heard. Frame
    // 1000 must be ramp[0] again, with no silent or repeated sample between. The mono file comes
    // out the same on both sides.
    const auto out = Hear(2600);
    for (size_t i = 0; i < 2600; ++i) {
        ASSERT_EQ(out[i * 2], ramp[i % 1000]) << "frame " << i;
        ASSERT_EQ(out[i * 2 + 1], ramp[i % 1000]) << "frame " << i;
    }
    EXPECT_TRUE(mMusic->IsSongPlaying(0));
}

TEST_F(BassMixerTest, AnOggLoopsSampleExactly)
{
    const std::string path = std::string(KELVARRA_FIXTURES) + "/sound/tone_stereo.ogg";
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto reference = plat::OpenPcmSource(file.data(), file.size(), nullptr);
    ASSERT_TRUE(reference);
    // Two channels at 44100 match the output, so nothing is converted on the way and the samples
    // can be compared for equality.
    ASSERT_EQ(reference->Channels(), 2);
    ASSERT_EQ(reference->Rate(), 44100u);
    // Has room for 32 frames more than the source announces, so a decoder that gives more than
    // Frames() says would show up in the count below.
    std::vector<int16_t> decoded(static_cast<size_t>(reference->Frames()) * 2 + 64);
    const size_t frames = reference->Read(decoded.data(), decoded.size() / 2);
    ASSERT_GT(frames, 1000u);

    ASSERT_TRUE(mMusic->LoadSong(0, path));
    mMusic->PlaySong(0, 0, false);
    // Two and a half passes, enough to cross the seam twice.
    const size_t total = frames * 5 / 2;
    const auto out = Hear(total, 1024);
    for (size_t i = 0; i < total; ++i) {
        const size_t at = (i % frames) * 2;
        ASSERT_EQ(out[i * 2], decoded[at]) << "frame " << i;
        ASSERT_EQ(out[i * 2 + 1], decoded[at + 1]) << "frame " << i;
    }
}

TEST_F(BassMixerTest, ASongThatDoesNotLoopEndsInSilence)
{
    const auto ramp = Ramp(500, 100, 3);
    ASSERT_TRUE(mMusic->LoadSong(0, Write("once.wav", MonoWav(ramp))));
    mMusic->PlaySong(0, 0, true);
    const auto out = Hear(800);
    // The last sample of the song is still heard in full; from frame 500 on there is only silence.
    EXPECT_EQ(out[499 * 2], ramp[499]);
    for (size_t i = 500; i < 800; ++i) ASSERT_EQ(out[i * 2], 0) << i;
    EXPECT_FALSE(mMusic->IsSongPlaying(0));
    // Played again from the start.
    mMusic->PlaySong(0, 0, true);
    EXPECT_EQ(Hear(1)[0], ramp[0]);
}

// Every way of halting must keep the position. 1234 frames are heard, numbers 0 to 1233, so the
// first one after resuming is ramp[1234], even though 500 silent frames were pulled in between.
TEST_F(BassMixerTest, StopOrPauseThenResumeGoesOnAtTheSamePosition)
{
    const auto ramp = Ramp(3000, -7000, 4);
    ASSERT_TRUE(mMusic->LoadSong(0, Write("song.wav", MonoWav(ramp))));
    struct Case {
        const char* name;
        void (*halt)(BassMusicInterface&);
        void (*resume)(BassMusicInterface&);
    } cases[] = {
        {"stop", [](BassMusicInterface& m) { m.StopSong(0); },
         [](BassMusicInterface& m) {
             m.SetSongVolume(0, 1.0);
             m.ResumeSong(0);
         }},
        {"stop, fade in", [](BassMusicInterface& m) { m.StopSong(0); },
         [](BassMusicInterface& m) {
             // The offset -1 keeps the position, and a step of 1.0 reaches full volume in a single
             // Update, so the samples match the ramp without scaling.
             m.FadeInSong(0, -1, 1.0, false);
             m.Update();
         }},
        {"pause", [](BassMusicInterface& m) { m.PauseSong(0); }, [](BassMusicInterface& m) { m.ResumeSong(0); }},
        {"pause all", [](BassMusicInterface& m) { m.PauseAllSongs(); },
         [](BassMusicInterface& m) { m.ResumeAllSongs(); }},
    };
    for (const Case& c : cases) {
        // Offset 0 restarts the song, so a case does not depend on where the one before it
        // stopped.
        mMusic->PlaySong(0, 0, true);
        const auto before = Hear(1234);
        ASSERT_EQ(before[1233 * 2], ramp[1233]) << c.name;
        c.halt(*mMusic);
        EXPECT_FALSE(mMusic->IsSongPlaying(0)) << c.name;
        const auto quiet = Hear(500);
        EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](int16_t s) { return s == 0; })) << c.name;
        c.resume(*mMusic);
        const auto after = Hear(100);
        for (size_t i = 0; i < 100; ++i) ASSERT_EQ(after[i * 2], ramp[1234 + i]) << c.name << " frame " << i;
    }
}

TEST_F(BassMixerTest, AnOffsetIsABytePosition)
{
    const auto ramp = Ramp(3000, -7000, 4);
    ASSERT_TRUE(mMusic->LoadSong(0, Write("song.wav", MonoWav(ramp))));
    mMusic->PlaySong(0, 4000, false);  // two bytes a frame
    const auto out = Hear(10);
    // The song is mono with 16-bit samples, so byte 4000 is the start of frame 4000 / 2 = 2000.
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(out[i * 2], ramp[2000 + i]);
}

TEST_F(BassMixerTest, FadesStepByStepPerUpdate)
{
    // A constant signal makes each output sample a direct reading of the volume: 20000 at full,
    // 10000 at half. Its 441 frames are also the block pulled after each Update.
    ASSERT_TRUE(mMusic->LoadSong(0, Write("hum.wav", MonoWav(std::vector<int16_t>(441, 20000)))));
    mMusic->FadeInSong(0, 0, 0.01f, false);
    std::vector<int> levels;
    for (int update = 0; update < 101; ++update) {
        mMusic->Update();
        levels.push_back(Hear(441).back());
    }
    EXPECT_EQ(levels[0], 0);
    // This is the 51st update: 51 steps of 0.01f make just under 0.51, sent as 50.
    EXPECT_NEAR(levels[50], 10000, 100);  // volume 50 is half the amplitude
    EXPECT_EQ(levels[100], 20000);
    EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end()));
    // At most two updates may give the same level; more would mean that steps are lost between the
    // interface and the mixer.
    EXPECT_LT(std::count(levels.begin(), levels.end(), levels[60]), 3);  // every step is heard

    mMusic->SetMasterVolume(0.5);
    EXPECT_NEAR(Hear(441).back(), 10000, 100);
    // Back to full, so that the fade-out below starts from the unscaled level.
    mMusic->SetMasterVolume(1.0);

    mMusic->FadeOutSong(0, true, 0.01f);
    levels.clear();
    for (int update = 0; update < 101; ++update) {
        mMusic->Update();
        levels.push_back(Hear(441).back());
    }
    // Read from back to front the levels may not fall, which means they never rise during the
    // fade-out.
    EXPECT_TRUE(std::is_sorted(levels.rbegin(), levels.rend()));
    EXPECT_EQ(levels.back(), 0);
    EXPECT_FALSE(mMusic->IsSongPlaying(0));
}

// Checks not only that loading fails but which reason the library gives. A WAV with a format chunk
// but a coding that isn't decoded gives the codec error, while one with no format chunk at all
// counts as a malformed file.
TEST_F(BassMixerTest, ModulesAndUndecodableStreamsAreRefused)
{
    struct Case {
        const char* name;
        soundtest::Bytes bytes;
        int error;
    } cases[] = {
        {"tune.it", {'I', 'M', 'P', 'M', 0, 0, 0, 0}, plat::bass::kErrorNotAvail},
        {"tune.xm", {'E', 'x', 't', 'e', 'n', 'd', 'e', 'd'}, plat::bass::kErrorNotAvail},
        {"song.mp3", {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x64}, plat::bass::kErrorCodec},
        {"song.wav", soundtest::Wav({soundtest::FmtChunk(1, 44100, 4, 2), soundtest::Chunk{"data", {1, 2}}}),
         plat::bass::kErrorCodec},
        {"bad.wav", soundtest::Wav({soundtest::Chunk{"data", {1, 2}}}), plat::bass::kErrorFileForm},
        {"bad.ogg", {'O', 'g', 'g', 'S', 0, 2, 0, 0}, plat::bass::kErrorFileForm},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(mMusic->LoadSong(0, Write(c.name, c.bytes))) << c.name;
        EXPECT_EQ(ErrorCode(), c.error) << c.name << ": " << plat::BassErrorText(ErrorCode());
    }
    // A refused load leaves no entry under its id.
    EXPECT_TRUE(mMusic->mSongMap.empty());
}

TEST_F(BassMixerTest, AReloadedIdPlaysTheNewSong)
{
    ASSERT_TRUE(mMusic->LoadSong(0, Write("a.wav", MonoWav(Ramp(100, 1000, 1)))));
    mMusic->PlaySong(0, 0, false);
    // Stops in the middle of the first song, so the reload has a playing song to replace.
    Hear(10);
    ASSERT_TRUE(mMusic->LoadSong(0, Write("b.wav", MonoWav(Ramp(100, -1000, -1)))));
    const auto between = Hear(20);  // the earlier song went with its id
    EXPECT_TRUE(std::all_of(between.begin(), between.end(), [](int16_t s) { return s == 0; }));
    mMusic->PlaySong(0, 0, false);
    EXPECT_EQ(Hear(1)[0], -1000);
}

}  // namespace
