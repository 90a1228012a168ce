/*
 * Holds the current player's record in memory and moves it to and from the slot files. A save asks
 * SettleSlot whether the file may be replaced, then adds the checksum, scrambles the bytes and
 * replaces the file; a load reverses this and validates a copy before the live record changes.
 * UserProfile adds the current slot, the slot names and a mask of blocked slots. The free
 * functions at the end change only the record in memory, which reaches the disk when a slot is
 * saved.
 */
#include "game/UserProfile.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "app/VrimAppBase.h"
#include "files/PakInterface.h"
#include "files/Utilities.h"
#include "platform/Debug.h"

static_assert(std::endian::native == std::endian::little, "the record is stored little-endian");
// The record is copied as raw memory, so a moved field would make existing slot files load into
// the wrong places. The cells start at 68 and take 192 x 4 = 768 bytes, which puts the building
// mask at 836.
static_assert(offsetof(UserInfo, mSavedLevel) == 44 && offsetof(UserInfo, mLevelScore) == 48 &&
                  offsetof(UserInfo, mSavedCells) == 68 && offsetof(UserInfo, mBoughtBuildings) == 836 &&
                  offsetof(UserInfo, mBonusCharges) == 852 && offsetof(UserInfo, mSavedKinds) == 872 &&
                  offsetof(UserInfo, mChecksum) == kProfileChecksumOffset,
              "field offsets of the slot file");

namespace {

// The scramble's two bytes: key(i) = low byte of (i x multiplier), xor the key byte. They only
// hide the file from casual editing; the checksum is what detects damage.
constexpr uint8_t kScrambleMultiplier = 0x3B;
constexpr uint8_t kScrambleKey = 0xA5;

bool Terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

// The first call builds the profile, which scans the folder and may load a slot, so even a plain
// getter below can touch the disk.
UserProfile* Profile() { return UserProfile::GetInstance(); }

// Adds as unsigned because signed overflow is undefined; 2147483647 plus 1 becomes -2147483648,
// and a negative amount still subtracts: 10 and -3 give 7.
int32_t Wrapped(int32_t value, int32_t amount) { return int32_t(uint32_t(value) + uint32_t(amount)); }

// Masking the id keeps the shift below 32, where it is defined; id 33 therefore shares bit 1.
uint32_t Bit(int id) { return 1u << (uint32_t(id) & 31u); }

}  // namespace

// Each byte counts as signed, so 0xFF adds -1 and the bytes 0x01 0xFF sum to 0. The loop stops
// before the checksum field, which cannot be part of its own sum.
int32_t ProfileChecksum(const uint8_t* record)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < kProfileChecksumOffset; ++i)
        sum += uint32_t(int32_t(int8_t(record[i])));
    return int32_t(sum);
}

// The key depends on the position: at i = 5 the product 5 x 59 = 295 is cut to its low byte 39
// before the xor. Pass a whole record, since a piece would start again at index 0 and not be
// restored.
void ScrambleProfileBytes(uint8_t* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        bytes[i] ^= uint8_t(uint8_t(i * kScrambleMultiplier) ^ kScrambleKey);
}

// out must have room for kProfileRecordSize bytes. The checksum is taken from the plain bytes, so
// it has to be stored before they are scrambled.
void UserInfo::ToFileBytes(uint8_t* out)
{
    mChecksum = 0;
    std::memcpy(out, this, kProfileRecordSize);
    mChecksum = ProfileChecksum(out);
    std::memcpy(out + kProfileChecksumOffset, &mChecksum, sizeof mChecksum);
    ScrambleProfileBytes(out, kProfileRecordSize);
}

