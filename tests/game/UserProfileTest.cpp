// The profile record and its slot files: checksum, scramble and byte-for-byte round trip, the
// stored format, refused records, damaged slots kept and reported, failed writes reported, the
// slot bookkeeping and the accessors.
#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/VrimAppBase.h"
#include "files/Utilities.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "game/UserProfile.h"
#include "platform/Debug.h"
#include "support/FileFaults.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The stream is a temporary that ends with the statement, so the bytes are flushed and the file is
// closed by the time this returns.
void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The record's plain memory image: neither scrambled nor given a new checksum. Comparing two of
// these compares every stored field at once.
Bytes RecordBytes(const UserInfo& record)
{
    Bytes bytes(kProfileRecordSize);
    std::memcpy(bytes.data(), &record, kProfileRecordSize);
    return bytes;
}

// Gives the fields mostly different values, so that a field dropped or stored in another's place
// shows up in a byte comparison. The checksum is left unset; saving fills it in.
UserInfo SampleRecord(const char* name)
{
    UserInfo record;
    record.SetName(name);
    record.mLevel = 17;
    // Stored as the bytes 251, 255, 255, 255, which count as -5, -1, -1 and -1, so together they
    // lower the sum by 8.
    record.mScore = -5;  // a signed byte sum with bytes above 127
    record.mGold = 123456;
    record.mFood = 200;
    record.mSupplies = 0x7FFFFFFF;
    record.mSavedLevel = 1;
    record.mLevelScore = 9;
    record.mLevelGold = 8;
    record.mLevelFood = 7;
    record.mLevelSupplies = 6;
    record.mLevelTimer = 0.625f;
    for (int i = 0; i < kSavedCellCount; ++i)
        record.mSavedCells[i] = 0x01020304u * uint32_t(i);
    record.mBoughtBuildings = 0x3FFFFFFFu;
    record.mPeopleBonus = 0x4001u;
    record.mShownHintsLow = 0x80000001u;
    record.mShownHintsHigh = 5;
    for (int i = 0; i < 5; ++i)
        record.mBonusCharges[i] = 0.25f * float(i);
    // Ten characters are copied without a terminator; the zero bytes of the fresh record behind
    // them end the string.
    std::memcpy(record.mSavedKinds, "0110100111", 10);
    return record;
}

// A refused record changes nothing of the record read into.
bool Refused(const Bytes& plain, size_t size = kProfileRecordSize, bool fixChecksum = true)
{
    Bytes bytes = plain;
    // The buffer is never smaller than the plain bytes, so the checksum can be computed even when
    // a shorter size is being tried. What changes for the reader is the size it is told.
    bytes.resize(std::max(size, bytes.size()));
    // With the checksum made right again, a refusal has to come from the changed field itself.
    if (fixChecksum) {
        const int32_t sum = ProfileChecksum(bytes.data());
        std::memcpy(bytes.data() + kProfileChecksumOffset, &sum, 4);
    }
    ScrambleProfileBytes(bytes.data(), bytes.size());
    UserInfo record = SampleRecord("keep");
    const Bytes before = RecordBytes(record);
    const bool refused = !record.FromFileBytes(bytes.data(), size);
    if (refused) {
        EXPECT_EQ(RecordBytes(record), before);
    }
    return refused;
}

TEST(ProfileRecord, ChecksumIsTheSignedByteSum)
{
    UserInfo record;
    record.SetName("abc");
    Bytes bytes = RecordBytes(record);
    EXPECT_EQ(ProfileChecksum(bytes.data()), 296);  // 1 + 97 + 98 + 99 + 1
    // Byte 100 was 0 and becomes 200, which as a signed byte is -56.
    bytes[100] = 200;
    EXPECT_EQ(ProfileChecksum(bytes.data()), 296 - 56);
    // The sum is stored inside the record it covers. If those four bytes counted, writing the sum
    // would change it.
    bytes[kProfileChecksumOffset] = 100;  // the checksum's own bytes do not count
    EXPECT_EQ(ProfileChecksum(bytes.data()), 296 - 56);
}

TEST(ProfileRecord, RoundTripByteForByte)
{
    TempFolder folder;
    UserInfo record = SampleRecord("Mira");
    const std::string path = folder / "slot0.profile";
    ASSERT_TRUE(record.SaveToFile(path));
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    Bytes file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), kProfileRecordSize);
    EXPECT_NE(file, RecordBytes(record));  // scrambled
    // Scrambling a second time brings the plain bytes back, so the one function serves both
    // directions.
    ScrambleProfileBytes(file.data(), file.size());
    EXPECT_EQ(file, RecordBytes(record));
    int32_t stored = 0;
    std::memcpy(&stored, file.data() + kProfileChecksumOffset, 4);
    EXPECT_EQ(stored, ProfileChecksum(file.data()));
    // Saving also writes the checksum into the record in memory, which is why the record can be
    // compared with the file byte for byte.
    EXPECT_EQ(record.mChecksum, stored);

    UserInfo loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path));
    EXPECT_EQ(RecordBytes(loaded), RecordBytes(record));
    EXPECT_STREQ(loaded.mName, "Mira");
    EXPECT_EQ(loaded.mSupplies, 0x7FFFFFFF);
    EXPECT_EQ(loaded.mLevelTimer, 0.625f);
}

