// Which engine each blit and drawing call of a display image takes.
#include <gtest/gtest.h>

#include "DisplayTestSupport.h"
#include "RecordingD3D.h"
#include "graphics/Matrix3x3.h"
#include "graphics/Span.h"
#include "graphics/TexVertex.h"

using namespace Vrim;
using namespace displaytest;

namespace {

// Checks which of three engines a display image uses: the 3D renderer, DirectDraw on its surface,
// or software on its memory pixels. The fixture starts a windowed display and swaps in a renderer
// that records its calls and draws nothing, so a route shows either in the call list or in the
// pixels. The choice depends on the 3D flag, on whether the target is the screen image, and on the
// surface, opacity, tint and draw mode involved. An image can hold memory pixels and a surface at
// once, and drawing through one drops the other. Tests turn 3D on only after setup.
class Routing : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        ASSERT_EQ(InitWindowed(plat::ddformat::X8R8G8B8), RESULT_OK);
        mD3D = new RecordingD3D;
        // The display takes ownership here. The fixture's pointer is only a view of the recorder
        // and must not be deleted.
        mDisplay->mD3D.reset(mD3D);
    }
    void TearDown() override
    {
        // The images were built on the display, so they are deleted before the base fixture takes
        // it down.
        for (DDImage* image : mImages)
            delete image;
        DisplayTest::TearDown();
    }

    // An image of one colour; with a surface when asked.
    DDImage* Image(int w, int h, uint32_t argb, bool surface)
    {
        auto* image = new DDImage(mDisplay);
        std::vector<uint32_t> pixels(size_t(w) * size_t(h), argb);
        image->SetPixels(pixels.data(), w, h, true);
        if (surface) {
            // An EXPECT is needed because the ASSERT macros return without a value, which a
            // function returning a pointer does not allow.
            EXPECT_TRUE(image->CreateSurfaceFromPixels());
        }
        // Hands the image to the fixture for deletion. An image obtained in another way has to be
        // added by the test itself.
        mImages.push_back(image);
        return image;
    }
    DDImage* Screen() { return mDisplay->GetScreenImage(); }
    // The unused top byte is not masked off. A source pixel of 0xFF336699 is expected back as
    // 0x336699.
    uint32_t ScreenPixel(int x, int y) { return SurfaceView{mDisplay->mDrawSurface}.Get(x, y); }
    // Only the flag changes. No device is started, and the recorder answers in its place.
    void On3D() { mDisplay->mIs3D = true; }

    RecordingD3D* mD3D = nullptr;
    std::vector<DDImage*> mImages;
};

const Rect kAll(0, 0, 800, 600);

