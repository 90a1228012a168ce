#pragma once
// Where the mixed samples go. The silent output is no object at all: its samples are pulled with
// AudioDevice::Mix. An output back end only has to call AudioCore::Mix for every block it needs.

#include <memory>
#include <string>

#include "platform/audio/AudioDevice.h"

namespace plat {

class AudioCore;

class AudioDevice::Output {
public:
    virtual ~Output() = default;
    // What the system gave; an output takes the mixer's format (AudioCore::Mix writes 44100 Hz
    // stereo signed 16-bit) and converts if the system's differs.
    virtual AudioOutputInfo Obtained() const = 0;
};

// SDL2 audio; null on failure, with SDL's reason in error.
[[nodiscard]] std::unique_ptr<AudioDevice::Output> OpenSdlOutput(std::shared_ptr<AudioCore> core, std::string& error);

}  // namespace plat
