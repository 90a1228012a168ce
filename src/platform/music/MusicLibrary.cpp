/*
 * Hands out libraries as in-memory tables of named entry points instead of loading a binary. A
 * load reduces the file name to a key, looks for an override in gServed under gLock, and only then
 * falls back to the two built-in export lists. Each handle owns a copy of its list, so later
 * changes to the overrides don't reach handles already given out. The functions at the end turn
 * linear gain and balance into mixer units and read whole files.
 */
#include "platform/music/MusicLibrary.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>

#include "platform/music/BassStandIn.h"
#include "platform/music/FmodStandIn.h"

namespace plat {

struct MusicLibrary {
    std::vector<LibraryExport> exports;
};

namespace {

struct Served {
    bool missing = false;
    std::vector<LibraryExport> exports;
};

std::mutex gLock;
std::map<std::string, Served> gServed;
std::atomic<AudioBackend> gBackend{AudioBackend::Automatic};

// Both separators count, so ".\BASS.DLL" and "music/bass.dll" share the key "bass.dll".
std::string KeyOf(std::string_view fileName)
{
    const size_t slash = fileName.find_last_of("\\/");
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    std::string key(fileName);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

}  // namespace

MusicLibrary* LoadMusicLibrary(std::string_view fileName)
{
    const std::string key = KeyOf(fileName);
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gServed.find(key);
        if (it != gServed.end()) {
            // A missing entry hides the built-in library too, so it has to stay in the map until
            // it is restored.
            if (it->second.missing) return nullptr;
            return new MusicLibrary{it->second.exports};
        }
    }
    if (key == "bass.dll") return new MusicLibrary{BassExports()};
    if (key == "fmod.dll") return new MusicLibrary{FmodExports()};
    return nullptr;
}

void* MusicLibraryEntry(MusicLibrary* library, std::string_view name)
{
    if (!library) return nullptr;
    for (const LibraryExport& e : library->exports)
        if (e.name == name) return e.entry;
    return nullptr;
}

void FreeMusicLibrary(MusicLibrary* library) { delete library; }

void ServeMusicLibrary(std::string_view fileName, std::vector<LibraryExport> exports)
{
    std::lock_guard<std::mutex> guard(gLock);
    gServed[KeyOf(fileName)] = Served{false, std::move(exports)};
}

void ServeNoLibrary(std::string_view fileName)
{
    std::lock_guard<std::mutex> guard(gLock);
    gServed[KeyOf(fileName)] = Served{true, {}};
}

void RestoreMusicLibrary(std::string_view fileName)
{
    std::lock_guard<std::mutex> guard(gLock);
    gServed.erase(KeyOf(fileName));
}

void SetMusicAudioBackend(AudioBackend backend) { gBackend.store(backend); }
AudioBackend MusicAudioBackend()
{
    BackendRequest request;
    request.music = gBackend.load();
    return ChooseBackends(request).music;
}

}  // namespace plat

#include <cmath>
#include <fstream>

#include "platform/music/StandInCommon.h"

namespace plat {

int32_t VolumeForGain(double gain)
{
    // Written as a negation so that NaN also ends up at the minimum.
    if (!(gain > 0.0)) return kVolumeMin;
    if (gain >= 1.0) return kVolumeMax;
    // A gain of 0.5 gives 2000 * -0.301, rounded to -602; the max holds very small gains at the
    // floor.
    return std::max<int32_t>(kVolumeMin, static_cast<int32_t>(std::lround(2000.0 * std::log10(gain))));
}

int32_t PanForBalance(double balance)
{
    // A balance of 0.5 leaves the far side a gain of 0.5, so the pan is 602, and -0.5 gives -602.
    const double far = 1.0 - std::min(std::fabs(balance), 1.0);
    const int32_t attenuation = -VolumeForGain(far);
    return balance < 0 ? -attenuation : attenuation;
}

bool ReadWholeFile(const std::string& name, std::vector<uint8_t>& bytes)
{
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace plat
