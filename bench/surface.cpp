// The display image's 32-bit surface fill and blit loops side by side with SDL2's software
// blitter and renderer on the same surface memory, for 800 x 600 and 64 x 64 areas. Prints each
// time as a ratio to SDL's.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/VrimAppBase.h"
#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "platform/ddraw/DirectDraw.h"

using namespace Vrim;

namespace {

enum class Op { FillOpaque, FillAlpha, BlitOpaque, BlitAlpha, BlitAdditive, BlitTinted };
const Op kOps[] = {Op::FillOpaque, Op::FillAlpha, Op::BlitOpaque, Op::BlitAlpha, Op::BlitAdditive,
                   Op::BlitTinted};

const char* OpName(Op op)
{
    switch (op) {
    case Op::FillOpaque: return "fill-opaque";
    case Op::FillAlpha: return "fill-alpha";
    case Op::BlitOpaque: return "blit-opaque";
    case Op::BlitAlpha: return "blit-alpha";
    case Op::BlitAdditive: return "blit-additive";
    case Op::BlitTinted: return "blit-tinted";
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
        const int k = kind(rng), n = len(rng);
        for (int j = 0; j < n && i < px.size(); ++j, ++i) {
            const uint32_t v = any(rng);
            px[i] = opaque || k == 0 ? v | 0xFF000000 : k == 1 ? v & 0xFFFFFF : v;
        }
    }
    return px;
}

// One display on the emulated adapter with an 800 x 600 opaque surface image as the target.
struct Scene {
    Scene()
    {
        setenv("KELVARRA_HEADLESS", "1", 1);
        plat::DDrawAdapter::Config().desktopWidth = 1024;
        plat::DDrawAdapter::Config().desktopHeight = 768;
        app = std::make_unique<VrimAppBase>();
        app->mWidth = 800;
        app->mHeight = 600;
        app->mColorDepth = 32;
        app->mDDInterface = new DDInterface(app.get());
        app->mDDInterface->Init(nullptr, true);
        target = std::make_unique<DDImage>(app->mDDInterface);
        std::vector<uint32_t> black(800 * 600, 0xFF000000u);
        target->SetPixels(black.data(), 800, 600, true);
        target->CreateSurfaceFromPixels();
        target->DropMemoryCopies();
        plat::DirectDrawSurface* s = target->mSurface;
        sdlTarget = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(s->Pixels()), 800, 600, 32,
                                                       s->Pitch(), SDL_PIXELFORMAT_RGB888);
        renderer = SDL_CreateSoftwareRenderer(sdlTarget);
    }
    ~Scene()
    {
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(sdlTarget);
        target.reset();
        app.reset();
    }

    // The source of a size, as a memory image and as an SDL surface over the same pixels.
    struct Source {
        std::vector<uint32_t> pixels;
        std::unique_ptr<MemoryImage> image;
        SDL_Surface* sdl = nullptr;
    };
    Source& SourceFor(int size, bool opaque)
    {
        const int key = size * 2 + (opaque ? 1 : 0);
        Source& s = sources[key];
        if (!s.image) {
            const int w = size, h = size == 800 ? 600 : size;
            s.pixels = MakeSource(w, h, opaque);
            s.image = std::make_unique<MemoryImage>();
            s.image->SetPixels(s.pixels.data(), w, h, true);
            s.sdl = SDL_CreateRGBSurfaceWithFormatFrom(s.pixels.data(), w, h, 32, w * 4,
                                                       SDL_PIXELFORMAT_ARGB8888);
        }
        return s;
    }

    std::unique_ptr<VrimAppBase> app;
    std::unique_ptr<DDImage> target;
    SDL_Surface* sdlTarget = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::map<int, Source> sources;
};

Scene& TheScene()
{
    static Scene* scene = new Scene;
    return *scene;
}

Rect AreaOf(int size) { return size == 800 ? Rect(0, 0, 800, 600) : Rect(100, 100, 64, 64); }

