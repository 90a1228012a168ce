/*
 * Plays music through the BASS library, which is loaded at run time and called through a table of
 * function pointers. That table is one counted instance shared by the process, and the music
 * interface reaches it through gBass. LoadSong turns a file into either a stream or a module, and
 * later calls look the song up by id and act on whichever handle it has. The fade calls only store
 * a step; Update moves the fades on and sends the new volumes, so it has to be called regularly. A
 * library that cannot be loaded, or that lacks a required function, ends the process.
 */
#include "sound/BassMusicInterface.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "files/PakInterface.h"
#include "files/Utilities.h"
#include "platform/Backend.h"
#include "platform/Debug.h"
#include "platform/Messages.h"
#include "platform/audio/AudioDevice.h"

namespace Vrim {

BASS_INSTANCE* gBass = nullptr;
namespace {
// Counts the AcquireBass calls not yet matched by ReleaseBass. No lock guards it, so both
// functions must be called from one thread or be serialized by the caller.
int gBassUsers = 0;

// Does not return, so the constructor needs no path for a half-filled table. The module is taken
// by reference so that the caller's own pointer is cleared once the library is freed.
[[noreturn]] void FatalLibraryError(plat::MusicLibrary*& module, const std::string& text)
{
    plat::FreeMusicLibrary(module);
    module = nullptr;
    plat::ShowMessageBox(nullptr, text, "Error", plat::MB_OK | plat::MB_ICONERROR);
    plat::ExitProcessNow(0);
}

// Reads a whole data file into a new block; false when it cannot be opened or read.
bool ReadSongFile(const std::string& fileName, std::unique_ptr<uint8_t[]>& block, uint32_t& size)
{
    PakFile* file = OpenDataFile(fileName, "rb");
    if (!file) return false;
    // The length is the position at the end of the file. The second seek is needed so that the
    // read starts at the first byte.
    PakFileSeek(file, 0, SEEK_END);
    const long length = PakFileTell(file);
    PakFileSeek(file, 0, SEEK_SET);
    // Both bounds are checked before the cast: a negative position means the call failed, and a
    // length of 4294967296 would be cut to 0 in 32 bits. Where long has 32 bits the upper test
    // always holds.
    bool ok = length >= 0 && static_cast<unsigned long>(length) <= 0xFFFFFFFFul;
    if (ok) {
        size = static_cast<uint32_t>(length);
        // An empty file still gets one byte, so the pointer passed on to the library refers to
        // real storage.
        block.reset(new uint8_t[size ? size : 1]);
        ok = PakFileRead(block.get(), 1, size, file) == size;
    }
    PakFileClose(file);
    // After a short read the partial data is dropped. The size may already be set by then, so
    // callers must go by the return value.
    if (!ok) block.reset();
    return ok;
}

} // namespace

// Looks up each function by name. A finished instance has all its required pointers; the optional
// ones may be null and must be tested before use.
BASS_INSTANCE::BASS_INSTANCE(const char* fileName)
{
    mModule = plat::LoadMusicLibrary(fileName);
    if (!mModule) FatalLibraryError(mModule, "Can't find bass.dll.");

    // The cast takes its type from the slot, so the header is the one place where a signature is
    // stated. Nothing checks it against the library: a wrong type there still compiles and goes
    // wrong at the call. remove_reference is needed because slot is a reference.
    auto take = [this](auto& slot, const char* name, bool fatal) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(plat::MusicLibraryEntry(mModule, name));
        if (!slot && fatal) FatalLibraryError(mModule, FormatText("%s function not found in bass.dll", name));
    };
    take(BASS_Init, "BASS_Init", true);
    // The same address seen under the newer signature, which takes one argument more. Which of the
    // two may be called depends on mVersion2.
    BASS_Init2 = reinterpret_cast<plat::bass::InitFn>(reinterpret_cast<void*>(BASS_Init));
    take(BASS_Free, "BASS_Free", true);
    take(BASS_Stop, "BASS_Stop", true);
    take(BASS_Start, "BASS_Start", true);

    take(BASS_SetGlobalVolumes, "BASS_SetGlobalVolumes", false);
    take(BASS_SetVolume, "BASS_SetVolume", false);
    // One of the two is enough to go on, so code that calls either has to test it first.
    if (!BASS_SetGlobalVolumes && !BASS_SetVolume)
        FatalLibraryError(mModule, "Neither BASS_SetGlobalVolumes or BASS_SetVolume found in bass.dll");

