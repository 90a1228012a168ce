/*
 * Drives a Graphics context and checks what it hands to its destination image. Most tests draw
 * onto a RecordingImage and compare the text of the recorded calls; Take empties the record, so a
 * check covers just the calls since the previous one. State such as clip, colour and alpha is also
 * read straight from the context's fields. The last test instead draws on a MirroredImage, which
 * runs a reference renderer beside the real one, and compares the pixels of the two at the end.
 */
#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gfxtest;

namespace {

// Members are built in the order they are declared, so `dest` has to stay above `g`, which is
// given its address. The 10 x 10 source puts an image's centre at (5, 5), the pivot that later
// expectations count on.
struct Scene {
    RecordingImage dest{100, 100};
    RecordingImage src{10, 10};
    Graphics g{&dest};
};

} // namespace

TEST(Graphics, ConstructionCopyAndStateStack)
{
    RecordingImage dest(64, 48);
    Graphics g(&dest);
    EXPECT_EQ(g.mClipRect, Rect(0, 0, 64, 48));
    EXPECT_EQ(g.mColor, Color(0, 0, 0, 255));
    EXPECT_FALSE(g.mAccelerated3D);

    // Two levels are saved. The inner pop undoes the draw mode alone and leaves the clip at (5, 6,
    // 10, 10), the translated rectangle; the outer pop brings back the initial clip, colour and
    // translation.
    g.PushState();
    g.Translate(5, 6);
    g.SetColor(Color(1, 2, 3, 4));
    g.IntersectClip(0, 0, 10, 10);
    g.PushState();
    g.SetDrawMode(1);
    g.PopState();
    EXPECT_EQ(g.mDrawMode, DrawMode::Normal);
    EXPECT_EQ(g.mClipRect, Rect(5, 6, 10, 10));
    g.PopState();
    EXPECT_EQ(g.mTransX, 0.0f);
    EXPECT_EQ(g.mClipRect, Rect(0, 0, 64, 48));
    EXPECT_EQ(g.mColor, Color(0, 0, 0, 255));
    g.PopState(); // empty: nothing
    EXPECT_EQ(g.mClipRect, Rect(0, 0, 64, 48));

    // A copy takes the state but not the saved states.
    g.Translate(3, 0);
    // The saved level holds a translation of 3 while the live one is 4. Had the clone inherited
    // the stack, its PopState would fall back to 3 instead of staying at 4.
    g.PushState();
    g.Translate(1, 0);
    std::unique_ptr<Graphics> copy(g.Clone());
    EXPECT_EQ(copy->mTransX, 4.0f);
    copy->PopState();
    EXPECT_EQ(copy->mTransX, 4.0f);
    g.PopState();
    EXPECT_EQ(g.mTransX, 3.0f);

    // IntersectClip only shrinks; ResetClip ignores the translation.
    g.IntersectClip(-100, -100, 1000, 1000);
    EXPECT_EQ(g.mClipRect, Rect(0, 0, 64, 48));
    // The clip is given in translated coordinates: x becomes 10 + 3 = 13, while y stays 10.
    g.IntersectClip(10, 10, 5, 5);
    EXPECT_EQ(g.mClipRect, Rect(13, 10, 5, 5));
    g.ResetClip();
    EXPECT_EQ(g.mClipRect, Rect(0, 0, 64, 48));

    // A null destination is replaced by the shared NullImage, whose empty clip shows that it has
    // no drawable area.
    Graphics none(nullptr);
    EXPECT_EQ(none.mDestImage, &Graphics::NullImage);
    EXPECT_EQ(none.mClipRect, Rect(0, 0, 0, 0));
}

// 255 * 0.5 = 127.5 is cut to 127. Going back to 1.0 divides the stored value, 127 / 0.5 = 254, so
// the lost half does not return, and 254 * 0.25 = 63.5 ends as 63.
TEST(Graphics, AlphaScaleTruncatesAtEachStep)
{
    RecordingImage dest(10, 10);
    Graphics g(&dest);
    g.SetAlphaScale(0.5f);
    g.SetColor(Color(10, 20, 30, 255));
    EXPECT_EQ(g.mColor, Color(10, 20, 30, 127));
    g.SetAlphaScale(1.0f);
    EXPECT_EQ(g.mColor.mAlpha, 254);
    g.SetAlphaScale(0.25f);
    EXPECT_EQ(g.mColor.mAlpha, 63);
}

// Nothing can be derived from an alpha of 0, so the unscaled alpha has to survive elsewhere while
// the factor is 0. The second half sets a colour during that time: its 90 must be what the factor
// 0.5 later turns into 45.
TEST(Graphics, AlphaScaleOfZeroCanBeTakenOutAgain)
{
    RecordingImage dest(10, 10);
    Graphics g(&dest);
    g.SetColor(Color(1, 2, 3, 200));
    g.SetAlphaScale(0.0f);
    EXPECT_EQ(g.mColor.mAlpha, 0);
    g.SetAlphaScale(1.0f); // no division by the old factor of 0
    EXPECT_EQ(g.mColor.mAlpha, 200);

    g.SetAlphaScale(0.0f);
    g.SetColor(Color(1, 2, 3, 90));
    EXPECT_EQ(g.mColor.mAlpha, 0);
    g.SetAlphaScale(0.5f);
    EXPECT_EQ(g.mColor.mAlpha, 45);
}

