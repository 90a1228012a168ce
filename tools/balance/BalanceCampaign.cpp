/*
 * Drives the game's own field, panels and profile through scripted input and records what each
 * level brought. RunCampaign loads the settings, fills gFieldShell with services of its own and
 * hands over to Campaign, whose PlayLevel alternates PlayerAct and Tick until the level is won or
 * skipped; Run then books the results, buys buildings and prepares the next level. The player
 * decides from a Snapshot grid and acts through mouse calls at pixel positions. The game's
 * singletons, gFieldShell and gPlayer are shared by the whole process, so campaigns run one after
 * another and each ends in TearDown.
 */
#include "balance/BalanceCampaign.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>

#include "app/VrimAppBase.h"
#include "field/BrickHelper.h"
#include "field/Bricks.h"
#include "field/Cells.h"
#include "field/FieldLive.h"
#include "field/FieldShell.h"
#include "field/Level.h"
#include "field/PathStorage.h"
#include "field/Solver.h"
#include "field/ArrowHelper.h"
#include "field/bonus/BonusPanel.h"
#include "field/panels/BonusManHelper.h"
#include "field/panels/FieldHints.h"
#include "field/panels/FieldPanels.h"
#include "field/panels/TimerPanel.h"
#include "field/panels/TopPanel.h"
#include "files/Buffer.h"
#include "files/PakInterface.h"
#include "files/PropertiesParser.h"
#include "files/Utilities.h"
#include "game/Callback.h"
#include "game/FrameClock.h"
#include "game/GameRandom.h"
#include "game/UserProfile.h"
#include "game/ui/Cursors.h"
#include "game/particles/GlobalParticles.h"
#include "game/particles/ParticleConfig.h"
#include "graphics/Image.h"
#include "kelvarra/GameBindings.h"
#include "town/Town.h"
#include "town/TownBuildings.h"
#include "town/TownFactories.h"
#include "town/TownIds.h"
#include "town/TownMan.h"

namespace balance {
namespace {

// Play time is counted in ticks and not taken from a clock: a pause of 2.5 seconds becomes 250
// ticks, and PlayLevel multiplies its tick count by this to get seconds back.
constexpr double kTick = 0.01;  // seconds per update tick
// Seconds a player spends between levels: the results window counting up, and the upgrade
// screen with each purchase's building arriving in the town.
constexpr double kResultsSeconds = 6.0;
constexpr double kUpgradeSeconds = 8.0;
constexpr double kPurchaseSeconds = 4.0;
// The first level opens the rules window and points at the menu and town buttons.
constexpr double kFirstLevelReadingSeconds = 60.0;
// A person who joins opens his window over the field.
constexpr double kPersonWindowSeconds = 5.0;
// A level that is not won after this long has stalled (the player keeps drawing chains, the
// progress never arrives).
constexpr double kRushChance = 0.3;
// The share of the field a player takes in before he draws, and how far he follows a chain.
constexpr double kLookShare = 0.3;
// This is a budget of cells visited per start cell, shared by all branches of the search, and not
// a limit on chain length alone.
constexpr int kLookSteps = 40;
// Thirty minutes at 100 ticks a second, 180000 ticks. PlayLevel multiplies it by the attempt
// number because its tick count runs on through restarts.
constexpr int kStallTicks = 30 * 60 * 100;

// ---- the application and the field's neighbours ---------------------------------------------

class BalanceApp : public Vrim::VrimAppBase {
public:
    BalanceApp()
    {
        mWidth = 800;
        mHeight = 600;
    }
    // Nobody is there to press a button, so the text is kept and 1 is returned at once. The
    // collected messages end up among the reported problems.
    int ShowMessageBox(const std::string& text, const std::string& caption, int) override
    {
        mMessages.push_back(caption + ": " + text);
        return 1;
    }
    std::vector<std::string> mMessages;
};

// The people bonus as the rules have it; the congratulation window is the one part left out, the
// person who joins is noted instead.
class BalancePeople : public BonusManHelper {
public:
    // Always reporting the window as closed keeps the people rules from waiting for a window that
    // is not opened here.
    bool IsPeopleWindowShown() const override { return false; }
    void OpenPeopleWindow(int man) override { mJoined.push_back(man); }
    std::vector<int> mJoined;
};

// The hand and ear of the scripted player. The shell's isLeftButtonDown answers from left, and
// playSound appends to sounds, from which PlayLevel counts chains and combos.
struct PlayerState {
    bool left = false;
    std::vector<std::string> sounds;
};
PlayerState gPlayer;

// The field's geometry comes from the width of "BRICK_GOLD1": a stand-in of the size the art
// gives, so that the run does not need the images.
Vrim::Image& CellImage()
{
    static Vrim::Image image;
    image.mWidth = 40;
    image.mHeight = 40;
    return image;
}

// An id without a building gives kind 0, the same value the grid uses for nothing to take.
int BonusKindOf(int buildingId)
{
    BaseTownBuilding* building = BuildingsFactory::GetInstance()->GetById(buildingId);
    return building ? building->mBonusKind : 0;
}

// The shell is reset first so that no service of an earlier run survives. The assignments after
// the two panel bindings win over whatever those set for the same entries, so moving them up could
// change which function is called.
void BindShell()
{
    gFieldShell = FieldShellServices();
    BindFieldPanels();
    BindBonusPanel();
    FieldShellServices& s = gFieldShell;
    s.getImageById = [](const std::string& id) -> Vrim::Image* { return id == "BRICK_GOLD1" ? &CellImage() : nullptr; };
    // Texts come back as their own keys, so no text table has to be loaded.
    s.getText = [](const std::string& key) { return key; };
    s.playSound = [](const std::string& id) { gPlayer.sounds.push_back(id); };
    s.isLeftButtonDown = [] { return gPlayer.left; };
    s.isRightButtonDown = [] { return false; };
    s.cheatKeys = [] { return false; };
    s.buildingBonusKind = BonusKindOf;
    BindTownPeople();
    // Hint windows are modal; the player reads each once, which the time per chain covers.
    s.showHint = [](int hint, int32_t, int32_t) { FieldHints::GetInstance()->SetShown(hint); };
}

// Reads and parses straight into the app's properties. On failure error says whether the reading
// or the parsing went wrong.
bool LoadProperties(Vrim::VrimAppBase& app, const std::string& name, std::string* error)
{
    Vrim::Buffer buffer;
    if (!app.ReadFileToBuffer(name, buffer)) {
        *error = "cannot read " + name;
        return false;
    }
    Vrim::PropertiesParser parser(app.mProperties);
    if (!parser.ParseBuffer(buffer)) {
        *error = name + ": " + parser.GetErrorText();
        return false;
    }
    return true;
}

// ---- the scripted player --------------------------------------------------------------------

struct Cell {
    int kind = 0;       // 0: nothing to take (hole, empty, busy)
    bool wild = false;  // the Plus
    int locks = 0;      // lock levels on the cell
};

using Grid = std::array<Cell, kFieldSlots>;

// Copies what the player can see and take at this moment. Skipped cells keep the default Cell, so
// a busy or empty cell has kind 0 and its locks are not counted either, even if the cell under it
// is locked.
Grid Snapshot(const FieldLive& field)
{
    Grid grid;
    for (int r = 0; r < kFieldHeight; ++r) {
        for (int c = 0; c < kFieldWidth; ++c) {
            Cell& cell = grid[r * kFieldWidth + c];
            if (!field.IsFilledCell(c, r) || field.IsCellBusy(c, r))
                continue;
            const BrickBase* brick = field.GetBrick(c, r);
            cell.kind = brick->GetKind();
            cell.wild = brick->HasFlag(kBrickFlagWildcard);
            const CellBase* base = field.GetCell(c, r);
            // The two flags are counted separately: a cell that carries both has 2 lock levels, a
            // cell with one of them has 1.
            cell.locks = (base->HasFlag(kCellFlagLocked1) ? 1 : 0) + (base->HasFlag(kCellFlagLocked2) ? 1 : 0);
        }
    }
    return grid;
}

struct Chain {
    std::vector<int> cells;  // slot indexes in order
    double score = 0.0;
};

// Searches simple paths of joinable bricks the way the chain path joins them: bricks of one kind,
// any brick after a Plus, a Plus after any brick. What a player looks for: locks first, then
// length, for the long-chain bonus.
class ChainSearch {
public:
    // Keeps a reference to the grid, which must outlive the search.
    explicit ChainSearch(const Grid& grid) : mGrid(grid) {}

