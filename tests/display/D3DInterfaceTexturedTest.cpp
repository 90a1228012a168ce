// The renderer's textured drawing: the vertices of quads, transformed quads and triangle lists,
// the filters chosen, and small scenes read back from the draw surface against references.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "D3DTestSupport.h"
#include "display/TextureGrid.h"
#include "graphics/TexVertex.h"

namespace {

using namespace plat;
using displaytest::D3DTest;
using Vrim::Color;
using Vrim::DrawMode;
using Vrim::Matrix3x3;
using Vrim::Rect;
using Vrim::TexVertex;

// Sets up the device's capabilities but does not start 3D, so a test can still lower the limits
// before it calls Start3D.
class D3DTextured : public D3DTest {
protected:
    void SetUp() override
    {
        D3DTest::SetUp();
        // Minimum 1, maximum 1024 and no aspect limit. The texture sizes that the tests expect
        // follow from these numbers.
        D3DAdapter::Config().caps = {0, {}, {D3DPTEXTURECAPS_ALPHAPALETTE}, 1, 1, 1024, 1024, 0};
    }
    // Asks the device for the filter now in force, which is the one the latest draw left. It needs
    // a started device.
    uint32_t MagFilter()
    {
        uint32_t v = 0;
        mD3D->mDevice->GetTextureStageState(0, D3DTSS_MAGFILTER, &v);
        return v;
    }
};

// A vertex reduced to its screen position and its texture coordinates.
struct Corner {
    float x, y, u, v;
};

std::vector<Corner> Corners(const D3DCallRecord& r)
{
    std::vector<Corner> out;
    for (const D3DTLVertex& v : r.vertices)
        out.push_back({v.sx, v.sy, v.tu, v.tv});
    return out;
}

void ExpectCorners(const D3DCallRecord& r, const std::vector<Corner>& want)
{
    const auto got = Corners(r);
    // The sizes must agree before the loop indexes both lists. Corners are compared in order,
    // because the order decides how a strip or fan is filled.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(got[i].y, want[i].y) << i;
        EXPECT_FLOAT_EQ(got[i].u, want[i].u) << i;
        EXPECT_FLOAT_EQ(got[i].v, want[i].v) << i;
    }
}