// All checks run on a local copy, and this record is assigned only after the last one passes, so a
// refusal cannot leave it half filled.
bool UserInfo::FromFileBytes(const uint8_t* data, size_t size, std::string* reason)
{
    auto refuse = [reason](const char* why) {
        if (reason)
            *reason = why;
        return false;
    };
    // Must come first: the copy below writes size bytes into a buffer of exactly
    // kProfileRecordSize.
    if (size != kProfileRecordSize)
        return refuse(size < kProfileRecordSize ? "the file is too short" : "the file is too long");
    uint8_t bytes[kProfileRecordSize];
    std::memcpy(bytes, data, size);
    ScrambleProfileBytes(bytes, size);
    UserInfo record;
    std::memcpy(static_cast<void*>(&record), bytes, kProfileRecordSize);
    if (record.mChecksum != ProfileChecksum(bytes))
        return refuse("the checksum does not match");
    if (record.mVersion != 1)
        return refuse("the version is not 1");
    if (!Terminated(record.mName, sizeof record.mName))
        return refuse("the player name is not terminated");
    // The loop below runs to the terminator and would leave the array without this test.
    if (!Terminated(record.mSavedKinds, sizeof record.mSavedKinds))
        return refuse("the brick kinds are not terminated");
    for (const char* kind = record.mSavedKinds; *kind; ++kind) {
        if (*kind != '0' && *kind != '1')
            return refuse("the brick kinds hold a character other than 0 and 1");
    }
    if (record.mSavedLevel > 1)
        return refuse("the saved-level flag is neither 0 nor 1");
    if (record.mLevel < 0)
        return refuse("the level is negative");
    bool finite = std::isfinite(record.mLevelTimer);
    for (float charge : record.mBonusCharges)
        finite = finite && std::isfinite(charge);
    if (!finite)
        return refuse("a saved level value is not a finite number");
    *this = record;
    return true;
}

bool UserInfo::SaveToFile(const std::string& path, std::string* error, std::string* cause)
{
    uint8_t bytes[kProfileRecordSize];
    ToFileBytes(bytes);
    std::string why;
    int code = 0;
    const bool saved = plat::ReplaceFileContents(
        ResolveDiskName(path), std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes), why, &code);
    if (error)
        *error = why;
    // A failure with code 0 has no errno text, so it gets a fixed sentence instead.
    if (cause)
        *cause = saved ? std::string() : code ? std::strerror(code) : "the file was changed while it was written";
    return saved;
}

bool UserInfo::LoadFromFile(const std::string& path, std::string* reason)
{
    return ReadFromFile(path, reason) == ProfileRead::Loaded;
}

// Keeps a failed read apart from refused content because UserProfile treats them differently: it
// tries to move a Damaged file aside but leaves an Unreadable one in place.
ProfileRead UserInfo::ReadFromFile(const std::string& path, std::string* reason, plat::FileIdentity* identity)
{
    std::string bytes, why;
    switch (plat::ReadFileContents(ResolveDiskName(path), kProfileRecordSize, bytes, why, identity)) {
    case plat::ReadOutcome::Missing:
        if (reason)
            *reason = "there is no file";
        return ProfileRead::Missing;
    case plat::ReadOutcome::Failed:
        if (reason)
            *reason = why;
        return ProfileRead::Unreadable;
    case plat::ReadOutcome::Read:
        break;
    }
    return FromFileBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), reason) ? ProfileRead::Loaded
                                                                                               : ProfileRead::Damaged;
}

void UserInfo::ClearSavedLevel()
{
    mSavedLevel = 0;
    mLevelScore = mLevelGold = mLevelFood = mLevelSupplies = 0;
    mLevelTimer = 0.0f;
    std::memset(mSavedCells, 0, sizeof mSavedCells);
    std::memset(mBonusCharges, 0, sizeof mBonusCharges);
    std::memset(mSavedKinds, 0, sizeof mSavedKinds);
}

// Keeps the name and the shown hints; MakeFreshPlayer resets those itself.
void UserInfo::ResetProgress()
{
    mLevel = Vrim::gVrimApp ? Vrim::gVrimApp->GetIntPropertyOr("set_start_level", 1) : 1;
    mScore = mGold = mFood = mSupplies = 0;
    mBoughtBuildings = 0;
    mPeopleBonus = 0;
    ClearSavedLevel();
}

// Clearing the whole array first keeps the tail of a longer old name out of the file. At most 19
// of the 20 bytes are copied, so the last zero remains as terminator.
void UserInfo::SetName(const std::string& name)
{
    std::memset(mName, 0, sizeof mName);
    std::memcpy(mName, name.data(), std::min(name.size(), sizeof mName - 1));
}

void UserInfo::MakeFreshPlayer(const std::string& name)
{
    mVersion = 1;
    mChecksum = 0;
    mShownHintsLow = mShownHintsHigh = 0;
    ResetProgress();
    SetName(name);
}

