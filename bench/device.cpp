// The software 3D device drawing a full-screen textured alpha layer (800 x 600, X8R8G8B8
// target, A8R8G8B8 texture, source-alpha blending), point-sampled and bilinear, beside the
// device's former per-pixel float renderer (kept here as the peer it replaced) and SDL2's
// software geometry (SDL_RenderGeometry on a software renderer), timed in interleaved batches;
// then the device's fillers on one thread, with and without their eight-pixel spans.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "BenchCase.h"
#include "platform/d3d/Direct3D.h"
#include "platform/ddraw/DirectDraw.h"
#include "raster/TriangleRasterizer.h"

namespace {

using namespace plat;

// Target, texture and layer share this size, so one texel falls on one pixel and the filters are
// compared without scaling.
constexpr int kWidth = 800, kHeight = 600;

uint32_t LayerTexel(int x, int y)
{
    // A soft vignette over smooth gradients: every alpha from 0 to 255 occurs, and neighbouring
    // texels differ little, so that a peer placing a texel half a pixel off still agrees.
    const float dx = float(x) / kWidth - 0.5f, dy = float(y) / kHeight - 0.5f;
    // Alpha falls from 255 at the centre to 0 at a distance of 1 / 2.2, about 0.45. At (400, 300)
    // the distance is 0 and alpha 255; at (0, 300) it is 0.5, giving 1 - 1.1, which the clamp
    // lifts to 0.
    const uint32_t a = uint32_t(std::clamp(1.0f - 2.2f * std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f) * 255);
    const uint32_t r = uint32_t(x * 255 / (kWidth - 1)), g = uint32_t(y * 255 / (kHeight - 1));
    // The largest x + y is 799 + 599 = 1398, which is the divisor, so the last texel gets exactly
    // 255 and the sum stays within its byte.
    const uint32_t b = uint32_t((x + y) * 255 / (kWidth + kHeight - 2));
    return a << 24 | r << 16 | g << 8 | b;
}

// Red and green start again at 0 after 256 pixels, so the blends meet many different values below
// them.
uint32_t Background(int x, int y) { return 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | 0x40; }

// ---- The former device: edge functions in double, float attributes, rounded /255 blends ----

struct OldDevice {
    // Borrowed, not copied: the texels must outlive this object.
    const uint32_t* texels;
    int texWidth, texHeight;
    bool linear;

    static uint32_t Ch(uint32_t c, int s) { return (c >> s) & 0xFF; }
    // Adding 127 rounds to the nearest value, and multiplying by 255 gives the number back: (200 *
    // 255 + 127) / 255 = 200.
    static uint32_t Mul255(uint32_t a, uint32_t b) { return (a * b + 127) / 255; }
    // A plain cast would round towards zero and turn -0.5 into 0, where the sampling and the
    // bounds below need -1. Negating before and after makes it a ceiling.
    static int Floor(double v) { return int(std::floor(v)); }

