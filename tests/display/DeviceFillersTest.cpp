// The software device's states mapped onto the rasteriser's fillers: random triangles drawn by
// the device in every state, target and texture format it maps, against the fillers' reference
// given what each state stands for, with the eight-pixel spans and without; and large
// primitives, filled in row bands, against the rasteriser drawing the same on one thread.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/d3d/Direct3D.h"
#include "platform/ddraw/DirectDraw.h"
#include "raster/TriangleRasterTable.h"
#include "raster/TriangleRasterizer.h"
#include "support/RasterReference.h"
#include "support/SoftDevice.h"

namespace {

using namespace plat;
using Vrim::RasterBlend;

// What a state set stands for in the rasteriser's terms.
struct State {
    const char* name;
    // The fields from here to linear are what the device is given. Those from blend on are what
    // the reference filler is told, and the two halves of a row have to mean the same picture.
    bool blending;
    uint32_t src, dest;
    bool textured; // a texture is set
    uint32_t colorOp, alphaOp;
    // Sets both the magnifying and the minifying filter, so the size of the triangle against its
    // texture does not decide which filler is used.
    bool linear;
    RasterBlend blend;
    bool textureAlpha;         // the texels' alpha counts
    // Applied to the vertex colours of textured draws as (colour & keep) | force. With keep
    // 0xFF000000 and force 0x00FFFFFF, 0x80FF4020 becomes 0x80FFFFFF: the texel's colour passes
    // unchanged while the diffuse alpha still counts.
    uint32_t keep, force;      // diffuse bits kept, bits set
};

// Several rows reach one filler by different states. Blending switched off and one over zero both
// mean Replace, and a texture whose colour stage is disabled draws like no texture at all.
// Additive weighs the source by its alpha, while Add takes it as it is.
const State kStates[] = {
    {"alpha blend", true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, D3DTOP_MODULATE,
     D3DTOP_MODULATE, false, RasterBlend::Normal, true, 0xFFFFFFFF, 0},
    {"alpha blend, linear", true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, D3DTOP_MODULATE,
     D3DTOP_MODULATE, true, RasterBlend::Normal, true, 0xFFFFFFFF, 0},
    {"additive", true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, true, D3DTOP_MODULATE, D3DTOP_MODULATE,
     false, RasterBlend::Additive, true, 0xFFFFFFFF, 0},
    {"additive, linear", true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, true, D3DTOP_MODULATE,
     D3DTOP_MODULATE, true, RasterBlend::Additive, true, 0xFFFFFFFF, 0},
    {"one plus one", true, D3DBLEND_ONE, D3DBLEND_ONE, true, D3DTOP_MODULATE, D3DTOP_MODULATE,
     false, RasterBlend::Add, false, 0xFFFFFFFF, 0},
    {"no blending", false, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, D3DTOP_MODULATE,
     D3DTOP_MODULATE, false, RasterBlend::Replace, false, 0xFFFFFFFF, 0},
    {"one over zero, linear", true, D3DBLEND_ONE, D3DBLEND_ZERO, true, D3DTOP_MODULATE,
     D3DTOP_MODULATE, true, RasterBlend::Replace, false, 0xFFFFFFFF, 0},
    {"texture colour, diffuse alpha", true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true,
     D3DTOP_SELECTARG1, D3DTOP_MODULATE, false, RasterBlend::Normal, true, 0xFF000000,
     0x00FFFFFF},
    {"texture alpha alone", true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true,
     D3DTOP_MODULATE, D3DTOP_SELECTARG1, false, RasterBlend::Normal, true, 0x00FFFFFF,
     0xFF000000},
    {"texture alpha off", true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, D3DTOP_MODULATE,
     D3DTOP_DISABLE, false, RasterBlend::Normal, false, 0xFFFFFFFF, 0},
    {"untextured alpha blend", true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false,
     D3DTOP_MODULATE, D3DTOP_MODULATE, false, RasterBlend::Normal, false, 0xFFFFFFFF, 0},
    {"untextured additive", true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, false, D3DTOP_MODULATE,
     D3DTOP_MODULATE, false, RasterBlend::Additive, false, 0xFFFFFFFF, 0},
    {"texture set, stage off", true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true,
     D3DTOP_DISABLE, D3DTOP_MODULATE, false, RasterBlend::Normal, false, 0xFFFFFFFF, 0},
};

struct Target {
    const char* name;
    DDPixelFormat format;
    int32_t code; // the rasteriser's format
    // Both 32-bit targets use the rasteriser's one 0x888 code. For the target with blue on top,
    // the reference is fed texels and vertex colours with red and blue exchanged, which puts the
    // same bytes in memory.
    bool swap;    // red and blue trade places
};

const Target kTargets[] = {
    {"X8R8G8B8", ddformat::X8R8G8B8, 0x888, false},
    {"X8B8G8R8", ddformat::X8B8G8R8, 0x888, true},
    {"R5G6B5", ddformat::R5G6B5, 0x565, false},
    {"X1R5G5B5", ddformat::X1R5G5B5, 0x555, false},
};

// A texel in the texture's own format and what it widens to.
struct TextureFormatCase {
    const char* name;
    DDPixelFormat format;
    // Cuts random bits down to a value the format can hold. The argb function then gives the
    // 32-bit colour the device is expected to read from it.
    uint32_t (*stored)(uint32_t random);
    uint32_t (*argb)(uint32_t stored);
};

// One formula fills the palette and predicts the colours, so the two cannot drift apart. Index 100
// gives alpha 700 & 255 = 188, red 100, green 155 and blue 300 & 255 = 44, which is 0xBC649B2C.
// Indices must stay below 256, or green and red run into other channels.
uint32_t PaletteArgb(uint32_t i) { return (i * 7 & 0xFF) << 24 | i << 16 | (255 - i) << 8 | (i * 3 & 0xFF); }

const TextureFormatCase kTextures[] = {
    {"A8R8G8B8", ddformat::A8R8G8B8, [](uint32_t r) { return r; }, [](uint32_t t) { return t; }},
    {"A4R4G4B4", ddformat::A4R4G4B4, [](uint32_t r) { return r & 0xFFFF; },
     [](uint32_t t) {
         // Four bits widen by 17, which takes 0 to 0 and 15 to 255 exactly; 8 becomes 136.
         return ((t >> 12) & 15) * 17 << 24 | ((t >> 8) & 15) * 17 << 16 | ((t >> 4) & 15) * 17 << 8 |
                (t & 15) * 17;
     }},
    {"R5G6B5", ddformat::R5G6B5, [](uint32_t r) { return r & 0xFFFF; },
     [](uint32_t t) {
         // Five and six bits are widened with rounding to the nearest value. Red 16 gives (4080 +
         // 15) / 31 = 132, and green 32 gives (8160 + 31) / 63 = 130. The format has no alpha, so
         // it is set to 255.
         return 0xFF000000u | ((t >> 11) * 255 + 15) / 31 << 16 | (((t >> 5) & 63) * 255 + 31) / 63 << 8 |
                ((t & 31) * 255 + 15) / 31;
     }},
    {"P8", ddformat::RGBP8, [](uint32_t r) { return r & 0xFF; }, [](uint32_t t) { return PaletteArgb(t); }},
};

// Alpha and green stay in place: 0xFF102030 becomes 0xFF302010. Applying it twice gives back the
// first value.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | ((c >> 16) & 0xFF); }

class DeviceFillers : public SoftDeviceTest {
protected:
    // Gives write access to the surface's bytes without a lock, for laying the same random
    // background under the device's picture and the reference's.
    static uint8_t* Bits(DirectDrawSurface* s) { return const_cast<uint8_t*>(s->Pixels()); }
};

// Cuts the fraction off towards zero. Callers scale by 65536 first, so position 1.5 becomes 98304.
// The scaled value has to fit 32 bits, which the small targets and textures here ensure.
int32_t Fixed(double v) { return int32_t(v); }

TEST_F(DeviceFillers, EveryMappedStateMatchesTheFillersReference)
{
    // The fixed seed gives the same triangles on each run of a build, so the round number and the
    // traces in a failure message lead back to one case.
    std::mt19937 rng(20261226);
    auto next = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
    auto byte = [&] {
        static const uint32_t edges[] = {0, 8, 9, 128, 239, 240, 241, 255};
        // One byte in three comes from the short list, so those values turn up far more often than
        // the one time in 256 that chance would give them.
        return next(3) == 0 ? edges[next(8)] : next(256);
    };
    auto pixel = [&] { return byte() << 24 | byte() << 16 | byte() << 8 | byte(); };
    // An odd width of 31 pixels cannot be filled in eights alone: a full row is three groups of
    // eight and seven pixels over, so the ends of the spans are exercised as well.
    const uint32_t w = 31, h = 23;
    // With the eight-pixel spans (where the processor has them) and without.
    const bool simd = Vrim::RasterSimdEnabled();
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "SIMD spans" : "scalar spans");
        Vrim::SetRasterSimdEnabled(on);
        for (const Target& target : kTargets) {
            SCOPED_TRACE(target.name);
            DirectDrawSurface* surface =
                MakeSurface(target.format, w, h, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
            ASSERT_NE(surface, nullptr);
            Direct3DDevice* device = nullptr;
            ASSERT_TRUE(Succeeded(mD3D->CreateDevice(surface, &device)));
            // The random corners wind either way round. With culling on, the device would drop
            // some triangles that the reference draws.
            device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
            ASSERT_TRUE(Succeeded(device->BeginScene()));
            // Counts whole rows by their pitch, padding included, so the comparison also notices a
            // write beyond the visible end of a row.
            const size_t bytes = size_t(surface->Pitch()) * h;
            std::vector<uint8_t> want(bytes);
            for (const State& state : kStates) {
                SCOPED_TRACE(state.name);
                device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, state.blending);
                device->SetRenderState(D3DRENDERSTATE_SRCBLEND, state.src);
                device->SetRenderState(D3DRENDERSTATE_DESTBLEND, state.dest);
                device->SetTextureStageState(0, D3DTSS_COLOROP, state.colorOp);
                device->SetTextureStageState(0, D3DTSS_ALPHAOP, state.alphaOp);
                device->SetTextureStageState(0, D3DTSS_MAGFILTER,
                                             state.linear ? D3DTFG_LINEAR : D3DTFG_POINT);
                device->SetTextureStageState(0, D3DTSS_MINFILTER,
                                             state.linear ? D3DTFN_LINEAR : D3DTFN_POINT);
                for (const TextureFormatCase& tf : kTextures) {
                    SCOPED_TRACE(tf.name);
                    // Twelve rounds for each combination make 2 x 4 x 13 x 4 x 12 = 4992 triangles
                    // in all, each with its own texture and background.
                    for (int round = 0; round < 12; ++round) {
                        // Sizes run from 1 to 9 in each direction, so single texels and sizes that
                        // are not powers of two occur.
                        const uint32_t tw = 1 + next(9), th = 1 + next(9);
                        DirectDrawSurface* texture = MakeSurface(tf.format, tw, th, DDSCAPS_TEXTURE);
                        ASSERT_NE(texture, nullptr);
                        std::vector<uint32_t> texels(size_t(tw) * th);
                        DDSurfaceDesc locked;
                        ASSERT_TRUE(Succeeded(texture->Lock(nullptr, &locked, DDLOCK_WAIT)));
                        const uint32_t texelBytes = (tf.format.bitCount + 7) / 8;
                        for (uint32_t y = 0; y < th; ++y)
                            for (uint32_t x = 0; x < tw; ++x) {
                                const uint32_t stored = tf.stored(pixel());
                                // Copies the low bytes of the value, one, two or four of them,
                                // which on a little-endian machine are the texel as stored. Rows
                                // are stepped by the locked pitch, as they may be longer than the
                                // texels need.
                                std::memcpy(static_cast<uint8_t*>(locked.surface) + y * locked.pitch +
                                                x * texelBytes,
                                            &stored, texelBytes);
                                uint32_t c = tf.argb(stored);
                                // The reference's copy is already widened to 32 bits and, for the
                                // swapped target, already exchanged, because the reference knows
                                // neither texture formats nor the target's channel order.
                                texels[y * tw + x] = target.swap ? SwapRedBlue(c) : c;
                            }
                        texture->Unlock();
                        if (tf.format.flags & DDPF_PALETTEINDEXED8) {
                            uint32_t entries[256];
                            for (uint32_t i = 0; i < 256; ++i) {
                                const uint32_t c = PaletteArgb(i);
                                entries[i] = PaletteEntry(c >> 16, c >> 8, c, c >> 24);
                            }
                            DirectDrawPalette* palette = nullptr;
                            ASSERT_TRUE(Succeeded(mDD->CreatePalette(
                                DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_ALPHA, entries, &palette)));
                            texture->SetPalette(palette);
                            // The texture holds a reference of its own after SetPalette, so the
                            // palette lives on until the texture is freed.
                            palette->Release();
                        }
                        device->SetTexture(0, state.textured ? texture : nullptr);

                        // A triangle inside the target, so that it reaches the filler uncut.
                        D3DTLVertex v[3];
                        const int colours = int(next(3)); // white, one colour, a colour per corner
                        const uint32_t one = pixel();
                        for (D3DTLVertex& p : v) {
                            // Positions are steps of 1/64 pixel from 0 to just under the last
                            // column or row. Such steps are exact in a float and in 16.16 fixed
                            // point, where one step is 1024, so the two sides start from identical
                            // corners.
                            p.sx = float(next((w - 1) * 64)) / 64.0f;
                            p.sy = float(next((h - 1) * 64)) / 64.0f;
                            // Texture coordinates are steps of 1/32 texel, from one texel before
                            // the texture to almost one past it. For a width of 4 the range is -32
                            // / 128 = -0.25 to 159 / 128 = 1.242, so reads outside the texture are
                            // covered too.
                            p.tu = float(int(next(tw * 32 + 64)) - 32) / float(tw * 32);
                            p.tv = float(int(next(th * 32 + 64)) - 32) / float(th * 32);
                            p.color = colours == 0 ? 0xFFFFFFFF : colours == 1 ? one : pixel();
                        }
                        // Both pictures start from the same random bytes. Blending then has varied
                        // values to work on, and a pixel missed or drawn too many stands out.
                        for (uint32_t i = 0; i < bytes; ++i)
                            Bits(surface)[i] = want[i] = uint8_t(next(256));
                        ASSERT_TRUE(Succeeded(
                            device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 0)));

                        // What the state stands for, drawn by the reference.
                        const bool textured = state.textured && state.colorOp != D3DTOP_DISABLE;
                        uint32_t c[3];
                        for (int k = 0; k < 3; ++k) {
                            // The state's masks apply to textured draws only. The exchange of red
                            // and blue follows them, so keep and force are written in ordinary
                            // ARGB order.
                            c[k] = textured ? (v[k].color & state.keep) | state.force : v[k].color;
                            if (target.swap)
                                c[k] = SwapRedBlue(c[k]);
                        }
                        const bool same = c[0] == c[1] && c[1] == c[2];
                        // A textured triangle of one colour is drawn with that colour as a
                        // constant for the whole fill. Untextured ones interpolate their corners
                        // even when these are equal, which is why the constant stays white for
                        // them.
                        const bool vertexColors = !textured || !same;
                        Vrim::RasterColor colour{255, 255, 255, 255};
                        if (textured && same)
                            colour = {int32_t(c[0] >> 24), int32_t((c[0] >> 16) & 0xFF),
                                      int32_t((c[0] >> 8) & 0xFF), int32_t(c[0] & 0xFF)};
                        // Plain white leaves texels unchanged, so it selects the filler without
                        // modulation. For example, three corners of 0xFFFFFFFF under a plain alpha
                        // blend give false here, while 0xFEFFFFFF gives true.
                        const bool modulated = colour.alpha != 255 || colour.red != 255 ||
                                               colour.green != 255 || colour.blue != 255;
                        Vrim::RasterVertex corners[3];
                        for (int k = 0; k < 3; ++k) {
                            corners[k] = {};
                            corners[k].x = Fixed(double(v[k].sx) * 65536.0);
                            corners[k].y = Fixed(double(v[k].sy) * 65536.0);
                            if (textured) {
                                // The filler wants texels in 16.16 fixed point, not a fraction of
                                // the texture: 0.5 across a width of 8 is 4 texels, or 262144.
                                corners[k].u = Fixed(double(v[k].tu) * double(tw) * 65536.0);
                                corners[k].v = Fixed(double(v[k].tv) * double(th) * 65536.0);
                            }
                            if (vertexColors) {
                                // Each channel is moved up to 16.16 so that it can be stepped
                                // across the triangle; 255 becomes 16711680, well within 32 bits.
                                corners[k].a = int32_t((c[k] >> 24) << 16);
                                corners[k].r = int32_t(((c[k] >> 16) & 0xFF) << 16);
                                corners[k].g = int32_t(((c[k] >> 8) & 0xFF) << 16);
                                corners[k].b = int32_t((c[k] & 0xFF) << 16);
                            }
                        }
                        const bool bilinear = textured && state.linear;
                        // Filtered draws ask for the entry that counts texel alpha even where the
                        // state ignores it, as in "one over zero, linear", whose textureAlpha is
                        // false.
                        const int index = Vrim::TriangleRasterIndex(
                            textured, textured && (state.textureAlpha || bilinear), vertexColors,
                            modulated, bilinear, target.code);
                        const Vrim::RasterTexture raster{texels.data(), int32_t(tw), int32_t(tw * th)};
                        rasterref::ReferenceFill(index, corners, want.data(), surface->Pitch(), raster,
                                                 colour, state.blend);
                        // The comparison takes place inside the open scene, so reading the pixels
                        // has to yield the finished draw. It stops at the first difference, since
                        // later rounds would add nothing but noise.
                        ASSERT_EQ(std::memcmp(surface->Pixels(), want.data(), bytes), 0)
                            << "round " << round << " entry " << index;
                        device->SetTexture(0, nullptr);
                        texture->Release();
                    }
                }
            }
            device->EndScene();
            device->Release();
            surface->Release();
        }
    }
    Vrim::SetRasterSimdEnabled(simd);
}

