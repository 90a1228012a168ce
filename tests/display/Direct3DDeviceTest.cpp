// The Direct3D-like device over CPU surfaces: which pixels a primitive covers, how textures of
// every format are sampled, the blends, 16-bit targets, the calls it refuses, and scenes whose
// recorded draws give the pictures of drawing each call at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "platform/d3d/Direct3D.h"
#include "platform/ddraw/DirectDraw.h"
#include "support/SoftDevice.h"

namespace {

using namespace plat;

// Owns one target and the device drawing on it. Tests may release either early, provided they set
// the pointer to null so that TearDown does not release it again.
class SoftDevice : public SoftDeviceTest {
protected:
    void TearDown() override
    {
        // Either pointer can be null here, when a test failed before making it or a script has
        // given it up. The device goes before the surface it draws on.
        if (mDevice)
            mDevice->Release();
        if (mTarget)
            mTarget->Release();
        SoftDeviceTest::TearDown();
    }

    // Leaves the device inside an open scene, ready to draw. Culling is off because the quads and
    // triangles of these tests are listed without regard to winding. A failed assertion returns
    // from this helper alone, not from the test that called it.
    void MakeTarget(const DDPixelFormat& format, uint32_t w = 64, uint32_t h = 32)
    {
        mTarget = MakeSurface(format, w, h, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY);
        ASSERT_NE(mTarget, nullptr);
        ASSERT_TRUE(Succeeded(mD3D->CreateDevice(mTarget, &mDevice)));
        mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        ASSERT_TRUE(Succeeded(mDevice->BeginScene()));
    }

    DirectDrawSurface* MakeTexture(const DDPixelFormat& format, uint32_t w, uint32_t h)
    {
        return MakeSurface(format, w, h, DDSCAPS_TEXTURE);
    }

    // Writes one pixel in the surface's own format straight through its memory, without a lock.
    // The low bytes of the value are stored: one for a palette index, two for a 16-bit pixel.
    // Nothing checks x and y against the surface.
    static void Put(DirectDrawSurface* s, int x, int y, uint32_t v)
    {
        const uint32_t bytes = (s->Format().bitCount + 7) / 8;
        std::memcpy(const_cast<uint8_t*>(s->Pixels()) + size_t(y) * size_t(s->Pitch()) +
                        size_t(x) * bytes,
                    &v, bytes);
    }
    static uint32_t Get(const DirectDrawSurface* s, int x, int y)
    {
        const uint32_t bytes = (s->Format().bitCount + 7) / 8;
        // Starts at zero because narrower formats fill just the low bytes; the rest must not be
        // left undefined.
        uint32_t v = 0;
        std::memcpy(&v, s->Pixels() + size_t(y) * size_t(s->Pitch()) + size_t(x) * bytes, bytes);
        return v;
    }

    // Builds a corner from what these tests vary: position, colour and texture coordinates. The
    // remaining fields keep what D3DTLVertex gives them.
    static D3DTLVertex V(float x, float y, uint32_t color = 0xFFFFFFFF, float u = 0, float v = 0)
    {
        D3DTLVertex t;
        t.sx = x;
        t.sy = y;
        t.color = color;
        t.tu = u;
        t.tv = v;
        return t;
    }

    DirectDrawSurface* mTarget = nullptr;
    Direct3DDevice* mDevice = nullptr;
};

// Triangles sharing edges, drawn additively with a small value, cover every pixel centre of
// their union exactly once: no gaps, no doubles.
TEST_F(SoftDevice, SharedEdgesCoverEachPixelCentreExactlyOnce)
{
    MakeTarget(ddformat::X8R8G8B8);
    mDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    // With one plus one, each draw of a pixel adds 0x10 to each channel: a gap reads 0, one cover
    // 0x101010 and a double 0x202020.
    mDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    // A fan of triangles around an inner point over the box [2, 40] x [3, 29], corners on whole
    // coordinates (pixel centres on the edges) and one edge through fractional points.
    const uint32_t c = 0xFF101010;
    // The first point is the hub and the other five run round the box, with the first rim corner
    // repeated to close it. Six points make four triangles, so four inner edges are shared.
    const D3DTLVertex fan[] = {V(17.25f, 11.5f, c), V(2, 3, c),  V(40, 3, c),
                               V(40, 29, c),        V(2, 29, c), V(2, 3, c)};
    ASSERT_TRUE(Succeeded(mDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, fan, 6, 0)));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            // Both ranges leave out their upper end. Centres lying on the left edge at 2 and the
            // top edge at 3 belong to the box, those on 40 and 29 do not.
            const bool inside = x >= 2 && x < 40 && y >= 3 && y < 29; // top-left edges own
            ASSERT_EQ(Get(mTarget, x, y) & 0xFFFFFF, inside ? 0x101010u : 0u) << x << "," << y;
        }
}