    take(BASS_SetConfig, "BASS_SetConfig", false);
    take(BASS_GetConfig, "BASS_GetConfig", false);
    // This one lookup decides which signatures, configuration calls and flags are used from here
    // on.
    mVersion2 = BASS_SetConfig != nullptr;

    take(BASS_GetVolume, "BASS_GetVolume", true);
    take(BASS_GetInfo, "BASS_GetInfo", true);
    take(BASS_GetVersion, "BASS_GetVersion", true);
    take(BASS_ChannelStop, "BASS_ChannelStop", true);
    take(BASS_ChannelPlay, "BASS_ChannelPlay", true);
    take(BASS_ChannelPause, "BASS_ChannelPause", true);
    take(BASS_ChannelSetAttributes, "BASS_ChannelSetAttributes", true);
    take(BASS_ChannelGetAttributes, "BASS_ChannelGetAttributes", true);
    take(BASS_ChannelSetPosition, "BASS_ChannelSetPosition", true);
    take(BASS_ChannelGetPosition, "BASS_ChannelGetPosition", true);
    take(BASS_ChannelIsActive, "BASS_ChannelIsActive", true);
    take(BASS_ChannelSetFlags, "BASS_ChannelSetFlags", true);
    take(BASS_ChannelSlideAttributes, "BASS_ChannelSlideAttributes", true);
    take(BASS_ChannelIsSliding, "BASS_ChannelIsSliding", true);
    take(BASS_ChannelGetLevel, "BASS_ChannelGetLevel", true);
    take(BASS_ChannelSetSync, "BASS_ChannelSetSync", true);
    take(BASS_ChannelRemoveSync, "BASS_ChannelRemoveSync", true);
    take(BASS_ChannelGetData, "BASS_ChannelGetData", true);
    take(BASS_FXSetParameters, "BASS_FXSetParameters", true);
    take(BASS_FXGetParameters, "BASS_FXGetParameters", true);
    take(BASS_ChannelSetFX, "BASS_ChannelSetFX", true);
    take(BASS_ChannelRemoveFX, "BASS_ChannelRemoveFX", true);
    take(BASS_MusicLoad, "BASS_MusicLoad", true);
    BASS_MusicLoad2 = reinterpret_cast<plat::bass::MusicLoadFn>(reinterpret_cast<void*>(BASS_MusicLoad));
    take(BASS_MusicFree, "BASS_MusicFree", true);
    take(BASS_MusicGetAttribute, "BASS_MusicGetAttribute", true);
    take(BASS_MusicSetAttribute, "BASS_MusicSetAttribute", true);
    take(BASS_StreamCreateFile, "BASS_StreamCreateFile", true);
    take(BASS_StreamFree, "BASS_StreamFree", true);
    take(BASS_MusicGetOrders, "BASS_MusicGetOrders", true);
    take(BASS_MusicGetOrderPosition, "BASS_MusicGetOrderPosition", true);
    take(BASS_SampleLoad, "BASS_SampleLoad", true);
    take(BASS_SampleFree, "BASS_SampleFree", true);
    take(BASS_SampleSetInfo, "BASS_SampleSetInfo", true);
    take(BASS_SampleGetInfo, "BASS_SampleGetInfo", true);
    take(BASS_SampleGetChannel, "BASS_SampleGetChannel", true);
    take(BASS_SampleStop, "BASS_SampleStop", true);
    take(BASS_ErrorGetCode, "BASS_ErrorGetCode", true);

    // Optional even with the newer interface. With the older one they are not looked up at all and
    // stay null.
    if (mVersion2) {
        take(BASS_PluginLoad, "BASS_PluginLoad", false);
        take(BASS_ChannelGetLength, "BASS_ChannelGetLength", false);
        take(BASS_ChannelPreBuf, "BASS_ChannelPreBuf", false);
    }
}

// Once the library is freed, the pointers in the table are dead, so the library must be shut down
// before this runs, as ~BassMusicInterface does.
BASS_INSTANCE::~BASS_INSTANCE() { plat::FreeMusicLibrary(mModule); }

// The position is set while the channel is stopped, and the false given to the play call keeps it;
// true would start again from the beginning.
void BASS_INSTANCE::RestartModuleAt(uint32_t channel, int order, uint32_t flags)
{
    BASS_ChannelStop(channel);
    // The order is cut to 16 bits before the marker is added: 3 stays 3, but -1 would become
    // 65535.
    BASS_ChannelSetPosition(channel, plat::bass::kOrderPosition | static_cast<uint16_t>(order));
    BASS_ChannelSetFlags(channel, flags);
    BASS_ChannelPlay(channel, false);
}

