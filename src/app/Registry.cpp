// User settings kept in the platform's settings store under the registry key.
#include <algorithm>

#include "app/VrimAppBase.h"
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
    size_t slash = name.rfind('\\');
    if (slash == std::string::npos) {
        key = keyPath;
        value = name;
    } else {
        key = keyPath + "\\" + name.substr(0, slash);
        value = name.substr(slash + 1);
    }
}

} // namespace

std::string VrimAppBase::RegistryKeyPath() const
{
    std::string key = mRegKey;
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    return "SOFTWARE\\" + key;
}

plat::SettingsStore* VrimAppBase::SettingsStoreForRegistry()
{
    if (mRegKey.empty())
        return nullptr;
    if (!mSettings) {
        std::string file =
            mSettingsFile.empty() ? plat::SettingsStore::DefaultFile(mProductName) : mSettingsFile;
        mSettings = std::make_unique<plat::SettingsStore>(file);
        mSettings->Load();
    }
    return mSettings.get();
}

bool VrimAppBase::GetRegistryInt(const std::string& name, int32_t& value)
{
    plat::SettingsStore* store = SettingsStoreForRegistry();
    if (!store)
        return false;
    std::string key;
    std::string valueName;
    SplitValueName(RegistryKeyPath(), name, key, valueName);
    std::optional<int32_t> stored = store->GetNumber(key, valueName);
    if (!stored)
        return false;
    value = *stored;
    return true;
}

bool VrimAppBase::PutRegistryInt(const std::string& name, int32_t value)
{
    plat::SettingsStore* store = SettingsStoreForRegistry();
    if (!store)
        return false;
    std::string key;
    std::string valueName;
    SplitValueName(RegistryKeyPath(), name, key, valueName);
    return store->PutNumber(key, valueName, value);
}

bool VrimAppBase::DeleteRegistryValue(const std::string& name)
{
    plat::SettingsStore* store = SettingsStoreForRegistry();
    if (!store)
        return false;
    std::string key;
    std::string valueName;
    SplitValueName(RegistryKeyPath(), name, key, valueName);
    return store->DeleteValue(key, valueName);
}

void VrimAppBase::LoadRegistrySettings()
{
    mRegistrySettingsLoaded = true;
    mRegKey = GetStringPropertyOr("RegistryKey", mRegKey);
    if (mRegKey.empty())
        return;

    int32_t value = 0;
    if (GetRegistryInt("MusicVolume", value))
        mMusicVolume = std::clamp(value * 0.01, 0.0, 1.0);
    if (GetRegistryInt("SfxVolume", value))
        mSfxVolume = std::clamp(value * 0.01, 0.0, 1.0);
    if (GetRegistryInt("Muted", value))
        mMuteCount = value;
    if (GetRegistryInt("ScreenMode", value))
        mIsWindowed = value == 0;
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
    if (GetRegistryInt("WaitForVSync", value))
        mWaitForVSyncInWindow = value != 0;
    if (GetRegistryInt("InProgress", value))
        mLastRunClean = value == 0;
    if (!mIsScreenSaver)
        PutRegistryInt("InProgress", 1);
}

void VrimAppBase::SaveRegistrySettings()
{
    plat::SettingsStore* store = SettingsStoreForRegistry();
    if (!store)
        return;
    // One write of the file for all of them.
    store->SetAutoSave(false);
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
    store->Save();
    store->SetAutoSave(true);
}

} // namespace Vrim
