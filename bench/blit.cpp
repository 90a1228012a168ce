// Software blits of MemoryImage beside SDL2's software blitter, pixman and memcpy, blits of
// 64 x 64, 800 x 600 and 1920 x 1080 onto an opaque screen (800 x 600, or 1920 x 1080 for the
// largest). Sources are sprite-like: opaque, clear and runs whose alpha changes pixel by pixel.
#include <SDL.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchCase.h"
#include "graphics/MemoryImage.h"

#ifdef KELVARRA_HAVE_PIXMAN
#include <pixman.h>
#endif

using namespace Vrim;

namespace {

// Alpha is 255 here, and each side's screen is filled with this one value before the comparison,
// so a difference found afterwards comes from the drawing and not from what lay below.
constexpr uint32_t kBackground = 0xFF336699;

// A new value needs a case in OpName, Ours, Tolerated and Why, and a look at the Sides constructor
// and at Sdl: the conditions there treat an operation they don't name as an unscaled, untinted
// alpha blend.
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

// The alpha of 180 scales the source's own alpha as well as the colours being tinted, so even an
// opaque source pixel lets some of the screen through.
const Color kTint(200, 150, 100, 180);

// One case: the sizes, and each side's screen and source over the same pixels.
struct Sides {
    Op op;
    int w, h;   // source
    int dw, dh; // destination rectangle
    int sw, sh; // screen
    // The SDL surface made in the constructor points into this vector instead of holding a copy,
    // so it must not be resized or reassigned while that surface lives.
    std::vector<uint32_t> src;
    MemoryImage ourSource{nullptr}, ourScreen{nullptr};
    std::vector<uint32_t> sdlPixels;
    SDL_Surface* sdlSource = nullptr;
    SDL_Surface* sdlScreen = nullptr;
#ifdef KELVARRA_HAVE_PIXMAN
    std::vector<uint32_t> pmSource, pmPixels;
    pixman_image_t* pmSrc = nullptr;
    pixman_image_t* pmScreen = nullptr;
    pixman_image_t* pmMask = nullptr;
    pixman_op_t pmOp = PIXMAN_OP_OVER;
#endif

