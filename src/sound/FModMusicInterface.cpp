/*
 * Loads the music library's entry points into one shared, counted table and plays songs through
 * it. A song is either a module, driven by its own handle, or a decoded sample, played on the
 * channel whose number is the song id, so the playback calls branch on mHMusic. Loading builds an
 * FModSongInfo and hands it to Store. Starting a song sets its level and loop behaviour, and
 * Update then has to be called repeatedly for fades to progress. Decoded samples are also written
 * out as WAV files, which later loads try before decoding again.
 */
#include "sound/FModMusicInterface.h"

#include <cstdio>
#include <cstring>

#include "files/PakInterface.h"
#include "files/Utilities.h"
#include "platform/Backend.h"
#include "platform/Debug.h"
#include "platform/Messages.h"

namespace Vrim {

FMOD_INSTANCE* gFMod = nullptr;
namespace {
// Counts AcquireFMod calls not yet matched by ReleaseFMod. The music interface and
// DSoundManager::SetupFMod both take a share, so neither may delete gFMod itself.
int gFModUsers = 0;

// Does not return, which lets the constructor carry on after a check without handling a missing
// module or entry.
[[noreturn]] void FatalLibraryError(plat::MusicLibrary*& module, const std::string& text)
{
    plat::FreeMusicLibrary(module);
    module = nullptr;
    plat::ShowMessageBox(nullptr, text, "Error", plat::MB_OK | plat::MB_ICONERROR);
    plat::ExitProcessNow(0);
}

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Stores the low byte first, as WAV headers need on any host: 0x00010203 becomes 03 02 01 00.
void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// The format facts needed to size and describe a sample's PCM data. One unit of length covers all
// channels, so the byte size is length * blockAlign.
struct SampleLayout {
    int frequency = 0;
    uint32_t mode = 0;
    uint32_t length = 0;  // samples
    uint32_t channels = 0;
    uint32_t bits = 0;
    uint32_t blockAlign = 0;
};

// Reads channel count and bit width from the mode flags; a missing mono flag means stereo and a
// missing 8-bit flag means 16 bits. Stereo at 16 bits gives a blockAlign of 2 * 16 / 8 = 4 bytes.
SampleLayout LayoutOf(plat::fmod::Sample* sample)
{
    SampleLayout l;
    l.mode = gFMod->FSOUND_Sample_GetMode(sample);
    gFMod->FSOUND_Sample_GetDefaults(sample, &l.frequency, nullptr, nullptr, nullptr);
    l.length = gFMod->FSOUND_Sample_GetLength(sample);
    l.channels = l.mode & plat::fmod::kMono ? 1 : 2;
    l.bits = l.mode & plat::fmod::k8Bits ? 8 : 16;
    l.blockAlign = l.channels * l.bits / 8;
    return l;
}

// The decoded sample as a PCM WAV file; a file that cannot be written whole is removed again.
void WriteCacheFile(const std::string& path, const SampleLayout& l, const void* data, uint32_t dataSize)
{
    const std::string diskName = ResolveDiskName(path);
    FILE* file = std::fopen(diskName.c_str(), "wb");
    if (!file) return;
    uint8_t header[44];
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own 8 leading bytes: 44 header bytes - 8 + the data. For 1000
    // data bytes it is 1036.
    Put32(header + 4, dataSize + 36);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 16);
    Put16(header + 20, 1);
    Put16(header + 22, l.channels);
    Put32(header + 24, static_cast<uint32_t>(l.frequency));
    Put32(header + 28, l.blockAlign * static_cast<uint32_t>(l.frequency));
    Put16(header + 32, l.blockAlign);
    Put16(header + 34, l.bits);
    std::memcpy(header + 36, "data", 4);
    Put32(header + 40, dataSize);
    bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
    ok = ok && std::fwrite(data, 1, dataSize, file) == dataSize;
    // fclose stands first so that the file is closed even after a failed write, and so that an
    // error while flushing counts as a failure too.
    ok = std::fclose(file) == 0 && ok;
    // A truncated file left here would be picked up as the cached song by the next
    // LoadDecodedMusic.
    if (!ok) std::remove(diskName.c_str());
}

} // namespace

