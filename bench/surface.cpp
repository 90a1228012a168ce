// The display image's 32-bit surface fill and blit loops beside SDL2's software blitter and
// renderer, for 64 x 64 and 800 x 600 areas of an 800 x 600 surface and the whole of a 1920 x
// 1080 one. Each side draws on a surface of its own of the same size, format and contents: on
// shared memory, SDL2's fills, which store past the caches, would leave each of our batches to
// fetch the whole surface back first (at 1920 x 1080 twice the time of a fill into the cache).
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchCase.h"
#include "app/VrimAppBase.h"
#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "platform/ddraw/DirectDraw.h"

using namespace Vrim;

namespace {

// Times and checks a display image's fills and blits against SDL2, operation by operation and size
// by size. The scene owns the display, a pair of equal-sized targets per screen size and a cache
// of sources; for each case main builds a Sides, which picks the target and source and sets the
// SDL state. Both targets are then cleared, each side draws once, the results are compared, and
// only then does the timing run. The enum's order matters: the fills come first, so a comparison
// with BlitOpaque tells whether an operation needs a source.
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

// The tint for our side; the SDL colour and alpha mods set in Sides repeat these four numbers and
// must change with them.
const Color kTint(200, 150, 100, 180);

// One display on the emulated adapter with opaque surface images as targets, 800 x 600 and
// 1920 x 1080, each with an SDL surface of the same layout beside it.
struct Scene {
    struct Target {
        std::unique_ptr<DDImage> image;
        std::vector<uint32_t> peerPixels;
        SDL_Surface* sdl = nullptr;
        SDL_Renderer* renderer = nullptr;
        int w = 0, h = 0;
    };

    Scene()
    {
        // Set before the app and the display interface are made, with overwrite on, so a value
        // already in the environment does not win.
        setenv("KELVARRA_HEADLESS", "1", 1);
        plat::DDrawAdapter::Config().desktopWidth = 1024;
        plat::DDrawAdapter::Config().desktopHeight = 768;
        app = std::make_unique<VrimAppBase>();
        app->mWidth = 800;
        app->mHeight = 600;
        app->mColorDepth = 32;
        app->mDDInterface = std::make_unique<DDInterface>(app.get());
        if (app->mDDInterface->Init(nullptr, true) != RESULT_OK) {
            std::fprintf(stderr, "surface bench: the display did not start: %s\n",
                         app->mDDInterface->mErrorString.c_str());
            std::exit(1);
        }
        for (int size : {800, 1920}) {
            Target& t = targets[size];
            t.w = size == 800 ? 800 : 1920;
            t.h = size == 800 ? 600 : 1080;
            t.image = std::make_unique<DDImage>(app->mDDInterface.get());
            std::vector<uint32_t> black(size_t(t.w) * t.h, 0xFF000000u);
            t.image->SetPixels(black.data(), t.w, t.h, true);
            // The surface is made from the pixels before the memory copies go, so from here on the
            // surface holds the picture and the loops draw there.
            t.image->CreateSurfaceFromPixels();
            t.image->DropMemoryCopies();
            t.peerPixels = black;
            // SDL neither copies nor frees these pixels: peerPixels must not be resized while the
            // surface lives. The renderer made next draws onto this surface, so SDL's blitter and
            // renderer share one buffer.
            t.sdl = SDL_CreateRGBSurfaceWithFormatFrom(t.peerPixels.data(), t.w, t.h, 32, t.w * 4,
                                                       SDL_PIXELFORMAT_RGB888);
            t.renderer = SDL_CreateSoftwareRenderer(t.sdl);
        }
    }
    // Each renderer goes before the surface it draws on, and the images before the app whose
    // display interface they were made with.
    ~Scene()
    {
        for (auto& [size, t] : targets) {
            SDL_DestroyRenderer(t.renderer);
            SDL_FreeSurface(t.sdl);
            t.image.reset();
        }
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
        // One key per size and opacity: 64 gives 128 for the source with alpha and 129 for the
        // opaque one, 800 gives 1600 and 1601.
        const int key = size * 2 + (opaque ? 1 : 0);
        Source& s = sources[key];
        // A missing image marks an entry not built yet, so each source is made once. Map entries
        // do not move, so the returned reference and the pixel pointer SDL holds stay good as more
        // sources are added.
        if (!s.image) {
            const int w = size, h = size == 800 ? 600 : size == 1920 ? 1080 : size;
            s.pixels = bench::SpritePixels(w, h, opaque, 7);
            s.image = std::make_unique<MemoryImage>();
            s.image->SetPixels(s.pixels.data(), w, h, true);
            s.sdl = SDL_CreateRGBSurfaceWithFormatFrom(s.pixels.data(), w, h, 32, w * 4,
                                                       SDL_PIXELFORMAT_ARGB8888);
        }
        return s;
    }
    // The 64 x 64 case has no target of its own and draws inside the 800 x 600 one.
    Target& TargetFor(int size) { return targets[size == 1920 ? 1920 : 800]; }

