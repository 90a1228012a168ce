// The music list read into the music interface, its failures, track changes with their fades,
// and the lookups of texts, images, fonts and sounds by id.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "ScreenTestSupport.h"
#include "files/TinyXmlLoader.h"
#include "game/MusicManager.h"
#include "sound/MusicInterface.h"

namespace {

using screentest::Log;

// Plays nothing and writes each call as one line of text, so that a test can compare order and
// arguments together.
class RecordingMusic : public Vrim::MusicInterface {
public:
    explicit RecordingMusic(Log& log) : mLog(log) {}
    bool LoadSong(int songId, const std::string& fileName) override
    {
        mLog.push_back("load " + std::to_string(songId) + " " + fileName);
        // A refused file is still logged, which keeps an attempt apart from a success.
        return fileName != mRefused;
    }
    void FadeInSong(int songId, int offset, double step, bool noLoop) override
    {
        mLog.push_back("in " + std::to_string(songId) + " " + std::to_string(offset) + Step(step) +
                       (noLoop ? " once" : " loop"));
    }
    void FadeOutSong(int songId, bool stopWhenFaded, double step) override
    {
        mLog.push_back("out " + std::to_string(songId) + (stopWhenFaded ? " stop" : " keep") + Step(step));
    }
    // The steps are the float values widened, not the decimal doubles.
    static std::string Step(double step)
    {
        // 0.01f widened to double differs from 0.01, so a caller passing the plain double misses
        // both cases and is logged by to_string as "0.010000". The comparison of logs then fails.
        if (step == double(0.01f))
            return " 0.01f";
        if (step == double(0.05f))
            return " 0.05f";
        return " " + std::to_string(step);
    }
    Log& mLog;
    std::string mRefused;  // the file that LoadSong refuses
};

// Puts a recording interface into the application and makes a temporary folder the current one,
// since the manager reads its list by a relative path. The manager is a single instance that reads
// the list when it is created, so a test writes the list first and then calls GetInstance or one
// of the free functions.
class MusicManagerTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        mApp.mMusicInterface = std::make_unique<RecordingMusic>(mLog);
        // With a null buffer getcwd allocates the result itself, so it is copied and then freed.
        char* cwd = ::getcwd(nullptr, 0);
        mOldFolder = cwd;
        std::free(cwd);
        ASSERT_EQ(::chdir(mFolder.Path().c_str()), 0);
    }
    void TearDown() override
    {
        // Dropping the instance makes the next test's manager read its own list instead of keeping
        // these tracks.
        MusicManager::DeleteInstance();
        // A failure here is not fatal, so the base class still gets its TearDown.
        EXPECT_EQ(::chdir(mOldFolder.c_str()), 0);
        ScreenTest::TearDown();
    }
    void WriteList(const std::string& xml) { mFolder.Write("properties/music.xml", xml); }

    Log mLog;
    TempFolder mFolder;
    std::string mOldFolder;
};

// Loads follow the track number, main_menu_track being 0 and level_track1 to level_track3 being 1
// to 3, whatever the order in the file. The file name is passed on unchanged, backslash included.
TEST_F(MusicManagerTest, ListLoadsTheTracksItNames)
{
    struct Case {
        const char* xml;
        Log loads;
    };
    const Case cases[] = {
        {R"(<Music><level_track3 file="c.ogg"/><main_menu_track file="music\menu.ogg"/>
            <level_track1 file="a.ogg"/><level_track2 file="b.ogg"/></Music>)",
         {"load 0 music\\menu.ogg", "load 1 a.ogg", "load 2 b.ogg", "load 3 c.ogg"}},
        // Only the first of a tag; a track without a file is skipped; other tags are ignored.
        {R"(<Music><level_track1 file="first"/><level_track1 file="second"/><main_menu_track/>
            <level_track4 file="x"/><level_track2 name="y"/></Music>)",
         {"load 1 first"}},
        {R"(<music><main_menu_track file="a"/></music>)", {}},
        {R"(<?xml version="1.0"?><Music/>)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        WriteList(c.xml);
        mLog.clear();
        // The old instance has to go after the new list is written and before GetInstance, or the
        // earlier case's list would stay in use.
        MusicManager::DeleteInstance();
        MusicManager* manager = MusicManager::GetInstance();
        EXPECT_EQ(mLog, c.loads);
        // Reading the list starts no music; -1 stands for no current track.
        EXPECT_EQ(manager->mCurrentTrack, -1);
        EXPECT_TRUE(mApp.mBoxes.empty());
    }
}

// Every named track is tried; the count holds only those the interface took.
TEST_F(MusicManagerTest, TheCountLeavesOutTracksTheInterfaceRefused)
{
    WriteList(R"(<Music><main_menu_track file="menu.ogg"/><level_track1 file="broken.ogg"/>
        <level_track2 file="b.ogg"/></Music>)");
    TiXmlDocument document;
    // The path has a backslash while the file was written with a forward slash, so the loader has
    // to accept both forms.
    ASSERT_TRUE(LoadXmlDocument(document, "properties\\music.xml"));
    // A separate interface is handed in directly, and it shares the fixture's log. Three tracks
    // are tried and one is refused, which gives 2.
    RecordingMusic music(mLog);
    music.mRefused = "broken.ogg";
    mLog.clear();
    EXPECT_EQ(ReadMusicList(document, &music), 2);
    EXPECT_EQ(mLog, (Log{"load 0 menu.ogg", "load 1 broken.ogg", "load 2 b.ogg"}));
}