TEST_F(SoftDevice, TexturesOfEveryFormatAreSampledTexelForPixel)
{
    struct Case {
        const char* name;
        DDPixelFormat format;
        // Makes the stored texel for a place in the texture. Each result differs with x and y, so
        // a swapped axis or a shifted row cannot pass. The second function gives the colour
        // expected on a 32-bit target.
        uint32_t (*texel)(int x, int y);
        uint32_t (*argb)(uint32_t texel);
    };
    const std::vector<Case> cases = {
        {"A8R8G8B8", ddformat::A8R8G8B8,
         [](int x, int y) { return 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y * 40) << 8 | 7u; },
         [](uint32_t t) { return t; }},
        {"A4R4G4B4", ddformat::A4R4G4B4, [](int x, int y) { return 0xF000u | uint32_t(x) << 8 | uint32_t(y) << 4 | 3u; },
         [](uint32_t t) {
             return 0xFF000000u | ((t >> 8) & 0xF) * 17 << 16 | ((t >> 4) & 0xF) * 17 << 8 |
                    (t & 0xF) * 17;
         }},
        {"R5G6B5", ddformat::R5G6B5, [](int x, int y) { return uint32_t(x * 3) << 11 | uint32_t(y * 9) << 5 | 31u; },
         [](uint32_t t) {
             return 0xFF000000u | ((t >> 11) * 255 + 15) / 31 << 16 |
                    (((t >> 5) & 63) * 255 + 31) / 63 << 8 | 255u;
         }},
        {"P8", ddformat::RGBP8, [](int x, int y) { return uint32_t(x + 8 * y); },
         [](uint32_t t) { return 0xFF000000u | t << 16 | (255 - t) << 8 | (t * 3 & 0xFF); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target is made for the first format and kept for the others. Each format draws over
        // the same 8 x 4 pixels, so a draw that did nothing would leave the previous format's
        // colours there and fail.
        if (!mTarget)
            MakeTarget(ddformat::X8R8G8B8);
        DirectDrawSurface* texture = MakeTexture(c.format, 8, 4);
        ASSERT_NE(texture, nullptr);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                Put(texture, x, y, c.texel(x, y));
        if (c.format.flags & DDPF_PALETTEINDEXED8) {
            // These entries follow the same formula as the expected colour in the table: index 10
            // is red 10, green 245, blue 30.
            uint32_t entries[256];
            for (uint32_t i = 0; i < 256; ++i)
                entries[i] = PaletteEntry(i, 255 - i, i * 3, 255);
            DirectDrawPalette* palette = nullptr;
            ASSERT_TRUE(Succeeded(mDD->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette)));
            texture->SetPalette(palette);
            // The texture keeps the palette alive from here on, so the test's own reference can
            // go.
            palette->Release();
        }
        mDevice->SetTexture(0, texture);
        mDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        // A quad over pixels 10..17 x 5..8 whose texels sit one per pixel.
        const D3DTLVertex quad[] = {V(9.5f, 4.5f, 0xFFFFFFFF, 0, 0), V(9.5f, 8.5f, 0xFFFFFFFF, 0, 1),
                                    V(17.5f, 4.5f, 0xFFFFFFFF, 1, 0), V(17.5f, 8.5f, 0xFFFFFFFF, 1, 1)};
        ASSERT_TRUE(Succeeded(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, quad, 4, 0)));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(Get(mTarget, 10 + x, 5 + y) & 0xFFFFFF,
                          c.argb(c.texel(x, y)) & 0xFFFFFF)
                    << x << "," << y;
        // The quad ends at 17.5, so the centre of pixel 18 is outside and must be untouched.
        EXPECT_EQ(Get(mTarget, 18, 5), 0u);
        mDevice->SetTexture(0, nullptr);
        texture->Release();
    }
}

TEST_F(SoftDevice, BlendsModulationAndSixteenBitTargets)
{
    MakeTarget(ddformat::R5G6B5);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            Put(mTarget, x, y, 0x8410); // 132, 130, 132 widened
    mDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    mDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The square from -0.5 to 3.5 covers pixels 0 to 3 both ways. Its colour is red at alpha 0x40
    // = 64.
    const D3DTLVertex rect[] = {V(-0.5f, -0.5f, 0x40FF0000), V(-0.5f, 3.5f, 0x40FF0000),
                                V(3.5f, -0.5f, 0x40FF0000), V(3.5f, 3.5f, 0x40FF0000)};
    ASSERT_TRUE(Succeeded(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, rect, 4, 0)));
    // The rasteriser's 5-6-5 blend: the fields weighed by (255 - 64) >> 3 = 23 thirty-seconds,
    // plus the source (255 x 64) >> 8 = 63 packed to 5 bits.
    const uint32_t r = ((16 * 23) >> 5) + (63 >> 3), g = (32 * 23) >> 5, b = (16 * 23) >> 5;
    // The background's fields are 16, 32 and 16. Red is 368 >> 5 = 11 plus 7, which makes 18;
    // green is 736 >> 5 = 23 and blue 11. Packed, that is 0x92EB.
    EXPECT_EQ(Get(mTarget, 3, 3), r << 11 | g << 5 | b);
    EXPECT_EQ(Get(mTarget, 4, 3), 0x8410u);

    // Without blending the source is written as it is.
    mDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    // The alpha is zero, so these pixels would stay unseen if the blend were still on; white shows
    // that alpha plays no part.
    const D3DTLVertex line[] = {V(0, 10, 0x00FFFFFF), V(5, 10, 0x00FFFFFF)};
    ASSERT_TRUE(Succeeded(mDevice->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, line, 2, 0)));
    EXPECT_EQ(Get(mTarget, 0, 10), 0xFFFFu);
    EXPECT_EQ(Get(mTarget, 4, 10), 0xFFFFu);
    EXPECT_EQ(Get(mTarget, 5, 10), 0x8410u) << "the end point is left out";
}

