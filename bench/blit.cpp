// Software blits of MemoryImage side by side with SDL2's software blitter, pixman and memcpy,
// on 800 x 600 and 64 x 64 blits into an 800 x 600 screen. Prints each time as a ratio to the peers.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "graphics/MemoryImage.h"

#ifdef KELVARRA_HAVE_PIXMAN
#include <pixman.h>
#endif

using namespace Vrim;

namespace {

const int kScreenW = 800, kScreenH = 600;

enum class Op { Opaque, Alpha, Additive, Tinted, Stretched };
const char* OpName(Op op)
{
    switch (op) {
    case Op::Opaque: return "opaque";
    case Op::Alpha: return "alpha";
    case Op::Additive: return "additive";
    case Op::Tinted: return "tinted";
    case Op::Stretched: return "stretched";
    }
    return "";
}

const Color kTint(200, 150, 100, 180);

// Sprite-like pixels: opaque, transparent and partial runs.
std::vector<uint32_t> MakeSource(int w, int h, bool opaque)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> any(0, 0xFFFFFFFF);
    std::uniform_int_distribution<int> kind(0, 3), len(1, 40);
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    size_t i = 0;
    while (i < px.size()) {
        int k = kind(rng), n = len(rng);
        for (int j = 0; j < n && i < px.size(); ++j, ++i) {
            uint32_t v = any(rng);
            px[i] = opaque || k == 0 ? v | 0xFF000000 : k == 1 ? v & 0xFFFFFF : v;
        }
    }
    return px;
}

struct Setup {
    int w, h;       // source size
    int dw, dh;     // destination rectangle size
    bool opaque;
};

Setup SetupFor(Op op, int size)
{
    int w = size == 800 ? 800 : 64, h = size == 800 ? 600 : 64;
    if (op == Op::Stretched)
        return {w / 2, h / 2, w, h, false};
    return {w, h, w, h, op == Op::Opaque};
}

void BM_Vrim(benchmark::State& state, Op op, int size)
{
    Setup s = SetupFor(op, size);
    std::vector<uint32_t> src = MakeSource(s.w, s.h, s.opaque);
    MemoryImage source(nullptr), screen(nullptr);
    source.SetPixels(src.data(), s.w, s.h, true);
    std::vector<uint32_t> bg(size_t(kScreenW) * kScreenH, 0xFF336699);
    screen.SetPixels(bg.data(), kScreenW, kScreenH, true);
    Rect all(0, 0, s.w, s.h);
    for (auto _ : state) {
        switch (op) {
        case Op::Opaque:
        case Op::Alpha: screen.Blt(&source, 0, 0, all, Color::White, DrawMode::Normal); break;
        case Op::Additive: screen.Blt(&source, 0, 0, all, Color::White, DrawMode::Additive); break;
        case Op::Tinted: screen.Blt(&source, 0, 0, all, kTint, DrawMode::Normal); break;
        case Op::Stretched:
            screen.StretchBlt(&source, Rect(0, 0, s.dw, s.dh), all,
                              Rect(0, 0, kScreenW, kScreenH), Color::White, DrawMode::Normal,
                              true);
            break;
        }
        benchmark::DoNotOptimize(screen.mBits);
        benchmark::ClobberMemory();
    }
}