    // The player's eye: a share of the cells looked at as a chain's start, a few steps tried
    // from each; he takes the best chain he saw.
    template <class Random>
    Chain Best(Random& random, double share, int budget)
    {
        mBest = Chain();
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int start = 0; start < kFieldSlots; ++start) {
            // The draw lies in [0, 1), so a share of 1.0 skips no takeable cell. Cells with
            // nothing to take are passed over before drawing, so the number of random values used
            // depends on the grid.
            if (mGrid[start].kind == 0 || unit(random) >= share)
                continue;
            // Each start cell gets the full budget again, while mBest is carried over, so the
            // result is the best chain over all starts.
            mBudget = budget;
            mPath.clear();
            mUsed.fill(false);
            Walk(start, 0, 0);
        }
        return mBest;
    }

private:
    static double Score(int length, int locks)
    {
        // A lock weighs as much as three bricks, and from six bricks on each counts half as much
        // again. Five bricks without locks score 5, six score 6 + 3 = 9, and four bricks over two
        // lock levels score 4 + 6 = 10 and win.
        double score = length + 3.0 * locks;
        if (length >= 6)
            score += 0.5 * length;
        return score;
    }

    // kind: the kind since the last Plus (0 when only wildcards so far).
    void Walk(int slot, int kind, int locks)
    {
        // Depth-first search with backtracking: the slot is marked used and appended on entry and
        // both are undone on exit, so sibling branches see the path as it was before. locks is
        // passed by value and needs no undoing.
        const Cell& cell = mGrid[slot];
        mUsed[slot] = true;
        mPath.push_back(slot);
        locks += cell.locks;
        // A Plus clears the kind, so the chain may go on with another one: after 3, 3, Plus the
        // kind is 0, a 12 may follow, and from there only 12 or another Plus joins.
        const int nextKind = cell.wild ? 0 : (kind == 0 ? cell.kind : kind);
        const int length = static_cast<int>(mPath.size());
        if (length >= 3) {
            const double score = Score(length, locks);
            // The comparison is strict, so of equally good chains the first one found stays. An
            // empty mBest scores 0, so the first path of three cells is taken.
            if (score > mBest.score) {
                mBest.score = score;
                mBest.cells = mPath;
            }
        }
        // Each visited cell costs one step, whichever branch it lies on. With a budget of 40 the
        // first direction tried may use up most of it, so the chain found is good but not
        // necessarily the best on the field.
        if (--mBudget > 0) {
            const int c = slot % kFieldWidth, r = slot / kFieldWidth;
            const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& step : steps) {
                const int nc = c + step[0], nr = r + step[1];
                if (nc < 0 || nc >= kFieldWidth || nr < 0 || nr >= kFieldHeight)
                    continue;
                const int next = nr * kFieldWidth + nc;
                const Cell& n = mGrid[next];
                if (n.kind == 0 || mUsed[next])
                    continue;
                // After a Plus anything joins; a Plus joins anything.
                if (!(n.wild || cell.wild || nextKind == 0 || n.kind == nextKind))
                    continue;
                Walk(next, nextKind, locks);
                if (mBudget <= 0)
                    break;
            }
        }
        mPath.pop_back();
        mUsed[slot] = false;
    }