// A texture is converted for drawing once and again only after a change of its pixels or of its
// palette's entries, or another palette; the picture follows every change.
TEST_F(SoftDevice, TexturesAreConvertedAgainOnlyWhenTheyChange)
{
    MakeTarget(ddformat::X8R8G8B8);
    // One index gives two clearly different colours: 0x80 is 0x808080 in the first palette and
    // 0x800000 in the second, so the picture tells which palette was used.
    uint32_t grey[256], red[256];
    for (uint32_t i = 0; i < 256; ++i) {
        grey[i] = PaletteEntry(i, i, i, 255);
        red[i] = PaletteEntry(i, 0, 0, 255);
    }
    DirectDrawPalette* palettes[2] = {};
    ASSERT_TRUE(Succeeded(mDD->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, grey, &palettes[0])));
    ASSERT_TRUE(Succeeded(mDD->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, red, &palettes[1])));
    // Covers pixels 0 and 1 both ways with a 2 x 2 texture, one texel for each pixel. The draw
    // helper reads pixel 1, 1, which shows the very texel that the write helper changes.
    const D3DTLVertex quad[] = {V(-0.5f, -0.5f, 0xFFFFFFFF, 0, 0), V(-0.5f, 1.5f, 0xFFFFFFFF, 0, 1),
                                V(1.5f, -0.5f, 0xFFFFFFFF, 1, 0), V(1.5f, 1.5f, 0xFFFFFFFF, 1, 1)};
    auto draw = [&] {
        EXPECT_TRUE(Succeeded(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, quad, 4, 0)));
        return Get(mTarget, 1, 1) & 0xFFFFFF;
    };
    // Changes texel 1, 1 through a lock: one pitch down and one texel across.
    auto write = [&](DirectDrawSurface* t, uint32_t texel) {
        DDSurfaceDesc desc;
        ASSERT_TRUE(Succeeded(t->Lock(nullptr, &desc, DDLOCK_WAIT)));
        const uint32_t bytes = (t->Format().bitCount + 7) / 8;
        std::memcpy(static_cast<uint8_t*>(desc.surface) + size_t(desc.pitch) + bytes, &texel, bytes);
        ASSERT_TRUE(Succeeded(t->Unlock()));
    };
    struct Case {
        const char* name;
        DDPixelFormat format;
        uint32_t first, second;        // texels written
        uint32_t firstRgb, secondRgb;  // as drawn
        // Zero for the format that is already in the rasteriser's layout and needs no copy, one
        // for those that have to be widened.
        uint64_t conversions;          // for each write (none: the texels are read in place)
    };
    // The expected colours follow from widening: 0xF123 has the digits 1, 2 and 3, each times 17,
    // giving 0x112233. The palette case writes indices, which the grey palette turns into equal
    // channels.
    const std::vector<Case> cases = {
        {"A8R8G8B8", ddformat::A8R8G8B8, 0xFF102030u, 0xFF405060u, 0x102030, 0x405060, 0},
        {"A4R4G4B4", ddformat::A4R4G4B4, 0xF123u, 0xF456u, 0x112233, 0x445566, 1},
        {"R5G6B5", ddformat::R5G6B5, 0xF800u, 0x001Fu, 0xFF0000, 0x0000FF, 1},
        {"P8", ddformat::RGBP8, 0x40, 0x80, 0x404040, 0x808080, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirectDrawSurface* texture = MakeTexture(c.format, 2, 2);
        ASSERT_NE(texture, nullptr);
        const bool palettised = (c.format.flags & DDPF_PALETTEINDEXED8) != 0;
        if (palettised)
            texture->SetPalette(palettes[0]);
        mDevice->SetTexture(0, texture);
        write(texture, c.first);
        // The count is taken after the write and before the first draw, and the checks use the
        // difference. It still grows by one, so conversion happens when the texture is drawn and
        // not when it is unlocked.
        const uint64_t before = D3DAdapter::TextureConversions();
        EXPECT_EQ(draw(), c.firstRgb);
        EXPECT_EQ(draw(), c.firstRgb);
        // Closing and reopening the scene must not throw the converted copy away: the draw after
        // it may not raise the count.
        ASSERT_TRUE(Succeeded(mDevice->EndScene()));
        ASSERT_TRUE(Succeeded(mDevice->BeginScene()));
        EXPECT_EQ(draw(), c.firstRgb) << "a later scene";
        EXPECT_EQ(D3DAdapter::TextureConversions() - before, c.conversions) << "unchanged";

        write(texture, c.second);
        EXPECT_EQ(draw(), c.secondRgb);
        EXPECT_EQ(draw(), c.secondRgb);
        EXPECT_EQ(D3DAdapter::TextureConversions() - before, 2 * c.conversions) << "new pixels";
        if (palettised) {
            // Index 0x80, which the texel now holds, is given the red palette's entry 0xC0. The
            // texel itself stays the same, so the device has to notice the palette's change.
            palettes[0]->SetEntries(0x80, 1, &red[0xC0]);
            EXPECT_EQ(draw(), 0xC00000u) << "new entries";
            texture->SetPalette(palettes[1]);
            EXPECT_EQ(draw(), 0x800000u) << "another palette";
            EXPECT_EQ(draw(), 0x800000u);
            // Four conversions in all: the first texel, the second texel, the new entry and the
            // other palette. The repeated draws in between add none.
            EXPECT_EQ(D3DAdapter::TextureConversions() - before, 4u);
        }
        mDevice->SetTexture(0, nullptr);
        texture->Release();
    }
    palettes[0]->Release();
    palettes[1]->Release();
}

