#pragma once
#include <map>
#include <string>

#include "platform/music/FmodStandIn.h"
#include "sound/MusicInterface.h"
#include "sound/SongFade.h"

namespace Vrim {

// The loaded FMOD-shaped library, shared by the process (AcquireFMod / ReleaseFMod).
struct FMOD_INSTANCE {
    explicit FMOD_INSTANCE(const char* fileName);
    ~FMOD_INSTANCE();
    FMOD_INSTANCE(const FMOD_INSTANCE&) = delete;
    FMOD_INSTANCE& operator=(const FMOD_INSTANCE&) = delete;

    plat::MusicLibrary* mModule = nullptr;

    plat::fmod::SetBufferSizeFn FSOUND_SetBufferSize = nullptr;
    plat::fmod::SetHwndFn FSOUND_SetHWND = nullptr;
    plat::fmod::InitFn FSOUND_Init = nullptr;
    plat::fmod::CloseFn FSOUND_Close = nullptr;
    plat::fmod::SampleLoadFn FSOUND_Sample_Load = nullptr;
    plat::fmod::SampleAllocFn FSOUND_Sample_Alloc = nullptr;
    plat::fmod::SampleFreeFn FSOUND_Sample_Free = nullptr;
    plat::fmod::SampleLockFn FSOUND_Sample_Lock = nullptr;
    plat::fmod::SampleUnlockFn FSOUND_Sample_Unlock = nullptr;
    plat::fmod::SampleSetLoopPointsFn FSOUND_Sample_SetLoopPoints = nullptr;
    plat::fmod::SampleGetLengthFn FSOUND_Sample_GetLength = nullptr;
    plat::fmod::SampleGetDefaultsFn FSOUND_Sample_GetDefaults = nullptr;
    plat::fmod::SampleGetModeFn FSOUND_Sample_GetMode = nullptr;
    plat::fmod::PlaySoundFn FSOUND_PlaySound = nullptr;
    plat::fmod::ChannelFn FSOUND_StopSound = nullptr;
    plat::fmod::SetVolumeFn FSOUND_SetVolume = nullptr;
    plat::fmod::SetPausedFn FSOUND_SetPaused = nullptr;
    plat::fmod::SetLoopModeFn FSOUND_SetLoopMode = nullptr;
    plat::fmod::ChannelFn FSOUND_IsPlaying = nullptr;
    void* FSOUND_Stream_OpenFile = nullptr;
    void* FSOUND_Stream_Close = nullptr;
    void* FSOUND_Stream_Play = nullptr;
    plat::fmod::MusicLoadSongFn FMUSIC_LoadSong = nullptr;
    plat::fmod::MusicFn FMUSIC_PlaySong = nullptr;
    plat::fmod::MusicFn FMUSIC_StopSong = nullptr;
    plat::fmod::MusicSetLoopingFn FMUSIC_SetLooping = nullptr;
    plat::fmod::MusicSetOrderFn FMUSIC_SetOrder = nullptr;
    plat::fmod::MusicSetPausedFn FMUSIC_SetPaused = nullptr;
    plat::fmod::MusicSetMasterVolumeFn FMUSIC_SetMasterVolume = nullptr;
    plat::fmod::MusicFn FMUSIC_IsPlaying = nullptr;
};

extern FMOD_INSTANCE* gFMod;
// The shared instance, created from "fmod.dll" on first use; one more user each call.
FMOD_INSTANCE* AcquireFMod();
// One user less; the last one deletes the instance and frees the library.
void ReleaseFMod();

struct FModSongInfo : SongFade {
    plat::fmod::Sample* mHSample = nullptr;  // 0 for a module song
    plat::fmod::Module* mHMusic = nullptr;   // 0 for a sample song
    bool mRepeats = false;
};

// Plays module songs through the library's music player and sample songs (decoded whole, cached as
// WAV under the data folder's "cached\") on the library channel numbered by the song id.
class FModMusicInterface : public MusicInterface {
public:
    explicit FModMusicInterface(void* window);
    ~FModMusicInterface() override;

    [[nodiscard]] bool LoadSong(int songId, const std::string& fileName) override;
    void PlaySong(int songId, int offset, bool noLoop) override;
    void StopSong(int songId) override;
    void PauseSong(int songId) override;
    void ResumeSong(int songId) override;
    void StopAllSongs() override;
    void FadeInSong(int songId, int offset, double step, bool noLoop) override;
    void FadeOutSong(int songId, bool stopWhenFaded, double step) override;
    void FadeOutAllSongs(bool stopWhenFaded, double step) override;
    void SetSongVolume(int songId, double volume) override;
    bool IsSongPlaying(int songId) override;
    void SetMasterVolume(double volume) override;
    void Update() override;

    [[nodiscard]] virtual bool LoadIntroLoopSong(int songId, const std::string& introFile, const std::string& loopFile, bool loops);
    [[nodiscard]] virtual bool LoadSampleSong(int songId, const std::string& fileName, bool loops);

    // The decoded sample of name + ".ogg", from the WAV cache when it is there; null when none.
    plat::fmod::Sample* LoadDecodedMusic(const std::string& name);

    std::map<int, FModSongInfo> mSongMap;
    double mMasterVolume = 1.0;
    int mMaxModuleVolume = 100;
    int mMaxSampleVolume = 100;

private:
    FModSongInfo* Find(int songId);
    void SetLevel(int songId, const FModSongInfo& song);
    void StopChannel(int songId, const FModSongInfo& song);
    void Store(int songId, const FModSongInfo& song);
    void FreeSong(int songId, FModSongInfo& song);
    void StartSample(int songId, const FModSongInfo& song);
};

} // namespace Vrim
