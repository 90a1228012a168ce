#pragma once
// The current player's record and the five profile slots, each one file of the scrambled record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/Singleton.h"
#include "platform/SafeFile.h"

constexpr int kProfileSlotCount = 5;
constexpr size_t kProfileRecordSize = 944;
constexpr size_t kProfileChecksumOffset = 940;
constexpr int kSavedCellCount = 192;  // 16 columns x 12 rows, index row x 16 + column
constexpr int kSavedKindsLength = 64;

// What reading a slot file found. Unreadable is no proof of damage: such a file may be good.
enum class ProfileRead { Loaded, Missing, Unreadable, Damaged };

// The record, byte for byte the content of a slot file before scrambling (little-endian).
struct UserInfo {
    int32_t mVersion = 1;
    char mName[20] = {};  // zero-terminated, zeros after the terminator
    int32_t mLevel = 1;
    int32_t mScore = 0;
    int32_t mGold = 0;
    int32_t mFood = 0;
    int32_t mSupplies = 0;
    uint8_t mSavedLevel = 0;  // 1 when an unfinished level is stored below
    uint8_t mPadding1[3] = {};
    int32_t mLevelScore = 0;
    int32_t mLevelGold = 0;
    int32_t mLevelFood = 0;
    int32_t mLevelSupplies = 0;
    float mLevelTimer = 0.0f;
    uint32_t mSavedCells[kSavedCellCount] = {};
    uint32_t mBoughtBuildings = 0;  // bit = building id 0 to 29
    uint32_t mPeopleBonus = 0;      // bit = town man id 0 to 14
    uint32_t mShownHintsLow = 0;    // hint ids 0 to 31
    uint32_t mShownHintsHigh = 0;   // hint ids 32 and up, bit = id - 32
    float mBonusCharges[5] = {};
    char mSavedKinds[kSavedKindsLength + 1] = {};  // '0' and '1', zero-terminated
    uint8_t mPadding2[3] = {};
    int32_t mChecksum = 0;

    // Replaces the slot file whole (SafeFile.h); false when any step fails, and then the old file
    // stands. error names the step and its cause; cause is its errno text alone.
    bool SaveToFile(const std::string& path, std::string* error = nullptr, std::string* cause = nullptr);
    // False, with the record unchanged, when the file cannot be read or its content is refused.
    bool LoadFromFile(const std::string& path, std::string* reason = nullptr);
    // As LoadFromFile, telling what was found; identity is the file that was read.
    ProfileRead ReadFromFile(const std::string& path, std::string* reason = nullptr,
                             plat::FileIdentity* identity = nullptr);

    // The scrambled file content with its checksum (also stored into the record).
    void ToFileBytes(uint8_t* out);
    // Accepts exactly the bytes of a valid record: size, checksum, version 1, terminated texts,
    // flags and kinds in range, finite floats. On refusal the record is unchanged and the
    // reason is given.
    bool FromFileBytes(const uint8_t* data, size_t size, std::string* reason = nullptr);

    void ResetProgress();
    void ClearSavedLevel();
    void MakeFreshPlayer(const std::string& name);
    void SetName(const std::string& name);  // at most 19 bytes kept
};

static_assert(sizeof(UserInfo) == kProfileRecordSize, "the record is the file's layout");

// Signed-byte sum of record bytes 0 to 939, wrapping in 32 bits.
int32_t ProfileChecksum(const uint8_t* record);
// The scramble is its own inverse.
void ScrambleProfileBytes(uint8_t* bytes, size_t size);

class UserProfile : public UserInfo, public Singleton<UserProfile> {
public:
    UserProfile();
    ~UserProfile() override;