TEST(Graphics, FillRectTranslationScaleClipAndAlpha)
{
    Scene s;
    s.g.SetColor(Color(9, 8, 7, 255));
    s.g.TranslateFloat(0.6f, 0);
    s.g.FillRect(0, 0, 10, 10);
    // Flooring -0.6 would start the rectangle at -1, and the clip would then leave a width of 9
    // instead of 10.
    s.g.TranslateFloat(-1.2f, 0); // -0.6: toward zero, not floor
    s.g.FillRect(0, 0, 10, 10);
    EXPECT_EQ(s.dest.Take(), "FillRect(0,0,10,10)[9,8,7,255]\nFillRect(0,0,10,10)[9,8,7,255]\n");

    // A new context on the same image starts without the translation left in `s.g`. With alpha 0
    // the fill is dropped before it reaches the image, in additive mode too.
    Graphics g(&s.dest);
    g.SetColor(Color(255, 255, 255, 0));
    g.SetDrawMode(1);
    g.FillRect(0, 0, 5, 5);
    EXPECT_EQ(s.dest.Take(), "");

    Graphics h(&s.dest);
    h.SetColor(Color(1, 1, 1, 255));
    h.IntersectClip(0, 0, 50, 50);
    // The right edge 60 and the bottom edge 65 are cut at 50, leaving 10 x 5.
    h.FillRect(40, 45, 20, 20);
    h.FillRect(60, 60, 5, 5); // wholly clipped: still handed on, empty
    // The clip was set before this translation and is kept in destination coordinates, so it stays
    // (0, 0, 50, 50).
    h.Translate(10, 10);
    h.SetScale(2.0f, 3.0f, 1.0f, 1.0f); // origin (11, 11) in destination coordinates
    // The vertical axis has its own factor: y = floor((12 - 11) * 3) + 11 = 14 and h = 9.
    h.FillRect(2, 2, 3, 3);             // x = floor((12 - 11) * 2) + 11, w = floor(3 * 2)
    // The origin is translated along with the shapes, so (0, 0) means (10, 10) in the destination.
    h.SetScale(0.5f, 0.5f, 0, 0);
    h.FillRect(-3, 0, 5, 5); // floor((-3 + 10 - 10) * 0.5) + 10 = 8, w = floor(2.5) = 2
    EXPECT_EQ(s.dest.Take(),
              "FillRect(40,45,10,5)[1,1,1,255]\n"
              "FillRect(0,0,0,0)[1,1,1,255]\n"
              "FillRect(13,14,6,9)[1,1,1,255]\n"
              "FillRect(8,10,2,2)[1,1,1,255]\n");
}

TEST(Graphics, DrawRectInsideAndAcrossTheClip)
{
    Scene s;
    s.g.SetColor(Color(5, 5, 5, 255));
    s.g.DrawRect(0, 0, 10, 5);
    EXPECT_EQ(s.dest.Take(), "DrawRect(0,0,10,5)[5,5,5,255]\n");

    s.g.IntersectClip(0, 0, 6, 100);
    // The outline includes column x + w and row y + h, hence the bottom edge at y = 5. Across the
    // clip it is split into four fills: top, bottom, left, right. The sides leave out the corner
    // rows and so cover rows 1 to 4; the right one, at x = 10, lies outside the clip and arrives
    // empty.
    s.g.DrawRect(0, 0, 10, 5);
    EXPECT_EQ(s.dest.Take(),
              "FillRect(0,0,6,1)[5,5,5,255]\n"
              "FillRect(0,5,6,1)[5,5,5,255]\n"
              "FillRect(0,1,1,4)[5,5,5,255]\n"
              "FillRect(0,0,0,0)[5,5,5,255]\n");

    // The outline reaching one past the clip (x + w = clip edge) is no longer inside.
    Graphics g(&s.dest);
    g.IntersectClip(0, 0, 10, 10);
    // 0 + 9 = 9 is the last column inside the clip, so this outline goes out as one DrawRect. With
    // a width of 10 it would touch column 10 and is broken into fills.
    g.DrawRect(0, 0, 9, 9);
    g.DrawRect(0, 0, 10, 9);
    std::string calls = s.dest.Take();
    // Position 0 means that the first recorded call is the whole outline; the second search only
    // asks that the clipped top edge occurs somewhere after it.
    EXPECT_EQ(calls.find("DrawRect(0,0,9,9)"), 0u);
    EXPECT_NE(calls.find("FillRect(0,0,10,1)"), std::string::npos);

    g.SetColor(Color(0, 0, 0, 0));
    g.DrawRect(1, 1, 3, 3);
    EXPECT_EQ(s.dest.Take(), "");
}

