// The built program on the X server that build.sh starts (KELVARRA_X_DISPLAY), started as the play
// command starts it: from its run folder, with nothing stored yet (private data, settings and lock
// folders). It comes up full screen; on a bare X server (no window manager) a full-screen window
// keeps its 800 by 600 while the frame is scaled to the whole screen, which puts the menu's lower
// part outside the window, so Alt+Enter through the X server takes it to a window first. Then the
// menu, a profile named by the keyboard, the Play button, the play screen and its rules, all through
// the X server's input; the window's pictures are checked against the game's own images from
// main.pak and saved as the build's artefacts (build/artefacts/xvfb/<test>/); closing the window
// ends the program with 0. A second run goes on to the upgrade screen and buys a building.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "program/XSession.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace xsession;

// Guards for waits on the program: far beyond what it needs, so that a loaded machine only slows
// the test down.
constexpr auto kStartGuard = 120s;
constexpr auto kStepGuard = 60s;
// A click that changed nothing by then is given again (the screen it aimed at was still moving in).
constexpr auto kClickAgain = 8s;

constexpr int kGameWidth = 800, kGameHeight = 600;

// Where the game draws its pieces in its 800 by 600 area once they have come to rest, and the
// points clicked, relative to the piece.
struct Piece {
    const char* image;
    int x, y;    // where it rests
    int radius;  // how far from there it is looked for
    double seen; // the share of its opaque pixels that shows it is there
    double light = 1.0; // how it is lit where nothing shades it
};
const Piece kTitle{"images/ui/menu_title.png", 0, 0, 4, 0.9};
const Piece kMenuPanel{"images/ui/menu_back.png", 190, 450, 4, 0.5};
const Piece kNewPlayer{"images/ui/window_new_profile.png", 200, 115, 24, 0.6};
const Piece kRules{"images/ui/window_help.png", 40, 30, 24, 0.6};
const Piece kPlayBackground{"images/field/background.png", 0, 0, 0, 0.0};
const Piece kLevelComplete{"images/ui/window_complete.png", 200, 85, 24, 0.6};
const Piece kUpgradePanel{"images/upgrade/panel_background.png", 0, 440, 0, 0.25};
// The first slot's button at rest, buyable and bought, shaded by its mask (black at 40 of 255)
// while the pointer is away.
const Piece kBuy{"images/upgrade/button_buy.png", 14, 548, 0, 0.4, (255.0 - 40.0) / 255.0};
const Piece kBought{"images/upgrade/button_bought.png", 14, 548, 0, 0.4, (255.0 - 40.0) / 255.0};
constexpr int kNameBox[2] = {200, 177};     // in the new-player window
constexpr int kOkButton[2] = {198, 254};    // in the new-player window
constexpr int kPlayButton[2] = {463, 61};   // in the menu panel
constexpr int kRulesClose[2] = {138, 484};  // in the rules window
constexpr int kContinue[2] = {198, 361};    // in the level-complete window
constexpr int kFirstBuy[2] = {65, 566};     // the first slot's button, on the screen
constexpr int kTopFigures[4] = {200, 15, 450, 35}; // the play screen's resources and score
// The share of the play screen's background that shows around its panels and windows.
constexpr double kPlayBackgroundSeen = 0.08;
// The game's windows shade the screen behind them with black at 80 of 255.
constexpr double kShade = (255.0 - 80.0) / 255.0;

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::set<std::string> FolderEntries(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        names.insert(entry.path().filename().string());
    return names;
}

class PlayCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDisplay = Env("KELVARRA_X_DISPLAY");
        if (mDisplay.empty())
            GTEST_SKIP() << "No X server for the program (KELVARRA_X_DISPLAY is unset; build.sh test starts Xvfb)";
        mX = std::make_unique<XServer>(mDisplay);
        ASSERT_TRUE(mX->Open()) << "cannot reach the X server " << mDisplay;
        if (!mX->HasXTest())
            GTEST_SKIP() << "No XTEST on " << mDisplay << ": real input cannot be given";
        ASSERT_TRUE(fs::exists(fs::path(KELVARRA_RUN_DIR) / "kelvarra")) << "the program is not built";
        mHome = MakeTempFolder("kelvarra-play");
        ASSERT_FALSE(mHome.empty());
        for (const char* sub : {"/data", "/config", "/cache"})
            fs::create_directory(mHome + sub);
        // The lock folder is private to its user, as the system's own is.
        ASSERT_EQ(mkdir((mHome + "/runtime").c_str(), 0700), 0);
        for (const Piece* piece : {&kTitle, &kMenuPanel, &kNewPlayer, &kRules, &kPlayBackground, &kLevelComplete,
                                   &kUpgradePanel, &kBuy, &kBought}) {
            mPictures[piece] = LoadDataPicture(piece->image);
            ASSERT_FALSE(mPictures[piece].Empty()) << piece->image << " is not in main.pak";
        }
        mRunFolderBefore = FolderEntries(KELVARRA_RUN_DIR);
    }

    void TearDown() override
    {
        if (mProgram.Running()) {
            ADD_FAILURE() << "the program was still running; its output:\n" << mProgram.Log();
            mProgram.Kill();
        }
        if (!mHome.empty()) {
            std::error_code ignored;
            fs::remove_all(mHome, ignored);
        }
        mX.reset();
    }

    // Where a piece shows in the shot, when it shows.
    bool Shows(const Picture& shot, const Piece& piece, Found* at = nullptr, double shade = 1.0)
    {
        const Found found = FindNear(shot, mPictures[&piece], piece.x, piece.y, piece.radius, piece.light * shade);
        if (at)
            *at = found;
        return found.score >= piece.seen;
    }
    bool ShowsShaded(const Picture& shot, const Piece& piece) { return Shows(shot, piece, nullptr, kShade); }
    double PlayBackgroundSeen(const Picture& shot, double light = 1.0)
    {
        return MatchAt(shot, mPictures[&kPlayBackground], 0, 0, 2, light);
    }

    // The program's window as it is now, a window of the game's size away from the screen's corner,
    // where the full-screen one was.
    bool Windowed(Window& w)
    {
        w = mX->WindowOf(mProgram.Pid());
        int x = 0, y = 0, width = 0, height = 0;
        return w && mX->Geometry(w, x, y, width, height) && width == kGameWidth && height == kGameHeight &&
               (x != 0 || y != 0);
    }

    // Polls screenshots of the windowed program until `done` holds for one; `retry` runs each time
    // kClickAgain has passed without it. Fails the test when the guard runs out or the program ends.
    bool WaitFor(const std::string& what, const std::function<bool(const Picture&)>& done,
                 const std::function<void()>& retry = nullptr)
    {
        const Deadline guard(kStepGuard);
        Deadline again(kClickAgain);
        while (!guard.Passed()) {
            if (!mProgram.Running()) {
                ADD_FAILURE() << "the program ended while waiting for " << what << "; its output:\n"
                              << mProgram.Log();
                return false;
            }
            Window w = 0;
            if (Windowed(w)) {
                mWindow = w;
                mShot = mX->Grab(w);
                if (!mShot.Empty() && done(mShot))
                    return true;
            }
            if (retry && again.Passed()) {
                retry();
                again = Deadline(kClickAgain);
            }
            std::this_thread::sleep_for(50ms);
        }
        if (!mShot.Empty())
            Keep("failed");
        ADD_FAILURE() << "no " << what << " (the last picture is failed.png in " << mArtefacts << ")";
        return false;
    }

    // Something drawn: not a black window.
    static bool Drawn(const Picture& shot)
    {
        long lit = 0;
        for (uint32_t p : shot.pixels)
            lit += (p & 0xE0E0E0u) != 0;
        return lit > long(shot.pixels.size() / 100);
    }

    void Keep(const std::string& name)
    {
        EXPECT_TRUE(SavePicture(mArtefacts + "/" + name + ".png", mShot)) << "cannot save " << name;
    }

    // This test's pictures, in a folder of their own.
    void KeepIn(const std::string& folder)
    {
        mArtefacts = std::string(KELVARRA_ARTEFACT_DIR) + "/" + folder;
        std::error_code ignored;
        fs::remove_all(mArtefacts, ignored);
        fs::create_directories(mArtefacts, ignored);
    }

    // Starts the program in the run folder and takes it from its first full-screen window to a
    // window of its own.
    void StartWindowed(const std::string& runFolder)
    {
        ASSERT_TRUE(mProgram.Start(runFolder, "./kelvarra", mHome, mDisplay));
        bool startedAgain = false;

        // Full screen first, as nothing is stored yet: from the screen's corner. The program makes
        // its window anew while it starts; the one that has the keyboard and shows a drawn frame is
        // its own for good.
        Window first = 0;
        Picture frame;
        const Deadline started(kStartGuard);
        while (!started.Passed() && mProgram.Running()) {
            if (!startedAgain && mProgram.Log().find("No video") != std::string::npos) {
                // The X server refused the program's connection (see XServer): once more.
                startedAgain = true;
                mProgram.Kill();
                ASSERT_TRUE(mProgram.Start(runFolder, "./kelvarra", mHome, mDisplay));
            }
            first = mX->WindowOf(mProgram.Pid());
            if (first && mX->Focus() == first) {
                mX->MoveTo(first, kGameWidth / 2, kGameHeight / 2);
                frame = mX->Grab(first);
                if (Drawn(frame))
                    break;
            }
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(Drawn(frame)) << "no window with a frame drawn; the program's output:\n" << mProgram.Log();
        mShot = frame;
        Keep("start-full-screen");
        int x = -1, y = -1, width = 0, height = 0;
        ASSERT_TRUE(mX->Geometry(first, x, y, width, height));
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        mX->AltEnter();
    }

    // From the title to the first level's field: a profile named, the Play button, the rules.
    void PlayTheFirstLevel()
    {
        // The title, the loading, then the menu with the first profile asked for (the menu dimmed
        // behind that window).
        Found newPlayer;
        ASSERT_TRUE(WaitFor("menu with the new-player window", [&](const Picture& shot) {
            return Shows(shot, kNewPlayer, &newPlayer) && ShowsShaded(shot, kTitle);
        }));
        Keep("menu-new-player");
        const Picture asked = mShot;

        // A name typed, then OK.
        mX->MoveTo(mWindow, newPlayer.x + kNameBox[0], newPlayer.y + kNameBox[1]);
        auto type = [&] { mX->TypeText("ada"); };
        type();
        ASSERT_TRUE(WaitFor("name in the name box", [&](const Picture& shot) {
            return ChangedShare(shot, asked, newPlayer.x + kNameBox[0] - 60, newPlayer.y + kNameBox[1] - 12, 120,
                                24) > 0.05;
        }, type));
        const std::string profile = mHome + "/data/Quorel Studio/Kelvarra/profiles/slot0.profile";
        auto clickOk = [&] { mX->Click(mWindow, newPlayer.x + kOkButton[0], newPlayer.y + kOkButton[1]); };
        clickOk();
        Found panel;
        ASSERT_TRUE(WaitFor("menu with the named profile", [&](const Picture& shot) {
            return !Shows(shot, kNewPlayer) && Shows(shot, kTitle) && Shows(shot, kMenuPanel, &panel) &&
                   fs::exists(profile);
        }, clickOk));
        Keep("menu");
        EXPECT_LT(PlayBackgroundSeen(mShot), kPlayBackgroundSeen / 4) << "the menu looks like the play screen";

        // The Play button: the play screen, the first level opening with its rules.
        auto clickPlay = [&] { mX->Click(mWindow, panel.x + kPlayButton[0], panel.y + kPlayButton[1]); };
        clickPlay();
        Found rules;
        ASSERT_TRUE(WaitFor("play screen with its rules", [&](const Picture& shot) {
            return Shows(shot, kRules, &rules) && !ShowsShaded(shot, kTitle) &&
                   PlayBackgroundSeen(shot, kShade) >= kPlayBackgroundSeen;
        }, clickPlay));
        Keep("play");
        const Picture withRules = mShot;

        // The rules closed: the field.
        auto clickClose = [&] { mX->Click(mWindow, rules.x + kRulesClose[0], rules.y + kRulesClose[1]); };
        clickClose();
        ASSERT_TRUE(WaitFor("play screen without its rules", [&](const Picture& shot) {
            return !Shows(shot, kRules) && PlayBackgroundSeen(shot) >= kPlayBackgroundSeen;
        }, clickClose));
        Keep("play-field");
        EXPECT_GT(ChangedShare(mShot, withRules, 0, 0, kGameWidth, kGameHeight), 0.2);
    }

    // Closed as a window manager closes a window: the program ends by itself, with 0.
    void CloseAndExpectExitZero()
    {
        mX->AskToClose(mWindow);
        int status = -1;
        ASSERT_TRUE(mProgram.WaitForExit(kStepGuard, status)) << "still running after its window was closed";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "wait status " << status << "; the program's output:\n" << mProgram.Log();
    }

    std::string mDisplay;
    std::unique_ptr<XServer> mX;
    std::string mHome;
    std::string mArtefacts;
    std::map<const Piece*, Picture> mPictures;
    std::set<std::string> mRunFolderBefore;
    Program mProgram;
    Window mWindow = 0;
    Picture mShot;
};