FMOD_INSTANCE::FMOD_INSTANCE(const char* fileName)
{
    mModule = plat::LoadMusicLibrary(fileName);
    if (!mModule) FatalLibraryError(mModule, "Can't find fmod.dll.");
    // Fills one table slot, taking the pointer type from the slot itself, so typed and plain void*
    // members go through the same code. A missing entry ends the process, so a constructed table
    // has no null slots.
    auto take = [this](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(plat::MusicLibraryEntry(mModule, name));
        if (!slot) FatalLibraryError(mModule, FormatText("\"%s\" function not found in fmod.dll", name));
    };
    // The names carry the 32-bit stdcall decoration: a leading underscore and, after the @, the
    // argument bytes. FSOUND_Init takes three 4-byte arguments, hence @12. A name that differs in
    // any character is not found.
    take(FSOUND_SetBufferSize, "_FSOUND_SetBufferSize@4");
    take(FSOUND_SetHWND, "_FSOUND_SetHWND@4");
    take(FSOUND_Init, "_FSOUND_Init@12");
    take(FSOUND_Close, "_FSOUND_Close@0");
    take(FSOUND_Sample_Load, "_FSOUND_Sample_Load@16");
    take(FSOUND_Sample_Alloc, "_FSOUND_Sample_Alloc@28");
    take(FSOUND_Sample_Free, "_FSOUND_Sample_Free@4");
    take(FSOUND_Sample_Lock, "_FSOUND_Sample_Lock@28");
    take(FSOUND_Sample_Unlock, "_FSOUND_Sample_Unlock@20");
    take(FSOUND_Sample_SetLoopPoints, "_FSOUND_Sample_SetLoopPoints@12");
    take(FSOUND_Sample_GetLength, "_FSOUND_Sample_GetLength@4");
    take(FSOUND_Sample_GetDefaults, "_FSOUND_Sample_GetDefaults@20");
    take(FSOUND_Sample_GetMode, "_FSOUND_Sample_GetMode@4");
    take(FSOUND_PlaySound, "_FSOUND_PlaySound@8");
    take(FSOUND_StopSound, "_FSOUND_StopSound@4");
    take(FSOUND_SetVolume, "_FSOUND_SetVolume@8");
    take(FSOUND_SetPaused, "_FSOUND_SetPaused@8");
    take(FSOUND_SetLoopMode, "_FSOUND_SetLoopMode@8");
    take(FSOUND_IsPlaying, "_FSOUND_IsPlaying@4");
    take(FSOUND_Stream_OpenFile, "_FSOUND_Stream_OpenFile@12");
    take(FSOUND_Stream_Close, "_FSOUND_Stream_Close@4");
    take(FSOUND_Stream_Play, "_FSOUND_Stream_Play@8");
    take(FMUSIC_LoadSong, "_FMUSIC_LoadSong@4");
    take(FMUSIC_PlaySong, "_FMUSIC_PlaySong@4");
    take(FMUSIC_StopSong, "_FMUSIC_StopSong@4");
    take(FMUSIC_SetLooping, "_FMUSIC_SetLooping@8");
    take(FMUSIC_SetOrder, "_FMUSIC_SetOrder@8");
    take(FMUSIC_SetPaused, "_FMUSIC_SetPaused@8");
    take(FMUSIC_SetMasterVolume, "_FMUSIC_SetMasterVolume@8");
    take(FMUSIC_IsPlaying, "_FMUSIC_IsPlaying@4");
}

FMOD_INSTANCE::~FMOD_INSTANCE() { plat::FreeMusicLibrary(mModule); }

// The first call builds the table; later calls only raise the count. Each call needs one
// ReleaseFMod.
FMOD_INSTANCE* AcquireFMod()
{
    if (!gFMod) gFMod = new FMOD_INSTANCE("fmod.dll");
    ++gFModUsers;
    return gFMod;
}

void ReleaseFMod()
{
    // The first test keeps a surplus release from driving the count below zero.
    if (gFModUsers > 0 && --gFModUsers == 0) {
        delete gFMod;
        gFMod = nullptr;
    }
}

FModMusicInterface::FModMusicInterface(void* /*window*/)
{
    AcquireFMod();
    mMasterVolume = 1.0;
    mMaxModuleVolume = 100;
    mMaxSampleVolume = 100;
}

