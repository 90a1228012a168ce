/*
 * Lets field code run in tests without the surrounding game, by replacing the services it calls
 * with functions that log their arguments or give scripted answers. PlayTest sets the
 * application's values, binds its PlayRecorder and zeroes the clock; a test then lays a field with
 * LayPlay, acts on it and reads the recorder. The services, the singletons and the clock are
 * global state, so TearDown has to reset them before the next test.
 */
#pragma once
// A play field under test: the field's neighbours bound to a recorder, a cell size of 40 pixels,
// brick values and cell values from the settings, and fields laid from text with real bricks.
//   '.' hole   '-' empty playable cell   g gold 1 (worth 2)   f food 1 (3)   s supplies 1 (4)
//   b hammer bonus brick   + the Plus   L gold 1 on a cell locked once   D gold 1 locked twice
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/VrimAppBase.h"
#include "field/ArrowHelper.h"
#include "field/BrickHelper.h"
#include "field/FieldShell.h"
#include "field/Level.h"
#include "field/PathStorage.h"
#include "field/Solver.h"
#include "game/Callback.h"
#include "game/FrameClock.h"
#include "game/GfxManager.h"
#include "game/UserProfile.h"
#include "game/particles/GlobalParticles.h"
#include "graphics/Image.h"

struct PlayRecorder {
    std::vector<std::string> sounds;
    int32_t gold = 0, food = 0, supplies = 0, score = 0;
    int32_t peopleGold = 0, peopleFood = 0, peopleSupplies = 0;
    std::vector<int32_t> chains, combos, flyScores;
    float progress = 0.0f;
    bool left = false, right = false, cheat = false;
    bool bomb = false, anyReady = false;
    bool applyAt = false;  // the bonus panel applies a selected tool at the press
    std::map<int, int32_t> charges;
    std::vector<int> debugCharges;
    // A test fills these queues before it acts. Values are used up in the order of the calls, so
    // an added random call in the field code shifts the later ones.
    std::vector<float> floats;  // random floats in order; then `fallbackFloat`
    size_t nextFloat = 0;
    float fallbackFloat = 1.0f;
    std::vector<int32_t> ints;  // random ints in order; then the low end
    size_t nextInt = 0;
    int32_t hints = 0;
    int32_t deselects = 0;
    bool topShown = false;
    std::vector<bool> enabled;

    // The bound functions capture nothing and reach the recorder through this pointer, so one
    // recorder is current at a time. R() may be used only between Bind() and TearDown, as it
    // dereferences the pointer unchecked.
    static inline PlayRecorder* sNow = nullptr;
    static PlayRecorder& R() { return *sNow; }

    // Counts exact matches of the id; 0 means the sound was not played.
    int32_t Count(const std::string& sound) const
    {
        return static_cast<int32_t>(std::count(sounds.begin(), sounds.end(), sound));
    }

    void Bind()
    {
        sNow = this;
        FieldShellServices& s = gFieldShell;
        // Only one image id is known; any other gives null.
        s.getImageById = [](const std::string& id) -> Vrim::Image* { return id == "BRICK_GOLD1" ? &Gold1() : nullptr; };
        s.playSound = [](const std::string& id) { R().sounds.push_back(id); };
        // Just the lower bound is applied. With `floats` = {0.3} and a lower bound of 0, the first
        // call gives 0.3 and later ones the fallback of 1.0.
        s.randomFloat = [](float a, float) {
            PlayRecorder& r = R();
            const float v = r.nextFloat < r.floats.size() ? r.floats[r.nextFloat++] : r.fallbackFloat;
            return v < a ? a : v;
        };
        // A scripted value outside the range is clamped, and is used up all the same. With `ints`
        // = {9} and a range of 0 to 5, the first call gives 5 and the next 0.
        s.randomInt = [](int32_t lo, int32_t hi) {
            PlayRecorder& r = R();
            const int32_t v = r.nextInt < r.ints.size() ? r.ints[r.nextInt++] : lo;
            return v < lo ? lo : v > hi ? hi : v;
        };
        // The state functions read the recorder's flags at the time of the call, so a test can
        // change a flag at any point after Bind().
        s.topIsNotFullyHidden = [] { return R().topShown; };
        s.bonusSetEnabled = [](bool on) { R().enabled.push_back(on); };
        s.isLeftButtonDown = [] { return R().left; };
        s.isRightButtonDown = [] { return R().right; };
        s.cheatKeys = [] { return R().cheat; };
        s.timerAddProgress = [](float v) { R().progress += v; };
        // Stays at 0 whatever is added; the sum of the additions is in `progress`.
        s.timerGetProgress = [] { return 0.0f; };
        s.topAddGold = [](int32_t v) { R().gold += v; };
        s.topAddFood = [](int32_t v) { R().food += v; };
        s.topAddSupplies = [](int32_t v) { R().supplies += v; };
        s.topAddScore = [](int32_t v) { R().score += v; };
        s.bonusIsBombSelected = [] { return R().bomb; };
        s.bonusApplySelectedAt = [](int32_t, int32_t) { return R().applyAt; };
        s.bonusDeselect = [](bool) { ++R().deselects; };
        s.bonusAnyReady = [] { return R().anyReady; };
        // Keeps a running total per kind and returns 1 when it lands exactly on 3 and 2 when it
        // lands exactly on 6. Three single charges give 0, 0, 1, but two charges of 2 go from 2 to
        // 4 and give 0 both times.
        s.bonusAddChargeByKind = [](int kind, int32_t n) {
            int32_t& c = R().charges[kind];
            c += n;
            return c == 3 ? 1 : c == 6 ? 2 : 0;
        };
        s.bonusDebugCharge = [](int b) { R().debugCharges.push_back(b); };
        s.peopleAddGold = [](int32_t v) { R().peopleGold += v; };
        s.peopleAddFood = [](int32_t v) { R().peopleFood += v; };
        s.peopleAddSupplies = [](int32_t v) { R().peopleSupplies += v; };
        s.peopleAddChain = [](int32_t n) { R().chains.push_back(n); };
        s.peopleAddCombo = [](int32_t n) { R().combos.push_back(n); };
        s.showHint = [](int, int32_t, int32_t) { ++R().hints; };
        // The value is logged and no effect object is made, so the caller gets null.
        s.gfxFlyScore = [](int32_t v, float, float) -> gfxBase* {
            R().flyScores.push_back(v);
            return nullptr;
        };
    }

