/*
 * Turns a profile level into a filled field and moves an unfinished field to and from the profile.
 * Load rebuilds the pool of obtainable kinds, reads the level's two files and counts the locks
 * into a timer goal. It then either fills the field with random bricks or restores the saved one.
 * mPool is the set of kinds to pick from and mAllowed is what this level uses. One shared Level,
 * built on first request, also serves the free functions.
 */
#include "field/Level.h"

#include <cstring>

#include "app/VrimAppBase.h"
#include "field/BrickHelper.h"
#include "field/FieldBase.h"
#include "field/FieldShell.h"
#include "files/PakInterface.h"
#include "files/TinyXmlLoader.h"
#include "files/Utilities.h"
#include "game/UserProfile.h"

namespace {
// Set by GetInstance and cleared by the destructor, so after DeleteInstance the next GetInstance
// builds a new level.
Level* gLevel = nullptr;

constexpr int kReadAttempts = 10;
constexpr int kLineBuffer = 128;

double DoubleSetting(const char* name)
{
    return Vrim::gVrimApp ? Vrim::gVrimApp->GetDoubleProperty(name) : 0.0;
}
}  // namespace

Level* Level::GetInstance()
{
    if (!gLevel)
        gLevel = new Level();
    return gLevel;
}

Level* Level::PeekInstance() { return gLevel; }

void Level::DeleteInstance()
{
    // Deleting null does nothing, so the call has no effect when no level is built.
    delete gLevel;
}

Level::Level()
    : mSimpleValue(static_cast<float>(DoubleSetting("set_cell_simple"))),
      mLockedOnceValue(static_cast<float>(DoubleSetting("set_cell_puzzled1"))),
      mLockedTwiceValue(static_cast<float>(DoubleSetting("set_cell_puzzled2")))
{
    // Fills the pool at once, so kinds can be drawn even before Load rebuilds it.
    BuildKindPool();
}

Level::~Level()
{
    if (gLevel == this)
        gLevel = nullptr;
}

bool IsKindAllowedInLevel(int kind)
{
    // Builds the level if there is none yet, in which case no kind is allowed.
    return Level::GetInstance()->IsAllowed(kind);
}

// A total of 0 or less names no level: read as 1 rather than divide by it.
int32_t Level::GetTotalLevels()
{
    const int32_t total = Vrim::gVrimApp ? Vrim::gVrimApp->GetIntProperty("set_total_levels") : 0;
    return total < 1 ? 1 : total;
}

int32_t Level::GetLevelNumber() { return LevelNumberOf(GetProfileLevel()); }

int32_t Level::LevelNumberOf(int32_t profileLevel)
{
    const int32_t total = GetTotalLevels();
    // With 60 levels, profile level 61 gives index 0 and level 1. Profile level 0 gives -1, since
    // % keeps the sign, and the next line lifts it to 59, which is level 60.
    const int32_t index = (profileLevel - 1) % total;
    return (index < 0 ? index + total : index) + 1;
}

bool Level::PoolHasRange(int lo, int hi) const
{
    for (int k = lo; k <= hi; ++k)
        if (IsKindInPool(k))
            return true;
    return false;
}

bool Level::AllowsRange(int lo, int hi) const
{
    for (int k = lo; k <= hi; ++k)
        if (IsAllowed(k))
            return true;
    return false;
}

// Used to keep two kinds of one colour out of a level. Kinds above 31 are not looked at, so they
// never block a colour.
bool Level::HasAllowedKindOfColour(int32_t colour) const
{
    const BrickHelper* helper = BrickHelper::GetInstance();
    for (int k = 1; k <= 31; ++k)
        if (IsAllowed(k) && helper->GetKindColour(k) == colour)
            return true;
    return false;
}

int32_t Level::CountPoolKinds() const
{
    int32_t count = 0;
    for (int k = 1; k <= 31; ++k)
        count += IsKindInPool(k) ? 1 : 0;
    return count;
}