    std::unique_ptr<VrimAppBase> app;
    std::map<int, Target> targets;
    std::map<int, Source> sources;
};

Rect AreaOf(int size)
{
    return size == 1920 ? Rect(0, 0, 1920, 1080) : size == 800 ? Rect(0, 0, 800, 600) : Rect(100, 100, 64, 64);
}

// One operation at one size, for both sides. It refers into the scene, which must outlive it, and
// the source pointers stay null for fills.
struct Sides {
    Scene& scene;
    Op op;
    int size;
    Scene::Target& target;
    Rect area;
    MemoryImage* src = nullptr;
    SDL_Surface* sdlSrc = nullptr;
    uint32_t opaqueColour = 0;

    Sides(Scene& s, Op o, int z) : scene(s), op(o), size(z), target(s.TargetFor(z)), area(AreaOf(z))
    {
        const bool opaque = op == Op::BlitOpaque;
        if (op >= Op::BlitOpaque) {
            Scene::Source& source = scene.SourceFor(size, opaque);
            src = source.image.get();
            sdlSrc = source.sdl;
            // The alpha, additive and tinted blits of a size share one cached SDL surface, so
            // blend mode and mods are set anew for each case; otherwise a setting from an earlier
            // case would carry over.
            SDL_SetSurfaceBlendMode(sdlSrc, op == Op::BlitOpaque     ? SDL_BLENDMODE_NONE
                                            : op == Op::BlitAdditive ? SDL_BLENDMODE_ADD
                                                                     : SDL_BLENDMODE_BLEND);
            const bool tinted = op == Op::BlitTinted;
            SDL_SetSurfaceColorMod(sdlSrc, tinted ? 200 : 255, tinted ? 150 : 255, tinted ? 100 : 255);
            SDL_SetSurfaceAlphaMod(sdlSrc, tinted ? 180 : 255);
        }
        SDL_SetRenderDrawBlendMode(target.renderer, SDL_BLENDMODE_BLEND);
        // The same colour and alpha that Ours passes for the alpha fill.
        SDL_SetRenderDrawColor(target.renderer, 10, 200, 30, 128);
        // Mapped once here, so the timed fill does no conversion. The format has no alpha, so 10,
        // 200, 30 becomes 0x000AC81E with a zero top byte.
        opaqueColour = SDL_MapRGB(target.sdl->format, 10, 200, 30);
    }

