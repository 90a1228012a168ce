/*
 * Declares the table of BASS functions found at run time and the music player built on it. The
 * player becomes a user of the shared table in its constructor and gives it up in its destructor,
 * so its methods can count on gBass being set in between. A song is held as a module or as a
 * stream, together with its fade state, and callers name it by an id of their own choosing.
 */
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/music/BassStandIn.h"
#include "sound/MusicInterface.h"
#include "sound/SongFade.h"

namespace Vrim {

// The loaded BASS-shaped library, shared by the process (AcquireBass / ReleaseBass).
struct BASS_INSTANCE {
    explicit BASS_INSTANCE(const char* fileName);
    ~BASS_INSTANCE();
    // A copy would free the same library a second time.
    BASS_INSTANCE(const BASS_INSTANCE&) = delete;
    BASS_INSTANCE& operator=(const BASS_INSTANCE&) = delete;

    // The channel must belong to a module, as order positions have no meaning for a stream.
    void RestartModuleAt(uint32_t channel, int order, uint32_t flags);

    plat::MusicLibrary* mModule = nullptr;
    bool mVersion2 = false;  // the newer interface: the library has "BASS_SetConfig"

    plat::bass::InitOldFn BASS_Init = nullptr;
    // Holds the same address as BASS_Init under another signature. Call this one when mVersion2 is
    // set and BASS_Init otherwise, since the argument lists differ.
    plat::bass::InitFn BASS_Init2 = nullptr;
    plat::bass::PlainFn BASS_Free = nullptr;
    plat::bass::PlainFn BASS_Stop = nullptr;
    plat::bass::PlainFn BASS_Start = nullptr;
    // This or BASS_SetVolume may be null, but not both: the constructor ends the process in that
    // case.
    plat::bass::SetGlobalVolumesFn BASS_SetGlobalVolumes = nullptr;
    plat::bass::SetVolumeFn BASS_SetVolume = nullptr;
    plat::bass::SetConfigFn BASS_SetConfig = nullptr;
    // Looked up on its own, so mVersion2 says nothing about it and it needs its own null test.
    plat::bass::GetConfigFn BASS_GetConfig = nullptr;
    // The void pointers have no signature here. Most are looked up as required, so a library
    // without them is refused, but calling one needs a proper function type first.
    void* BASS_GetVolume = nullptr;
    void* BASS_GetInfo = nullptr;
    void* BASS_GetVersion = nullptr;
    plat::bass::HandleFn BASS_ChannelStop = nullptr;
    plat::bass::ChannelPlayFn BASS_ChannelPlay = nullptr;
    plat::bass::HandleFn BASS_ChannelPause = nullptr;
    plat::bass::ChannelSetAttributesFn BASS_ChannelSetAttributes = nullptr;
    plat::bass::ChannelGetAttributesFn BASS_ChannelGetAttributes = nullptr;
    plat::bass::ChannelSetPositionFn BASS_ChannelSetPosition = nullptr;
    plat::bass::ChannelGetPositionFn BASS_ChannelGetPosition = nullptr;
    plat::bass::ChannelIsActiveFn BASS_ChannelIsActive = nullptr;
    plat::bass::ChannelSetFlagsFn BASS_ChannelSetFlags = nullptr;
    void* BASS_ChannelSlideAttributes = nullptr;
    void* BASS_ChannelIsSliding = nullptr;
    void* BASS_ChannelGetLevel = nullptr;
    void* BASS_ChannelSetSync = nullptr;
    void* BASS_ChannelRemoveSync = nullptr;
    void* BASS_ChannelGetData = nullptr;
    void* BASS_FXSetParameters = nullptr;
    void* BASS_FXGetParameters = nullptr;
    void* BASS_ChannelSetFX = nullptr;
    void* BASS_ChannelRemoveFX = nullptr;
    plat::bass::MusicLoadOldFn BASS_MusicLoad = nullptr;
    // Holds the same address as BASS_MusicLoad; mVersion2 chooses between the two, as with
    // BASS_Init2.
    plat::bass::MusicLoadFn BASS_MusicLoad2 = nullptr;
    plat::bass::HandleFn BASS_MusicFree = nullptr;
    void* BASS_MusicGetAttribute = nullptr;
    plat::bass::MusicSetAttributeFn BASS_MusicSetAttribute = nullptr;
    plat::bass::StreamCreateFileFn BASS_StreamCreateFile = nullptr;
    plat::bass::HandleFn BASS_StreamFree = nullptr;
    void* BASS_MusicGetOrders = nullptr;
    void* BASS_MusicGetOrderPosition = nullptr;
    void* BASS_SampleLoad = nullptr;
    void* BASS_SampleFree = nullptr;
    void* BASS_SampleSetInfo = nullptr;
    void* BASS_SampleGetInfo = nullptr;
    void* BASS_SampleGetChannel = nullptr;
    void* BASS_SampleStop = nullptr;
    plat::bass::ErrorGetCodeFn BASS_ErrorGetCode = nullptr;
    void* BASS_PluginLoad = nullptr;
    // May be null with either interface, so test it before a call.
    plat::bass::ChannelGetLengthFn BASS_ChannelGetLength = nullptr;
    void* BASS_ChannelPreBuf = nullptr;
};

// Null before the first AcquireBass and again after the last ReleaseBass.
extern BASS_INSTANCE* gBass;
// The shared instance, created from ".\bass.dll" on first use; one more user each call.
BASS_INSTANCE* AcquireBass();
// One user less; the last one deletes the instance and frees the library.
void ReleaseBass();

// After a successful load exactly one of the two handles is nonzero. The unique_ptr makes a song
// movable but not copyable, so it has to be moved into the map.
struct BassSongInfo : SongFade {
    uint32_t mHMusic = 0;   // module handle, 0 for a stream
    uint32_t mHStream = 0;  // stream handle, 0 for a module
    std::unique_ptr<uint8_t[]> mData;  // the file a stream plays from, freed with the song

