// Volumes, muting and sound effects between the game and the sound manager and music interface.
#include "app/VrimAppBase.h"
#include "sound/BassMusicInterface.h"
#include "sound/DSoundManager.h"
#include "sound/FModMusicInterface.h"
#include "sound/MusicInterface.h"
#include "sound/SoundInstance.h"
#include "sound/SoundManager.h"

namespace Vrim {

void VrimAppBase::CreateSoundManager()
{
    mSoundManager = std::make_unique<DSoundManager>(mNoSoundNeeded ? nullptr : mMainWindow.get(), mUseFMod);
}

void VrimAppBase::DeleteSoundManager()
{
    mSoundManager.reset();
}

std::unique_ptr<MusicInterface> VrimAppBase::ChooseMusicInterface(WindowHandle window)
{
    // Tested first, so it wins over the choice of FMod.
    if (mNoSoundNeeded)
        return std::make_unique<MusicInterface>();
    if (mUseFMod)
        return std::make_unique<FModMusicInterface>(window);
    return std::make_unique<BassMusicInterface>(window);
}

void VrimAppBase::PlaySoundEffect(int id)
{
    if (!mSoundManager)
        return;
    if (SoundInstance* instance = mSoundManager->CreateInstance(id))
        instance->Play(false, true);
}

void VrimAppBase::PlaySoundEffectPanned(int id, int pan)
{
    if (!mSoundManager)
        return;
    if (SoundInstance* instance = mSoundManager->CreateInstance(id)) {
        // Set before Play, so the effect starts at its place.
        instance->SetPan(pan);
        instance->Play(false, true);
    }
}

void VrimAppBase::SetMusicVolume(double volume)
{
    // Kept even while muted, so a volume changed in silence takes effect on unmuting.
    mMusicVolume = volume;
    if (mMusicInterface)
        mMusicInterface->SetMasterVolume(IsMuted() ? 0.0 : volume);
}

void VrimAppBase::SetSfxVolume(double volume)
{
    mSfxVolume = volume;
    if (mSoundManager)
        mSoundManager->SetEffectsVolume(IsMuted() ? 0.0 : volume);
}

double VrimAppBase::GetMasterVolume()
{
    return mSoundManager ? mSoundManager->GetSystemVolume() : 0.0;
}

void VrimAppBase::SetMasterVolume(double volume)
{
    if (mSoundManager)
        mSoundManager->SetSystemVolume(volume);
}

// The kept volume comes back when the sound is off, and takes the current one when it is on.
void VrimAppBase::ToggleSoundOnOff()
{
    // Music and effects are each tested on their own. Music at 0.85 is kept and set to 0.0, and
    // the next call brings back 0.85.
    if (mMusicVolume == 0.0) {
        SetMusicVolume(mDemoMusicVolume);
    } else {
        mDemoMusicVolume = mMusicVolume;
        SetMusicVolume(0.0);
    }
    if (mSfxVolume == 0.0) {
        SetSfxVolume(mDemoSfxVolume);
    } else {
        mDemoSfxVolume = mSfxVolume;
        SetSfxVolume(0.0);
    }
}

void VrimAppBase::ApplyVolumes()
{
    SetMusicVolume(mMusicVolume);
    SetSfxVolume(mSfxVolume);
}

// Mutes are counted, so two calls need two Unmute calls before sound returns. Automatic ones are
// counted in both totals, which lets SaveRegistrySettings leave them out.
void VrimAppBase::Mute(bool automatic)
{
    ++mMuteCount;
    if (automatic)
        ++mAutoMuteCount;
    ApplyVolumes();
}

void VrimAppBase::Unmute(bool automatic)
{
    // An Unmute with no mute outstanding must not take the count below zero, or the next Mute
    // would have no effect.
    if (mMuteCount > 0) {
        --mMuteCount;
        if (automatic)
            --mAutoMuteCount;
    }
    ApplyVolumes();
}

} // namespace Vrim