    const Grid& mGrid;
    Chain mBest;
    std::vector<int> mPath;
    std::array<bool, kFieldSlots> mUsed{};
    int mBudget = 0;
};

// The centre of the column in screen pixels: with a cell size of 40, column 2 lies at the origin +
// 80 + 20. Aiming at the middle keeps the point clear of the borders between cells.
int PixelX(int col) { return BrickHelper::GetInstance()->GetFieldOriginX() + col * BrickHelper::GetInstance()->GetCellSize() + BrickHelper::GetInstance()->GetCellSize() / 2; }
int PixelY(int row) { return BrickHelper::GetInstance()->GetFieldOriginY() + row * BrickHelper::GetInstance()->GetCellSize() + BrickHelper::GetInstance()->GetCellSize() / 2; }

// Sets a bool of the caller when the field has finished closing. Clones point at the same bool, so
// it does not matter which copy is invoked, but the bool must live until then.
class FlagCallback : public baseCallback {
public:
    explicit FlagCallback(bool* flag) : mFlag(flag) {}
    void Invoke() override { *mFlag = true; }
    baseCallback* Clone() override { return new FlagCallback(mFlag); }
    bool* mFlag;
};

// Kinds are numbered through all groups, and the subtraction restarts the count within a group: a
// food kind 12 prints as F2, a supplies kind 20 as S2.
std::string KindCode(int kind)
{
    char text[8];
    if (IsGoldKind(kind))
        std::snprintf(text, sizeof text, "G%d", kind);
    else if (IsFoodKind(kind))
        std::snprintf(text, sizeof text, "F%d", kind - 10);
    else if (IsSuppliesKind(kind))
        std::snprintf(text, sizeof text, "S%d", kind - 18);
    else if (IsBonusKind(kind) || kind == kBrickPlus)
        std::snprintf(text, sizeof text, "B%d", kind - 26);
    else
        std::snprintf(text, sizeof text, "?%d", kind);
    return text;
}

// Holds the state of one playthrough. The app, options and report belong to the caller and must
// outlive it; the report is filled as the levels go by.
class Campaign {
public:
    // The player has a generator of his own, seeded from the campaign seed (seed 1 gives 7936), so
    // his choices use up none of the numbers the game draws after SeedRandom.
    Campaign(BalanceApp& app, const BalanceOptions& options, CampaignReport& report)
        : mApp(app), mOptions(options), mReport(report), mRandom(options.seed * 7919u + 17u)
    {
    }

    void Run();

private:
    void Tick();
    bool PlayLevel(LevelReport& level);
    void PlayerAct(LevelReport& level);
    bool UseTool(const Grid& grid, int moves);
    bool RunChain(const Chain& chain);
    void BuyBuildings(LevelReport& level);
    // Seconds from one chain to the next: the player looks for a chain and draws it. Now and then
    // he fires off the next one at once, which is how combos come.
    double Think(int length)
    {
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        // For a chain of five this gives 0.8 to 1.2 seconds, against 2.25 to 4.25 seconds for the
        // unhurried case below.
        if (unit(mRandom) < kRushChance)
            return 0.5 + 0.4 * unit(mRandom) + 0.06 * length;
        return 1.5 + 2.0 * unit(mRandom) + 0.15 * length;
    }

    BalanceApp& mApp;
    const BalanceOptions& mOptions;
    CampaignReport& mReport;
    std::mt19937 mRandom;
    BalancePeople* mPeople = nullptr;
    // Counts on through the whole campaign and is not reset between levels, so the timer fed from
    // it does not run backwards.
    uint32_t mUpdates = 0;
    int mNextAction = 0;  // the field tick at which the player acts next
};

// Advances the game by one update and one full partial update, in place of the app's own loop. The
// timer and the app's update count are set first so that everything updated afterwards sees the
// same moment. Nothing sleeps, so the run goes as fast as the rules can be computed.
void Campaign::Tick()
{
    ++mUpdates;
    vrimTimer::GetInstance()->Tick(mUpdates, static_cast<double>(mUpdates));
    mApp.mUpdateCount = static_cast<int32_t>(mUpdates);
    FieldLive* field = FieldLive::GetInstance();
    field->Update();
    GlobalParticles::GetInstance()->Update();
    mPeople->Update();
    field->UpdatePartial(1.0f);
    GlobalParticles::GetInstance()->UpdatePartial(1.0f);
    TimerPanel::GetInstance()->UpdatePartial(1.0f);
    TopPanel::GetInstance()->UpdatePartial(1.0f);
}