    // The image is a function-local static, so it is shared by the tests and stays valid after a
    // recorder is gone.
    static Vrim::Image& Gold1()
    {
        static Vrim::Image image;
        image.mWidth = 40;
        image.mHeight = 40;
        return image;
    }
};

constexpr int32_t kCell = 40;
// These give the centre of a cell, for presses that should land well inside it: column 3 is 112 +
// 120 + 20 = 252, and row 2 is 70 + 80 + 20 = 170. The top-left corner is the same without the
// half cell.
inline int32_t PixelX(int32_t col) { return 112 + col * kCell + kCell / 2; }
inline int32_t PixelY(int32_t row) { return 70 + row * kCell + kCell / 2; }

inline void LayPlay(FieldBase& field, const std::vector<std::string>& rows)
{
    for (int32_t row = 0; row < kFieldHeight; ++row) {
        for (int32_t col = 0; col < kFieldWidth; ++col) {
            // Rows and columns past the given text read as holes, so a test writes just the corner
            // it needs and the rest of the grid is still overwritten. Only '.' makes a hole; a
            // space or an unlisted character becomes an empty playable cell.
            const char ch = row < static_cast<int32_t>(rows.size()) && col < static_cast<int32_t>(rows[row].size())
                                ? rows[row][col]
                                : '.';
            field.SetCellKind(col, row, ch == '.' ? kCellHole : kCellPlayable);
            int kind = kBrickEmpty;
            switch (ch) {
            case 'g': case 'L': case 'D': kind = 1; break;
            case 'f': kind = 11; break;
            case 's': kind = 19; break;
            case 'b': kind = kBrickBonusHamer; break;
            case '+': kind = kBrickPlus; break;
            default: break;
            }
            if (ch == 'L')
                field.GetCell(col, row)->SetFlag(kCellFlagLocked1);
            // Two locks need both flags, not the second alone.
            if (ch == 'D')
                field.GetCell(col, row)->SetFlag(kCellFlagLocked1 | kCellFlagLocked2);
            // Holes and empty cells get an empty brick as well, so each slot holds a brick. The
            // brick is also told its column and row here.
            field.SetBrickKind(col, row, kind)->SetCell(col, row);
        }
    }
    // Runs once after the last slot is set, so that the solver sees the finished field and not a
    // half-laid one.
    Solver::GetInstance()->Analyse(field);
}

// The application with the values the tests count, the recorder bound and the clock at 0, all
// before the fixtures' fields are made.
class PlayTest : public ::testing::Test {
protected:
    // The constructor does this work because a base class is constructed before the members of a
    // derived fixture; SetUp would run only after a `field` member had already been made.
    PlayTest()
    {
        app.mWidth = 800;
        app.mHeight = 600;
        app.SetIntProperty("set_cost_gold1", 2);
        app.SetIntProperty("set_cost_food1", 3);
        app.SetIntProperty("set_cost_supp1", 4);
        app.SetDoubleProperty("set_cell_simple", 1.0);
        app.SetDoubleProperty("set_cell_puzzled1", 5.0);
        app.SetDoubleProperty("set_cell_puzzled2", 7.0);
        rec.Bind();
        vrimTimer::GetInstance()->Tick(0, 0.0);
    }
    // Runs before the fixture is destroyed, so a derived fixture's field still exists while the
    // singletons go. Deleting them keeps paths, allowed kinds and other state out of the next
    // test.
    void TearDown() override
    {
        PathStorage::DeleteInstance();
        Solver::DeleteInstance();
        Level::DeleteInstance();
        ArrowHelper::DeleteInstance();
        BrickHelper::DeleteInstance();
        UserProfile::DeleteInstance();
        delete GlobalParticles::PeekInstance();
        ShutdownClock();
        // The services are reset before the recorder pointer is cleared, so that no bound function
        // is left that would dereference null.
        gFieldShell = FieldShellServices();
        PlayRecorder::sNow = nullptr;
    }
    // One update tick of 0.01 s on the clock.
    void TickClock()
    {
        ++updates;
        // The counter serves as both the tick number and the time, so the third call passes 3 and
        // 3.0.
        vrimTimer::GetInstance()->Tick(updates, static_cast<double>(updates));
    }
    // Only the given kinds for new bricks.
    static void AllowOnly(std::initializer_list<int> kinds)
    {
        Level* level = Level::GetInstance();
        // Drops the kinds of an earlier call first; without this, repeated calls would add up. An
        // empty list leaves no kind allowed.
        level->SetAllowedKinds(0);
        for (int k : kinds)
            level->Allow(k);
    }

    // Base members are destroyed after those of the derived fixture, so `app` and `rec` outlive
    // its field.
    Vrim::VrimAppBase app;
    PlayRecorder rec;
    // To restart the clock within a test, set this to 0 along with the timer; otherwise the next
    // TickClock jumps back to the old count.
    uint32_t updates = 0;
};
