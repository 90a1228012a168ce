// The sound mixer beside SDL2's own mixing of the same number of voices, with memcpy of the same
// output as the memory bound. SDL mixes pre-converted stereo at the output rate; the mixer reads
// mono sources and applies volume and pan, and in the second run resamples as well.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BenchCase.h"
#include "platform/audio/AudioDevice.h"

namespace {

constexpr size_t kFrames = 1024;

struct Voices {
    std::unique_ptr<plat::AudioDevice> device = plat::AudioDevice::Create(plat::AudioBackend::Silent);
    std::vector<std::unique_ptr<plat::SoundBuffer>> buffers;

    Voices(int count, uint32_t rate)
    {
        const plat::WaveFormat f{1, 1, rate, rate * 2, 2, 16};
        for (int i = 0; i < count; ++i) {
            plat::BufferDesc d;
            d.flags = plat::kBufferCtrlVolume | plat::kBufferCtrlPan | plat::kBufferCtrlFrequency;
            d.bufferBytes = 44100 * 2;
            d.format = &f;
            std::unique_ptr<plat::SoundBuffer> b;
            device->CreateSoundBuffer(d, b);
            void* p;
            uint32_t n;
            b->Lock(0, d.bufferBytes, &p, &n, nullptr, nullptr);
            auto* s = static_cast<int16_t*>(p);
            for (uint32_t k = 0; k < n / 2; ++k) s[k] = static_cast<int16_t>((k * 37 + i * 101) % 2000 - 1000);
            b->Unlock(p, n, nullptr, 0);
            b->SetVolume(-300);
            b->SetPan((i % 5 - 2) * 1000);
            b->Play(plat::kPlayLooping);
            buffers.push_back(std::move(b));
        }
    }
};

// SDL's mixing of as many voices, converted ahead to the output's format.
struct SdlVoices {
    std::vector<std::vector<int16_t>> sources;
    explicit SdlVoices(int count) : sources(size_t(count), std::vector<int16_t>(kFrames * 2))
    {
        for (int i = 0; i < count; ++i)
            for (size_t k = 0; k < kFrames * 2; ++k)
                sources[size_t(i)][k] = static_cast<int16_t>((k / 2 * 37 + size_t(i) * 101) % 2000 - 1000);
    }
    void Mix(std::vector<int16_t>& out) const
    {
        std::memset(out.data(), 0, out.size() * 2);
        for (const auto& s : sources)
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(s.data()),
                               AUDIO_S16SYS, static_cast<Uint32>(kFrames * 4), SDL_MIX_MAXVOLUME * 7 / 10);
    }
};

double Rms(const std::vector<int16_t>& v)
{
    double sum = 0;
    for (int16_t s : v)
        sum += double(s) * double(s);
    return std::sqrt(sum / double(v.size()));
}

}  // namespace

int main()
{
    std::printf("Sound mixing of 1024 frames: ours (the mixer) against SDL_MixAudioFormat and memcpy\n");
    for (uint32_t rate : {44100u, 22050u})
        for (int count : {1, 16, 32}) {
            const std::string name = std::string(rate == 44100 ? "mix" : "mix-resampling") + "/" +
                                     std::to_string(count) + "-voices";
            Voices ours(count, rate);
            SdlVoices sdl(count);
            std::vector<int16_t> a(kFrames * 2), b(kFrames * 2);
            ours.device->Mix(a.data(), kFrames);
            sdl.Mix(b);
            const double ra = Rms(a), rb = Rms(b), off = rb > 0 ? std::fabs(ra - rb) / rb : 1.0;
            std::printf("check %s vs SDL2: level %.0f against %.0f, off by %.0f%%, tolerated 35%% (the mixer "
                        "pans each voice and clips, SDL mixes both channels alike)%s\n",
                        name.c_str(), ra, rb, off * 100, off > 0.35 ? " -- OUTPUTS DISAGREE" : "");
            bench::Case(name, [&] { ours.device->Mix(a.data(), kFrames); }, "SDL2", [&] { sdl.Mix(b); });
            if (rate == 44100) {
                std::vector<int16_t> src(kFrames * 2, 1), out(kFrames * 2);
                bench::Case(name, [&] { ours.device->Mix(a.data(), kFrames); }, "memcpy", [&] {
                    for (int i = 0; i < count; ++i)
                        std::memcpy(out.data(), src.data(), out.size() * 2);
                });
            }
        }
    return 0;
}