    // The size picks the screen as well as the rectangle: 64 gives 64 x 64 on an 800 x 600 screen,
    // while 800 and 1920 fill theirs. Stretched halves the source, so 800 x 600 is drawn from 400
    // x 300.
    Sides(Op o, int size) : op(o)
    {
        sw = size == 1920 ? 1920 : 800;
        sh = size == 1920 ? 1080 : 600;
        dw = size == 64 ? 64 : sw;
        dh = size == 64 ? 64 : sh;
        w = op == Op::Stretched ? dw / 2 : dw;
        h = op == Op::Stretched ? dh / 2 : dh;
        // The fixed seed gives the same pixels on each run, so times and differences can be
        // compared between runs.
        src = bench::SpritePixels(w, h, op == Op::Opaque, 7);
        ourSource.SetPixels(src.data(), w, h, true);
        std::vector<uint32_t> bg(size_t(sw) * sh, kBackground);
        ourScreen.SetPixels(bg.data(), sw, sh, true);

        sdlPixels.assign(size_t(sw) * sh, kBackground);
        sdlSource = SDL_CreateRGBSurfaceWithFormatFrom(src.data(), w, h, 32, w * 4,
                                                       SDL_PIXELFORMAT_ARGB8888);
        sdlScreen = SDL_CreateRGBSurfaceWithFormatFrom(sdlPixels.data(), sw, sh, 32, sw * 4,
                                                       SDL_PIXELFORMAT_ARGB8888);
        // The mode is set even for a plain copy, because SDL starts a surface whose format has
        // alpha in blend mode.
        SDL_SetSurfaceBlendMode(sdlSource, op == Op::Opaque     ? SDL_BLENDMODE_NONE
                                           : op == Op::Additive ? SDL_BLENDMODE_ADD
                                                                : SDL_BLENDMODE_BLEND);
        // SDL takes the tint as state of the source surface, set once here, where ours passes it
        // with the call.
        if (op == Op::Tinted) {
            SDL_SetSurfaceColorMod(sdlSource, Uint8(kTint.mRed), Uint8(kTint.mGreen),
                                   Uint8(kTint.mBlue));
            SDL_SetSurfaceAlphaMod(sdlSource, Uint8(kTint.mAlpha));
        }
#ifdef KELVARRA_HAVE_PIXMAN
        // Premultiplying needs a copy, since src is still read by SDL and by the memcpy case with
        // its colours unscaled.
        pmSource = src;
        for (uint32_t& p : pmSource) { // pixman works on premultiplied pixels
            uint32_t a = p >> 24;
            // The division truncates: red 200 at alpha 128 becomes 25600 / 255 = 100. This adds a
            // little rounding of its own to what the comparison with pixman sees.
            uint32_t r = ((p >> 16) & 255) * a / 255, g = ((p >> 8) & 255) * a / 255,
                     b = (p & 255) * a / 255;
            p = a << 24 | r << 16 | g << 8 | b;
        }
        pmPixels.assign(size_t(sw) * sh, kBackground);
        pmSrc = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pmSource.data(), w * 4);
        pmScreen = pixman_image_create_bits(PIXMAN_a8r8g8b8, sw, sh, pmPixels.data(), sw * 4);
        if (op == Op::Stretched) {
            // A pixman transform leads from destination to source, so the scale is source over
            // destination: 400 / 800 = 0.5 doubles the picture.
            pixman_transform_t t;
            pixman_transform_init_scale(&t, pixman_double_to_fixed(double(w) / dw),
                                        pixman_double_to_fixed(double(h) / dh));
            pixman_image_set_transform(pmSrc, &t);
            // Nearest sampling matches SDL_BlitScaled, which also takes one source pixel for each
            // destination pixel.
            pixman_image_set_filter(pmSrc, PIXMAN_FILTER_NEAREST, nullptr, 0);
        }
        // On premultiplied pixels ADD yields d + s * a and OVER yields s * a + d * (1 - a), the
        // same formulas SDL applies to unmultiplied colours.
        pmOp = op == Op::Opaque     ? PIXMAN_OP_SRC
               : op == Op::Additive ? PIXMAN_OP_ADD
                                    : PIXMAN_OP_OVER;
#endif
    }
    ~Sides()
    {
        // Freeing these surfaces leaves the pixels alone, as the vectors own them. The vectors are
        // destroyed after this body, so the surfaces never outlive their memory.
        SDL_FreeSurface(sdlSource);
        SDL_FreeSurface(sdlScreen);
#ifdef KELVARRA_HAVE_PIXMAN
        if (pmMask)
            pixman_image_unref(pmMask);
        pixman_image_unref(pmSrc);
        pixman_image_unref(pmScreen);
#endif
    }

    void Ours()
    {
        const Rect all(0, 0, w, h);
        // Opaque and Alpha make the same call and differ in their source pixels alone, whereas SDL
        // and pixman are told to copy when the source is opaque.
        switch (op) {
        case Op::Opaque:
        case Op::Alpha: ourScreen.Blt(&ourSource, 0, 0, all, Color::White, DrawMode::Normal); break;
        case Op::Additive:
            ourScreen.Blt(&ourSource, 0, 0, all, Color::White, DrawMode::Additive);
            break;
        case Op::Tinted: ourScreen.Blt(&ourSource, 0, 0, all, kTint, DrawMode::Normal); break;
        case Op::Stretched:
            ourScreen.StretchBlt(&ourSource, Rect(0, 0, dw, dh), all, Rect(0, 0, sw, sh),
                                 Color::White, DrawMode::Normal, true);
            break;
        }
    }
    void Sdl()
    {
        // Both rectangles are built anew per call because SDL writes the clipped result back into
        // the destination one.
        SDL_Rect from{0, 0, w, h}, to{0, 0, dw, dh};
        if (op == Op::Stretched)
            SDL_BlitScaled(sdlSource, &from, sdlScreen, &to);
        else
            SDL_BlitSurface(sdlSource, &from, sdlScreen, &to);
    }
#ifdef KELVARRA_HAVE_PIXMAN
    // The size passed is the destination's; for Stretched the transform set on the source does the
    // scaling.
    void Pixman() { pixman_image_composite32(pmOp, pmSrc, pmMask, pmScreen, 0, 0, 0, 0, 0, 0, dw, dh); }
#endif