    void Ours()
    {
        DDImage& t = *target.image;
        const Rect srcRect(0, 0, area.mWidth, area.mHeight);
        switch (op) {
        case Op::FillOpaque: t.SurfaceFillRectNormal(area, Color(10, 200, 30)); break;
        case Op::FillAlpha: t.SurfaceFillRectNormal(area, Color(10, 200, 30, 128)); break;
        case Op::BlitOpaque:
        // Opaque and alpha blits make the same call; they differ in the source, which is built
        // opaque for the first.
        case Op::BlitAlpha: t.SurfaceBltNormal(src, area.mX, area.mY, srcRect, Color::White); break;
        case Op::BlitAdditive: t.SurfaceBltAdditive(src, area.mX, area.mY, srcRect, Color::White); break;
        case Op::BlitTinted: t.SurfaceBltNormal(src, area.mX, area.mY, srcRect, kTint); break;
        }
    }
    void Sdl()
    {
        // Made anew for each call because SDL_BlitSurface writes the clipped rectangle back into
        // it.
        SDL_Rect to{area.mX, area.mY, area.mWidth, area.mHeight};
        switch (op) {
        case Op::FillOpaque: SDL_FillRect(target.sdl, &to, opaqueColour); break;
        case Op::FillAlpha:
            SDL_RenderFillRect(target.renderer, &to);
            // The renderer may only queue the fill; the flush makes it draw now, so the timing
            // covers the pixels and the check sees them.
            SDL_RenderFlush(target.renderer);
            break;
        // All four blits end here, told apart by the blend mode and mods set in the constructor.
        // The null source rectangle means the whole source, which has the size of the area.
        default: SDL_BlitSurface(sdlSrc, nullptr, target.sdl, &to);
        }
    }

    // Both surfaces are packed rows of words.
    uint32_t* OurPixels()
    {
        // The const is cast away because Clear writes through this pointer.
        return reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(target.image->mSurface->Pixels()));
    }
    uint32_t* PeerPixels() { return target.peerPixels.data(); }
    size_t Count() const { return size_t(target.w) * target.h; }
    void Clear()
    {
        // Blends read what lies beneath, so both sides must start from the same opaque black for
        // their results to be comparable.
        std::fill_n(OurPixels(), Count(), 0xFF000000u);
        std::fill_n(PeerPixels(), Count(), 0xFF000000u);
    }
};

int Tolerated(Op op)
{
    // The largest channel difference the check accepts. A copy must match exactly; blends differ
    // by their divisors: 200 at alpha 128 over black is 100 by / 256 and about 100.4 by / 255.
    return op == Op::BlitOpaque ? 0 : op == Op::FillOpaque ? 1 : op == Op::BlitTinted ? 3 : 2;
}
const char* Why(Op op)
{
    switch (op) {
    case Op::FillOpaque: return "ours scales each channel by mask / 256 into the surface word";
    case Op::BlitOpaque: return "a store of the same words";
    case Op::FillAlpha: return "ours weighs by alpha / 256, SDL by alpha / 255";
    case Op::BlitAdditive: return "ours adds the premultiplied display words, rounded by (alpha + 1) / 256";
    case Op::BlitAlpha: return "ours blends premultiplied display words by (256 - alpha) / 256";
    case Op::BlitTinted: return "the tint weighs by / 256 in ours, / 255 in SDL";
    }
    return "";
}

} // namespace

int main()
{
    std::printf("Surface loops: ours (DDImage) against SDL2's blitter and software renderer\n");
    Scene* scene = new Scene;
    for (Op op : kOps)
        for (int size : {64, 800, 1920}) {
            Sides s(*scene, op, size);
            const std::string name = std::string(OpName(op)) + "/" + std::to_string(s.area.mWidth) +
                                     "x" + std::to_string(s.area.mHeight);
            s.Clear();
            s.Ours();
            s.Sdl();
            // Checked before the timing, which draws over both surfaces again: additive and alpha
            // results build up, so they would match only after equal numbers of draws.
            bench::PrintCheck(name, "SDL2",
                              bench::MaxChannelDifference(s.OurPixels(), s.PeerPixels(), s.Count(), false),
                              Tolerated(op), Why(op));
            bench::Case(name, [&] { s.Ours(); }, "SDL2", [&] { s.Sdl(); });
        }
    return 0; // the scene stays: the display outlives every image drawn on it
}