    std::string GetSlotPath(int slot) const;
    void ScanSlots();
    int FindSlotByName(const std::string& name) const;
    bool SaveSlot(int slot);
    bool LoadSlot(int slot);
    // The file is removed first; when it cannot be, the slot and the record stay as they were,
    // the failure is reported and the result is false.
    bool DeleteSlot(int slot);
    // The first slot that holds no profile and no file; -1 when every slot is taken.
    int FindFreeSlot() const;
    bool SelectSlot(int slot);
    bool LoadFirstSlot();
    bool CreateProfile(const std::string& name);
    std::string GetSlotName(int slot) const;
    std::string GetCurrentName() const;
    int GetCurrentSlot() const;

    // Slot files that could not be read or written, in the order it happened; each was also
    // written to the debugger output, and a failed save was told to the player. A damaged slot
    // file is kept beside the slot as "slot%d.profile.damaged" (numbered when that exists) and
    // the slot shows as free. A slot file that cannot be read now is left where it is and nothing
    // is loaded from it; like a damaged file that could not be moved, it is never written over
    // until a new look finds it gone, damaged (then moved aside) or readable (then the save is
    // refused, since it holds a player).
    const std::vector<std::string>& GetReports() const { return mReports; }
    void ClearReports() { mReports.clear(); }

    int32_t mCurrentSlot = -1;
    std::vector<std::string> mSlotNames;
    std::string mProfilesFolder;

private:
    bool IsSlot(int slot) const { return slot >= 0 && slot < kProfileSlotCount; }
    // Writes the current slot, unless the record is a new player not yet given a slot.
    void SaveCurrentSlot();
    // Moves a damaged slot file out of the slot's way; false when it stays.
    bool KeepDamagedFile(int slot, const std::string& reason, const plat::FileIdentity& identity);
    // A slot file that could not be read: it stays, nothing is loaded, the slot is not written.
    void KeepUnreadFile(int slot, const std::string& reason);
    // True when the slot's file may be written over; otherwise why not, in full and for the player.
    bool SettleSlot(int slot, std::string& why, std::string& cause);
    void Report(const std::string& text);
    void RemoveStaleFiles();

    std::vector<std::string> mReports;
    uint32_t mBlockedSlots = 0;  // files neither loaded nor moved aside: never written over
    bool mUnsavedNewPlayer = false;
};

// The current record, through UserProfile::GetInstance.
int32_t GetProfileGold();
int32_t GetProfileFood();
int32_t GetProfileSupplies();
int32_t GetProfileScore();
int32_t GetProfileLevel();
void AddProfileGold(int32_t amount);  // 32-bit, wrapping; negative to spend
void AddProfileFood(int32_t amount);
void AddProfileSupplies(int32_t amount);
void AddProfileScore(int32_t amount);
bool AdvanceProfileLevel();  // level + 1, saved level cleared

bool HasSavedLevel();
void SetSavedLevelFlag(bool saved);
void SetSavedLevelCounters(int32_t gold, int32_t food, int32_t supplies, int32_t score, float timer);
void GetSavedLevelCounters(int32_t* gold, int32_t* food, int32_t* supplies, int32_t* score,
                           float* timer);  // null pointers are skipped
void SetSavedCell(int index, uint32_t word);  // indices outside 0 to 191 are ignored
uint32_t GetSavedCell(int index);             // 0 outside 0 to 191
void SetSavedBonusCharges(float c0, float c1, float c2, float c3, float c4);
void GetSavedBonusCharges(float* c0, float* c1, float* c2, float* c3, float* c4);
void SetSavedKinds(const std::string& text);  // at most 64 characters kept
std::string GetSavedKinds();
void ClearSavedLevel();

void SetBuildingBought(int id);  // bit id mod 32
bool IsBuildingBought(int id);
int GetHighestBoughtBuilding();  // -1 when none
bool IsTownUnfinished();
int GetTownStage();  // first unbought id / 5; 5 when all thirty are bought
void SetPeopleBonusGiven(int manId);
bool IsPeopleBonusGiven(int manId);

uint32_t GetShownHintsLow();
uint32_t GetShownHintsHigh();
void SetShownHintsLow(uint32_t mask);
void SetShownHintsHigh(uint32_t mask);
std::string GetProfileName();
