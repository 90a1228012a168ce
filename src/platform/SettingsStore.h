#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The user's settings in place of the registry: keys under a path ("SOFTWARE\Kelvarra\Test3D"),
// each holding named, typed values. Key paths and value names are compared without regard to ASCII
// case, as the registry does. The whole store lives in one text file, rewritten through a
// temporary file and a rename, so a crash during a write leaves the previous file in place.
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

// The file format; exposed for the fuzzer and the tests.
bool ParseSettingsText(std::string_view text, SettingsData& out, std::string& error);
std::string FormatSettingsText(const SettingsData& data);
// "a\\b\\\\c/" -> "a\b\c": separators '\' or '/', empty levels dropped.
std::string NormaliseKeyPath(std::string_view path);

class SettingsStore {
public:
    enum class LoadResult { Loaded, Missing, Damaged };
    // Test-only faults for the next Save: the write fails, the rename fails, or the process "dies"
    // halfway through writing the temporary file (it is left behind, nothing is renamed).
    enum class Fault { None, WriteFails, RenameFails, CrashDuringWrite };

    // With autoSave every change is written at once, as a registry write would be.
    explicit SettingsStore(std::string filePath, bool autoSave = true);

    // ConfigHome()/product/settings.cfg
    static std::string DefaultFile(std::string_view product);

    // A damaged or unreadable file is reported (LastError), moved aside (DamagedCopy) and the
    // store starts empty. When it cannot be moved aside, saving is refused so it is never lost.
    LoadResult Load();
    bool Save();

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
    const std::string& DamagedCopy() const { return mDamagedCopy; }

private:
    bool Changed();
    bool SaveLocked();
    bool MoveDamagedAside();

    mutable std::recursive_mutex mMutex;
    std::string mPath;
    bool mAutoSave;
    bool mSaveRefused = false;
    Fault mFault = Fault::None;
    SettingsData mData;
    std::string mError;
    std::string mDamagedCopy;
};

}  // namespace plat
