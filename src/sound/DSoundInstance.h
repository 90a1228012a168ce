#pragma once
#include <cstdint>
#include <memory>

#include "platform/audio/AudioDevice.h"
#include "sound/SoundInstance.h"

namespace Vrim {

class DSoundManager;

class DSoundInstance : public SoundInstance {
public:
    // Duplicates the source buffer (none when the manager has no device); see DuplicationFailed.
    DSoundInstance(DSoundManager* manager, plat::SoundBuffer* sourceBuffer);
    ~DSoundInstance() override;

    void Release() override;
    void SetSourceVolume(double volume) override;
    void SetSourcePan(int pan) override;
    void ShiftPitch(double semitones) override;
    void SetVolume(double volume) override;
    void SetPan(int pan) override;
    bool Play(bool looping, bool autoRelease) override;
    void Stop() override;
    bool IsPlaying() override;
    bool IsFinished() override;
    double GetVolume() override;

    // The result of a duplication that failed; the manager then hands out no instance.
    bool DuplicationFailed() const { return plat::AudioFailed(mDuplicateResult); }
    plat::AudioResult DuplicateResult() const { return mDuplicateResult; }
    plat::SoundBuffer* GetBuffer() const { return mBuffer.get(); }
    bool GetAutoRelease() const { return mAutoRelease; }
    void SetAutoRelease(bool autoRelease) { mAutoRelease = autoRelease; }
    void ApplyVolume();

    // Hundredths of a decibel for a linear volume: the curve of the effects.
    static int32_t VolumeToHundredthsDb(double volume);

private:
    DSoundManager* mManager;
    plat::SoundBuffer* mSourceBuffer;
    std::unique_ptr<plat::SoundBuffer> mBuffer;
    bool mAutoRelease = false;
    bool mPlayed = false;
    bool mReleased = false;
    int mSourcePan = 0;
    double mSourceVolume = 1.0;
    int mPan = 0;
    double mVolume = 1.0;
    uint32_t mBaseFrequency = 44100;
    plat::AudioResult mDuplicateResult = plat::kAudioOk;
};

}  // namespace Vrim
