#pragma once
// Where the mixed samples go. The silent output is no object at all: its samples are pulled with
// AudioDevice::Mix. An output back end only has to call AudioCore::Mix for every block it needs.

#include <memory>

#include "platform/audio/AudioDevice.h"

namespace plat {

class AudioCore;

class AudioDevice::Output {
public:
    virtual ~Output() = default;
};

// SDL2 audio at 44100 Hz, stereo, signed 16-bit; null when no device opens.
std::unique_ptr<AudioDevice::Output> OpenSdlOutput(std::shared_ptr<AudioCore> core);

}  // namespace plat
