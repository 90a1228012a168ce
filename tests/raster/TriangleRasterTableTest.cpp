/*
 * Checks the 128-slot table of triangle fillers and how a set of drawing options picks a slot. One
 * test pins the index arithmetic and another the functions at chosen indices. The rest check that
 * the table is full before main, survives repeated initialisation and is reached through the
 * selector. The tests lean on one numbering, so a change to the index rule also moves the slots
 * that the contents test names.
 */
#include <gtest/gtest.h>

#include <set>

#include "raster/TriangleFillers.h"

using namespace Vrim;

namespace {

// Read during static initialisation, before main and before anyone calls InitTriangleRasters.
const int gEntriesAtStart = [] {
    int n = 0;
    for (TriangleRaster e : TriangleRasterTable)
        n += e != nullptr;
    return n;
}();

TEST(TriangleRasterTable, FilledFromProgramStart)
{
    EXPECT_EQ(gEntriesAtStart, 128);
}

TEST(TriangleRasterTable, IndexRule)
{
    // The index is 32 times the format group plus 16, 8, 4, 2 and 1 for t, a, v, m and b. So 82 is
    // 64 for 0x565 plus 16 plus 2, while the unlisted 0x1234 falls into the group of 0x8888 and
    // gives 16 + 2 = 18.
    struct Case {
        bool t, a, v, m, b;
        int32_t format;
        int index;
    } cases[] = {
        {true, true, true, true, true, 0x8888, 31},
        {true, false, false, true, false, 0x565, 82},
        {true, false, false, false, false, 0x888, 48},
        {true, true, false, false, true, 0x555, 121},
        {true, false, false, true, false, 0x1234, 18},
        {false, false, true, false, true, 0x888, 37},
        {false, false, false, false, false, 0x555, 96},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TriangleRasterIndex(c.t, c.a, c.v, c.m, c.b, c.format), c.index) << c.index;
}

TEST(TriangleRasterTable, Contents)
{
    const auto& t = TriangleRasterTable;
    EXPECT_EQ(t[31], TriangleRasterARGB8888TexAlphaVertexColorModBilinear);
    EXPECT_EQ(t[82], TriangleRasterRGB565TexMod);
    EXPECT_EQ(t[48], TriangleRasterARGB8888Tex);
    EXPECT_EQ(t[49], TriangleRasterARGB8888TexBilinear);
    EXPECT_EQ(t[113], TriangleRasterRGB555TexBilinear);
    EXPECT_EQ(t[125], TriangleRasterRGB555TexAlphaVertexColorBilinear);
    EXPECT_EQ(t[59], TriangleRasterRGB888TexAlphaModBilinear);
    for (int group = 0; group < 4; ++group) {
        const int g = 32 * group;
        for (int e : {0, 1, 2, 3, 8, 9, 10, 11})
            EXPECT_EQ(t[size_t(g + e)], &TriangleRasterNone) << g + e;
        for (int e : {5, 12, 13})
            EXPECT_EQ(t[size_t(g + e)], t[size_t(g + 4)]) << g + e;
        for (int e : {7, 14, 15})
            EXPECT_EQ(t[size_t(g + e)], t[size_t(g + 6)]) << g + e;
        EXPECT_NE(t[size_t(g + 4)], t[size_t(g + 6)]);
    }
    std::set<TriangleRaster> distinct(t.begin(), t.end());
    // With the sharing checked above, a group can add at most 16 textured and 2 untextured
    // fillers, so 4 * 18 plus the common empty one would make 73. Expecting 71 demands two further
    // coincidences.
    EXPECT_EQ(distinct.size(), 71u);
}

TEST(TriangleRasterTable, InitWritesTheSameValues)
{
    const auto before = TriangleRasterTable;
    InitTriangleRasters();
    InitTriangleRasters();
    EXPECT_EQ(TriangleRasterTable, before);
}

TEST(TriangleRasterTable, SelectCallsTheEntryOrNothing)
{
    // Vertex colours into RGB565 through the selector; untextured without vertex colours draws
    // nothing whatever the colour.
    uint16_t dest[4 * 4] = {};
    RasterVertex c[3] = {{0, 0, 255 << 16, 255 << 16, 255 << 16, 255 << 16, 0, 0},
                         {4 << 16, 0, 255 << 16, 255 << 16, 255 << 16, 255 << 16, 0, 0},
                         {0, 4 << 16, 255 << 16, 255 << 16, 255 << 16, 255 << 16, 0, 0}};
    RasterTexture tex{nullptr, 0, 0};
    RasterColor colour{255, 255, 255, 255};
    SelectTriangleRaster(false, false, false, true, c, reinterpret_cast<uint8_t*>(dest), 8, tex,
                         colour, 0x565, true);
    EXPECT_EQ(dest[0], 0);
    // Both calls draw into the same buffer, so the empty result has to be checked first. This one
    // uses slot 64 + 4 = 68; dest[15] is pixel (3, 3), beyond the slanted edge from (4, 0) to (0,
    // 4).
    SelectTriangleRaster(false, false, true, false, c, reinterpret_cast<uint8_t*>(dest), 8, tex,
                         colour, 0x565, true);
    EXPECT_EQ(dest[0], 0xFFFF);
    EXPECT_EQ(dest[15], 0);
}

} // namespace