BASS_INSTANCE* AcquireBass()
{
    // The path is relative, so the working directory matters at the first call. A failed load does
    // not return, so callers never get null.
    if (!gBass) gBass = new BASS_INSTANCE(".\\bass.dll");
    ++gBassUsers;
    return gBass;
}

void ReleaseBass()
{
    // A release with no user left changes nothing. Without the first test the count would go below
    // zero, and a later AcquireBass would leave it too low.
    if (gBassUsers > 0 && --gBassUsers == 0) {
        delete gBass;
        gBass = nullptr;
    }
}

BassMusicInterface::BassMusicInterface(void* window)
{
    // Must come first, as everything below goes through gBass.
    AcquireBass();
    // The library's start-up changes the system's wave volume: it is put back afterwards.
    const uint32_t waveVolume = plat::GetWaveOutVolume();
    if (gBass->mVersion2) {
        gBass->BASS_Init2(1, 44100, 0, window, nullptr);
        // The buffer length is in milliseconds, so this asks for two seconds of sound ahead of the
        // program.
        gBass->BASS_SetConfig(plat::bass::kConfigBuffer, 2000);
    } else {
        gBass->BASS_Init(-1, 44100, 0, window);
    }
    plat::SetWaveOutVolume(waveVolume);
    gBass->BASS_Start();
    mMaxMusicVolume = 40;
    mMusicLoadFlags = gBass->mVersion2 ? plat::bass::kFlagLoop | plat::bass::kFlagRamp : plat::bass::kFlagLoop;
}

BassMusicInterface::~BassMusicInterface()
{
    // The order matters: stopping and freeing need the loaded library, ReleaseBass may unload it,
    // and the memory of the streams may go only when the library no longer reads it.
    gBass->BASS_Stop();
    gBass->BASS_Free();  // frees every stream and module of the library
    ReleaseBass();
    mSongMap.clear();  // and with the songs their memory
}

BassSongInfo* BassMusicInterface::Find(int songId) { return FindSong(mSongMap, songId); }

// The -1 and -101 tell the library to leave the frequency and the pan as they are. The volume is
// sent in whole percent, rounded toward zero, so 0.405 goes out as 40.
void BassMusicInterface::SendVolume(const BassSongInfo& song)
{
    gBass->BASS_ChannelSetAttributes(song.Channel(), -1, static_cast<int>(song.mVolume * 100), -101);
}

// The memory is dropped after the stream is freed because the library reads from it until then.
// The handles are not cleared, so the song must leave the map afterwards, as both callers see to.
void BassMusicInterface::FreeSong(BassSongInfo& song)
{
    if (song.mHStream)
        gBass->BASS_StreamFree(song.mHStream);
    else
        gBass->BASS_MusicFree(song.mHMusic);
    song.mData.reset();
}

bool BassMusicInterface::LoadSong(int songId, const std::string& fileName)
{
    // The extension alone chooses the loader. The last dot counts, so "a.b.OGG" gives "ogg"; a
    // name without a dot gives an empty extension and is tried as a module.
    const size_t dot = fileName.rfind('.');
    std::string extension = dot == std::string::npos ? "" : fileName.substr(dot + 1);
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can have.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

    std::unique_ptr<uint8_t[]> block;
    uint32_t size = 0;
    if (!ReadSongFile(fileName, block, size)) return false;

    BassSongInfo song;
    if (extension == "wav" || extension == "ogg" || extension == "mp3") {
        song.mHStream = gBass->BASS_StreamCreateFile(true, block.get(), 0, size, 0);
        if (!song.mHStream) return false;
        // Moving the unique_ptr does not move the block, so the address the library holds stays
        // good, also when the song itself is moved into the map.
        song.mData = std::move(block);  // the stream plays from this memory
    } else {
        // The size goes with the memory: without it the library cannot tell where the module ends.
        song.mHMusic = gBass->mVersion2 ? gBass->BASS_MusicLoad2(true, block.get(), 0, size, mMusicLoadFlags, 0)
                                        : gBass->BASS_MusicLoad(true, block.get(), 0, size, mMusicLoadFlags);
        // A module's block is not moved into the song, so it is freed when this function returns,
        // whether or not the load worked.
        if (!song.mHMusic) return false;
    }
    // A song loaded under an id in use replaces the one there.
    if (mSongMap.count(songId)) UnloadSong(songId);
    // emplace leaves an existing key as it is, so without the unload before it the new song would
    // be dropped and its handle lost. The old song goes only after the new one has loaded, so a
    // failed load leaves it in place.
    mSongMap.emplace(songId, std::move(song));
    return true;
}