// A texture opaque throughout takes faster spans: one made translucent in one texel, drawn
// from its own pixels or from a converted copy, is blended there the next time it is drawn.
// The quad reads past the texture too, where nothing is drawn.
TEST_F(DeviceFillers, TextureMadeTranslucentIsBlendedWhereItIs)
{
    struct Format {
        const char* name;
        DDPixelFormat format;
        // The alpha bits in place within a stored texel. The half value widens to 128 in the first
        // format and to 8 x 17 = 136 in the second, both plainly translucent.
        uint32_t opaqueAlpha, halfAlpha; // as stored
        uint32_t (*argb)(uint32_t stored);
    };
    const Format formats[] = {
        {"A8R8G8B8", ddformat::A8R8G8B8, 0xFF000000u, 0x80000000u, [](uint32_t t) { return t; }},
        {"A4R4G4B4", ddformat::A4R4G4B4, 0xF000u, 0x8000u,
         [](uint32_t t) {
             return ((t >> 12) & 15) * 17 << 24 | ((t >> 8) & 15) * 17 << 16 |
                    ((t >> 4) & 15) * 17 << 8 | (t & 15) * 17;
         }},
    };
    const uint32_t w = 24, h = 20, tw = 8, th = 8;
    std::mt19937 rng(25);
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        DirectDrawSurface* surface =
            MakeSurface(ddformat::X8R8G8B8, w, h, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
        DirectDrawSurface* texture = MakeSurface(f.format, tw, th, DDSCAPS_TEXTURE);
        ASSERT_NE(surface, nullptr);
        ASSERT_NE(texture, nullptr);
        const uint32_t texelBytes = f.format.bitCount / 8;
        // Covers the colour bits of a stored texel, so that alpha can be replaced without touching
        // the colour.
        const uint32_t colourMask = texelBytes == 4 ? 0x00FFFFFFu : 0x0FFFu;
        std::vector<uint32_t> stored(size_t(tw) * th);
        for (uint32_t& t : stored)
            t = (uint32_t(rng()) & colourMask) | f.opaqueAlpha;
        Direct3DDevice* device = nullptr;
        ASSERT_TRUE(Succeeded(mD3D->CreateDevice(surface, &device)));
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetTexture(0, texture);
        // The order matters: the texture must be drawn while opaque first, so that whatever the
        // device remembers about it is out of date by the second pass.
        for (const bool translucent : {false, true}) {
            SCOPED_TRACE(translucent ? "one texel translucent" : "opaque throughout");
            // Changes the alpha of texel 5, 3 alone, element 29 of 64. The quad puts texel 0, 0 on
            // pixel 2, 3, so this one shows at pixel 7, 6.
            if (translucent)
                stored[size_t(3 * tw + 5)] = (stored[size_t(3 * tw + 5)] & colourMask) | f.halfAlpha;
            DDSurfaceDesc locked;
            // The whole texture is written again in each pass, while the reference's widened copy
            // is built beside it from the same stored values.
            ASSERT_TRUE(Succeeded(texture->Lock(nullptr, &locked, DDLOCK_WAIT)));
            std::vector<uint32_t> texels(stored.size());
            for (uint32_t y = 0; y < th; ++y)
                for (uint32_t x = 0; x < tw; ++x) {
                    const uint32_t t = stored[y * tw + x];
                    std::memcpy(static_cast<uint8_t*>(locked.surface) + y * locked.pitch + x * texelBytes,
                                &t, texelBytes);
                    texels[y * tw + x] = f.argb(t);
                }
            texture->Unlock();
            std::vector<uint8_t> want(size_t(surface->Pitch()) * h);
            for (size_t i = 0; i < want.size(); ++i)
                Bits(surface)[i] = want[i] = uint8_t(rng());
            // One texel a pixel, and half the texture again past its right and bottom edges.
            Vrim::TexVertex quad[4] = {{1.5f, 2.5f, 0, 0, 0xFFFFFFFF},
                                       {13.5f, 2.5f, 1.5f, 0, 0xFFFFFFFF},
                                       {1.5f, 14.5f, 0, 1.5f, 0xFFFFFFFF},
                                       {13.5f, 14.5f, 1.5f, 1.5f, 0xFFFFFFFF}};
            // The corners are copied from the rasteriser's own vertices, so the device and the
            // reference work from the same floats.
            D3DTLVertex strip[4];
            for (int i = 0; i < 4; ++i) {
                strip[i].sx = quad[i].x;
                strip[i].sy = quad[i].y;
                strip[i].tu = quad[i].u;
                strip[i].tv = quad[i].v;
                strip[i].color = quad[i].color;
            }
            ASSERT_TRUE(Succeeded(device->BeginScene()));
            ASSERT_TRUE(Succeeded(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, strip, 4, 0)));
            ASSERT_TRUE(Succeeded(device->EndScene()));
            const Vrim::RasterSource source{texels.data(), int32_t(tw), int32_t(th), true};
            // The reference draws the same strip straight through the rasteriser on the same
            // random background, with texels that are widened already, so a difference can only
            // come from the way the device chose or fed its filler.
            Vrim::RasterizeTriangleStrip(quad, 4, &source, {255, 255, 255, 255}, RasterBlend::Normal,
                                         {0, 0, int32_t(w), int32_t(h)}, want.data(), surface->Pitch(),
                                         Vrim::RasterPixelFormat::RGB888, false, false);
            // A mismatch here does not end the test, so the second pass and the releases below
            // still run.
            EXPECT_EQ(std::memcmp(surface->Pixels(), want.data(), want.size()), 0);
        }
        device->SetTexture(0, nullptr);
        device->Release();
        texture->Release();
        surface->Release();
    }
}

