/*
 * Turns the environment and a caller's request into a complete set of back ends. The window, audio
 * and music are settled separately, so naming one leaves the others to the environment, and the
 * presenter follows from the window.
 */
#include "platform/BackendChoice.h"

#include <cstdlib>
#include <cstring>

namespace plat {

BackendEnvironment BackendEnvironment::Current()
{
    BackendEnvironment environment;
    const char* headless = std::getenv("KELVARRA_HEADLESS");
    // The null test covers an unset variable, which strcmp must not receive. Values such as "true"
    // or "01" leave headless off.
    environment.headless = headless && std::strcmp(headless, "1") == 0;
    return environment;
}

BackendSet ChooseBackends(const BackendEnvironment& environment, const BackendRequest& request)
{
    BackendSet set;
    const AudioBackend output = environment.headless ? AudioBackend::Silent : AudioBackend::Sdl;
    if (request.window == BackendKind::Automatic) {
        set.window = environment.headless ? BackendKind::Headless : BackendKind::Sdl;
        // Only an automatic choice of SDL may fall back; a window that is already headless has
        // nothing to fall back from.
        set.headlessWithoutVideo = set.window == BackendKind::Sdl;
    } else {
        set.window = request.window;
        set.headlessWithoutVideo = false;
    }
    // Must come after the window is settled. With a headless environment and a window request of
    // Sdl, the set has an SDL window and presenter but silent audio and music.
    set.presenter = set.window == BackendKind::Sdl ? PresenterKind::Sdl : PresenterKind::Headless;
    set.audio = request.audio == AudioBackend::Automatic ? output : request.audio;
    set.music = request.music == AudioBackend::Automatic ? output : request.music;
    return set;
}

BackendSet ChooseBackends(const BackendRequest& request)
{
    return ChooseBackends(BackendEnvironment::Current(), request);
}

const char* NameOf(BackendKind kind)
{
    switch (kind) {
    case BackendKind::Sdl: return "sdl";
    case BackendKind::Headless: return "headless";
    // Automatic is listed in place of a default case, so a compiler can warn when a new kind is
    // left out.
    case BackendKind::Automatic: break;
    }
    return "automatic";
}

const char* NameOf(PresenterKind kind) { return kind == PresenterKind::Sdl ? "sdl" : "headless"; }

const char* NameOf(AudioBackend kind)
{
    switch (kind) {
    case AudioBackend::Sdl: return "sdl";
    case AudioBackend::Silent: return "silent";
    case AudioBackend::Automatic: break;
    }
    return "automatic";
}

}  // namespace plat
