/*
 * Loads the listed songs into the application's music interface and remembers the current track,
 * which the fades then act on. PlayTrack is the one place that changes that track; the menu and
 * level functions only choose its number. The lookups by id below go through the global
 * application object and return an empty result, or do nothing, when there is none.
 */
#include "game/MusicManager.h"

#include <tinyxml.h>

#include "app/VrimAppBase.h"
#include "resources/ResourceManager.h"
#include "files/TinyXmlLoader.h"
#include "graphics/SharedImage.h"
#include "sound/MusicInterface.h"

namespace {

constexpr const char* kMusicListFile = "properties\\music.xml";

// Ties an element under the Music root to a song id. The level ids have to stay 1 to
// kLevelTrackCount, because PlayLevelMusic computes them.
struct TrackEntry {
    const char* mTag;
    int mTrack;
};
constexpr TrackEntry kTrackEntries[] = {
    {"main_menu_track", kMenuTrack},
    {"level_track1", 1},
    {"level_track2", 2},
    {"level_track3", 3},
};

// Widened from float, so the step keeps the float's rounding and is not exactly the double 0.01.
constexpr double kTrackFadeStep = double(0.01f);
constexpr double kFadeOutStep = double(0.05f);

Vrim::MusicInterface* AppMusic()
{
    return Vrim::gVrimApp ? Vrim::gVrimApp->mMusicInterface.get() : nullptr;
}

int CurrentTrack()
{
    MusicManager* manager = MusicManager::PeekInstance();
    // Without a manager the result is -1, the same value as before the first PlayTrack.
    return manager ? manager->mCurrentTrack : -1;
}

} // namespace

int ReadMusicList(const TiXmlDocument& document, Vrim::MusicInterface* music)
{
    const TiXmlElement* root = document.FirstChildElement("Music");
    if (!root || !music)
        return 0;
    int loaded = 0;
    for (const TrackEntry& entry : kTrackEntries) {
        const TiXmlElement* element = root->FirstChildElement(entry.mTag);
        const char* file = element ? element->Attribute("file") : nullptr;
        if (!file)
            continue;  // no track, or a track without a file
        // Only songs the interface accepts are counted; a failed one does not stop the rest.
        if (music->LoadSong(entry.mTrack, file))
            loaded += 1;
    }
    return loaded;
}

MusicManager::MusicManager()
{
    RegisterInstance(this);
    TiXmlDocument document;
    if (!LoadXmlDocument(document, kMusicListFile)) {
        if (Vrim::gVrimApp)
            Vrim::gVrimApp->ShowMessageBox(std::string("Couldn't open music.xml. Error returned:\n\"") +
                                               document.ErrorDesc() + "\"",
                                           "Error", 0);
        return;
    }
    ReadMusicList(document, AppMusic());
}

void MusicManager::PlayTrack(int track)
{
    // Keeps a repeated request, such as the next level of the same group of five, from restarting
    // the song.
    if (track == mCurrentTrack)
        return;
    Vrim::MusicInterface* music = AppMusic();
    if (music)
        music->FadeOutSong(mCurrentTrack, true, kTrackFadeStep);
    // Recorded even without a music interface, so the current track follows the last request
    // either way.
    mCurrentTrack = track;
    if (music)
        music->FadeInSong(track, 0, kTrackFadeStep, false);
}

void PlayMenuMusic()
{
    MusicManager::GetInstance()->PlayTrack(kMenuTrack);
}

void PlayLevelMusic(int level)
{
    // Levels 1 to 5 give track 1, 6 to 10 track 2 and 11 to 15 track 3; level 16 gives 15 / 5 % 3
    // + 1, which is track 1 again.
    MusicManager::GetInstance()->PlayTrack((level - 1) / 5 % kLevelTrackCount + 1);
}

void FadeOutMusic()
{
    // mCurrentTrack is left as it is, so FadeInMusic can bring the same song back, whereas
    // PlayTrack with that number would return early.
    if (Vrim::MusicInterface* music = AppMusic())
        music->FadeOutSong(CurrentTrack(), false, kFadeOutStep);
}

void FadeInMusic()
{
    if (Vrim::MusicInterface* music = AppMusic())
        music->FadeInSong(CurrentTrack(), -1, kTrackFadeStep, false);
}

std::string GetText(const std::string& key)
{
    return Vrim::gVrimApp ? Vrim::gVrimApp->GetStringProperty(key) : std::string();
}

Vrim::Image* GetImageById(const std::string& id)
{
    if (!Vrim::gVrimApp || !Vrim::gVrimApp->mResourceManager)
        return nullptr;
    Vrim::SharedImageHandle handle = Vrim::gVrimApp->mResourceManager->FindImage(id);
    Vrim::Image* image = handle.GetImage();
    handle.Release();
    return image;
}

Vrim::Font* GetFontById(const std::string& id)
{
    if (!Vrim::gVrimApp || !Vrim::gVrimApp->mResourceManager)
        return nullptr;
    return Vrim::gVrimApp->mResourceManager->FindFont(id);
}

void PlaySoundById(const std::string& id)
{
    Vrim::VrimAppBase* app = Vrim::gVrimApp;
    if (!app || app->mNoSoundNeeded || !app->mResourceManager)
        return;
    const int32_t sound = app->mResourceManager->FindSoundId(id);
    // A negative id means that no sound was found.
    if (sound >= 0)
        app->PlaySoundEffect(sound);
}
