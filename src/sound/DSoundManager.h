#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/AudioDevice.h"
#include "sound/SoundManager.h"

namespace Vrim {

class DSoundInstance;

// The sound manager over the platform's sound device: 256 sound slots, each a buffer holding the
// whole decoded sound, and 32 instance channels. Without a window or a device every operation
// still answers as callers expect, and loads still read and check their files.
class DSoundManager : public SoundManager {
public:
    static constexpr int kMaxSounds = 256;
    static constexpr int kMaxChannels = 32;

    DSoundManager(void* window, bool useFMod);
    // Picks the output back end explicitly (tests use the silent one and pull its samples).
    DSoundManager(void* window, bool useFMod, plat::AudioBackend backend);
    ~DSoundManager() override;

    bool IsReady() override;
    [[nodiscard]] int LoadSound(const std::string& name) override;
    [[nodiscard]] bool LoadSoundAt(int id, const std::string& name) override;
    void FreeSound(int id) override;
    void SetEffectsVolume(double volume) override;
    bool SetSoundDefaultVolume(int id, double volume) override;
    bool SetSoundDefaultPan(int id, int pan) override;
    SoundInstance* CreateInstance(int id) override;
    void FreeAllSounds() override;
    void DeleteAllInstances() override;
    double GetSystemVolume() override;
    void SetSystemVolume(double volume) override;
    void CommitChanges() override;
    void AttachWindow(void* window, bool windowed) override;
    void StopAllInstances() override;
    int FindFreeSoundId() override;
    int CountLoadedSounds() override;
    std::string GetLoadFailure() override;

    // Each reads one file (name with extension) into the id's slot.
    bool ReadWavFile(int id, const std::string& fileName);
    bool LoadOggFile(int id, const std::string& fileName);
    bool LoadAuFile(int id, const std::string& fileName);
    // With the use-FMOD flag: a sound the FMOD library decodes (".mp3"), read from disk.
    bool LoadWithFMod(int id, const std::string& fileName);

    double GetEffectsVolume() const { return mEffectsVolume; }
    plat::AudioDevice* GetDevice() const { return mDevice.get(); }
    const std::string& GetSoundName(int id) const;
    bool HasPrimaryBuffer() const { return mPrimaryBuffer != nullptr; }
    int CountInstances() const;

private:
    static bool IsValidId(int id) { return id >= 0 && id < kMaxSounds; }
    void Setup(void* window, plat::AudioBackend backend);
    void SetupFMod(void* window);
    template <class Reader>
    bool ReadInto(int id, const std::string& fileName, Reader reader, const char* format);
    void Sweep();

    // Slots are filled on the loading thread while the main thread makes instances from them.
    mutable std::recursive_mutex mSlotLock;
    std::unique_ptr<plat::SoundBuffer> mSoundBuffers[kMaxSounds];
    std::string mSoundNames[kMaxSounds];
    std::unique_ptr<plat::SoundBuffer> mPrimaryBuffer;
    double mDefaultVolumes[kMaxSounds];
    int mDefaultPans[kMaxSounds];
    std::unique_ptr<DSoundInstance> mInstances[kMaxChannels];
    double mEffectsVolume = 1.0;
    uint32_t mLastSweepTime = 0;
    std::unique_ptr<plat::AudioDevice> mDevice;
    bool mUseFMod;
};

}  // namespace Vrim