TEST_F(D3DTextured, AWideImageIsBlittedAsOneStripPerPiece)
{
    Start3D();
    // 300 texels are split into pieces of 256 and 44. The image fills 200 of 256 rows, so v ends
    // at 0.78125, and the second piece fills 44 of 64 columns, so u ends at 0.6875.
    auto image = MakeImage(300, 200, [](int x, int) { return 0x80000000u | uint32_t(x); });
    mD3D->Blt(image.get(), 10, 20, Rect(0, 0, 300, 200), Color(255, 255, 255, 200),
              DrawMode::Normal, false);
    const auto draws = Calls("DrawPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].a, D3DPT_TRIANGLESTRIP);
    // The pieces share the edge at 265.5, which is 10 - 0.5 + 256, so no gap or overlap appears
    // between them. The second ends 44 further on, at 309.5.
    ExpectCorners(draws[0], {{9.5f, 19.5f, 0, 0},
                             {9.5f, 219.5f, 0, 0.78125f},
                             {265.5f, 19.5f, 1, 0},
                             {265.5f, 219.5f, 1, 0.78125f}});
    ExpectCorners(draws[1], {{265.5f, 19.5f, 0, 0},
                             {265.5f, 219.5f, 0, 0.78125f},
                             {309.5f, 19.5f, 0.6875f, 0},
                             {309.5f, 219.5f, 0.6875f, 0.78125f}});
    // The alpha of the draw colour, 200, is 0xC8 in the top byte.
    EXPECT_EQ(draws[0].vertices[0].color, 0xC8FFFFFFu);
    EXPECT_EQ(draws[0].surface, image->mTextureGrid->mPieces[0].mTexture);
    EXPECT_EQ(draws[1].surface, image->mTextureGrid->mPieces[1].mTexture);
}

TEST_F(D3DTextured, EachBlitFiltersAsItsKindAsks)
{
    Start3D();
    auto image = MakeImage(8, 8, [](int, int) { return 0x80FFFFFFu; });
    Vrim::Image* img = image.get();
    const Rect src(0, 0, 8, 8), clip(0, 0, 800, 600), dest(0, 0, 16, 16);
    struct Case {
        const char* name;
        std::function<void()> draw;
        uint32_t filter;
    };
    // Point and linear alternate at first, so a blit that merely kept the filter of the one before
    // would be caught. The rotated and the clipped float blit take no filter argument and are
    // linear by themselves.
    const std::vector<Case> cases = {
        {"plain", [&] { mD3D->Blt(img, 0, 0, src, Color::White, DrawMode::Normal, false); },
         D3DTFG_POINT},
        {"plain linear", [&] { mD3D->Blt(img, 0, 0, src, Color::White, DrawMode::Normal, true); },
         D3DTFG_LINEAR},
        {"fast stretch",
         [&] { mD3D->StretchBlt(img, dest, src, clip, Color::White, DrawMode::Normal, true, false); },
         D3DTFG_POINT},
        {"stretch",
         [&] { mD3D->StretchBlt(img, dest, src, clip, Color::White, DrawMode::Normal, false, true); },
         D3DTFG_LINEAR},
        {"flipped point",
         [&] { mD3D->BltFlipped(img, 0, 0, src, Color::White, DrawMode::Normal, false); },
         D3DTFG_POINT},
        {"rotated",
         [&] { mD3D->BltRotated(img, 0, 0, clip, Color::White, DrawMode::Normal, 0.5, 4, 4, src); },
         D3DTFG_LINEAR},
        {"flipped bilinear",
         [&] { mD3D->BltFlipped(img, 0, 0, src, Color::White, DrawMode::Normal, true); },
         D3DTFG_LINEAR},
        {"float, clipped",
         [&] { mD3D->BltClipped(img, 0.5f, 0, src, clip, Color::White, DrawMode::Normal); },
         D3DTFG_LINEAR},
    };
    for (const Case& c : cases) {
        c.draw();
        // Read after each draw, before the next one can change the state.
        EXPECT_EQ(MagFilter(), c.filter) << c.name;
    }
}

TEST_F(D3DTextured, TransformedQuadsAreCentredOrShiftedAndClippedOnlyWhenTheyLeave)
{
    Start3D();
    auto image = MakeImage(20, 10, [](int, int) { return 0x80FFFFFFu; });
    const Matrix3x3 identity;
    // With the last argument true the position is the centre: 20 x 10 around 100, 50 runs from 90,
    // 45 to 110, 55. The texture is 32 x 16, so u ends at 20 / 32 and v at 10 / 16.
    mD3D->BltTransformed(image.get(), nullptr, Color::White, DrawMode::Normal, Rect(0, 0, 20, 10),
                         identity, false, 100, 50, true);
    auto draws = Calls("DrawPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].a, D3DPT_TRIANGLESTRIP);
    ExpectCorners(draws[0], {{90, 45, 0, 0}, {90, 55, 0, 10.0f / 16}, {110, 45, 20.0f / 32, 0},
                             {110, 55, 20.0f / 32, 10.0f / 16}});

    Log().clear();
    // The quad spans x 90 to 110. The first rectangle contains it whole, so it stays a strip of
    // four corners. The second ends at 105 and cuts it, and the resulting polygon is drawn as a
    // fan.
    const Rect inside(0, 0, 200, 200), crossing(0, 0, 105, 200);
    mD3D->BltTransformed(image.get(), &inside, Color::White, DrawMode::Normal, Rect(0, 0, 20, 10),
                         identity, false, 100, 50, true);
    mD3D->BltTransformed(image.get(), &crossing, Color::White, DrawMode::Normal,
                         Rect(0, 0, 20, 10), identity, false, 100, 50, true);
    draws = Calls("DrawPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].a, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draws[1].a, D3DPT_TRIANGLEFAN);
    for (const D3DTLVertex& v : draws[1].vertices)
        EXPECT_LE(v.sx, 105.0f);
    // The cut runs through the texture halfway across: u at x 105 is 15 / 32.
    bool cutFound = false;
    // The cut lies 15 pixels right of the edge at 90. At one texel per pixel that is texel 15 of a
    // texture 32 wide. The tolerance allows for the interpolation.
    for (const D3DTLVertex& v : draws[1].vertices)
        if (v.sx == 105.0f)
            cutFound = std::fabs(v.tu - 15.0f / 32) < 1e-6f;
    EXPECT_TRUE(cutFound);
}

TEST_F(D3DTextured, TrianglesOfASinglePieceGoInBatchesOfAHundred)
{
    Start3D();
    auto image = MakeImage(16, 16, [](int, int) { return 0x80FFFFFFu; });
    std::vector<TexVertex> vertices;
    for (int t = 0; t < 250; ++t) {
        // The three vertices carry the colour cases: 0, a colour with zero alpha, and an ordinary
        // one. Only a value of exactly 0 takes the draw colour, so 0x00FFFFFF must come through
        // unchanged.
        vertices.push_back({float(t), 0, 0, 0, 0});
        vertices.push_back({float(t) + 1, 0, 1, 0, 0x00FFFFFF});
        vertices.push_back({float(t), 1, 0, 1, 0x11223344});
    }
    mD3D->DrawTexturedTriangles(vertices.data(), 250, Color(1, 2, 3, 4), DrawMode::Normal,
                                image.get(), 5, 6, false, nullptr);
    const auto draws = Calls("DrawPrimitive");
    ASSERT_EQ(draws.size(), 3u);
    // The record's b is the number of vertices. 250 triangles go as 100, 100 and 50, which makes
    // 300, 300 and 150.
    EXPECT_EQ(draws[0].b, 300u);
    EXPECT_EQ(draws[1].b, 300u);
    EXPECT_EQ(draws[2].b, 150u);
    EXPECT_EQ(draws[0].a, D3DPT_TRIANGLELIST);
    size_t selections = 0;
    // Calls that select no texture are left out of the count, so only real selections are
    // compared.
    for (const D3DCallRecord& r : Calls("SetTexture"))
        selections += r.surface != nullptr;
    EXPECT_EQ(selections, 1u) << "one selection for the image";
    const D3DTLVertex* v = draws[0].vertices.data();
    EXPECT_EQ(v[0].color, 0x04010203u) << "no colour of its own: the draw colour";
    EXPECT_EQ(v[1].color, 0x00FFFFFFu);
    EXPECT_EQ(v[2].color, 0x11223344u);
    // The offset 5, 6 moves the second vertex from 1, 0 to 6, 6. Its u stays 1 because the image
    // fills its 16 x 16 texture completely.
    EXPECT_EQ(v[1].sx, 6.0f);
    EXPECT_EQ(v[1].sy, 6.0f);
    EXPECT_EQ(v[1].tu, 1.0f);
}

TEST_F(D3DTextured, ATriangleOverTwoPiecesIsCutIntoOneFanPerPiece)
{
    // With textures limited to 64 x 64 the image of 128 x 64 needs two columns, and their border
    // lies at u 0.5.
    D3DAdapter::Config().caps.maxTextureWidth = 64;
    D3DAdapter::Config().caps.maxTextureHeight = 64;
    Start3D();
    auto image = MakeImage(128, 64, [](int, int) { return 0x80FFFFFFu; });
    // Builds the grid ahead of the draw, so its columns can be checked first and the log cleared
    // of that work.
    ASSERT_TRUE(mD3D->GetTextureGrid(image.get()));
    ASSERT_EQ(image->mTextureGrid->mColumns, 2);
    Log().clear();
    // u runs from 0.1 to 0.9 and crosses the border at 0.5, so the triangle has a share in both
    // pieces.
    const TexVertex tri[3] = {{0, 0, 0.1f, 0.1f, 0}, {100, 0, 0.9f, 0.1f, 0},
                              {50, 50, 0.5f, 0.9f, 0}};
    mD3D->DrawTexturedTriangles(tri, 1, Color::White, DrawMode::Normal, image.get(), 0, 0, false, nullptr);
    const auto draws = Calls("DrawPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].a, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(draws[0].surface, image->mTextureGrid->mPieces[0].mTexture);
    EXPECT_EQ(draws[1].surface, image->mTextureGrid->mPieces[1].mTexture);
    for (const auto& d : draws)
        for (const D3DTLVertex& v : d.vertices) {
            // Each piece has its own coordinates from 0 to 1. An image u of 0.9 is texel 115.2,
            // which is 51.2 of 64 in the second piece, or 0.8.
            EXPECT_GE(v.tu, -1e-6f);
            EXPECT_LE(v.tu, 1.0f + 1e-6f); // cut points by interpolation
        }
}

// ---- Scenes read back ----

// The rasteriser's 32-bit blend: the source weighted by sa, the destination by 255 - sa, each
// truncated.
uint32_t Blend(uint32_t s, uint32_t d, uint32_t a) { return ((s * a) >> 8) + ((d * (255 - a)) >> 8); }
// The additive counterpart: 0xFF at alpha 128 adds 127 to 0x10 and gives 143. The sum is held at
// 255 so that it cannot carry into the next channel.
uint32_t Add(uint32_t s, uint32_t d, uint32_t a) { return std::min(255u, d + ((s * a) >> 8)); }

TEST_F(D3DTextured, ASmallSceneReadBackMatchesItsReference)
{
    Start3D();
    ClearScreen(0x102030);
    auto pixel = [](int x, int y) {
        // Red grows by 40 a column and green by 50 a row, so each texel of the 5 x 4 image differs
        // from the others, and a shifted or mirrored copy cannot pass.
        return 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 50) << 8 | uint32_t(x + y);
    };
    auto opaque = MakeImage(5, 4, pixel);
    opaque->mFlags = Vrim::ImageFlag_UseA8R8G8B8; // exact texels
    // Alpha 0x80 with red 0xFF, green 0x80 and blue 0. The additive blit therefore leaves the
    // background's blue at 0x30.
    auto half = MakeImage(3, 3, [](int, int) { return 0x80FF8000u; });

    mD3D->Blt(opaque.get(), 10, 10, Rect(0, 0, 5, 4), Color::White, DrawMode::Normal, false);
    mD3D->BltFlipped(opaque.get(), 20, 10, Rect(0, 0, 5, 4), Color::White, DrawMode::Normal, false);
    // Exactly twice the size with the point filter, so each texel becomes a block of 2 x 2 pixels
    // and the reference can halve the coordinates.
    mD3D->StretchBlt(opaque.get(), Rect(30, 10, 10, 8), Rect(0, 0, 5, 4), Rect(0, 0, 800, 600),
                     Color::White, DrawMode::Normal, true, false);
    mD3D->Blt(half.get(), 10, 30, Rect(0, 0, 3, 3), Color::White, DrawMode::Normal, false);
    mD3D->Blt(half.get(), 20, 30, Rect(0, 0, 3, 3), Color::White, DrawMode::Additive, false);
    mD3D->Blt(opaque.get(), 30, 30, Rect(1, 1, 2, 2), Color(255, 0, 255, 255), DrawMode::Normal,
              false);
    // A source reaching past the image draws only what the image has.
    mD3D->Blt(opaque.get(), 50, 10, Rect(3, 2, 10, 10), Color::White, DrawMode::Normal, false);

    auto rgb = [](uint32_t c) { return c & 0xFFFFFF; };
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 70; ++x) {
            // Starts as the cleared background. The drawn areas do not overlap, so the order of
            // the branches has no influence, and pixels outside them must be untouched.
            uint32_t want = 0x102030;
            if (x >= 10 && x < 15 && y >= 10 && y < 14)
                want = rgb(pixel(x - 10, y - 10));
            else if (x >= 20 && x < 25 && y >= 10 && y < 14)
                want = rgb(pixel(4 - (x - 20), y - 10));
            else if (x >= 30 && x < 40 && y >= 10 && y < 18)
                want = rgb(pixel((x - 30) / 2, (y - 10) / 2));
            else if (x >= 10 && x < 13 && y >= 30 && y < 33)
                want = Blend(0xFF, 0x10, 128) << 16 | Blend(0x80, 0x20, 128) << 8 |
                       Blend(0, 0x30, 128);
            else if (x >= 20 && x < 23 && y >= 30 && y < 33)
                want = Add(0xFF, 0x10, 128) << 16 | Add(0x80, 0x20, 128) << 8 | 0x30;
            else if (x >= 30 && x < 32 && y >= 30 && y < 32) {
                // Green modulated away; a channel times 255 loses a step.
                const uint32_t p = pixel(x - 29, y - 29);
                // A channel of 40 times 255, shifted by 8, gives 39, so even a full modulation
                // darkens by one step. Green is multiplied by 0 and left out.
                want = ((((p >> 16) & 0xFF) * 255) >> 8) << 16 | (((p & 0xFF) * 255) >> 8);
            } else if (x >= 50 && x < 52 && y >= 10 && y < 12)
                want = rgb(pixel(x - 47, y - 8));
            // The first wrong pixel ends the test, which keeps one fault from printing thousands
            // of lines.
            ASSERT_EQ(Screen(x, y), want) << x << "," << y;
        }
    }
    EXPECT_EQ(Vrim::gD3DErrorText, "");
}

TEST_F(D3DTextured, ADiscardedImageIsRebuiltFromItsTextures)
{
    Start3D();
    // x * 9 passes 255 from column 29 on and carries into the red byte. The exact comparison below
    // thus covers all four channels.
    auto pixel = [](int x, int y) { return 0x40000000u | uint32_t(x * 9) << 8 | uint32_t(y); };
    auto image = MakeImage(70, 20, pixel);
    // Set before the blit, because drawing uploads the image and then gives up its pixels.
    image->mWantDiscard = true;
    mD3D->Blt(image.get(), 0, 0, Rect(0, 0, 70, 20), Color::White, DrawMode::Normal, false);
    EXPECT_EQ(image->mBits, nullptr) << "the textures hold the only copy";
    // GetPixels has to put the image together again from its textures, undoing the split into
    // pieces and keeping the alpha.
    const uint32_t* bits = image->GetPixels();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 70; ++x)
            ASSERT_EQ(bits[size_t(y) * 70 + size_t(x)], pixel(x, y)) << x << "," << y;
}

} // namespace

