#pragma once

namespace Vrim {

// One playing copy of a loaded sound. Owned by the sound manager: callers never delete it.
class SoundInstance {
public:
    virtual ~SoundInstance() = default;
    virtual void Release() = 0;
    virtual void SetSourceVolume(double volume) = 0;
    virtual void SetSourcePan(int pan) = 0;
    virtual void ShiftPitch(double semitones) = 0;
    virtual void SetVolume(double volume) = 0;
    virtual void SetPan(int pan) = 0;
    virtual bool Play(bool looping, bool autoRelease) = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() = 0;
    virtual bool IsFinished() = 0;
    virtual double GetVolume() = 0;
};

}  // namespace Vrim