// Draws the chain as a mouse would: press on the first cell, drag over all cells in order, release
// on the last. The chain must not be empty. False means the path held another number of cells than
// was drawn, so ChainSearch and the game's joining rules disagree.
bool Campaign::RunChain(const Chain& chain)
{
    FieldLive* field = FieldLive::GetInstance();
    const int first = chain.cells.front();
    gPlayer.left = true;
    field->MouseDown(PixelX(first % kFieldWidth), PixelY(first / kFieldWidth), 0);
    for (int slot : chain.cells)
        field->ExtendChainTo(PixelX(slot % kFieldWidth), PixelY(slot / kFieldWidth));
    // The length has to be read before the release, while the path still holds what was drawn.
    const bool whole = PathStorage::GetInstance()->GetLength() == static_cast<int32_t>(chain.cells.size());
    gPlayer.left = false;
    const int last = chain.cells.back();
    field->MouseUp(PixelX(last % kFieldWidth), PixelY(last / kFieldWidth), 0);
    return whole;
}

// The tools a player reaches for: hammer and bomb on a knot of locks, destroy on the kind that
// sits on most locks, lightning while many locks are left, mixer (or anything) with no move.
bool Campaign::UseTool(const Grid& grid, int moves)
{
    // Uses at most one tool per call and tries them in a fixed order: bomb, hammer, destroy,
    // lightning, mixer. With moves left, the first four are used only where enough locks make them
    // worthwhile; with none left, that threshold falls away.
    BonusPanel* panel = BonusPanel::GetInstance();
    auto charged = [panel](int index) {
        BonusButtonBase* button = panel->GetButton(index);
        return button && button->GetCharge() >= 1.0f;
    };
    int locksLeft = 0;
    for (const Cell& cell : grid)
        locksLeft += cell.locks;
    const bool stuck = moves == 0;

    // Lays the shape over every takeable cell and sums the lock levels under it; parts that fall
    // off the field are ignored. Because bestLocks starts at -1, a field without locks still
    // yields a target, which matters when the player is stuck. If nothing is takeable, it returns
    // -1 and leaves best alone.
    auto bestTarget = [&grid](const std::vector<std::pair<int, int>>& shape, int* best) {
        int bestLocks = -1;
        for (int slot = 0; slot < kFieldSlots; ++slot) {
            if (grid[slot].kind == 0)
                continue;
            int locks = 0;
            for (const auto& [dc, dr] : shape) {
                const int c = slot % kFieldWidth + dc, r = slot / kFieldWidth + dr;
                if (c >= 0 && c < kFieldWidth && r >= 0 && r < kFieldHeight)
                    locks += grid[r * kFieldWidth + c].locks;
            }
            if (locks > bestLocks) {
                bestLocks = locks;
                *best = slot;
            }
        }
        return bestLocks;
    };
    // ButtonPressed selects the tool, the click on the cell applies it, and Deselect ends the
    // selection so that the next chain is drawn as an ordinary one.
    auto applyAt = [panel](int index, int slot) {
        panel->ButtonPressed(index);
        FieldLive* field = FieldLive::GetInstance();
        gPlayer.left = true;
        field->MouseDown(PixelX(slot % kFieldWidth), PixelY(slot / kFieldWidth), 0);
        gPlayer.left = false;
        field->MouseUp(PixelX(slot % kFieldWidth), PixelY(slot / kFieldWidth), 0);
        panel->Deselect(false);
    };

    const std::vector<std::pair<int, int>> bomb = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    const std::vector<std::pair<int, int>> hammer = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    int slot = -1;
    // bestTarget stands before stuck in the condition because it also fills slot; the other way
    // round a stuck player would have no target. The check of slot covers a field with nothing
    // takeable.
    if (charged(BonusIndex_Bomb) && (bestTarget(bomb, &slot) >= 4 || stuck) && slot >= 0) {
        applyAt(BonusIndex_Bomb, slot);
        return true;
    }
    if (charged(BonusIndex_Hamer) && (bestTarget(hammer, &slot) >= 3 || stuck) && slot >= 0) {
        applyAt(BonusIndex_Hamer, slot);
        return true;
    }
    // Locks are added up per kind over the whole field: three bricks of one kind over 2, 1 and 1
    // lock levels reach the 4 needed. On a tie the lowest kind number wins, and the first cell
    // holding the kind is clicked.
    if (charged(BonusIndex_Destroy)) {
        std::array<int, 33> locksByKind{};
        for (const Cell& cell : grid)
            if (cell.kind > 0 && cell.kind <= 32)
                locksByKind[cell.kind] += cell.locks;
        const int kind = static_cast<int>(std::max_element(locksByKind.begin(), locksByKind.end()) - locksByKind.begin());
        if (locksByKind[kind] >= 4 || (stuck && locksByKind[kind] >= 0)) {
            for (int s = 0; s < kFieldSlots; ++s) {
                if (grid[s].kind == kind) {
                    applyAt(BonusIndex_Destroy, s);
                    return true;
                }
            }
        }
    }
    // Lightning takes no target, so only the total counts, for example three cells with two lock
    // levels each.
    if (charged(BonusIndex_Lightning) && (locksLeft >= 6 || stuck)) {
        panel->ButtonPressed(BonusIndex_Lightning);
        return true;
    }
    if (charged(BonusIndex_Mixer) && stuck) {
        panel->ButtonPressed(BonusIndex_Mixer);
        return true;
    }
    return false;
}