FModMusicInterface::~FModMusicInterface()
{
    // The samples die with their songs; the library has no call to free a module.
    for (auto& [id, song] : mSongMap) FreeSong(id, song);
    mSongMap.clear();
    // Has to come after the songs are freed, because FreeSong calls through gFMod and this may
    // delete it.
    ReleaseFMod();
}

FModSongInfo* FModMusicInterface::Find(int songId) { return FindSong(mSongMap, songId); }

// Multiplies the type's maximum, the master volume and the song's own volume, then drops the
// fraction. With 100, 0.5 and 0.75 the library gets 37.
void FModMusicInterface::SetLevel(int songId, const FModSongInfo& song)
{
    if (song.mHMusic)
        gFMod->FMUSIC_SetMasterVolume(song.mHMusic, static_cast<int>(mMaxModuleVolume * mMasterVolume * song.mVolume));
    else
        gFMod->FSOUND_SetVolume(songId, static_cast<int>(mMaxSampleVolume * mMasterVolume * song.mVolume));
}

void FModMusicInterface::StopChannel(int songId, const FModSongInfo& song)
{
    if (song.mHMusic)
        gFMod->FMUSIC_StopSong(song.mHMusic);
    else
        gFMod->FSOUND_StopSound(songId);
}

// Stops playback before freeing, so the channel is not left playing a released sample. The map
// entry stays; callers erase it.
void FModMusicInterface::FreeSong(int songId, FModSongInfo& song)
{
    StopChannel(songId, song);
    if (song.mHSample) gFMod->FSOUND_Sample_Free(song.mHSample);
    song.mHSample = nullptr;
}

// The old entry must be erased first, since emplace leaves an existing key untouched and the new
// song would be lost.
void FModMusicInterface::Store(int songId, const FModSongInfo& song)
{
    // A song loaded under an id in use replaces the one there.
    if (FModSongInfo* old = Find(songId)) {
        FreeSong(songId, *old);
        mSongMap.erase(songId);
    }
    mSongMap.emplace(songId, song);
}

// The loop mode is set on the channel after the sample starts there, so it is applied again at
// each start.
void FModMusicInterface::StartSample(int songId, const FModSongInfo& song)
{
    gFMod->FSOUND_PlaySound(songId, song.mHSample);
    gFMod->FSOUND_SetLoopMode(songId, song.mRepeats ? plat::fmod::kLoopNormal : plat::fmod::kLoopOff);
}

bool FModMusicInterface::LoadSong(int songId, const std::string& fileName)
{
    FModSongInfo song;
    song.mHMusic = gFMod->FMUSIC_LoadSong(fileName.c_str());
    if (!song.mHMusic) return false;
    Store(songId, song);
    return true;
}

// Starts at the volume cap and cancels a running fade. offset and noLoop affect modules only; a
// sample starts from its beginning and repeats as chosen at load time. An unknown id is ignored.
void FModMusicInterface::PlaySong(int songId, int offset, bool noLoop)
{
    FModSongInfo* song = Find(songId);
    if (!song) return;
    song->mVolume = song->mVolumeCap;
    song->mVolumeAdd = 0.0;
    if (song->mHMusic) {
        SetLevel(songId, *song);
        gFMod->FMUSIC_SetLooping(song->mHMusic, noLoop ? 1 : 2);
        gFMod->FMUSIC_PlaySong(song->mHMusic);
        gFMod->FMUSIC_SetOrder(song->mHMusic, offset);
    } else {
        StartSample(songId, *song);
        SetLevel(songId, *song);
    }
}

// Zeroing the volume means a later FadeInSong climbs from silence, while PlaySong goes back to the
// cap. The song stays loaded.
void FModMusicInterface::StopSong(int songId)
{
    if (FModSongInfo* song = Find(songId)) {
        song->mVolume = 0.0;
        StopChannel(songId, *song);
    }
}

void FModMusicInterface::PauseSong(int songId)
{
    if (FModSongInfo* song = Find(songId)) {
        if (song->mHMusic)
            gFMod->FMUSIC_SetPaused(song->mHMusic, true);
        else
            gFMod->FSOUND_SetPaused(songId, true);
    }
}

