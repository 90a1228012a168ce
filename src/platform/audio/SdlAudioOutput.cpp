#include <SDL.h>

#include "platform/audio/AudioCore.h"
#include "platform/audio/AudioOutput.h"

namespace plat {

namespace {

class SdlAudioOutput : public AudioDevice::Output {
public:
    explicit SdlAudioOutput(std::shared_ptr<AudioCore> core) : mCore(std::move(core)) {}

    bool Open()
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        mSubsystem = true;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(kOutputRate);
        want.format = AUDIO_S16SYS;
        want.channels = kOutputChannels;
        want.samples = 1024;
        want.callback = &SdlAudioOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        mDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (mDevice == 0) return false;
        SDL_PauseAudioDevice(mDevice, 0);
        return true;
    }

    ~SdlAudioOutput() override
    {
        if (mDevice != 0) SDL_CloseAudioDevice(mDevice);
        if (mSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

private:
    static void SDLCALL Callback(void* self, Uint8* stream, int len)
    {
        auto* out = static_cast<SdlAudioOutput*>(self);
        out->mCore->Mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / 4);
    }

    std::shared_ptr<AudioCore> mCore;
    SDL_AudioDeviceID mDevice = 0;
    bool mSubsystem = false;
};

}  // namespace

std::unique_ptr<AudioDevice::Output> OpenSdlOutput(std::shared_ptr<AudioCore> core)
{
    auto out = std::make_unique<SdlAudioOutput>(std::move(core));
    if (!out->Open()) return nullptr;
    return out;
}

}  // namespace plat
