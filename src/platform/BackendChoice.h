#pragma once
// Which back end serves each service of this layer, decided in one place: the window back end
// (CreateBackend), the audio device (AudioDevice::Create) and the music libraries' output take
// their Automatic choice from ChooseBackends, and nothing else reads the environment for it.

namespace plat {

// Windows, the desktop, message boxes and the clipboard.
enum class BackendKind { Automatic, Sdl, Headless };
// Where a window's frames go: an SDL renderer, or a copy kept in memory for tests to read.
enum class PresenterKind { Sdl, Headless };
// The audio device's output: SDL2 audio, or silent (its samples pulled with AudioDevice::Mix).
enum class AudioBackend { Automatic, Sdl, Silent };

// What the choice reads of the process's environment.
struct BackendEnvironment {
    bool headless = false;  // KELVARRA_HEADLESS=1 (only "1" counts)

    [[nodiscard]] static BackendEnvironment Current();
};

// What a caller asks for by name; Automatic leaves the service to the environment.
struct BackendRequest {
    BackendKind window = BackendKind::Automatic;
    AudioBackend audio = AudioBackend::Automatic;
    AudioBackend music = AudioBackend::Automatic;  // the music libraries' output (SetMusicAudioBackend)
};

// The chosen set; no member is Automatic.
struct BackendSet {
    BackendKind window = BackendKind::Sdl;
    // The SDL video may fail to start (no display): the window back end is then headless. Never
    // so for a back end asked for by name.
    bool headlessWithoutVideo = true;
    // Follows the window: an SDL window gets an SDL presenter (a headless one when it has no
    // renderer), a headless window a headless one.
    PresenterKind presenter = PresenterKind::Sdl;
    AudioBackend audio = AudioBackend::Sdl;
    AudioBackend music = AudioBackend::Sdl;

    bool operator==(const BackendSet&) const = default;
};

// Requests by name win; otherwise the headless environment gets the headless window back end and
// the silent outputs, any other the SDL ones.
[[nodiscard]] BackendSet ChooseBackends(const BackendEnvironment& environment, const BackendRequest& request = {});
// The same over BackendEnvironment::Current().
[[nodiscard]] BackendSet ChooseBackends(const BackendRequest& request = {});

// "automatic", "sdl", "headless", "silent": for logs and test names.
const char* NameOf(BackendKind kind);
const char* NameOf(PresenterKind kind);
const char* NameOf(AudioBackend kind);

}  // namespace plat