// The first four gold kinds are in the pool from the start; a bought building among ids 0 to 29
// adds its own kind. Load calls this again so that buildings bought since the last level count.
void Level::BuildKindPool()
{
    mPool = 0;
    for (int k = kBrickGold1; k <= 4; ++k)
        mPool |= uint64_t{1} << k;
    for (int id = 0; id < 30; ++id) {
        if (!IsBuildingBought(id))
            continue;
        const int kind = FieldBuildingBonusKind(id);
        // Kind 0 means no bonus, and a shift by 64 or more would be undefined.
        if (kind > 0 && kind < 64)
            mPool |= uint64_t{1} << kind;
    }
}

// Walks the range round and round, counting down r on pool kinds, and keeps the last one passed
// that is not yet allowed. If the range is 11 to 18, the pool holds 11 and 12, neither is allowed
// and r is 3, the walk passes 11, 12, 11 and the candidate is 11. It is accepted only if its
// colour is still free; otherwise another attempt draws a new r.
int Level::DrawKindFromRange(int lo, int hi)
{
    const int length = hi - lo + 1;
    // An empty range would make the modulo below divide by zero.
    if (length <= 0)
        return 0;
    const BrickHelper* helper = BrickHelper::GetInstance();
    int candidate = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        int r = FieldRandomInt(1, 100);
        for (int i = 0; r > 0; ++i) {
            const int kind = lo + i % length;
            if (IsKindInPool(kind)) {
                --r;
                if (!IsAllowed(kind))
                    candidate = kind;
            }
            // A full turn without a candidate means the range has nothing new to offer. This also
            // ends the walk when the range has no pool kind, where r would never fall.
            if ((i + 1) % length == 0 && candidate == 0)
                return 0;
        }
        if (candidate != 0 && !HasAllowedKindOfColour(helper->GetKindColour(candidate))) {
            Allow(candidate);
            return candidate;
        }
    }
    return 0;
}

// Allows one more kind from the range and tells whether it did. Both ways refuse a colour that the
// level already has, so a range can fail while its pool still holds unused kinds.
bool Level::AddKindFromRange(int lo, int hi, bool highestFirst)
{
    if (highestFirst) {
        const BrickHelper* helper = BrickHelper::GetInstance();
        for (int k = hi; k >= lo; --k) {
            if (IsKindInPool(k) && !HasAllowedKindOfColour(helper->GetKindColour(k))) {
                Allow(k);
                return true;
            }
        }
    }
    return DrawKindFromRange(lo, hi) != 0;
}