// More textures than the device keeps at a bound: those a scene draws stay converted.
TEST_F(SoftDevice, ManyTexturesOfOneSceneStayConverted)
{
    MakeTarget(ddformat::X8R8G8B8);
    std::vector<DirectDrawSurface*> textures;
    for (int i = 0; i < 300; ++i) {
        textures.push_back(MakeTexture(ddformat::R5G6B5, 1, 1));
        ASSERT_NE(textures.back(), nullptr);
        // Each texture is a single texel holding its own number, which fits in 16 bits up to 299.
        Put(textures.back(), 0, 0, uint32_t(i));
    }
    const D3DTLVertex quad[] = {V(-0.5f, -0.5f, 0xFFFFFFFF, 0, 0), V(-0.5f, 0.5f, 0xFFFFFFFF, 0, 1),
                                V(0.5f, -0.5f, 0xFFFFFFFF, 1, 0), V(0.5f, 0.5f, 0xFFFFFFFF, 1, 1)};
    for (int scene = 0; scene < 3; ++scene) {
        for (int i = 0; i < 300; ++i) {
            mDevice->SetTexture(0, textures[size_t(i)]);
            ASSERT_TRUE(Succeeded(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, quad, 4, 0)));
            // The low five bits of the number are the blue field, so neighbouring textures differ:
            // 33 gives blue 1, which widens to 270 / 31 = 8. A copy taken from the wrong texture
            // nearby would show.
            ASSERT_EQ(Get(mTarget, 0, 0) & 0xFF, ((uint32_t(i) & 31) * 255 + 15) / 31) << i;
        }
        // The total must already be 300 after the first scene and stay there for the next two. It
        // is compared as it stands, not as a difference, so the count has to be zero when this
        // test begins.
        EXPECT_EQ(D3DAdapter::TextureConversions(), 300u) << "scene " << scene;
        ASSERT_TRUE(Succeeded(mDevice->EndScene()));
        ASSERT_TRUE(Succeeded(mDevice->BeginScene()));
    }
    mDevice->SetTexture(0, nullptr);
    for (DirectDrawSurface* t : textures)
        t->Release();
}

// The rasteriser's filter weighs a texel at its own centre by 254 / 256.
TEST_F(SoftDevice, LinearFilteringAtTexelCentresGivesTheTexels)
{
    MakeTarget(ddformat::X8R8G8B8);
    DirectDrawSurface* texture = MakeTexture(ddformat::A8R8G8B8, 4, 4);
    ASSERT_NE(texture, nullptr);
    std::mt19937 rng(3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            Put(texture, x, y, 0xFF000000u | (rng() & 0xFFFFFF));
    mDevice->SetTexture(0, texture);
    mDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    mDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    // At a border texel the filter also takes in neighbours outside the texture, so the address
    // mode is stated here instead of being left to the device's default.
    mDevice->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    mDevice->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    const D3DTLVertex quad[] = {V(-0.5f, -0.5f, 0xFFFFFFFF, 0, 0), V(-0.5f, 3.5f, 0xFFFFFFFF, 0, 1),
                                V(3.5f, -0.5f, 0xFFFFFFFF, 1, 0), V(3.5f, 3.5f, 0xFFFFFFFF, 1, 1)};
    ASSERT_TRUE(Succeeded(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, quad, 4, 0)));
    // Each channel is expected at 254 / 256 of its value, rounded down: 255 becomes 253 and 200
    // becomes 198. The loop compares blue, green and red, and leaves out the top byte, which an X8
    // target does not use.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int shift = 0; shift <= 16; shift += 8)
                EXPECT_EQ((Get(mTarget, x, y) >> shift) & 0xFF,
                          (((Get(texture, x, y) >> shift) & 0xFF) * 254) >> 8)
                    << x << "," << y;
    mDevice->SetTexture(0, nullptr);
    texture->Release();
}

// Coordinates far outside the target are walked only where the target is: a line across a
// billion pixels still draws just its visible row, and huge texture coordinates read nothing.
TEST_F(SoftDevice, FarOffCoordinatesAreHeldToTheTarget)
{
    MakeTarget(ddformat::X8R8G8B8);
    // The ends are so far apart that a walk over each pixel would take a billion steps before
    // reaching column 0. The 64 visible pixels must still come out without a gap.
    const D3DTLVertex line[] = {V(-1e9f, 5, 0xFFFF0000), V(1e9f, 5, 0xFFFF0000)};
    ASSERT_TRUE(Succeeded(mDevice->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, line, 2, 0)));
    for (int x = 0; x < 64; ++x)
        ASSERT_EQ(Get(mTarget, x, 5) & 0xFFFFFF, 0xFF0000u) << x;
    EXPECT_EQ(Get(mTarget, 0, 4), 0u);

    DirectDrawSurface* texture = MakeTexture(ddformat::A8R8G8B8, 2, 2);

    ASSERT_NE(texture, nullptr);
    // The last texel is green, and a clamped read far beyond the texture would return it. The 0
    // expected below therefore shows that no texel was read.
    Put(texture, 1, 1, 0xFF00FF00);
    mDevice->SetTexture(0, texture);
    mDevice->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    mDevice->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    const D3DTLVertex tri[] = {V(0, 10, 0xFFFFFFFF, 1e30f, 1e30f), V(8, 10, 0xFFFFFFFF, 1e30f, 1e30f),
                               V(0, 18, 0xFFFFFFFF, 1e30f, 1e30f)};
    // A mark inside the triangle, at a place that would otherwise hold 0 already. It tells a pixel
    // written as 0 from one that was never drawn.
    Put(mTarget, 1, 11, 0x123456);
    ASSERT_TRUE(Succeeded(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, tri, 3, 0)));
    EXPECT_EQ(Get(mTarget, 1, 11) & 0xFFFFFF, 0u) << "written without blending, as texel 0";
    mDevice->SetTexture(0, nullptr);
    texture->Release();
}

// A script run on a fresh 96 x 80 target with every call drawn at once, then recorded and done
// on one thread and on several, at the scene's end or started while the script records on: it
// must see the same pixels on the way and leave the same.
class RecordedScene : public SoftDevice {
protected:
    using Script = std::function<void(std::vector<uint32_t>& seen)>;

