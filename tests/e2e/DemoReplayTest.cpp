// The run recorded with the framework's own demo recording, then played back from the demo file by
// a fresh game over a fresh profile folder while the steps only watch: the playback reaches every
// step at the same update and ends with the same profile, the same files in the data folder and
// the same screenshot.
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "NewPlayerRun.h"
#include "files/Utilities.h"
#include "support/Files.h"

namespace {

using namespace e2e;

// What a run leaves behind, to compare between the recording and the playback.
struct Outcome {
    std::vector<long> stepUpdates;  // the update at which each step acted
    int32_t updates = 0;
    std::string name;
    int32_t level = 0, score = 0, gold = 0, food = 0, supplies = 0;
    uint32_t buildings = 0, people = 0;
    std::vector<uint8_t> record;  // the whole profile record
    std::map<std::string, std::string> dataFiles;  // the files the game wrote, by relative path
    uint64_t screenshot = 0;  // checksum of the final screenshot's file
};

// FNV-1a over the bytes.
uint64_t Checksum(const std::string& bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (char c : bytes)
        hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    return hash;
}

using Build = std::function<void(Steps&)>;

class DemoReplay : public PlayThrough {
protected:
    // Runs of the program, one after another over one profile folder, each recorded into a demo
    // file; then the same runs played back from those files over a fresh profile folder. Each
    // build adds a run's steps (it is called once for the recording and once for the playback).
    void RecordAndReplay(const std::vector<Build>& runs, long maxUpdates)
    {
        const std::string replayFolder = mFolder + "/replay";
        fs::create_directories(replayFolder);
        const auto demo = [&](size_t run) { return mFolder + "/run" + std::to_string(run) + ".dmo"; };

        std::vector<Outcome> recorded;
        for (size_t i = 0; i < runs.size(); ++i) {
            recorded.push_back(Run(runs[i], maxUpdates, [&](PlayedGame& game) {
                game.mRecordingDemo = true;
                game.mDemoFileName = demo(i);
            }));
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(fs::exists(demo(i)));
        }

        ::setenv("XDG_DATA_HOME", (replayFolder + "/data").c_str(), 1);
        std::vector<Outcome> played;
        for (size_t i = 0; i < runs.size() && !HasFatalFailure(); ++i)
            played.push_back(Run(runs[i], maxUpdates, [&](PlayedGame& game) {
                game.mSettingsFile = replayFolder + "/settings.cfg";
                game.mPlayingDemo = true;
                game.mDemoFileName = demo(i);
                game.mWatching = true;
            }));
        ::setenv("XDG_DATA_HOME", (mFolder + "/data").c_str(), 1);
        if (HasFatalFailure())
            return;
        for (size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE("run " + std::to_string(i + 1));
            Compare(played[i], recorded[i]);
        }
    }

