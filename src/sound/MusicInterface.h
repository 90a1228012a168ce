#pragma once
#include <string>

namespace Vrim {

// The plain music interface: every operation does nothing and every query answers false. The
// application uses it while sound is off; the music back ends derive from it.
class MusicInterface {
public:
    virtual ~MusicInterface() = default;

    virtual bool LoadSong(int /*songId*/, const std::string& /*fileName*/) { return false; }
    virtual void FadeInSong(int /*songId*/, int /*offset*/, double /*step*/, bool /*noLoop*/) {}
    virtual void FadeOutSong(int /*songId*/, bool /*stopWhenFaded*/, double /*step*/) {}
    virtual void SetMasterVolume(double /*volume*/) {}
    virtual void Update() {}
    virtual void StopAllSongs() {}
};

} // namespace Vrim