    // Takes the picture drawn at once as the truth, then repeats the script under six pairs of
    // thread count and start threshold. The script runs seven times in all, so it must build what
    // it needs itself and give the same calls each time.
    void ExpectSamePictures(const DDPixelFormat& format, const Script& script)
    {
        std::vector<uint32_t> want;
        Run(format, false, 0, script, want);
        // The default threshold stands for scenes that wait for their end. Lower ones, 1 and 900
        // pixels, let threads begin while calls are still being recorded. The default is put back
        // after the loop, as the configuration is shared.
        const int64_t atEnd = D3DConfig{}.sceneStartPixels;
        for (const auto& [threads, start] : {std::pair{1, atEnd}, {3, atEnd}, {8, atEnd},
                                             {3, int64_t(1)}, {8, int64_t(1)}, {8, int64_t(900)}}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, started at " << start
                                            << " pixels");
            std::vector<uint32_t> got;
            // Guards against an empty proof: if the device had drawn each call at once here too,
            // the pictures would match without recording being tested.
            const uint64_t before = D3DAdapter::RecordedDraws();
            D3DAdapter::Config().sceneStartPixels = start;
            Run(format, true, threads, script, got);
            EXPECT_GT(D3DAdapter::RecordedDraws(), before) << "no call was recorded";
            // Sizes must agree before the values are compared in step. The last 7680 values are
            // the target's 96 x 80 pixels row by row, and what the script read on the way comes
            // before them.
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i)
                if (got[i] != want[i]) {
                    ADD_FAILURE() << "value " << i << " of " << got.size() << ": " << std::hex
                                  << got[i] << " where drawing at once gives " << want[i];
                    // One difference is enough to report, since a wrong draw would usually produce
                    // thousands of further ones.
                    break;
                }
        }
        D3DAdapter::Config().sceneStartPixels = atEnd;
    }

    void Run(const DDPixelFormat& format, bool record, int threads, const Script& script,
             std::vector<uint32_t>& seen)
    {
        // The configuration is set before the device exists and its scene opens, so the whole run
        // takes place under one setting.
        D3DAdapter::Config().recordScenes = record;
        D3DAdapter::Config().sceneThreads = threads;
        MakeTarget(format, 96, 80);
        script(seen);
        // A script may have released the device in mid-scene, in which case there is no scene to
        // end and the target alone is read.
        if (mDevice) {
            EXPECT_TRUE(Succeeded(mDevice->EndScene()));
            mDevice->SetTexture(0, nullptr);
            mDevice->Release();
            mDevice = nullptr;
        }
        // The target is read after the device is gone, so its recorded draws must have reached the
        // surface by then.
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 96; ++x)
                seen.push_back(Get(mTarget, x, y));
        mTarget->Release();
        // Both pointers end up null, so the next run can make a new pair and TearDown has nothing
        // left to release.
        mTarget = nullptr;
    }

    // Draws a square with the whole texture stretched over it. From -0.5 with size 40 it covers
    // pixels 0 to 39; from 20 it covers 20 to 59, as a centre on the left edge counts.
    void Quad(float x, float y, float size, uint32_t colour)
    {
        const D3DTLVertex q[] = {V(x, y, colour, 0, 0), V(x, y + size, colour, 0, 1),
                                 V(x + size, y, colour, 1, 0), V(x + size, y + size, colour, 1, 1)};
        EXPECT_TRUE(Succeeded(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q, 4, 0)));
    }

    // A texture of translucent texels made stage 0's.
    DirectDrawSurface* Textured(const DDPixelFormat& format, uint32_t w, uint32_t h)
    {
        // The caller gets the reference and has to take the texture off the stage and release it.
        // Texels are written as 32-bit values whose low bytes are kept, so in a 16-bit format
        // alpha and the x part are lost and the colour changes by row only.
        DirectDrawSurface* texture = MakeTexture(format, w, h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                Put(texture, int(x), int(y), 0xC0000000u | (x * 40) << 16 | (y * 50) << 8 | 0x33);
        mDevice->SetTexture(0, texture);
        return texture;
    }

    // Changes a pixel under a lock, where Put goes straight to the memory. Scripts use both,
    // because the device has to notice either kind of change between two recorded draws.
    static void Write(DirectDrawSurface* s, int x, int y, uint32_t v)
    {
        DDSurfaceDesc desc;
        ASSERT_TRUE(Succeeded(s->Lock(nullptr, &desc, DDLOCK_WAIT)));
        const uint32_t bytes = (s->Format().bitCount + 7) / 8;
        std::memcpy(static_cast<uint8_t*>(desc.surface) + size_t(y) * size_t(desc.pitch) +
                        size_t(x) * bytes,
                    &v, bytes);
        ASSERT_TRUE(Succeeded(s->Unlock()));
    }
};