void Campaign::PlayerAct(LevelReport& level)
{
    // Does nothing while the field is closed or the thinking pause runs, so at most one tool or
    // chain is played per call.
    FieldLive* field = FieldLive::GetInstance();
    if (field->IsClosed() || field->GetTick() < mNextAction)
        return;
    const Grid grid = Snapshot(*field);
    const int moves = Solver::GetInstance()->GetMoveCount();
    if (UseTool(grid, moves)) {
        ++level.toolsUsed;
        // A tool costs the player as much time as a chain of four.
        mNextAction = field->GetTick() + static_cast<int>(Think(4) / kTick);
        return;
    }
    Chain chain = ChainSearch(grid).Best(mRandom, kLookShare, kLookSteps);
    if (chain.cells.size() < 3)  // nothing seen: a closer look over the whole field
        chain = ChainSearch(grid).Best(mRandom, 1.0, kLookSteps);
    // Even the look at every start cell found no chain of three, perhaps because bricks are still
    // falling. The player looks again after 10 ticks, a tenth of a second.
    if (chain.cells.size() < 3) {
        mNextAction = field->GetTick() + 10;  // wait for the bricks to settle
        return;
    }
    if (!RunChain(chain))
        mReport.problems.push_back("the chain path refused a chain the player drew");
    const int length = static_cast<int>(chain.cells.size());
    mNextAction = field->GetTick() + static_cast<int>(Think(length) / kTick);
}

// One level from its start to its completion, with the restarts the rules make after a failure.
// False when the rules moved on without a win.
bool Campaign::PlayLevel(LevelReport& level)
{
    // Kept to notice later that a restart has moved the profile to another level.
    const int levelAtStart = GetProfileLevel();
    level.profileLevel = levelAtStart;
    level.file = Level::GetLevelNumber();
    FieldLive* field = FieldLive::GetInstance();  // loads the profile's level
    TopPanel::GetInstance()->SetShown(true, false);
    TimerPanel::GetInstance()->SetShown(true, false);
    level.attempts = 1;
    mNextAction = field->GetTick() + 50;
    // ticks and longest run over all attempts, so the play time includes lost attempts and the
    // closing of the field.
    int ticks = 0;
    int longest = 0;

    // Records what the level asks for, and runs again after each restart because the field is then
    // set up anew. The goal adds the value of each lock flag, so a cell with both flags adds both
    // values.
    auto startOfAttempt = [&] {
        Level* lv = Level::GetInstance();
        level.lockLevels = lv->GetLockCount();
        level.goal = 0.0f;
        for (int slot = 0; slot < kFieldSlots; ++slot) {
            const CellBase* cell = field->GetCell(slot % kFieldWidth, slot / kFieldWidth);
            level.goal += cell->HasFlag(kCellFlagLocked1) ? lv->GetLockedOnceCellValue() : 0.0f;
            level.goal += cell->HasFlag(kCellFlagLocked2) ? lv->GetLockedTwiceCellValue() : 0.0f;
        }
        level.kinds = 0;
        level.kindNames.clear();
        for (int k = 1; k <= 31; ++k) {
            if (lv->IsAllowed(k)) {
                ++level.kinds;
                level.kindNames += (level.kindNames.empty() ? "" : " ") + KindCode(k);
            }
        }
        mPeople->mJoined.clear();
    };
    startOfAttempt();

    while (true) {
        // The closing loops further down run ticks without emptying the sounds. Starting the count
        // from here keeps their leftovers out of the chains and combos of the next attempt or
        // level.
        const size_t soundsBefore = gPlayer.sounds.size();
        PlayerAct(level);
        // Read between the player's move and the tick, because Tick runs the people's own update,
        // which follows the chain just drawn.
        longest = std::max<int>(longest, static_cast<int>(mPeople->mChainThisTick));
        level.bricks += static_cast<int>(mPeople->mChainThisTick);
        Tick();
        ++ticks;
        for (size_t i = soundsBefore; i < gPlayer.sounds.size(); ++i) {
            const std::string& s = gPlayer.sounds[i];
            // Tests for a prefix, so names that continue after it count too; each such sound
            // stands for one chain.
            if (s.rfind("SOUND_CHAIN_EXPLODE", 0) == 0)
                ++level.chains;
            if (s == "SOUND_COMBO")
                ++level.combos;
        }
        gPlayer.sounds.clear();
        for (int man : mPeople->mJoined)
            level.joined.push_back(man);
        mPeople->mJoined.clear();

        // While the field is closed neither a win nor a failure is judged, but time goes on.
        if (field->IsClosed())
            continue;
        // The win is tested before the failure, so a tick on which both hold counts as won. The
        // progress shown on the panel decides, not a value computed here.
        if (TimerPanel::GetInstance()->GetShownProgress() >= 1.0f) {
            if (level.chains == 0 && level.toolsUsed == 0)
                level.completedWithoutMove = true;
            bool closed = false;
            field->SetClosed(true, new FlagCallback(&closed), 3.0f);
            BonusPanel::GetInstance()->Deselect(false);
            TimerPanel::GetInstance()->SetShown(false, true);
            TopPanel::GetInstance()->SetShown(false, true);
            // The game keeps ticking until the field reports through the callback that it has
            // closed; this time counts as play time.
            while (!closed) {
                Tick();
                ++ticks;
            }
            level.won = true;
            break;
        }
        // With the first attempt the limit is 180000 ticks in all, with the second 360000, so each
        // restart adds another half hour. A stall is handled like a failure but also noted as a
        // problem.
        if (field->IsFailed() || ticks > kStallTicks * level.attempts) {
            bool closed = false;
            if (!field->IsFailed())
                mReport.problems.push_back(FormatText("level %d stalled", level.profileLevel));
            field->SetClosed(true, new FlagCallback(&closed), 1.5f);
            TimerPanel::GetInstance()->SetShown(false, true);
            TopPanel::GetInstance()->SetShown(false, true);
            // The wait is bounded at 100000 ticks, 1000 seconds of game time.
            for (int guard = 0; !closed && guard < 100000; ++guard) {
                Tick();
                ++ticks;
            }
            ClearSavedLevel();
            TimerPanel::GetInstance()->SetShown(true, true);
            TopPanel::GetInstance()->SetShown(true, true);
            field->StartLevel(false, true);
            // The rules may move the profile on instead of repeating the level. The new level is
            // then already started, so this one ends as skipped and Run must not start another.
            if (GetProfileLevel() != levelAtStart) {
                level.skipped = true;
                break;
            }
            ++level.attempts;
            // Chains, bricks and combos describe the last attempt only. The tools used, the people
            // who joined, the longest chain and the time cover all attempts.
            level.chains = 0;
            level.bricks = 0;
            level.combos = 0;
            startOfAttempt();
            mNextAction = field->GetTick() + 50;
        }
    }
    level.longestChain = longest;
    level.playSeconds = ticks * kTick;
    return level.won;
}