void FModMusicInterface::ResumeSong(int songId)
{
    if (FModSongInfo* song = Find(songId)) {
        if (song->mHMusic)
            gFMod->FMUSIC_SetPaused(song->mHMusic, false);
        else
            gFMod->FSOUND_SetPaused(songId, false);
    }
}

void FModMusicInterface::StopAllSongs()
{
    for (auto& [id, song] : mSongMap) {
        song.mVolume = 0.0;
        StopChannel(id, song);
    }
}

// Leaves mVolume as it is, so a song caught halfway through a fade-out rises from its present
// level. A song already playing is not restarted.
void FModMusicInterface::FadeInSong(int songId, int offset, double step, bool noLoop)
{
    FModSongInfo* song = Find(songId);
    if (!song) return;
    song->mVolumeAdd = step;
    if (song->mHMusic) {
        SetLevel(songId, *song);
        gFMod->FMUSIC_SetLooping(song->mHMusic, noLoop ? 1 : 2);
        if (!gFMod->FMUSIC_IsPlaying(song->mHMusic)) gFMod->FMUSIC_PlaySong(song->mHMusic);
        // An offset of -1 keeps the module's current position; PlaySong has no such exception.
        if (offset != -1) gFMod->FMUSIC_SetOrder(song->mHMusic, offset);
    } else if (!gFMod->FSOUND_IsPlaying(songId)) {
        StartSample(songId, *song);
    }
    SetLevel(songId, *song);
}

// Only records the fade; the volume falls in later Update calls. step is given as a positive
// amount and negated here.
void FModMusicInterface::FadeOutSong(int songId, bool stopWhenFaded, double step)
{
    if (FModSongInfo* song = Find(songId)) {
        song->mVolumeAdd = -step;
        song->mStopOnFade = stopWhenFaded;
    }
}

void FModMusicInterface::FadeOutAllSongs(bool stopWhenFaded, double step)
{
    FadeOutAllSongsIn(mSongMap, stopWhenFaded, step);
}

void FModMusicInterface::SetSongVolume(int songId, double volume)
{
    if (FModSongInfo* song = Find(songId)) {
        song->mVolume = volume;
        SetLevel(songId, *song);
    }
}

bool FModMusicInterface::IsSongPlaying(int songId)
{
    FModSongInfo* song = Find(songId);
    if (!song) return false;
    return song->mHMusic ? gFMod->FMUSIC_IsPlaying(song->mHMusic) != 0 : gFMod->FSOUND_IsPlaying(songId) != 0;
}

void FModMusicInterface::SetMasterVolume(double volume)
{
    mMasterVolume = volume;
    for (auto& [id, song] : mSongMap) SetLevel(id, song);
}

// Advances each song's fade by one step per call, so the speed of a fade depends on how often this
// runs. Songs whose volume did not move cost no library call.
void FModMusicInterface::Update()
{
    for (auto& [id, song] : mSongMap) {
        const SongFade::Step step = song.AdvanceFade();
        if (step == SongFade::Step::Still) continue;
        if (step == SongFade::Step::Silenced && song.mStopOnFade) StopChannel(id, song);
        SetLevel(id, song);
    }
}

// The caller owns the returned sample and must free it or store it in a song. name comes without
// an extension, as \".ogg\" is added here.
plat::fmod::Sample* FModMusicInterface::LoadDecodedMusic(const std::string& name)
{
    const std::string cachePath = GetDataFolder() + "cached\\" + FileNameOfPath(name, true) + ".wav";
    CreateDirectoryPath(DirectoryOfPath(cachePath));
    if (plat::fmod::Sample* cached = gFMod->FSOUND_Sample_Load(-1, cachePath.c_str(), 0, 0)) return cached;

    const std::string oggName = name + ".ogg";
    plat::fmod::Sample* sample = gFMod->FSOUND_Sample_Load(-1, oggName.c_str(), 0, 0);
    if (!sample) return nullptr;
    const SampleLayout l = LayoutOf(sample);
    const uint32_t dataSize = l.length * l.blockAlign;
    void* p1 = nullptr;
    void* p2 = nullptr;
    unsigned int len1 = 0, len2 = 0;
    if (gFMod->FSOUND_Sample_Lock(sample, 0, static_cast<int>(dataSize), &p1, &p2, &len1, &len2)) {
        // Failing to lock or to write only costs the cache file; the decoded sample is returned
        // either way.
        WriteCacheFile(cachePath, l, p1, len1);
        gFMod->FSOUND_Sample_Unlock(sample, p1, p2, len1, len2);
    }
    return sample;
}

