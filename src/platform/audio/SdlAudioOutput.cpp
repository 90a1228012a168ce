/*
 * Plays the mixer's output by letting SDL pull it. OpenSdlOutput builds the object, Open starts
 * the audio subsystem and then the device, and from then on SDL calls Callback, which has the
 * shared AudioCore fill the buffer it was handed. SDL holds the object's raw address, so the
 * object must stay in place until its destructor has closed the device.
 */
#include <SDL.h>

#include "platform/audio/AudioCore.h"
#include "platform/audio/AudioOutput.h"
#include "platform/sdl/SdlHandles.h"

namespace plat {

namespace {

class SdlAudioOutput : public AudioDevice::Output {
public:
    explicit SdlAudioOutput(std::shared_ptr<AudioCore> core) : mCore(std::move(core)) {}

    bool Open(std::string& error)
    {
        mSubsystem = SdlSubsystem::Start(SDL_INIT_AUDIO, error);
        if (!mSubsystem) return false;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(kOutputRate);
        want.format = AUDIO_S16SYS;
        want.channels = kOutputChannels;
        want.samples = 1024;
        want.callback = &SdlAudioOutput::Callback;
        want.userdata = this;
        // No changes allowed: SDL converts to whatever the system takes, and the callback is
        // asked for the mixer's own format.
        SDL_AudioSpec have{};
        mDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (mDevice == 0) {
            error = SDL_GetError();
            return false;
        }
        const char* driver = SDL_GetCurrentAudioDriver();
        mInfo.backend = AudioBackend::Sdl;
        mInfo.driver = driver ? driver : "";
        mInfo.rate = static_cast<uint32_t>(have.freq);
        mInfo.channels = have.channels;
        mInfo.bits = SDL_AUDIO_BITSIZE(have.format);
        mInfo.bufferFrames = have.samples;
        // A newly opened SDL device is paused, so the callback cannot run before this call, by
        // which time mInfo is complete.
        SDL_PauseAudioDevice(mDevice, 0);
        return true;
    }

    // The device closes (its callback finished) before the subsystem stops.
    ~SdlAudioOutput() override
    {
        if (mDevice != 0) SDL_CloseAudioDevice(mDevice);
    }

    AudioOutputInfo Obtained() const override { return mInfo; }

private:
    static void SDLCALL Callback(void* self, Uint8* stream, int len)
    {
        auto* out = static_cast<SdlAudioOutput*>(self);
        // SDL counts bytes, while Mix is given frames of two 16-bit samples: a request of 4096
        // bytes becomes 1024 frames.
        out->mCore->Mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / 4);
    }

    std::shared_ptr<AudioCore> mCore;
    SdlSubsystem mSubsystem;
    SDL_AudioDeviceID mDevice = 0;
    AudioOutputInfo mInfo;
};

}  // namespace

std::unique_ptr<AudioDevice::Output> OpenSdlOutput(std::shared_ptr<AudioCore> core, std::string& error)
{
    auto out = std::make_unique<SdlAudioOutput>(std::move(core));
    // A failed Open leaves mDevice at 0, so destroying the object here closes no device.
    if (!out->Open(error)) return nullptr;
    return out;
}

}  // namespace plat