TEST_F(Routing, BltOnThe3DTargetIsADirectDrawCopyOnlyForPlainOpaqueSurfaceSources)
{
    // The first row is the one that may bypass the renderer. The tinted, additive and surfaceless
    // rows each change one property of it, while the translucent row changes the alpha and also
    // has no surface.
    struct Case {
        const char* name;
        bool surface;
        uint32_t argb;
        Color color;
        DrawMode mode;
        bool directDraw;
    };
    const Case cases[] = {
        {"opaque surface source, white, normal", true, 0xFF336699, Color::White, DrawMode::Normal,
         true},
        {"tinted", true, 0xFF336699, Color(255, 0, 0), DrawMode::Normal, false},
        {"additive", true, 0xFF336699, Color::White, DrawMode::Additive, false},
        {"translucent source", false, 0x80336699, Color::White, DrawMode::Normal, false},
        {"source without a surface", false, 0xFF336699, Color::White, DrawMode::Normal, false},
    };
    On3D();
    for (const Case& c : cases) {
        mD3D->calls.clear();
        // All cases draw at the same place, so the pixel left by an earlier copy has to be cleared
        // first.
        SurfaceView{mDisplay->mDrawSurface}.Set(20, 10, 0);
        DDImage* source = Image(4, 4, c.argb, c.surface);
        Screen()->Blt(source, 20, 10, Rect(0, 0, 4, 4), c.color, c.mode);
        if (c.directDraw) {
            EXPECT_TRUE(mD3D->calls.empty()) << c.name;
            EXPECT_EQ(ScreenPixel(20, 10), 0x336699u) << c.name;
        } else {
            ASSERT_EQ(mD3D->Names(), std::vector<std::string>{"Blt"}) << c.name;
            EXPECT_FALSE(mD3D->calls[0].flag) << c.name << ": no linear filtering";
            // The recorder draws nothing, so a pixel still at 0 shows that no DirectDraw copy was
            // made besides the renderer call.
            EXPECT_EQ(ScreenPixel(20, 10), 0u) << c.name;
        }
    }
    // A colour-keyed source keeps its transparent pixels out of the copy.
    std::vector<uint32_t> keyed = {0xFF112233, 0x00000000};
    DDImage* source = Image(2, 1, 0xFF000000, false);
    source->SetPixels(keyed.data(), 2, 1, true);
    ASSERT_TRUE(source->CreateSurfaceFromPixels());
    // A visible colour is put down first, because a transparent pixel copied as 0 would look the
    // same as an untouched black screen.
    SurfaceView{mDisplay->mDrawSurface}.Set(31, 5, 0xABCDEF);
    Screen()->Blt(source, 30, 5, Rect(0, 0, 2, 1), Color::White, DrawMode::Normal);
    EXPECT_EQ(ScreenPixel(30, 5), 0x112233u);
    EXPECT_EQ(ScreenPixel(31, 5), 0xABCDEFu);
}

TEST_F(Routing, FloatBltOnThe3DTargetByHowMuchOfItIsInsideTheClip)
{
    On3D();
    // The three blits lie inside, outside and across the 800 x 600 clip. The first spans 5.5 to
    // 15.5 and needs no clipping, the one at 900 is dropped without a call, and the one from -5 to
    // 5 crosses the left edge and goes out with the clip rectangle.
    DDImage* source = Image(10, 10, 0xFFFFFFFF, true);
    Screen()->BltFloat(source, 5.5f, 5.5f, Rect(0, 0, 10, 10), kAll, Color::White,
                       DrawMode::Normal);
    Screen()->BltFloat(source, 900.0f, 5.0f, Rect(0, 0, 10, 10), kAll, Color::White,
                       DrawMode::Normal);
    Screen()->BltFloat(source, -5.0f, 5.0f, Rect(0, 0, 10, 10), kAll, Color::White,
                       DrawMode::Normal);
    ASSERT_EQ(mD3D->Names(), (std::vector<std::string>{"Blt", "BltClipped"}));
    EXPECT_TRUE(mD3D->calls[0].flag) << "linear filtering";
    EXPECT_EQ(mD3D->calls[1].clip, kAll);
}