UserProfile::UserProfile()
{
    // Registered before anything else, so that a GetInstance call made during construction finds
    // this object instead of building a second one.
    RegisterInstance(this);
    mProfilesFolder = GetDataFolder() + "profiles";
    CreateDirectoryPath(mProfilesFolder);
    RemoveStaleFiles();
    // Fills mSlotNames with one entry per slot; LoadSlot indexes that list, so the scan has to
    // come before it.
    ScanSlots();
    MakeFreshPlayer("");
    mCurrentSlot = -1;

    int32_t remembered = -1;
    // A remembered value outside 0 to 4, such as the -1 stored when no slot was current, leads to
    // LoadFirstSlot.
    if (Vrim::gVrimApp && Vrim::gVrimApp->GetRegistryInt("UserProfile", remembered) && IsSlot(remembered))
        LoadSlot(remembered);  // when it fails no slot is current; the others are not tried
    else
        LoadFirstSlot();
}

UserProfile::~UserProfile()
{
    SaveCurrentSlot();
    if (Vrim::gVrimApp)
        Vrim::gVrimApp->PutRegistryInt("UserProfile", mCurrentSlot);
}

std::string UserProfile::GetSlotPath(int slot) const
{
    return FormatText("%s\\slot%d.profile", mProfilesFolder.c_str(), slot);
}

// Rebuilds the name list from the files. Exactly one name is pushed per slot, empty for a free or
// damaged one, so the list index equals the slot number.
void UserProfile::ScanSlots()
{
    const std::vector<std::string> known = std::move(mSlotNames);
    mSlotNames.clear();
    for (int slot = 0; slot < kProfileSlotCount; ++slot) {
        std::string name;
        // Into a record of its own: the current player stays as it is.
        UserInfo record;
        std::string reason;
        plat::FileIdentity identity;
        switch (record.ReadFromFile(GetSlotPath(slot), &reason, &identity)) {
        case ProfileRead::Loaded:
            name = record.mName;
            mBlockedSlots &= ~(1u << slot);
            break;
        case ProfileRead::Missing:
            mBlockedSlots &= ~(1u << slot);
            break;
        case ProfileRead::Unreadable:
            // A player known before keeps the name through a brief error.
            if (size_t(slot) < known.size())
                name = known[size_t(slot)];
            KeepUnreadFile(slot, reason);
            break;
        case ProfileRead::Damaged:
            KeepDamagedFile(slot, reason, identity);
            break;
        }
        mSlotNames.push_back(name);
    }
}

// Names are compared byte for byte, and the lowest slot wins when two hold the same name.
int UserProfile::FindSlotByName(const std::string& name) const
{
    if (name.empty())
        return -1;  // an empty name marks a free slot, not a player
    for (size_t slot = 0; slot < mSlotNames.size(); ++slot) {
        if (mSlotNames[slot] == name)
            return int(slot);
    }
    return -1;
}

// Stores the record in the slot and makes that slot current. A refusal by SettleSlot and a failed
// write are handled alike: both are reported, and the player is told when there is an application
// object.
bool UserProfile::SaveSlot(int slot)
{
    if (!IsSlot(slot))
        return false;
    const std::string player = mName;
    std::string why, cause;
    bool ok = SettleSlot(slot, why, cause);
    if (!ok) {
        Report(FormatText("Profile slot %d could not be written: %s", slot, why.c_str()));
    } else if (!(ok = SaveToFile(GetSlotPath(slot), &why, &cause))) {
        Report(FormatText("Profile slot %d could not be written: %s", slot, why.c_str()));
    }
    const std::string notice = FormatText("profile slot %d", slot);
    if (ok) {
        if (Vrim::gVrimApp)
            Vrim::gVrimApp->NoteSaved(notice);
    } else if (Vrim::gVrimApp) {
        Vrim::gVrimApp->TellNotSaved(
            notice, player.empty() ? FormatText("The profile in slot %d could not be saved (%s).", slot + 1, cause.c_str())
                                   : FormatText("The profile of %s could not be saved (%s).", player.c_str(), cause.c_str()));
    }
    // Reached after a failed write too: the record stays in memory as this slot's player, and the
    // next SaveCurrentSlot tries again.
    mCurrentSlot = slot;
    mSlotNames[size_t(slot)] = mName;
    mUnsavedNewPlayer = false;
    return ok;
}