// Calls of every primitive type with random blends, culling, filters, stage operations, viewports
// and textures of every layout, corners now and then far off or not numbers.
TEST_F(RecordedScene, RandomCallsOnEveryTargetLayout)
{
    const Script calls = [this](std::vector<uint32_t>&) {
        // The generator is seeded inside the script, so each of the runs makes the same calls with
        // the same numbers.
        std::mt19937 rng(11);
        auto pick = [&](uint32_t n) { return rng() % n; };
        DirectDrawSurface* textures[3] = {MakeTexture(ddformat::A8R8G8B8, 16, 16),
                                          MakeTexture(ddformat::R5G6B5, 8, 8),
                                          MakeTexture(ddformat::RGBP8, 8, 4)};
        for (DirectDrawSurface* t : textures)
            for (uint32_t y = 0; y < t->Height(); ++y)
                for (uint32_t x = 0; x < t->Width(); ++x)
                    Put(t, int(x), int(y), rng());
        uint32_t entries[256];
        for (uint32_t& e : entries)
            e = rng();
        // The random entries include alpha, which the palette is created to carry, so blended
        // draws with the palette texture vary in weight too.
        DirectDrawPalette* palette = nullptr;
        ASSERT_TRUE(Succeeded(mDD->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_ALPHA,
                                                 entries, &palette)));
        textures[2]->SetPalette(palette);
        palette->Release();
        auto coord = [&](float span) {
            // One corner coordinate in twenty is special: not a number, or a billion pixels off to
            // either side. The others are tenths of a pixel reaching beyond the target; for a span
            // of 96 they run from -20.0 to 114.3.
            switch (pick(60)) {
            case 0: return std::numeric_limits<float>::quiet_NaN();
            case 1: return 1e9f;
            case 2: return -1e9f;
            default: return float(int(pick(uint32_t(span * 14))) - 200) / 10.0f;
            }
        };
        const uint32_t sources[] = {D3DBLEND_ONE, D3DBLEND_SRCALPHA};
        const uint32_t dests[] = {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA};
        const uint32_t culls[] = {D3DCULL_NONE, 2, D3DCULL_CCW};
        const uint32_t ops[] = {D3DTOP_MODULATE, D3DTOP_SELECTARG1, D3DTOP_DISABLE};
        for (int call = 0; call < 400; ++call) {
            // Blending is on for about three calls in four. The states are set afresh for each
            // call, so draws recorded next to each other rarely share them and each must keep its
            // own.
            mDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, pick(4) != 0);
            mDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, sources[pick(2)]);
            mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, dests[pick(3)]);
            mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, culls[pick(3)]);
            mDevice->SetTexture(0, pick(4) == 0 ? nullptr : textures[pick(3)]);
            mDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, pick(2) ? D3DTFG_LINEAR : D3DTFG_POINT);
            mDevice->SetTextureStageState(0, D3DTSS_COLOROP, ops[pick(3)]);
            mDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, ops[pick(3)]);
            if (pick(12) == 0) {
                const uint32_t x = pick(60), y = pick(50);
                // The size is limited by the corner, so that the view stays inside the 96 x 80
                // target: from x 59 the width is at most 37. A view set here stays in force until
                // another one replaces it.
                const D3DViewport7 view{x, y, uint32_t(1 + pick(96 - x)), uint32_t(1 + pick(80 - y)), 0, 1};
                mDevice->SetViewport(&view);
            }
            const auto type = D3DPrimitiveType(1 + pick(6));
            // Lines and points get up to six corners, triangles up to nine. The count need not
            // complete a primitive, for instance four corners for a triangle list or one for a
            // strip, and the call is still expected to succeed.
            const uint32_t count = 1 + pick(type <= D3DPT_LINESTRIP ? 6 : 9);
            const uint32_t shared = rng();
            std::vector<D3DTLVertex> v;
            for (uint32_t i = 0; i < count; ++i)
                v.push_back(V(coord(96), coord(80), pick(3) ? shared : uint32_t(rng()),
                              float(int(pick(140)) - 20) / 100.0f, float(int(pick(140)) - 20) / 100.0f));
            ASSERT_TRUE(Succeeded(mDevice->DrawPrimitive(type, D3DFVF_TLVERTEX, v.data(), count, 0)))
                << "call " << call;
        }
        // The stage is cleared and the textures are given up while the scene is still open. Run
        // ends it afterwards, so the recorded draws have to keep the texels they need.
        mDevice->SetTexture(0, nullptr);
        for (DirectDrawSurface* t : textures)
            t->Release(); // the recorded draws still read them
    };
    // Covers 32-bit targets in both channel orders and a 16-bit one. The trace shows just the bit
    // count, so the first two read alike in a failure.
    for (const DDPixelFormat& format : {ddformat::X8R8G8B8, ddformat::X8B8G8R8, ddformat::R5G6B5}) {
        SCOPED_TRACE(format.bitCount);
        ExpectSamePictures(format, calls);
    }
}