#include "display/DDImage.h"
#include "graphics/Graphics.h"

namespace {

// The whole path: a drawing context on the screen image of a display in 3D mode, through the
// routing and the renderer into the draw surface, then presented.
TEST_F(D3DTextured, DrawingOnTheScreenImageReachesTheDrawSurfaceAndIsPresented)
{
    Start3D();
    Vrim::DDImage* screen = mDisplay->GetScreenImage();
    // Without this check the pixels below could also come from another drawing path, and the test
    // would say nothing about the renderer.
    ASSERT_EQ(screen->ChooseDrawPath(), Vrim::DDImage::DrawPath::Direct3D);
    auto sprite = MakeImage(4, 3, [](int x, int y) {
        return 0xFF000000u | uint32_t(40 * x) << 16 | uint32_t(60 * y) << 8 | 0x11u;
    });
    sprite->mFlags = Vrim::ImageFlag_UseA8R8G8B8;
    {
        Vrim::Graphics g(screen);
        // The colour is blue alone, so red and blue in the wrong order would show up in the fill.
        g.SetColor(Color(0, 0, 255));
        g.FillRect(100, 100, 6, 5);
        g.DrawImage(sprite.get(), 200, 50);
    }
    // The area checked is larger than the rectangle of 6 x 5 on each side, so a fill that spills
    // over its edges fails as well.
    for (int y = 95; y < 110; ++y)
        for (int x = 95; x < 110; ++x)
            ASSERT_EQ(Screen(x, y), x >= 100 && x < 106 && y >= 100 && y < 105 ? 0x0000FFu : 0u)
                << x << "," << y;
    // The sprite is opaque and drawn at its own size, so its pixels must arrive unchanged apart
    // from the alpha byte.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(Screen(200 + x, 50 + y), sprite->GetPixels()[y * 4 + x] & 0xFFFFFF);
    // Reading the draw surface back leaves the scene open. Only the presentation closes it.
    EXPECT_TRUE(mD3D->SceneOpen());
    EXPECT_TRUE(mDisplay->Redraw(nullptr));
    EXPECT_FALSE(mD3D->SceneOpen());
    EXPECT_TRUE(mDisplay->mIs3D);
    EXPECT_EQ(Vrim::gD3DErrorText, "");
}

} // namespace

