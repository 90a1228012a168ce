// Turned (rotated) bilinear blits beside pixman's bilinear transformed composite and SDL2's
// software renderer: into memory images (plain, tinted by alpha, additive), and onto locked
// display memory of 16 bits (565, 555) and 32 bits, from direct and palette sources. Sources of
// 64 x 64, 800 x 600 and 1920 x 1080, turned by 0.3 radians about their centre onto an 800 x 600
// screen (1920 x 1080 for the largest). Sprite-like sources: opaque, clear and runs whose alpha
// changes pixel by pixel.
#include <SDL.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchCase.h"
#include "display/SurfaceRotatedBlt.h"
#include "graphics/MemoryImage.h"

#ifdef KELVARRA_HAVE_PIXMAN
#include <pixman.h>
#endif

using namespace Vrim;

namespace {

// Turned cases; float cases (unturned at a fraction of a pixel) draw the edge pixels too.
constexpr double kTurn = 0.3;
constexpr uint32_t kBackground = 0xFF336699;

enum class Blend { Over, Tinted, Add };
const char* BlendName(Blend b)
{
    switch (b) {
    case Blend::Over: return "over";
    case Blend::Tinted: return "tinted";
    case Blend::Add: return "add";
    }
    return "";
}
// Tinted by alpha alone: the peers' uniform alpha does the same.
const Color kTint(255, 255, 255, 180);
Color BlendColor(Blend b) { return b == Blend::Tinted ? kTint : Color::White; }
DrawMode BlendMode(Blend b) { return b == Blend::Add ? DrawMode::Additive : DrawMode::Normal; }

uint32_t Premultiplied(uint32_t p)
{
    const uint32_t a = p >> 24;
    return a << 24 | (((p >> 16) & 255) * a / 255) << 16 | (((p >> 8) & 255) * a / 255) << 8 | (p & 255) * a / 255;
}

// Where one case puts its source: turned about its centre, centred on the screen.
struct Placement {
    int w, h, sw, sh;
    double angle;
    float x, y, cx, cy;
    RectD bounds;
    Rect box; // the whole pixels of the bounds