    uint32_t Texel(int x, int y) const
    {
        // Clamping repeats the border texel. Bilinear sampling asks for neighbours one step beyond
        // the texture at its edges, and a coordinate of exactly 1 would land one past the end.
        x = std::clamp(x, 0, texWidth - 1);
        y = std::clamp(y, 0, texHeight - 1);
        return texels[size_t(y) * size_t(texWidth) + size_t(x)];
    }
    uint32_t Sample(float u, float v) const
    {
        const float x = u * float(texWidth), y = v * float(texHeight);
        if (!linear)
            return Texel(Floor(x), Floor(y));
        // Texel centres lie at halves, so taking off 0.5 makes whole numbers mean centres. At x =
        // 10.75, fx is 10.25: x0 is 10, wx is 0.25, and texel 11 gets a quarter of the weight.
        const float fx = x - 0.5f, fy = y - 0.5f;
        const int x0 = Floor(fx), y0 = Floor(fy);
        const float wx = fx - float(x0), wy = fy - float(y0);
        const uint32_t t00 = Texel(x0, y0), t10 = Texel(x0 + 1, y0), t01 = Texel(x0, y0 + 1),
                       t11 = Texel(x0 + 1, y0 + 1);
        uint32_t out = 0;
        // Alpha is filtered along with the colours, each channel by itself and without
        // premultiplying.
        for (int s = 24; s >= 0; s -= 8) {
            const float top = float(Ch(t00, s)) * (1 - wx) + float(Ch(t10, s)) * wx;
            const float bottom = float(Ch(t01, s)) * (1 - wx) + float(Ch(t11, s)) * wx;
            // Adding 0.5 before the floor rounds to the nearest value.
            out |= uint32_t(std::clamp(Floor(double(top * (1 - wy) + bottom * wy) + 0.5), 0, 255)) << s;
        }
        return out;
    }
    // Blends one texel over the pixel by the texel's alpha. The result is written with a zero
    // alpha byte, so pictures made here can be compared by colour alone.
    void Shade(uint32_t* p, float u, float v) const
    {
        const uint32_t t = Sample(u, v);
        const uint32_t a = Mul255(Ch(t, 24), 255);
        // The two weights add up to 255. For s = 200, d = 100 and a = 128 this is (25600 + 12700 +
        // 127) / 255 = 150.
        auto mix = [&](uint32_t s, uint32_t d) { return std::min<uint32_t>(255, (s * a + d * (255 - a) + 127) / 255); };
        *p = mix(Mul255(Ch(t, 16), 255), Ch(*p, 16)) << 16 | mix(Mul255(Ch(t, 8), 255), Ch(*p, 8)) << 8 |
             mix(Mul255(Ch(t, 0), 255), Ch(*p, 0));
    }
    struct V {
        float x, y, u, v;
    };
    // Tests each pixel of the clipped bounding box against the three edges and takes the
    // interpolation weights from the same edge values. Corners may come in either winding.
    void Triangle(const V& a, const V& b0, const V& c0, uint32_t* bits) const
    {
        // Twice the signed area of the triangle p0, p1, (x, y); the sign tells which side of the
        // edge the point is on.
        auto edge = [](const V& p0, const V& p1, double x, double y) {
            return (double(p1.x) - p0.x) * (y - p0.y) - (double(p1.y) - p0.y) * (x - p0.x);
        };
        double area = edge(a, b0, c0.x, c0.y);
        const V* b = &b0;
        const V* c = &c0;
        // Swapping two corners makes the area positive, so that inside means three values of at
        // least 0. Pointers are swapped, so texture coordinates move with their corners.
        if (area < 0) {
            std::swap(b, c);
            area = -area;
        }
        // A pixel exactly on an edge belongs to a left or a top edge. Two neighbouring triangles
        // run along their shared edge in opposite directions, so one of them owns it; otherwise
        // the diagonal would be blended twice or left out.
        auto owns = [](const V& p0, const V& p1) {
            const float dy = p1.y - p0.y;
            return dy < 0 || (dy == 0 && p1.x > p0.x);
        };
        const bool ownAB = owns(a, *b), ownBC = owns(*b, *c), ownCA = owns(*c, a);
        // First whole pixel at or right of the leftmost corner, kept on the target: -0.5 gives 0.
        // The upper bound is a floor, so 799.5 gives 799.
        const int x0 = std::max(-Floor(-std::min({a.x, b->x, c->x})), 0);
        const int x1 = std::min(Floor(std::max({a.x, b->x, c->x})), kWidth - 1);
        const int y0 = std::max(-Floor(-std::min({a.y, b->y, c->y})), 0);
        const int y1 = std::min(Floor(std::max({a.y, b->y, c->y})), kHeight - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // Whole coordinates stand for pixel centres, which is why the corners in Draw lie
                // at -0.5.
                const double eBC = edge(*b, *c, x, y), eCA = edge(*c, a, x, y), eAB = edge(a, *b, x, y);
                if (eBC < 0 || eCA < 0 || eAB < 0)
                    continue;
                if ((eBC == 0 && !ownBC) || (eCA == 0 && !ownCA) || (eAB == 0 && !ownAB))
                    continue;
                // The edge opposite a corner gives that corner's weight: at a itself eBC equals
                // the area, so wa is 1 and the others are 0.
                const float wa = float(eBC / area), wb = float(eCA / area), wc = float(eAB / area);
                Shade(bits + size_t(y) * kWidth + size_t(x), a.u * wa + b->u * wb + c->u * wc,
                      a.v * wa + b->v * wb + c->v * wc);
            }
    }
    void Draw(uint32_t* bits) const
    {
        // The half-pixel shift puts pixel centres on texel centres: at x = 0, u is 0.5 / 800, so u
        // times the width is 0.5, the middle of texel 0.
        const V q[4] = {{-0.5f, -0.5f, 0, 0}, {-0.5f, kHeight - 0.5f, 0, 1}, {kWidth - 0.5f, -0.5f, 1, 0},
                        {kWidth - 0.5f, kHeight - 0.5f, 1, 1}};
        Triangle(q[0], q[1], q[2], bits);
        Triangle(q[1], q[3], q[2], bits);
    }
};

// ---- Our device ----

struct Ours {
    DirectDraw* dd = nullptr;
    Direct3D* d3d = nullptr;
    DirectDrawSurface* target = nullptr;
    DirectDrawSurface* texture = nullptr;
    Direct3DDevice* device = nullptr;

