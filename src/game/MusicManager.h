#pragma once
// The game's music tracks, switched with a cross-fade, and the lookups of texts, images, fonts
// and sounds by id that the whole game shell uses.
#include <string>

#include "game/Singleton.h"

class TiXmlDocument;

namespace Vrim {
class Font;
class Image;
class MusicInterface;
}

// Song ids of the music interface.
constexpr int kMenuTrack = 0;
constexpr int kLevelTrackCount = 3;  // tracks 1 to 3

class MusicManager : public Singleton<MusicManager> {
public:
    // Reads "properties\music.xml" into the application's music interface; a file that does not
    // parse is reported in an "Error" box and leaves the game silent.
    MusicManager();

    // Fades the current track out (stopping it) and the given one in, looping; nothing when it
    // is already the current one.
    void PlayTrack(int track);

    int mCurrentTrack = -1;
};

// Loads every track the list names into the music interface; the number of tracks it took.
int ReadMusicList(const TiXmlDocument& document, Vrim::MusicInterface* music);

void PlayMenuMusic();
void PlayLevelMusic(int level);  // levels from 1; three tracks, five levels each in turn
void FadeOutMusic();
void FadeInMusic();

// An empty text, a null image or font, or no sound when the id is missing.
std::string GetText(const std::string& key);
Vrim::Image* GetImageById(const std::string& id);
Vrim::Font* GetFontById(const std::string& id);
void PlaySoundById(const std::string& id);