    Placement(int size, double turn) : angle(turn)
    {
        w = size == 64 ? 64 : size == 800 ? 800 : 1920;
        h = size == 64 ? 64 : size == 800 ? 600 : 1080;
        sw = size == 1920 ? 1920 : 800;
        sh = size == 1920 ? 1080 : 600;
        cx = float(w) / 2;
        cy = float(h) / 2;
        x = float(sw - w) / 2 + 0.25f;
        y = float(sh - h) / 2 + 0.25f;
        MemoryImage::GetRotatedBltBounds(x, y, Rect(0, 0, w, h), Rect(0, 0, sw, sh), angle, bounds, cx, cy);
        const int x0 = int(std::floor(bounds.mX)), y0 = int(std::floor(bounds.mY));
        box = Rect(x0, y0, int(std::ceil(bounds.mX + bounds.mWidth)) - x0, int(std::ceil(bounds.mY + bounds.mHeight)) - y0);
    }
    // The source position ours samples at destination pixel (X, Y).
    void SourceAt(int X, int Y, double& u, double& v) const
    {
        const double rx = X - x - cx, ry = Y - y - cy;
        u = std::cos(angle) * rx - std::sin(angle) * ry + cx;
        v = std::sin(angle) * rx + std::cos(angle) * ry + cy;
    }
    // Pixels whose four texels lie well inside: edge pixels are left out of the checks, since
    // ours leaves the pixels with a texel outside and the peers blend them with transparency.
    bool Interior(int X, int Y) const
    {
        double u, v;
        SourceAt(X, Y, u, v);
        return u >= 1 && u <= w - 3 && v >= 1 && v <= h - 3;
    }
};

#ifdef KELVARRA_HAVE_PIXMAN
// pixman samples at the destination pixel's centre, mapped, less half a texel; ours at the
// pixel's corner, mapped.
void SetTurn(pixman_image_t* image, const Placement& p)
{
    const double c = std::cos(p.angle), s = std::sin(p.angle);
    const double ox = -0.5 - p.x - p.cx, oy = -0.5 - p.y - p.cy;
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_double_to_fixed(c);
    t.matrix[0][1] = pixman_double_to_fixed(-s);
    t.matrix[0][2] = pixman_double_to_fixed(c * ox - s * oy + p.cx + 0.5);
    t.matrix[1][0] = pixman_double_to_fixed(s);
    t.matrix[1][1] = pixman_double_to_fixed(c);
    t.matrix[1][2] = pixman_double_to_fixed(s * ox + c * oy + p.cy + 0.5);
    pixman_image_set_transform(image, &t);
    pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(image, PIXMAN_REPEAT_NONE);
}

struct PixmanSide {
    pixman_image_t* src = nullptr;
    pixman_image_t* dst = nullptr;
    pixman_image_t* mask = nullptr;
    pixman_op_t op = PIXMAN_OP_OVER;
    Rect box;
    void Draw() const
    {
        pixman_image_composite32(op, src, mask, dst, box.mX, box.mY, 0, 0, box.mX, box.mY, box.mWidth, box.mHeight);
    }
    void Set(Blend b)
    {
        op = b == Blend::Add ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
        if (b == Blend::Tinted) {
            const pixman_color_t alpha{0, 0, 0, uint16_t(kTint.mAlpha * 257)};
            mask = pixman_image_create_solid_fill(&alpha);
        }
    }
    ~PixmanSide()
    {
        if (mask)
            pixman_image_unref(mask);
        if (src)
            pixman_image_unref(src);
        if (dst)
            pixman_image_unref(dst);
    }
};
#endif

// SDL2's software renderer turning a linear-filtered texture onto a screen surface.
struct SdlSide {
    SDL_Surface* screen = nullptr;
    SDL_Surface* source = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_FRect to{};
    SDL_FPoint centre{};
    double angle = 0;
    SdlSide(void* pixels, int sw, int sh, int pitch, uint32_t format, std::vector<uint32_t>& src, const Placement& p,
            Blend b)
    {
        screen = SDL_CreateRGBSurfaceWithFormatFrom(pixels, sw, sh, SDL_BITSPERPIXEL(format), pitch, format);
        source = SDL_CreateRGBSurfaceWithFormatFrom(src.data(), p.w, p.h, 32, p.w * 4, SDL_PIXELFORMAT_ARGB8888);
        renderer = screen ? SDL_CreateSoftwareRenderer(screen) : nullptr;
        texture = renderer && source ? SDL_CreateTextureFromSurface(renderer, source) : nullptr;
        if (!texture)
            return;
        SDL_SetTextureBlendMode(texture, b == Blend::Add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        if (b == Blend::Tinted)
            SDL_SetTextureAlphaMod(texture, Uint8(kTint.mAlpha));
        to = SDL_FRect{p.x, p.y, float(p.w), float(p.h)};
        angle = p.angle;
        centre = SDL_FPoint{p.cx, p.cy};
    }
    // Unturned, SDL2 draws at whole pixels without filtering: not the same operation.
    bool Ready() const { return texture != nullptr && angle != 0; }
    void Draw()
    {
        // Ours maps the destination to the source by the angle: the source turns the other way.
        SDL_RenderCopyExF(renderer, texture, nullptr, &to, -angle * 180 / M_PI, &centre, SDL_FLIP_NONE);
    }
    ~SdlSide()
    {
        if (texture)
            SDL_DestroyTexture(texture);
        if (renderer)
            SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(source);
        SDL_FreeSurface(screen);
    }
};

std::string CaseName(const char* what, Blend b, const Placement& p)
{
    return std::string(p.angle == 0 ? "float-" : "turned-") + what + "/" + BlendName(b) + "/" + std::to_string(p.w) +
           "x" + std::to_string(p.h);
}

// The largest channel difference over the interior pixels of the turned source, channels
// given as 8-bit values by the reader.
struct Difference {
    int most = 0;
    double mean = 0;
};
template <typename Read>
Difference InteriorDifference(const Placement& p, Read&& read)
{
    int most = 0;
    double sum = 0, count = 0;
    for (int Y = std::max(0, p.box.mY); Y < std::min(p.sh, p.box.mY + p.box.mHeight); ++Y)
        for (int X = std::max(0, p.box.mX); X < std::min(p.sw, p.box.mX + p.box.mWidth); ++X) {
            if (!p.Interior(X, Y))
                continue;
            uint32_t a[3], b[3];
            read(X, Y, a, b);
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(a[c]) - int(b[c]));
                most = std::max(most, d);
                sum += d;
                ++count;
            }
        }
    return {most, count > 0 ? sum / count : 0};
}

// SDL2 places its turned picture at whole pixels and maps pixels to texels its own way, so on
// texels that change pixel by pixel single channels differ widely: its check is of the mean.
void PrintSdlCheck(const std::string& name, const Difference& d)
{
    constexpr double kTolerated = 30;
    std::printf("check %s vs SDL2: mean channel difference %.1f, tolerated %.0f (SDL2 turns into a temporary picture at "
                "whole pixels with its own filter and mapping, largest %d)%s\n",
                name.c_str(), d.mean, kTolerated, d.most, d.mean > kTolerated ? " -- OUTPUTS DISAGREE" : "");
    std::fflush(stdout);
}

