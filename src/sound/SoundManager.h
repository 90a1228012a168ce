#pragma once
#include <string>

namespace Vrim {

class SoundInstance;

// The sound effects interface the application holds. Sound ids run from 0 to 255; volumes are
// linear 0.0 to 1.0, pans -10000 (left) to 10000 (right).
class SoundManager {
public:
    virtual ~SoundManager() = default;
    virtual bool IsReady() = 0;
    [[nodiscard]] virtual int LoadSound(const std::string& name) = 0;
    [[nodiscard]] virtual bool LoadSoundAt(int id, const std::string& name) = 0;
    virtual void FreeSound(int id) = 0;
    virtual void SetEffectsVolume(double volume) = 0;
    virtual bool SetSoundDefaultVolume(int id, double volume) = 0;
    virtual bool SetSoundDefaultPan(int id, int pan) = 0;
    // The instance stays the manager's: it deletes it once finished.
    virtual SoundInstance* CreateInstance(int id) = 0;
    virtual void FreeAllSounds() = 0;
    virtual void DeleteAllInstances() = 0;
    virtual double GetSystemVolume() = 0;
    virtual void SetSystemVolume(double volume) = 0;
    virtual void CommitChanges() = 0;
    virtual void AttachWindow(void* window, bool windowed) = 0;
    virtual void StopAllInstances() = 0;
    virtual int FindFreeSoundId() = 0;
    virtual int CountLoadedSounds() = 0;
    // Why the last LoadSoundAt on this thread failed although a file was there ("file: reason",
    // joined by "; "); empty when no file was found.
    virtual std::string GetLoadFailure() { return {}; }
};

}  // namespace Vrim
