/*
 * Plays one occurrence of a sound on its own duplicate of a loaded buffer, so that copies of the
 * same sound can overlap with different volume, pan and pitch. The volume sent to the device is
 * the product of the manager's effects volume, the sound's own and this instance's. An instance
 * never deletes itself: it is marked as released, and its owner removes it when IsFinished returns
 * true. Without a buffer the settings are still stored, but nothing is heard.
 */
#include "sound/DSoundInstance.h"

#include <cmath>

#include "platform/Debug.h"
#include "sound/DSoundManager.h"

namespace Vrim {

DSoundInstance::DSoundInstance(DSoundManager* manager, plat::SoundBuffer* sourceBuffer)
    : mManager(manager), mSourceBuffer(sourceBuffer)
{
    if (mSourceBuffer && mManager->GetDevice()) {
        mDuplicateResult = mManager->GetDevice()->DuplicateSoundBuffer(*mSourceBuffer, mBuffer);
        if (plat::AudioFailed(mDuplicateResult)) {
            mBuffer.reset();
            plat::DebugOutputF("Sound buffer duplication failed: %s (0x%08X)\r\n",
                               plat::AudioResultName(mDuplicateResult), static_cast<unsigned>(mDuplicateResult));
        } else {
            mBuffer->GetFrequency(&mBaseFrequency);
        }
    }
    ApplyVolume();
}

DSoundInstance::~DSoundInstance() = default;

// Full volume gives 0 and half gives (log10(5.5) - 1) * 2333 = -605, about 6 dB down. Zero gives
// -2333, which is under the cut at -2000, so volumes below about 0.043 are silent.
int32_t DSoundInstance::VolumeToHundredthsDb(double volume)
{
    const double a = std::trunc((std::log10(9 * volume + 1) - 1) * 2333);
    // Negative volumes give no logarithm: silence, as the curve's own floor.
    if (!(a >= -2000)) return plat::kVolumeMin;
    // Limited before the cast, because converting a double beyond the range of int32_t is
    // undefined.
    return a > 1e9 ? 1000000000 : static_cast<int32_t>(a);
}

void DSoundInstance::ApplyVolume()
{
    if (!mBuffer) return;
    mBuffer->SetVolume(VolumeToHundredthsDb(mManager->GetEffectsVolume() * mVolume * mSourceVolume));
}

void DSoundInstance::Release()
{
    Stop();
    // Only marks the instance. The manager may delete it at its next sweep or when it needs a
    // channel, so callers must not use their pointer after this.
    mReleased = true;
}

void DSoundInstance::SetSourceVolume(double volume)
{
    mSourceVolume = volume;
    ApplyVolume();
}

void DSoundInstance::SetSourcePan(int pan)
{
    mSourcePan = pan;
    if (mBuffer) mBuffer->SetPan(mSourcePan + mPan);
}

void DSoundInstance::ShiftPitch(double semitones)
{
    if (!mBuffer) return;
    // The constant is the twelfth root of 2, so 12 semitones turn 44100 into 88200, and 24 would
    // give 176400, which is cut to 100000. It works from the base frequency, so repeated calls do
    // not add up.
    double f = std::pow(1.0594630943592953, semitones) * mBaseFrequency;
    if (!(f >= 100))
        f = 100;
    else if (f > 100000)
        f = 100000;
    mBuffer->SetFrequency(static_cast<uint32_t>(f));
}

void DSoundInstance::SetVolume(double volume)
{
    mVolume = volume;
    ApplyVolume();
}

void DSoundInstance::SetPan(int pan)
{
    mPan = pan;
    if (mBuffer) mBuffer->SetPan(mSourcePan + mPan);
}

bool DSoundInstance::Play(bool looping, bool autoRelease)
{
    Stop();
    // Set even without a buffer, so an auto-releasing instance that cannot sound counts as
    // finished at once and gives up its channel.
    mPlayed = true;
    // Must follow Stop, which clears this flag.
    mAutoRelease = autoRelease;
    if (!mBuffer) return false;
    return !plat::AudioFailed(mBuffer->Play(looping ? plat::kPlayLooping : 0));
}

void DSoundInstance::Stop()
{
    if (mBuffer) {
        mBuffer->Stop();
        mBuffer->SetCurrentPosition(0);
    }
    mAutoRelease = false;
}

bool DSoundInstance::IsPlaying()
{
    if (!mPlayed || !mBuffer) return false;
    uint32_t status = 0;
    if (plat::AudioFailed(mBuffer->GetStatus(&status))) return false;
    return (status & plat::kStatusPlaying) != 0;
}

bool DSoundInstance::IsFinished()
{
    // This query has a side effect: it releases an auto-releasing instance whose sound has ended.
    // A looping sound does not end by itself and stays until it is stopped or released.
    if (!mReleased && mAutoRelease && mPlayed && !IsPlaying()) Release();
    return mReleased;
}

double DSoundInstance::GetVolume() { return mVolume; }

}  // namespace Vrim
