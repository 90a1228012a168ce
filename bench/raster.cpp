// The triangle rasteriser beside SDL2's software renderer (SDL_RenderGeometry over an SDL_Surface)
// drawing the same triangles of the same scenes: a textured 10 x 10 mesh with vertex alpha, an
// 8 x 3 ribbon with vertex colours, and rotated, scaled alpha sprites, point and bilinear, at
// 64 x 64, 800 x 600 and 1920 x 1080.
// The sprites are also drawn by pixman as affine transforms of the texture, nearest or bilinear,
// composited over: the peer that filters the same way. Untextured quads in the additive and
// replacing blends go against pixman's aliased triangles of a solid colour, ADD and SRC, and SDL2's
// additive geometry.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../tests/raster/RasterScenes.h"
#include "BenchCase.h"
#include "raster/TriangleRasterizer.h"

#ifdef KELVARRA_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace rasterscenes;

// Owns both images for the whole of main and lends plain pointers, so it has to outlive every
// scene's drawing. The choice in For rests on vertexColors alone: an untextured scene gets an
// image too, and SdlSide then leaves it unused.
struct Textures {
    std::unique_ptr<Vrim::MemoryImage> sprite = MakeSpriteTexture(true);
    std::unique_ptr<Vrim::MemoryImage> opaque = MakeSpriteTexture(false);
    // The mesh is textured opaque, the sprites with alpha.
    Vrim::MemoryImage* For(const Scene& s) { return s.vertexColors ? opaque.get() : sprite.get(); }
};

// The share of pixels whose channels differ by more than `by`, and the largest difference.
void Compare(const uint32_t* a, const uint32_t* b, size_t n, int by, double& share, int& most)
{
    size_t over = 0;
    // Both results are overwritten, so callers can pass the same variables to check after check.
    // The pixel count must not be zero, since the share divides by it.
    most = 0;
    for (size_t i = 0; i < n; ++i) {
        // Comparing one pixel at a time counts pixels and not channels: a pixel with three
        // channels off adds one to the share.
        const int d = bench::MaxChannelDifference(a + i, b + i, 1, false);
        most = std::max(most, d);
        // The limit itself still passes: with `by` at 8, a difference of 8 is not counted and one
        // of 9 is.
        over += d > by ? 1 : 0;
    }
    share = double(over) / double(n);
}

void PrintShareCheck(const std::string& name, const char* peer, double share, int most, double tolerated,
                     const char* why)
{
    // The 8 is fixed in the text, so callers have to give Compare the same limit. Shares come in
    // as fractions, 0.05 printing as 5.0%, and only the share decides the verdict; the largest
    // difference is just shown.
    std::printf("check %s vs %s: %.2f%% of pixels differ by more than 8 (largest %d), tolerated %.1f%% (%s)%s\n",
                name.c_str(), peer, share * 100, most, tolerated * 100, why,
                share > tolerated ? " -- OUTPUTS DISAGREE" : "");
}

// One scene made ready for SDL2: the constructor converts the texture and the triangles, so that a
// timed Draw covers the geometry alone. The object owns its three handles and frees them in its
// destructor, so it is used in place and not copied.
struct SdlSide {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;

