// The display's Direct3D renderer on the emulated device: limits read from the device, the
// lazily opened scene and its states, failure recording, the untextured primitives' vertices and
// the pixels they leave in the draw surface.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "D3DTestSupport.h"
#include "display/TextureGrid.h"

namespace {

using namespace plat;
using displaytest::D3DTest;
using Vrim::Color;
using Vrim::D3DInterface;
using Vrim::DrawMode;
using Vrim::Rect;

class D3DScene : public D3DTest {};

TEST_F(D3DScene, TextureLimitsAndFormatsComeFromTheDeviceWithinBounds)
{
    // Pairs the capabilities a device reports with the limits the renderer should derive. The last
    // five numbers in caps are minimum width and height, maximum width and height, and aspect
    // ratio.
    struct Case {
        const char* name;
        D3DDeviceDesc7 caps;
        int minW, minH, maxW, maxH, aspect;
        uint32_t formats;
    };
    const uint32_t all = Vrim::TextureFormat_A8R8G8B8 | Vrim::TextureFormat_A4R4G4B4 |
                         Vrim::TextureFormat_R5G6B5 | Vrim::TextureFormat_Palette8;
    // Reported values are bounded before use. A maximum width of 0 discards the other sizes as
    // well and gives 64 for each limit with aspect 1, a maximum of 2048 is cut to 1024, a minimum
    // of 0 becomes 1, and an aspect of 0, meaning no limit, becomes 65536. Without the alpha
    // palette capability the palette format is dropped from the mask.
    const std::vector<Case> cases = {
        {"no maximum", {0, {}, {D3DPTEXTURECAPS_ALPHAPALETTE}, 8, 8, 0, 4096, 16}, 64, 64, 64, 64, 1,
         all},
        {"large", {0, {}, {D3DPTEXTURECAPS_ALPHAPALETTE}, 2, 2, 2048, 2048, 8}, 2, 2, 1024, 1024, 8,
         all},
        {"zero minimum", {0, {}, {D3DPTEXTURECAPS_ALPHAPALETTE}, 0, 0, 256, 512, 4}, 1, 1, 256, 512,
         4, all},
        {"any aspect", {0, {}, {D3DPTEXTURECAPS_ALPHAPALETTE}, 1, 1, 1024, 1024, 0}, 1, 1, 1024,
         1024, 65536, all},
        {"no alpha palette", {0, {}, {0}, 1, 1, 1024, 1024, 0}, 1, 1, 1024, 1024, 65536,
         all & ~uint32_t(Vrim::TextureFormat_Palette8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The device description is read when 3D starts, so the case has to be in place before
        // Start3D.
        D3DAdapter::Config().caps = c.caps;
        D3DAdapter::Config().textureFormats.push_back(ddformat::X8R8G8B8); // not a texture format
        Start3D();
        EXPECT_EQ(D3DInterface::MinTextureWidth, c.minW);
        EXPECT_EQ(D3DInterface::MinTextureHeight, c.minH);
        EXPECT_EQ(D3DInterface::MaxTextureWidth, c.maxW);
        EXPECT_EQ(D3DInterface::MaxTextureHeight, c.maxH);
        EXPECT_EQ(D3DInterface::MaxTextureAspectRatio, c.aspect);
        EXPECT_EQ(D3DInterface::SupportedTextureFormats, c.formats);
        // Clears the capabilities and the extra format again, so that the next case does not
        // inherit them.
        D3DAdapter::Reset();
    }
}

TEST_F(D3DScene, TheFirstDrawOpensTheSceneWithItsStatesAndLaterDrawsReuseIt)
{
    Start3D();
    // Nothing has opened a scene yet, so this call also sets the render target, begins the scene
    // and sets its states. The second rectangle must add only its own drawing.
    mD3D->FillRect(Rect(0, 0, 4, 4), Color(255, 0, 0), DrawMode::Normal);
    mD3D->FillRect(Rect(8, 0, 4, 4), Color(0, 255, 0), DrawMode::Normal);

    struct State {
        bool stage;
        uint32_t state, value;
    };
    // Compared with the log entry by entry, so the order counts as well as the values. The stage
    // flag tells texture stage states from render states.
    const std::vector<State> expected = {
        {false, D3DRENDERSTATE_ALPHABLENDENABLE, 1},
        {false, D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
        {false, D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {false, D3DRENDERSTATE_LIGHTING, 0},
        {true, D3DTSS_MINFILTER, D3DTFN_POINT},
        {true, D3DTSS_MAGFILTER, D3DTFG_POINT},
        {true, D3DTSS_MIPFILTER, D3DTFP_NONE},
        {true, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
        {true, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP},
        {true, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP},
        {false, D3DRENDERSTATE_DITHERENABLE, 0},
        {false, D3DRENDERSTATE_SPECULARENABLE, 0},
        {false, D3DRENDERSTATE_ZWRITEENABLE, 0},
        {false, D3DRENDERSTATE_ZENABLE, 0},
        {false, D3DRENDERSTATE_CULLMODE, D3DCULL_NONE},
    };
    const auto& log = Log();
    // The two extra entries are SetRenderTarget and BeginScene, which come before the states. This
    // is an ASSERT because the loop below indexes the log up to this size.
    ASSERT_GE(log.size(), 2 + expected.size());
    EXPECT_EQ(log[0].call, "SetRenderTarget");
    EXPECT_EQ(log[0].surface, mDisplay->mDrawSurface);
    EXPECT_EQ(log[1].call, "BeginScene");
    for (size_t i = 0; i < expected.size(); ++i) {
        const D3DCallRecord& r = log[2 + i];
        SCOPED_TRACE(i);
        if (expected[i].stage) {
            EXPECT_EQ(r.call, "SetTextureStageState");
            // For a texture stage state the record holds stage, state and value in a, b and c. A
            // render state has no stage, so its state and value move up to a and b.
            EXPECT_EQ(r.a, 0u);
            EXPECT_EQ(r.b, expected[i].state);
            EXPECT_EQ(r.c, expected[i].value);
        } else {
            EXPECT_EQ(r.call, "SetRenderState");
            EXPECT_EQ(r.a, expected[i].state);
            EXPECT_EQ(r.b, expected[i].value);
        }
    }
    EXPECT_EQ(Calls("SetRenderTarget").size(), 1u);
    EXPECT_EQ(Calls("BeginScene").size(), 1u);
    EXPECT_EQ(Calls("DrawPrimitive").size(), 2u);
    EXPECT_TRUE(mD3D->SceneOpen());

    // The presentation closes the scene; the next draw opens it again with every state.
    EXPECT_TRUE(mDisplay->Redraw(nullptr));
    EXPECT_FALSE(mD3D->SceneOpen());
    EXPECT_EQ(Calls("EndScene").size(), 1u);
    // The screen is read after the presentation, so both rectangles were drawn within the one
    // scene that Redraw closed.
    EXPECT_EQ(Screen(1, 1), 0xFF0000u);
    EXPECT_EQ(Screen(9, 1), 0x00FF00u);
    // With the log emptied, the counts below belong to the second scene alone: 15 scene states and
    // 2 blend states make 17.
    Log().clear();
    mD3D->FillRect(Rect(0, 0, 4, 4), Color(255, 0, 0), DrawMode::Normal);
    EXPECT_EQ(Calls("SetRenderTarget").size(), 1u);
    EXPECT_EQ(Calls("BeginScene").size(), 1u);
    EXPECT_EQ(Calls("SetRenderState").size() + Calls("SetTextureStageState").size(),
              expected.size() + 2); // and the primitive's two blend states
}

TEST_F(D3DScene, ARefusedRenderTargetDrawsNothingAndKeepsThreeDOn)
{
    Start3D();
    // A lost surface at SetRenderTarget counts as a passing condition. The scene is marked as
    // failed and the draw is skipped, but no error text is recorded, and so Redraw succeeds and 3D
    // stays on.
    D3DAdapter::Faults().setRenderTarget = DDERR_SURFACELOST;
    mD3D->FillRect(Rect(0, 0, 4, 4), Color(255, 0, 0), DrawMode::Normal);
    EXPECT_TRUE(Calls("DrawPrimitive").empty());
    EXPECT_TRUE(Vrim::gD3DSceneFailed);
    EXPECT_EQ(Vrim::gD3DErrorText, "");
    EXPECT_TRUE(mDisplay->Redraw(nullptr));
    EXPECT_TRUE(mDisplay->mIs3D);

    // No restart is needed: the next draw tries to open the scene again, and success clears the
    // failure flag.
    D3DAdapter::Faults().setRenderTarget = D3D_OK;
    mD3D->FillRect(Rect(0, 0, 4, 4), Color(255, 0, 0), DrawMode::Normal);
    EXPECT_FALSE(Vrim::gD3DSceneFailed);
    EXPECT_EQ(Calls("DrawPrimitive").size(), 1u);
}

TEST_F(D3DScene, AMinimisedApplicationDrawsNothingAndRecordsNothing)
{
    Start3D();
    // The check comes before the scene is opened, so not even SetRenderTarget reaches the device.
    mApp->mMinimized = true;
    mD3D->FillRect(Rect(0, 0, 4, 4), Color(255, 0, 0), DrawMode::Normal);
    mD3D->DrawLine(0, 0, 5, 5, Color(255, 0, 0), DrawMode::Normal);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Vrim::gD3DErrorText, "");
    EXPECT_FALSE(Vrim::gD3DSceneFailed);
    EXPECT_EQ(Screen(1, 1), 0u);
}

TEST_F(D3DScene, AFailedFilterChangeIsRecordedStoredAndEndsThreeDAtTheNextPresent)
{
    const std::string settings =
        (std::filesystem::temp_directory_path() / "kelvarra-d3d-settings.test").string();
    // A value left by an earlier run could satisfy the registry check below without anything
    // having been stored.
    std::remove(settings.c_str());
    mApp->mRegKey = "Quorel Studio\\KelvarraTest";
    mApp->mSettingsFile = settings;
    Start3D();
    // Only the change to linear is refused. Opening the scene sets the point filter, which still
    // works, so the failure comes from the blit itself.
    D3DAdapter::Faults().textureStageState = [](uint32_t, uint32_t state, uint32_t value) {
        return state == D3DTSS_MINFILTER && value == D3DTFN_LINEAR ? D3DERR_UNSUPPORTEDTEXTUREFILTER
                                                                  : D3D_OK;
    };
    auto image = MakeImage(4, 4, [](int, int) { return 0xFF808080u; });
    // The last argument asks for linear filtering and so triggers the refused state.
    mD3D->Blt(image.get(), 0, 0, Rect(0, 0, 4, 4), Color::White, DrawMode::Normal, true);
    EXPECT_EQ(Vrim::gD3DErrorText,
              "SetTextureStageState LINEAR: D3DERR_UNSUPPORTEDTEXTUREFILTER");
    // The walk carried on: the quad was still drawn.
    EXPECT_EQ(Calls("DrawPrimitive").size(), 1u);

    uint32_t type = 0;
    char text[128] = {};
    size_t size = sizeof(text);
    // The size goes in as the capacity of the buffer and comes out as the length of the value,
    // which is why the string is built from text and size.
    ASSERT_TRUE(mApp->GetRegistryValue("Test3D\\RuntimeError", type, text, size));
    EXPECT_EQ(std::string(text, size), Vrim::gD3DErrorText);

    // Unlike a refused render target, a recorded error text makes the next presentation fail and
    // turns 3D off.
    EXPECT_FALSE(mDisplay->Redraw(nullptr));
    EXPECT_FALSE(mDisplay->mIs3D);
    image.reset();
    std::remove(settings.c_str());
}

// CheckResult returns true for a failure, not for success. A positive result is a success code and
// leaves the earlier text alone, while a failure replaces it with the given label, a colon and the
// name of the code.
TEST_F(D3DScene, CheckResultRecordsFailuresOnly)
{
    Vrim::gD3DErrorText = "earlier";
    EXPECT_FALSE(D3DInterface::CheckResult(D3D_OK, "ok"));
    EXPECT_FALSE(D3DInterface::CheckResult(MakeResult(1), "positive"));
    EXPECT_EQ(Vrim::gD3DErrorText, "earlier");
    EXPECT_TRUE(D3DInterface::CheckResult(DDERR_SURFACELOST, "Lock Texture"));
    EXPECT_EQ(Vrim::gD3DErrorText, "Lock Texture: DDERR_SURFACELOST");
}

TEST_F(D3DScene, BlendModeZeroBlendsOverAndAnyOtherAdds)
{
    Start3D();
    // Opens the scene without drawing, so the blend states read back below come from SetBlendMode
    // and not from a primitive.
    ASSERT_TRUE(mD3D->PrepareScene());
    // Mode 2 stands for the values other than 0 and 1: it must add just as mode 1 does. The source
    // factor is the same in each mode, only the destination factor changes.
    for (int mode : {0, 1, 2}) {
        mD3D->SetBlendMode(mode, nullptr, nullptr);
        uint32_t src = 0, dst = 0;
        mD3D->mDevice->GetRenderState(D3DRENDERSTATE_SRCBLEND, &src);
        mD3D->mDevice->GetRenderState(D3DRENDERSTATE_DESTBLEND, &dst);
        EXPECT_EQ(src, D3DBLEND_SRCALPHA) << mode;
        EXPECT_EQ(dst, mode == 0 ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE) << mode;
    }
}

TEST_F(D3DScene, ReleaseEndsTheSceneAndDropsEveryGrid)
{
    Start3D();
    auto image = MakeImage(8, 8, [](int x, int) { return 0xFF000000u | uint32_t(x); });
    mD3D->Blt(image.get(), 0, 0, Rect(0, 0, 8, 8), Color::White, DrawMode::Normal, false);
    ASSERT_NE(image->mTextureGrid, nullptr);
    EXPECT_EQ(mD3D->Images.count(image.get()), 1u);
    // Counted while the grid still exists, so that the lower count after the release shows that
    // its texture surfaces are gone.
    const size_t surfacesWithGrid = DDrawAdapter::LiveSurfaces();
    // The image itself outlives the release. Its grid pointer has to be cleared with the grid, or
    // it would dangle.
    mDisplay->ReleaseAll();
    EXPECT_EQ(image->mTextureGrid, nullptr);
    EXPECT_TRUE(mD3D->Images.empty());
    EXPECT_FALSE(mD3D->SceneOpen());
    EXPECT_EQ(mD3D->mDevice, nullptr);
    EXPECT_LT(DDrawAdapter::LiveSurfaces(), surfacesWithGrid);
    // A null mDevice alone would not show that the device was released, so the adapter's own count
    // is checked as well.
    EXPECT_EQ(D3DAdapter::LiveDevices(), 0u);
}

// ---- Untextured primitives ----

class D3DPrimitives : public D3DTest {
protected:
    // Expects exactly one DrawPrimitive in the log, so a test that draws several shapes must clear
    // the log before each of them. With no draw it returns an empty list, and the caller's
    // comparison fails without reading past the end.
    std::vector<D3DTLVertex> OnlyPrimitive(uint32_t type)
    {
        const auto draws = Calls("DrawPrimitive");
        EXPECT_EQ(draws.size(), 1u);
        if (draws.empty())
            return {};
        EXPECT_EQ(draws[0].a, type);
        EXPECT_EQ(draws[0].c, D3DFVF_TLVERTEX);
        return draws[0].vertices;
    }
    static std::vector<std::pair<float, float>> Positions(const std::vector<D3DTLVertex>& v)
    {
        std::vector<std::pair<float, float>> out;
        for (const D3DTLVertex& p : v)
            out.emplace_back(p.sx, p.sy);
        return out;
    }
};

using XY = std::vector<std::pair<float, float>>;

TEST_F(D3DPrimitives, RectangleLineAndPolygonVertices)
{
    Start3D();
    // Red, green, blue, alpha. In the vertex the alpha moves to the top byte, giving 0x40102030.
    const Color color(0x10, 0x20, 0x30, 0x40);
    mD3D->FillRect(Rect(10, 20, 5, 5), color, DrawMode::Normal);
    auto v = OnlyPrimitive(D3DPT_TRIANGLESTRIP);
    // The corners are shifted by half a pixel because Direct3D 7 puts pixel centres on whole
    // coordinates. From 9.5 to 14.5 the rectangle covers the centres 10 to 14, five pixels. The
    // strip runs top left, bottom left, top right, bottom right.
    EXPECT_EQ(Positions(v), (XY{{9.5f, 19.5f}, {9.5f, 24.5f}, {14.5f, 19.5f}, {14.5f, 24.5f}}));
    for (const D3DTLVertex& p : v) {
        EXPECT_EQ(p.color, 0x40102030u);
        EXPECT_EQ(p.sz, 0.0f);
        EXPECT_EQ(p.rhw, 1.0f);
        EXPECT_EQ(p.specular, 0u);
        EXPECT_EQ(p.tu, 0.0f);
        EXPECT_EQ(p.tv, 0.0f);
    }
    // Untextured drawing selects no texture.
    const auto textures = Calls("SetTexture");
    ASSERT_FALSE(textures.empty());
    EXPECT_EQ(textures.back().surface, nullptr);

    Log().clear();
    // A line is not shifted like a rectangle. It gets a third point half a pixel beyond its end,
    // because Direct3D leaves out the last pixel of a line and the end pixel should be drawn.
    mD3D->DrawLine(0, 0, 10, 0, color, DrawMode::Normal);
    EXPECT_EQ(Positions(OnlyPrimitive(D3DPT_LINESTRIP)),
              (XY{{0.0f, 0.0f}, {10.0f, 0.0f}, {10.5f, 0.5f}}));

    Log().clear();
    // Pairs of x and y. The offset 5, 7 is added to each point, so 1, 2 becomes 6, 9 and 10, 20
    // becomes 15, 27. No half pixel is taken off.
    const int32_t triangle[] = {1, 2, 30, 2, 10, 20};
    mD3D->FillPolygon(triangle, 3, nullptr, color, DrawMode::Normal, 5, 7);
    EXPECT_EQ(Positions(OnlyPrimitive(D3DPT_TRIANGLEFAN)),
              (XY{{6.0f, 9.0f}, {35.0f, 9.0f}, {15.0f, 27.0f}}));

    Log().clear();
    const Rect around(0, 0, 100, 100);
    mD3D->FillPolygon(triangle, 3, &around, color, DrawMode::Normal, 5, 7);
    EXPECT_EQ(Positions(OnlyPrimitive(D3DPT_TRIANGLEFAN)),
              (XY{{6.0f, 9.0f}, {35.0f, 9.0f}, {15.0f, 27.0f}}))
        << "wholly inside: the same vertices in the same order";

    Log().clear();
    const Rect away(200, 200, 10, 10);
    // A polygon wholly outside the clip rectangle is dropped before the draw call, and that is not
    // an error.
    mD3D->FillPolygon(triangle, 3, &away, color, DrawMode::Normal, 5, 7);
    EXPECT_TRUE(Calls("DrawPrimitive").empty());
    EXPECT_EQ(Vrim::gD3DErrorText, "");
}

TEST_F(D3DPrimitives, APolygonOfTwoPointsDoesNotOpenAScene)
{
    Start3D();
    // Two points enclose no area. The call has to return before it prepares a scene, or an empty
    // scene would be opened.
    const int32_t points[] = {0, 0, 10, 10};
    mD3D->FillPolygon(points, 2, nullptr, Color::White, DrawMode::Normal, 0, 0);
    EXPECT_TRUE(Log().empty());
    EXPECT_FALSE(mD3D->SceneOpen());
}

// The pixels the primitives leave, against plain per-pixel references.
TEST_F(D3DPrimitives, PixelsOfFillsLinesAndPolygons)
{
    for (const auto& format : {ddformat::X8R8G8B8, ddformat::X8B8G8R8}) {
        D3DAdapter::Reset();
        // Drops what the previous format left behind, so that Start3D sets the display up again
        // with the new one.
        mDisplay->ReleaseAll();
        Start3D(format);
        ClearScreen(0);
        // The same colour in both layouts, red 0x60, green 0x40, blue 0x20. A red mask of 0xFF
        // means that red is in the low byte. Three different channels make swapped red and blue
        // visible.
        const uint32_t grey = format.redMask == 0xFF ? 0x204060u : 0x604020u; // as stored
        displaytest::SurfaceView view{mDisplay->mDrawSurface};
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                view.Set(x, y, grey);

        mD3D->FillRect(Rect(2, 3, 5, 4), Color(255, 0, 0), DrawMode::Normal);
        mD3D->FillRect(Rect(10, 3, 4, 4), Color(255, 255, 255, 128), DrawMode::Normal);
        mD3D->FillRect(Rect(20, 3, 4, 4), Color(0, 0, 200, 128), DrawMode::Additive);
        mD3D->DrawLine(2, 20, 12, 20, Color(0, 255, 0), DrawMode::Normal);
        const int32_t square[] = {30, 10, 36, 10, 36, 16, 30, 16};
        mD3D->FillPolygon(square, 4, nullptr, Color(0, 0, 255), DrawMode::Normal, 0, 0);

        // The rasteriser's 32-bit blends, each product truncated.
        auto blend = [](uint32_t s, uint32_t d, uint32_t a) {
            // White at alpha 128 over red 0x60: 255 * 128 >> 8 is 127, 96 * 127 >> 8 is 47,
            // together 174. Each product is cut before the sum, so rounding the sum once could
            // differ by one.
            return ((s * a) >> 8) + ((d * (255 - a)) >> 8);
        };
        // The destination keeps its full weight and the sum stops at 255. Blue 200 at alpha 128
        // adds 100 to 32 and gives 132.
        auto add = [](uint32_t s, uint32_t d, uint32_t a) { return std::min(255u, d + ((s * a) >> 8)); };
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                uint32_t r = 0x60, g = 0x40, b = 0x20;
                if (x >= 2 && x < 7 && y >= 3 && y < 7)
                    r = 255, g = 0, b = 0;
                if (x >= 10 && x < 14 && y >= 3 && y < 7)
                    r = blend(255, r, 128), g = blend(255, g, 128), b = blend(255, b, 128);
                if (x >= 20 && x < 24 && y >= 3 && y < 7)
                    r = add(0, r, 128), g = add(0, g, 128), b = add(200, b, 128);
                if (y == 20 && x >= 2 && x <= 12)
                    r = 0, g = 255, b = 0; // the end pixel included
                if (x >= 30 && x < 36 && y >= 10 && y < 16)
                    r = 0, g = 0, b = 255;
                // The channels are worked out apart from the layout and packed only here, in the
                // order the surface stores them.
                const uint32_t want =
                    format.redMask == 0xFF ? (b << 16 | g << 8 | r) : (r << 16 | g << 8 | b);
                // The mask drops the top byte, which carries no colour in either format.
                ASSERT_EQ(view.Get(x, y) & 0xFFFFFF, want) << x << "," << y;
            }
        }
    }
}

} // namespace
