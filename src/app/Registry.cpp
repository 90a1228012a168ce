// User settings kept in the platform's settings store under the registry key.
#include <algorithm>
#include <cstring>
#include <optional>

#include "app/VrimAppBase.h"
#include "platform/Debug.h"
#include "platform/SettingsStore.h"

namespace Vrim {

namespace {

// The range the options offer.
constexpr float kMinMouseSensitivity = 0.2f;
constexpr float kMaxMouseSensitivity = 1.7f;

// "Test3D\RuntimeError" is the value RuntimeError under the key path plus "\Test3D".
void SplitValueName(const std::string& keyPath, const std::string& name, std::string& key,
                    std::string& value)
{
    // Splits at the last backslash only, so "A\B\C" is the value C under the key path plus "\A\B".
    size_t slash = name.rfind('\\');
    if (slash == std::string::npos) {
        key = keyPath;
        value = name;
    } else {
        key = keyPath + "\\" + name.substr(0, slash);
        value = name.substr(slash + 1);
    }
}

// TellNotSaved and NoteSaved must be given the same text, or a successful write would not let the
// notice appear again.
constexpr const char* kSettingsNotice = "settings";

} // namespace

// Keeps the outcome of the latest reported write: a failure stores the error text and tells the
// player once, a success clears the error and lets a later failure be told again.
void VrimAppBase::SettingsWritten(plat::SettingsStore* store, bool ok)
{
    if (ok) {
        mSettingsWriteError.clear();
        NoteSaved(kSettingsNotice);
        return;
    }
    mSettingsWriteError = store->LastError();
    TellNotSaved(kSettingsNotice, "Your settings could not be saved (" + store->LastReason() + ").");
}

std::string VrimAppBase::RegistryKeyPath() const
{
    std::string key = mRegKey;
    // A trailing backslash would be doubled when SplitValueName appends a subkey.
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    return "SOFTWARE\\" + key;
}

// Creates and loads the store on first use; mSettings owns it and callers only borrow the pointer.
// Without a registry key there is no store, so callers must handle null. The file is chosen at
// creation, so changing mSettingsFile afterwards does not move an existing store.
plat::SettingsStore* VrimAppBase::SettingsStoreForRegistry()
{
    if (mRegKey.empty())
        return nullptr;
    if (!mSettings) {
        std::string file =
            mSettingsFile.empty() ? plat::SettingsStore::DefaultFile(mProductName) : mSettingsFile;
        mSettings = std::make_unique<plat::SettingsStore>(file);
        mSettings->Load();  // what goes wrong there is written to the debug output by the store
    }
    return mSettings.get();
}

// During a replay the recorded result is returned and the store is not touched. Otherwise the
// result is recorded even when there was no store and it is false, so that a replay finds one
// result for each write.
bool VrimAppBase::PutRegistryValue(const std::string& name, uint32_t type, const void* data,
                                   size_t size)
{
    bool ok = false;
    if (IsDemoReplayingRegistry()) {
        ReplayDemoResult(DEMO_REGISTRY_WRITE, ok);
        return ok;
    }
    if (plat::SettingsStore* store = SettingsStoreForRegistry()) {
        std::string key;
        std::string valueName;
        SplitValueName(RegistryKeyPath(), name, key, valueName);
        ok = store->Put(key, valueName, type, data, size);
        // Within a batch the caller reports once for all values, as SaveRegistrySettings does
        // after its single save.
        if (mSettingsWriteBatch == 0)
            SettingsWritten(store, ok);
    }
    RecordDemoResult(DEMO_REGISTRY_WRITE, ok);
    return ok;
}

bool VrimAppBase::PutRegistryString(const std::string& name, const std::string& text)
{
    return PutRegistryValue(name, plat::SETTING_STRING, text.data(), text.size());
}

bool VrimAppBase::PutRegistryInt(const std::string& name, int32_t value)
{
    uint8_t bytes[4];
    // Stores the lowest byte first whatever the machine's own order: 258 becomes 2, 1, 0, 0. The
    // cast to unsigned gives negative numbers a defined bit pattern to shift.
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(uint32_t(value) >> (8 * i));
    return PutRegistryValue(name, plat::SETTING_NUMBER, bytes, sizeof(bytes));
}

// On entry size is the room in data, on return the size of the value. A missing value returns
// false and leaves size alone, while one that is too large also returns false but sets type and
// size.
bool VrimAppBase::GetRegistryValue(const std::string& name, uint32_t& type, void* data,
                                   size_t& size)
{
    bool ok = false;
    std::string bytes;
    if (IsDemoReplayingRegistry()) {
        int32_t recordedType = 0;
        ReplayDemoRegistryRead(ok, recordedType, bytes);
        type = uint32_t(recordedType);
    } else {
        plat::SettingsStore* store = SettingsStoreForRegistry();
        std::string key;
        std::string valueName;
        SplitValueName(RegistryKeyPath(), name, key, valueName);
        if (std::optional<plat::SettingValue> value = store ? store->Get(key, valueName)
                                                            : std::nullopt) {
            ok = true;
            type = value->type;
            bytes.assign(value->data.begin(), value->data.end());
        }
        // The whole value is recorded before the size check, so a replay goes through the same
        // check below.
        RecordDemoRegistryRead(ok, int32_t(type), bytes);
    }
    if (!ok)
        return false;
    // As the registry answers: too small a buffer gets nothing and learns the size needed.
    const bool fits = bytes.size() <= size;
    if (fits && !bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    size = bytes.size();
    return fits;
}

bool VrimAppBase::GetRegistryInt(const std::string& name, int32_t& value)
{
    uint32_t type = 0;
    uint8_t bytes[4] = {};
    size_t size = sizeof(bytes);
    // A shorter value would pass the buffer check, so the size is compared again. On failure value
    // is untouched, which lets callers keep their defaults.
    if (!GetRegistryValue(name, type, bytes, size) || type != plat::SETTING_NUMBER || size != 4)
        return false;
    // Each byte is widened to unsigned first, because shifting a promoted int by 24 could reach
    // the sign bit. The bytes 2, 1, 0, 0 give 258 again.
    value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                    uint32_t(bytes[3]) << 24);
    return true;
}

bool VrimAppBase::GetRegistryBool(const std::string& name, bool& value)
{
    int32_t number = 0;
    if (!GetRegistryInt(name, number))
        return false;
    value = number != 0;
    return true;
}

bool VrimAppBase::DeleteRegistryValue(const std::string& name)
{
    // A replay must not change the player's stored settings, so the deletion is only reported as
    // done.
    if (mPlayingDemo)
        return true;
    plat::SettingsStore* store = SettingsStoreForRegistry();
    if (!store)
        return false;
    std::string key;
    std::string valueName;
    SplitValueName(RegistryKeyPath(), name, key, valueName);
    return store->DeleteValue(key, valueName);
}

// Reads each setting over its present value, so one that is missing keeps what it had.
void VrimAppBase::LoadRegistrySettings()
{
    mRegistrySettingsLoaded = true;
    // Must come before the reads, which build their key path from mRegKey.
    mRegKey = GetStringPropertyOr("RegistryKey", mRegKey);
    if (mRegKey.empty())
        return;

    int32_t value = 0;
    // Volumes are stored as percentages: 85 becomes 0.85, and 150 is held to 1.0.
    if (GetRegistryInt("MusicVolume", value))
        mMusicVolume = std::clamp(value * 0.01, 0.0, 1.0);
    if (GetRegistryInt("SfxVolume", value))
        mSfxVolume = std::clamp(value * 0.01, 0.0, 1.0);
    // SaveRegistrySettings writes only 0 or 1 here, leaving automatic mutes out: a count of 3 with
    // 2 automatic ones is stored as 1.
    if (GetRegistryInt("Muted", value))
        mMuteCount = value;
    if (GetRegistryInt("ScreenMode", value))
        mIsWindowed = value == 0;
    // Stored in hundredths and held to the offered range: 100 becomes 1.0 and 250 becomes 1.7.
    if (GetRegistryInt("MouseSensitivity", value))
        mMouseSensitivity = std::clamp(value * 0.01f, kMinMouseSensitivity, kMaxMouseSensitivity);
    if (GetRegistryInt("PreferredX", value))
        mPreferredX = value;
    if (GetRegistryInt("PreferredY", value))
        mPreferredY = value;
    if (GetRegistryInt("CustomCursors", value)) {
        mCustomCursors = value != 0;
        ApplyCursor();
    }
    if (bool wait = false; GetRegistryBool("WaitForVSync", wait))
        mWaitForVSyncInWindow = wait;
    // The old mark must be read before 1 is written below. SaveRegistrySettings writes 0, so a 1
    // found here means the last run never got that far.
    if (GetRegistryInt("InProgress", value))
        mLastRunClean = value == 0;
    if (!mIsScreenSaver)
        PutRegistryInt("InProgress", 1);
}

void VrimAppBase::SaveRegistrySettings()
{
    // Without a store the writes below still run, so that a replay takes its recorded results in
    // the same order.
    plat::SettingsStore* store = mPlayingDemo ? nullptr : SettingsStoreForRegistry();
    if (store)
        store->SetAutoSave(false); // one write of the file for all of them
    // Keeps PutRegistryValue from reporting each value; the outcome of the one save is reported at
    // the end.
    ++mSettingsWriteBatch;
    PutRegistryInt("MusicVolume", int32_t(mMusicVolume * 100));
    PutRegistryInt("SfxVolume", int32_t(mSfxVolume * 100));
    PutRegistryInt("Muted", mMuteCount - mAutoMuteCount > 0 ? 1 : 0);
    PutRegistryInt("ScreenMode", mIsWindowed ? 0 : 1);
    PutRegistryInt("PreferredX", mPreferredX);
    PutRegistryInt("PreferredY", mPreferredY);
    PutRegistryInt("CustomCursors", mCustomCursors ? 1 : 0);
    PutRegistryInt("InProgress", 0);
    PutRegistryInt("WaitForVSync", mWaitForVSyncInWindow ? 1 : 0);
    PutRegistryInt("MouseSensitivity", int32_t(mMouseSensitivity * 100.0));
    --mSettingsWriteBatch;
    if (!store)
        return;
    const bool saved = store->Save();
    if (!saved)
        plat::DebugOutput(store->LastError() + "\n");
    SettingsWritten(store, saved);
    store->SetAutoSave(true);
}

} // namespace Vrim