namespace {

// Textured triangles on the screen image in 3D keep to the clip rectangle, as they do in 2D.
TEST_F(D3DTextured, TexturedTrianglesKeepToTheClipRectangle)
{
    // The small maximum makes an image 100 texels wide take two pieces. It has to be set before
    // Start3D reads it.
    D3DAdapter::Config().caps = {0, {}, {D3DPTEXTURECAPS_ALPHAPALETTE}, 1, 1, 64, 64, 0};
    Start3D();
    // Textures of one piece and grids of pieces are drawn in different ways, and both have to
    // respect the clip rectangle.
    for (const bool singlePiece : {true, false}) {
        SCOPED_TRACE(singlePiece ? "one texture" : "a grid of pieces");
        // 100 texels wide: two pieces of 64 x 64 textures.
        auto texture = MakeImage(singlePiece ? 4 : 100, 4, [](int, int) { return 0xFFFFFFFFu; });
        // Needed in each pass: both paint the same pixels white, so the first result would hide a
        // second draw that did nothing.
        ClearScreen(0);
        const Vrim::TexVertex tri[1][3] = {
            {{0, 0, 0, 0, 0}, {90, 0, 1, 0, 0}, {0, 90, 0, 1, 0}}};
        // Covers x 5 to 54 and y 6 to 15. The triangle's long edge is where x + y is 90, and the
        // far corner 55, 16 adds up to 71, so the clip lies wholly inside the triangle and must be
        // filled to its corners.
        const Rect clip(5, 6, 50, 10);
        mDisplay->GetScreenImage()->DrawTexturedTriangles(texture.get(), tri, 1, clip,
                                                          Color::White, DrawMode::Normal, 0, 0,
                                                          false);
        // The scan goes beyond the clip to the right and below, where the triangle would paint if
        // it were not clipped.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 70; ++x) {
                const bool inside = x >= 5 && x < 55 && y >= 6 && y < 16;
                ASSERT_EQ(Screen(x, y), inside ? 0xFFFFFFu : 0u) << x << "," << y;
            }
        // Confirms that the pass really used the kind of texture it was meant for: one column for
        // 4 texels, two for 100.
        EXPECT_EQ(texture->mTextureGrid->mColumns, singlePiece ? 1 : 2);
    }
}

} // namespace