TEST_F(Routing, FloatBltOff3DIsBilinearAndReachesTheSourcesEdges)
{
    // Twelve greys from 0x30 to 0xE0, with the factor 0x010101 copying the value into all three
    // channels. Each pixel differs, so a shift by one would show.
    std::vector<uint32_t> pixels;
    for (uint32_t i = 0; i < 12; ++i)
        pixels.push_back(0xFF000000 | (0x30 + i * 0x10) * 0x010101);
    DDImage* source = Image(4, 3, 0xFF000000, false);
    source->SetPixels(pixels.data(), 4, 3, true);
    // A float blit and a rotation by 0 at the same place draw the same pixels.
    for (const bool rotated : {false, true}) {
        SCOPED_TRACE(rotated ? "rotated by 0" : "float blit");
        // The two passes draw at separate places, so the second cannot pass on pixels left by the
        // first.
        const int left = rotated ? 40 : 10;
        if (rotated)
            Screen()->BltRotated(source, float(left), 20.0f, Rect(0, 0, 4, 3), kAll, Color::White,
                                 DrawMode::Normal, 0.0, 0.0f, 0.0f);
        else
            Screen()->BltFloat(source, float(left), 20.0f, Rect(0, 0, 4, 3), kAll, Color::White,
                               DrawMode::Normal);
        // The loops go one pixel past the 4 x 3 picture on each side, to catch filtering that
        // spills over its edges.
        for (int y = 19; y <= 23; ++y)
            for (int x = left - 1; x <= left + 4; ++x) {
                const bool inside = x >= left && x <= left + 3 && y >= 20 && y <= 22;
                if (!inside) {
                    EXPECT_EQ(ScreenPixel(x, y), 0u) << x << "," << y;
                    continue;
                }
                // Bilinear with a trace of the (black) background: (c x 254) >> 8, not a copy.
                const uint32_t c = ((pixels[size_t(y - 20) * 4 + size_t(x - left)] & 0xFF) * 254) >> 8;
                EXPECT_EQ(ScreenPixel(x, y), c << 16 | c << 8 | c) << x << "," << y;
            }
    }
    EXPECT_TRUE(mD3D->calls.empty());
}