// Replaces the live player without saving it, so SelectSlot and the other callers that may have
// one call SaveCurrentSlot first.
bool UserProfile::LoadSlot(int slot)
{
    if (!IsSlot(slot))
        return false;
    std::string reason;
    plat::FileIdentity identity;
    switch (ReadFromFile(GetSlotPath(slot), &reason, &identity)) {
    case ProfileRead::Loaded:
        mCurrentSlot = slot;
        mSlotNames[size_t(slot)] = mName;
        mUnsavedNewPlayer = false;
        mBlockedSlots &= ~(1u << slot);
        return true;
    case ProfileRead::Unreadable:
        // Perhaps a good file: it stays, its name too, and the record is unchanged.
        KeepUnreadFile(slot, reason);
        return false;
    case ProfileRead::Damaged:
        // A damaged file is kept, never deleted; the slot becomes free.
        KeepDamagedFile(slot, reason, identity);
        break;
    case ProfileRead::Missing:
        break;
    }
    // Missing and damaged files arrive here. If the slot was current, its player in memory is
    // dropped too and no slot is current afterwards.
    mSlotNames[size_t(slot)].clear();
    if (slot == mCurrentSlot) {
        MakeFreshPlayer("");
        mCurrentSlot = -1;
        mUnsavedNewPlayer = false;
    }
    return false;
}

bool UserProfile::DeleteSlot(int slot)
{
    if (!IsSlot(slot))
        return false;
    // The file goes first: one that stays keeps its record and its name.
    const std::string path = ResolveDiskName(GetSlotPath(slot));
    std::string why;
    const plat::RemoveOutcome removed = plat::RemoveFile(path, why);
    if (removed == plat::RemoveOutcome::Failed) {
        Report(FormatText("Profile slot %d could not be deleted: %s (%s)", slot, path.c_str(), why.c_str()));
        return false;
    }
    // Deleted, or there was no file to lose: the slot is free.
    mBlockedSlots &= ~(1u << slot);
    mSlotNames[size_t(slot)].clear();
    if (slot == mCurrentSlot) {
        MakeFreshPlayer("");
        mCurrentSlot = -1;
        mUnsavedNewPlayer = false;
    }
    // False here means that there was no file, though the slot has still been freed.
    return removed == plat::RemoveOutcome::Removed;
}

int UserProfile::FindFreeSlot() const
{
    // An empty name alone is not enough: an unreadable file can leave its slot nameless but
    // blocked, and a file may have appeared since the last scan.
    for (int slot = 0; slot < kProfileSlotCount; ++slot)
        if (mSlotNames[size_t(slot)].empty() && !(mBlockedSlots & (1u << slot)) &&
            !PathExists(GetSlotPath(slot)))
            return slot;
    return -1;
}

bool UserProfile::SelectSlot(int slot)
{
    SaveCurrentSlot();
    return LoadSlot(slot);
}

bool UserProfile::LoadFirstSlot()
{
    for (int slot = 0; slot < kProfileSlotCount; ++slot) {
        SaveCurrentSlot();
        if (LoadSlot(slot))
            return true;
    }
    return false;
}

// True when a new player was started, false when the name already had a slot, which it then tries
// to load. After true the caller has to pick a slot, for example with FindFreeSlot, and call
// SaveSlot, which makes it current and clears mUnsavedNewPlayer.
bool UserProfile::CreateProfile(const std::string& name)
{
    SaveCurrentSlot();
    const int existing = FindSlotByName(name);
    if (existing >= 0) {
        SaveCurrentSlot();
        LoadSlot(existing);
        return false;
    }
    MakeFreshPlayer(name);
    // The slot stays current until the caller gives the new player a slot of its own, but
    // its file keeps the player it holds.
    mUnsavedNewPlayer = true;
    return true;
}

std::string UserProfile::GetSlotName(int slot) const
{
    if (!IsSlot(mCurrentSlot) || !IsSlot(slot))
        return "";
    return mSlotNames[size_t(slot)];
}

// Comes from the slot list, not the record, so after CreateProfile it still gives the previous
// player until SaveSlot stores the new name.
std::string UserProfile::GetCurrentName() const { return GetSlotName(mCurrentSlot); }

int UserProfile::GetCurrentSlot() const { return GetCurrentName().empty() ? -1 : mCurrentSlot; }

void UserProfile::SaveCurrentSlot()
{
    if (IsSlot(mCurrentSlot) && !mUnsavedNewPlayer)
        SaveSlot(mCurrentSlot);
}

