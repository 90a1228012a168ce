#pragma once
#include <map>

namespace Vrim {

// The volume and fade state that every music back end keeps per song, advanced once per update.
struct SongFade {
    double mVolume = 0.0;
    double mVolumeAdd = 0.0;  // added by every update; 0: no fade
    double mVolumeCap = 1.0;
    bool mStopOnFade = false;

    enum class Step { Still, Moved, Silenced };
    // One update's fade: Still without a fade; Silenced when a fade out has just reached 0.
    Step AdvanceFade()
    {
        if (mVolumeAdd == 0.0)
            return Step::Still;
        mVolume += mVolumeAdd;
        if (mVolume > mVolumeCap) {
            mVolume = mVolumeCap;
            mVolumeAdd = 0.0;
        } else if (mVolume < 0.0) {
            mVolume = 0.0;
            mVolumeAdd = 0.0;
            return Step::Silenced;
        }
        return Step::Moved;
    }
};

// A back end's songs by id.
template <class Song>
Song* FindSong(std::map<int, Song>& songs, int songId)
{
    auto it = songs.find(songId);
    return it == songs.end() ? nullptr : &it->second;
}

template <class Song>
void FadeOutAllSongsIn(std::map<int, Song>& songs, bool stopWhenFaded, double step)
{
    for (auto& [id, song] : songs) {
        song.mVolumeAdd = -step;
        song.mStopOnFade = stopWhenFaded;
    }
}

}  // namespace Vrim