void Campaign::BuyBuildings(LevelReport& level)
{
    BuildingsFactory* buildings = BuildingsFactory::GetInstance();
    // The upgrade screen offers the five buildings of the stage; the player buys the cheapest he
    // can afford until none is left.
    while (true) {
        // Read again on each pass, because a purchase can complete the stage and open the next
        // one's buildings. Each pass marks one building as bought, so the loop ends.
        const int stage = GetTownStage();
        int pick = -1;
        int pickCost = 0;
        for (int slot = 0; slot < kBuildingsPerStage; ++slot) {
            // Ids run through the stages: with five buildings per stage, slot 3 of stage 2,
            // counted from 0, is building 13.
            const int id = stage * kBuildingsPerStage + slot;
            if (IsBuildingBought(id))
                continue;
            const BaseTownBuilding* b = buildings->GetById(id);
            if (!b)
                continue;
            if (b->mCostGold > GetProfileGold() || b->mCostFood > GetProfileFood() ||
                b->mCostSupplies > GetProfileSupplies())
                continue;
            // The three resources are added one to one: 300 gold and 100 food count as 400 and
            // come before a building for 500 gold. Ties go to the lower slot.
            const int cost = b->mCostGold + b->mCostFood + b->mCostSupplies;
            if (pick < 0 || cost < pickCost) {
                pick = id;
                pickCost = cost;
            }
        }
        if (pick < 0)
            break;
        const BaseTownBuilding* b = buildings->GetById(pick);
        SetBuildingBought(pick);
        AddProfileGold(-b->mCostGold);
        AddProfileFood(-b->mCostFood);
        AddProfileSupplies(-b->mCostSupplies);
        level.bought.push_back(pick);
        // Zero in this table means never bought, which the closing checks in Run rely on.
        mReport.boughtAfterLevel[pick] = level.profileLevel;
        level.screenSeconds += kPurchaseSeconds;
    }
}