    // The device set-up cannot fail here; if it did, the bench would measure nothing.
    static void Must(HRESULT result, const char* what)
    {
        if (Failed(result)) {
            std::fprintf(stderr, "%s failed: 0x%08x\n", what, unsigned(result));
            std::abort();
        }
    }

    // Target and texture are created before the device, which is made for the target. The filter
    // is fixed here, so each filter needs an object of its own.
    explicit Ours(bool linear)
    {
        Must(DirectDrawCreateEx(nullptr, &dd), "DirectDrawCreateEx");
        dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        QueryDirect3D(dd, &d3d);
        DDSurfaceDesc desc;
        // The flags name the fields of the description that count; a field set without its flag
        // would be ignored.
        desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.width = kWidth;
        desc.height = kHeight;
        desc.pixelFormat = ddformat::X8R8G8B8;
        desc.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
        Must(dd->CreateSurface(&desc, &target), "CreateSurface");
        // The description is used again with its size unchanged, so the texture is as large as the
        // target.
        desc.pixelFormat = ddformat::A8R8G8B8;
        desc.caps = DDSCAPS_TEXTURE;
        Must(dd->CreateSurface(&desc, &texture), "CreateSurface");
        DDSurfaceDesc locked;
        Must(texture->Lock(nullptr, &locked, DDLOCK_WAIT), "Lock");
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t t = LayerTexel(x, y);
                // Rows are stepped by the pitch the lock returned, which may be larger than the
                // width times 4.
                std::memcpy(static_cast<uint8_t*>(locked.surface) + size_t(y) * locked.pitch + size_t(x) * 4, &t, 4);
            }
        texture->Unlock();
        Must(d3d->CreateDevice(target, &device), "CreateDevice");
        // A scene is open from here until the destructor; Draw closes it and opens the next, so
        // the calls stay paired.
        device->BeginScene();
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        // Together these two factors give s * a + d * (1 - a), the blend the other renderers use.
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        // The texture's alpha is multiplied by the vertex alpha, which Draw sets to 255, so the
        // texel's alpha decides the blend.
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        // Both filters are set alike, so it does not matter whether drawing at one texel per pixel
        // counts as enlarging or shrinking.
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, linear ? D3DTFG_LINEAR : D3DTFG_POINT);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, linear ? D3DTFN_LINEAR : D3DTFN_POINT);
        device->SetTexture(0, texture);
    }
    ~Ours()
    {
        // The texture is unbound and the scene closed while the device still exists; then the
        // objects go in reverse order of their making.
        device->SetTexture(0, nullptr);
        device->EndScene();
        device->Release();
        texture->Release();
        target->Release();
        d3d->Release();
        dd->Release();
    }
    // Callers index this as kWidth pixels per row, so it relies on the target's rows having no
    // padding.
    uint32_t* Pixels() const { return reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(target->Pixels())); }
    void Draw()
    {
        auto v = [](float x, float y, float u, float w) {
            D3DTLVertex t;
            t.sx = x;
            t.sy = y;
            t.color = 0xFFFFFFFF;
            t.tu = u;
            t.tv = w;
            return t;
        };
        // The same corners, in the same order, as in the former device, so both cut the layer
        // along the same diagonal.
        const D3DTLVertex q[4] = {v(-0.5f, -0.5f, 0, 0), v(-0.5f, kHeight - 0.5f, 0, 1),
                                  v(kWidth - 0.5f, -0.5f, 1, 0), v(kWidth - 0.5f, kHeight - 0.5f, 1, 1)};
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q, 4, 0);
        // A frame's scene ends with it: the device draws a scene's calls by then.
        device->EndScene();
        device->BeginScene();
    }
};