// Settles how many kinds the level gets, then spends that count in three steps: perhaps one bonus
// kind, one for the scarcest resource, and random ranges for the rest. Each successful step lowers
// count.
void Level::GenerateAllowedKinds(int32_t playable, bool afterFailure)
{
    mAllowed = 0;
    int count = 4;
    if (GetTownStage() > 0)
        count = 5;
    if (PoolHasGold() && PoolHasFood() && PoolHasSupplies())
        count = 5;
    // Overrides the five set above, so a small field gets four kinds even in an advanced town.
    if (playable > 0 && playable < 100)
        count = 4;
    if (afterFailure && count > 4)
        count = 4;
    // A pool smaller than the count could never satisfy the loop at the end.
    if (CountPoolKinds() < count)
        count = CountPoolKinds();

    // With five kinds, three of the four possible values bring a bonus kind; with fewer, one of
    // the two does.
    if (FieldRandomBelow(count > 4 ? 4 : 2) > 0) {
        float charges[5] = {};
        GetSavedBonusCharges(&charges[0], &charges[1], &charges[2], &charges[3], &charges[4]);
        constexpr int kDraws = 15;
        for (int draw = 0; draw < kDraws; ++draw) {
            const int kind = DrawKindFromRange(kBrickBonusHamer, kBrickBonusDestroy);
            if (kind == 0)
                continue;
            // Passes over a bonus that is already fully charged, except on the last of the 15
            // draws, which takes whatever comes. The draw has already allowed the kind, so it must
            // be disallowed again or it would stay in the level uncounted.
            if (charges[kind - kBrickBonusHamer] >= 1.0f && draw < kDraws - 1) {
                Disallow(kind);
                continue;
            }
            --count;
            break;
        }
    }

    const int32_t g = GetProfileGold();
    const int32_t f = GetProfileFood();
    const int32_t s = GetProfileSupplies();
    const bool food = PoolHasFood();
    const bool supplies = PoolHasSupplies();
    // The comparisons are strict. With gold 50, food 20 and supplies 30, food gets the kind; with
    // all three equal, none does. A resource absent from the pool is left out of the comparison.
    // Eight of the ten random values ask for the highest kind first.
    if (food && f < g && (!supplies || f < s) && AddKindFromRange(11, 18, FieldRandomBelow(10) > 1))
        --count;
    if (supplies && s < g && (!food || s < f) && AddKindFromRange(19, 26, FieldRandomBelow(10) > 1))
        --count;
    if ((!food || g < f) && (!supplies || g < s) && AddKindFromRange(1, 10, FieldRandomBelow(10) > 1))
        --count;

    static const int kRanges[3][2] = {{1, 10}, {11, 18}, {19, 26}};
    int attempts = 0;
    bool addedThisRound = false;
    while (count > 0) {
        const int t = FieldRandomBelow(3);
        if (AddKindFromRange(kRanges[t][0], kRanges[t][1], FieldRandomBelow(10) > 1)) {
            --count;
            addedThisRound = true;
        }
        // After 51 tries one of kinds 1 to 4 is drawn and allowed regardless of its colour. This
        // lets the loop reach its count when the colour rule blocks the ranges.
        if (++attempts > 50) {
            bool fallbackAdded = false;
            if (count > 0) {
                const int kind = FieldRandomBelow(4) + 1;
                if (!IsAllowed(kind)) {
                    Allow(kind);
                    --count;
                    fallbackAdded = true;
                }
            }
            // Nothing left to add (every pool kind blocked, Gold1 to Gold4 all allowed): stop
            // rather than draw for ever.
            if (!addedThisRound && !fallbackAdded && IsAllowed(1) && IsAllowed(2) && IsAllowed(3) && IsAllowed(4))
                break;
            attempts = 0;
            addedThisRound = false;
        }
    }
}

// Writes the field row by row as it reads, so a false result can leave the rows before the failure
// changed. A file in which every cell is a hole also gives false.
bool Level::ReadCellFile(FieldBase& field, const std::string& path, bool replayed)
{
    PakFile* file = OpenDataFile(path, "r");
    if (!file)
        return false;
    if (PakFileAtEnd(file)) {
        PakFileClose(file);
        return false;
    }
    bool anyPlayable = false;
    char line[kLineBuffer];
    for (int32_t row = 0; row < kFieldHeight; ++row) {
        if (!PakFileReadLine(line, kLineBuffer, file)) {
            PakFileClose(file);
            return false;
        }
        // Carriage returns are dropped on every path, as the pak layer does for its entries.
        size_t length = 0;
        for (size_t i = 0; line[i] != '\0'; ++i)
            if (line[i] != '\r')
                line[length++] = line[i];
        line[length] = '\0';
        // Checked before the columns are read, so a short row never yields characters left over
        // from an earlier line. Characters beyond the field's width are ignored.
        if (length < static_cast<size_t>(kFieldWidth)) {
            PakFileClose(file);
            return false;
        }
        for (int32_t col = 0; col < kFieldWidth; ++col) {
            const char ch = line[col];
            if (ch == '0') {
                field.SetCellKind(col, row, kCellHole);
                field.SetBrickKind(col, row, kBrickEmpty);
                continue;
            }
            CellBase* cell = field.SetCellKind(col, row, kCellPlayable);
            anyPlayable = true;
            // '1' is open at first and locked once on a replay, '2' goes from one lock to two, and
            // '3' has two both times. Any other character except '0' is an open playable cell.
            uint32_t locks = 0;
            if (ch == '1')
                locks = replayed ? kCellFlagLocked1 : 0;
            else if (ch == '2')
                locks = replayed ? kCellFlagLocked1 | kCellFlagLocked2 : kCellFlagLocked1;
            else if (ch == '3')
                locks = kCellFlagLocked1 | kCellFlagLocked2;
            if (cell && locks)
                cell->SetFlag(locks);
        }
    }
    PakFileClose(file);
    return anyPlayable;
}