void Campaign::Run()
{
    // Seeded before the game's objects are made and a level is loaded, so that their random draws
    // follow from the seed and a run can be repeated.
    SeedRandom(mOptions.seed);
    FieldHints::GetInstance();
    mPeople = new BalancePeople();
    BonusPanel::GetInstance();
    UserProfile::GetInstance()->CreateProfile("Balance");
    Town::GetInstance();
    mReport.totalLevels = Level::GetTotalLevels();

    for (int played = 0; played < mOptions.maxLevels; ++played) {
        LevelReport level;
        // Taken before the level, because the upgrade screen is visited only if the town was
        // unfinished both before and after it.
        const bool townWasUnfinished = IsTownUnfinished();
        const bool won = PlayLevel(level);
        if (won) {
            // The results reach the profile, then the next level is due.
            TopPanel* top = TopPanel::GetInstance();
            level.gold = top->GetGold();
            level.food = top->GetFood();
            level.supplies = top->GetSupplies();
            AddProfileGold(level.gold);
            AddProfileFood(level.food);
            AddProfileSupplies(level.supplies);
            AddProfileScore(top->GetScore());
            AdvanceProfileLevel();
            level.screenSeconds += kResultsSeconds;
        }
        if (level.profileLevel == 1)
            level.screenSeconds += kFirstLevelReadingSeconds;
        // Only the first level in which a person joins is kept; zero means he has not joined. The
        // window time is charged for each joining.
        for (int man : level.joined) {
            level.screenSeconds += kPersonWindowSeconds;
            if (man >= 0 && man < kPersonCount && mReport.joinedInLevel[man] == 0)
                mReport.joinedInLevel[man] = level.profileLevel;
        }
        if (won && townWasUnfinished && IsTownUnfinished()) {
            // The upgrade screen: the play screen is left (the field goes, the charges are kept in
            // the profile) and entered again for the next level.
            float charges[5] = {};
            // The charges are read before the field is deleted and then stored in the profile.
            // PlayLevel's next GetInstance makes a new field from the profile.
            BonusPanel::GetInstance()->GetCharges(&charges[0], &charges[1], &charges[2], &charges[3], &charges[4]);
            FieldLive::DeleteInstance();
            SetSavedBonusCharges(charges[0], charges[1], charges[2], charges[3], charges[4]);
            level.screenSeconds += kUpgradeSeconds;
            BuyBuildings(level);
            TopPanel::GetInstance()->ResetFromProfile();
        } else if (won) {
            // With no upgrade screen to visit, the field stays and goes straight to the next
            // level. A level that was not won needs nothing here, since PlayLevel has already
            // started its successor.
            FieldLive::GetInstance()->StartLevel(false, false);
        }
        level.stage = GetTownStage();
        level.profileGold = GetProfileGold();
        level.profileFood = GetProfileFood();
        level.profileSupplies = GetProfileSupplies();
        mReport.seconds += level.playSeconds + level.screenSeconds;
        mReport.levels.push_back(level);

        bool everyone = true;
        for (int man = 0; man < kPersonCount; ++man)
            everyone = everyone && IsPeopleBonusGiven(man);
        // The run ends early once the town is finished, every person's bonus is given and the last
        // level file has been passed; otherwise it goes on to maxLevels.
        if (!IsTownUnfinished() && everyone && level.profileLevel >= mReport.totalLevels)
            break;
    }

    for (const LevelReport& level : mReport.levels) {
        if (!level.won)
            mReport.problems.push_back(FormatText("level %d (file %d) was not won", level.profileLevel, level.file));
        if (level.completedWithoutMove)
            mReport.problems.push_back(FormatText("level %d (file %d) completed without a move", level.profileLevel, level.file));
    }
    // Every level file needs a win somewhere in the run. A small maxLevels therefore reports the
    // files it did not reach, and in the same way the buildings and people below.
    for (int file = 1; file <= mReport.totalLevels; ++file) {
        bool won = false;
        for (const LevelReport& level : mReport.levels)
            won = won || (level.file == file && level.won);
        if (!won)
            mReport.problems.push_back(FormatText("level file %d was never won", file));
    }
    for (int id = 0; id < kBuildingCount; ++id)
        if (mReport.boughtAfterLevel[id] == 0)
            mReport.problems.push_back(FormatText("building %d (%s) was never bought", id, kBuildingNames[id]));
    for (int man = 0; man < kPersonCount; ++man)
        if (mReport.joinedInLevel[man] == 0)
            mReport.problems.push_back(FormatText("person %d (%s) never joined", man, kTownManNames[man]));
}

// Removes the game's singletons so that the next campaign or check starts from nothing. The shell
// goes last, so destructors that call its services still find them, and the app is a local of the
// caller and outlives all this.
void TearDown()
{
    FieldLive::DeleteInstance();
    PathStorage::DeleteInstance();
    Solver::DeleteInstance();
    Level::DeleteInstance();
    ArrowHelper::DeleteInstance();
    BonusPanel::DeleteInstance();
    CustomCursor::DeleteInstance();
    CursorPointer::DeleteInstance();
    TimerPanel::DeleteInstance();
    TopPanel::DeleteInstance();
    FieldHints::DeleteInstance();
    BonusManHelper::DeleteInstance();
    delete Town::PeekInstance();
    BrickHelper::DeleteInstance();
    UserProfile::DeleteInstance();
    delete GlobalParticles::PeekInstance();
    ParticleConfigManager::DeleteInstance();
    ShutdownClock();
    gFieldShell = FieldShellServices();
}

}  // namespace

// A folder becomes the working directory of the whole process, so relative paths given before this
// call must already be absolute. Anything else, including a path that does not exist, is tried as
// a pak file.
bool UseBalanceData(const std::string& path, std::string* error)
{
    std::error_code failure;
    const std::filesystem::path location(path);
    if (std::filesystem::is_directory(location, failure)) {
        std::filesystem::current_path(location, failure);
        if (failure) {
            *error = "cannot enter " + path;
            return false;
        }
        return true;
    }
    if (!gPakInterface || !gPakInterface->MountPakFile(path)) {
        *error = "cannot mount " + path;
        return false;
    }
    return true;
}

CampaignReport RunCampaign(const BalanceOptions& options)
{
    CampaignReport report;
    report.seed = options.seed;
    BalanceApp app;
    std::string error;
    // Fails before the shell is bound or a singleton is asked for, so this return needs no
    // TearDown. The caller sees the failure in report.error.
    if (!LoadProperties(app, "properties\\game_sets.xml", &error)) {
        report.error = error;
        return report;
    }
    BindShell();
    // Sets the timer back to zero, where the update count of a new Campaign also starts.
    vrimTimer::GetInstance()->Tick(0, 0.0);
    {
        Campaign campaign(app, options, report);
        campaign.Run();
    }
    // Collected before TearDown, so messages raised while the game is taken down are not reported.
    for (const std::string& message : app.mMessages)
        report.problems.push_back("message box: " + message);
    TearDown();
    return report;
}