// identity comes from the read that found the damage. The blocked bit follows the result: cleared
// when the file was moved, set when it stays, so that SettleSlot looks again before a save.
bool UserProfile::KeepDamagedFile(int slot, const std::string& reason, const plat::FileIdentity& identity)
{
    std::string kept, why;
    if (plat::MoveFileAside(ResolveDiskName(GetSlotPath(slot)), identity, kept, why)) {
        mBlockedSlots &= ~(1u << slot);
        Report(FormatText("Profile slot %d could not be read (%s); the file was kept as %s", slot, reason.c_str(),
                          kept.c_str()));
        return true;
    }
    mBlockedSlots |= 1u << slot;
    Report(FormatText("Profile slot %d could not be read (%s) and its file could not be moved aside: %s", slot,
                      reason.c_str(), why.c_str()));
    return false;
}

void UserProfile::KeepUnreadFile(int slot, const std::string& reason)
{
    // The current slot's player is in memory: writing it back loses nothing.
    if (slot != mCurrentSlot)
        mBlockedSlots |= 1u << slot;
    Report(FormatText("Profile slot %d could not be read (%s); its file is kept where it is and nothing was "
                      "loaded from it",
                      slot, reason.c_str()));
}

bool UserProfile::SettleSlot(int slot, std::string& why, std::string& cause)
{
    // A slot that is not blocked passes without a disk read; slot 3 is tested with 1 << 3 = 8.
    if (!(mBlockedSlots & (1u << slot)))
        return true;
    // A separate record, because the live one holds the player about to be saved.
    UserInfo record;
    std::string reason;
    plat::FileIdentity identity;
    switch (record.ReadFromFile(GetSlotPath(slot), &reason, &identity)) {
    case ProfileRead::Missing:
        mBlockedSlots &= ~(1u << slot);
        return true;
    case ProfileRead::Damaged:
        if (KeepDamagedFile(slot, reason, identity))
            return true;
        why = "its damaged file could not be moved aside";
        cause = "the slot holds a damaged file that could not be moved aside";
        return false;
    case ProfileRead::Unreadable:
        why = "its file still cannot be read (" + reason + ") and is kept";
        cause = "the slot's old file cannot be read now and is kept";
        return false;
    case ProfileRead::Loaded:
        // Another player, unseen so far: it stays blocked.
        why = FormatText("it holds the profile of %s, which could not be read before", record.mName);
        cause = FormatText("the slot holds the profile of %s", record.mName);
        return false;
    }
    return false;
}

// One error string serves all the slots, so at most one report is made, after the loop.
void UserProfile::RemoveStaleFiles()
{
    std::string error;
    for (int slot = 0; slot < kProfileSlotCount; ++slot)
        plat::RemoveStaleTemporaryFiles(ResolveDiskName(GetSlotPath(slot)), error);
    if (!error.empty())
        Report("Profile folder: " + error);
}

void UserProfile::Report(const std::string& text)
{
    mReports.push_back(text);
    plat::DebugOutput(text + "\n");
}

int32_t GetProfileGold() { return Profile()->mGold; }
int32_t GetProfileFood() { return Profile()->mFood; }
int32_t GetProfileSupplies() { return Profile()->mSupplies; }
int32_t GetProfileScore() { return Profile()->mScore; }
int32_t GetProfileLevel() { return Profile()->mLevel; }

// There is no lower limit: spending 15 from 10 leaves -5, so a caller that must stay at zero or
// above compares with the getter first.
void AddProfileGold(int32_t amount) { Profile()->mGold = Wrapped(Profile()->mGold, amount); }
void AddProfileFood(int32_t amount) { Profile()->mFood = Wrapped(Profile()->mFood, amount); }
void AddProfileSupplies(int32_t amount) { Profile()->mSupplies = Wrapped(Profile()->mSupplies, amount); }
void AddProfileScore(int32_t amount) { Profile()->mScore = Wrapped(Profile()->mScore, amount); }

bool AdvanceProfileLevel()
{
    UserProfile* profile = Profile();
    profile->mLevel = Wrapped(profile->mLevel, 1);
    profile->ClearSavedLevel();
    return true;
}

bool HasSavedLevel() { return Profile()->mSavedLevel != 0; }
// The flag is separate from the data: setting it stores no counters or cells, and clearing it
// leaves them in place.
void SetSavedLevelFlag(bool saved) { Profile()->mSavedLevel = saved ? 1 : 0; }