// Primitives large enough to be filled in row bands on several threads give the picture the
// rasteriser draws on one.
TEST_F(DeviceFillers, BandedPrimitivesDrawTheOnePicture)
{
    // The other targets in these tests are at most 31 pixels wide; this one is large enough for a
    // draw to be shared out among threads.
    const uint32_t w = 800, h = 600;
    DirectDrawSurface* surface =
        MakeSurface(ddformat::X8R8G8B8, w, h, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    DirectDrawSurface* texture = MakeSurface(ddformat::A8R8G8B8, 64, 64, DDSCAPS_TEXTURE);
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(texture, nullptr);
    std::mt19937 rng(7);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            // Random texels carry random alpha, so blending depends on every row reading its own
            // texels and its own background.
            const uint32_t t = uint32_t(rng());
            std::memcpy(Bits(texture) + y * uint32_t(texture->Pitch()) + x * 4, &t, 4);
        }
    Direct3DDevice* device = nullptr;
    ASSERT_TRUE(Succeeded(mD3D->CreateDevice(surface, &device)));
    ASSERT_TRUE(Succeeded(device->BeginScene()));
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    device->SetTexture(0, texture);
    auto vertex = [](float x, float y, float u, float v, uint32_t c) {
        D3DTLVertex t;
        t.sx = x;
        t.sy = y;
        t.tu = u;
        t.tv = v;
        t.color = c;
        return t;
    };
    // A rotated quad reaching past the target with a colour per corner.
    const D3DTLVertex strip[4] = {vertex(-40.3f, 30.7f, -0.1f, 0, 0xFF20FF80),
                                  vertex(380.2f, -60.1f, 1.3f, -0.2f, 0x80FFFFFF),
                                  vertex(400.9f, 650.4f, -0.2f, 1.1f, 0xC0FF4020),
                                  vertex(850.5f, 540.2f, 1.2f, 1.3f, 0xFFFFFFFF)};
    std::vector<uint8_t> want(size_t(surface->Pitch()) * h);
    // A random background makes a row drawn twice or left out by neighbouring bands visible, as
    // blending twice does not give the same value as blending once.
    for (size_t i = 0; i < want.size(); ++i)
        Bits(surface)[i] = want[i] = uint8_t(rng());
    ASSERT_TRUE(Succeeded(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, strip, 4, 0)));

    // The texture's own memory serves as the reference's source, as its layout is already 32-bit
    // ARGB. No pitch is passed, so the rows must be 64 texels apart without padding.
    const Vrim::RasterSource source{reinterpret_cast<const uint32_t*>(texture->Pixels()), 64, 64,
                                    true};
    const Vrim::RasterClip clip{0, 0, int32_t(w), int32_t(h)};
    const Vrim::TexVertex first[3] = {{strip[0].sx, strip[0].sy, strip[0].tu, strip[0].tv, strip[0].color},
                                      {strip[1].sx, strip[1].sy, strip[1].tu, strip[1].tv, strip[1].color},
                                      {strip[2].sx, strip[2].sy, strip[2].tu, strip[2].tv, strip[2].color}};
    // The strip's second triangle takes its corners as 1, 3, 2, which keeps its winding equal to
    // the first one's. The edge from corner 1 to corner 2 is shared, and pixels on it must be
    // blended once.
    const Vrim::TexVertex second[3] = {first[1],
                                       {strip[3].sx, strip[3].sy, strip[3].tu, strip[3].tv, strip[3].color},
                                       first[2]};
    // The two triangles are drawn one after the other in strip order, each as a strip of three
    // corners.
    for (const auto* tri : {first, second})
        Vrim::RasterizeTriangleStrip(tri, 3, &source, {255, 255, 255, 255}, RasterBlend::Normal,
                                     clip, want.data(), surface->Pitch(),
                                     Vrim::RasterPixelFormat::RGB888, true, true);
    // Compared before EndScene, so reading the pixels must wait for the bands to be finished.
    EXPECT_EQ(std::memcmp(surface->Pixels(), want.data(), want.size()), 0);
    device->SetTexture(0, nullptr);
    device->EndScene();
    device->Release();
    texture->Release();
    surface->Release();
}

} // namespace