// ---- The device's fillers on the calling thread alone, without the band threads ----

struct OneThread {
    const uint32_t* texels;
    bool linear;
    uint32_t* bits;

    void Draw() const
    {
        // Corners, coordinates and white colour repeat those of our device's Draw; the check
        // against the device with a tolerance of 0 depends on it.
        const Vrim::TexVertex q[4] = {{-0.5f, -0.5f, 0, 0, 0xFFFFFFFF},
                                      {-0.5f, kHeight - 0.5f, 0, 1, 0xFFFFFFFF},
                                      {kWidth - 0.5f, -0.5f, 1, 0, 0xFFFFFFFF},
                                      {kWidth - 0.5f, kHeight - 0.5f, 1, 1, 0xFFFFFFFF}};
        const Vrim::RasterSource source{texels, kWidth, kHeight, true};
        Vrim::RasterizeTriangleStrip(q, 4, &source, {255, 255, 255, 255}, Vrim::RasterBlend::Normal,
                                     {0, 0, kWidth, kHeight}, bits, kWidth * 4,
                                     Vrim::RasterPixelFormat::RGB888, linear, false);
    }
};

// ---- SDL2 ----

struct Sdl {
    SDL_Surface* surface;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    std::vector<SDL_Vertex> vertices;
    // Two triangles sharing the edge from 1 to 2, as the strips of the other renderers do.
    int indices[6] = {0, 1, 2, 1, 3, 2};

    Sdl(const std::vector<uint32_t>& texels, bool linear)
    {
        surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(texels.data()), kWidth,
                                                                 kHeight, 32, kWidth * 4, SDL_PIXELFORMAT_ARGB8888);
        // The texture takes its own copy of the pixels, so the temporary surface can be freed at
        // once.
        texture = SDL_CreateTextureFromSurface(renderer, pixels);
        SDL_FreeSurface(pixels);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        const SDL_Color white{255, 255, 255, 255};
        // The corners are whole numbers, without the half-pixel shift of the others, since SDL
        // counts from pixel edges.
        vertices = {{{0, 0}, white, {0, 0}}, {{0, kHeight}, white, {0, 1}}, {{kWidth, 0}, white, {1, 0}},
                    {{kWidth, kHeight}, white, {1, 1}}};
    }
    ~Sdl()
    {
        // Destroying the renderer would destroy its textures too, so the texture goes first, and
        // the surface last because the renderer draws into it.
        SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    uint32_t* Pixels() const { return static_cast<uint32_t*>(surface->pixels); }
    void Draw()
    {
        SDL_RenderGeometry(renderer, texture, vertices.data(), 4, indices, 6);
        // SDL queues its draw calls. Without the flush the work could fall outside the timed call,
        // and the comparison could read pixels not yet drawn.
        SDL_RenderFlush(renderer);
    }
};