void BM_Vrim(benchmark::State& state, Op op, int size)
{
    Scene& scene = TheScene();
    DDImage& t = *scene.target;
    const Rect area = AreaOf(size);
    const bool opaque = op == Op::BlitOpaque;
    MemoryImage* src = op >= Op::BlitOpaque ? scene.SourceFor(size, opaque).image.get() : nullptr;
    const Rect srcRect(0, 0, area.mWidth, area.mHeight);
    for (auto _ : state) {
        switch (op) {
        case Op::FillOpaque: t.SurfaceFillRectNormal(area, Color(10, 200, 30)); break;
        case Op::FillAlpha: t.SurfaceFillRectNormal(area, Color(10, 200, 30, 128)); break;
        case Op::BlitOpaque:
        case Op::BlitAlpha: t.SurfaceBltNormal(src, area.mX, area.mY, srcRect, Color::White); break;
        case Op::BlitAdditive:
            t.SurfaceBltAdditive(src, area.mX, area.mY, srcRect, Color::White);
            break;
        case Op::BlitTinted: t.SurfaceBltNormal(src, area.mX, area.mY, srcRect, kTint); break;
        }
        benchmark::ClobberMemory();
    }
}

void BM_Sdl(benchmark::State& state, Op op, int size)
{
    Scene& scene = TheScene();
    const Rect area = AreaOf(size);
    SDL_Rect to{area.mX, area.mY, area.mWidth, area.mHeight};
    const bool opaque = op == Op::BlitOpaque;
    SDL_Surface* src = op >= Op::BlitOpaque ? scene.SourceFor(size, opaque).sdl : nullptr;
    if (src) {
        SDL_SetSurfaceBlendMode(src, op == Op::BlitOpaque    ? SDL_BLENDMODE_NONE
                                     : op == Op::BlitAdditive ? SDL_BLENDMODE_ADD
                                                              : SDL_BLENDMODE_BLEND);
        const bool tinted = op == Op::BlitTinted;
        SDL_SetSurfaceColorMod(src, tinted ? 200 : 255, tinted ? 150 : 255, tinted ? 100 : 255);
        SDL_SetSurfaceAlphaMod(src, tinted ? 180 : 255);
    }
    SDL_SetRenderDrawBlendMode(scene.renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(scene.renderer, 10, 200, 30, 128);
    const uint32_t opaqueColour = SDL_MapRGB(scene.sdlTarget->format, 10, 200, 30);
    for (auto _ : state) {
        switch (op) {
        case Op::FillOpaque: SDL_FillRect(scene.sdlTarget, &to, opaqueColour); break;
        case Op::FillAlpha:
            SDL_RenderFillRect(scene.renderer, &to);
            SDL_RenderFlush(scene.renderer);
            break;
        default: {
            SDL_Rect dst = to;
            SDL_BlitSurface(src, nullptr, scene.sdlTarget, &dst);
        }
        }
        benchmark::ClobberMemory();
    }
}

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
        std::printf("\nTime of the surface loop as a ratio to SDL2's (below 1: faster)\n");
        std::printf("%-24s %10s\n", "operation", "SDL2");
        for (Op op : kOps)
            for (int size : {800, 64}) {
                const std::string key = std::string(OpName(op)) + (size == 800 ? "/800x600" : "/64x64");
                auto own = mTimes.find(key + "/vrim");
                auto other = mTimes.find(key + "/sdl");
                if (own == mTimes.end() || other == mTimes.end() || other->second <= 0)
                    continue;
                std::printf("%-24s %10.2f\n", key.c_str(), own->second / other->second);
            }
    }

private:
    std::map<std::string, double> mTimes;
};

} // namespace

int main(int argc, char** argv)
{
    for (Op op : kOps)
        for (int size : {800, 64}) {
            const std::string key = std::string(OpName(op)) + (size == 800 ? "/800x600" : "/64x64");
            benchmark::RegisterBenchmark((key + "/vrim").c_str(), BM_Vrim, op, size);
            benchmark::RegisterBenchmark((key + "/sdl").c_str(), BM_Sdl, op, size);
        }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