bool FModMusicInterface::LoadSampleSong(int songId, const std::string& fileName, bool loops)
{
    FModSongInfo song;
    song.mHSample = LoadDecodedMusic(fileName);
    if (!song.mHSample) return false;
    song.mRepeats = loops;
    Store(songId, song);
    return true;
}

// Joins two decoded files into one sample whose loop points cover only the second part, so the
// intro is heard once. Every failure before the join frees whatever was loaded and leaves a song
// already under this id in place.
bool FModMusicInterface::LoadIntroLoopSong(int songId, const std::string& introFile, const std::string& loopFile,
                                           bool loops)
{
    plat::fmod::Sample* intro = LoadDecodedMusic(introFile);
    plat::fmod::Sample* loop = intro ? LoadDecodedMusic(loopFile) : nullptr;
    auto freeParts = [&] {
        if (intro) gFMod->FSOUND_Sample_Free(intro);
        if (loop) gFMod->FSOUND_Sample_Free(loop);
    };
    if (!intro || !loop) {
        freeParts();
        return false;
    }
    const SampleLayout a = LayoutOf(intro);
    const SampleLayout b = LayoutOf(loop);
    // The joined sample has a single rate and format, so the parts must agree in both. Empty parts
    // are refused, which also keeps the loop range below from being empty.
    if (a.frequency != b.frequency || a.mode != b.mode || a.length == 0 || b.length == 0) {
        freeParts();
        return false;
    }
    const uint32_t total = a.length + b.length;
    plat::fmod::Sample* joined = gFMod->FSOUND_Sample_Alloc(-1, static_cast<int>(total), a.mode | plat::fmod::kLoopNormal,
                                                           a.frequency, 255, 128, 0);
    if (!joined) {
        freeParts();
        return false;
    }
    void* dst1 = nullptr;
    void* dst2 = nullptr;
    unsigned int dstLen1 = 0, dstLen2 = 0;
    const uint32_t introBytes = a.length * a.blockAlign;
    const uint32_t loopBytes = b.length * b.blockAlign;
    if (gFMod->FSOUND_Sample_Lock(joined, 0, static_cast<int>(introBytes + loopBytes), &dst1, &dst2, &dstLen1, &dstLen2)) {
        auto* out = static_cast<uint8_t*>(dst1);
        struct Part {
            plat::fmod::Sample* sample;
            uint32_t bytes;
            uint32_t at;
        };
        // Each part is copied to its byte offset. With 4000 intro bytes and 12000 loop bytes, the
        // loop goes to 4000 and ends at 16000, which must fit in the locked length.
        for (const Part& part : {Part{intro, introBytes, 0}, Part{loop, loopBytes, introBytes}}) {
            void* src1 = nullptr;
            void* src2 = nullptr;
            unsigned int srcLen1 = 0, srcLen2 = 0;
            if (!gFMod->FSOUND_Sample_Lock(part.sample, 0, static_cast<int>(part.bytes), &src1, &src2, &srcLen1, &srcLen2))
                continue;
            if (part.at + srcLen1 <= dstLen1) std::memcpy(out + part.at, src1, srcLen1);
            gFMod->FSOUND_Sample_Unlock(part.sample, src1, src2, srcLen1, srcLen2);
        }
        gFMod->FSOUND_Sample_Unlock(joined, dst1, dst2, dstLen1, dstLen2);
    }
    // The joined sample holds its own copy of the data, so both sources can go.
    freeParts();
    // The loop runs from the first sample of the loop part through the last sample of the whole.
    gFMod->FSOUND_Sample_SetLoopPoints(joined, static_cast<int>(a.length), static_cast<int>(total - 1));

    FModSongInfo song;
    song.mHSample = joined;
    song.mRepeats = loops;
    Store(songId, song);
    return true;
}

} // namespace Vrim
