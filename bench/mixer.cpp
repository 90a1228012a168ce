// The sound mixer beside SDL2's own mixing of the same number of voices, with memcpy of the same
// output as the memory bound. SDL mixes pre-converted stereo at the output rate; the mixer reads
// mono sources and applies volume and pan, and in the second run resamples as well.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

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

void Mixer(benchmark::State& state, uint32_t rate)
{
    Voices v(static_cast<int>(state.range(0)), rate);
    std::vector<int16_t> out(kFrames * 2);
    for (auto _ : state) {
        v.device->Mix(out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_Mixer(benchmark::State& state) { Mixer(state, 44100); }
void BM_MixerResampling(benchmark::State& state) { Mixer(state, 22050); }

void BM_SdlMix(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<std::vector<int16_t>> sources(count, std::vector<int16_t>(kFrames * 2));
    for (int i = 0; i < count; ++i)
        for (size_t k = 0; k < kFrames * 2; ++k) sources[i][k] = static_cast<int16_t>((k * 37 + i * 101) % 2000 - 1000);
    std::vector<int16_t> out(kFrames * 2);
    for (auto _ : state) {
        std::memset(out.data(), 0, out.size() * 2);
        for (auto& s : sources)
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(s.data()),
                               AUDIO_S16SYS, static_cast<Uint32>(kFrames * 4), SDL_MIX_MAXVOLUME * 7 / 10);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_Memcpy(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<int16_t> src(kFrames * 2, 1), out(kFrames * 2);
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) std::memcpy(out.data(), src.data(), out.size() * 2);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_Mixer)->Arg(1)->Arg(16)->Arg(32);
BENCHMARK(BM_MixerResampling)->Arg(1)->Arg(16)->Arg(32);
BENCHMARK(BM_SdlMix)->Arg(1)->Arg(16)->Arg(32);
BENCHMARK(BM_Memcpy)->Arg(1)->Arg(16)->Arg(32);

// Prints each run's time as a ratio to SDL's mixing of the same number of voices.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) mTimes[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nTime relative to SDL_MixAudioFormat of as many voices:\n");
        for (const char* name : {"BM_Mixer", "BM_MixerResampling", "BM_Memcpy"})
            for (int n : {1, 16, 32}) {
                const std::string key = std::string(name) + "/" + std::to_string(n);
                const std::string peer = "BM_SdlMix/" + std::to_string(n);
                if (mTimes.count(key) && mTimes.count(peer) && mTimes[peer] > 0)
                    std::printf("  %-24s %6.2f\n", key.c_str(), mTimes[key] / mTimes[peer]);
            }
    }

private:
    std::map<std::string, double> mTimes;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