    // The channel functions take either kind of handle, so callers need not ask which one a song
    // has. The result is 0 when nothing is loaded.
    uint32_t Channel() const { return mHMusic ? mHMusic : mHStream; }
};

class BassMusicInterface : public MusicInterface {
public:
    explicit BassMusicInterface(void* window);
    ~BassMusicInterface() override;

    [[nodiscard]] bool LoadSong(int songId, const std::string& fileName) override;
    void PlaySong(int songId, int offset, bool noLoop) override;
    void StopSong(int songId) override;
    void PauseSong(int songId) override;
    void ResumeSong(int songId) override;
    void StopAllSongs() override;
    void UnloadSong(int songId) override;
    void UnloadAllSongs() override;
    void PauseAllSongs() override;
    void ResumeAllSongs() override;
    void FadeInSong(int songId, int offset, double step, bool noLoop) override;
    void FadeOutSong(int songId, bool stopWhenFaded, double step) override;
    void FadeOutAllSongs(bool stopWhenFaded, double step) override;
    void SetSongVolume(int songId, double volume) override;
    void SetSongVolumeCap(int songId, double cap) override;
    bool IsSongPlaying(int songId) override;
    void SetMasterVolume(double volume) override;
    void SetSongAmplification(int songId, double amplification) override;
    void Update() override;

    using SongMap = std::map<int, BassSongInfo>;
    // std::map keeps its elements in place, so a pointer from Find survives the loading of other
    // songs and dies when its own song is erased.
    SongMap mSongMap;
    // Full scale for the older interface, where a master volume of 1.0 is sent as this number.
    int mMaxMusicVolume = 40;
    // The constructor replaces this value once it knows which interface the library has.
    uint32_t mMusicLoadFlags = 4;

private:
    // Null for an unknown id, which the callers treat as nothing to do.
    BassSongInfo* Find(int songId);
    void SendVolume(const BassSongInfo& song);
    void PlayStream(const BassSongInfo& song, int offset, bool noLoop);
    void FreeSong(BassSongInfo& song);
};

} // namespace Vrim
