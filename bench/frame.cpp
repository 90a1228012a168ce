// The game itself over the built data: the time from launch to the menu, full frames (update and
// draw and presentation of the whole 800 x 600 screen) of the play screen mid-level with chains, effects and
// particles, of the town view and of the upgrade screen, and the peak memory. Each figure is
// printed against its goal as the peer. With no arguments the program runs itself once in 2D
// and once in 3D, so that each mode has a process, a start-up and a peak of its own;
// --mode 2d|3d runs one, and --scene-threads N has the 3D device do its scenes on N threads
// (0, the default: as many as each scene's work is worth).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchCase.h"
#include "field/BrickHelper.h"
#include "field/Bricks.h"
#include "field/FieldLive.h"
#include "files/MersenneRandom.h"
#include "game/UserProfile.h"
#include "game/screens/TitleScreen.h"
#include "game/screens/GameStateManager.h"
#include "kelvarra/GameApp.h"
#include "platform/Backend.h"
#include "platform/d3d/Direct3D.h"
#include "platform/headless/HeadlessBackend.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFrameGoal = 2e-3, kMenuGoal = 1.0, kMemoryGoalMb = 150.0;

// A chain of three or more like bricks, found by a walk from each filled cell.
std::vector<int> FindChain(const FieldLive& field)
{
    auto kindAt = [&](int slot) -> int {
        const int c = slot % kFieldWidth, r = slot / kFieldWidth;
        if (!field.IsFilledCell(c, r) || field.IsCellBusy(c, r))
            return 0;
        return int(field.GetBrick(c, r)->GetKind());
    };
    std::vector<int> best;
    for (int start = 0; start < kFieldSlots; ++start) {
        const int kind = kindAt(start);
        if (kind == 0)
            continue;
        std::vector<int> path{start};
        std::vector<bool> used(kFieldSlots, false);
        used[size_t(start)] = true;
        for (bool grew = true; grew;) {
            grew = false;
            const int at = path.back(), c = at % kFieldWidth, r = at / kFieldWidth;
            const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& s : steps) {
                const int nc = c + s[0], nr = r + s[1];
                if (nc < 0 || nc >= kFieldWidth || nr < 0 || nr >= kFieldHeight)
                    continue;
                const int next = nr * kFieldWidth + nc;
                if (!used[size_t(next)] && kindAt(next) == kind) {
                    used[size_t(next)] = true;
                    path.push_back(next);
                    grew = true;
                    break;
                }
            }
        }
        if (path.size() >= 3 && path.size() > best.size())
            best = path;
    }
    return best;
}

// The game as the program starts it, driven by a script from its own updates.
class FrameApp : public GameApp {
public:
    explicit FrameApp(const std::string& folder)
    {
        mProgramFolder = KELVARRA_RUN_DIR;
        mSettingsFile = folder + "/settings.cfg";
        mSingleInstanceFolder = folder;
    }

    void PerformUpdate() override
    {
        ++mUpdates;
        if (mUpdates > 20000) { // a guard: the script never finished
            std::printf("frame: the script stopped in step %d\n", mStep);
            Shutdown();
            return;
        }
        if (mStep == 0) {
            // A player clicks through the splash images, so that the figure is the start-up's.
            if (mTitleScreen)
                mTitleScreen->KeyDown(' ');
            GameApp::PerformUpdate();
            GameState* menu = mStateManager ? mStateManager->FindState("MenuScreen") : nullptr;
            if (menu && !mStateManager->mStack.empty() && mStateManager->mStack.back() == menu) {
                mMenuSeconds = std::chrono::duration<double>(Clock::now() - mLaunch).count();
                mStep = 1;
                // The same level and the same chains in every run, so that runs compare.
                SeedGlobalRandom(sSeed);
                std::srand(sSeed);
                mStateManager->ChangeState(mStateManager->FindState("GameScreen"));
                mWait = 0;
            }
            return;
        }
        if (mStep == 1) { // the level starts; chains are drawn now and then
            Frame(mPlay, true);
            if (mPlay.size() >= kFrames) {
                mStep = 2;
                mStateManager->PushState(mStateManager->FindState("TownScreen"));
            }
            return;
        }
        if (mStep == 2) {
            Frame(mTown, false);
            if (mTown.size() >= kFrames) {
                mStep = 3;
                mStateManager->ChangeState(mStateManager->FindState("TownUpgradeScreen"));
            }
            return;
        }
        if (mStep == 3) {
            Frame(mUpgrade, false);
            if (mUpgrade.size() >= kFrames) {
                mStep = 4;
                Shutdown();
            }
            return;
        }
        GameApp::PerformUpdate();
    }

    // One update and a draw of the whole screen, timed once the screen has settled.
    void Frame(std::vector<double>& times, bool play)
    {
        if (play && ++mSinceChain >= 25) {
            mSinceChain = 0;
            DrawChain();
        }
        const auto t0 = Clock::now();
        GameApp::PerformUpdate();
        for (Vrim::Widget* child : mWidgetManager->mChildren)
            child->MarkDirty();
        mWidgetManager->DrawScreen();
        // The frame reaches the screen too: a display may finish its drawing only there.
        const auto t1 = Clock::now();
        PresentFrame(nullptr);
        const auto t2 = Clock::now();
        const double t = std::chrono::duration<double>(t2 - t0).count();
        if (++mWait > kSettle) {
            times.push_back(t);
            if (play)
                mPresent.push_back(std::chrono::duration<double>(t2 - t1).count());
        }
        if (times.size() >= kFrames)
            mWait = 0;
    }