// A slot file written by an earlier build: the format, scramble included, must stay readable.
TEST(ProfileRecord, StoredFixtureStillLoads)
{
    UserInfo loaded;
    ASSERT_TRUE(loaded.LoadFromFile(std::string(KELVARRA_FIXTURES) + "/profiles/slot_sample.profile"));
    // The expected record goes through ToFileBytes for its side effect of filling in the checksum;
    // the scrambled output is thrown away.
    EXPECT_EQ(RecordBytes(loaded), RecordBytes([] {
                  UserInfo expected = SampleRecord("Mira");
                  Bytes scratch(kProfileRecordSize);
                  expected.ToFileBytes(scratch.data());
                  return expected;
              }()));
}

TEST(ProfileRecord, RefusesDamagedOrOutOfRangeContent)
{
    const Bytes good = RecordBytes(SampleRecord("Mira"));
    EXPECT_FALSE(Refused(good));
    // One byte too few and one too many are both refused: the size has to match exactly.
    EXPECT_TRUE(Refused(good, kProfileRecordSize - 1));
    EXPECT_TRUE(Refused(good, kProfileRecordSize + 1));
    EXPECT_TRUE(Refused(good, 0));
    Bytes badSum = good;
    badSum[30] ^= 1;
    EXPECT_TRUE(Refused(badSum, kProfileRecordSize, false));

    // Returns the good record with a few bytes replaced. The offsets used below are positions in
    // the plain record: version at 0, name at 4, level at 24, timer at 64, charges from 852 and
    // kinds from 872.
    auto with = [&](size_t offset, const Bytes& patch) {
        Bytes bytes = good;
        std::copy(patch.begin(), patch.end(), bytes.begin() + offset);
        return bytes;
    };
    const float nan = std::nanf("");
    Bytes nanBytes(4);
    std::memcpy(nanBytes.data(), &nan, 4);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"version 2", with(0, {2, 0, 0, 0})},
        {"unterminated name", with(4, Bytes(20, 'x'))},
        {"negative level", with(24, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"saved-level flag 2", with(44, {2})},
        {"NaN timer", with(64, nanBytes)},
        {"NaN charge", with(852 + 8, nanBytes)},
        {"unterminated kinds", with(872, Bytes(65, '1'))},
        {"kinds other than 0 and 1", with(872, {'0', '2', 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Refused(c.bytes));
    }
    // With 64 characters the byte behind them is still 0 and ends the string; the 65 refused above
    // overwrite that byte too.
    EXPECT_FALSE(Refused(with(872, Bytes(64, '1'))));  // 64 kinds and the terminator
}

TEST(ProfileRecord, FailedWritesKeepTheOldFile)
{
    TempFolder folder;
    UserInfo record = SampleRecord("Old");
    const std::string path = folder / "slot0.profile";
    ASSERT_TRUE(record.SaveToFile(path));
    const Bytes before = ReadFileBytes(path);

    record.SetName("New");
    {
        // The fault ends with this block, so the reading of the old file afterwards is not
        // affected by it.
        filefaults::FailAll fault(folder.Path(), EACCES);  // the temporary file cannot be made
        std::string error, cause;
        EXPECT_FALSE(record.SaveToFile(path, &error, &cause));
        EXPECT_NE(error.find(std::strerror(EACCES)), std::string::npos) << error;
        EXPECT_EQ(cause, std::strerror(EACCES));
    }
    EXPECT_EQ(ReadFileBytes(path), before);
    // Saving makes no missing folders; it fails instead.
    EXPECT_FALSE(record.SaveToFile(folder / "missing/slot0.profile"));
}

// Keeps what the player would be told of failed saves.
class TellingApp : public Vrim::VrimAppBase {
public:
    void ShowNotSaved(const std::string& message) override { mTold.push_back(message); }
    std::vector<std::string> mTold;
};

// A profile over a private data folder and settings store.
class UserProfileTest : public testing::Test {
protected:
    void SetUp() override
    {
        mApp = std::make_unique<TellingApp>();
        mApp->mRegKey = "Test\\Kelvarra";
        mApp->mSettingsFile = mFolder / "settings.cfg";
        SetDataFolder(mFolder.Path() + "/");
        mProfiles = mFolder / "profiles";
        fs::create_directories(mProfiles);
        plat::SetDebugOutputEnabled(false);  // the reports are checked through GetReports
    }
    void TearDown() override
    {
        // Deleting the profile writes the current slot and remembers its number through the
        // application, so this must come before the application is released and the data folder is
        // reset.
        UserProfile::DeleteInstance();
        mApp.reset();
        SetDataFolder("");
        plat::SetDebugOutputEnabled(true);
    }

    std::string Slot(int slot) const { return mProfiles + "/slot" + std::to_string(slot) + ".profile"; }
    // Writes the file directly, past any live UserProfile, which therefore doesn't learn of the
    // new player until its next scan.
    void WriteSlot(int slot, const char* name, int32_t level = 1)
    {
        UserInfo record = SampleRecord(name);
        record.mLevel = level;
        ASSERT_TRUE(record.SaveToFile(Slot(slot)));
    }
    // Acts out a restart. The old instance saves its current slot and its number on deletion, then
    // the new one reads the folder from scratch.
    UserProfile* Make()
    {
        UserProfile::DeleteInstance();
        return UserProfile::GetInstance();
    }
    int32_t Remembered()
    {
        // A value no slot and no "none" marker uses, so a setting that was never written can be
        // told from a stored -1.
        int32_t value = -99;
        (void)mApp->GetRegistryInt("UserProfile", value);  // unset: stays -99
        return value;
    }

    TempFolder mFolder;
    std::string mProfiles;
    std::unique_ptr<TellingApp> mApp;
};

TEST_F(UserProfileTest, NoSlotsGiveANamelessFreshPlayer)
{
    mApp->SetIntProperty("set_start_level", 4);
    fs::remove_all(mProfiles);
    UserProfile* profile = Make();
    EXPECT_TRUE(fs::is_directory(mProfiles));  // made on construction
    EXPECT_EQ(profile->GetCurrentSlot(), -1);
    EXPECT_EQ(GetProfileLevel(), 4);
    EXPECT_EQ(GetProfileName(), "");
    EXPECT_EQ(profile->GetSlotPath(2), mFolder.Path() + "/profiles\\slot2.profile");
    EXPECT_TRUE(profile->GetReports().empty());
    UserProfile::DeleteInstance();
    // Leaving without a current slot still stores -1, and the next line shows that it creates no
    // file.
    EXPECT_EQ(Remembered(), -1);
    EXPECT_TRUE(fs::is_empty(mProfiles));
}

TEST_F(UserProfileTest, TheCurrentSlotIsWrittenAndRememberedAtExit)
{
    WriteSlot(1, "Ann", 3);
    WriteSlot(3, "Bo", 8);
    UserProfile* profile = Make();
    EXPECT_EQ(profile->GetCurrentSlot(), 1);  // the first that loads
    EXPECT_EQ(profile->GetSlotName(3), "Bo");
    // Never saved by hand: the 100 taken off reaches the file only because deleting the instance
    // writes the current slot. It is checked further down, when Ann is loaded again.
    AddProfileGold(-100);
    UserProfile::DeleteInstance();
    EXPECT_EQ(Remembered(), 1);

    // A remembered slot takes precedence over the first one that loads, so Bo in slot 3 is now
    // chosen although Ann still sits in slot 1.
    mApp->PutRegistryInt("UserProfile", 3);
    profile = Make();
    EXPECT_EQ(profile->GetCurrentName(), "Bo");
    EXPECT_EQ(GetProfileLevel(), 8);
    ASSERT_TRUE(profile->SelectSlot(1));  // saves Bo, loads Ann
    EXPECT_EQ(GetProfileGold(), 123456 - 100);
    // Slots run from 0 to 4; numbers outside that range are refused, and their names read as
    // empty.
    EXPECT_FALSE(profile->SaveSlot(5));  // out of range, no harm
    EXPECT_FALSE(profile->LoadSlot(-1));
    EXPECT_EQ(profile->GetSlotName(7), "");
}

TEST_F(UserProfileTest, DamagedSlotsAreKeptAndReported)
{
    WriteSlot(1, "Ann");
    Bytes shortFile = ReadFileBytes(Slot(1));
    shortFile.pop_back();
    WriteFile(Slot(2), shortFile);  // 943 bytes
    WriteFile(Slot(2) + ".damaged", {1, 2, 3});  // an older copy stays as it is
    Bytes otherVersion = ReadFileBytes(Slot(1));
    // The first call unscrambles the bytes for editing and the second scrambles them again.
    ScrambleProfileBytes(otherVersion.data(), otherVersion.size());
    otherVersion[0] = 2;
    // Changing the version from 1 to 2 raises the byte sum by 1. Raising the stored sum by the
    // same amount keeps the checksum right, so the version alone is the reason for refusing the
    // file.
    otherVersion[kProfileChecksumOffset] += 1;
    ScrambleProfileBytes(otherVersion.data(), otherVersion.size());
    WriteFile(Slot(4), otherVersion);

    UserProfile* profile = Make();
    EXPECT_EQ(profile->GetCurrentSlot(), 1);
    EXPECT_EQ(profile->GetSlotName(2), "");  // shows as free
    EXPECT_EQ(profile->GetSlotName(4), "");
    // The name ending in .damaged was taken, so the copy got a number instead of replacing the
    // older one.
    EXPECT_EQ(ReadFileBytes(Slot(2) + ".damaged.1"), shortFile);
    EXPECT_EQ(ReadFileBytes(Slot(2) + ".damaged"), (Bytes{1, 2, 3}));
    EXPECT_EQ(ReadFileBytes(Slot(4) + ".damaged"), otherVersion);
    EXPECT_FALSE(fs::exists(Slot(2)));
    // The reports follow the order of the scan: slot 2 first, then slot 4.
    ASSERT_EQ(profile->GetReports().size(), 2u);
    EXPECT_NE(profile->GetReports()[0].find("slot 2"), std::string::npos);
    EXPECT_NE(profile->GetReports()[0].find("too short"), std::string::npos);
    EXPECT_NE(profile->GetReports()[1].find("version"), std::string::npos);

    // A free slot can take a new player; the damaged copies stay.
    ASSERT_TRUE(profile->CreateProfile("Cy"));
    ASSERT_TRUE(profile->SaveSlot(2));
    EXPECT_EQ(ReadFileBytes(Slot(2) + ".damaged.1"), shortFile);
}

TEST_F(UserProfileTest, ARememberedSlotThatFailsIsKeptAndNoOtherIsTried)
{
    WriteSlot(0, "Ann");
    WriteSlot(3, "Bo");
    Bytes damaged = ReadFileBytes(Slot(3));
    // One flipped bit in the scrambled file is enough to make the checksum fail.
    damaged[100] ^= 0x40;
    WriteFile(Slot(3), damaged);
    mApp->PutRegistryInt("UserProfile", 3);
    UserProfile* profile = Make();  // the scan already moves it aside
    // Ann in slot 0 would load, but she isn't taken in place of the player who was remembered.
    EXPECT_EQ(profile->GetCurrentSlot(), -1);
    EXPECT_EQ(ReadFileBytes(Slot(3) + ".damaged"), damaged);
    ASSERT_EQ(profile->GetReports().size(), 1u);
    EXPECT_NE(profile->GetReports()[0].find("checksum"), std::string::npos);

    // Damaged between the scan and the load: kept the same way.
    WriteFile(Slot(0), damaged);
    profile->ClearReports();
    // The file was good when scanned, so the loading itself has to notice the damage, set the file
    // aside and clear the slot's name.
    EXPECT_FALSE(profile->SelectSlot(0));
    EXPECT_EQ(ReadFileBytes(Slot(0) + ".damaged"), damaged);
    EXPECT_EQ(profile->GetReports().size(), 1u);
    EXPECT_EQ(profile->GetSlotName(0), "");
}

TEST_F(UserProfileTest, AFailedWriteIsReported)
{
    WriteSlot(0, "Ann");
    UserProfile* profile = Make();
    ASSERT_EQ(profile->GetCurrentSlot(), 0);
    ASSERT_TRUE(profile->CreateProfile("Bo"));
    // A file cannot take the place of a folder, so the save fails however well the writing itself
    // goes.
    fs::create_directory(Slot(1));  // the slot's name is taken by a folder
    EXPECT_FALSE(profile->SaveSlot(1));
    ASSERT_EQ(profile->GetReports().size(), 1u);
    EXPECT_NE(profile->GetReports()[0].find("slot 1 could not be written"), std::string::npos);
    // The slot number and the name are taken over before the outcome of the write is known, and a
    // failure doesn't undo them.
    EXPECT_EQ(profile->GetCurrentSlot(), 1);  // current and named all the same
    EXPECT_EQ(profile->GetCurrentName(), "Bo");
    EXPECT_FALSE(fs::exists(Slot(1) + ".tmp"));
}

TEST_F(UserProfileTest, CreatingProfiles)
{
    WriteSlot(1, "Ann", 5);
    WriteSlot(3, "Bo", 9);
    UserProfile* profile = Make();
    ASSERT_EQ(profile->GetCurrentSlot(), 1);
    AddProfileScore(50);

    // The name of slot 3 while slot 1 is current: slot 1 is written, slot 3 loaded.
    EXPECT_FALSE(profile->CreateProfile("Bo"));
    EXPECT_EQ(profile->GetCurrentSlot(), 3);
    EXPECT_EQ(GetProfileLevel(), 9);
    UserInfo ann;
    ASSERT_TRUE(ann.LoadFromFile(Slot(1)));
    // The 50 points were added in memory only, so finding them in the file shows that slot 1 was
    // saved before the switch.
    EXPECT_EQ(ann.mScore, -5 + 50);

    // An empty name is no player's, not a free slot's.
    EXPECT_EQ(profile->FindSlotByName(""), -1);
    // Names are compared with case, so "bo" does not find "Bo".
    EXPECT_EQ(profile->FindSlotByName("bo"), -1);

    // A new player not yet given a slot never replaces the current slot's file, even at exit.
    const Bytes bo = ReadFileBytes(Slot(3));
    ASSERT_TRUE(profile->CreateProfile("Cy"));
    EXPECT_EQ(GetProfileLevel(), 1);
    EXPECT_EQ(GetProfileScore(), 0);
    // The slot number still points to Bo although the record in memory is now Cy's. This is the
    // state in which an ordinary save at exit would overwrite Bo.
    EXPECT_EQ(profile->GetCurrentSlot(), 3);
    UserProfile::DeleteInstance();
    EXPECT_EQ(ReadFileBytes(Slot(3)), bo);

    profile = Make();
    ASSERT_TRUE(profile->CreateProfile("A very long player name indeed"));
    ASSERT_TRUE(profile->SaveSlot(4));
    // The name field holds 20 bytes, one of them the terminator. The cut falls after the space
    // behind "player", and the shortened name is the one to search for.
    EXPECT_EQ(profile->GetCurrentName(), "A very long player ");  // 19 bytes
    EXPECT_EQ(profile->FindSlotByName("A very long player "), 4);
}

TEST_F(UserProfileTest, DeletingAndRescanningSlots)
{
    WriteSlot(0, "Ann");
    WriteSlot(2, "Bo");
    UserProfile* profile = Make();
    ASSERT_EQ(profile->GetCurrentSlot(), 0);
    // Raises the food from 200 to 201 in memory only, so that a scan which read into the live
    // record would bring 200 back.
    AddProfileFood(1);

    profile->ScanSlots();  // reads each slot into a record of its own
    EXPECT_EQ(GetProfileFood(), 201);
    EXPECT_EQ(profile->GetCurrentName(), "Ann");

    EXPECT_TRUE(profile->DeleteSlot(0));
    EXPECT_FALSE(fs::exists(Slot(0)));
    EXPECT_EQ(profile->GetCurrentSlot(), -1);
    EXPECT_EQ(profile->GetSlotName(2), "");  // no slot current: every name is empty
    // Deleting the current slot also resets the record in memory, not just the file and the slot
    // number.
    EXPECT_EQ(GetProfileFood(), 0);
    EXPECT_FALSE(profile->DeleteSlot(0));  // nothing left to delete
    // Deleting doesn't choose another player; this separate call loads the next one that can be
    // read.
    EXPECT_TRUE(profile->LoadFirstSlot());
    EXPECT_EQ(profile->GetCurrentName(), "Bo");
    EXPECT_TRUE(profile->GetReports().empty());
}

// A slot file that cannot be removed keeps its slot, its name and the current record.
TEST_F(UserProfileTest, ASlotWhoseFileStaysIsNotClearedAndTheFailureIsReported)
{
    WriteSlot(1, "Ann", 6);
    UserProfile* profile = Make();
    ASSERT_EQ(profile->GetCurrentSlot(), 1);
    // Unsaved on purpose: the gold must still be there after the failed delete, which shows that
    // the record was neither cleared nor read again.
    AddProfileGold(5);
    // A folder with something in it in place of the file: unlink refuses it.
    fs::remove(Slot(1));
    fs::create_directories(Slot(1) + "/inside");
    EXPECT_FALSE(profile->DeleteSlot(1));
    EXPECT_EQ(profile->GetCurrentSlot(), 1);
    EXPECT_EQ(profile->GetCurrentName(), "Ann");
    EXPECT_EQ(GetProfileLevel(), 6);
    EXPECT_EQ(GetProfileGold(), 123456 + 5);
    ASSERT_EQ(profile->GetReports().size(), 1u);
    EXPECT_NE(profile->GetReports()[0].find("slot 1 could not be deleted"), std::string::npos);
    EXPECT_TRUE(fs::exists(Slot(1) + "/inside"));
}

// The first free slot: no name, no file of any kind in its place.
TEST_F(UserProfileTest, TheFirstFreeSlotSkipsStoredAndBlockedSlots)
{
    WriteSlot(0, "Ann");
    WriteSlot(2, "Bo");
    UserProfile* profile = Make();
    EXPECT_EQ(profile->FindFreeSlot(), 1);
    fs::create_directory(Slot(1));  // taken by something else than a profile
    // Slot 1 has no name but its path is occupied, and slot 2 belongs to Bo, so the search goes on
    // to 3.
    EXPECT_EQ(profile->FindFreeSlot(), 3);
    fs::remove(Slot(1));
    WriteSlot(1, "Ed");
    WriteSlot(3, "Cy");
    WriteSlot(4, "Di");
    // The files were written behind the profile's back; the scan makes it learn the new names.
    profile->ScanSlots();
    EXPECT_EQ(profile->FindFreeSlot(), -1);
}

TEST_F(UserProfileTest, TownAndSavedLevelAccessors)
{
    Make();
    const struct {
        uint32_t mask;
        int stage;
        bool unfinished;
    } towns[] = {
        {0, 0, true},           {0x7F, 1, true},          {1u << 29, 0, false},
        {0x1FFFFFFF, 5, true},  {0x3FFFFFFF, 5, false},   {0x3FFFFFFF & ~(1u << 12), 2, false},
    };
    // In these cases bit 29 alone decides whether the town is unfinished. The stage counts
    // completed groups from the bottom up and stops at the first gap: with bit 12 missing it is 2,
    // although the later buildings are all there.
    for (const auto& t : towns) {
        UserProfile::GetInstance()->mBoughtBuildings = t.mask;
        EXPECT_EQ(GetTownStage(), t.stage) << std::hex << t.mask;
        EXPECT_EQ(IsTownUnfinished(), t.unfinished) << std::hex << t.mask;
    }
    UserProfile::GetInstance()->mBoughtBuildings = 0;
    EXPECT_EQ(GetHighestBoughtBuilding(), -1);
    SetBuildingBought(7);
    SetBuildingBought(-1);  // bit 31, not a shift by a negative count
    EXPECT_TRUE(IsBuildingBought(7));
    // Bit 31 is set as well by now, yet it doesn't count as a building, so the highest stays 7.
    EXPECT_EQ(GetHighestBoughtBuilding(), 7);
    SetPeopleBonusGiven(14);
    EXPECT_TRUE(IsPeopleBonusGiven(14));
    EXPECT_FALSE(IsPeopleBonusGiven(13));

    const std::string kinds(64, '1');
    // 68 characters go in and the first 64 come back, as many as the record holds beside the
    // terminator.
    SetSavedKinds(kinds + "0000");
    EXPECT_EQ(GetSavedKinds(), kinds);
    SetSavedKinds("0101");
    EXPECT_EQ(GetSavedKinds(), "0101");
    SetSavedCell(191, 0xAABBCCDD);
    // Cells run from 0 to 191. A write outside that range is ignored, and reading there gives 0.
    SetSavedCell(192, 1);
    SetSavedCell(-1, 1);
    EXPECT_EQ(GetSavedCell(191), 0xAABBCCDDu);
    EXPECT_EQ(GetSavedCell(192), 0u);
    SetSavedLevelCounters(1, 2, 3, 4, 0.5f);
    SetSavedLevelFlag(true);
    SetSavedBonusCharges(0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
    int32_t gold = 0, score = 0;
    float timer = 0.0f;
    // A null pointer leaves out a value that the caller doesn't want.
    GetSavedLevelCounters(&gold, nullptr, nullptr, &score, &timer);
    EXPECT_EQ(gold, 1);
    EXPECT_EQ(score, 4);
    EXPECT_EQ(timer, 0.5f);
    EXPECT_TRUE(HasSavedLevel());
    // Moving to the next level drops the saved one entirely: the flag, the cells, the kinds and
    // the bonus charges are all checked to be empty afterwards.
    EXPECT_TRUE(AdvanceProfileLevel());
    EXPECT_FALSE(HasSavedLevel());
    EXPECT_EQ(GetSavedCell(191), 0u);
    EXPECT_EQ(GetSavedKinds(), "");
    // Filled with ones first, so that the 0 read afterwards must have been written by the call.
    float c[5] = {1, 1, 1, 1, 1};
    GetSavedBonusCharges(&c[0], &c[1], &c[2], &c[3], &c[4]);
    EXPECT_EQ(c[4], 0.0f);
    SetShownHintsHigh(0x10);
    EXPECT_EQ(GetShownHintsHigh(), 0x10u);
    // The score starts at 0 and reaches the largest value here; one more wraps it around to the
    // smallest.
    AddProfileScore(INT32_MAX);
    AddProfileScore(1);  // wraps
    EXPECT_EQ(GetProfileScore(), INT32_MIN);
}

bool Holds(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

constexpr int32_t kSampleGold = 123456;

TEST_F(UserProfileTest, AFaultAtAnyCallOfASlotSaveKeepsTheOldOrTheNewFileAndIsToldOnce)
{
    for (const int injected : {EIO, ENOSPC}) {
        int at = 0;
        // The failing call moves on by one each round, so every file call of a save gets its turn.
        // The first round in which the fault isn't reached has passed the last call and ends the
        // loop.
        for (;; ++at) {
            SCOPED_TRACE(testing::Message() << "call " << at << ", " << std::strerror(injected));
            // Must come before WriteSlot: deleting the instance saves its record and would
            // otherwise put the gold of the previous round into the file just written.
            UserProfile::DeleteInstance();
            WriteSlot(0, "Ann");
            UserProfile* profile = UserProfile::GetInstance();
            ASSERT_EQ(profile->GetCurrentName(), "Ann");
            mApp->mTold.clear();
            AddProfileGold(1);
            bool saved, hit;
            std::string failedPath;
            {
                // Limited to this block, so that the checks of the disk further down run without
                // faults.
                filefaults::FailAt fault(mProfiles, at, injected);
                saved = profile->SaveSlot(0);
                hit = fault.Hit();
                failedPath = fault.Path();
            }
            if (!hit) {
                EXPECT_TRUE(saved);
                EXPECT_TRUE(mApp->mTold.empty());
                break;
            }
            EXPECT_FALSE(saved);
            ASSERT_EQ(profile->GetReports().size(), 1u);
            EXPECT_NE(profile->GetReports()[0].find(std::strerror(injected)), std::string::npos)
                << profile->GetReports()[0];
            ASSERT_EQ(mApp->mTold.size(), 1u);
            EXPECT_NE(mApp->mTold[0].find("Ann"), std::string::npos) << mApp->mTold[0];
            EXPECT_NE(mApp->mTold[0].find(std::strerror(injected)), std::string::npos) << mApp->mTold[0];
            UserInfo onDisk;
            ASSERT_TRUE(onDisk.LoadFromFile(Slot(0)));
            // Once a call on the folder itself fails, the new file is already in its place, so the
            // new gold is expected. A failure at a path inside the folder leaves the old file.
            EXPECT_EQ(onDisk.mGold, failedPath == mProfiles ? kSampleGold + 1 : kSampleGold);
            EXPECT_TRUE(filefaults::DamagedFiles(mProfiles).empty());
            EXPECT_TRUE(filefaults::TemporaryFiles(mProfiles).empty());
        }
        // If the fault never reached the calls of a save, the loop would end in its first round
        // and look like a success. This demands that at least ten calls were tried.
        EXPECT_GE(at, 10);
    }
}

TEST_F(UserProfileTest, ASlotSaveKilledAtAnyCallLeavesTheOldOrTheNewPlayer)
{
    int at = 0;
    for (;; ++at) {
        SCOPED_TRACE(testing::Message() << "killed at call " << at);
        UserProfile::DeleteInstance();
        WriteSlot(0, "Ann");
        // The first function loads the player and adds the gold, the second does the save that is
        // to be cut off.
        const bool killed = filefaults::KilledAt(
            mProfiles, at,
            [] {
                UserProfile::GetInstance();
                AddProfileGold(1);
            },
            [] { UserProfile::GetInstance()->SaveSlot(0); });
        // Started after the kill, this instance has to cope with whatever was left behind. It must
        // find a complete player and have nothing to report.
        UserProfile* profile = UserProfile::GetInstance();
        EXPECT_EQ(profile->GetCurrentName(), "Ann");
        EXPECT_TRUE(GetProfileGold() == kSampleGold || GetProfileGold() == kSampleGold + 1);
        EXPECT_TRUE(profile->GetReports().empty());
        EXPECT_TRUE(filefaults::TemporaryFiles(mProfiles).empty()) << "swept by the fresh start";
        EXPECT_TRUE(filefaults::DamagedFiles(mProfiles).empty());
        if (!killed) {
            // A save that wasn't killed must have stored the new gold; the old value is acceptable
            // only after an interruption.
            EXPECT_EQ(GetProfileGold(), kSampleGold + 1);
            break;
        }
    }
    EXPECT_GE(at, 10);
}

TEST_F(UserProfileTest, AReadErrorAtAnyCallOfTheStartKeepsEverySlotFile)
{
    WriteSlot(0, "Ann");
    WriteSlot(2, "Bo");
    const Bytes ann = ReadFileBytes(Slot(0)), bo = ReadFileBytes(Slot(2));
    int at = 0;
    for (;; ++at) {
        SCOPED_TRACE(testing::Message() << "call " << at);
        UserProfile::DeleteInstance();
        // Deleting the previous instance stored its slot number. Setting it back to -1 makes each
        // round begin with the same search for a player.
        mApp->PutRegistryInt("UserProfile", -1);
        WriteFile(Slot(1) + ".tmp", {1});  // left by an earlier build, so the sweep makes its calls
        UserProfile* profile;
        bool hit;
        {
            filefaults::FailAt fault(mProfiles, at, EIO);
            // The start itself runs under the fault, since construction is what sweeps, scans and
            // loads.
            profile = UserProfile::GetInstance();
            hit = fault.Hit();
        }
        if (!hit) {
            EXPECT_EQ(profile->GetCurrentName(), "Ann");
            EXPECT_EQ(profile->GetSlotName(2), "Bo");
            break;
        }
        EXPECT_TRUE(Holds(profile->GetReports(), std::strerror(EIO)));
        // A failed read doesn't prove that a file is damaged, so both slot files must stay in
        // place with their bytes unchanged, and no copy may be set aside.
        EXPECT_EQ(ReadFileBytes(Slot(0)), ann);
        EXPECT_EQ(ReadFileBytes(Slot(2)), bo);
        EXPECT_TRUE(filefaults::DamagedFiles(mProfiles).empty());
        const std::string current = profile->GetCurrentName();
        // Which player ends up loaded depends on the call that failed; none at all is acceptable
        // too.
        EXPECT_TRUE(current == "" || current == "Ann" || current == "Bo") << current;
    }
    EXPECT_GE(at, 12);
}

TEST_F(UserProfileTest, ASlotThatCannotBeReadIsNeverWrittenOver)
{
    WriteSlot(1, "Ann");
    const Bytes ann = ReadFileBytes(Slot(1));
    mApp->PutRegistryInt("UserProfile", 1);
    UserProfile* profile;
    {
        filefaults::FailAll fault(Slot(1), EIO);
        profile = Make();
        EXPECT_EQ(profile->GetCurrentSlot(), -1) << "nothing loaded";
        ASSERT_TRUE(Holds(profile->GetReports(), "kept where it is"));
        ASSERT_TRUE(profile->CreateProfile("Cy"));
        // Slot 1 looks free by its name, but its file could not be read and may hold a player, so
        // saving there is refused both times.
        EXPECT_FALSE(profile->SaveSlot(1));
        EXPECT_FALSE(profile->SaveSlot(1));
        EXPECT_EQ(ReadFileBytes(Slot(1)), ann);
    }
    ASSERT_EQ(mApp->mTold.size(), 1u) << "told once";
    EXPECT_NE(mApp->mTold[0].find("Cy"), std::string::npos) << mApp->mTold[0];
    EXPECT_NE(mApp->mTold[0].find("cannot be read"), std::string::npos) << mApp->mTold[0];

    // Readable again, it holds another player: still not written over.
    EXPECT_FALSE(profile->SaveSlot(1));
    EXPECT_EQ(ReadFileBytes(Slot(1)), ann);
    EXPECT_TRUE(Holds(profile->GetReports(), "profile of Ann"));
    EXPECT_EQ(mApp->mTold.size(), 1u);

    // A free slot takes the new player; a failure after a good save is told again, once.
    EXPECT_TRUE(profile->SaveSlot(3));
    {
        filefaults::FailAll fault(mProfiles, ENOSPC);
        EXPECT_FALSE(profile->SaveSlot(3));
        EXPECT_FALSE(profile->SaveSlot(3));
    }
    // The good save to slot 3 made the next failure worth telling again; the repeated failure
    // after it stays silent, so the count rises from 1 to 2.
    EXPECT_EQ(mApp->mTold.size(), 2u);
    EXPECT_NE(mApp->mTold[1].find(std::strerror(ENOSPC)), std::string::npos) << mApp->mTold[1];
    UserInfo cy;
    ASSERT_TRUE(cy.LoadFromFile(Slot(3)));
    EXPECT_STREQ(cy.mName, "Cy");
}

TEST_F(UserProfileTest, TwoProcessesSavingASlotAtOnceNeverLeaveAnEmptyOrBrokenFile)
{
    WriteSlot(0, "Ann");
    // Done before the children start, so each of them builds an instance of its own.
    UserProfile::DeleteInstance();
    constexpr int kSaves = 100;
    auto saver = [&](int id) {
        return std::make_unique<filefaults::Child>([id] {
            UserProfile* profile = UserProfile::GetInstance();
            if (profile->GetCurrentSlot() != 0)
                return false;
            for (int i = 0; i < kSaves; ++i) {
                // The value names both the writer and the round: the first process writes 1000 to
                // 1099 and the second 2000 to 2099.
                profile->mGold = id * 1000 + i;
                if (!profile->SaveSlot(0)) {
                    std::fprintf(stderr, "%s\n", profile->GetReports().back().c_str());
                    return false;
                }
            }
            return true;
        });
    };
    auto first = saver(1), second = saver(2);
    // While both children keep replacing the file, this process reads it again and again. Each
    // reading must give a complete record, with no moment at which the file is missing, empty or
    // half written.
    while (first->Runs() || second->Runs()) {
        UserInfo snapshot;
        std::string reason;
        ASSERT_EQ(snapshot.ReadFromFile(Slot(0), &reason), ProfileRead::Loaded) << reason;
        ASSERT_STREQ(snapshot.mName, "Ann");
    }
    EXPECT_TRUE(first->Succeeded());
    EXPECT_TRUE(second->Succeeded());
    UserProfile* profile = UserProfile::GetInstance();
    // The save that comes last overall is the final one of whichever process finished later, so
    // the gold is 1099 or 2099 and nothing in between.
    EXPECT_TRUE(GetProfileGold() == 1000 + kSaves - 1 || GetProfileGold() == 2000 + kSaves - 1) << GetProfileGold();
    EXPECT_TRUE(profile->GetReports().empty());
    EXPECT_TRUE(filefaults::TemporaryFiles(mProfiles).empty());
}

TEST_F(UserProfileTest, ALinkAtTheTemporaryNameIsNeverFollowed)
{
    WriteSlot(0, "Ann");
    const std::string victim = mFolder / "victim";
    WriteFile(victim, {'k', 'e', 'e', 'p'});
    // The link leads to a file outside the profiles folder. Writing through it would change that
    // file, which is compared at the end.
    fs::create_symlink(victim, Slot(0) + ".tmp");
    UserProfile* profile = Make();
    EXPECT_FALSE(fs::is_symlink(Slot(0) + ".tmp")) << "the fixed name of earlier builds is swept at the start";
    fs::create_symlink(victim, Slot(0) + ".tmp");
    AddProfileGold(1);
    {
        bool planted = false;
        plat::ScopedFileFaultHook plant([&](plat::FileCall call, const std::string& path) {
            // Strikes at the worst moment: the link is planted under the temporary name just as
            // that name is about to be opened. It happens once only, so a further attempt under
            // another name can succeed.
            if (call == plat::FileCall::Open && path.find(".tmp.") != std::string::npos && !planted) {
                planted = true;
                fs::create_symlink(victim, path);
            }
            // Zero injects no error, so the call goes ahead and meets the planted link.
            return 0;
        });
        EXPECT_TRUE(profile->SaveSlot(0));
    }
    EXPECT_EQ(ReadFileBytes(victim), (Bytes{'k', 'e', 'e', 'p'}));
    UserInfo onDisk;
    ASSERT_TRUE(onDisk.LoadFromFile(Slot(0)));
    // The save must not merely leave the other file alone but also store the new gold in the slot.
    EXPECT_EQ(onDisk.mGold, kSampleGold + 1);
}

}  // namespace