TEST_F(MusicManagerTest, UnreadableListIsReportedAndLeavesNoSongs)
{
    // The null entry must stay first: once a later case has written a list, the file remains in
    // the folder and "no file" can't be tested any more.
    const char* bad[] = {nullptr, "<Music><main_menu_track file=\"a\"></Music>", ""};
    for (const char* text : bad) {
        SCOPED_TRACE(text ? text : "(no file)");
        if (text)
            WriteList(text);
        mApp.mBoxes.clear();
        mLog.clear();
        MusicManager::DeleteInstance();
        MusicManager::GetInstance();
        EXPECT_TRUE(mLog.empty());
        // Fatal, because the box is read by index right after.
        ASSERT_EQ(mApp.mBoxes.size(), 1u);
        EXPECT_EQ(mApp.mBoxes[0].first, "Error");
        const std::string& message = mApp.mBoxes[0].second;
        const std::string head = "Couldn't open music.xml. Error returned:\n\"";
        // The head ends with the opening quote. More than one further character means that some
        // error text stands before the closing quote.
        ASSERT_GT(message.size(), head.size() + 1);
        EXPECT_EQ(message.substr(0, head.size()), head);
        EXPECT_EQ(message.back(), '"');
    }
    // Track changes don't ask whether a song was loaded; the fades are sent to the interface all
    // the same.
    PlayMenuMusic();  // still harmless
    EXPECT_EQ(mLog, (Log{"out -1 stop 0.01f", "in 0 0 0.01f loop"}));
}

// The first change fades out track -1, as nothing played before. Level 5 is still track 1, level 6
// moves to track 2, and level 7 stays there and logs nothing. FadeOutMusic keeps the song and uses
// the faster step; FadeInMusic then brings back the same track with offset -1 instead of 0.
TEST_F(MusicManagerTest, TrackChangesCrossFadeOnlyWhenTheTrackChanges)
{
    WriteList(R"(<Music/>)");
    PlayMenuMusic();
    PlayMenuMusic();  // entering the menu again keeps the track playing
    PlayLevelMusic(5);
    PlayLevelMusic(6);
    PlayLevelMusic(7);
    FadeOutMusic();
    FadeInMusic();
    EXPECT_EQ(mLog, (Log{"out -1 stop 0.01f", "in 0 0 0.01f loop", "out 0 stop 0.01f", "in 1 0 0.01f loop",
                         "out 1 stop 0.01f", "in 2 0 0.01f loop", "out 2 keep 0.05f", "in 2 -1 0.01f loop"}));
}

TEST_F(MusicManagerTest, LevelsRotateThroughThreeTracksFiveLevelsEach)
{
    WriteList(R"(<Music/>)");
    // The levels lie at the edges of the blocks of five. The values fit (level - 1) / 5 % 3 + 1 in
    // whole numbers: level 15 gives 2 + 1 = 3, and level 16 gives 3 % 3 + 1 = 1.
    const std::pair<int, int> cases[] = {{1, 1}, {5, 1}, {6, 2}, {10, 2}, {11, 3}, {15, 3}, {16, 1}, {20, 1}, {21, 2}, {31, 1}};
    for (auto [level, track] : cases) {
        PlayLevelMusic(level);
        EXPECT_EQ(MusicManager::GetInstance()->mCurrentTrack, track) << "level " << level;
    }
}

TEST_F(MusicManagerTest, LookupsByIdAndTheirMisses)
{
    mApp.SetStringProperty("but_start", "Start");
    EXPECT_EQ(GetText("but_start"), "Start");
    EXPECT_EQ(GetText("no_such_key"), "");

    Vrim::MemoryImage* image = AddImage("IMAGE_A", 4, 3);
    EXPECT_EQ(GetImageById("IMAGE_A"), image);
    EXPECT_EQ(GetImageById("IMAGE_B"), nullptr);
    // A resource that is known but holds no image is answered like an unknown id.
    auto* unloaded = new Vrim::ResourceManager::ImageRes();
    ReplaceResource(mApp.mResourceManager->mImages, "IMAGE_UNLOADED", unloaded);
    EXPECT_EQ(GetImageById("IMAGE_UNLOADED"), nullptr);
    EXPECT_EQ(GetImageById("IMAGE_A"), image);  // the lookup kept nothing and released nothing

    Vrim::Font* font = AddFont("FONT_A");
    EXPECT_EQ(GetFontById("FONT_A"), font);
    EXPECT_EQ(GetFontById("FONT_B"), nullptr);

    AddSound("SOUND_A", 7);
    AddSound("SOUND_UNLOADED", -1);
    PlaySoundById("SOUND_A");
    PlaySoundById("SOUND_B");
    PlaySoundById("SOUND_UNLOADED");
    // Of the four calls only the first may play: the second id is unknown, the third has sound
    // number -1, and the last comes after sound is switched off. A second 7 in the list would mean
    // that the flag was ignored.
    mApp.mNoSoundNeeded = true;
    PlaySoundById("SOUND_A");
    EXPECT_EQ(mApp.mSoundsPlayed, (std::vector<int>{7}));
}

} // namespace