void BM_Sdl(benchmark::State& state, Op op, int size)
{
    Setup s = SetupFor(op, size);
    std::vector<uint32_t> src = MakeSource(s.w, s.h, s.opaque);
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(src.data(), s.w, s.h, 32, s.w * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, kScreenW, kScreenH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(screen, nullptr, 0xFF336699);
    SDL_BlendMode mode = op == Op::Opaque ? SDL_BLENDMODE_NONE
                         : op == Op::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
    SDL_SetSurfaceBlendMode(source, mode);
    if (op == Op::Tinted) {
        SDL_SetSurfaceColorMod(source, Uint8(kTint.mRed), Uint8(kTint.mGreen), Uint8(kTint.mBlue));
        SDL_SetSurfaceAlphaMod(source, Uint8(kTint.mAlpha));
    }
    SDL_Rect from{0, 0, s.w, s.h};
    for (auto _ : state) {
        SDL_Rect to{0, 0, s.dw, s.dh};
        if (op == Op::Stretched)
            SDL_BlitScaled(source, &from, screen, &to);
        else
            SDL_BlitSurface(source, &from, screen, &to);
        benchmark::DoNotOptimize(screen->pixels);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(source);
    SDL_FreeSurface(screen);
}

#ifdef KELVARRA_HAVE_PIXMAN
void BM_Pixman(benchmark::State& state, Op op, int size)
{
    Setup s = SetupFor(op, size);
    std::vector<uint32_t> src = MakeSource(s.w, s.h, s.opaque);
    for (uint32_t& p : src) { // pixman works on premultiplied pixels
        uint32_t a = p >> 24;
        uint32_t r = ((p >> 16) & 255) * a / 255, g = ((p >> 8) & 255) * a / 255, b = (p & 255) * a / 255;
        p = a << 24 | r << 16 | g << 8 | b;
    }
    std::vector<uint32_t> dst(size_t(kScreenW) * kScreenH, 0xFF336699);
    pixman_image_t* source =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, s.w, s.h, src.data(), s.w * 4);
    pixman_image_t* screen =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kScreenW, kScreenH, dst.data(), kScreenW * 4);
    pixman_image_t* mask = nullptr;
    if (op == Op::Tinted) {
        auto c16 = [](int c, int a) { return uint16_t(c * a / 255 * 257); };
        pixman_color_t tint{c16(kTint.mRed, kTint.mAlpha), c16(kTint.mGreen, kTint.mAlpha),
                            c16(kTint.mBlue, kTint.mAlpha), uint16_t(kTint.mAlpha * 257)};
        mask = pixman_image_create_solid_fill(&tint);
        pixman_image_set_component_alpha(mask, true);
    }
    if (op == Op::Stretched) {
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(double(s.w) / s.dw),
                                    pixman_double_to_fixed(double(s.h) / s.dh));
        pixman_image_set_transform(source, &t);
        pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    pixman_op_t pop = op == Op::Opaque ? PIXMAN_OP_SRC : op == Op::Additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
    for (auto _ : state) {
        pixman_image_composite32(pop, source, mask, screen, 0, 0, 0, 0, 0, 0, s.dw, s.dh);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    if (mask)
        pixman_image_unref(mask);
    pixman_image_unref(source);
    pixman_image_unref(screen);
}
#endif

// The bytes a blit of that size must at least move.
void BM_Memcpy(benchmark::State& state, Op op, int size)
{
    Setup s = SetupFor(op, size);
    std::vector<uint32_t> src(size_t(s.dw) * s.dh, 0xFF00FF00);
    std::vector<uint32_t> dst(size_t(kScreenW) * kScreenH);
    for (auto _ : state) {
        for (int y = 0; y < s.dh; ++y)
            std::memcpy(&dst[size_t(y) * kScreenW], &src[size_t(y) * s.dw], size_t(s.dw) * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}

// Keeps each run's time per iteration, to print ratios after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                mTimes[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const
    {
        std::printf("\nTime of the framework's blit as a ratio to each peer's (below 1: faster)\n");
        std::printf("%-22s %10s %10s %10s\n", "blit", "SDL2", "pixman", "memcpy");
        for (Op op : {Op::Opaque, Op::Alpha, Op::Additive, Op::Tinted, Op::Stretched})
            for (int size : {800, 64}) {
                std::string key = std::string(OpName(op)) + (size == 800 ? "/800x600" : "/64x64");
                auto ratio = [&](const char* peer) -> std::string {
                    auto own = mTimes.find(key + "/vrim");
                    auto other = mTimes.find(key + "/" + peer);
                    if (own == mTimes.end() || other == mTimes.end() || other->second <= 0)
                        return "-";
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "%.2f", own->second / other->second);
                    return buf;
                };
                std::printf("%-22s %10s %10s %10s\n", key.c_str(), ratio("sdl").c_str(),
                            ratio("pixman").c_str(), ratio("memcpy").c_str());
            }
    }

private:
    std::map<std::string, double> mTimes;
};

} // namespace

int main(int argc, char** argv)
{
    for (Op op : {Op::Opaque, Op::Alpha, Op::Additive, Op::Tinted, Op::Stretched})
        for (int size : {800, 64}) {
            std::string key = std::string(OpName(op)) + (size == 800 ? "/800x600" : "/64x64");
            benchmark::RegisterBenchmark((key + "/vrim").c_str(), BM_Vrim, op, size);
            benchmark::RegisterBenchmark((key + "/sdl").c_str(), BM_Sdl, op, size);
#ifdef KELVARRA_HAVE_PIXMAN
            benchmark::RegisterBenchmark((key + "/pixman").c_str(), BM_Pixman, op, size);
#endif
            benchmark::RegisterBenchmark((key + "/memcpy").c_str(), BM_Memcpy, op, size);
        }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