    SdlSide(const Scene& s, Vrim::MemoryImage* image)
    {
        // The surface takes the scene's own pixel layout, so that Compare can read both results as
        // the same 32-bit words.
        const Uint32 format = s.format == Vrim::RasterPixelFormat::RGB888 ? SDL_PIXELFORMAT_RGB888
                                                                          : SDL_PIXELFORMAT_ARGB8888;
        surface = SDL_CreateRGBSurfaceWithFormat(0, s.width, s.height, 32, format);
        renderer = SDL_CreateSoftwareRenderer(surface);
        if (s.textured) {
            // This surface only borrows the image's pixels. The texture made from it holds its own
            // copy, so the surface can be freed at once.
            SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormatFrom(
                image->GetPixels(), image->mWidth, image->mHeight, 32, image->mWidth * 4,
                SDL_PIXELFORMAT_ARGB8888);
            texture = SDL_CreateTextureFromSurface(renderer, pixels);
            SDL_FreeSurface(pixels);
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(texture, s.bilinear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        }
        // The renderer's blend mode counts for untextured geometry; a textured draw follows the
        // mode set on the texture.
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        // The same triangles as a list; pixel centres lie half a pixel further on in SDL.
        for (const auto& strip : s.strips) {
            // Taken before the strip's vertices are added, so that its indices start at its own
            // first vertex: after one strip of four, the next has base 4.
            const int base = int(vertices.size());
            for (const auto& v : strip) {
                // Opaque white leaves the texels as they are when the scene has no vertex colours.
                const uint32_t c = s.vertexColors ? v.color : 0xFFFFFFFF;
                vertices.push_back({{v.x + 0.5f, v.y + 0.5f},
                                    {Uint8(c >> 16), Uint8(c >> 8), Uint8(c), Uint8(c >> 24)},
                                    {v.u, v.v}});
            }
            // A strip of n vertices gives n - 2 triangles, each sharing two vertices with the one
            // before: four vertices give 0 1 2 and 1 2 3. A strip shorter than three gives none.
            // The winding alternates, which does not matter as SDL draws both sides.
            for (int k = 0; k + 2 < int(strip.size()); ++k)
                for (int i : {k, k + 1, k + 2})
                    indices.push_back(base + i);
        }
    }
    ~SdlSide()
    {
        // The order matters: destroying a renderer also destroys its textures, so the texture goes
        // first, and the surface goes last because the renderer draws into it.
        if (texture)
            SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    void Draw()
    {
        SDL_RenderGeometry(renderer, texture, vertices.data(), int(vertices.size()), indices.data(),
                           int(indices.size()));
        // SDL queues its drawing. Without the flush the pixels might not be written when Compare
        // reads them, and the timing would cover little more than the queueing.
        SDL_RenderFlush(renderer);
    }
    // Read as one unbroken run of pixels, which holds because rows of 32-bit pixels need no
    // padding.
    uint32_t* Pixels() { return static_cast<uint32_t*>(surface->pixels); }
};

#ifdef KELVARRA_HAVE_PIXMAN
// Each sprite as pixman composites it: the texture through the inverse of the sprite's affine
// map, over the target within the sprite's bounding box.
struct PixmanSide {
    // The storage behind the two pixman images, which keep pointers into it. Neither vector may be
    // resized once its image exists.
    std::vector<uint32_t> texels, pixels;
    pixman_image_t* texture = nullptr;
    pixman_image_t* target = nullptr;
    // The transform leads from target pixels to texels, and the box is the part of the target to
    // composite, with x1 and y1 exclusive.
    struct Sprite {
        pixman_transform_t transform;
        int x0, y0, x1, y1;
    };
    std::vector<Sprite> sprites;

    PixmanSide(const Scene& s, Vrim::MemoryImage* image)
    {
        // A copy, because the loop below changes the texels and our own rasteriser still draws
        // from the image.
        texels.assign(image->GetPixels(), image->GetPixels() + size_t(image->mWidth) * image->mHeight);
        for (uint32_t& p : texels) {
            const uint32_t a = p >> 24;
            // Pixman blends premultiplied colours. The division truncates: 0x80FFA040 has alpha
            // 128, so 255, 160 and 64 become 128, 80 and 32, giving 0x80805020.
            p = a << 24 | (((p >> 16) & 255) * a / 255) << 16 | (((p >> 8) & 255) * a / 255) << 8 |
                ((p & 255) * a / 255);
        }
        texture = pixman_image_create_bits(PIXMAN_a8r8g8b8, image->mWidth, image->mHeight, texels.data(),
                                           image->mWidth * 4);
        pixman_image_set_filter(texture, s.bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST,
                                nullptr, 0);
        pixels.assign(size_t(s.width) * s.height, 0);
        target = pixman_image_create_bits(PIXMAN_a8r8g8b8, s.width, s.height, pixels.data(), s.width * 4);
        const double tw = image->mWidth, th = image->mHeight;
        for (const auto& strip : s.strips) {
            // Corners 0 (u 0, v 0), 1 (u 1, v 0) and 2 (u 0, v 1); pixman's pixel centres are ours
            // plus half a pixel.
            const double ox = strip[0].x + 0.5, oy = strip[0].y + 0.5;
            // The target's step for one texel along u: a sprite edge 128 pixels long over 64
            // texels, unrotated, gives ax 2 and ay 0. The next line does the same along v.
            const double ax = (strip[1].x - strip[0].x) / tw, ay = (strip[1].y - strip[0].y) / tw;
            const double bx = (strip[2].x - strip[0].x) / th, by = (strip[2].y - strip[0].y) / th;
            // The target area covered by one texel. The inverse divides by it, so a sprite's first
            // three corners must not lie on one line.
            const double det = ax * by - bx * ay;
            // texel = inverse([a b]) * (point - origin)
            const double m00 = by / det, m01 = -bx / det, m10 = -ay / det, m11 = ax / det;
            Sprite sp;
            // The identity supplies the last row, 0 0 1, which keeps the map affine; only the
            // upper two rows are filled in below.
            pixman_transform_init_identity(&sp.transform);
            sp.transform.matrix[0][0] = pixman_double_to_fixed(m00);
            sp.transform.matrix[0][1] = pixman_double_to_fixed(m01);
            // The shift that brings corner 0 to texel 0. At a scale of 2 with the corner at 10.5,
            // m00 is 0.5 and the shift -5.25, so 10.5 maps to 0.
            sp.transform.matrix[0][2] = pixman_double_to_fixed(-(m00 * ox + m01 * oy));
            sp.transform.matrix[1][0] = pixman_double_to_fixed(m10);
            sp.transform.matrix[1][1] = pixman_double_to_fixed(m11);
            sp.transform.matrix[1][2] = pixman_double_to_fixed(-(m10 * ox + m11 * oy));
            // The limits start inside out, so that the first vertex replaces all four.
            float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
            for (const auto& v : strip) {
                x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
            }
            // The box is cut to the target. It may be larger than a rotated sprite, since pixels
            // whose texel lies outside the texture read as clear and leave the target unchanged.
            sp.x0 = std::max(0, int(std::floor(x0)));
            sp.y0 = std::max(0, int(std::floor(y0)));
            // The extra pixel covers the half-pixel shift of the centres and makes the end
            // exclusive: a right edge at 20.3 gives 22, so column 21 is the last one drawn.
            sp.x1 = std::min(s.width, int(std::ceil(x1)) + 1);
            sp.y1 = std::min(s.height, int(std::ceil(y1)) + 1);
            sprites.push_back(sp);
        }
    }
    ~PixmanSide()
    {
        pixman_image_unref(texture);
        pixman_image_unref(target);
    }
    void Draw()
    {
        for (const Sprite& sp : sprites) {
            // One texture serves every sprite, so its transform is set anew before each composite.
            pixman_image_set_transform(texture, &sp.transform);
            // The source position equals the target position because the transform expects target
            // coordinates; passing 0, 0 would draw each sprite shifted by its box's corner.
            pixman_image_composite32(PIXMAN_OP_OVER, texture, nullptr, target, sp.x0, sp.y0, 0, 0, sp.x0,
                                     sp.y0, sp.x1 - sp.x0, sp.y1 - sp.y0);
        }
    }
};
#endif

// Untextured quads over the whole target, as two triangles, in the blends that do not weigh by
// the filler table: one colour added weighed by its alpha (pixman's ADD of the premultiplied
// solid colour, which is what the additive blend adds), written opaque (pixman's SRC of a solid),
// both through pixman's aliased triangles, and a colour per corner added (SDL2's geometry in its
// additive mode).
void BlendCases(int w, int h)
{
    const std::string size = SizeName(w, h);
    const size_t n = size_t(w) * size_t(h);
    // All three cases below share these two buffers, so each one refills both before its check.
    std::vector<uint32_t> ours(n), peer(n);
    auto background = [&](std::vector<uint32_t>& px) {
        // A scattered but repeatable pattern, the same for both sides: pixel 1 becomes 0xFF9E3779.
        // A pixel that only one side covers therefore shows up in the comparison.
        for (size_t i = 0; i < n; ++i)
            px[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    };
    const Vrim::RasterClip clip{0, 0, w, h};
    auto quad = [&](uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
        // Our pixel centres lie on whole numbers, so a quad from -0.5 to w - 0.5 covers columns 0
        // to w - 1 exactly. The corners come in strip order: top left, top right, bottom left,
        // bottom right.
        const float x1 = float(w) - 0.5f, y1 = float(h) - 0.5f;
        return std::vector<Vrim::TexVertex>{{-0.5f, -0.5f, 0, 0, c0}, {x1, -0.5f, 0, 0, c1},
                                            {-0.5f, y1, 0, 0, c2}, {x1, y1, 0, 0, c3}};
    };
    auto draw = [&](const std::vector<Vrim::TexVertex>& q, Vrim::RasterBlend blend) {
        Vrim::RasterizeTriangleStrip(q.data(), int(q.size()), nullptr, {255, 255, 255, 255}, blend,
                                     clip, ours.data(), w * 4, Vrim::RasterPixelFormat::RGB888, false,
                                     true);
    };
#ifdef KELVARRA_HAVE_PIXMAN
    // The image draws straight into `peer`, so the checks below read its result there without a
    // copy.
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, peer.data(), w * 4);
    // The quad's two triangles; pixman's pixel centres are ours plus a half.
    const pixman_fixed_t fw = pixman_int_to_fixed(w), fh = pixman_int_to_fixed(h);
    // Split along the same diagonal as our strip, from the top right to the bottom left.
    const pixman_triangle_t triangles[2] = {{{0, 0}, {fw, 0}, {0, fh}}, {{fw, 0}, {fw, fh}, {0, fh}}};
    auto pixmanTriangles = [&](pixman_op_t op, pixman_image_t* fill) {
        // The one-bit mask makes a pixel either covered or not, so the shared diagonal gets no
        // partly covered pixels that would break the exact comparison.
        pixman_composite_triangles(op, fill, target, PIXMAN_a1, 0, 0, 0, 0, 2, triangles);
    };
    {
        const uint32_t c = 0x80FFA040, a = c >> 24;
        const std::string name = "raster/untextured additive, one colour, RGB888, " + size;
        // The colour the additive blend adds: each channel times alpha, shifted down by 8.
        auto premultiplied = [&](int shift) { return uint16_t(((((c >> shift) & 0xFF) * a) >> 8) * 257); };
        // Worked through: 255, 160 and 64 times 128, shifted down by 8, give 127, 80 and 32. The
        // factor 257 widens 8 bits to pixman's 16 by repeating the byte, so 127 becomes 0x7F7F.
        const pixman_color_t solid{premultiplied(16), premultiplied(8), premultiplied(0), uint16_t(a * 257)};
        pixman_image_t* fill = pixman_image_create_solid_fill(&solid);
        const auto q = quad(c, c, c, c);
        auto pixmanAdd = [&] { pixmanTriangles(PIXMAN_OP_ADD, fill); };
        // An additive draw depends on what is already there, so the check needs one draw from each
        // side over a fresh background.
        background(ours);
        background(peer);
        draw(q, Vrim::RasterBlend::Additive);
        pixmanAdd();
        bench::PrintCheck(name, "pixman", bench::MaxChannelDifference(ours.data(), peer.data(), n, false), 0,
                          "the same saturating sums");
        // The timed draws go on adding to what the check left behind, so filling the background is
        // not part of the time.
        bench::Case(name, [&] { draw(q, Vrim::RasterBlend::Additive); }, "pixman", pixmanAdd);
        // Released only after the timing, as the lambda above holds the fill by reference.
        pixman_image_unref(fill);
    }
    {
        const uint32_t c = 0x80FFA040;
        const std::string name = "raster/untextured replace, one colour, RGB888, " + size;
        // The replacing blend writes the colour without weighing it, so the solid is opaque
        // although c has an alpha of 0x80, and each channel is its byte repeated: 0xA0 becomes
        // 0xA0A0.
        const pixman_color_t solid{0xFFFF, 0xA0A0, 0x4040, 0xFFFF};
        pixman_image_t* fill = pixman_image_create_solid_fill(&solid);
        const auto q = quad(c, c, c, c);
        auto pixmanSrc = [&] { pixmanTriangles(PIXMAN_OP_SRC, fill); };
        background(ours);
        background(peer);
        draw(q, Vrim::RasterBlend::Replace);
        pixmanSrc();
        bench::PrintCheck(name, "pixman", bench::MaxChannelDifference(ours.data(), peer.data(), n, false), 0,
                          "both write the colour");
        bench::Case(name, [&] { draw(q, Vrim::RasterBlend::Replace); }, "pixman", pixmanSrc);
        pixman_image_unref(fill);
    }
    // Only pixman's handle goes; the pixels belong to `peer`, which the SDL2 case reuses.
    pixman_image_unref(target);
#endif
    {
        const std::string name = "raster/untextured additive, vertex colours, RGB888, " + size;
        // Each corner has its own alpha as well, from 0x40 to 0xFF, so that both colour and weight
        // vary across the quad.
        const auto q = quad(0xFFFF2000, 0x8020FF40, 0x404080FF, 0xC0FFFFFF);
        // The surface borrows `peer`, so SDL2's result is also compared in place.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(peer.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGB888);
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_ADD);
        std::vector<SDL_Vertex> vertices;
        for (const auto& v : q) {
            const uint32_t c = v.color;
            vertices.push_back({{v.x + 0.5f, v.y + 0.5f}, {Uint8(c >> 16), Uint8(c >> 8), Uint8(c), Uint8(c >> 24)}, {0, 0}});
        }
        // The second triangle has the corners of our strip's second one, in another order. With
        // the same diagonal, both sides interpolate between the same three colours at each pixel.
        const int indices[6] = {0, 1, 2, 1, 3, 2};
        auto sdlAdd = [&] {
            SDL_RenderGeometry(renderer, nullptr, vertices.data(), int(vertices.size()), indices, 6);
            SDL_RenderFlush(renderer);
        };
        background(ours);
        background(peer);
        draw(q, Vrim::RasterBlend::Additive);
        sdlAdd();
        double share;
        int most;
        Compare(ours.data(), peer.data(), n, 8, share, most);
        PrintShareCheck(name, "SDL2", share, most, 0.05,
                        "SDL interpolates the corner colours in its own steps and rounds its products");
        bench::Case(name, [&] { draw(q, Vrim::RasterBlend::Additive); }, "SDL2", sdlAdd);
        // The renderer goes before the surface it draws into; `peer` itself outlives both.
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
}

} // namespace

int main()
{
    std::printf("Triangles: ours (the rasteriser) against SDL2's software renderer and pixman\n");
    Textures textures;
    std::vector<Scene> scenes;
    // Four scenes at each of three sizes, twelve in all.
    for (const auto& [w, h] : {std::pair{64, 64}, std::pair{800, 600}, std::pair{1920, 1080}})
        for (Scene s : {MeshScene(w, h), RibbonScene(w, h), SpriteScene(false, w, h), SpriteScene(true, w, h)})
            scenes.push_back(std::move(s));
    for (const Scene& s : scenes) {
        const std::string name = "raster/" + s.name;
        Vrim::MemoryImage* texture = textures.For(s);
        const int pitch = s.width * BytesPerPixel(s);
        const size_t n = size_t(s.width) * s.height;
        // Allocated in bytes because the scene functions work with a pitch, yet the checks read it
        // as n 32-bit words, so a scene here has to use four bytes a pixel.
        std::vector<uint8_t> target(size_t(pitch) * s.height);
        SdlSide sdl(s, texture);

        // Checks over an opaque background, where every peer's blend means the same.
        auto opaqueBackground = [&](uint32_t* px) {
            FillBackground(s, reinterpret_cast<uint8_t*>(px), pitch);
            // The scene's background may carry other alpha values, so they are forced to 255 after
            // the fill; the timed runs further down use the background as it comes.
            for (size_t i = 0; i < n; ++i)
                px[i] |= 0xFF000000u;
        };
        // The same memory as `target`, seen as pixels: drawing through one changes what the other
        // reads.
        uint32_t* ours = reinterpret_cast<uint32_t*>(target.data());
        opaqueBackground(ours);
        DrawScene(s, texture, target.data(), pitch);
        opaqueBackground(sdl.Pixels());
        sdl.Draw();
        double share;
        int most;
        Compare(ours, sdl.Pixels(), n, 8, share, most);
        if (s.textured)
            PrintShareCheck(name, "SDL2", share, most, s.bilinear ? 0.5 : 0.4,
                            "SDL's software geometry samples the nearest texel at its own positions and "
                            "never filters: the texture's checker edges fall apart");
        else if (s.width < 200)
            PrintShareCheck(name, "SDL2", share, most, 0.15,
                            "edge pixels: the two fill rules differ by half a pixel, and on a small target "
                            "the ribbon's bands are three pixels wide");
        else
            PrintShareCheck(name, "SDL2", share, most, 0.05,
                            "edge pixels: the two fill rules differ by half a pixel");

        // Both targets hold the check's result by now, so they get the scene's own background
        // again and start the timing alike.
        FillBackground(s, target.data(), pitch);
        FillBackground(s, static_cast<uint8_t*>(sdl.surface->pixels), pitch);
        bench::Case(name, [&] { DrawScene(s, texture, target.data(), pitch); }, "SDL2", [&] { sdl.Draw(); });
#ifdef KELVARRA_HAVE_PIXMAN
        // Sprite scenes only: PixmanSide takes the first three vertices of each strip as a
        // sprite's corners and applies no vertex colours, which a coloured mesh would need.
        if (s.textured && !s.vertexColors) {
            PixmanSide pm(s, texture);
            // Our side is drawn afresh as well, since the timed run against SDL2 has left the
            // target changed.
            opaqueBackground(ours);
            DrawScene(s, texture, target.data(), pitch);
            opaqueBackground(pm.pixels.data());
            pm.Draw();
            Compare(ours, pm.pixels.data(), n, 8, share, most);
            PrintShareCheck(name, "pixman", share, most, 0.05,
                            "edge pixels: pixman filters against the clear border outside the texture");
            FillBackground(s, target.data(), pitch);
            FillBackground(s, reinterpret_cast<uint8_t*>(pm.pixels.data()), pitch);
            bench::Case(name, [&] { DrawScene(s, texture, target.data(), pitch); }, "pixman", [&] { pm.Draw(); });
        }
#endif
    }
    // These quads belong to no scene, so they run once for each size, after the loop over the
    // scenes.
    for (const auto& [w, h] : {std::pair{64, 64}, std::pair{800, 600}, std::pair{1920, 1080}})
        BlendCases(w, h);
    return 0;
}
