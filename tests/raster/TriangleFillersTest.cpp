/*
 * Draws small triangles through the filler tables and compares the destination with hand-worked
 * words, with the scalar spans or with rasterref::ReferenceFill. A test fills memory with known
 * pixels, builds corners in 16.16 fixed point with Corner, calls a table entry with the corners,
 * memory, pitch, texture and colour, and reads the pixels back. The fillers get no clip rectangle,
 * so the corners have to keep the drawing inside the memory. The switch for the eight-pixel spans
 * is global: a test that changes it keeps the old value and puts it back at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/RasterReference.h"
#include "raster/TriangleFillers.h"
#include "raster/TriangleRasterizer.h"

using namespace Vrim;

namespace {

// 1.0 in the 16.16 fixed point of positions, texture coordinates and colour channels.
constexpr int32_t kOne = 0x10000;

// An entry number is a set of bits. The top two choose the format: 0 ARGB8888, 1 RGB888, 2 RGB565,
// 3 RGB555, the last two with 16-bit pixels. In the worked cases 16 stands for textured, 8 for
// texture alpha, 4 for vertex colours, 2 for the colour factor and 1 for bilinear, so 86 = 64 + 16
// + 4 + 2 is RGB565, textured, with vertex colours and the factor.
int GroupBytes(int entry) { return (entry >> 5) >= 2 ? 2 : 4; }

// A small destination of w x h pixels of one format, with its own pitch.
struct Target {
    // The declaration order matters: members are initialised in this order, and pitch is worked
    // out from bytes, then mem from pitch.
    int bytes, w, h, pitch;
    std::vector<uint8_t> mem;
    Target(int entry, int width, int height, uint32_t fill, int extraPitch = 0)
        : bytes(GroupBytes(entry)), w(width), h(height), pitch(width * bytes + extraPitch),
          mem(size_t(pitch) * height)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Set(x, y, fill);
    }
    uint32_t Get(int x, int y) const
    {
        // Starts at 0 because a 16-bit pixel fills just two of the four bytes; on a little-endian
        // machine the copy puts them in the low half.
        uint32_t v = 0;
        std::memcpy(&v, &mem[size_t(y) * pitch + size_t(x) * bytes], size_t(bytes));
        return v;
    }
    void Set(int x, int y, uint32_t v)
    {
        std::memcpy(&mem[size_t(y) * pitch + size_t(x) * bytes], &v, size_t(bytes));
    }
};

// Each colour byte becomes a 16.16 value of its own, so 0x80 in the top byte gives a = 0x800000,
// which is 128.0.
RasterVertex Corner(int32_t x, int32_t y, int32_t u = 0, int32_t v = 0, uint32_t argb = 0)
{
    return RasterVertex{x,
                        y,
                        int32_t(((argb >> 24) & 0xFF) << 16),
                        int32_t(((argb >> 16) & 0xFF) << 16),
                        int32_t(((argb >> 8) & 0xFF) << 16),
                        int32_t((argb & 0xFF) << 16),
                        u,
                        v};
}

// Draws the triangle (0,0) (4,0) (0,4) with the same u, v and vertex colour at every corner, so
// every covered pixel gets exactly those values; returns pixel (0, 0).
uint32_t DrawFlat(int entry, uint32_t dest, const std::vector<uint32_t>& texels, int texWidth,
                  int32_t u, int32_t v, uint32_t vertex, RasterColor colour)
{
    // The spans are 4, 3, 2 and 1 pixels long from column 0, so (0, 0) is covered and (3, 3) is
    // not. dest has to fit the pixel size, or the check on (3, 3) would compare it with a cut-down
    // value.
    Target t(entry, 4, 4, dest);
    RasterTexture tex{texels.data(), texWidth, int32_t(texels.size())};
    // Equal values at the corners make every gradient 0, so rounding along the edges plays no part
    // in the result.
    RasterVertex c[3] = {Corner(0, 0, u, v, vertex), Corner(4 * kOne, 0, u, v, vertex),
                         Corner(0, 4 * kOne, u, v, vertex)};
    TriangleRasterTable[size_t(entry)](c, t.mem.data(), t.pitch, tex, colour);
    EXPECT_EQ(t.Get(3, 3), dest) << "pixel outside the triangle written";
    return t.Get(0, 0);
}

const std::vector<uint32_t> kWhite16(16, 0xFFFFFFFF);
constexpr int32_t kCentre = kOne + 0x8000; // centre of texel 1
constexpr int32_t kMidway = 2 * kOne;      // between texels 1 and 2
// Alpha comes first, then red, green and blue: {255, 128, 64, 255} over a white texel gives
// 0xFF7F3FFE.
constexpr RasterColor kWhiteColour{255, 255, 255, 255};

// One call of DrawFlat and the word it must leave in pixel (0, 0). For the 16-bit formats dest and
// expected use the low half.
struct WorkedCase {
    const char* what;
    int entry;
    uint32_t dest;
    std::vector<uint32_t> texels;
    // Row length for turning (u, v) into an index, row * texWidth + column. The index is checked
    // against the texel count, not the column against the width: with two texels a row and four in
    // all, u = 2 on row 0 reads texel 2, the start of the next row, while u = 2 on row 1 is index
    // 4, outside. Outside, an opaque-texture member writes black and a texture-alpha member leaves
    // the pixel.
    int texWidth;
    // 16.16 texel units, cut down to the texel below: 0x2E666 is 2.9 and reads column 2, while
    // -0.25 falls in column -1, outside on the first row.
    int32_t u, v;
    uint32_t vertex;
    RasterColor colour;
    uint32_t expected;
};

std::vector<uint32_t> One(uint32_t t) { return {t}; }

// The worked values of the fillers, one row each.
const std::vector<WorkedCase>& WorkedCases()
{
    // Many rows stand in pairs around a limit. For the point-sampled members, texture alpha 8
    // draws nothing and 9 blends; 239 blends and 240 writes the texel opaque. A colour factor
    // multiplies and drops the low eight bits: 255 * 255 >> 8 is 254, 241 * 255 >> 8 is 240 and so
    // opaque, 240 * 255 >> 8 is 239 and so blended. Bilinear reads round down further: plain white
    // comes out as 0xFD at a texel centre and 0xFB midway in the 32-bit formats.
    static const std::vector<WorkedCase> cases = {
        // Vertex-colour fills.
        {"fill red sa 128 over blue", 4, 0xFF0000FF, {}, 1, 0, 0, 0x80FF0000, {}, 0xFF7F007F},
        {"fill red sa 128 over clear", 4, 0x00000000, {}, 1, 0, 0, 0x80FF0000, {}, 0x7FFE0000},
        {"fill alpha 8 draws nothing", 4, 0xFF123456, {}, 1, 0, 0, 0x08FFFFFF, {}, 0xFF123456},
        {"fill alpha 9 blends", 36, 0xFF000000, {}, 1, 0, 0, 0x09FFFFFF, {}, 0xFF080808},
        {"RGB888 fill white sa 128 over white", 36, 0xFFFFFFFF, {}, 1, 0, 0, 0x80FFFFFF, {},
         0xFFFDFDFD},
        {"RGB565 fill opaque white", 68, 0x0000, {}, 1, 0, 0, 0xFFFFFFFF, {}, 0xFFFF},
        {"RGB555 fill opaque white", 100, 0x0000, {}, 1, 0, 0, 0xFFFFFFFF, {}, 0x7FFF},
        {"RGB565 fill white sa 128 over white", 68, 0xFFFF, {}, 1, 0, 0, 0x80FFFFFF, {}, 0xEF9D},
        {"fill mod white: 255 becomes 254", 6, 0xFF000000, {}, 1, 0, 0, 0xFFFF0000, kWhiteColour,
         0xFFFE0000},
        {"fill mod white: alpha 241 stays opaque", 6, 0xFF000000, {}, 1, 0, 0, 0xF1FF0000,
         kWhiteColour, 0xFFFE0000},
        {"fill mod white: alpha 9 blends at 8", 6, 0xFF000000, {}, 1, 0, 0, 0x09FF0000,
         kWhiteColour, 0xFF070000},
        {"fill mod white: alpha 8 not drawn", 6, 0xFF000000, {}, 1, 0, 0, 0x08FF0000,
         kWhiteColour, 0xFF000000},
        // Opaque-texture members into ARGB8888.
        {"Tex forces alpha 255", 16, 0, One(0x12345678), 1, 0, 0, 0, {}, 0xFF345678},
        {"Tex u 2.9 reads column 2", 16, 0, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004}, 4,
         0x2E666, 0, 0, {}, 0xFF000003},
        {"Tex u -0.25 reads 0", 16, 0xFF123456, {0xFFFFFFFF, 0xFFFFFFFF}, 2, -0x4000, 0, 0, {},
         0xFF000000},
        {"Tex u = width on last row reads 0", 16, 0xFF123456, {1, 2, 3, 4}, 2, 2 * kOne, kOne, 0,
         {}, 0xFF000000},
        {"Tex u = width reads next row", 16, 0xFF123456, {1, 2, 0x33, 4}, 2, 2 * kOne, 0, 0, {},
         0xFF000033},
        {"TexBilinear at a texel centre", 17, 0, kWhite16, 4, kCentre, kCentre, 0, {}, 0xFFFDFDFD},
        {"TexBilinear midway", 17, 0, kWhite16, 4, kMidway, kMidway, 0, {}, 0xFFFBFBFB},
        {"TexBilinear 2x2 alpha weighting", 17, 0, {0xFF0000FF, 0xFF00FF00, 0x80FF0000, 0x00FFFFFF},
         2, kOne, kOne, 0, {}, 0xFF1E3E3E},
        {"TexMod opaque colour", 18, 0, One(0xFFFFFFFF), 1, 0, 0, 0, {255, 128, 64, 255},
         0xFF7F3FFE},
        {"TexMod alpha 128 over black", 18, 0xFF000000, One(0xFFFFFFFF), 1, 0, 0, 0,
         {128, 255, 255, 255}, 0xFF7E7E7E},
        {"TexMod alpha 128 over clear", 18, 0, One(0xFFFFFFFF), 1, 0, 0, 0, {128, 255, 255, 255},
         0x7EFDFDFD},
        {"TexMod alpha 241 opaque", 18, 0xFF000000, One(0xFFFFFFFF), 1, 0, 0, 0,
         {241, 255, 255, 255}, 0xFFFEFEFE},
        {"TexMod alpha 240 blends", 18, 0xFF000000, One(0xFFFFFFFF), 1, 0, 0, 0,
         {240, 255, 255, 255}, 0xFFEDEDED},
        {"TexMod alpha 0 over white", 18, 0xFFFFFFFF, One(0xFFFFFFFF), 1, 0, 0, 0,
         {0, 255, 255, 255}, 0xFEFEFEFE},
        {"TexMod alpha 1 over clear leaves", 18, 0x00123456, One(0xFFFFFFFF), 1, 0, 0, 0,
         {1, 255, 255, 255}, 0x00123456},
        {"TexModBilinear alpha 128 over clear", 19, 0, kWhite16, 4, kCentre, kCentre, 0,
         {128, 255, 255, 255}, 0x7EFDFDFD},
        {"TexModBilinear alpha 128 over black", 19, 0xFF000000, kWhite16, 4, kCentre, kCentre, 0,
         {128, 255, 255, 255}, 0xFF7E7E7E},
        {"TexModBilinear alpha 255", 19, 0, kWhite16, 4, kCentre, kCentre, 0, kWhiteColour,
         0xFFFBFBFB},
        {"TexVertexColorMod", 22, 0, One(0xFFFFFFFF), 1, 0, 0, 0xFFFFFFFF, {255, 128, 128, 128},
         0xFF7E7E7E},
        // Texture alpha into ARGB8888.
        {"TexAlpha 8 leaves", 24, 0xFF000000, One(0x08FFFFFF), 1, 0, 0, 0, {}, 0xFF000000},
        {"TexAlpha 9 blends", 24, 0xFF000000, One(0x09FFFFFF), 1, 0, 0, 0, {}, 0xFF080808},
        {"TexAlpha 239 blends", 24, 0xFF000000, One(0xEFFFFFFF), 1, 0, 0, 0, {}, 0xFFEEEEEE},
        {"TexAlpha 240 opaque", 24, 0xFF000000, One(0xF0123456), 1, 0, 0, 0, {}, 0xFF123456},
        {"TexAlpha 128 over black", 24, 0xFF000000, One(0x80FFFFFF), 1, 0, 0, 0, {}, 0xFF7F7F7F},
        {"TexAlpha 128 over clear", 24, 0, One(0x80FFFFFF), 1, 0, 0, 0, {}, 0x7FFEFEFE},
        {"TexAlpha index outside leaves", 24, 0xFF123456, One(0xFFFFFFFF), 1, 5 * kOne, 0, 0, {},
         0xFF123456},
        {"TexAlphaMod sa 239", 26, 0xFF000000, One(0xF0FFFFFF), 1, 0, 0, 0, {255, 255, 255, 128},
         0xFFEDED76},
        {"TexAlphaMod sa 240", 26, 0xFF000000, One(0xF1FFFFFF), 1, 0, 0, 0, {255, 255, 255, 128},
         0xFFFEFE7F},
        {"TexAlphaMod alpha 0 over clear", 26, 0, One(0xFFFFFFFF), 1, 0, 0, 0, {0, 255, 255, 255},
         0},
        {"TexAlphaMod alpha 0 over white", 26, 0xFFFFFFFF, One(0xFFFFFFFF), 1, 0, 0, 0,
         {0, 255, 255, 255}, 0xFEFEFEFE},
        {"TexAlphaVertexColor", 28, 0xFF000000, One(0xFFFFFFFF), 1, 0, 0, 0x80FFFFFF, {},
         0xFF7E7E7E},
        {"TexAlphaVertexColorMod", 30, 0xFF000000, One(0xFFFFFFFF), 1, 0, 0, 0x80FFFFFF,
         {255, 128, 128, 128}, 0xFF3E3E3E},
        {"TexAlphaModBilinear over black", 27, 0xFF000000, kWhite16, 4, kCentre, kCentre, 0,
         {128, 255, 255, 255}, 0xFF7E7E7E},
        {"TexAlphaModBilinear over clear", 27, 0, kWhite16, 4, kCentre, kCentre, 0,
         {128, 255, 255, 255}, 0x7EFDFDFD},
        {"TexAlphaBilinear centre", 25, 0, kWhite16, 4, kCentre, kCentre, 0, {}, 0xFFFDFDFD},
        {"TexAlphaBilinear midway", 25, 0, kWhite16, 4, kMidway, kMidway, 0, {}, 0xFFFBFBFB},
        {"TexAlphaBilinear half transparent over black", 25, 0xFF000000,
         {0xFFFFFFFF, 0x00FFFFFF, 0xFFFFFFFF, 0x00FFFFFF, 0xFFFFFFFF, 0x00FFFFFF}, 2, kOne,
         kOne + 0x8000, 0, {}, 0xFF7E7E7E},
        {"TexAlphaBilinear half transparent over clear", 25, 0,
         {0xFFFFFFFF, 0x00FFFFFF, 0xFFFFFFFF, 0x00FFFFFF, 0xFFFFFFFF, 0x00FFFFFF}, 2, kOne,
         kOne + 0x8000, 0, {}, 0x7EFDFDFD},
        // RGB888.
        {"RGB888 TexAlpha 100 over white", 56, 0x00FFFFFF, One(0x64FFFFFF), 1, 0, 0, 0, {},
         0xFFFDFDFD},
        {"RGB888 TexAlpha 8 leaves top byte", 56, 0x00102030, One(0x08FF8040), 1, 0, 0, 0, {},
         0x00102030},
        {"RGB888 TexAlpha 9", 56, 0x00102030, One(0x09FF8040), 1, 0, 0, 0, {}, 0xFF172230},
        {"RGB888 TexAlpha 240 opaque", 56, 0x00102030, One(0xF0FF8040), 1, 0, 0, 0, {},
         0xFFFF8040},
        {"RGB888 TexAlpha black 128", 56, 0x00C8C8C8, One(0x80000000), 1, 0, 0, 0, {}, 0xFF636363},
        {"RGB888 TexMod over black", 50, 0xFF000000, One(0xFFFFFFFF), 1, 0, 0, 0,
         {128, 255, 255, 255}, 0xFF7E7E7E},
        {"RGB888 TexMod over clear", 50, 0, One(0xFFFFFFFF), 1, 0, 0, 0, {128, 255, 255, 255},
         0xFF7E7E7E},
        {"RGB888 TexMod over white", 50, 0x00FFFFFF, One(0xFFFFFFFF), 1, 0, 0, 0,
         {128, 255, 255, 255}, 0xFFFDFDFD},
        {"RGB888 TexMod 240", 50, 0x00FFFFFF, One(0xFF808080), 1, 0, 0, 0, {240, 255, 255, 255},
         0xFF858585},
        {"RGB888 TexMod 241", 50, 0x00FFFFFF, One(0xFF808080), 1, 0, 0, 0, {241, 255, 255, 255},
         0xFF7F7F7F},
        {"RGB888 TexMod alpha 0", 50, 0x00C8C8C8, One(0xFFFFFFFF), 1, 0, 0, 0, {0, 255, 255, 255},
         0xFFC7C7C7},
        {"RGB888 TexMod alpha 1", 50, 0x00FFFFFF, One(0xFFFFFFFF), 1, 0, 0, 0, {1, 255, 255, 255},
         0xFFFEFEFE},
        {"RGB888 TexVertexColor alpha 0", 52, 0x00FFFFFF, One(0xFFFFFFFF), 1, 0, 0, 0x00FFFFFF, {},
         0xFFFEFEFE},
        {"RGB888 TexAlphaBilinear 0x80 over black", 57, 0xFF000000,
         std::vector<uint32_t>(16, 0x80FFFFFF), 4, kCentre, kCentre, 0, {}, 0xFF7E7E7E},
        {"RGB888 TexAlphaBilinear 0x80 over white", 57, 0xFFFFFFFF,
         std::vector<uint32_t>(16, 0x80FFFFFF), 4, kCentre, kCentre, 0, {}, 0xFFFDFDFD},
        {"RGB888 TexAlphaModBilinear 31 over clear", 59, 0, kWhite16, 4, kCentre, kCentre, 0,
         {31, 255, 255, 255}, 0xFF1E1E1E},
        {"RGB888 TexAlphaModBilinear 31 over white", 59, 0x00FFFFFF, kWhite16, 4, kCentre, kCentre,
         0, {31, 255, 255, 255}, 0xFFFEFEFE},
        // RGB565.
        {"RGB565 Tex white", 80, 0, One(0xFFFFFFFF), 1, 0, 0, 0, {}, 0xFFFF},
        {"RGB565 Tex grey", 80, 0, One(0xFF808080), 1, 0, 0, 0, {}, 0x8410},
        {"RGB565 Tex ignores alpha", 80, 0, One(0x00123456), 1, 0, 0, 0, {}, 0x11AA},
        {"RGB565 white over white 128", 88, 0xFFFF, One(0x80FFFFFF), 1, 0, 0, 0, {}, 0xEF9D},
        {"RGB565 white over white 239", 88, 0xFFFF, One(0xEFFFFFFF), 1, 0, 0, 0, {}, 0xF7DE},
        {"RGB565 white over white sa 0", 82, 0xFFFF, One(0xFFFFFFFF), 1, 0, 0, 0,
         {0, 255, 255, 255}, 0xF7BE},
        {"RGB565 white over black 239", 88, 0, One(0xEFFFFFFF), 1, 0, 0, 0, {}, 0xEF7D},
        {"RGB565 white over black 128", 88, 0, One(0x80FFFFFF), 1, 0, 0, 0, {}, 0x7BEF},
        {"RGB565 TexAlpha 8 leaves", 88, 0x1234, One(0x08FFFFFF), 1, 0, 0, 0, {}, 0x1234},
        {"RGB565 TexAlpha 9", 88, 0, One(0x09FFFFFF), 1, 0, 0, 0, {}, 0x0841},
        {"RGB565 TexAlpha 240 opaque", 88, 0, One(0xF0FFFFFF), 1, 0, 0, 0, {}, 0xFFFF},
        {"RGB565 TexMod 240 blends", 82, 0, One(0xFFFFFFFF), 1, 0, 0, 0, {240, 255, 255, 255},
         0xEF7D},
        {"RGB565 TexMod 241 opaque", 82, 0, One(0xFFFFFFFF), 1, 0, 0, 0, {241, 255, 255, 255},
         0xFFFF},
        {"RGB565 TexVertexColor alpha 0", 84, 0xFFFF, One(0xFFFFFFFF), 1, 0, 0, 0x00FFFFFF, {},
         0xF7BE},
        {"RGB565 Tex outside draws black", 80, 0x1234, One(0xFFFFFFFF), 1, 3 * kOne, 0, 0, {}, 0},
        {"RGB565 TexAlpha outside leaves", 88, 0x1234, One(0xFFFFFFFF), 1, 3 * kOne, 0, 0, {},
         0x1234},
        {"RGB565 TexVertexColorMod", 86, 0, One(0xFFFFFFFF), 1, 0, 0, 0xFFFFFFFF,
         {255, 128, 128, 128}, 0x7BEF},
        {"RGB565 TexAlphaBilinear centre", 89, 0, kWhite16, 4, kCentre, kCentre, 0, {}, 0xFFFF},
        {"RGB565 TexAlphaBilinear midway", 89, 0, kWhite16, 4, kMidway, kMidway, 0, {}, 0xFFDF},
        // RGB555.
        {"RGB555 Tex white", 112, 0, One(0xFFFFFFFF), 1, 0, 0, 0, {}, 0x7FFF},
        {"RGB555 Tex grey", 112, 0, One(0xFF808080), 1, 0, 0, 0, {}, 0x4210},
        {"RGB555 Tex ignores alpha", 112, 0, One(0x00123456), 1, 0, 0, 0, {}, 0x08CA},
        {"RGB555 white over white 128", 120, 0x7FFF, One(0x80FFFFFF), 1, 0, 0, 0, {}, 0x77BD},
        {"RGB555 bit 15 dropped", 120, 0xFFFF, One(0x80FFFFFF), 1, 0, 0, 0, {}, 0x77BD},
        {"RGB555 white over white 239", 120, 0x7FFF, One(0xEFFFFFFF), 1, 0, 0, 0, {}, 0x7BDE},
        {"RGB555 white over white sa 0", 114, 0x7FFF, One(0xFFFFFFFF), 1, 0, 0, 0,
         {0, 255, 255, 255}, 0x7BDE},
        {"RGB555 white over black 239", 120, 0, One(0xEFFFFFFF), 1, 0, 0, 0, {}, 0x77BD},
        {"RGB555 white over black 128", 120, 0, One(0x80FFFFFF), 1, 0, 0, 0, {}, 0x3DEF},
        {"RGB555 TexAlpha 9", 120, 0, One(0x09FFFFFF), 1, 0, 0, 0, {}, 0x0421},
        {"RGB555 TexVertexColor alpha 0", 116, 0x7FFF, One(0xFFFFFFFF), 1, 0, 0, 0x00FFFFFF, {},
         0x7BDE},
        {"RGB555 TexVertexColorMod", 118, 0, One(0xFFFFFFFF), 1, 0, 0, 0xFFFFFFFF,
         {255, 128, 128, 128}, 0x3DEF},
        {"RGB555 TexAlphaBilinear", 121, 0, kWhite16, 4, kMidway, kMidway, 0, {}, 0x7FFF},
        // Bilinear members for opaque textures.
        {"RGB565 TexBilinear centre", 81, 0, kWhite16, 4, kCentre, kCentre, 0, {}, 0xFFFF},
        {"RGB565 TexBilinear midway", 81, 0, kWhite16, 4, kMidway, kMidway, 0, {}, 0xFFDF},
        {"RGB555 TexBilinear centre over white", 113, 0xFFFF, kWhite16, 4, kCentre, kCentre, 0, {},
         0x7FFF},
        {"RGB555 TexBilinear midway", 113, 0, kWhite16, 4, kMidway, kMidway, 0, {}, 0x7FFF},
        {"RGB565 TexBilinear transparent white", 81, 0x1234, std::vector<uint32_t>(16, 0x00FFFFFF),
         4, kCentre, kCentre, 0, {}, 0x0000},
        {"RGB565 TexAlphaBilinear transparent white", 89, 0x1234,
         std::vector<uint32_t>(16, 0x00FFFFFF), 4, kCentre, kCentre, 0, {}, 0x1234},
        {"RGB565 TexBilinear below the last row", 81, 0, kWhite16, 4, kOne + 0x8000, 4 * kOne, 0,
         {}, 0x7BEF},
        {"RGB888 TexModBilinear white", 51, 0, kWhite16, 4, kCentre, kCentre, 0, kWhiteColour,
         0xFFFBFBFB},
        {"RGB888 TexModBilinear 128 over black", 51, 0xFF000000, kWhite16, 4, kCentre, kCentre, 0,
         {128, 255, 255, 255}, 0xFF7E7E7E},
        {"RGB888 TexModBilinear 128 over clear", 51, 0, kWhite16, 4, kCentre, kCentre, 0,
         {128, 255, 255, 255}, 0xFF7E7E7E},
        {"RGB888 TexModBilinear 128 over white", 51, 0xFFFFFFFF, kWhite16, 4, kCentre, kCentre, 0,
         {128, 255, 255, 255}, 0xFFFDFDFD},
        {"RGB888 TexModBilinear 240", 51, 0xFFFFFFFF, kWhite16, 4, kCentre, kCentre, 0,
         {240, 255, 255, 255}, 0xFFFBFBFB},
        {"RGB888 TexModBilinear 241", 51, 0xFFFFFFFF, kWhite16, 4, kCentre, kCentre, 0,
         {241, 255, 255, 255}, 0xFFEDEDED},
        {"RGB565 TexModBilinear 240", 83, 0xFFFF, kWhite16, 4, kCentre, kCentre, 0,
         {240, 255, 255, 255}, 0xF7DE},
        {"RGB565 TexModBilinear 241", 83, 0xFFFF, kWhite16, 4, kCentre, kCentre, 0,
         {241, 255, 255, 255}, 0xEF7D},
        {"RGB555 TexModBilinear 240", 115, 0x7FFF, kWhite16, 4, kCentre, kCentre, 0,
         {240, 255, 255, 255}, 0x7BDE},
        {"RGB555 TexModBilinear 241", 115, 0x7FFF, kWhite16, 4, kCentre, kCentre, 0,
         {241, 255, 255, 255}, 0x77BD},
        {"RGB565 TexModBilinear alpha 0", 83, 0xFFFF, kWhite16, 4, kCentre, kCentre, 0,
         {0, 255, 255, 255}, 0xF7BE},
        {"RGB555 TexModBilinear alpha 0", 115, 0x7FFF, kWhite16, 4, kCentre, kCentre, 0,
         {0, 255, 255, 255}, 0x7BDE},
        {"RGB888 TexVertexColorBilinear alpha 0", 53, 0xFFC8C8C8, kWhite16, 4, kCentre, kCentre,
         0x00FFFFFF, {}, 0xFFC7C7C7},
        {"RGB888 TexVertexColorModBilinear", 55, 0, kWhite16, 4, kCentre, kCentre, 0xFFFFFFFF,
         {255, 128, 128, 128}, 0xFF7C7C7C},
        {"RGB565 TexVertexColorModBilinear", 87, 0, kWhite16, 4, kCentre, kCentre, 0xFFFFFFFF,
         {255, 128, 128, 128}, 0x7BEF},
        {"RGB555 TexVertexColorModBilinear", 119, 0, kWhite16, 4, kCentre, kCentre, 0xFFFFFFFF,
         {255, 128, 128, 128}, 0x3DEF},
    };
    return cases;
}

TEST(TriangleFillers, WorkedValues)
{
    for (const WorkedCase& c : WorkedCases()) {
        uint32_t got = DrawFlat(c.entry, c.dest, c.texels, c.texWidth, c.u, c.v, c.vertex,
                                c.colour);
        // EXPECT, so one wrong row does not hide the others. The entry goes out before std::hex
        // and stays decimal; the two words after it are in hex.
        EXPECT_EQ(got, c.expected) << c.what << " (entry " << c.entry << ")" << std::hex
                                   << " got 0x" << got << " expected 0x" << c.expected;
    }
}

// Faults of the formulas as they stand, each with the value it would have given.
TEST(TriangleFillers, QuotientOf256IsHeldAt255)
{
    // Premultiplied source equal to sa over alpha 0: 256 in every channel, which kept to its low
    // byte would write black (0x30000000 and 0x1D000000).
    EXPECT_EQ(DrawFlat(19, 0, kWhite16, 4, kCentre, kCentre, 0, {50, 255, 255, 255}),
              0x30FFFFFFu);
    // The same limit in the texture-alpha member: the blended alpha is 0x1D and the three colours
    // hold at 255.
    EXPECT_EQ(DrawFlat(27, 0, kWhite16, 4, kCentre, kCentre, 0, {31, 255, 255, 255}),
              0x1DFFFFFFu);
}

// The ARGB8888 blend divides each channel by the blended alpha; the eight-pixel spans take the
// quotient in single precision. Every source alpha over every destination alpha, with source
// channels 0 to 255 down the rows and destination channels varying across them, gives the
// scalar spans' words.
TEST(TriangleFillers, Argb8888BlendQuotientsMatchTheScalarSpans)
{
    const bool simd = RasterSimdEnabled();
    RasterTexture tex{nullptr, 0, 0};
    const int entry = 4; // ARGB8888, vertex colours
    for (uint32_t sa = 0; sa < 256; ++sa) {
        Target fast(entry, 256, 256, 0), plain(entry, 256, 256, 0);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // Destination alpha is the column, so each row meets all 256 values with the same
                // source colour.
                const uint32_t d = uint32_t(x) << 24 | uint32_t(y ^ x) << 16 |
                                   uint32_t((y * 7 + x) & 255) << 8 | uint32_t((x * 3) & 255);
                fast.Set(x, y, d);
                plain.Set(x, y, d);
            }
        // Down the 256 rows red climbs from 0 towards 255 and green falls from 255 towards 0; blue
        // stays at 128 and alpha at sa.
        const uint32_t top = sa << 24 | 0x0000FF80u, bottom = sa << 24 | 0x00FF0080u;
        const RasterVertex quad[4] = {Corner(0, 0, 0, 0, top), Corner(256 * kOne, 0, 0, 0, top),
                                      Corner(0, 256 * kOne, 0, 0, bottom),
                                      Corner(256 * kOne, 256 * kOne, 0, 0, bottom)};
        // Each pass draws into its own target, with equal starting pixels: the eight-pixel spans
        // into fast, the scalar ones into plain.
        for (const bool on : {true, false}) {
            SetRasterSimdEnabled(on);
            Target& t = on ? fast : plain;
            const RasterVertex first[3] = {quad[0], quad[1], quad[2]};
            // Both triangles use the diagonal quad[1]-quad[2]. A pixel along it must belong to
            // just one of them; drawn twice it would be blended twice.
            const RasterVertex second[3] = {quad[1], quad[3], quad[2]};
            TriangleRasterTable[entry](first, t.mem.data(), t.pitch, tex, kWhiteColour);
            TriangleRasterTable[entry](second, t.mem.data(), t.pitch, tex, kWhiteColour);
        }
        // Whole buffers are compared, so a pixel skipped or written by one path alone shows as
        // well; for source alphas up to 8 both must leave the pixels as they were.
        ASSERT_EQ(fast.mem, plain.mem) << "source alpha " << sa;
    }
    SetRasterSimdEnabled(simd);
}

TEST(TriangleFillers, ChannelsBelowZeroCountAsZero)
{
    // Interpolants a hair below zero (as next to a corner of alpha 0): taken unsigned they would
    // pass every opaque test and read 255 as colour.
    auto draw = [](int entry, uint32_t dest, int32_t a, int32_t rgb) {
        Target t(entry, 4, 4, dest);
        uint32_t texel = 0xFFFFFFFF;
        RasterTexture tex{&texel, 1, 1};
        RasterVertex c[3] = {Corner(0, 0), Corner(4 * kOne, 0), Corner(0, 4 * kOne)};
        for (auto& v : c) {
            // Set directly, since Corner gives only whole values from 0 to 255. An a of -1 is
            // 1/65536 below zero; shifted down by 16 it is still -1, and its low byte is 255.
            v.a = a;
            v.r = v.g = v.b = rgb;
        }
        TriangleRasterTable[size_t(entry)](c, t.mem.data(), t.pitch, tex, kWhiteColour);
        return t.Get(0, 0);
    };
    // Fill: alpha 0 leaves the pixel; opaque with colour 0 writes black.
    EXPECT_EQ(draw(4, 0xFF123456, -1, 0), 0xFF123456u);
    EXPECT_EQ(draw(4, 0xFF123456, 255 << 16, -1), 0xFF000000u);
    EXPECT_EQ(draw(100, 0x1234, 255 << 16, -3), 0x0000u);
    // Textured with vertex colours: alpha factor 0 blends at sa 0 instead of writing opaque.
    EXPECT_EQ(draw(20, 0xFFFFFFFF, -1, 255 << 16), 0xFEFEFEFEu);
    // Entry 28 takes the texel's alpha too. The blend at 0 brings the destination's alpha from 255
    // to 254, and black stays black.
    EXPECT_EQ(draw(28, 0xFF000000, -2, 255 << 16), 0xFE000000u);
    // With a colour factor as well, a channel just under zero gives black; read as 255 it would
    // have come out as 254.
    EXPECT_EQ(draw(22, 0xFF000000, 255 << 16, -1), 0xFF000000u);
    // Above the range the channel holds at 255.
    EXPECT_EQ(draw(4, 0, 255 << 16, 256 << 16), 0xFFFFFFFFu);
}

TEST(TriangleFillers, ScanConversionWorkedValues)
{
    // Whole-pixel corners (0,0) (4,0) (0,4): spans 4, 3, 2, 1 from column 0.
    Target t(36, 6, 6, 0);
    RasterTexture tex{nullptr, 0, 0};
    RasterVertex c[3] = {Corner(0, 0, 0, 0, 0xFFFFFFFF), Corner(4 * kOne, 0, 0, 0, 0xFFFFFFFF),
                         Corner(0, 4 * kOne, 0, 0, 0xFFFFFFFF)};
    TriangleRasterTable[36](c, t.mem.data(), t.pitch, tex, kWhiteColour);
    // Left and top edges are inside, right and bottom ones are not: column 4 of row 0 stays empty,
    // and so does row 4. The target has two spare rows and columns to show it.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(t.Get(x, y) != 0, y < 4 && x < 4 - y) << x << "," << y;

    // Draws a triangle whose left side is the line x = 0 and writes one character per row, # where
    // column 0 was drawn. Column 0 is inside on any row that has a span, so the text shows which
    // rows were covered.
    auto rows = [&](int32_t y0, int32_t y1, int32_t y2, int32_t x1 = 6 * kOne) {
        Target d(36, 6, 6, 0);
        RasterVertex e[3] = {Corner(0, y0, 0, 0, 0xFFFFFFFF), Corner(x1, y1, 0, 0, 0xFFFFFFFF),
                             Corner(0, y2, 0, 0, 0xFFFFFFFF)};
        TriangleRasterTable[36](e, d.mem.data(), d.pitch, tex, kWhiteColour);
        std::string out;
        for (int y = 0; y < 6; ++y)
            out += d.Get(0, y) ? '#' : '.';
        return out;
    };
    // y 1.2, 1.5, 1.9: no row.
    EXPECT_EQ(rows(0x13333, 0x18000, 0x1E666), "......");
    // A top corner on a row starts there; one 1/65536 below starts on the next.
    EXPECT_EQ(rows(3 * kOne, 3 * kOne, 5 * kOne), "...##.");
    // The rows run from the top rounded up to just before the bottom rounded up: 3 to 5 gives rows
    // 3 and 4, and a top moved down by 1/65536 rounds up to 4 and leaves row 4 alone.
    EXPECT_EQ(rows(3 * kOne + 1, 3 * kOne + 1, 5 * kOne), "....#.");

    // The middle corner on the long edge: nothing drawn.
    Target m(36, 6, 6, 0);
    // (2, 1) is the middle of the line from (0, 0) to (4, 2), so the triangle has no area. Its
    // width at the middle corner is 0, which leaves nothing to divide a gradient by.
    RasterVertex line[3] = {Corner(0, 0, 0, 0, 0xFFFFFFFF), Corner(2 * kOne, kOne, 0, 0, 0xFFFFFFFF),
                            Corner(4 * kOne, 2 * kOne, 0, 0, 0xFFFFFFFF)};
    TriangleRasterTable[36](line, m.mem.data(), m.pitch, tex, kWhiteColour);
    EXPECT_EQ(m.mem, Target(36, 6, 6, 0).mem);
}

TEST(TriangleFillers, PitchIsRoundedDownToWholePixels)
{
    // A pitch of 33 bytes addresses 16-bit rows 32 bytes apart.
    std::vector<uint8_t> mem(33 * 4, 0);
    RasterTexture tex{nullptr, 0, 0};
    // One pixel wide and three rows high: only column 0 of rows 0, 1 and 2 is drawn, which makes
    // the row step easy to read off.
    RasterVertex c[3] = {Corner(0, 0, 0, 0, 0xFFFFFFFF), Corner(kOne, 0, 0, 0, 0xFFFFFFFF),
                         Corner(0, 3 * kOne, 0, 0, 0xFFFFFFFF)};
    TriangleRasterTable[68](c, mem.data(), 33, tex, kWhiteColour);
    uint16_t row2;
    // Row 2 at byte 64 means steps of 32. With the pitch used as it is, the row would start at
    // byte 66, which must still be 0.
    std::memcpy(&row2, &mem[64], 2);
    EXPECT_EQ(row2, 0xFFFF);
    EXPECT_EQ(mem[66], 0);

    // A negative pitch (rows going up) of -33 bytes steps 32-bit rows by -36: (pitch >> 2) x 4.
    std::vector<uint32_t> up(40, 0);
    // Row 0 lies near the end of the block and the rows go up from there: -33 >> 2 is -9, so rows
    // 1 and 2 land nine and eighteen words lower, at 27 and 18.
    uint8_t* base = reinterpret_cast<uint8_t*>(&up[36]);
    TriangleRasterTable[36](c, base, -33, tex, kWhiteColour);
    EXPECT_EQ(up[36], 0xFFFFFFFFu);
    EXPECT_EQ(up[27], 0xFFFFFFFFu);
    EXPECT_EQ(up[18], 0xFFFFFFFFu);
    EXPECT_EQ(std::count(up.begin(), up.end(), 0xFFFFFFFFu), 3);
}

TEST(TriangleFillers, SharedEdgeDrawsEachPixelOnce)
{
    // Triangles (A, B, C) and (B, A, D) on either side of A-B, drawn with alpha 128 so that a
    // pixel drawn twice shows.
    RasterTexture tex{nullptr, 0, 0};
    const uint32_t half = 0x80FFFFFF;
    // Corners off the pixel grid: A is near (1.14, 0.26) and B near (26.74, 23.94), so the common
    // edge crosses the rows at many different fractions of a pixel.
    RasterVertex A = Corner(0x12345, 0x04321, 0, 0, half), B = Corner(0x1ABCDE, 0x17F00F, 0, 0, half);
    RasterVertex C = Corner(0x1F0000, 0x010000, 0, 0, half), D = Corner(0x008000, 0x1E8000, 0, 0, half);
    // One triangle goes into each target, so an overlap is a pixel set in both.
    Target once(36, 32, 32, 0), both(36, 32, 32, 0);
    // The second triangle names the common edge from B to A; both directions have to give the same
    // columns.
    RasterVertex t1[3] = {A, B, C}, t2[3] = {B, A, D};
    TriangleRasterTable[36](t1, once.mem.data(), once.pitch, tex, kWhiteColour);
    TriangleRasterTable[36](t2, both.mem.data(), both.pitch, tex, kWhiteColour);
    int covered = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool a = once.Get(x, y) != 0, b = both.Get(x, y) != 0;
            EXPECT_FALSE(a && b) << x << "," << y;
            covered += a || b;
        }
    // The two areas come to about 738 pixels. The limit keeps the test from passing on empty
    // targets.
    EXPECT_GT(covered, 300);
}

TEST(TriangleFillers, EqualCornerColoursGiveThatColourEverywhere)
{
    // Whichever side the long edge is on, the span's first values are extrapolated exactly.
    RasterTexture tex{nullptr, 0, 0};
    // The long edge runs near x = 16.4, so the middle corner lies left of it at 1 and right of it
    // at 30.
    for (int32_t midX : {1 * kOne, 30 * kOne}) {
        Target t(4, 32, 32, 0);
        // Alpha 255 makes the write opaque, so the pixel must be the corner colour itself; a blend
        // could round it.
        const uint32_t colour = 0xFF4080C0;
        RasterVertex c[3] = {Corner(0x108000, 0x08000, 0, 0, colour),
                             Corner(midX, 0x103456, 0, 0, colour),
                             Corner(0x104CCC, 0x1F0000, 0, 0, colour)};
        TriangleRasterTable[4](c, t.mem.data(), t.pitch, tex, kWhiteColour);
        int n = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (uint32_t p = t.Get(x, y); p != 0) {
                    EXPECT_EQ(p, colour);
                    ++n;
                }
        EXPECT_GT(n, 100);
    }
}

TEST(TriangleFillers, CornerOrderDoesNotChangeTheDrawing)
{
    RasterTexture tex{nullptr, 0, 0};
    // Three different colours and alphas, so that every gradient is in play and a corner sorted
    // with the wrong values would show.
    RasterVertex p[3] = {Corner(0x23456, 0x11111, 0, 0, 0xFF102030),
                         Corner(0x1C0000, 0x0A0000, 0, 0, 0x80FFFFFF),
                         Corner(0x0B8000, 0x1D4000, 0, 0, 0xC0408000)};
    // As given, reversed and rotated; the first result is what the other two are held against.
    const int orders[3][3] = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}};
    std::vector<uint8_t> first;
    for (const auto& o : orders) {
        Target t(4, 32, 32, 0xFF000000);
        RasterVertex c[3] = {p[o[0]], p[o[1]], p[o[2]]};
        TriangleRasterTable[4](c, t.mem.data(), t.pitch, tex, kWhiteColour);
        if (first.empty())
            first = t.mem;
        else
            EXPECT_EQ(t.mem, first);
    }
}

TEST(TriangleFillers, FlatEdgeStaysInsideTheTriangle)
{
    // All three corners within 1/100 of a pixel of row 2, 650 pixels apart: the slopes do not
    // fit 16.16, and as computed the span of row 2 would cover columns 825 to 834, right of
    // every corner (the triangle spans columns 164 to 816).
    RasterTexture tex{nullptr, 0, 0};
    for (int entry : {4, 36, 68, 100}) {
        // Wider than the columns up to 834 that a wrong span would reach, so such a span would
        // stay in row 2 and be seen there, not run into the next row.
        Target t(entry, 900, 4, 0);
        // The heights are about 1.998, 2.0006 and 2.0084, so row 2 is the only one between them.
        // The columns are about 816.4, 163.2 and 240.2; the outer two rounded up give the limits
        // 164 and 817.
        RasterVertex c[3] = {Corner(53501612, 130946, 0, 0, 0xFFFFFFFF),
                             Corner(10696435, 131112, 0, 0, 0xFFFFFFFF),
                             Corner(15740119, 131622, 0, 0, 0xFFFFFFFF)};
        TriangleRasterTable[size_t(entry)](c, t.mem.data(), t.pitch, tex, kWhiteColour);
        for (int y = 0; y < t.h; ++y)
            for (int x = 0; x < t.w; ++x)
                if (t.Get(x, y) != 0) {
                    EXPECT_EQ(y, 2) << "entry " << entry;
                    EXPECT_GE(x, 164) << "entry " << entry;
                    EXPECT_LT(x, 817) << "entry " << entry;
                }
    }
}

// Every table entry against the reference, on random triangles, textures, colours and
// destinations.
class Random {
public:
    // The generator's own sequence is fixed by the standard, but the distribution's is up to the
    // library, so a failing round is sure to come back only with the same library.
    explicit Random(uint32_t seed) : mGen(seed) {}
    // Gives 0 to n - 1, so n must be at least 1: n = 0 would wrap to the whole range.
    uint32_t Next(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(mGen); }
    uint32_t Byte()
    {
        // Values at the ends of the range and on either side of the fillers' limits, used a third
        // of the time because chance alone would seldom hit them. Next(11) must match the length
        // of this list.
        static const uint32_t edges[] = {0, 1, 8, 9, 127, 128, 239, 240, 241, 254, 255};
        return Next(3) == 0 ? edges[Next(11)] : Next(256);
    }
    uint32_t Pixel() { return (Byte() << 24) | (Byte() << 16) | (Byte() << 8) | Byte(); }
    // A coordinate from 0 to pixels, both included. A quarter are whole, a quarter whole or
    // 1/65536 above, the rest anywhere; the close ones test which row or column an edge on the
    // grid belongs to. std::min keeps the largest value from going over, which could let a filler
    // write past the target.
    int32_t Fixed(int pixels)
    {
        int32_t whole = int32_t(Next(uint32_t(pixels) + 1)) * kOne;
        switch (Next(4)) {
        case 0: return whole;
        case 1: return std::min(whole + int32_t(Next(2)), pixels * kOne);
        default: return int32_t(Next(uint32_t(pixels) * kOne + 1));
        }
    }

private:
    std::mt19937 mGen;
};

// Every entry of one blend's table against the reference. Small textures are read far outside
// as well; wide ones only inside, with long spans (the eight-pixel spans take those) and every
// other triangle of one colour.
void EntriesMatchTheReference(RasterBlend blend, bool wide)
{
    SCOPED_TRACE(int(blend));
    SCOPED_TRACE(wide ? "wide textures" : "small textures");
    // The blend tables leave out Normal, so they are indexed from the blend after it; the
    // enumerators have to keep that order.
    const auto& table = blend == RasterBlend::Normal
                            ? TriangleRasterTable
                            : TriangleRasterBlendTables[size_t(int(blend) - 1)];
    // The seed is set anew on each call, so a run with the eight-pixel spans and one without see
    // the same triangles.
    Random rnd(20261221);
    // 37 is not a multiple of eight, so a full-width span also ends in a tail of fewer pixels.
    const int w = 37, h = 29;
    int drawn = 0;
    for (int entry = 0; entry < 128; ++entry) {
        for (int round = 0; round < (wide ? 24 : 60); ++round) {
            // Wide textures are 10 to 40 texels on a side, small ones 1 to 9. The lower limit of
            // 10 leaves room for the margin taken off the coordinates of the wide ones.
            const int tw = wide ? 10 + int(rnd.Next(31)) : 1 + int(rnd.Next(9));
            const int th = wide ? 10 + int(rnd.Next(31)) : 1 + int(rnd.Next(9));
            std::vector<uint32_t> texels(size_t(tw * th));
            for (auto& t : texels)
                t = rnd.Pixel();
            RasterTexture tex{texels.data(), tw, tw * th};
            RasterColor colour{int32_t(rnd.Byte()), int32_t(rnd.Byte()), int32_t(rnd.Byte()),
                               int32_t(rnd.Byte())};
            RasterVertex c[3];
            for (auto& v : c) {
                v = Corner(rnd.Fixed(w), rnd.Fixed(h), 0, 0, rnd.Pixel());
                if (wide) {
                    // From 1 up to just below tw - 1: the margin of one texel leaves room for the
                    // neighbour a bilinear read takes and for rounding along the span.
                    v.u = kOne + int32_t(rnd.Next(uint32_t(tw - 2) * kOne));
                    v.v = kOne + int32_t(rnd.Next(uint32_t(th - 2) * kOne));
                } else {
                    // From -1 up to just below tw + 1, so spans can cross both sides of the
                    // texture.
                    v.u = int32_t(rnd.Next(uint32_t(tw + 2) * kOne)) - kOne;
                    v.v = int32_t(rnd.Next(uint32_t(th + 2) * kOne)) - kOne;
                }
            }
            // The comma makes this one statement under the if. Only alpha and red are levelled;
            // green and blue keep their gradients.
            if (round % 7 == 0) // equal corner colours: values must come out exact
                c[1].a = c[2].a = c[0].a, c[1].r = c[2].r = c[0].r;
            if (wide && round % 2 == 0)
                for (auto& v : c)
                    v.a = c[0].a, v.r = c[0].r, v.g = c[0].g, v.b = c[0].b;
            // Kept to check that the filler leaves the caller's corners as they were, since the
            // reference is then given the same ones.
            const RasterVertex before[3] = {c[0], c[1], c[2]};

            Target got(entry, w, h, 0), want(entry, w, h, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint32_t p = rnd.Pixel();
                    got.Set(x, y, p);
                    want.Set(x, y, p);
                }
            // For the count only: a round in which nothing changes is allowed, as the triangle may
            // be empty or its alpha too low.
            const std::vector<uint8_t> original = got.mem;
            table[size_t(entry)](c, got.mem.data(), got.pitch, tex, colour);
            rasterref::ReferenceFill(entry, c, want.mem.data(), want.pitch, tex, colour, blend);
            ASSERT_EQ(got.mem, want.mem) << "entry " << entry << " round " << round;
            ASSERT_EQ(std::memcmp(before, c, sizeof c), 0) << "corners written, entry " << entry;
            drawn += got.mem != original;
        }
    }
    // Untextured entries without vertex colours draw nothing; most others draw something.
    EXPECT_GT(drawn, 100 * (wide ? 16 : 40));
}

// Rectangles one to seventeen pixels wide (no whole step of eight, one, two, and every tail)
// drawn by every entry, as two triangles, against the reference: texels fetched across every
// edge of the texture (both ways along the span), one texel per pixel inside it, and a tall
// span that reads the rows below the last; vertex colours change along the spans. A texture of
// any alpha, and one marked opaque (whose spans inside it take the opaque fillers' spans). With
// the eight-pixel spans and without.
TEST(TriangleFillers, SpansOfEveryWidthMatchTheReference)
{
    const bool simd = RasterSimdEnabled();
    Random rnd(20261227);
    const int tw = 20, th = 6;
    std::vector<uint32_t> texels(size_t(tw * th)), opaqueTexels(size_t(tw * th));
    for (auto& t : texels)
        t = rnd.Pixel();
    // The opaque mark on a texture is a promise about its texels, so each gets alpha 255.
    for (auto& t : opaqueTexels)
        t = rnd.Pixel() | 0xFF000000u;
    const RasterTexture textures[] = {{texels.data(), tw, tw * th},
                                      {opaqueTexels.data(), tw, tw * th, true}};
    struct Placement {
        const char* what;
        int32_t u0, u1, v0, v1; // texel coordinates at the left and right, top and bottom
        bool perPixel;          // u advances one texel a pixel from u0
    };
    // In texels: u -1.5 to 21.5 with v -0.5 to 6.5; u 21 to -1 with v 6 to -1; u from 1.5 with v
    // fixed at 2.5; u 1 to 4 with v 5 to 8, where row 5 is the last.
    const Placement placements[] = {
        {"across every edge", -3 * kOne / 2, tw * kOne + 3 * kOne / 2, -kOne / 2, th * kOne + kOne / 2, false},
        {"across every edge, leftwards", tw * kOne + kOne, -kOne, th * kOne, -kOne, false},
        {"one texel a pixel", 3 * kOne / 2, 0, 2 * kOne + kOne / 2, 2 * kOne + kOne / 2, true},
        {"below the last row", kOne, 4 * kOne, (th - 1) * kOne, (th + 2) * kOne, false},
    };
    for (const bool on : {true, false})
    for (const RasterTexture& tex : textures) {
        SCOPED_TRACE(on ? "SIMD spans" : "scalar spans");
        SCOPED_TRACE(tex.opaque ? "opaque texture" : "texture of any alpha");
        SetRasterSimdEnabled(on);
        for (const RasterBlend blend : {RasterBlend::Normal, RasterBlend::Additive,
                                        RasterBlend::Add, RasterBlend::Replace}) {
            const auto& table = blend == RasterBlend::Normal
                                    ? TriangleRasterTable
                                    : TriangleRasterBlendTables[size_t(int(blend) - 1)];
            for (int entry = 0; entry < 128; ++entry)
                for (int width = 1; width <= 17; ++width)
                    for (const Placement& p : placements) {
                        const RasterColor colour{int32_t(rnd.Byte()), int32_t(rnd.Byte()),
                                                 int32_t(rnd.Byte()), int32_t(rnd.Byte())};
                        // Columns 3 to 2 + width and rows 1 to 3. At width 17 the last column is
                        // 19 of 24, so pixels remain on every side to show a write outside the
                        // rectangle.
                        const int32_t x0 = 3 * kOne, x1 = (3 + width) * kOne, y0 = kOne,
                                      y1 = 4 * kOne;
                        // At width 17 the last pixel reads u = 17.5, which with its neighbour is
                        // still inside the 20 columns, so this placement stays within the texture
                        // at every width.
                        const int32_t u1 = p.perPixel ? p.u0 + width * kOne : p.u1;
                        const RasterVertex quad[4] = {
                            Corner(x0, y0, p.u0, p.v0, rnd.Pixel()), Corner(x1, y0, u1, p.v0, rnd.Pixel()),
                            Corner(x0, y1, p.u0, p.v1, rnd.Pixel()), Corner(x1, y1, u1, p.v1, rnd.Pixel())};
                        Target got(entry, 24, 5, 0), want(entry, 24, 5, 0);
                        for (int y = 0; y < 5; ++y)
                            for (int x = 0; x < 24; ++x) {
                                const uint32_t px = rnd.Pixel();
                                got.Set(x, y, px);
                                want.Set(x, y, px);
                            }
                        // The diagonal cuts each row in a different place: at width 17 the first
                        // triangle has spans of 17, 12 and 6 pixels and the second takes the other
                        // 5 and 11, so one width tries several lengths.
                        for (const auto& corners : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{1, 3, 2}}) {
                            const RasterVertex c[3] = {quad[corners[0]], quad[corners[1]], quad[corners[2]]};
                            table[size_t(entry)](c, got.mem.data(), got.pitch, tex, colour);
                            rasterref::ReferenceFill(entry, c, want.mem.data(), want.pitch, tex, colour, blend);
                        }
                        ASSERT_EQ(got.mem, want.mem) << "entry " << entry << " blend " << int(blend)
                                                     << " width " << width << ", " << p.what;
                    }
        }
    }
    SetRasterSimdEnabled(simd);
}

// The normal table and the fillers of the additive, unweighted additive and replacing blends,
// with the eight-pixel spans (where the processor has them) and without.
TEST(TriangleFillers, EveryEntryMatchesTheReference)
{
    const bool simd = RasterSimdEnabled();
    // Sixteen runs in all: two span settings, four blends and two kinds of texture.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "SIMD spans" : "scalar spans");
        SetRasterSimdEnabled(on);
        for (const RasterBlend blend : {RasterBlend::Normal, RasterBlend::Additive,
                                        RasterBlend::Add, RasterBlend::Replace})
            for (const bool wide : {false, true})
                EntriesMatchTheReference(blend, wide);
    }
    SetRasterSimdEnabled(simd);
}

} // namespace
