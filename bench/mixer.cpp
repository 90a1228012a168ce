// The sound mixer beside SDL2's mixing of the same voices into 1024 stereo frames at 44100 Hz.
// Each voice is a mono 16-bit sound at 44100 Hz, or at 22050 Hz for the resampling cases, panned
// in five steps from left to right. SDL2's mixing neither pans nor changes rates: an SDL2 program
// converts a sound to the output's rate and channels once, when it loads it, and mixes the
// converted copy. So the peer mixes copies converted ahead (the pan applied, the rate changed by
// the mixer's own linear interpolation, so that both outputs are the same samples), while ours
// reads the mono sources and interpolates, pans and scales each voice at every mix.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchCase.h"
#include "platform/audio/AudioDevice.h"

namespace {

constexpr size_t kFrames = 1024;
constexpr uint32_t kSourceFrames = 44100;

int16_t SourceSample(uint32_t k, int voice) { return static_cast<int16_t>((k * 37 + uint32_t(voice) * 101) % 2000 - 1000); }
int32_t PanOf(int voice) { return (voice % 5 - 2) * 1000; }

struct Voices {
    std::unique_ptr<plat::AudioDevice> device = plat::AudioDevice::Create(plat::AudioBackend::Silent);
    std::vector<std::unique_ptr<plat::SoundBuffer>> buffers;

    Voices(int count, uint32_t rate)
    {
        const plat::WaveFormat f{1, 1, rate, rate * 2, 2, 16};
        for (int i = 0; i < count; ++i) {
            plat::BufferDesc d;
            d.flags = plat::kBufferCtrlVolume | plat::kBufferCtrlPan | plat::kBufferCtrlFrequency;
            d.bufferBytes = kSourceFrames * 2;
            d.format = &f;
            std::unique_ptr<plat::SoundBuffer> b;
            void* p = nullptr;
            uint32_t n = 0;
            if (plat::AudioFailed(device->CreateSoundBuffer(d, b)) ||
                plat::AudioFailed(b->Lock(0, d.bufferBytes, &p, &n, nullptr, nullptr)))
                std::abort();  // a silent device refuses neither; the bench would measure nothing
            auto* s = static_cast<int16_t*>(p);
            for (uint32_t k = 0; k < n / 2; ++k)
                s[k] = SourceSample(k, i);
            b->Unlock(p, n, nullptr, 0);
            b->SetVolume(0);  // full volume: the mixer scales by it all the same
            b->SetPan(PanOf(i));
            b->Play(plat::kPlayLooping);
            buffers.push_back(std::move(b));
        }
    }
};

// SDL2's mixing of as many voices, each converted ahead to 44100 Hz stereo with its pan.
struct SdlVoices {
    std::vector<std::vector<int16_t>> copies;
    SdlVoices(int count, uint32_t rate) : copies(size_t(count), std::vector<int16_t>(kFrames * 2))
    {
        const uint64_t step = (uint64_t(rate) << 32) / plat::kOutputRate;
        for (int i = 0; i < count; ++i) {
            uint32_t left, right;
            plat::GainsForPan(PanOf(i), &left, &right);
            uint64_t position = 0;
            for (size_t k = 0; k < kFrames; ++k, position += step) {
                const uint32_t idx = uint32_t(position >> 32);
                const int64_t frac = int64_t((position >> 16) & 0xFFFF);
                const int32_t a = SourceSample(idx, i), b = SourceSample((idx + 1) % kSourceFrames, i);
                const int64_t v = a + (((b - a) * frac) >> 16);
                copies[size_t(i)][k * 2] = static_cast<int16_t>((v * left) >> 16);
                copies[size_t(i)][k * 2 + 1] = static_cast<int16_t>((v * right) >> 16);
            }
        }
    }
    void Mix(std::vector<int16_t>& out) const
    {
        std::memset(out.data(), 0, out.size() * 2);
        for (const auto& c : copies)
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(c.data()),
                               AUDIO_S16SYS, static_cast<Uint32>(kFrames * 4), SDL_MIX_MAXVOLUME);
    }
};

int LargestDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

}  // namespace

int main()
{
    std::printf("Sound mixing of 1024 frames: ours (the mixer) against SDL_MixAudioFormat of copies converted "
                "ahead\n");
    // The widest loops the processor has, then (named -sse2) the SSE2 ones every x86-64 one has.
    const int widest = plat::MixerSimdLevel();
    for (const int level : {widest, 1}) {
        if (level == 1 && widest <= 1)
            continue;
        plat::SetMixerSimdLevel(level);
        const std::string width = level == widest ? "" : "-sse2";
        for (uint32_t rate : {44100u, 22050u})
            for (int count : {1, 16, 32}) {
                const std::string name = std::string(rate == 44100 ? "mix" : "mix-resampling") + width + "/" +
                                         std::to_string(count) + "-voices";
                Voices ours(count, rate);
                SdlVoices sdl(count, rate);
                std::vector<int16_t> a(kFrames * 2), b(kFrames * 2);
                ours.device->Mix(a.data(), kFrames);  // the first 1024 frames, as the copies hold
                sdl.Mix(b);
                const int difference = LargestDifference(a, b);
                std::printf("check %s vs SDL2: largest sample difference %d, tolerated 0 (the same frames, gains "
                            "and sums; no sum reaches the clamp)%s\n",
                            name.c_str(), difference, difference > 0 ? " -- OUTPUTS DISAGREE" : "");
                bench::Case(name, [&] { ours.device->Mix(a.data(), kFrames); }, "SDL2", [&] { sdl.Mix(b); });
            }
    }
    plat::SetMixerSimdLevel(widest);
    return 0;
}
