#pragma once
#include <string>

namespace Vrim {

// The plain music interface: every operation does nothing and every query answers false. The
// application uses it while sound is off; the music back ends derive from it.
class MusicInterface {
public:
    virtual ~MusicInterface() = default;

    [[nodiscard]] virtual bool LoadSong(int /*songId*/, const std::string& /*fileName*/) { return false; }
    virtual void PlaySong(int /*songId*/, int /*offset*/, bool /*noLoop*/) {}
    virtual void StopSong(int /*songId*/) {}
    virtual void PauseSong(int /*songId*/) {}
    virtual void ResumeSong(int /*songId*/) {}
    virtual void StopAllSongs() {}
    virtual void UnloadSong(int /*songId*/) {}
    virtual void UnloadAllSongs() {}
    virtual void PauseAllSongs() {}
    virtual void ResumeAllSongs() {}
    virtual void FadeInSong(int /*songId*/, int /*offset*/, double /*step*/, bool /*noLoop*/) {}
    virtual void FadeOutSong(int /*songId*/, bool /*stopWhenFaded*/, double /*step*/) {}
    virtual void FadeOutAllSongs(bool /*stopWhenFaded*/, double /*step*/) {}
    virtual void SetSongVolume(int /*songId*/, double /*volume*/) {}
    virtual void SetSongVolumeCap(int /*songId*/, double /*cap*/) {}
    virtual bool IsSongPlaying(int /*songId*/) { return false; }
    virtual void SetMasterVolume(double /*volume*/) {}
    virtual void SetSongAmplification(int /*songId*/, double /*amplification*/) {}
    virtual void Update() {}
};

} // namespace Vrim
