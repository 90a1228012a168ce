// The mesh's grid over a source rectangle, vertex moves, colours and alpha, the triangles it
// hands to the drawing context, and what it draws onto a memory image.
#include <gtest/gtest.h>

#include "EffectsTestSupport.h"
#include "game/effects/DistortionMesh.h"

namespace {

using effectstest::EffectsTest;
using Vrim::Color;

TEST(DistortionMesh, NewMeshIsAtTheOriginInOpaqueWhite)
{
    // The arguments count vertices, not cells: 3 columns by 2 rows give 6 vertices around 2 cells.
    DistortionMesh mesh(3, 2);
    ASSERT_EQ(mesh.mVertices.size(), 6u);
    for (const Vrim::TexVertex& v : mesh.mVertices) {
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.u, 0.0f);
        EXPECT_EQ(v.color, 0xFFFFFFFFu);
    }
    EXPECT_EQ(mesh.mImage, nullptr);
}

TEST(DistortionMesh, SourceRectLaysTheGridAndTextureCoordinates)
{
    // MakeImage is a public static member, so plain tests can use it without running the fixture's
    // SetUp.
    auto image = EffectsTest::MakeImage(40, 20, 0xFFFFFFFFu);
    DistortionMesh mesh(4, 3);
    mesh.SetImage(image.get());
    mesh.SetSourceRect(8, 4, 24, 12);
    // 4 x 3 vertices enclose 3 x 2 cells, so a cell is 24 / 3 = 8 wide and 12 / 2 = 6 high.
    EXPECT_EQ(mesh.mCellWidth, 8.0f);
    EXPECT_EQ(mesh.mCellHeight, 6.0f);
    // Positions start at 0 whatever the source corner is, while texture coordinates include it and
    // are divided by the image size. Column 1 has x = 8 and u = (8 + 8) / 40 = 0.4; row 2 has y =
    // 12 and v = (4 + 12) / 20 = 0.8.
    const struct {
        int c, r;
        float x, y, u, v;
    } rows[] = {{0, 0, 0, 0, 0.2f, 0.2f}, {3, 0, 24, 0, 0.8f, 0.2f}, {1, 2, 8, 12, 0.4f, 0.8f}, {3, 2, 24, 12, 0.8f, 0.8f}};
    for (const auto& row : rows) {
        const Vrim::TexVertex& v = mesh.At(row.c, row.r);
        EXPECT_FLOAT_EQ(v.x, row.x);
        EXPECT_FLOAT_EQ(v.y, row.y);
        EXPECT_FLOAT_EQ(v.u, row.u);
        EXPECT_FLOAT_EQ(v.v, row.v);
    }
    // Without an image the rectangle's own size is the texture size.
    DistortionMesh loose(2, 2);
    loose.SetSourceRect(10, 10, 20, 40);
    // The far corner is (10 + 20) / 20 = 1.5 across and (10 + 40) / 40 = 1.25 down, so coordinates
    // above 1 are not clamped.
    EXPECT_FLOAT_EQ(loose.At(1, 1).u, 1.5f);
    EXPECT_FLOAT_EQ(loose.At(1, 1).v, 1.25f);
    // Fitting covers the whole image.
    mesh.FitImage();
    EXPECT_FLOAT_EQ(mesh.At(3, 2).x, 40.0f);
    EXPECT_FLOAT_EQ(mesh.At(3, 2).u, 1.0f);
    EXPECT_FLOAT_EQ(mesh.At(3, 2).v, 1.0f);
}

TEST(DistortionMesh, VertexPositionModesAndResetToTheGrid)
{
    DistortionMesh mesh(3, 3);
    mesh.SetSourceRect(0, 0, 20, 10);  // cells of 10 x 5, centre (10, 5)
    // (3, 3) given to the vertex of column 2, row 2 (grid position (20, 10)).
    const struct {
        int mode;
        float x, y;
    } rows[] = {{0, 23, 13}, {2, 13, 8}, {1, 3, 3}, {7, 3, 3}};
    for (const auto& row : rows) {
        mesh.SetVertexPosition(2, 2, 3, 3, row.mode);
        EXPECT_FLOAT_EQ(mesh.At(2, 2).x, row.x) << row.mode;
        EXPECT_FLOAT_EQ(mesh.At(2, 2).y, row.y) << row.mode;
    }
    // Outside the grid: ignored.
    const auto before = mesh.mVertices;
    // Each call has one index just outside 0 to 2. Column 3 needs its own check: in a row by row
    // layout (3, 0) would fall on the slot of (0, 1), which a test of the combined index alone
    // would accept.
    mesh.SetVertexPosition(3, 0, 99, 99, 1);
    mesh.SetVertexPosition(0, -1, 99, 99, 1);
    mesh.SetVertexColor(-1, 0, Color(1, 2, 3));
    mesh.SetVertexColor(0, 3, Color(1, 2, 3));
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(mesh.mVertices[i].x, before[i].x);
        EXPECT_EQ(mesh.mVertices[i].color, before[i].color);
    }
    // Kept to show that neither the move nor the reset touches the texture coordinates.
    const float u = mesh.At(2, 2).u;
    mesh.SetVertexPosition(2, 2, 50, 50, 1);
    mesh.ResetVertices(Color(10, 20, 30, 0));
    EXPECT_FLOAT_EQ(mesh.At(1, 1).x, 10.0f);
    EXPECT_FLOAT_EQ(mesh.At(2, 2).y, 10.0f);
    EXPECT_EQ(mesh.At(2, 2).u, u);
    // The packed colour has alpha in the top byte, then red, green and blue: 0, 10, 20, 30 give 00
    // 0A 14 1E.
    EXPECT_EQ(mesh.At(0, 0).color, 0x000A141Eu);  // an alpha of 0 stays 0
}