void Channels888(uint32_t v, uint32_t out[3])
{
    out[0] = (v >> 16) & 255;
    out[1] = (v >> 8) & 255;
    out[2] = v & 255;
}

// The filter's rounding differs: ours weighs texels by 16-bit fractions and by alpha / 256
// (rounding down), pixman by 7-bit fractions of premultiplied texels, SDL2 turns into a
// temporary picture first and blends it by alpha / 255.
constexpr int kToleratedPixman = 8;
const char* const kWhyPixman =
    "pixman filters premultiplied texels by 7-bit fractions and blends by alpha / 255, ours weighs 16-bit fractions by "
    "alpha / 256 and rounds down";
const char* const kWhyPixman16 =
    "as on 32 bits; ours also cuts each 5- or 6-bit channel down and weighs the destination by its share in 5-bit "
    "steps, pixman rounds: up to three steps of a 5-bit channel";

// Turned blits into a memory image (the software screen).
void MemoryImageCases()
{
    for (double turn : {kTurn, 0.0})
    for (Blend blend : {Blend::Over, Blend::Tinted, Blend::Add})
        for (int size : {64, 800, 1920}) {
            if (turn == 0 && blend == Blend::Tinted)
                continue;
            const Placement p(size, turn);
            std::vector<uint32_t> src = bench::SpritePixels(p.w, p.h, false, 9);
            MemoryImage ourSource(nullptr), ourScreen(nullptr);
            ourSource.SetPixels(src.data(), p.w, p.h, true);
            const std::vector<uint32_t> background(size_t(p.sw) * p.sh, kBackground);
            ourScreen.SetPixels(background.data(), p.sw, p.sh, true);
            const Rect clip(0, 0, p.sw, p.sh);
            auto ours = [&] {
                ourScreen.BltRotated(&ourSource, p.x, p.y, Rect(0, 0, p.w, p.h), clip, BlendColor(blend),
                                     BlendMode(blend), p.angle, p.cx, p.cy);
            };
            const std::string name = CaseName("image", blend, p);
            ours();
            // Ours drawn once, kept before the timing draws over it again.
            const std::vector<uint32_t> drawn(ourScreen.GetPixels(), ourScreen.GetPixels() + background.size());
            const uint32_t* mine = drawn.data();

            std::vector<uint32_t> sdlPixels = background;
            SdlSide sdl(sdlPixels.data(), p.sw, p.sh, p.sw * 4, SDL_PIXELFORMAT_ARGB8888, src, p, blend);
            if (sdl.Ready()) {
                sdl.Draw();
                PrintSdlCheck(name, InteriorDifference(p, [&](int X, int Y, uint32_t* a, uint32_t* b) {
                                  Channels888(mine[size_t(Y) * p.sw + X], a);
                                  Channels888(sdlPixels[size_t(Y) * p.sw + X], b);
                              }));
                bench::Case(name, ours, "SDL2", [&] { sdl.Draw(); });
            }
#ifdef KELVARRA_HAVE_PIXMAN
            std::vector<uint32_t> pmSource(src.size()), pmPixels = background;
            for (size_t i = 0; i < src.size(); ++i)
                pmSource[i] = Premultiplied(src[i]);
            PixmanSide pm;
            pm.src = pixman_image_create_bits(PIXMAN_a8r8g8b8, p.w, p.h, pmSource.data(), p.w * 4);
            pm.dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, p.sw, p.sh, pmPixels.data(), p.sw * 4);
            pm.box = p.box;
            pm.Set(blend);
            SetTurn(pm.src, p);
            pm.Draw();
            bench::PrintCheck(name, "pixman",
                              InteriorDifference(p,
                                                 [&](int X, int Y, uint32_t* a, uint32_t* b) {
                                                     Channels888(mine[size_t(Y) * p.sw + X], a);
                                                     Channels888(pmPixels[size_t(Y) * p.sw + X], b);
                                                 })
                                  .most,
                              kToleratedPixman, kWhyPixman);
            bench::Case(name, ours, "pixman", [&] { pm.Draw(); });
#endif
        }
}