void Reset(uint32_t* pixels)
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels[size_t(y) * kWidth + size_t(x)] = Background(x, y);
}

} // namespace

int main()
{
    std::vector<uint32_t> texels(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            texels[size_t(y) * kWidth + size_t(x)] = LayerTexel(x, y);
    // Shared by both passes of the loop, so it has to be reset before each comparison.
    std::vector<uint32_t> oldPixels(texels.size());
    const size_t n = texels.size();
    for (const bool linear : {false, true}) {
        const std::string name = linear ? "layer 800x600 bilinear" : "layer 800x600 point";
        Ours ours(linear);
        Sdl sdl(texels, linear);
        OldDevice old{texels.data(), kWidth, kHeight, linear};

        // One frame each over the same background.
        Reset(ours.Pixels());
        // Draw has ended its scene when it returns, so the target can be read straight afterwards.
        ours.Draw();
        Reset(oldPixels.data());
        old.Draw(oldPixels.data());
        Reset(sdl.Pixels());
        sdl.Draw();
        // Texel alphas of 240 and more are written opaque and 8 and less leave the pixel (up to
        // 15 steps from a plain blend), products truncate where the former device rounded /255,
        // and the filter weighs a texel at its own centre by 254/256; SDL2 has its own rounding
        // and places its filter's texels its own way.
        const char* why = "opaque from alpha 240, left up to 8, truncated products";
        bench::PrintCheck(name, "old-device",
                          bench::MaxChannelDifference(ours.Pixels(), oldPixels.data(), n, false), 16,
                          why);
        bench::PrintCheck(name, "SDL2-RenderGeometry",
                          bench::MaxChannelDifference(ours.Pixels(), sdl.Pixels(), n, false), 16,
                          why);

        // The same fillers on this thread alone, with their eight-pixel spans and without:
        // the device's picture to the bit.
        std::vector<uint32_t> one(n), scalar(n);
        Reset(one.data());
        Reset(scalar.data());
        const OneThread wide{texels.data(), linear, one.data()};
        const OneThread narrow{texels.data(), linear, scalar.data()};
        // The switch for the spans is shared by the whole rasterizer, so the value found here is
        // remembered and put back.
        const bool simd = Vrim::RasterSimdEnabled();
        // Restores the switch on each call, not once at the end, because the timing alternates
        // batches of this with batches that need the spans as they were.
        auto drawScalar = [&] {
            Vrim::SetRasterSimdEnabled(false);
            narrow.Draw();
            Vrim::SetRasterSimdEnabled(simd);
        };
        // Drawn before the timings start, while our device's target still holds its single frame;
        // later the frames pile up and the pictures could no longer be compared.
        wide.Draw();
        drawScalar();
        const std::string single = name + " one thread";
        bench::PrintCheck(single, "device",
                          bench::MaxChannelDifference(one.data(), ours.Pixels(), n, false), 0,
                          "the same fillers");
        bench::PrintCheck(single, "scalar-spans",
                          bench::MaxChannelDifference(one.data(), scalar.data(), n, false), 0,
                          "the same arithmetic");
        bench::PrintCheck(single, "SDL2-RenderGeometry",
                          bench::MaxChannelDifference(one.data(), sdl.Pixels(), n, false), 16, why);

        // Blending frame over frame: the time does not depend on what lies below.
        bench::Case(name, [&] { ours.Draw(); }, "old-device", [&] { old.Draw(oldPixels.data()); });
        bench::Case(name, [&] { ours.Draw(); }, "SDL2-RenderGeometry", [&] { sdl.Draw(); });
        // SDL2's software renderer draws on one thread too.
        bench::Case(single, [&] { wide.Draw(); }, "SDL2-RenderGeometry", [&] { sdl.Draw(); });
        // Both sides run the same filler, so the ratio shows what the eight-pixel spans gain.
        bench::Case(single, [&] { wide.Draw(); }, "scalar-spans", drawScalar);
    }
    return 0;
}