    // Each side draws once onto a fresh background.
    void DrawOnceEach()
    {
        std::fill_n(ourScreen.GetPixels(), size_t(sw) * sh, kBackground);
        ourScreen.SetPixels(std::vector<uint32_t>(size_t(sw) * sh, kBackground).data(), sw, sh, true);
        Ours();
        std::fill(sdlPixels.begin(), sdlPixels.end(), kBackground);
        Sdl();
#ifdef KELVARRA_HAVE_PIXMAN
        std::fill(pmPixels.begin(), pmPixels.end(), kBackground);
        Pixman();
#endif
    }
};

// What each operation may differ by from the peers, and why.
int Tolerated(Op op)
{
    // Going by the weights that Why names, a full channel at alpha 255 adds 255 * 255 / 256 = 254
    // in ours and 255 in a peer, hence 1 for Additive. Operations with more weighing steps are
    // allowed more.
    switch (op) {
    case Op::Opaque: return 0;
    case Op::Additive: return 1;
    case Op::Alpha:
    case Op::Stretched: return 2;
    case Op::Tinted: return 3;
    }
    return 0;
}
const char* Why(Op op)
{
    switch (op) {
    case Op::Opaque: return "a copy";
    case Op::Additive: return "ours scales by alpha / 256 where the peers divide by 255";
    case Op::Alpha:
    case Op::Stretched: return "ours weighs by alpha / 256 and rounds down, the peers by alpha / 255";
    case Op::Tinted: return "the tint and the alpha each weigh by / 256 in ours, / 255 in the peers";
    }
    return "";
}

} // namespace

int main()
{
    std::printf("Software blits: ours (MemoryImage) against SDL2's blitter, pixman and memcpy\n");
    for (Op op : {Op::Opaque, Op::Alpha, Op::Additive, Op::Tinted, Op::Stretched})
        for (int size : {64, 800, 1920}) {
            // Built afresh for each case, so no surface setting or pixel carries over from the
            // case before.
            Sides s(op, size);
            const std::string name = std::string(OpName(op)) + "/" + std::to_string(s.dw) + "x" +
                                     std::to_string(s.dh);
            // The comparison has to come before the timing: Case repeats the draws without
            // clearing, and blends pile up on the screen.
            s.DrawOnceEach();
            // The whole screen is compared, so for 64 x 64 a pixel written outside the rectangle
            // would show up too.
            const size_t n = size_t(s.sw) * s.sh;
            bench::PrintCheck(name, "SDL2",
                              bench::MaxChannelDifference(s.ourScreen.GetPixels(), s.sdlPixels.data(), n, false),
                              Tolerated(op), Why(op));
#ifdef KELVARRA_HAVE_PIXMAN
            // pixman has no tinted blend: a component-alpha mask also darkens the destination
            // by the tint, which ours does not.
            if (op != Op::Tinted)
            bench::PrintCheck(name, "pixman",
                              bench::MaxChannelDifference(s.ourScreen.GetPixels(), s.pmPixels.data(), n, false),
                              Tolerated(op), Why(op));
#endif
            bench::Case(name, [&] { s.Ours(); }, "SDL2", [&] { s.Sdl(); });
#ifdef KELVARRA_HAVE_PIXMAN
            if (op != Op::Tinted)
                bench::Case(name, [&] { s.Ours(); }, "pixman", [&] { s.Pixman(); });
#endif
            if (op == Op::Opaque) {
                // The same copy as row-by-row memcpy onto a screen of its own: the bound that
                // memory bandwidth sets.
                std::vector<uint32_t> to(n, kBackground);
                auto copy = [&] {
                    // Screen and source rows have different lengths: in the 64 x 64 case row 1
                    // goes from src[64] to to[800].
                    for (int y = 0; y < s.dh; ++y)
                        std::memcpy(&to[size_t(y) * s.sw], &s.src[size_t(y) * s.w], size_t(s.dw) * 4);
                };
                copy();
                // Our screen has been drawn many times by now, but repeating an opaque copy
                // changes nothing, so it can still be compared. Alpha is included here, unlike in
                // the checks above.
                bench::PrintCheck(name, "memcpy",
                                  bench::MaxChannelDifference(s.ourScreen.GetPixels(), to.data(), n, true),
                                  Tolerated(op), Why(op));
                bench::Case(name, [&] { s.Ours(); }, "memcpy", copy);
            }
        }
    return 0;
}
