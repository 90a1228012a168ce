// The triangle rasteriser beside SDL2's software renderer (SDL_RenderGeometry over an SDL_Surface)
// drawing the same triangles of the same scenes: a textured 10 x 10 mesh with vertex alpha, an
// 8 x 3 ribbon with vertex colours, and 500 rotated, scaled alpha sprites, point and bilinear.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../tests/raster/RasterScenes.h"

namespace {

using namespace rasterscenes;

struct Textures {
    std::unique_ptr<Vrim::MemoryImage> sprite = MakeSpriteTexture(true);
    std::unique_ptr<Vrim::MemoryImage> opaque = MakeSpriteTexture(false);
    Vrim::MemoryImage* For(size_t scene) { return scene == 0 ? opaque.get() : sprite.get(); }
};

Textures& SharedTextures()
{
    static Textures t;
    return t;
}

void Ours(benchmark::State& state, size_t index)
{
    const Scene s = AllScenes()[index];
    const int pitch = s.width * BytesPerPixel(s);
    std::vector<uint8_t> target(size_t(pitch) * s.height);
    FillBackground(s, target.data(), pitch);
    Vrim::MemoryImage* texture = SharedTextures().For(index);
    for (auto _ : state) {
        DrawScene(s, texture, target.data(), pitch);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(int64_t(double(state.iterations()) * ScenePixels(s)));
}

void Sdl(benchmark::State& state, size_t index)
{
    const Scene s = AllScenes()[index];
    const Uint32 format = s.format == Vrim::RasterPixelFormat::RGB888 ? SDL_PIXELFORMAT_RGB888
                                                                      : SDL_PIXELFORMAT_ARGB8888;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, s.width, s.height, 32, format);
    const int pitch = surface->pitch;
    FillBackground(s, static_cast<uint8_t*>(surface->pixels), pitch);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    SDL_Texture* texture = nullptr;
    if (s.textured) {
        Vrim::MemoryImage* image = SharedTextures().For(index);
        SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormatFrom(
            image->GetPixels(), image->mWidth, image->mHeight, 32, image->mWidth * 4,
            SDL_PIXELFORMAT_ARGB8888);
        texture = SDL_CreateTextureFromSurface(renderer, pixels);
        SDL_FreeSurface(pixels);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, s.bilinear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    // The same triangles as a list; pixel centres lie half a pixel further on in SDL.
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    for (const auto& strip : s.strips) {
        const int base = int(vertices.size());
        for (const auto& v : strip) {
            const uint32_t c = s.vertexColors ? v.color : 0xFFFFFFFF;
            vertices.push_back({{v.x + 0.5f, v.y + 0.5f},
                                {Uint8(c >> 16), Uint8(c >> 8), Uint8(c), Uint8(c >> 24)},
                                {v.u, v.v}});
        }
        for (int k = 0; k + 2 < int(strip.size()); ++k)
            for (int i : {k, k + 1, k + 2})
                indices.push_back(base + i);
    }
    for (auto _ : state) {
        SDL_RenderGeometry(renderer, texture, vertices.data(), int(vertices.size()),
                           indices.data(), int(indices.size()));
        SDL_RenderFlush(renderer);
        benchmark::DoNotOptimize(surface->pixels);
    }
    state.SetItemsProcessed(int64_t(double(state.iterations()) * ScenePixels(s)));
    if (texture)
        SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

// Prints Mpixel/s of both sides per scene and how many times faster the rasteriser is.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end())
                mRates[r.benchmark_name()] = it->second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-40s %14s %14s %8s\n", "scene", "ours Mpix/s", "SDL2 Mpix/s", "ratio");
        for (const Scene& s : AllScenes()) {
            const double ours = mRates["Raster/" + std::string(s.name)];
            const double sdl = mRates["SDL2/" + std::string(s.name)];
            std::printf("%-40s %14.1f %14.1f %8.2f\n", s.name, ours / 1e6, sdl / 1e6,
                        sdl > 0 ? ours / sdl : 0.0);
        }
    }

private:
    std::map<std::string, double> mRates;
};

} // namespace

int main(int argc, char** argv)
{
    const std::vector<Scene> scenes = AllScenes();
    for (size_t i = 0; i < scenes.size(); ++i) {
        benchmark::RegisterBenchmark(("Raster/" + std::string(scenes[i].name)).c_str(),
                                     [i](benchmark::State& st) { Ours(st, i); });
        benchmark::RegisterBenchmark(("SDL2/" + std::string(scenes[i].name)).c_str(),
                                     [i](benchmark::State& st) { Sdl(st, i); });
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