TEST_F(PlayCommandTest, ReachesTheMenuAndThePlayScreenThroughTheXServersInput)
{
    KeepIn("play");
    StartWindowed(KELVARRA_RUN_DIR);
    if (HasFatalFailure())
        return;
    PlayTheFirstLevel();
    if (HasFatalFailure())
        return;
    CloseAndExpectExitZero();
    EXPECT_EQ(FolderEntries(KELVARRA_RUN_DIR), mRunFolderBefore) << "the program left files in its run folder";
}

// A build click on the upgrade screen buys: the first level is won with the cheat keys (a copy
// of the run folder whose built-in settings switch them on: resources with 0, the level won with
// Enter), the level-complete window's Continue, then, with the keyboard taken by another client,
// the first slot's Build button clicked once through the X server; the panels go, come back at a
// click and show that slot bought.
TEST_F(PlayCommandTest, ABuildClickOnTheUpgradeScreenBuysEvenWithTheKeyboardElsewhere)
{
    KeepIn("upgrade");
    const std::string run = mHome + "/run";
    fs::create_directory(run);
    // The program is linked where the file system allows it, copied where it does not; its
    // folder is the copy's, so it reads the copy's config.xml.
    std::error_code linked;
    fs::create_hard_link(fs::path(KELVARRA_RUN_DIR) / "kelvarra", fs::path(run) / "kelvarra", linked);
    if (linked)
        fs::copy_file(fs::path(KELVARRA_RUN_DIR) / "kelvarra", fs::path(run) / "kelvarra");
    fs::create_symlink(fs::path(KELVARRA_RUN_DIR) / "main.pak", fs::path(run) / "main.pak");
    std::ifstream in(fs::path(KELVARRA_RUN_DIR) / "config.xml");
    std::stringstream config;
    config << in.rdbuf();
    std::string text = config.str();
    const std::string off = "name=\"cheat_keys\" val=\"false\"";
    const size_t at = text.find(off);
    ASSERT_NE(at, std::string::npos) << "config.xml has no cheat_keys switch";
    text.replace(at, off.size(), "name=\"cheat_keys\" val=\"true\"");
    std::ofstream(fs::path(run) / "config.xml") << text;

    StartWindowed(run);
    if (HasFatalFailure())
        return;
    PlayTheFirstLevel();
    if (HasFatalFailure())
        return;

    // Resources for the first building (the top panel's figures change), then the level won.
    const Picture field = mShot;
    mX->MoveTo(mWindow, kGameWidth / 2, kGameHeight / 2);
    auto addResources = [&] { mX->TypeText("000000"); };
    addResources();
    ASSERT_TRUE(WaitFor("resources added", [&](const Picture& shot) {
        return ChangedShare(shot, field, kTopFigures[0], kTopFigures[1], kTopFigures[2], kTopFigures[3]) > 0.02;
    }, addResources));
    mX->PressReturn();
    Found complete;
    ASSERT_TRUE(WaitFor("level-complete window", [&](const Picture& shot) {
        return Shows(shot, kLevelComplete, &complete);
    }));
    Keep("level-complete");
    auto clickContinue = [&] { mX->Click(mWindow, complete.x + kContinue[0], complete.y + kContinue[1]); };
    clickContinue();

    // The upgrade screen with its panels at rest, the first building to be had.
    ASSERT_TRUE(WaitFor("upgrade screen", [&](const Picture& shot) {
        return Shows(shot, kUpgradePanel) && Shows(shot, kBuy);
    }, clickContinue));
    Keep("upgrade");

    // Another client takes the keyboard (on a bare X server nobody gives it back on a click), then
    // one click on Build: the panels go while the building goes up.
    mX->FocusRoot();
    mX->Click(mWindow, kFirstBuy[0], kFirstBuy[1]);
    ASSERT_TRUE(WaitFor("panels gone after the build click", [&](const Picture& shot) {
        return !Shows(shot, kUpgradePanel) && MatchAt(shot, mPictures[&kUpgradePanel], 0, 440) < 0.1;
    }));
    // A click on the town brings them back; the slot shows its building bought.
    mX->Click(mWindow, kGameWidth / 2, 200);
    ASSERT_TRUE(WaitFor("the first building bought", [&](const Picture& shot) {
        return Shows(shot, kBought) && !Shows(shot, kBuy);
    }));
    Keep("upgrade-bought");

    CloseAndExpectExitZero();
}

} // namespace
