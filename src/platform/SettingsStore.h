#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SafeFile.h"

// The user's settings in place of the registry: keys under a path ("SOFTWARE\Kelvarra\Test3D"),
// each holding named, typed values. Key paths and value names are compared without regard to ASCII
// case, as the registry does. The whole store lives in one text file with a check of its content,
// replaced whole (SafeFile.h), so a crash during a write leaves the previous file in place.
namespace plat {

// Value types, with the registry's type numbers. Any other number is kept as it comes.
constexpr uint32_t SETTING_STRING = 1;
constexpr uint32_t SETTING_BINARY = 3;
constexpr uint32_t SETTING_NUMBER = 4;  // 4 bytes, little-endian

struct SettingValue {
    uint32_t type = SETTING_BINARY;
    std::vector<uint8_t> data;
    bool operator==(const SettingValue&) const = default;
};

// Case-blind ordering of ASCII names.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

// The parsed content of a settings file: key path -> value name -> value.
struct SettingsData {
    using Values = std::map<std::string, SettingValue, NoCaseLess>;
    std::map<std::string, Values, NoCaseLess> keys;
    bool operator==(const SettingsData&) const = default;
};

// The file format; exposed for the fuzzer and the tests. Files are written with a check (a CRC-32
// of everything before its last line); files of the first format, without one, still read.
[[nodiscard]] bool ParseSettingsText(std::string_view text, SettingsData& out, std::string& error);
std::string FormatSettingsText(const SettingsData& data);
// "a\\b\\\\c/" -> "a\b\c": separators '\' or '/', empty levels dropped.
std::string NormaliseKeyPath(std::string_view path);

class SettingsStore {
public:
    enum class LoadResult { Loaded, Missing, Damaged, Unreadable };
    // Test-only faults for the next Save: the write fails, the rename fails, or the process "dies"
    // while writing the temporary file (it is left behind, nothing is renamed).
    enum class Fault { None, WriteFails, RenameFails, CrashDuringWrite };

    // With autoSave every change is written at once, as a registry write would be.
    explicit SettingsStore(std::string filePath, bool autoSave = true);

    // ConfigHome()/product/settings.cfg
    static std::string DefaultFile(std::string_view product);

    // First removes temporary files that killed saves left. A damaged file is reported (LastError),
    // moved aside (DamagedCopy) and the store starts empty. A file that cannot be read (it may be
    // good) is reported and kept where it is, and nothing is loaded from it. Either file, while it
    // stands, is looked at again before a save: read then, it is taken in under this run's changes;
    // damaged, it is moved aside; else the save is refused, so that it is never lost.
    LoadResult Load();
    [[nodiscard]] bool Save();

    bool Put(std::string_view key, std::string_view name, uint32_t type, const void* data, size_t size);
    bool PutNumber(std::string_view key, std::string_view name, int32_t value);
    bool PutString(std::string_view key, std::string_view name, std::string_view text);
    bool PutBinary(std::string_view key, std::string_view name, const void* data, size_t size);
    // Creates the key (and its parents) without values.
    bool CreateKey(std::string_view key);

    std::optional<SettingValue> Get(std::string_view key, std::string_view name) const;
    // Only a value of the number type and 4 bytes.
    std::optional<int32_t> GetNumber(std::string_view key, std::string_view name) const;
    // Only a value of the string type; a terminating zero in the data ends the text.
    std::optional<std::string> GetString(std::string_view key, std::string_view name) const;

    // True when something was deleted; with autoSave also only when the write succeeded.
    bool DeleteValue(std::string_view key, std::string_view name);
    bool DeleteKey(std::string_view key);  // with its subkeys

    bool KeyExists(std::string_view key) const;
    std::vector<std::string> ValueNames(std::string_view key) const;
    std::vector<std::string> SubkeyNames(std::string_view key) const;

    void SetAutoSave(bool on);
    void InjectFault(Fault fault);

    const std::string& FilePath() const { return mPath; }
    const std::string& LastError() const { return mError; }
    // The cause of the last failure in a few words, for the player: an errno text or a phrase.
    const std::string& LastReason() const { return mReason; }
    const std::string& DamagedCopy() const { return mDamagedCopy; }

private:
    bool Changed();
    bool SaveLocked();
    // True when the file at the path may be written over (see Load).
    bool SettleFile();
    bool KeepDamaged(const std::string& why, const FileIdentity& identity);
    void Fail(std::string error, std::string reason);

    mutable std::recursive_mutex mMutex;
    std::string mPath;
    bool mAutoSave;
    bool mUnsettled = false;  // the file at the path was neither loaded nor moved aside
    Fault mFault = Fault::None;
    SettingsData mData;
    std::string mError;
    std::string mReason;
    std::string mDamagedCopy;
};

}  // namespace plat