// Whatever reads, changes or frees a surface between two draws sees and changes the pixels as if
// every earlier call had been drawn at once.
TEST_F(RecordedScene, SurfacesTouchedBetweenDraws)
{
    struct Case {
        const char* name;
        Script script;
    };
    // Each script draws, disturbs something the draw depends on, and draws again over part of the
    // first square. The first draw must show the state before the change and the second the state
    // after it.
    const std::vector<Case> cases = {
        {"texels changed through a lock", [this](std::vector<uint32_t>&) {
             DirectDrawSurface* texture = Textured(ddformat::A8R8G8B8, 4, 4);
             Quad(-0.5f, -0.5f, 40, 0xFFFFFFFF);
             // The lock comes while the first square may not be drawn yet. It must show texel 1, 1
             // as it was, and the second square must show it green.
             Write(texture, 1, 1, 0xFF00FF00);
             Quad(20, 10, 40, 0x80FFFFFF);
             mDevice->SetTexture(0, nullptr);
             texture->Release();
         }},
        {"texels written through the pixels", [this](std::vector<uint32_t>&) {
             DirectDrawSurface* texture = Textured(ddformat::A8R8G8B8, 4, 4);
             Quad(-0.5f, -0.5f, 40, 0xFFFFFFFF);
             // There is no unlock here to announce the change. Asking for the pixels has to be
             // enough to settle the earlier draw and to make the next one look at the texels
             // again.
             Put(texture, 2, 2, 0xFF0000FF);
             Quad(20, 10, 40, 0xFFFFFFFF);
             mDevice->SetTexture(0, nullptr);
             texture->Release();
         }},
        {"converted texels changed", [this](std::vector<uint32_t>&) {
             DirectDrawSurface* texture = Textured(ddformat::R5G6B5, 4, 4);
             Quad(-0.5f, -0.5f, 40, 0xFFFFFFFF);
             // In this format the device draws from a widened copy. The recorded draw needs the
             // former copy, while the next one needs a new one made from the changed texel.
             Write(texture, 1, 1, 0xF800);
             Quad(20, 10, 40, 0xFFFFFFFF);
             mDevice->SetTexture(0, nullptr);
             texture->Release();
         }},
        {"palette entries changed", [this](std::vector<uint32_t>&) {
             uint32_t entries[256];
             for (uint32_t i = 0; i < 256; ++i)
                 entries[i] = PaletteEntry(i, 255 - i, i / 2, 200);
             DirectDrawPalette* palette = nullptr;
             ASSERT_TRUE(Succeeded(mDD->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_ALPHA,
                                                        entries, &palette)));
             DirectDrawSurface* texture = MakeTexture(ddformat::RGBP8, 4, 4);
             texture->SetPalette(palette);
             // The sixteen texels hold the indices 0, 16, 32 and so on up to 240, so each shows a
             // different entry.
             for (int i = 0; i < 16; ++i)
                 Put(texture, i % 4, i / 4, uint32_t(i * 16));
             mDevice->SetTexture(0, texture);
             Quad(-0.5f, -0.5f, 40, 0xFFFFFFFF);
             const uint32_t red = PaletteEntry(255, 0, 0, 255);
             // Entry 16 is used by texel 1, 0 alone. The first square keeps its former colour
             // there and the second shows red.
             palette->SetEntries(16, 1, &red);
             Quad(20, 10, 40, 0xFFFFFFFF);
             mDevice->SetTexture(0, nullptr);
             texture->Release();
             palette->Release();
         }},
        {"texture freed", [this](std::vector<uint32_t>&) {
             DirectDrawSurface* texture = Textured(ddformat::A8R8G8B8, 4, 4);
             Quad(-0.5f, -0.5f, 40, 0xFFFFFFFF);
             mDevice->SetTexture(0, nullptr);
             // Gives up the script's last hold on the texture while its draw may still be waiting.
             // The next texture has the same size and format and may get the same memory, so a
             // copy or a pointer kept by address alone would show the wrong texels.
             texture->Release();
             DirectDrawSurface* other = Textured(ddformat::A8R8G8B8, 4, 4);
             Put(other, 0, 0, 0xFFFF0000);
             Quad(20, 10, 40, 0xFFFFFFFF);
             mDevice->SetTexture(0, nullptr);
             other->Release();
         }},
        {"target read and written through a lock", [this](std::vector<uint32_t>& seen) {
             mDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
             mDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
             mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
             Quad(-0.5f, -0.5f, 50, 0x80FF8000);
             DDSurfaceDesc desc;
             // Locking the target has to finish the draws recorded on it first, since the value
             // read next is part of the blended square.
             ASSERT_TRUE(Succeeded(mTarget->Lock(nullptr, &desc, DDLOCK_WAIT)));
             auto* row = static_cast<uint8_t*>(desc.surface) + size_t(desc.pitch) * 5;
             uint32_t v = 0;
             // Two bytes at offset 20 are pixel 10 of the row on a 16-bit target and the lower
             // half of pixel 5 on a 32-bit one. Either lies inside the square.
             std::memcpy(&v, row + 20, 2);
             seen.push_back(v);
             // The second square crosses row 5 and is blended, so its pixels there depend on these
             // bytes having been written before it is drawn.
             std::memset(row, 0x5A, size_t(desc.pitch));
             ASSERT_TRUE(Succeeded(mTarget->Unlock()));
             Quad(10, 2, 50, 0x8000FFFF);
         }},
        {"target copied and its context taken", [this](std::vector<uint32_t>& seen) {
             Quad(-0.5f, -0.5f, 30, 0xFF2040C0);
             DDSurfaceDesc desc;
             desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
             desc.width = 96;
             desc.height = 80;
             desc.pixelFormat = mTarget->Format();
             desc.caps = DDSCAPS_OFFSCREENPLAIN;
             DirectDrawSurface* copy = nullptr;
             ASSERT_TRUE(Succeeded(mDD->CreateSurface(&desc, &copy)));
             // The copy reads the target as a source in mid-scene. It must hold the first square
             // and nothing of the second, which is drawn later; the forty pixels on the diagonal
             // pass through both areas.
             ASSERT_TRUE(Succeeded(copy->Blt(nullptr, mTarget, nullptr, DDBLT_WAIT, nullptr)));
             Quad(10, 10, 30, 0xFFC04020);
             for (int i = 0; i < 40; ++i)
                 seen.push_back(Get(copy, i, i));
             copy->Release();
             SurfaceDC dc;
             ASSERT_TRUE(Succeeded(mTarget->GetDC(&dc)));
             // The context's pixels are 32-bit whatever the target's format, and its pitch counts
             // pixels, not bytes. Pixel 20, 20 lies in the second square, so that draw must be
             // finished.
             seen.push_back(dc.pixels[size_t(dc.pitch) * 20 + 20]);
             // The last square covers this white pixel. It would show in the final picture if the
             // context were written back after that square instead of before it.
             dc.pixels[size_t(dc.pitch) * 21 + 21] = 0x00FFFFFF;
             ASSERT_TRUE(Succeeded(mTarget->ReleaseDC(&dc)));
             Quad(15, 15, 30, 0xFF808080);
         }},
        {"cull mode and viewport changed after a draw", [this](std::vector<uint32_t>&) {
             const D3DTLVertex clockwise[] = {V(2, 2, 0xFFFF0000), V(2, 60, 0xFF00FF00), V(60, 2, 0xFF0000FF)};
             ASSERT_TRUE(Succeeded(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, clockwise, 3, 0)));
             // The triangle was recorded with culling off and the whole target in view. If states
             // were looked up only when the scene is drawn, it would be culled by the new mode or
             // cut to the 20 x 20 box.
             mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
             const D3DViewport7 view{30, 30, 20, 20, 0, 1};
             mDevice->SetViewport(&view);
             Quad(-0.5f, -0.5f, 90, 0xFF123456);
         }},
        {"device released mid-scene", [this](std::vector<uint32_t>&) {
             Quad(-0.5f, -0.5f, 30, 0xFF2040C0);
             Quad(10, 10, 30, 0xFFC04020);
             mDevice->Release();
             // Null tells Run that there is no scene left to end. Both squares must still be in
             // the target, though EndScene was never called.
             mDevice = nullptr;
         }},
        {"another device's target as the texture", [this](std::vector<uint32_t>& seen) {
             DDSurfaceDesc desc;
             desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
             desc.width = desc.height = 16;
             desc.pixelFormat = ddformat::A8R8G8B8;
             // One surface is a render target for the second device and a texture for the first,
             // so the draws recorded by one device become the input of the other.
             desc.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_TEXTURE;
             DirectDrawSurface* shared = nullptr;
             ASSERT_TRUE(Succeeded(mDD->CreateSurface(&desc, &shared)));
             Direct3DDevice* other = nullptr;
             ASSERT_TRUE(Succeeded(mD3D->CreateDevice(shared, &other)));
             other->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
             ASSERT_TRUE(Succeeded(other->BeginScene()));
             // The red band covers rows 0 to 7; the centres of row 8 lie on its lower edge and
             // stay out. The blue one drawn later covers rows 8 to 15, so the first textured
             // square sees red alone and the second sees both colours.
             const D3DTLVertex band[] = {V(-0.5f, -0.5f, 0xFFFF0000), V(-0.5f, 8, 0xFFFF0000),
                                         V(16, -0.5f, 0xFFFF0000), V(16, 8, 0xFFFF0000)};
             ASSERT_TRUE(Succeeded(other->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, band, 4, 0)));
             mDevice->SetTexture(0, shared);
             Quad(-0.5f, -0.5f, 40, 0xFFFFFFFF);
             const D3DTLVertex lower[] = {V(-0.5f, 8, 0xFF0000FF), V(-0.5f, 16, 0xFF0000FF),
                                          V(16, 8, 0xFF0000FF), V(16, 16, 0xFF0000FF)};
             ASSERT_TRUE(Succeeded(other->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, lower, 4, 0)));
             Quad(30, 20, 40, 0xFFFFFFFF);
             // Drawn with itself as the texture: each draw reads what the one before left.
             other->SetTexture(0, shared);
             // Starting at 1.5 puts texel 0 on pixel 2, which moves the picture two pixels to the
             // right with each draw.
             const D3DTLVertex shifted[] = {V(1.5f, -0.5f, 0xFFFFFFFF, 0, 0), V(1.5f, 15.5f, 0xFFFFFFFF, 0, 1),
                                            V(17.5f, -0.5f, 0xFFFFFFFF, 1, 0), V(17.5f, 15.5f, 0xFFFFFFFF, 1, 1)};
             for (int i = 0; i < 3; ++i)
                 ASSERT_TRUE(Succeeded(other->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, shifted, 4, 0)));
             Quad(50, 40, 40, 0xFFFFFFFF);
             ASSERT_TRUE(Succeeded(other->EndScene()));
             other->SetTexture(0, nullptr);
             other->Release();
             mDevice->SetTexture(0, nullptr);
             // The surface is read after its device has been released, so the pixels must have
             // been settled by then. Its last reference goes after this.
             for (int y = 0; y < 16; ++y)
                 for (int x = 0; x < 16; ++x)
                     seen.push_back(Get(shared, x, y));
             shared->Release();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSamePictures(ddformat::R5G6B5, c.script);
        ExpectSamePictures(ddformat::X8R8G8B8, c.script);
    }
}