// A display format of locked memory and the tables the surface loops read.
struct Display {
    const char* name;
    int bytes;
    uint32_t red, green, blue;
    uint32_t sdlFormat;
#ifdef KELVARRA_HAVE_PIXMAN
    pixman_format_code_t pixman;
#endif
};
const Display kDisplays[] = {
#ifdef KELVARRA_HAVE_PIXMAN
    {"565", 2, 0xF800, 0x07E0, 0x001F, SDL_PIXELFORMAT_RGB565, PIXMAN_r5g6b5},
    {"555", 2, 0x7C00, 0x03E0, 0x001F, SDL_PIXELFORMAT_RGB555, PIXMAN_x1r5g5b5},
    {"888", 4, 0xFF0000, 0x00FF00, 0x0000FF, SDL_PIXELFORMAT_RGB888, PIXMAN_x8r8g8b8},
#else
    {"565", 2, 0xF800, 0x07E0, 0x001F, SDL_PIXELFORMAT_RGB565},
    {"555", 2, 0x7C00, 0x03E0, 0x001F, SDL_PIXELFORMAT_RGB555},
    {"888", 4, 0xFF0000, 0x00FF00, 0x0000FF, SDL_PIXELFORMAT_RGB888},
#endif
};

int LowBit(uint32_t m)
{
    int s = 0;
    while (!(m & 1)) {
        m >>= 1;
        ++s;
    }
    return s;
}
int Width(uint32_t m)
{
    m >>= LowBit(m);
    int n = 0;
    for (; m; m >>= 1)
        ++n;
    return n;
}

// The 8-bit channels of a display word, each widened by repeating its top bits.
void DisplayChannels(const Display& d, uint32_t v, uint32_t out[3])
{
    const uint32_t masks[3] = {d.red, d.green, d.blue};
    for (int c = 0; c < 3; ++c) {
        const int n = Width(masks[c]);
        const uint32_t x = (v & masks[c]) >> LowBit(masks[c]);
        out[c] = (x << (8 - n)) | (x >> (2 * n - 8));
    }
}

