#pragma once
// Music libraries loaded at run time, shaped as the music code expects of them: a library is opened
// by its file name and its entry points are taken by name. The built-in libraries are the stand-ins
// of this folder; a test may serve a library of its own under a name instead.

#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioDevice.h"

namespace plat {

struct LibraryExport {
    std::string name;
    void* entry;
};

struct MusicLibrary;

// Null when no library of that file name exists. The folder part (".\") and case are ignored.
[[nodiscard]] MusicLibrary* LoadMusicLibrary(std::string_view fileName);
// Null when the library has no such entry point.
[[nodiscard]] void* MusicLibraryEntry(MusicLibrary* library, std::string_view name);
void FreeMusicLibrary(MusicLibrary* library);

// Tests: the library of that file name serves exactly these entry points (an empty list still
// loads; ServeNoLibrary makes loading fail). RestoreMusicLibrary brings the built-in one back.
void ServeMusicLibrary(std::string_view fileName, std::vector<LibraryExport> exports);
void ServeNoLibrary(std::string_view fileName);
void RestoreMusicLibrary(std::string_view fileName);

// The output the stand-ins open when they start: the one set here (tests), or as ChooseBackends
// says when Automatic (the default).
void SetMusicAudioBackend(AudioBackend backend);
[[nodiscard]] AudioBackend MusicAudioBackend();

}  // namespace plat