// The offset has three cases: -1 plays on from the current position, 0 starts from the beginning,
// and a positive one starts and then jumps, so 5000 restarts the stream and moves it to position
// 5000.
void BassMusicInterface::PlayStream(const BassSongInfo& song, int offset, bool noLoop)
{
    const uint32_t channel = song.Channel();
    gBass->BASS_ChannelSetFlags(channel, noLoop ? 0 : plat::bass::kFlagLoop);
    gBass->BASS_ChannelPlay(channel, offset != -1);
    if (offset > 0) gBass->BASS_ChannelSetPosition(channel, static_cast<uint64_t>(offset));
}

void BassMusicInterface::PlaySong(int songId, int offset, bool noLoop)
{
    BassSongInfo* song = Find(songId);
    if (!song) return;
    song->mVolume = song->mVolumeCap;
    // A step left over from an earlier fade would go on changing the volume at the next Update.
    song->mVolumeAdd = 0.0;
    song->mStopOnFade = noLoop;
    // Sent before playback begins, so that the song is not first heard at its old volume.
    SendVolume(*song);
    const uint32_t channel = song->Channel();
    gBass->BASS_ChannelStop(channel);
    if (song->mHMusic) {
        gBass->BASS_ChannelStop(channel);
        // For a module the offset is an order number, while PlayStream takes it as a stream
        // position.
        gBass->BASS_ChannelSetPosition(channel, plat::bass::kOrderPosition | static_cast<uint16_t>(offset));
        uint32_t flags = noLoop ? 0 : plat::bass::kFlagLoop;
        if (gBass->mVersion2) flags |= plat::bass::kFlagPositionReset | plat::bass::kFlagRamp;
        gBass->BASS_ChannelSetFlags(channel, flags);
        gBass->BASS_ChannelPlay(channel, false);
    } else {
        PlayStream(*song, offset, noLoop);
    }
}

// The volume is set to zero as well, and FadeInSong starts from the stored volume, so a stopped
// song fades in from silence. PlaySong sets it back to the cap.
void BassMusicInterface::StopSong(int songId)
{
    if (BassSongInfo* song = Find(songId)) {
        song->mVolume = 0.0;
        gBass->BASS_ChannelStop(song->Channel());
    }
}

void BassMusicInterface::PauseSong(int songId)
{
    if (BassSongInfo* song = Find(songId)) gBass->BASS_ChannelPause(song->Channel());
}

void BassMusicInterface::ResumeSong(int songId)
{
    // The false makes the song go on from where it was paused instead of starting over.
    if (BassSongInfo* song = Find(songId)) gBass->BASS_ChannelPlay(song->Channel(), false);
}

void BassMusicInterface::StopAllSongs()
{
    for (auto& [id, song] : mSongMap) {
        song.mVolume = 0.0;
        gBass->BASS_ChannelStop(song.Channel());
    }
}

void BassMusicInterface::UnloadSong(int songId)
{
    BassSongInfo* song = Find(songId);
    if (!song) return;
    StopSong(songId);
    // The pointer refers into the map, so the song is freed first and erased last.
    FreeSong(*song);
    mSongMap.erase(songId);
}

void BassMusicInterface::UnloadAllSongs()
{
    StopAllSongs();
    // The songs are freed in one pass and the map is cleared after it, because erasing inside this
    // loop would invalidate its iterator.
    for (auto& [id, song] : mSongMap) FreeSong(song);
    mSongMap.clear();
}

void BassMusicInterface::PauseAllSongs()
{
    for (auto& [id, song] : mSongMap)
        if (gBass->BASS_ChannelIsActive(song.Channel()) == plat::bass::kActivePlaying)
            gBass->BASS_ChannelPause(song.Channel());
}

// Starts whatever is paused, including a song that PauseSong had paused on its own before
// PauseAllSongs was called.
void BassMusicInterface::ResumeAllSongs()
{
    for (auto& [id, song] : mSongMap)
        if (gBass->BASS_ChannelIsActive(song.Channel()) == plat::bass::kActivePaused)
            gBass->BASS_ChannelPlay(song.Channel(), false);
}