// Checks that each stage can be paid for with the kinds known by then. Only the kinds of resource
// are compared, not the amounts. Gold is there from the start; food and supplies need a building
// whose bonus kind earns them, and what one stage unlocks stays for the later ones.
std::vector<std::string> CheckStageKinds()
{
    std::vector<std::string> problems;
    BalanceApp app;
    std::string error;
    LoadProperties(app, "properties\\game_sets.xml", &error);
    BindShell();
    UserProfile::GetInstance()->CreateProfile("Check");
    Town::GetInstance();
    BuildingsFactory* buildings = BuildingsFactory::GetInstance();
    bool gold = true, food = false, supplies = false;
    // Within a stage the buildings may be bought in any order: buy whatever the kinds so far can
    // pay for, until the stage is done or nothing more can be paid.
    for (int stage = 0; stage < kTownStageCount; ++stage) {
        std::vector<bool> done(kBuildingsPerStage, false);
        // Repeats until a pass buys nothing. If slot 0 costs food and slot 1 costs gold and brings
        // food, the first pass takes only slot 1, the second takes slot 0, and the third changes
        // nothing and ends the loop.
        for (bool progress = true; progress;) {
            progress = false;
            for (int slot = 0; slot < kBuildingsPerStage; ++slot) {
                const BaseTownBuilding* b = buildings->GetById(stage * kBuildingsPerStage + slot);
                if (done[slot] || !b)
                    continue;
                if ((b->mCostGold > 0 && !gold) || (b->mCostFood > 0 && !food) || (b->mCostSupplies > 0 && !supplies))
                    continue;
                done[slot] = true;
                progress = true;
                // The flags only ever turn on, so the order of buying within a stage cannot change
                // the outcome.
                gold = gold || IsGoldKind(b->mBonusKind);
                food = food || IsFoodKind(b->mBonusKind);
                supplies = supplies || IsSuppliesKind(b->mBonusKind);
            }
        }
        for (int slot = 0; slot < kBuildingsPerStage; ++slot)
            if (!done[slot])
                problems.push_back(FormatText("stage %d: %s costs a resource no kind earns yet", stage + 1,
                                              kBuildingNames[stage * kBuildingsPerStage + slot]));
    }
    for (const std::string& message : app.mMessages)
        problems.push_back("message box: " + message);
    TearDown();
    return problems;
}

// Prints one row per level, then the totals and the problems. The min column is play time alone,
// while total runs on from level to level and includes the time on screens. Rows are cut off at
// the buffer size rather than overrunning it.
std::string FormatCampaign(const CampaignReport& report)
{
    std::ostringstream out;
    char line[512];
    std::snprintf(line, sizeof line, "seed %u\n", report.seed);
    out << line;
    out << "level file try  won locks  goal kinds                  chains  avg long combo tools   gold   food   supp  min  total  bought            joined\n";
    double total = 0.0;
    for (const LevelReport& l : report.levels) {
        total += l.playSeconds + l.screenSeconds;
        std::string bought, joined;
        for (int id : l.bought)
            bought += (bought.empty() ? "" : ",") + std::to_string(id);
        for (int man : l.joined)
            joined += (joined.empty() ? "" : ",") + std::to_string(man);
        // The average is bricks per chain, 36 bricks in 9 chains giving 4.0, and 0 is printed when
        // no chain was counted.
        std::snprintf(line, sizeof line, "%5d %4d %3d %4s %5d %5.0f %-22s %6d %4.1f %4d %5d %5d %6d %6d %6d %4.1f %6.0f  %-17s %s\n",
                      l.profileLevel, l.file, l.attempts, l.won ? "yes" : (l.skipped ? "skip" : "no"), l.lockLevels,
                      l.goal, l.kindNames.c_str(), l.chains,
                      l.chains > 0 ? double(l.bricks) / l.chains : 0.0, l.longestChain, l.combos, l.toolsUsed, l.gold, l.food,
                      l.supplies, l.playSeconds / 60.0, total / 60.0, bought.c_str(), joined.c_str());
        out << line;
    }
    std::snprintf(line, sizeof line, "levels %zu, town finished after level %d, %.0f minutes in all\n",
                  report.levels.size(), report.TownFinishedAfter(), total / 60.0);
    out << line;
    for (const std::string& p : report.problems)
        out << "PROBLEM: " << p << "\n";
    return out.str();
}

// Sets the seeds side by side, one column per report in the order they were run. A 0 marks a
// building never bought or a person who never joined with that seed.
std::string FormatSummary(const std::vector<CampaignReport>& reports)
{
    std::ostringstream out;
    char line[256];
    out << "building                 bought after level (per seed)\n";
    for (int id = 0; id < kBuildingCount; ++id) {
        std::snprintf(line, sizeof line, "%2d %-20s", id, kBuildingNames[id]);
        out << line;
        for (const CampaignReport& r : reports)
            out << " " << r.boughtAfterLevel[id];
        out << "\n";
    }
    out << "person                   joined in level (per seed)\n";
    for (int man = 0; man < kPersonCount; ++man) {
        std::snprintf(line, sizeof line, "%2d %-20s", man, kTownManNames[man]);
        out << line;
        for (const CampaignReport& r : reports)
            out << " " << r.joinedInLevel[man];
        out << "\n";
    }
    return out.str();
}

}  // namespace balance
