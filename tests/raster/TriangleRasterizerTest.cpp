/*
 * Draws triangle strips into small in-memory targets and checks the resulting pixels. The first
 * tests use hand-made strips on a zeroed target, where a non-zero pixel means that something was
 * drawn, and cover clipping, unusable corners, strip order, per-call options and texture state.
 * The last two draw larger scenes over a prepared background and compare them with stored
 * checksums and, for normal blending, with a reference model. Those two also switch a global
 * setting for the wide spans, so they save it first and put it back at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "raster/RasterScenes.h"
#include "graphics/ImageRasterizer.h"
#include "support/PixelCompare.h"
#include "support/RasterReference.h"

using namespace Vrim;

namespace {

constexpr RasterPixelFormat kFormats[] = {RasterPixelFormat::ARGB8888, RasterPixelFormat::RGB888,
                                          RasterPixelFormat::RGB565, RasterPixelFormat::RGB555};

// Both 16-bit formats take two bytes; RGB888 is stored in four like ARGB8888, so its pitch is also
// width * 4.
int Bytes(RasterPixelFormat f)
{
    return f == RasterPixelFormat::RGB565 || f == RasterPixelFormat::RGB555 ? 2 : 4;
}

// A zero-filled pixel buffer with no padding between rows. A freshly built Target of the same
// format and size therefore doubles as the expected image when nothing should be drawn.
struct Target {
    RasterPixelFormat format;
    int w, h, pitch;
    // Has to stay declared after pitch: members are initialised in declaration order, and the
    // buffer size is computed from pitch.
    std::vector<uint8_t> mem;
    Target(RasterPixelFormat f, int width, int height)
        : format(f), w(width), h(height), pitch(width * Bytes(f)), mem(size_t(pitch) * height)
    {
    }
    uint32_t Get(int x, int y) const
    {
        // Starts at zero because the two-byte formats overwrite just half of it; the other half
        // would otherwise hold garbage and spoil both the comparisons and the test for non-zero.
        uint32_t v = 0;
        std::memcpy(&v, &mem[size_t(y) * pitch + size_t(x) * Bytes(format)], size_t(Bytes(format)));
        return v;
    }
    void Draw(const std::vector<TexVertex>& strip, MemoryImage* texture, const Rect& clip,
              Color colour = Color::White, bool bilinear = false, bool vertexColors = true,
              DrawMode mode = DrawMode::Normal)
    {
        RasterizeTriangleStrip(strip.data(), int(strip.size()), texture, colour, mode, clip,
                               mem.data(), pitch, format, bilinear, vertexColors);
    }
};

std::unique_ptr<MemoryImage> SolidTexture(int w, int h, uint32_t texel)
{
    auto image = std::make_unique<MemoryImage>(nullptr);
    image->Create(w, h);
    std::fill_n(image->GetPixels(), w * h, texel);
    // The texels were written through the raw pointer, so the image has to be told before state
    // derived from its pixels can be brought up to date.
    image->MarkPixelsChanged();
    return image;
}

// Corners as a transformed blit makes them: (x0, y0) to (x1, y1), u and v over the texture.
std::vector<TexVertex> Quad(float x0, float y0, float x1, float y1, uint32_t colour = 0xFFFFFFFF)
{
    // Strip order: top left, top right, bottom left, bottom right. The triangles (0, 1, 2) and (1,
    // 2, 3) then share the diagonal and cover the rectangle; listing the corners around the
    // outline would not.
    return {{x0, y0, 0, 0, colour}, {x1, y0, 1, 0, colour}, {x0, y1, 0, 1, colour},
            {x1, y1, 1, 1, colour}};
}

TEST(TriangleRasterizer, ClipRectangleIsFilledToItsLastRowAndColumn)
{
    // Rect takes x, y, width and height, so the columns drawn are 3 to 12 and the rows 2 to 9. The
    // quad reaches far past the 20 by 16 target on each side, which leaves the clip as the sole
    // limit on what is filled.
    const Rect clip(3, 2, 10, 8);
    for (RasterPixelFormat f : kFormats) {
        Target t(f, 20, 16);
        t.Draw(Quad(-100, -50, 300, 200), nullptr, clip);
        for (int y = 0; y < t.h; ++y)
            for (int x = 0; x < t.w; ++x) {
                bool inside = x >= 3 && x < 13 && y >= 2 && y < 10;
                EXPECT_EQ(t.Get(x, y) != 0, inside) << int(f) << " at " << x << "," << y;
            }
    }
}

TEST(TriangleRasterizer, CornersThatAreNotFiniteDrawNothingOutside)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Rect clip(4, 4, 12, 12);
    auto texture = SolidTexture(4, 4, 0xFFFFFFFF);
    for (RasterPixelFormat f : kFormats)
        for (float bad : {nan, inf, -inf, 3e38f, -3e38f}) {
            Target t(f, 20, 20);
            // Strip of five corners: triangle (2, 3, 4) is sound and is still drawn.
            std::vector<TexVertex> strip = {{bad, 5, 0, 0, 0xFFFFFFFF},
                                            {10, bad, 1, 0, 0xFFFFFFFF},
                                            {6, 6, bad, 1, 0xFFFFFFFF},
                                            {14, 6, 1, bad, 0xFFFFFFFF},
                                            {6, 14, 0, 1, 0xFFFFFFFF}};
            // The bad values sit in x of corner 0, y of corner 1, u of corner 2 and v of corner 3.
            // The last triangle thus has good positions but bad texture coordinates, and the
            // second, untextured draw does not depend on those.
            t.Draw(strip, texture.get(), clip);
            t.Draw(strip, nullptr, clip);
            int inside = 0;
            for (int y = 0; y < t.h; ++y)
                for (int x = 0; x < t.w; ++x)
                    if (t.Get(x, y) != 0) {
                        ASSERT_TRUE(x >= 4 && x < 16 && y >= 4 && y < 16) << x << "," << y;
                        ++inside;
                    }
            // The good triangle has legs of 8 pixels, an area of 32, and lies within the clip. A
            // threshold of 20 leaves room for edge rules while still failing if the whole strip is
            // dropped.
            EXPECT_GT(inside, 20);
        }
}

TEST(TriangleRasterizer, StripOfFiveCornersDrawsThreeTriangles)
{
    // Half-transparent corners make overdraw visible: a pixel blended twice ends up brighter than
    // one blended once, so a repeated triangle or a doubly drawn shared edge would show up in the
    // comparison.
    std::vector<TexVertex> v = {{1, 1, 0, 0, 0x80FFFFFF}, {9, 2, 0, 0, 0x80FFFFFF},
                                {2, 9, 0, 0, 0x80FFFFFF}, {15, 10, 0, 0, 0x80FFFFFF},
                                {6, 17, 0, 0, 0x80FFFFFF}};
    const Rect clip(0, 0, 20, 20);
    Target strip(RasterPixelFormat::RGB888, 20, 20), single(RasterPixelFormat::RGB888, 20, 20);
    strip.Draw(v, nullptr, clip);
    // Corners n, n + 1 and n + 2 form triangle n. The middle one is given as 1, 3, 2 so that it
    // turns the same way round as its neighbours.
    for (auto tri : {std::vector<TexVertex>{v[0], v[1], v[2]}, {v[1], v[3], v[2]},
                     {v[2], v[3], v[4]}})
        single.Draw(tri, nullptr, clip);
    EXPECT_EQ(strip.mem, single.mem);
    // Guards against the comparison above passing because both targets stayed empty.
    EXPECT_NE(strip.mem, Target(RasterPixelFormat::RGB888, 20, 20).mem);
}

TEST(TriangleRasterizer, OptionsSettledPerCall)
{
    const Rect clip(0, 0, 8, 8);
    auto white = SolidTexture(4, 4, 0xFFFFFFFF);
    auto draw = [&](MemoryImage* tex, Color colour, bool bilinear, bool vertexColors,
                    DrawMode mode = DrawMode::Normal, uint32_t corner = 0xFFFFFFFF) {
        Target t(RasterPixelFormat::ARGB8888, 8, 8);
        // The half-pixel shift puts pixel x at u = (x + 0.5) / 8. Pixel (7, 7) therefore samples
        // at 7.5 / 8 of the texture, which is 3.75 of its 4 rows, near enough to the end for the
        // bilinear case below.
        t.Draw(Quad(-0.5f, -0.5f, 7.5f, 7.5f, corner), tex, clip, colour, bilinear, vertexColors,
               mode);
        return t;
    };
    // Alpha 254 counts as modulated, 255 does not.
    EXPECT_EQ(draw(white.get(), Color(255, 255, 255, 254), false, false).Get(2, 2), 0xFFFEFEFEu);
    // White leaves the texel untouched. In the case above a single step down in alpha is enough to
    // bring red, green and blue to 0xFE, although their own factors are still 255.
    EXPECT_EQ(draw(white.get(), Color::White, false, false).Get(2, 2), 0xFFFFFFFFu);
    // Bilinear over an opaque texture goes through texture alpha: below the last row the lower
    // taps read nothing, so the pixel is blended rather than written opaque.
    EXPECT_LT(draw(white.get(), Color::White, true, false).Get(7, 7) >> 24, 0xFFu);
    // Bilinear without a texture changes nothing.
    EXPECT_EQ(draw(nullptr, Color::White, true, true, DrawMode::Normal, 0x80402010).mem,
              draw(nullptr, Color::White, false, true, DrawMode::Normal, 0x80402010).mem);
    // Vertex colours only when asked for.
    EXPECT_EQ(draw(white.get(), Color::White, false, false, DrawMode::Normal, 0xFF000000).Get(3, 3),
              0xFFFFFFFFu);
    EXPECT_EQ(draw(white.get(), Color::White, false, true, DrawMode::Normal, 0xFF000000).Get(3, 3),
              0xFF000000u);
    // Additive drawing adds the modulated colour weighted by its alpha (factors 127, 199, 99,
    // 49; colour 198, 98, 48; sa 126) and keeps the destination's alpha.
    EXPECT_EQ(draw(white.get(), Color(200, 100, 50, 128), false, true, DrawMode::Additive)
                  .Get(2, 2),
              0x00613017u);
    // The value above can be retraced by multiplying and shifting right by 8: 255 * 200 gives the
    // factor 199, 255 * 199 gives colour 198, and 198 * 126 gives 97, or 0x61. Green and blue end
    // at 48 (0x30) and 23 (0x17). The top byte stays 0 because the target started at 0. The
    // comparison here makes sure that the draw mode is not ignored.
    EXPECT_NE(draw(white.get(), Color(200, 100, 50, 128), false, true, DrawMode::Additive).mem,
              draw(white.get(), Color(200, 100, 50, 128), false, true, DrawMode::Normal).mem);
}

TEST(TriangleRasterizer, FewerThanThreeCornersStillUpdateTheAlphaFlags)
{
    auto texture = SolidTexture(2, 2, 0xFFFFFFFF);
    texture->UpdateAlphaFlags();
    ASSERT_FALSE(texture->mHasTranslucency);
    // Writes behind the image's back after its flags were settled as opaque, so the flag can turn
    // true only if the draw call refreshes it. Two corners make no triangle, which separates that
    // refresh from the drawing itself.
    texture->GetPixels()[1] = 0x80FFFFFF;
    texture->MarkPixelsChanged();
    Target t(RasterPixelFormat::ARGB8888, 4, 4);
    std::vector<TexVertex> two = {{0, 0, 0, 0, 0}, {4, 4, 1, 1, 0}};
    t.Draw(two, texture.get(), Rect(0, 0, 4, 4));
    EXPECT_TRUE(texture->mHasTranslucency);
    EXPECT_EQ(t.mem, Target(RasterPixelFormat::ARGB8888, 4, 4).mem);
}

// Claims a size of 8 by 8 but hands out no pixel storage, so a check of the dimensions alone would
// not reveal that there is nothing to sample.
class NoPixelsImage : public MemoryImage {
public:
    NoPixelsImage() : MemoryImage(nullptr) { mWidth = mHeight = 8; }
    uint32_t* GetPixels() override { return nullptr; }
};

TEST(TriangleRasterizer, TextureWithoutPixelsIsNotSampled)
{
    NoPixelsImage texture;
    Target t(RasterPixelFormat::ARGB8888, 8, 8);
    t.Draw(Quad(0, 0, 8, 8), &texture, Rect(0, 0, 8, 8));
    EXPECT_EQ(t.mem, Target(RasterPixelFormat::ARGB8888, 8, 8).mem);
}

// The scene drawn by the reference models of the strip driver and the fillers.
void DrawSceneThroughTheReference(const rasterscenes::Scene& s, MemoryImage& texture, uint8_t* target, int pitch)
{
    const uint32_t* texels = texture.GetPixels();
    // The reference is told about transparency instead of reading the image's flags: one texel
    // with alpha below 255 is enough. The texels are read even for an untextured scene, so the
    // image passed in must have pixels.
    bool alpha = false;
    for (int k = 0; k < texture.mWidth * texture.mHeight; ++k)
        alpha = alpha || (texels[k] >> 24) != 255;
    const rasterref::ReferenceTexture reference{texels, texture.mWidth, texture.mHeight, alpha};
    // RasterColor takes alpha first, unlike Color, whose constructor takes it last.
    const RasterColor colour{s.colour.mAlpha, s.colour.mRed, s.colour.mGreen, s.colour.mBlue};
    const RasterClip clip{0, 0, s.width, s.height};
    for (const auto& strip : s.strips)
        rasterref::ReferenceStrip(strip.data(), int(strip.size()), s.textured ? &reference : nullptr, colour, clip,
                                  target, pitch, s.format, s.bilinear, s.vertexColors);
}

TEST(TriangleRasterizer, GoldenScenes)
{
    using namespace rasterscenes;
    auto sprite = MakeSpriteTexture(true);
    auto opaque = MakeSpriteTexture(false);
    // Indexed by position in AllScenes, so both lists must have the same length and order. A
    // deliberate change to the drawing needs new numbers here and a reference model that agrees
    // with them.
    const uint64_t golden[] = {4292889373424832045ull, 67452126160398543ull,
                               11764968357050363613ull, 5703532841658994938ull};
    const std::vector<Scene> scenes = AllScenes();
    const bool simd = RasterSimdEnabled();
    for (size_t i = 0; i < scenes.size(); ++i) {
        const Scene& s = scenes[i];
        MemoryImage* texture = i == 0 ? opaque.get() : sprite.get();
        const int pitch = s.width * BytesPerPixel(s);
        std::vector<uint8_t> background(size_t(pitch) * s.height);
        FillBackground(s, background.data(), pitch);
        // The reference and each pass start from the same background, because blending makes the
        // result depend on what was there before.
        std::vector<uint8_t> reference = background;
        DrawSceneThroughTheReference(s, *texture, reference.data(), pitch);
        // With and without the eight-pixel spans (where the processor has them): the checksum
        // notices any change, the reference says whether the change is right.
        for (bool on : {true, false}) {
            SetRasterSimdEnabled(on);
            std::vector<uint8_t> target = background;
            DrawScene(s, texture, target.data(), pitch);
            EXPECT_EQ(Checksum(target.data(), target.size()), golden[i]) << s.name << (on ? "" : ", plain spans");
            EXPECT_TRUE(SamePixels(target.data(), reference.data(), s.width, s.height, pitch, BytesPerPixel(s)))
                << s.name << (on ? "" : ", plain spans");
        }
    }
    // The switch outlives this test, so the saved value is put back. The checks in the loop are
    // EXPECT rather than ASSERT, which lets a failing run still get here.
    SetRasterSimdEnabled(simd);
}

// Particles as the game draws them: small turned quads (sub-pixel to a few pixels), some
// collapsed to a line or a point, some across each side of the clip rectangle and some wholly
// outside it, plus strips longer than a quad whose corners straddle the clip.
std::vector<std::vector<TexVertex>> SmallTriangleStrips()
{
    // The fixed seed makes the strips repeatable. Each call advances the generator, so adding,
    // removing or moving one changes the later strips and with them the stored checksums.
    rasterscenes::Lcg rnd{11u};
    std::vector<std::vector<TexVertex>> strips;
    // The same rectangle as the clip of the test below, Rect(4, 3, 40, 30), written as edges: 4 +
    // 40 = 44 and 3 + 30 = 33. Change both together, or the strips no longer straddle the edges.
    const float clipLeft = 4, clipTop = 3, clipRight = 44, clipBottom = 33;
    for (int n = 0; n < 400; ++n) {
        // Centres over a band two pixels wider than the clip rectangle's reach on each side.
        const float cx = clipLeft - 6 + rnd.Unit() * (clipRight - clipLeft + 12);
        const float cy = clipTop - 6 + rnd.Unit() * (clipBottom - clipTop + 12);
        const float sizes[] = {0.0f, 0.05f, 0.3f, 0.5f, 1.0f, 1.7f, 3.0f, 6.0f};
        // This is half the side length, so quads range from a point to 12 pixels across. Sizes
        // repeat every 8 quads and squashing every 5, so within 40 quads each size also appears
        // flat.
        const float size = sizes[n % 8];
        const float angle = rnd.Unit() * 6.2831853f;
        const float c = std::cos(angle) * size, s = std::sin(angle) * size;
        // Every fifth quad is squashed flat: zero area, corners in a row.
        const float squash = n % 5 == 4 ? 0.0f : 1.0f;
        // Alpha runs from 40 to 255, which keeps each quad with some area from being blended away
        // to nothing.
        const uint32_t colour = (uint32_t(40 + rnd.Next() % 216) << 24) | (rnd.Next() & 0xFFFFFF);
        const float corners[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, 1, 1, 1}};
        std::vector<TexVertex> strip;
        for (const auto& k : corners)
            strip.push_back({cx + c * k[0] - s * k[1] * squash, cy + s * k[0] + c * k[1] * squash,
                             k[2], k[3], colour});
        strips.push_back(strip);
    }
    // Longer strips, zigzagging across the clip rectangle's sides and corners.
    for (int n = 0; n < 12; ++n) {
        std::vector<TexVertex> strip;
        // Strips start at x 1 or 24 and y 1 or 27. Nine steps of 2.6 add 23.4, which crosses the
        // left edge at 4 or the right edge at 44, and the 7-pixel zigzag crosses the top at 3 or
        // the bottom at 33.
        const float x0 = n % 2 ? clipLeft - 3 : clipRight - 20, y0 = n % 3 ? clipTop - 2 : clipBottom - 6;
        // Ten corners give eight triangles. The colour subtracts at most 0x3F from each of the low
        // three bytes, so no borrow reaches the alpha, which stays 0xC0.
        for (int i = 0; i < 10; ++i)
            strip.push_back({x0 + float(i) * 2.6f + rnd.Unit(), y0 + float(i % 2) * 7.0f + rnd.Unit() * 2,
                             float(i) / 9.0f, float(i % 2), 0xC0FFFFFFu - (rnd.Next() & 0x3F3F3F)});
        strips.push_back(strip);
    }
    return strips;
}

// Small, clipped and degenerate triangles in every blend, format and sampling: the normal
// blend against the reference model of the driver and fillers, every case against its
// checksum.
TEST(TriangleRasterizer, SmallClippedAndDegenerateTriangles)
{
    auto sprite = rasterscenes::MakeSpriteTexture(true);
    const auto strips = SmallTriangleStrips();
    const Rect clip(4, 3, 40, 30);
    struct Case {
        RasterPixelFormat format;
        bool textured, bilinear, vertexColors;
        Color colour;
        DrawMode mode;
        uint64_t checksum;
    };
    const Case cases[] = {
        {RasterPixelFormat::ARGB8888, true, true, false, Color(255, 200, 120, 180), DrawMode::Additive, 17303506719433758027ull},
        {RasterPixelFormat::ARGB8888, true, false, false, Color(90, 255, 160, 200), DrawMode::Additive, 10954611983007657648ull},
        {RasterPixelFormat::RGB888, true, true, true, Color::White, DrawMode::Additive, 13227415228505647502ull},
        {RasterPixelFormat::RGB565, true, false, true, Color(255, 128, 64, 255), DrawMode::Additive, 11057157431876041799ull},
        {RasterPixelFormat::ARGB8888, true, true, false, Color(255, 200, 120, 180), DrawMode::Normal, 16657765441602312423ull},
        {RasterPixelFormat::ARGB8888, true, false, true, Color::White, DrawMode::Normal, 14512381882226525146ull},
        {RasterPixelFormat::RGB888, true, false, false, Color::White, DrawMode::Normal, 17816057086661321086ull},
        {RasterPixelFormat::RGB565, false, false, true, Color::White, DrawMode::Normal, 9774984615133250978ull},
        {RasterPixelFormat::RGB555, true, true, true, Color(200, 255, 255, 128), DrawMode::Normal, 3161939070772919419ull},
    };
    const bool simd = RasterSimdEnabled();
    for (const Case& k : cases) {
        // At 48 by 36 the scene is larger than the clip, leaving 4 columns at each side and 3 rows
        // above and below. A pixel spilled there alters the background and so the checksum.
        rasterscenes::Scene s{"", 48, 36, k.format, k.textured, k.bilinear, k.vertexColors, k.colour, strips};
        const std::string name = std::to_string(&k - cases);
        const int pitch = s.width * rasterscenes::BytesPerPixel(s);
        std::vector<uint8_t> background(size_t(pitch) * s.height);
        rasterscenes::FillBackground(s, background.data(), pitch);
        std::vector<uint8_t> reference = background;
        // The reference is drawn for normal blending only; the additive cases rest on their
        // checksums.
        if (k.mode == DrawMode::Normal) {
            const uint32_t* texels = sprite->GetPixels();
            const rasterref::ReferenceTexture texture{texels, sprite->mWidth, sprite->mHeight, true};
            const RasterColor colour{k.colour.mAlpha, k.colour.mRed, k.colour.mGreen, k.colour.mBlue};
            for (const auto& strip : strips)
                rasterref::ReferenceStrip(strip.data(), int(strip.size()), k.textured ? &texture : nullptr,
                                          colour, RasterClip{clip.mX, clip.mY, clip.mWidth, clip.mHeight},
                                          reference.data(), pitch, k.format, k.bilinear, k.vertexColors);
        }
        for (bool on : {true, false}) {
            SetRasterSimdEnabled(on);
            std::vector<uint8_t> target = background;
            for (const auto& strip : strips)
                RasterizeTriangleStrip(strip.data(), int(strip.size()), k.textured ? sprite.get() : nullptr,
                                       k.colour, k.mode, clip, target.data(), pitch, k.format, k.bilinear,
                                       k.vertexColors);
            // A checksum says nothing about what was drawn, so this confirms separately that the
            // strips left a mark on the background.
            EXPECT_NE(target, background) << name;
            EXPECT_EQ(rasterscenes::Checksum(target.data(), target.size()), k.checksum)
                << name << (on ? "" : ", plain spans");
            if (k.mode == DrawMode::Normal) {
                EXPECT_TRUE(SamePixels(target.data(), reference.data(), s.width, s.height, pitch,
                                       rasterscenes::BytesPerPixel(s)))
                    << name << (on ? "" : ", plain spans");
            }
        }
    }
    SetRasterSimdEnabled(simd);
}

} // namespace