bool Level::ReadKindsFile(const std::string& path)
{
    TiXmlDocument document;
    if (!LoadXmlDocument(document, path))
        return false;
    // Cleared only once the document has loaded. A document without a "blocks" root therefore
    // leaves the set empty and still returns true, which makes Load generate the kinds itself.
    mAllowed = 0;
    TiXmlNode* blocks = document.FirstChild("blocks");
    if (!blocks)
        return true;
    for (TiXmlElement* e = blocks->FirstChildElement("brick"); e; e = e->NextSiblingElement()) {
        const char* type = e->Attribute("type");
        if (!type)
            continue;
        const int kind = ParseBrickCode(type);
        if (kind > 0 && kind < 64)
            Allow(kind);
    }
    return true;
}

bool Level::ReadLevelFiles(FieldBase& field, const std::string& name)
{
    return ReadLevelPair(field, name, GetProfileLevel());
}

bool Level::ReadLevelPair(FieldBase& field, const std::string& name, int32_t profileLevel)
{
    const std::string base = std::string("levels\\") + name;
    // The result is ignored because the kinds file is optional: the cell file alone decides
    // whether the level was read. A profile level above the total counts as a replay.
    ReadKindsFile(base + ".xml");
    return ReadCellFile(field, base + ".level", profileLevel > GetTotalLevels());
}

bool Level::ReadLevelByNumber(FieldBase& field, int32_t number)
{
    return ReadLevelFiles(field, FormatText("level%03d", number));
}

// The order matters: the files give the original locks, the goal is taken from them, and only then
// does a saved field replace the cells with their partly cleared state.
bool Level::Load(FieldBase& field, bool afterFailure)
{
    BuildKindPool();
    mAllowed = 0;
    FieldTimerReset();

    // The levels after one that does not read are tried in turn; the profile moves on to the
    // one that reads, and stays where it was when none does.
    bool read = false;
    int32_t skipped = 0;
    const int32_t profileLevel = GetProfileLevel();
    for (int attempt = 0; attempt < kReadAttempts && !read; ++attempt) {
        // The unwrapped number is passed on as well, since it decides the replay locks. With 60
        // levels and profile level 60 unreadable, the next candidate is 61, which reads level001
        // with replay locks.
        const int32_t candidate = profileLevel + attempt;
        read = ReadLevelPair(field, FormatText("level%03d", LevelNumberOf(candidate)), candidate);
        if (!read)
            ++skipped;
    }
    if (read)
        for (int32_t i = 0; i < skipped; ++i)
            AdvanceProfileLevel();

    mLockCount = 0;
    mLocksCleared = 0;
    float goal = 0.0f;
    int32_t playable = 0;
    for (int32_t col = 0; col < kFieldWidth; ++col) {
        for (int32_t row = 0; row < kFieldHeight; ++row) {
            const CellBase* cell = field.GetCell(col, row);
            if (cell->GetKind() != kCellHole)
                ++playable;
            // A cell locked twice carries both flags, so it counts as two locks and adds both
            // values to the goal.
            if (cell->HasFlag(kCellFlagLocked1)) {
                goal += mLockedOnceValue;
                ++mLockCount;
            }
            if (cell->HasFlag(kCellFlagLocked2)) {
                goal += mLockedTwiceValue;
                ++mLockCount;
            }
        }
    }

    const bool saved = HasSavedLevel();
    // A saved level brings its own bricks and kinds, so neither is generated. Otherwise the kinds
    // must be settled before the bricks are made, and kinds named by the level's file take
    // precedence over generated ones.
    if (!saved) {
        if (mAllowed == 0)
            GenerateAllowedKinds(playable, afterFailure);
        FillWithRandomBricks(field);
    }
    FieldTimerSetGoal(goal);
    // Comes before the restore, so a saved field is not laid over a level that could not be read.
    if (!read)
        return false;
    if (!saved)
        return true;

    RestoreLevelFromProfile(field);
    int32_t locksLeft = 0;
    for (int32_t i = 0; i < kFieldSlots; ++i) {
        const CellBase* cell = field.GetCell(i % kFieldWidth, i / kFieldWidth);
        locksLeft += cell->HasFlag(kCellFlagLocked1) ? 1 : 0;
        locksLeft += cell->HasFlag(kCellFlagLocked2) ? 1 : 0;
    }
    // If the files gave 30 locks and the restored field still has 12, 18 count as cleared.
    mLocksCleared = mLockCount - locksLeft;
    float progress = 0.0f;
    GetSavedLevelCounters(nullptr, nullptr, nullptr, nullptr, &progress);
    FieldTimerSetProgress(progress);
    return true;
}