// The stored volume is not reset, so the fade begins at whatever level the song has: zero after
// StopSong, otherwise its current one.
void BassMusicInterface::FadeInSong(int songId, int offset, double step, bool noLoop)
{
    BassSongInfo* song = Find(songId);
    if (!song) return;
    song->mVolumeAdd = step;
    song->mStopOnFade = noLoop;
    const uint32_t channel = song->Channel();
    gBass->BASS_ChannelStop(channel);
    SendVolume(*song);
    if (song->mHMusic) {
        // -1 is not a usable order number, so it does not go to RestartModuleAt. The module starts
        // over from its beginning with the flags it already has.
        if (offset == -1) {
            gBass->BASS_ChannelPlay(channel, true);
        } else {
            uint32_t flags = noLoop ? 0 : plat::bass::kFlagLoop;
            if (gBass->mVersion2) flags |= plat::bass::kFlagRamp;
            gBass->RestartModuleAt(channel, offset, flags);
        }
    } else {
        PlayStream(*song, offset, noLoop);
    }
}

void BassMusicInterface::FadeOutSong(int songId, bool stopWhenFaded, double step)
{
    BassSongInfo* song = Find(songId);
    if (!song) return;
    // The caller gives a positive step and it is stored negated. A song at zero has nothing to
    // fade, so its step is left alone, but the wish to stop is stored in either case.
    if (song->mVolume != 0.0) song->mVolumeAdd = -step;
    song->mStopOnFade = stopWhenFaded;
}

void BassMusicInterface::FadeOutAllSongs(bool stopWhenFaded, double step)
{
    FadeOutAllSongsIn(mSongMap, stopWhenFaded, step);
}

// Sets the volume without comparing it with the cap. A running fade is not cancelled and goes on
// from the new value.
void BassMusicInterface::SetSongVolume(int songId, double volume)
{
    if (BassSongInfo* song = Find(songId)) {
        song->mVolume = volume;
        SendVolume(*song);
    }
}

void BassMusicInterface::SetSongVolumeCap(int songId, double cap)
{
    if (BassSongInfo* song = Find(songId)) {
        song->mVolumeCap = cap;
        // A lower cap pulls the volume down, but a higher one does not raise it: 0.8 under a cap
        // of 0.5 becomes 0.5 and stays there when the cap goes back to 1.0.
        song->mVolume = std::min(song->mVolume, cap);
        SendVolume(*song);
    }
}

// A paused song counts as not playing, and so does an unknown id.
bool BassMusicInterface::IsSongPlaying(int songId)
{
    BassSongInfo* song = Find(songId);
    return song && gBass->BASS_ChannelIsActive(song->Channel()) == plat::bass::kActivePlaying;
}

void BassMusicInterface::SetMasterVolume(double volume)
{
    if (gBass->mVersion2) {
        // Converting a negative double straight to an unsigned type is undefined, hence the step
        // through int. A volume of 0.5 is sent as 50.
        const uint32_t p = static_cast<uint32_t>(static_cast<int>(volume * 100));
        gBass->BASS_SetConfig(plat::bass::kConfigMusicVolume, p);
        gBass->BASS_SetConfig(plat::bass::kConfigStreamVolume, p);
    } else if (gBass->BASS_SetGlobalVolumes) {
        // Scaled to mMaxMusicVolume: with 40, a volume of 0.5 is sent as 20 for all three
        // arguments.
        const int t = static_cast<int>(mMaxMusicVolume * volume);
        gBass->BASS_SetGlobalVolumes(t, t, t);
    }
}

void BassMusicInterface::SetSongAmplification(int songId, double amplification)
{
    // Attribute 0 of a module is its amplification, sent in percent, so 0.5 goes out as 50.
    if (BassSongInfo* song = Find(songId))
        gBass->BASS_MusicSetAttribute(song->Channel(), 0, static_cast<uint32_t>(static_cast<int>(amplification * 100)));
}

void BassMusicInterface::Update()
{
    for (auto& [id, song] : mSongMap) {
        const SongFade::Step step = song.AdvanceFade();
        if (step == SongFade::Step::Still) continue;
        // A song that has faded to silence stops only if that was asked for; otherwise it plays on
        // unheard and keeps moving through the music.
        if (step == SongFade::Step::Silenced && song.mStopOnFade) gBass->BASS_ChannelStop(song.Channel());
        SendVolume(song);
    }
}

} // namespace Vrim