    // A player's chain through the widgets, as the mouse would draw it.
    void DrawChain()
    {
        FieldLive* field = FieldLive::PeekInstance();
        if (!field)
            return;
        const std::vector<int> chain = FindChain(*field);
        if (chain.empty())
            return;
        BrickHelper* h = BrickHelper::GetInstance();
        auto px = [&](int slot) { return h->GetFieldOriginX() + (slot % kFieldWidth) * h->GetCellSize() + h->GetCellSize() / 2; };
        auto py = [&](int slot) { return h->GetFieldOriginY() + (slot / kFieldWidth) * h->GetCellSize() + h->GetCellSize() / 2; };
        mWidgetManager->MouseMove(px(chain.front()), py(chain.front()));
        mWidgetManager->MouseDown(px(chain.front()), py(chain.front()), 1);
        for (int slot : chain)
            mWidgetManager->MouseMove(px(slot), py(slot));
        mWidgetManager->MouseUp(px(chain.back()), py(chain.back()), 1);
        ++mChains;
    }

    static constexpr size_t kFrames = 400;
    static constexpr int kSettle = 150;
    static inline uint32_t sSeed = 20261227; // --seed
    Clock::time_point mLaunch;
    double mMenuSeconds = -1;
    int mStep = 0, mUpdates = 0, mWait = 0, mSinceChain = 0, mChains = 0;
    std::vector<double> mPlay, mTown, mUpgrade, mPresent;
};

int RunMode(bool threeD)
{
    const std::string mode = threeD ? "3d" : "2d";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kelvarra-frame-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("KELVARRA_HEADLESS", "1", 1);
    plat::SetBackend(std::make_unique<plat::HeadlessBackend>());

    const auto launch = Clock::now();
    int status = 0;
    bool skipped = false;
    {
        auto app = std::make_unique<FrameApp>(folder.string());
        app->mLaunch = launch;
        // The stored choice of the display, as a player's settings keep it.
        app->PutRegistryInt("Is3D", threeD ? 1 : 0);
        if (threeD)
            app->SetBoolProperty("force3d", true);
        app->Init();
        if (app->mInitialized && threeD != app->IsDisplay3D()) {
            std::printf("frame %s: the display started in %s; nothing measured\n", mode.c_str(),
                        app->IsDisplay3D() ? "3D" : "2D");
            skipped = true;
        } else if (!app->mInitialized) {
            std::printf("frame %s: the game did not start\n", mode.c_str());
            status = 1;
        } else {
            // A player exists, so that the menu asks for no first profile, and has read the
            // hints: the level's help window, opened at its 150th update, would otherwise cover the
            // field for every measured frame and take the chains' clicks.
            if (UserProfile::GetInstance()->CreateProfile("BENCH")) {
                SetShownHintsLow(~0u);
                SetShownHintsHigh(~0u);
                UserProfile::GetInstance()->SaveSlot(0);
            }
            app->Start();
            if (app->mMenuSeconds >= 0)
                bench::PrintCase("startup-to-menu/" + mode, app->mMenuSeconds, "goal", kMenuGoal);
            const std::pair<const char*, std::vector<double>*> screens[] = {
                {"play", &app->mPlay}, {"town", &app->mTown}, {"upgrade", &app->mUpgrade}};
            for (const auto& [name, times] : screens)
                if (!times->empty())
                    bench::PrintCase(std::string("frame-") + name + "/" + mode + "/800x600",
                                     bench::Median(*times), "goal", kFrameGoal);
            std::printf("frame %s: %d chains drawn on the play screen; its presentation %.3f ms of the frame\n",
                        mode.c_str(), app->mChains,
                        app->mPresent.empty() ? 0.0 : bench::Median(app->mPresent) * 1e3);
            std::fflush(stdout);
            for (const auto& [name, times] : screens)
                if (times->size() < FrameApp::kFrames) {
                    std::printf("frame %s: %zu frames of the %s screen measured (step %d)\n",
                                mode.c_str(), times->size(), name, app->mStep);
                    status = 1;
                }
        }
    }
    struct rusage use {};
    getrusage(RUSAGE_SELF, &use);
    const double peakMb = double(use.ru_maxrss) / 1024.0;
    if (status == 0 && !skipped)
        std::printf("case peak-memory/%s: ours %.1fMB peer goal %.1fMB ratio %.2f\n", mode.c_str(), peakMb,
                kMemoryGoalMb, peakMb / kMemoryGoalMb);
    std::fflush(stdout);
    plat::SetBackend(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const char* only = nullptr;
    std::string threads;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mode") == 0) {
            only = argv[i + 1];
        } else if (std::strcmp(argv[i], "--scene-threads") == 0) {
            plat::D3DAdapter::Config().sceneThreads = std::atoi(argv[i + 1]);
            threads = std::to_string(plat::D3DAdapter::Config().sceneThreads);
        } else if (std::strcmp(argv[i], "--seed") == 0) {
            FrameApp::sSeed = uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
        } else if (std::strcmp(argv[i], "--scene-start") == 0) {
            plat::D3DAdapter::Config().sceneStartPixels = std::atoll(argv[i + 1]);
        }
    }
    if (only)
        return RunMode(std::strcmp(only, "3d") == 0);
    std::printf("The game's frames at 800 x 600 over the built data, against the goals\n");
    std::fflush(stdout);
    int status = 0;
    for (const char* mode : {"2d", "3d"}) {
        std::string command = "\"" + std::filesystem::read_symlink("/proc/self/exe").string() +
                              "\" --mode " + mode;
        if (!threads.empty())
            command += " --scene-threads " + threads;
        if (std::system(command.c_str()) != 0)
            status = 1;
    }
    return status;
}