// The timer must be finite, since FromFileBytes refuses a record with a NaN or infinite one; the
// same holds for the bonus charges.
void SetSavedLevelCounters(int32_t gold, int32_t food, int32_t supplies, int32_t score, float timer)
{
    UserProfile* profile = Profile();
    profile->mLevelGold = gold;
    profile->mLevelFood = food;
    profile->mLevelSupplies = supplies;
    profile->mLevelScore = score;
    profile->mLevelTimer = timer;
}

void GetSavedLevelCounters(int32_t* gold, int32_t* food, int32_t* supplies, int32_t* score, float* timer)
{
    const UserProfile* profile = Profile();
    if (gold)
        *gold = profile->mLevelGold;
    if (food)
        *food = profile->mLevelFood;
    if (supplies)
        *supplies = profile->mLevelSupplies;
    if (score)
        *score = profile->mLevelScore;
    if (timer)
        *timer = profile->mLevelTimer;
}

// Row 2, column 3 is index 2 x 16 + 3 = 35; the last valid index is 11 x 16 + 15 = 191.
void SetSavedCell(int index, uint32_t word)
{
    if (index >= 0 && index < kSavedCellCount)
        Profile()->mSavedCells[index] = word;
}

uint32_t GetSavedCell(int index)
{
    return index >= 0 && index < kSavedCellCount ? Profile()->mSavedCells[index] : 0;
}

void SetSavedBonusCharges(float c0, float c1, float c2, float c3, float c4)
{
    float* charges = Profile()->mBonusCharges;
    charges[0] = c0;
    charges[1] = c1;
    charges[2] = c2;
    charges[3] = c3;
    charges[4] = c4;
}

// All five pointers are written without a test, so none may be null.
void GetSavedBonusCharges(float* c0, float* c1, float* c2, float* c3, float* c4)
{
    const float* charges = Profile()->mBonusCharges;
    *c0 = charges[0];
    *c1 = charges[1];
    *c2 = charges[2];
    *c3 = charges[3];
    *c4 = charges[4];
}

// Pass only '0' and '1', since FromFileBytes refuses other characters. The text "01" puts a zero
// at index 2 and leaves the bytes after it as they were; index 64 is always zero.
void SetSavedKinds(const std::string& text)
{
    char* kinds = Profile()->mSavedKinds;
    const size_t length = std::min(text.size(), size_t(kSavedKindsLength));
    std::memcpy(kinds, text.data(), length);
    if (length < size_t(kSavedKindsLength))
        kinds[length] = 0;
    kinds[kSavedKindsLength] = 0;
}

std::string GetSavedKinds()
{
    const char* kinds = Profile()->mSavedKinds;
    return std::string(kinds, strnlen(kinds, kSavedKindsLength + 1));
}

void ClearSavedLevel() { Profile()->ClearSavedLevel(); }

void SetBuildingBought(int id) { Profile()->mBoughtBuildings |= Bit(id); }
bool IsBuildingBought(int id) { return (Profile()->mBoughtBuildings & Bit(id)) != 0; }

int GetHighestBoughtBuilding()
{
    for (int id = 29; id >= 0; --id) {
        if (IsBuildingBought(id))
            return id;
    }
    return -1;
}

// Depends on building 29 alone; lower ids may still be unbought.
bool IsTownUnfinished() { return GetHighestBoughtBuilding() != 29; }

// Only the first gap counts: with ids 0 to 6 bought, id 7 is missing and 7 / 5 = 1, whatever is
// bought above it. A result of 5 also covers a town whose first gap is at 25 to 29.
int GetTownStage()
{
    for (int id = 0; id < 30; ++id) {
        if (!IsBuildingBought(id))
            return id / 5;
    }
    return 5;
}

void SetPeopleBonusGiven(int manId) { Profile()->mPeopleBonus |= Bit(manId); }
bool IsPeopleBonusGiven(int manId) { return (Profile()->mPeopleBonus & Bit(manId)) != 0; }

uint32_t GetShownHintsLow() { return Profile()->mShownHintsLow; }
uint32_t GetShownHintsHigh() { return Profile()->mShownHintsHigh; }
// Replaces the whole mask; to add one hint, read the mask, set its bit and write it back.
void SetShownHintsLow(uint32_t mask) { Profile()->mShownHintsLow = mask; }
void SetShownHintsHigh(uint32_t mask) { Profile()->mShownHintsHigh = mask; }

std::string GetProfileName() { return Profile()->GetCurrentName(); }