// Turned blits onto locked display memory, from direct and palette sources.
void SurfaceCases()
{
    for (const Display& display : kDisplays)
        for (bool palette : {false, true})
            for (Blend blend : {Blend::Over, Blend::Tinted, Blend::Add}) {
                // The palette and the 555 and 888 cases at every size for the plain blend.
                if ((palette || display.bytes == 4 || display.red == 0x7C00) && blend != Blend::Over && blend != Blend::Add)
                    continue;
                for (double turn : {kTurn, 0.0})
                for (int size : {64, 800, 1920}) {
                    // Float cases of the plain blend, onto 565 and 888, from direct sources.
                    if (turn == 0 && (palette || blend != Blend::Over || display.red == 0x7C00))
                        continue;
                    const Placement p(size, turn);
                    std::vector<uint32_t> src = bench::SpritePixels(p.w, p.h, false, 9);
                    std::vector<uint32_t> table;
                    std::vector<uint8_t> indices;
                    if (palette) {
                        // The first 256 pixels as the table, indices in runs.
                        table.assign(src.begin(), src.begin() + 256);
                        std::mt19937 rng(5);
                        indices.resize(src.size());
                        for (size_t i = 0; i < indices.size();) {
                            const uint8_t at = uint8_t(rng());
                            for (int n = int(rng() % 12) + 1; n > 0 && i < indices.size(); --n)
                                indices[i++] = at;
                        }
                        for (size_t i = 0; i < src.size(); ++i)
                            src[i] = table[indices[i]];
                    }
                    const int pitch = p.sw * display.bytes;
                    std::vector<uint8_t> background(size_t(pitch) * p.sh);
                    {
                        uint32_t word = 0;
                        const uint32_t masks[3] = {display.red, display.green, display.blue};
                        const uint32_t bg[3] = {0x33, 0x66, 0x99};
                        for (int c = 0; c < 3; ++c)
                            word |= (bg[c] >> (8 - Width(masks[c]))) << LowBit(masks[c]);
                        for (size_t i = 0; i < background.size(); i += size_t(display.bytes))
                            std::memcpy(&background[i], &word, size_t(display.bytes));
                    }
                    std::vector<uint8_t> mine = background;
                    SurfaceTarget target;
                    target.bits = mine.data();
                    target.pitch = pitch;
                    target.bitCount = uint32_t(display.bytes * 8);
                    target.redMask = display.red;
                    target.greenMask = display.green;
                    target.blueMask = display.blue;
                    SurfaceChannels channels;
                    std::vector<int32_t> tables[3];
                    const uint32_t masks[3] = {display.red, display.green, display.blue};
                    for (int c = 0; c < 3; ++c) {
                        const int top = (1 << Width(masks[c])) - 1;
                        for (int i = 0; i <= 2 * top; ++i)
                            tables[c].push_back(std::min(i, top));
                    }
                    channels.redShift = LowBit(display.red);
                    channels.greenShift = LowBit(display.green);
                    channels.blueShift = LowBit(display.blue);
                    channels.redBits = Width(display.red);
                    channels.greenBits = Width(display.green);
                    channels.blueBits = Width(display.blue);
                    channels.redSaturate = tables[0].data();
                    channels.greenSaturate = tables[1].data();
                    channels.blueSaturate = tables[2].data();
                    RotatedSource source;
                    source.pixels = palette ? table.data() : src.data();
                    source.indices = palette ? indices.data() : nullptr;
                    source.width = p.w;
                    source.height = p.h;
                    RotatedBlt blt;
                    blt.x = p.x;
                    blt.y = p.y;
                    blt.srcRect = Rect(0, 0, p.w, p.h);
                    blt.angle = p.angle;
                    blt.wholeEdges = p.angle == 0;
                    blt.centerX = p.cx;
                    blt.centerY = p.cy;
                    blt.bounds = p.bounds;
                    blt.color = BlendColor(blend);
                    blt.drawMode = BlendMode(blend);
                    auto ours = [&] { SurfaceRotatedBlt(target, channels, true, source, blt); };
                    const std::string what = std::string("surface") + display.name + (palette ? "-palette" : "");
                    const std::string name = CaseName(what.c_str(), blend, p);
                    ours();
                    const std::vector<uint8_t> drawn = mine;
                    auto word = [&](const std::vector<uint8_t>& px, int X, int Y) {
                        uint32_t v = 0;
                        std::memcpy(&v, &px[size_t(Y) * pitch + size_t(X) * display.bytes], size_t(display.bytes));
                        return v;
                    };

                    std::vector<uint8_t> sdlPixels = background;
                    SdlSide sdl(sdlPixels.data(), p.sw, p.sh, pitch, display.sdlFormat, src, p, blend);
                    if (sdl.Ready()) {
                        sdl.Draw();
                        PrintSdlCheck(name, InteriorDifference(p, [&](int X, int Y, uint32_t* a, uint32_t* b) {
                                          DisplayChannels(display, word(drawn, X, Y), a);
                                          DisplayChannels(display, word(sdlPixels, X, Y), b);
                                      }));
                        bench::Case(name, ours, "SDL2", [&] { sdl.Draw(); });
                    }
#ifdef KELVARRA_HAVE_PIXMAN
                    PixmanSide pm;
                    std::vector<uint32_t> pmSource;
                    std::vector<uint8_t> pmIndices;
                    pixman_indexed_t indexed{};
                    if (palette) {
                        // An indexed source: the table read through each pixel's index.
                        for (int i = 0; i < 256; ++i)
                            indexed.rgba[i] = Premultiplied(table[size_t(i)]);
                        pmIndices = indices;
                        pm.src = pixman_image_create_bits(PIXMAN_c8, p.w, p.h,
                                                          reinterpret_cast<uint32_t*>(pmIndices.data()), p.w);
                        pixman_image_set_indexed(pm.src, &indexed);
                    } else {
                        pmSource.resize(src.size());
                        for (size_t i = 0; i < src.size(); ++i)
                            pmSource[i] = Premultiplied(src[i]);
                        pm.src = pixman_image_create_bits(PIXMAN_a8r8g8b8, p.w, p.h, pmSource.data(), p.w * 4);
                    }
                    std::vector<uint8_t> pmPixels = background;
                    pm.dst = pixman_image_create_bits(display.pixman, p.sw, p.sh,
                                                      reinterpret_cast<uint32_t*>(pmPixels.data()), pitch);
                    pm.box = p.box;
                    pm.Set(blend);
                    SetTurn(pm.src, p);
                    pm.Draw();
                    bench::PrintCheck(name, "pixman",
                                      InteriorDifference(p, [&](int X, int Y, uint32_t* a, uint32_t* b) {
                                          DisplayChannels(display, word(drawn, X, Y), a);
                                          DisplayChannels(display, word(pmPixels, X, Y), b);
                                      }).most,
                                      display.bytes == 2 ? 33 : kToleratedPixman,
                                      display.bytes == 2 ? kWhyPixman16 : kWhyPixman);
                    bench::Case(name, ours, "pixman", [&] { pm.Draw(); });
#endif
                }
            }
}

} // namespace

int main()
{
    std::printf("Turned blits: ours (memory images, display memory) against pixman and SDL2\n");
    MemoryImageCases();
    SurfaceCases();
    return 0;
}