TEST(DistortionMesh, ScaleAlphaTruncatesAndKeepsTheColour)
{
    DistortionMesh mesh(2, 2);
    mesh.SetVertexColor(0, 0, Color(255, 255, 255, 255));
    mesh.SetVertexColor(1, 0, Color(12, 34, 56, 0));
    mesh.SetVertexColor(0, 1, Color(1, 2, 3, 3));
    mesh.ScaleAlpha(0.5f);
    // 255 * 0.5 = 127.5 is cut to 127 (7F), and the 3 below becomes 1.5 and then 1. The lower
    // three bytes stay as they were set.
    EXPECT_EQ(mesh.At(0, 0).color, 0x7FFFFFFFu);
    EXPECT_EQ(mesh.At(1, 0).color, 0x000C2238u);
    EXPECT_EQ(mesh.At(0, 1).color, 0x01010203u);
    EXPECT_EQ(mesh.At(1, 1).color, 0x7FFFFFFFu);
}

TEST(DistortionMesh, DrawsTwoTrianglesPerCellInTheContextsMode)
{
    auto image = EffectsTest::MakeImage(8, 8, 0xFFFFFFFFu);
    DistortionMesh mesh(3, 2);
    mesh.SetImage(image.get());
    mesh.FitImage();
    effectstest::RecordingImage recorder;
    Vrim::Graphics g(&recorder);
    g.Translate(5, 7);
    g.SetDrawMode(Vrim::DrawMode::Additive);
    mesh.Draw(&g);
    // 3 x 2 vertices make 2 cells of two triangles, and each triangle arrives as a draw of its
    // own.
    ASSERT_EQ(recorder.mDraws.size(), 4u);
    // Per cell (a, b, d) then (a, d, e), a top left, b top right, d bottom right, e bottom left.
    const int corners[4][3][2] = {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}},
                                  {{1, 0}, {2, 0}, {2, 1}}, {{1, 0}, {2, 1}, {1, 1}}};
    for (size_t t = 0; t < 4; ++t) {
        const effectstest::DrawRecord& draw = recorder.mDraws[t];
        EXPECT_EQ(draw.mMode, Vrim::DrawMode::Additive);
        // The context's translation travels beside the vertices, which stay in mesh coordinates,
        // as the comparison with At below shows.
        EXPECT_EQ(draw.mX, 5.0f);
        EXPECT_EQ(draw.mY, 7.0f);
        ASSERT_EQ(draw.mVertices.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(draw.mVertices[size_t(k)].x, mesh.At(corners[t][k][0], corners[t][k][1]).x) << t << k;
            EXPECT_EQ(draw.mVertices[size_t(k)].y, mesh.At(corners[t][k][0], corners[t][k][1]).y) << t << k;
        }
    }
}

TEST(DistortionMesh, AnUnmovedMeshCopiesTheImageAndAMovedOneShiftsIt)
{
    // A 4 x 4 image of distinct opaque pixels.
    auto image = EffectsTest::MakeImage(4, 4, 0);
    // The factor keeps each channel within its own byte: i = 15 gives F0E1FF, so nothing carries
    // into the next channel or the alpha.
    for (int i = 0; i < 16; ++i)
        image->GetPixels()[i] = 0xFF000000u | uint32_t(i * 0x100F11);
    image->MarkPixelsChanged();
    // The vertical offset is one more than the horizontal, so the image lands at (0, 1) and (3, 4)
    // and swapped axes would show.
    for (float shift : {0.0f, 3.0f}) {
        DistortionMesh mesh(3, 3);
        mesh.SetImage(image.get());
        mesh.FitImage();
        // Each vertex gets the same offset once, so the mesh moves as a whole without bending and
        // the pixels can be compared one to one.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                mesh.SetVertexPosition(c, r, shift, shift + 1, 0);
        auto target = EffectsTest::MakeImage(10, 10, 0xFF000000u);
        Vrim::Graphics g(target.get());
        mesh.Draw(&g);
        const int ox = int(shift), oy = int(shift) + 1;
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) {
                const bool inside = x >= ox && x < ox + 4 && y >= oy && y < oy + 4;
                const uint32_t want = inside ? image->GetPixels()[(y - oy) * 4 + (x - ox)] : 0xFF000000u;
                // Texels pass through the vertex colour's modulation, which may take one off a channel.
                const uint32_t got = PixelAt(*target, x, y);
                // Channels are compared one byte at a time, since a tolerance of 1 on the whole
                // word would cover only the lowest channel.
                for (int shiftBits = 0; shiftBits < 32; shiftBits += 8)
                    EXPECT_NEAR(int((got >> shiftBits) & 0xFF), int((want >> shiftBits) & 0xFF), 1)
                        << shift << " " << x << "," << y;
            }
        }
    }
}

}  // namespace