void Level::FillWithRandomBricks(FieldBase& field)
{
    for (int32_t i = 0; i < kFieldSlots; ++i) {
        const int32_t col = i % kFieldWidth;
        const int32_t row = i / kFieldWidth;
        if (field.GetCellKind(col, row) != kCellHole)
            field.SetBrick(col, row, CreateRandomBrick());
    }
}

std::string Level::GetKindsText() const
{
    std::string text(64, '0');
    // Kinds 1 and 3 alone give a text ending in "1010".
    for (int k = 0; k < 64; ++k)
        if ((mAllowed >> k) & 1)
            text[63 - k] = '1';
    return text;
}

// The last character is kind 0; at most 64 are read, from the end. Only '1' allows a kind.
void Level::SetKindsText(const std::string& text)
{
    uint64_t kinds = 0;
    const size_t n = text.size() < 64 ? text.size() : 64;
    // Counting from the end keeps shorter texts aligned: "110" allows kinds 1 and 2.
    for (size_t i = 0; i < n; ++i)
        if (text[text.size() - 1 - i] == '1')
            kinds |= uint64_t{1} << i;
    SetAllowedKinds(kinds);
}

void Level::SaveFieldToProfile(const FieldBase& field)
{
    for (int32_t col = 0; col < kFieldWidth; ++col) {
        for (int32_t row = 0; row < kFieldHeight; ++row) {
            const BrickCell slot = field.GetSlot(col, row);
            // Packs a slot into four bytes, from the top: cell kind, cell flags, brick kind, brick
            // flags. Cell kind 1 with flags 2 and brick kind 5 without flags gives 0x01020500.
            // Flags above the low eight bits are not kept.
            const uint32_t word = (uint32_t{slot.cell->GetKind()} << 24) | ((slot.cell->GetFlags() & 0xFF) << 16) |
                                  (uint32_t{slot.brick->GetKind()} << 8) | (slot.brick->GetFlags() & 0xFF);
            SetSavedCell(row * kFieldWidth + col, word);
        }
    }
    SetSavedKinds(GetKindsText());
}

// Unpacks the words with the same byte layout and the same row * kFieldWidth + col index as
// SaveFieldToProfile; the two must change together.
void Level::RestoreFieldFromProfile(FieldBase& field)
{
    for (int32_t col = 0; col < kFieldWidth; ++col) {
        for (int32_t row = 0; row < kFieldHeight; ++row) {
            const uint32_t word = GetSavedCell(row * kFieldWidth + col);
            CellBase* cell = field.SetCellKind(col, row, static_cast<int>(word >> 24));
            cell->SetFlag((word >> 16) & 0xFF);
            BrickBase* brick = field.SetBrickKind(col, row, static_cast<int>((word >> 8) & 0xFF));
            brick->SetFlag(word & 0xFF);
        }
    }
    SetKindsText(GetSavedKinds());
}

void SaveLevelToProfile(const FieldBase& field)
{
    Level::GetInstance()->SaveFieldToProfile(field);
    // Set after the cells and kinds are stored, so the flag announces a complete save.
    SetSavedLevelFlag(true);
}

void RestoreLevelFromProfile(FieldBase& field)
{
    Level::GetInstance()->RestoreFieldFromProfile(field);
}