TEST_F(Routing, With3DOnOnlyTheCursorAreasTakeTheSurfaceRoute)
{
    On3D();
    DDImage* source = Image(2, 2, 0xFF00FF00, false);
    DDImage* offscreen = Image(8, 8, 0xFF000000, true);
    offscreen->GetPixels(); // memory and surface copies both present
    Screen()->Blt(source, 0, 0, Rect(0, 0, 2, 2), Color::White, DrawMode::Normal);
    offscreen->Blt(source, 1, 1, Rect(0, 0, 2, 2), Color::White, DrawMode::Normal);
    ASSERT_NE(offscreen->mBits, nullptr);
    // Index 9 is pixel (1, 1) of the 8-wide image, the corner where the blit starts.
    EXPECT_EQ(offscreen->mBits[9], 0xFF00FF00u) << "drawn in software";
    EXPECT_EQ(offscreen->mSurface, nullptr) << "the new memory pixels win over the surface";

    // This image belongs to the display, so it is not added to the fixture's list.
    DDImage* cursorArea = mDisplay->mOldCursorAreaImage;
    cursorArea->Blt(source, 1, 1, Rect(0, 0, 2, 2), Color::White, DrawMode::Normal);
    EXPECT_EQ(SurfaceView{cursorArea->mSurface}.Get(1, 1) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(Routing, NoReadBackStopsTheRotatedBltButNotTheStretchedLoops)
{
    DDImage* source = Image(4, 4, 0xFFFFFFFF, false);
    DDImage* dest = Image(16, 16, 0xFF000000, true);
    dest->mNoReadBack = true;
    // The picture's centre falls on (4, 4) and stays there at any angle. A 0 at that pixel
    // therefore shows that nothing was drawn, not that the rotation missed it.
    dest->BltRotated(source, 2, 2, Rect(0, 0, 4, 4), Rect(0, 0, 16, 16), Color::White,
                     DrawMode::Normal, 0.5, 2, 2);
    EXPECT_EQ(SurfaceView{dest->mSurface}.Get(4, 4), 0u);
    dest->StretchBlt(source, Rect(0, 0, 8, 8), Rect(0, 0, 4, 4), Rect(0, 0, 16, 16),
                     Color(255, 0, 0), DrawMode::Normal, true);
    EXPECT_NE(SurfaceView{dest->mSurface}.Get(4, 4), 0u);
    dest->StretchBltFlipped(source, Rect(8, 8, 8, 8), Rect(0, 0, 4, 4), Rect(0, 0, 16, 16),
                            Color::White, DrawMode::Normal, false);
    EXPECT_EQ(SurfaceView{dest->mSurface}.Get(12, 12) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(Routing, FilteredStretchSendsAnyTransparencyToSoftwareWhilePlainBltsUseTheKey)
{
    std::vector<uint32_t> pixels(64, 0xFF000000);
    // The transparent pixel is (7, 7), outside both areas drawn below. What it affects is the
    // choice of route, not the colours that are checked.
    pixels[63] = 0; // one transparent pixel
    DDImage* dest = Image(8, 8, 0xFF000000, false);
    dest->SetPixels(pixels.data(), 8, 8, true);
    dest->mFirstPixelKey = true;
    ASSERT_TRUE(dest->CreateSurfaceFromPixels());
    DDImage* source = Image(2, 2, 0xFFFFFFFF, false);

    // The last argument turns the fast stretch off. The result is tested against 0xF0 and not for
    // pure white, since filtering may mix in a little of the black background.
    dest->StretchBlt(source, Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 8, 8), Color::White,
                     DrawMode::Normal, false);
    ASSERT_NE(dest->mBits, nullptr);
    EXPECT_GT(dest->mBits[9] & 0xFF, 0xF0u) << "software";

    dest->Blt(source, 5, 5, Rect(0, 0, 2, 2), Color::White, DrawMode::Normal);
    ASSERT_NE(dest->mSurface, nullptr);
    EXPECT_EQ(SurfaceView{dest->mSurface}.Get(5, 5) & 0xFFFFFF, 0xFFFFFFu) << "surface";
    EXPECT_EQ(dest->mBits, nullptr) << "memory copies dropped";
}

TEST_F(Routing, FastStretchBetweenSurfaceImagesIsOneDirectDrawStretchOfWholePixels)
{
    // The fixed seed makes the source picture the same in each run.
    std::mt19937 rng(5);
    DDImage* source = RandomOpaqueSurfaceImage(mDisplay, 9, 7, rng);
    mImages.push_back(source);
    DDImage* dest = Image(40, 30, 0xFF000000, true);
    DDImage* twin = Image(40, 30, 0xFF000000, true);
    // Clipped on the left: the source area starts at a fraction, cut toward zero.
    const Rect destRect(-3, 2, 27, 21), clip(0, 0, 40, 30);
    dest->StretchBlt(source, destRect, Rect(0, 0, 9, 7), clip, Color::White, DrawMode::Normal,
                     true);
    RectD area;
    Rect clipped;
    // The expected rectangles come from the image code's own clipping helper, so the comparison is
    // about the stretch and not about the clipping arithmetic.
    ASSERT_TRUE(MemoryImage::ComputeStretchBltRects(Rect(0, 0, 9, 7), clip, destRect, area, clipped));
    const plat::DDRect d{clipped.mX, clipped.mY, clipped.mX + clipped.mWidth,
                         clipped.mY + clipped.mHeight};
    // The far edges are cut after the addition. With a start of 1.5 and a width of 2.5 the area
    // runs from 1 to 4, while cutting the width first would end it at 3.
    const plat::DDRect s{int32_t(area.mX), int32_t(area.mY), int32_t(area.mX + area.mWidth),
                         int32_t(area.mY + area.mHeight)};
    plat::DDBltFx fx;
    ASSERT_EQ(twin->mSurface->Blt(&d, source->mSurface, &s, plat::DDBLT_WAIT, &fx), plat::DD_OK);
    EXPECT_EQ(SurfaceView{dest->mSurface}.All(), SurfaceView{twin->mSurface}.All());
}

TEST_F(Routing, MirroredStretchOff3DSamplesTheNearestPixelWhateverTheFastFlag)
{
    // The largest factor is 20, giving channels of 220, 140 and 100. No channel carries into the
    // next, and all twenty colours differ.
    std::vector<uint32_t> pixels;
    for (uint32_t i = 0; i < 20; ++i)
        pixels.push_back(0xFF000000 | (i + 1) * 0x0B0705);
    DDImage* source = Image(5, 4, 0, false);
    source->SetPixels(pixels.data(), 5, 4, true);
    DDImage* a = Image(20, 20, 0xFF000000, true);
    DDImage* b = Image(20, 20, 0xFF000000, true);
    a->StretchBltFlipped(source, Rect(1, 1, 13, 11), Rect(0, 0, 5, 4), Rect(0, 0, 20, 20),
                         Color::White, DrawMode::Normal, true);
    b->StretchBltFlipped(source, Rect(1, 1, 13, 11), Rect(0, 0, 5, 4), Rect(0, 0, 20, 20),
                         Color::White, DrawMode::Normal, false);
    EXPECT_EQ(SurfaceView{a->mSurface}.All(), SurfaceView{b->mSurface}.All());
    // The leftmost source column lands at the rightmost destination column.
    EXPECT_EQ(SurfaceView{a->mSurface}.Get(13, 1) & 0xFFFFFF, pixels[0] & 0xFFFFFF);
}

TEST_F(Routing, ASurfaceThatCannotBeMadeLeavesTheMemoryPixels)
{
    DDImage* dest = Image(8, 8, 0xFF102030, false);
    DDImage* source = Image(2, 2, 0xFFFFFFFF, false);
    // Every attempt to make a surface now fails, so the calls below cannot move the picture out of
    // memory.
    plat::DDrawAdapter::Faults().createSurface = [](const plat::DDSurfaceDesc&) {
        return plat::DDERR_OUTOFVIDEOMEMORY;
    };
    dest->Blt(source, 0, 0, Rect(0, 0, 2, 2), Color::White, DrawMode::Normal);
    dest->FillRect(Rect(4, 4, 2, 2), Color(0, 0, 255), DrawMode::Normal);
    dest->BltFlipped(source, 0, 4, Rect(0, 0, 2, 2), Color::White, DrawMode::Normal);
    // Lifted before the checks, so the fault does not reach whatever needs a surface afterwards.
    plat::DDrawAdapter::Faults().createSurface = nullptr;
    EXPECT_EQ(dest->mSurface, nullptr);
    ASSERT_NE(dest->mBits, nullptr) << "the only copy of the picture was dropped";
    // Index 63 is pixel (7, 7), which none of the three calls covers. It must keep its colour
    // whether or not they drew.
    EXPECT_EQ(dest->mBits[63], 0xFF102030u);
}

TEST_F(Routing, DrawingOnThe3DTargetGoesToTheRenderer)
{
    On3D();
    DDImage* source = Image(4, 4, 0xFFFFFFFF, true);
    DDImage* offscreen = Image(4, 4, 0xFFFFFFFF, true);
    const int32_t points[6] = {0, 0, 10, 0, 0, 10};
    EXPECT_TRUE(Screen()->FillPolygonHW(points, 3, &kAll, Color::White, DrawMode::Normal, 1, 2, 0));
    // Only the screen image goes to the renderer. The false return tells the caller that the
    // polygon was not drawn, and no call is recorded for it.
    EXPECT_FALSE(offscreen->FillPolygonHW(points, 3, &kAll, Color::White, DrawMode::Normal, 1, 2, 0));
    Screen()->FillRect(Rect(1, 2, 3, 4), Color::White, DrawMode::Normal);
    Screen()->DrawLine(1, 2, 30, 40, Color::White, DrawMode::Normal);
    Screen()->DrawLineAntiAliased(1, 2, 30, 40, Color::White, DrawMode::Normal);
    Screen()->BltTransformed(source, 100, 50, Matrix3x3(), Rect(0, 0, 300, 200), Color::White,
                             DrawMode::Normal, Rect(0, 0, 4, 4), true);
    const TexVertex tri[1][3] = {};
    Screen()->DrawTexturedTriangles(source, tri, 1, Rect(0, 0, 300, 200), Color::White,
                                    DrawMode::Normal, 3, 4, false);
    Screen()->StretchBlt(source, Rect(0, 0, 8, 8), Rect(0, 0, 4, 4), kAll, Color::White,
                         DrawMode::Normal, false);
    Screen()->StretchBltFlipped(source, Rect(0, 0, 8, 8), Rect(0, 0, 4, 4), kAll, Color::White,
                                DrawMode::Normal, false);
    Screen()->BltRotated(source, 5, 5, Rect(0, 0, 4, 4), kAll, Color::White, DrawMode::Normal, 1.0,
                         2, 2);
    Screen()->BltFlipped(source, 5, 5, Rect(0, 0, 4, 4), Color::White, DrawMode::Normal);
    // The refused polygon is absent from the list. Both kinds of line arrive as DrawLine, and the
    // mirrored stretch arrives as StretchBlt, told apart only by its flag.
    EXPECT_EQ(mD3D->Names(),
              (std::vector<std::string>{"FillPolygon", "FillRect", "DrawLine", "DrawLine",
                                        "BltTransformed", "DrawTexturedTriangles", "StretchBlt",
                                        "StretchBlt", "BltRotated", "BltFlipped"}));
    const D3DCall& transformed = mD3D->calls[4];
    EXPECT_TRUE(transformed.flag) << "centred on (x, y)";
    EXPECT_EQ(transformed.x, 100);
    EXPECT_EQ(transformed.y, 50);
    const D3DCall& triangles = mD3D->calls[5];
    EXPECT_TRUE(triangles.hasClip) << "textured triangles keep to the clip rectangle";
    EXPECT_EQ(triangles.clip, Rect(0, 0, 300, 200));
    EXPECT_TRUE(transformed.hasClip);
    EXPECT_FALSE(mD3D->calls[6].flag);
    EXPECT_TRUE(mD3D->calls[7].flag) << "mirrored";
}

TEST_F(Routing, AxisLinesAreRectanglesOfTruncatedEnds)
{
    DDImage* dest = Image(20, 20, 0xFF000000, true);
    // The ends are given from right to left and cut toward zero: 10.7 becomes 10 and 3.9 becomes
    // 3. Both count, so columns 3 to 10 are filled. The vertical line covers rows 8 to 12 in the
    // same way.
    dest->DrawLine(10.7, 5.2, 3.9, 5.2, Color(255, 255, 255), DrawMode::Normal);
    dest->DrawLine(17.0, 12.9, 17.0, 8.1, Color(255, 255, 255), DrawMode::Normal);
    SurfaceView v{dest->mSurface};
    // The shade is read from a drawn pixel and not assumed, because blending at full alpha can
    // fall slightly short of the colour asked for.
    const uint32_t white = v.Get(3, 5);
    EXPECT_NE(white, 0u);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool drawn = (y == 5 && x >= 3 && x <= 10) || (x == 17 && y >= 8 && y <= 12);
            EXPECT_EQ(v.Get(x, y), drawn ? white : 0u) << x << "," << y;
        }
}

TEST_F(Routing, AdditiveAntiAliasedDiagonalsDrawNothing)
{
    DDImage* dest = Image(20, 20, 0xFF000000, true);
    const std::vector<uint32_t> before = SurfaceView{dest->mSurface}.All();
    dest->DrawLineAntiAliased(1, 1, 15, 9, Color(255, 255, 255), DrawMode::Additive);
    EXPECT_EQ(SurfaceView{dest->mSurface}.All(), before);
    // The same line without smoothing does draw, so the unchanged surface above is not due to its
    // position or to the additive mode.
    dest->DrawLine(1, 1, 15, 9, Color(255, 255, 255), DrawMode::Additive);
    EXPECT_NE(SurfaceView{dest->mSurface}.All(), before);
}

TEST_F(Routing, LinesGoToSoftwareForAnyTransparencyWhileFillsUseTheKey)
{
    std::vector<uint32_t> pixels(100, 0xFF000000);
    // Index 99 is pixel (9, 9), away from both the line and the fill.
    pixels[99] = 0;
    DDImage* dest = Image(10, 10, 0, false);
    dest->SetPixels(pixels.data(), 10, 10, true);
    dest->mFirstPixelKey = true;
    ASSERT_TRUE(dest->CreateSurfaceFromPixels());
    // Brings the memory copy back beside the surface, so that both routes are open to the calls
    // that follow.
    dest->GetPixels();
    dest->DrawLine(0, 0, 5, 3, Color(255, 255, 255), DrawMode::Normal);
    ASSERT_NE(dest->mBits, nullptr);
    EXPECT_NE(dest->mBits[0], 0xFF000000u);
    dest->FillRect(Rect(6, 6, 2, 2), Color(255, 255, 255), DrawMode::Normal);
    ASSERT_NE(dest->mSurface, nullptr);
    EXPECT_NE(SurfaceView{dest->mSurface}.Get(6, 6), 0u);
    EXPECT_EQ(dest->mBits, nullptr);
}

TEST_F(Routing, SpansIn3DModeGoThroughATemporaryImageOfTheirBoundingBox)
{
    On3D();
    // A span holds its row, its first column and its width. These start at column 4 at the
    // earliest and end before column 10, over rows 10 to 12, which gives a 6 x 3 box at (4, 10).
    const Span spans[3] = {{10, 5, 3}, {11, 4, 6}, {12, 7, 1}};
    const uint8_t coverage[64] = {};
    Screen()->FillSpansCoverage(spans, 3, Color::White, DrawMode::Normal, coverage, 0, 10, 8, 0);
    ASSERT_EQ(mD3D->Names(), std::vector<std::string>{"Blt"});
    EXPECT_EQ(mD3D->calls[0].x, 4);
    EXPECT_EQ(mD3D->calls[0].y, 10);
    EXPECT_EQ(mD3D->calls[0].src, Rect(0, 0, 6, 3));
    // The caller's spans are left as they were.
    EXPECT_EQ(spans[0].x, 5);
    EXPECT_EQ(spans[1].y, 11);
}

TEST_F(Routing, SpanCoverageWeighsEachPixelIntoTheSurface)
{
    DDImage* dest = Image(8, 2, 0xFF000000, true);
    SurfaceView v{dest->mSurface};
    // A coloured pixel under coverage 0 shows that the old picture is kept. On black, a wrongly
    // applied weight could go unseen.
    v.Set(0, 0, 0x00406080);
    // Columns 6 to 9 are asked for in an image 8 wide, so only 6 and 7 may be written.
    const Span spans[2] = {{0, 0, 3}, {1, 6, 4}}; // the second runs past the right edge
    const uint8_t coverage[2][8] = {{0, 255, 128, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 255, 255}};
    dest->FillSpansCoverage(spans, 2, Color(255, 0, 0), DrawMode::Normal, &coverage[0][0], 0, 0, 8,
                            0);
    EXPECT_EQ(v.Get(0, 0), 0x00406080u) << "coverage 0 at alpha 255: weight 0";
    const uint32_t colour = ((255u * 0xFF0000) >> 8) & 0xFF0000; // 0xFE0000
    // The colour is scaled twice, and each step loses a little: 0xFF becomes 0xFE by alpha, then
    // 0xFE x 255 >> 8 gives 0xFD. Full coverage therefore leaves 0xFD0000 and not pure red.
    const uint32_t red = ((colour * 255) >> 8) & 0xFF0000;         // weight (255 + 1) x 255 >> 8
    EXPECT_EQ(v.Get(1, 0), red);
    // For coverage 128 the weight is 129 x 255 >> 8 = 128, so 0xFE drops to 0x7F.
    const uint32_t w = (129 * 255) >> 8;
    EXPECT_EQ(v.Get(2, 0), ((((255u * 0xFF0000) >> 8) & 0xFF0000) * w >> 8) & 0xFF0000);
    EXPECT_EQ(v.Get(6, 1), red);
    EXPECT_EQ(v.Get(7, 1), red);
}

} // namespace