TEST_F(SoftDevice, RefusedCalls)
{
    MakeTarget(ddformat::X8R8G8B8);
    const D3DTLVertex tri[] = {V(0, 0), V(10, 0), V(0, 10)};
    // A vertex format other than the transformed one is refused. The call leaves the scene open,
    // which the next line relies on.
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0x142, tri, 3, 0), D3DERR_INVALIDVERTEXTYPE);
    // A second BeginScene is refused without disturbing the scene in progress, so the EndScene
    // after it succeeds.
    EXPECT_EQ(mDevice->BeginScene(), D3DERR_SCENE_IN_SCENE);
    EXPECT_TRUE(Succeeded(mDevice->EndScene()));
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, tri, 3, 0), D3DERR_NOTINBEGIN);
    // Pixel 1, 1 lies inside the triangle, so 0 here shows that neither of the refused draws left
    // anything behind.
    EXPECT_EQ(Get(mTarget, 1, 1), 0u);
    EXPECT_EQ(mDevice->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);

    // A surface made without the 3D capability takes no device.
    DDSurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.width = desc.height = 8;
    desc.caps = DDSCAPS_OFFSCREENPLAIN;
    DirectDrawSurface* plain = nullptr;
    ASSERT_TRUE(Succeeded(mDD->CreateSurface(&desc, &plain)));
    Direct3DDevice* device = nullptr;
    EXPECT_EQ(mD3D->CreateDevice(plain, &device), DDERR_INVALIDCAPS);
    // A refused call leaves the caller's pointer null, so there is nothing to release.
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(mDevice->SetTexture(0, plain), DDERR_INVALIDPARAMS) << "not a texture";
    plain->Release();
}

} // namespace