    static void Compare(const Outcome& played, const Outcome& recorded)
    {
        EXPECT_EQ(played.stepUpdates, recorded.stepUpdates) << "a step reached at another update";
        EXPECT_EQ(played.updates, recorded.updates);
        EXPECT_EQ(played.name, recorded.name);
        EXPECT_EQ(played.level, recorded.level);
        EXPECT_EQ(played.score, recorded.score);
        EXPECT_EQ(played.gold, recorded.gold);
        EXPECT_EQ(played.food, recorded.food);
        EXPECT_EQ(played.supplies, recorded.supplies);
        EXPECT_EQ(played.buildings, recorded.buildings);
        EXPECT_EQ(played.people, recorded.people);
        EXPECT_TRUE(played.record == recorded.record) << "the profile records differ";
        ASSERT_NE(recorded.screenshot, 0u) << "no screenshot was saved";
        EXPECT_EQ(played.screenshot, recorded.screenshot) << "the final screens differ";
        std::vector<std::string> names;
        for (const auto& [name, bytes] : recorded.dataFiles)
            names.push_back(name);
        std::vector<std::string> playedNames;
        for (const auto& [name, bytes] : played.dataFiles)
            playedNames.push_back(name);
        ASSERT_EQ(playedNames, names);
        for (const auto& [name, bytes] : recorded.dataFiles)
            EXPECT_TRUE(played.dataFiles.at(name) == bytes)
                << name << " differs: checksum " << Checksum(played.dataFiles.at(name)) << " played, "
                << Checksum(bytes) << " recorded";
    }

private:
    Outcome Run(const Build& build, long maxUpdates,
                const std::function<void(PlayedGame&)>& prepare)
    {
        Outcome outcome;
        Steps steps;
        build(steps);
        for (Steps::Step& step : steps.mSteps) {
            // A playback that has lost its stream ends at once.
            step.when = [this, when = std::move(step.when)] {
                if (!Game().mDemoStreamError.empty())
                    Game().Shutdown();
                return when();
            };
            step.action = [this, &outcome, action = std::move(step.action)] {
                outcome.stepUpdates.push_back(Game().mUpdateCount);
                action();
            };
        }
        const std::string dataFolder = std::getenv("XDG_DATA_HOME");
        Play(steps, maxUpdates, prepare, [&](PlayedGame& game) {
            EXPECT_TRUE(game.mDemoStreamError.empty()) << game.mDemoStreamError;
            outcome.updates = game.mUpdateCount;
            UserProfile* profile = UserProfile::GetInstance();
            outcome.name = GetProfileName();
            outcome.level = profile->mLevel;
            outcome.score = profile->mScore;
            outcome.gold = profile->mGold;
            outcome.food = profile->mFood;
            outcome.supplies = profile->mSupplies;
            outcome.buildings = profile->mBoughtBuildings;
            outcome.people = profile->mPeopleBonus;
            const auto* bytes = reinterpret_cast<const uint8_t*>(static_cast<const UserInfo*>(profile));
            outcome.record.assign(bytes, bytes + sizeof(UserInfo));
            // The whole screen drawn afresh, then the game's own screenshot of it.
            game.mWidgetManager->MarkTreeDirty();
            game.mWidgetManager->DrawScreen();
            const fs::path shots = GetDataFolder() + "_screenshots";
            std::set<fs::path> before;
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator(shots, ignored))
                before.insert(entry.path());
            game.SaveScreenshot();
            for (const auto& entry : fs::directory_iterator(shots, ignored))
                if (!before.count(entry.path()))
                    outcome.screenshot = Checksum(ReadFileText(entry.path()));
        });
        // The game has gone: its profile slot is written.
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(dataFolder, ignored)) {
            if (!entry.is_regular_file())
                continue;
            const std::string name = fs::relative(entry.path(), dataFolder).string();
            if (name.find("_screenshots") == std::string::npos)
                outcome.dataFiles[name] = ReadFileText(entry.path());
        }
        return outcome;
    }
};

// The short run: the title, loading, the first profile typed in, the menu.
TEST_F(DemoReplay, ANewProfileTypedInPlaysBackFromTheDemoFile)
{
    RecordAndReplay({[this](Steps& steps) {
        steps.Add("the first profile asked for", [] { return Shown(NewProfileWindow::PeekInstance()); },
                  [this] { Game().Input().Text("anna"); });
        steps.Add("the name typed", [] { return NewProfileWindow::PeekInstance()->mNameBox->mText == "ANNA"; },
                  [this] { Game().ClickOn(NewProfileWindow::PeekInstance()->mOkButton); });
        steps.Add("the menu with the profile", [this] {
            auto* menu = dynamic_cast<MenuScreen*>(Game().Current());
            return menu && NewProfileWindow::PeekInstance() == nullptr && Shown(menu->mPanel->mStart);
        }, [] { EXPECT_EQ(GetProfileName(), "ANNA"); });
    }}, 20000);
}

// The whole first run of a new player, from the title to the exit button, and the second run,
// which finds the profile that the first one left.
TEST_F(DemoReplay, TheNewPlayersRunsPlayBackFromTheirDemoFiles)
{
    std::vector<std::unique_ptr<NewPlayerRun>> runs;
    const auto newRun = [&] {
        runs.push_back(std::make_unique<NewPlayerRun>([this]() -> PlayedGame& { return Game(); }));
        return runs.back().get();
    };
    RecordAndReplay({[&](Steps& steps) { newRun()->WholeFirstRun(steps, 19); },
                     [&](Steps& steps) { newRun()->FindsTheProfile(steps, "ANNA", 2); }},
                    60000);
}

}  // namespace