// Line ends are inclusive, so a clip 100 wide cuts them at 99, not at 100.
TEST(Graphics, LinesAreClippedToTheLastPixel)
{
    struct Case {
        int x1, y1, x2, y2;
        const char* expected;
    };
    // An empty `expected` stands for no call. In the last case x = y + 50 along the line, so it
    // enters at (50, 0) and leaves at x = 99 with y = 49.
    const Case cases[] = {
        {-10, 5, 10, 5, "DrawLine(0,5,10,5)"},
        {50, 5, 150, 5, "DrawLine(50,5,99,5)"},
        {100, 0, 100, 50, ""}, // at x + w: outside
        {99, 0, 99, 50, "DrawLine(99,0,99,50)"},
        {10, 120, 10, -20, "DrawLine(10,0,10,99)"}, // the upper point comes first
        {-10, -10, 110, 110, "DrawLine(0,0,99,99)"},
        {-10, -5, -1, 50, ""},
        {0, -50, 200, 150, "DrawLine(50,0,99,49)"},
    };
    for (const Case& c : cases) {
        // A new scene for each case keeps one line's state and calls out of the next.
        Scene s;
        s.g.SetColor(Color(0, 0, 0, 0)); // the alpha is not tested
        s.g.DrawLine(c.x1, c.y1, c.x2, c.y2);
        // The suffix is the colour and newline that Take adds to a recorded call; an empty case
        // must stay empty, without them.
        std::string expected = *c.expected ? std::string(c.expected) + "[0,0,0,0]\n" : "";
        EXPECT_EQ(s.dest.Take(), expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
    Scene t;
    t.g.TranslateFloat(0.5f, 0.25f); // line ends are not truncated
    t.g.DrawLine(1, 1, 5, 1);
    EXPECT_EQ(t.dest.Take(), "DrawLine(1.5,1.25,5.5,1.25)[0,0,0,255]\n");
}

TEST(Graphics, ImagesAreClippedIntoTheSmallestSource)
{
    Scene s;
    // Five columns and rows fall off the top left, so the source starts at (5, 5) and the target
    // moves to (0, 0).
    s.g.DrawImage(&s.src, -5, -5);
    // A source rectangle that leaves the image is rejected as a whole rather than trimmed, unlike
    // one that leaves the clip.
    s.g.DrawImageRegion(&s.src, 0, 0, Rect(0, 0, 11, 10)); // beyond the right edge: nothing
    s.g.DrawImageRegion(&s.src, 0, 0, Rect(-1, 0, 5, 5));  // before the first pixel: nothing
    // 95 + 8 = 103 passes the right clip edge by 3, which leaves 5 of the 8 source columns.
    s.g.DrawImageRegion(&s.src, 95, 2, Rect(2, 3, 8, 4));
    s.g.DrawImage(&s.src, 100, 0); // wholly outside
    EXPECT_EQ(s.dest.Take(),
              "Blt src@0,0(5,5,5,5)[255,255,255,255]\n"
              "Blt src@95,2(2,3,5,4)[255,255,255,255]\n");

    // Tinting passes the colour; the draw mode always travels.
    s.g.SetColor(Color(10, 20, 30, 40));
    s.g.SetDrawMode(1);
    // Untinted images are sent with white whatever the current colour is, so only the mode shows
    // up in this call.
    s.g.DrawImage(&s.src, 0, 0);
    s.g.SetTintImages(true);
    s.g.DrawImage(&s.src, 0, 0);
    EXPECT_EQ(s.dest.Take(),
              "Blt src@0,0(0,0,10,10)[255,255,255,255]add\n"
              "Blt src@0,0(0,0,10,10)[10,20,30,40]add\n");

    // Flipped: the clipped source counts from the right edge.
    Scene f;
    // The three columns lost on the left of the screen are the source's last three when mirrored,
    // so columns 0 to 6 remain: (0, 0, 7, 10). Unmirrored, the first three are lost and the source
    // starts at 3.
    f.g.DrawImageFlipped(&f.src, -3, 0, Rect(0, 0, 10, 10), true);
    f.g.DrawImageFlipped(&f.src, -3, 0, Rect(0, 0, 10, 10), false);
    EXPECT_EQ(f.dest.Take(),
              "BltFlipped src@0,0(0,0,7,10)[255,255,255,255]\n"
              "Blt src@0,0(3,0,7,10)[255,255,255,255]\n");
}

TEST(Graphics, ScaledImagesStretchWithFlooredPositionsAndRoundedUpSizes)
{
    Scene s;
    s.g.Translate(4, 0);
    s.g.SetScale(1.5f, 0.5f, 0, 0); // origin (4, 0)
    s.g.SetUnfilteredStretch(true);
    s.g.DrawImage(&s.src, 3, 3); // x = floor((7 - 4) * 1.5) + 4 = 8, w = ceil(15), h = ceil(5)
    // With the translation, x = floor((5 - 4) * 1.5) + 4 = 5 and y = floor(1 * 0.5) = 0. The sizes
    // 4.5 and 1.5 round up to 5 and 2, where FillRect would floor them.
    s.g.DrawImageRegion(&s.src, 1, 1, Rect(0, 0, 3, 3)); // floor(1.5) + 4, ceil(4.5), ceil(1.5)
    EXPECT_EQ(s.dest.Take(),
              "StretchBlt src(8,1,15,5)(0,0,10,10)clip(0,0,100,100)[255,255,255,255]fast\n"
              "StretchBlt src(5,0,5,2)(0,0,3,3)clip(0,0,100,100)[255,255,255,255]fast\n");

    // The translation still counts, 1 + 4 = 5, but the size stays 30 x 40. The clip is passed on
    // as a separate argument and the target rectangle is not trimmed here.
    s.g.DrawImageStretched(&s.src, Rect(1, 2, 30, 40), Rect(0, 0, 5, 5)); // the scale is ignored
    s.g.DrawImageStretchedFlipped(&s.src, Rect(1, 2, 30, 40), Rect(0, 0, 5, 5), true);
    EXPECT_EQ(s.dest.Take(),
              "StretchBlt src(5,2,30,40)(0,0,5,5)clip(0,0,100,100)[255,255,255,255]fast\n"
              "StretchBltFlipped src(5,2,30,40)(0,0,5,5)clip(0,0,100,100)[255,255,255,255]fast\n");
}

TEST(Graphics, FloatRotatedMatrixAndTriangleDraws)
{
    Scene s;
    // These draws keep the fraction, for example 0.25 + 1.5 = 1.75, whereas the clip rectangle is
    // cut to whole pixels, (1, 2, 50, 50).
    s.g.TranslateFloat(1.5f, 2.0f);
    s.g.IntersectClip(0, 0, 50, 50);
    s.g.SetBilinearFiltering(true);
    s.g.DrawImageFloat(&s.src, 0.25f, 0.5f);
    Rect part(2, 2, 4, 6);
    // The pivot defaults to the middle of the source part and is relative to it: half of 4 x 6 is
    // (2, 3).
    s.g.DrawImageRotated(&s.src, 3, 4, 0.5, &part); // about (2, 3)
    s.g.DrawImageRotated(&s.src, 3, 4, 0.5);        // about (5, 5)
    Matrix3x3 m;
    s.g.DrawImageWithMatrix(&s.src, m, Rect(0, 0, 10, 10), 1, 1);
    TexVertex a{0, 0, 0, 0, 0}, b{5, 0, 1, 0, 0}, c{0, 5, 0, 1, 0};
    // The translation travels beside the vertices as the last pair of numbers, t1.5,2, and
    // applying it is left to the image.
    s.g.DrawTexturedTriangle(&s.src, a, b, c); // vertices stay untranslated
    EXPECT_EQ(s.dest.Take(),
              "BltFloat src@1.75,2.5(0,0,10,10)clip(1,2,50,50)[255,255,255,255]\n"
              "BltRotated src@4.5,6(2,2,4,6)clip(1,2,50,50)[255,255,255,255]a0.5c2,3\n"
              "BltRotated src@4.5,6(0,0,10,10)clip(1,2,50,50)[255,255,255,255]a0.5c5,5\n"
              "BltTransformed src@2.5,3m1,0,0,0,1,0clip(1,2,50,50)[255,255,255,255](0,0,10,10)bilinear\n"
              "Triangles src1(0,0)(5,0)(0,5)clip(1,2,50,50)[255,255,255,255]t1.5,2bilinear\n");
}

TEST(Graphics, CellsByPositionAndIndex)
{
    RecordingImage dest(100, 100);
    RecordingImage sheet(40, 30, 3, 4); // cells of 10 x 10
    Graphics g(&dest);
    // Three rows of four cells make 0 to 11 the valid indices. Anything outside, whether by index
    // or by position, draws nothing.
    g.DrawImageCellIndex(&sheet, 0, 0, -1);
    g.DrawImageCellIndex(&sheet, 0, 0, 12);
    g.DrawImageCell(&sheet, 0, 0, 4, 0);
    g.DrawImageCell(&sheet, 0, 0, 0, -1);
    EXPECT_EQ(dest.Take(), "");
    // Cells are numbered along the rows: 4 is row 1, column 0, at (0, 10); 11 is row 2, column 3,
    // at (30, 20); 6 is row 1, column 2, at (20, 10).
    g.DrawImageCellIndex(&sheet, 1, 2, 4); // the first cell of row 1
    g.DrawImageCellIndex(&sheet, 0, 0, 11);
    g.DrawImageCellIndexStretched(&sheet, Rect(0, 0, 20, 20), 6);
    EXPECT_EQ(dest.Take(),
              "Blt src@1,2(0,10,10,10)[255,255,255,255]\n"
              "Blt src@0,0(30,20,10,10)[255,255,255,255]\n"
              "StretchBlt src(0,0,20,20)(20,10,10,10)clip(0,0,100,100)[255,255,255,255]\n");
}

namespace {

// The answer Pretend3D gives. Keeping it in a variable lets a test switch between 3D and software
// without installing another function.
bool gPretend3D = false;
bool Pretend3D(Image*)
{
    return gPretend3D;
}

} // namespace

TEST(Graphics, TransformsTakeTheSimplestBlit)
{
    Scene s;
    Transform2D t;
    t.Translate(3, 4);
    // Transformed images are centred on the given point. In whole pixels 18.5 and 19.5 are cut to
    // 18 and 19.
    s.g.DrawImageWithTransform(&s.src, t, 20, 20); // 20 + 3 - 5 + 0.5
    t.Reset();
    t.Scale(-1, 1);
    s.g.DrawImageWithTransform(&s.src, t, 20, 20);
    t.Reset();
    t.Scale(-1, 2);
    // In y the doubled height is centred as usual: 20 - 20 / 2 = 10. The negative width stays in
    // the target rectangle that is passed on with the flipped call.
    s.g.DrawImageWithTransformFloat(&s.src, t, 20, 20); // x 20 - (-5), w -10: mirrored stretch
    t.Reset();
    t.Scale(2, 2);
    // Translating after scaling adds plain pixels, so this remains a simple stretch. The reverse
    // order further down counts as complex.
    t.Translate(1, 1);
    s.g.DrawImageRegionWithTransform(&s.src, t, Rect(0, 0, 4, 4), 20, 20); // 21 - 4, 8 x 8
    EXPECT_EQ(s.dest.Take(),
              "Blt src@18,19(0,0,10,10)[255,255,255,255]\n"
              "BltFlipped src@15,15(0,0,10,10)[255,255,255,255]\n"
              "StretchBltFlipped src(25,10,-10,20)(0,0,10,10)clip(0,0,100,100)[255,255,255,255]\n"
              "StretchBlt src(17,17,8,8)(0,0,4,4)clip(0,0,100,100)[255,255,255,255]\n");

    // Rotations: the whole-pixel form rotates, the float form on a 3D draw surface uses the matrix.
    Graphics::SetAccelerated3DTest(Pretend3D);
    gPretend3D = true;
    t.Reset();
    t.RotateRadians(1.0f);
    s.g.DrawImageWithTransform(&s.src, t, 20, 20);
    std::string whole = s.dest.Take();
    s.g.DrawImageWithTransformFloat(&s.src, t, 20, 20);
    std::string floating = s.dest.Take();
    gPretend3D = false;
    s.g.DrawImageWithTransformFloat(&s.src, t, 20, 20);
    std::string floatingSoftware = s.dest.Take();
    Graphics::SetAccelerated3DTest(nullptr);
    EXPECT_EQ(whole, "BltRotated src@15,15(0,0,10,10)clip(0,0,100,100)[255,255,255,255]a1c5,5\n");
    // Searching backwards from position 0 makes this a prefix test; the matrix entries, which
    // depend on sine and cosine, are not compared.
    EXPECT_EQ(floating.rfind("BltTransformed src@20,20", 0), 0u);
    EXPECT_EQ(floatingSoftware, "BltRotated src@15.5,15.5(0,0,10,10)clip(0,0,100,100)[255,255,255,255]a1c5,5\n");

    // A complex transform goes to the matrix in both forms.
    t.Reset();
    // Scaling after translating also scales the offset, 1 * 2 = 2, which shows as the third matrix
    // entry. The position stays at 7, 8 because it is neither centred nor rounded here.
    t.Translate(1, 0);
    t.Scale(2, 2);
    s.g.DrawImageWithTransform(&s.src, t, 7, 8);
    EXPECT_EQ(s.dest.Take(), "BltTransformed src@7,8m2,0,2,0,2,0clip(0,0,100,100)[255,255,255,255](0,0,10,10)\n");
}

TEST(Graphics, NineSliceTilesEdgesAndCentre)
{
    RecordingImage dest(200, 200);
    RecordingImage box(30, 30);
    Graphics g(&dest);
    // The box splits into thirds of 10. A 95 x 40 target leaves a 75 x 20 centre: 8 tiles across
    // by 2 down give 16 calls, the two sides 2 each, the top and bottom 8 each, and the corners 4.
    g.DrawNineSlice(Rect(0, 0, 95, 40), &box);
    std::vector<std::string> calls = dest.calls;
    ASSERT_EQ(calls.size(), 16u + 4u + 16u + 4u);
    // Centre band clipped to (10, 10, 75, 20): the eighth tile across is cut at x 85.
    EXPECT_EQ(calls[0], "Blt src@10,10(10,10,10,10)[255,255,255,255]");
    // Tiles run down a column before moving right, so 14 and 15 are the two tiles of the eighth
    // column, cut to a width of 5.
    EXPECT_EQ(calls[14], "Blt src@80,10(10,10,5,10)[255,255,255,255]");
    EXPECT_EQ(calls[15], "Blt src@80,20(10,10,5,10)[255,255,255,255]");
    // Left and right edges, then top and bottom, then the corners.
    EXPECT_EQ(calls[16], "Blt src@0,10(0,10,10,10)[255,255,255,255]");
    EXPECT_EQ(calls[17], "Blt src@85,10(20,10,10,10)[255,255,255,255]");
    // Top and bottom tiles alternate, so an even index is a top tile; 20 + 2 * 7 = 34 is the
    // eighth one, again cut to 5.
    EXPECT_EQ(calls[20], "Blt src@10,0(10,0,10,10)[255,255,255,255]");
    EXPECT_EQ(calls[21], "Blt src@10,30(10,20,10,10)[255,255,255,255]");
    EXPECT_EQ(calls[34], "Blt src@80,0(10,0,5,10)[255,255,255,255]");
    EXPECT_EQ(calls[36], "Blt src@0,0(0,0,10,10)[255,255,255,255]");
    EXPECT_EQ(calls[37], "Blt src@85,0(20,0,10,10)[255,255,255,255]");
    EXPECT_EQ(calls[38], "Blt src@0,30(0,20,10,10)[255,255,255,255]");
    EXPECT_EQ(calls[39], "Blt src@85,30(20,20,10,10)[255,255,255,255]");
    dest.calls.clear();

    // 100 - 20 = 80 is a multiple of 10, so no tile needs cutting.
    g.DrawNineSlice(Rect(0, 0, 100, 40), &box);
    for (const std::string& c : dest.calls)
        EXPECT_NE(c.find("10,10)["), std::string::npos) << c; // every tile whole
    dest.calls.clear();

    // A target without width produces no calls, not even for the corners.
    g.DrawNineSliceRegion(Rect(0, 0, 0, 5), Rect(0, 0, 50, 50), &box);
    EXPECT_TRUE(dest.calls.empty());
}

TEST(Graphics, StringsGoToTheFontUntranslated)
{
    Scene s;
    TestFont font;
    s.g.DrawString("none", 1, 2); // no font: nothing
    s.g.SetFont(&font);
    s.g.Translate(10, 20);
    s.g.SetColor(Color(1, 2, 3, 4));
    // The position reaches the font without the (10, 20) translation, so a font that draws must
    // add it from the context, as BlockFont does below. The clip, in contrast, is already in
    // destination coordinates.
    s.g.DrawString("abc", 1, 2);
    ASSERT_EQ(font.drawn.size(), 1u);
    EXPECT_EQ(font.drawn[0].x, 1);
    EXPECT_EQ(font.drawn[0].y, 2);
    EXPECT_EQ(font.drawn[0].color, Color(1, 2, 3, 4));
    EXPECT_EQ(font.drawn[0].clip, Rect(0, 0, 100, 100));
}

// ---------------------------------------------------------------- scenes on memory images

#include "MemoryImageReference.h"
#include "graphics/MemoryImage.h"
#include "support/PixelCompare.h"

namespace {

// A memory image that draws each image operation it is given also through the reference, into
// `want`, reading the alpha flags as the operation finds them. The operations one calls inside
// another (a line's fill) are drawn by the outer one's reference.
class MirroredImage : public MemoryImage {
public:
    MirroredImage() : MemoryImage(nullptr) {}
    // Takes the current pixels as the common starting point. Call it after Create and before the
    // first draw, since `want` gets its size and contents here.
    void Start() { want = ref::Read(*this); }

    void FillRect(const Rect& r, const Color& c, DrawMode m) override
    {
        // The reference is given the rectangle already cut to the image bounds, while the real
        // fill below receives it as it came.
        Outer outer(*this, [&] { ref::FillRect(want, r.Intersection(Rect(0, 0, want.w, want.h)), c); });
        MemoryImage::FillRect(r, c, m);
    }
    void ClearRect(const Rect& r) override
    {
        Outer outer(*this, [&] { ref::ClearRect(want, r); });
        MemoryImage::ClearRect(r);
    }
    void DrawLine(double x1, double y1, double x2, double y2, const Color& c, DrawMode m) override
    {
        Outer outer(*this, [&] { ref::DrawLine(want, x1, y1, x2, y2, c, int(m)); });
        MemoryImage::DrawLine(x1, y1, x2, y2, c, m);
    }
    void DrawLineAntiAliased(double x1, double y1, double x2, double y2, const Color& c, DrawMode m) override
    {
        Outer outer(*this, [&] {
            // An additive slanted line gets no reference, and `want` stays as it was.
            if (m == DrawMode::Normal || y1 == y2 || x1 == x2)
                ref::DrawLineAA(want, x1, y1, x2, y2, c);
        });
        MemoryImage::DrawLineAntiAliased(x1, y1, x2, y2, c, m);
    }
    void Blt(Image* source, int x, int y, const Rect& sr, const Color& c, DrawMode m) override
    {
        Outer outer(*this, [&] {
            auto* src = dynamic_cast<MemoryImage*>(source);
            // A failed assertion returns from the lambda only; the real blit below still runs.
            ASSERT_NE(src, nullptr);
            const ref::Img px = ref::Read(*src);
            if (m == DrawMode::Additive) {
                ref::AdditiveBlt(want, px, src->mHasTranslucency, x, y, sr, c);
                return;
            }
            // One byte per source pixel, row after row, which the lambda below looks up as ry *
            // width + rx.
            const std::vector<uint8_t> runs = ref::AlphaRuns(px);
            ref::NormalBlt(want, !mHasTransparency && !mHasTranslucency, px,
                           [&](int rx, int ry) { return runs[size_t(ry) * size_t(px.w) + size_t(rx)]; }, x, y, sr,
                           c);
        });
        MemoryImage::Blt(source, x, y, sr, c, m);
    }
    void BltRotated(Image* source, float x, float y, const Rect& sr, const Rect& clip, const Color& c, DrawMode m,
                    double angle, float cx, float cy) override
    {
        Outer outer(*this, [&] {
            auto* src = dynamic_cast<MemoryImage*>(source);
            ASSERT_NE(src, nullptr);
            ref::BltRotated(want, ref::Read(*src), x, y, sr, clip, c, int(m), angle, cx, cy);
        });
        MemoryImage::BltRotated(source, x, y, sr, clip, c, m, angle, cx, cy);
    }
    void StretchBlt(Image* source, const Rect& dest, const Rect& sr, const Rect& clip, const Color& c, DrawMode m,
                    bool fast) override
    {
        Outer outer(*this, [&] {
            auto* src = dynamic_cast<MemoryImage*>(source);
            ASSERT_NE(src, nullptr);
            ASSERT_EQ(m, DrawMode::Normal) << "no reference of an additive stretch";
            RectD area;
            Rect dc;
            // The target area comes from MemoryImage's own function, so the reference checks how
            // pixels are sampled and not how the rectangles are clipped. A false result or an
            // empty area means nothing is drawn.
            if (!MemoryImage::ComputeStretchBltRects(sr, clip, dest, area, dc) || dc.mWidth <= 0 || dc.mHeight <= 0)
                return;
            // The filtered reference takes no colour at all, and the nearest one runs for white
            // only; a tinted fast stretch leaves `want` unchanged.
            if (!fast)
                ref::StretchFiltered(want, ref::Read(*src), dc, area);
            else if (c == Color::White)
                ref::StretchNearest(want, ref::Read(*src), dc, area);
        });
        MemoryImage::StretchBlt(source, dest, sr, clip, c, m, fast);
    }
    // A memory image draws no mirrored blits.
    void BltFlipped(Image* source, int x, int y, const Rect& sr, const Color& c, DrawMode m) override
    {
        // The empty reference still raises the depth, so any operation called from inside cannot
        // change `want`.
        Outer outer(*this, [] {});
        MemoryImage::BltFlipped(source, x, y, sr, c, m);
    }
    // Operations the scene does not use have no mirror here.
    void BltFloat(Image*, float, float, const Rect&, const Rect&, const Color&, DrawMode) override { Unmirrored(); }
    // These overrides skip the base class and fail the test, so a scene that starts to use one
    // cannot pass unnoticed. Give it a reference before drawing with it.
    void BltTransformed(Image*, float, float, const Matrix3x3&, const Rect&, const Color&, DrawMode, const Rect&,
                        bool) override
    {
        Unmirrored();
    }
    void DrawTexturedTriangles(Image*, const TexVertex (*)[3], int, const Rect&, const Color&, DrawMode, float,
                               float, bool) override
    {
        Unmirrored();
    }
    void FillSpansCoverage(const Span*, int, const Color&, DrawMode, const uint8_t*, int, int, int, int) override
    {
        Unmirrored();
    }
    void StretchBltFlipped(Image*, const Rect&, const Rect&, const Rect&, const Color&, DrawMode, bool) override
    {
        Unmirrored();
    }

    // The expected pixels, built up operation by operation by the reference alone.
    ref::Img want;

private:
    // Draws the reference when no other operation of this image is under way.
    class Outer {
    public:
        // Runs the reference in the constructor, before the real operation has changed a pixel or
        // a flag. The object must be a named local: it holds the depth up until the real operation
        // returns, and a temporary would let go at once.
        template <typename Reference>
        Outer(MirroredImage& image, Reference reference) : mImage(image)
        {
            // The old depth is tested, so only the outermost operation finds 0. A line that fills
            // pixels through FillRect would otherwise be drawn into `want` twice.
            if (mImage.mDepth++ == 0)
                reference();
        }
        ~Outer() { --mImage.mDepth; }
        // A copy would lower the depth a second time without having raised it.
        Outer(const Outer&) = delete;
        Outer& operator=(const Outer&) = delete;

    private:
        MirroredImage& mImage;
    };
    static void Unmirrored() { ADD_FAILURE() << "an image operation without a mirror"; }
    int mDepth = 0;
};

// Draws each character as a block one pixel narrower than its advance, straight into the image.
class BlockFont : public TestFont {
public:
    void DrawString(Graphics* g, int x, int y, const std::string& text, const Color& color, const Rect& clip) override
    {
        // Adds the translation that the context leaves out and cuts to whole pixels. The y given
        // is the baseline, so the block's top lies mAscent above it.
        int px = int(float(x) + g->mTransX);
        int top = int(float(y) + g->mTransY) - mAscent;
        for (char c : text) {
            // The pen moves by the full advance, leaving a gap of one pixel after a block. A '.'
            // with advance 1 gives a block of width 0.
            int w = Width(c);
            Rect r = Rect(px, top, w - 1, mHeight).Intersection(clip);
            g->mDestImage->FillRect(r, color, g->mDrawMode);
            px += w;
        }
    }
};

} // namespace

TEST(Graphics, GoldenSceneThroughAllOfTheState)
{
    // The fixed seed matters to the checksum below, and so does the order in which the two random
    // images are drawn from it.
    std::mt19937 rng(41);
    MirroredImage screen;
    screen.Create(120, 90);
    screen.Start();
    MemoryImage sheet(nullptr);
    ref::Load(sheet, ref::RandomImage(rng, 40, 20));
    sheet.mRows = 2;
    sheet.mCols = 4;
    sheet.mCellCount = 8;
    MemoryImage box(nullptr);
    ref::Load(box, ref::RandomImage(rng, 30, 30));
    BlockFont font;

    Graphics g(&screen);
    g.SetColor(Color(20, 40, 60));
    g.FillRect(0, 0, 120, 90);

    g.PushState();
    g.TranslateFloat(0.6f, 0.6f);
    g.SetColor(Color(10, 200, 30));
    // 5 + 0.6 is cut to 5, so pixel (5, 5) has the new colour while (4, 5) keeps the background.
    g.FillRect(5, 5, 4, 4);
    EXPECT_EQ(screen.GetPixels()[5 * 120 + 5], 0xFF0AC81Eu);
    EXPECT_EQ(screen.GetPixels()[5 * 120 + 4], 0xFF14283Cu);
    g.SetAlphaScale(0.5f);
    g.SetColor(Color(255, 255, 255, 255));
    g.DrawRect(2, 2, 30, 20);
    g.SetDrawMode(1);
    g.SetColor(Color(90, 10, 10, 200));
    g.DrawLine(0, 0, 119, 89);
    g.DrawLine(-20, 80, 140, 30);
    g.PopState();
    EXPECT_EQ(g.mAlphaScale, 1.0f);
    EXPECT_EQ(g.mDrawMode, DrawMode::Normal);

    g.PushState();
    g.Translate(10, 30);
    g.IntersectClip(0, 0, 80, 40);
    // Lands at (5, 25) against a clip starting at (10, 30), so five columns and five rows are cut.
    g.DrawImage(&sheet, -5, -5);
    g.SetTintImages(true);
    g.SetColor(Color(255, 128, 0, 160));
    // Cells are 10 wide but placed 9 apart, so neighbours overlap by a column and their order
    // affects the result.
    for (int cell = 0; cell < 8; ++cell)
        g.DrawImageCellIndex(&sheet, 45 + (cell % 4) * 9, (cell / 4) * 12, cell);
    g.SetTintImages(false);
    g.SetScale(1.5f, 1.5f, 20, 20);
    // The scale origin is (30, 50) after translation, which gives x = floor((28 - 30) * 1.5) + 30
    // = 27, y = 47 and a size of floor(7.5) = 7.
    g.FillRect(18, 18, 5, 5);
    g.DrawImageRegion(&sheet, 30, 0, Rect(0, 0, 10, 10));
    g.PopState();

    g.PushState();
    g.SetDrawMode(DrawMode::Additive);
    g.DrawNineSlice(Rect(60, 50, 55, 37), &box);
    // Back to normal before the stretch further down, because StretchBlt's reference asserts that
    // mode.
    g.SetDrawMode(DrawMode::Normal);
    g.SetAlphaScale(0.75f);
    Transform2D t;
    // A pure mirror ends in BltFlipped, which leaves a memory image as it is, so neither set of
    // pixels may change here.
    t.Scale(-1, 1);
    g.DrawImageWithTransform(&sheet, t, 30, 75);
    t.Reset();
    t.RotateDegrees(30);
    g.DrawImageRegionWithTransform(&sheet, t, Rect(10, 0, 10, 10), 100, 15);
    g.DrawImageStretched(&sheet, Rect(2, 60, 30, 12), Rect(0, 10, 20, 10));
    g.PopState();

    g.SetFont(&font);
    g.SetColor(Color(250, 250, 250));
    g.Translate(0, 2);
    // The colour codes take no width: "ab cd" is 30 wide, and " efgh" would bring it to 60, past
    // the 50 allowed, so the text wraps into two lines. A line takes 12, which is mHeight plus
    // mLineSpacingOffset.
    int height = g.DrawWrappedText(Rect(4, 40, 50, 0), "ab ^00FF00^cd efgh^oldclr^ ij");
    EXPECT_EQ(height, 2 + 7 + 2 * 12 - 12);

    // The element right after the last pixel must still hold its marker; a draw running past the
    // end of the buffer would overwrite it.
    EXPECT_EQ(screen.GetPixels()[120 * 90], MemoryImage::kSentinel);
    // The checksum notices any change; the reference of each image operation the context
    // chose says whether the pixels are right.
    EXPECT_EQ(ref::Checksum(ref::Read(screen)), 16969843168371807445ull);
    EXPECT_TRUE(SamePixels(ref::Read(screen).px, screen.want.px, screen.want.w));
}
