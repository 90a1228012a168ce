/*
 * Draws blits with MemoryImage and compares the resulting pixels, bit for bit, with slow reference
 * functions from ref, with pictures built by hand or with fixed values. The randomized tests load
 * the same pixels into a MemoryImage and a ref::Img, run Blt on one and the reference on the
 * other, then read the image back. PixelRows holds the row loop level as state shared by the
 * tests, so a test that sets a level switches SIMD on again at its end. Generators have fixed
 * seeds, so a failing trial can be repeated.
 */
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "MemoryImageReference.h"
#include "support/Images.h"
#include "support/PixelCompare.h"
#include "graphics/MemoryImage.h"
#include "graphics/PixelRows.h"

using namespace Vrim;

namespace {

void Fill(MemoryImage& image, int w, int h, uint32_t value)
{
    // The casts come before the multiplication, so the count is computed in size_t and not in int.
    std::vector<uint32_t> px(size_t(w) * size_t(h), value);
    image.SetPixels(px.data(), w, h, true);
}

} // namespace

TEST(MemoryImageBlitTest, BlitsMatchReference)
{
    // Each width of the row loops and the plain ones against the same reference.
    for (int level : {2, 1, 0}) {
        SCOPED_TRACE(level == 2 ? "eight-pixel rows" : level == 1 ? "four-pixel rows" : "plain rows");
        PixelRows::SetSimdLevel(level);
        // Seeding inside the level loop gives each level the same sequence of draws, so a failure
        // at one level only points to its row loop.
        std::mt19937 rng(21);
        std::uniform_int_distribution<int> coin(0, 1), third(0, 2);
        // The choice of opaque sources has its own generator, so its draws do not shift the
        // sequence of images, rectangles and colours taken from rng.
        std::mt19937 opaqueRng(22);
        std::uniform_int_distribution<int> opaqueSource(0, 3);
        for (int trial = 0; trial < 800; ++trial) {
            const int sw = 37, sh = 19, dw = 29, dh = 23;
            ref::Img srcPx = ref::RandomImage(rng, sw, sh);
            if (opaqueSource(opaqueRng) == 0) // every row a copy onto an opaque destination
                for (uint32_t& p : srcPx.px)
                    p |= 0xFF000000;
            ref::Img dstPx = ref::RandomImage(rng, dw, dh);
            if (third(rng) == 0) // an opaque destination takes the run-length path
                for (uint32_t& p : dstPx.px)
                    p |= 0xFF000000;
            MemoryImage src(nullptr), dst(nullptr);
            ref::Load(src, srcPx);
            ref::Load(dst, dstPx);
            bool palette = third(rng) == 0;
            // The top two bits become an alpha of 0, 85, 170 or 255, and two bits of each channel
            // become 0, 63, 126 or 189, so at most 256 values exist and no channel carries into
            // the next. For example 0xC0000010 gives alpha 3 * 85 and blue 1 * 0x3F, which is
            // 0xFF00003F.
            if (palette) {
                // Few colours, so that the palette form exists.
                for (uint32_t& p : srcPx.px)
                    p = ((p >> 30) * 85) << 24 | ((p >> 4) & 0x030303) * 0x3F;
                // The image still holds the pixels from before the reduction, so it is loaded
                // again; otherwise it would differ from srcPx, which the reference reads.
                ref::Load(src, srcPx);
                ASSERT_TRUE(src.ConvertToPalette());
            }
            Rect sr = ref::RandomRectIn(rng, sw, sh);
            // The source is wider than the target, 37 against 29, so the size is cut to the
            // target. This keeps the upper bounds dw - width and dh - height at zero or more, as
            // the distributions below require, and the blit lies wholly inside.
            sr.mWidth = std::min(sr.mWidth, dw);
            sr.mHeight = std::min(sr.mHeight, dh);
            int x = std::uniform_int_distribution<int>(0, dw - sr.mWidth)(rng);
            int y = std::uniform_int_distribution<int>(0, dh - sr.mHeight)(rng);
            Color col = ref::RandomColor(rng);
            bool additive = coin(rng);
            // The flags are read before Blt because the reference needs the state the blit starts
            // from, not the one it leaves.
            bool destOpaque = !dst.mHasTransparency && !dst.mHasTranslucency;
            bool srcTranslucent = src.mHasTranslucency;
            // Taken after the palette step, so the runs describe the pixels that are really drawn.
            std::vector<uint8_t> runs = ref::AlphaRuns(srcPx);

            dst.Blt(&src, x, y, sr, col, additive ? DrawMode::Additive : DrawMode::Normal);
            if (additive)
                ref::AdditiveBlt(dstPx, srcPx, srcTranslucent, x, y, sr, col);
            else
                ref::NormalBlt(dstPx, destOpaque, srcPx,
                               [&](int px, int py) { return runs[size_t(py) * sw + size_t(px)]; }, x,
                               y, sr, col);
            ASSERT_EQ(ref::Read(dst).px, dstPx.px) << "trial " << trial << " additive " << additive;
            // The word just after the last pixel, index 29 * 23 = 667, must still hold the
            // sentinel, which shows that no row wrote past the end.
            ASSERT_EQ(dst.GetPixels()[dw * dh], MemoryImage::kSentinel);
            // Drawing must leave the source in the form it had, palette or plain words.
            ASSERT_EQ(src.IsPaletteForm(), palette);
        }
    }
    // The loop ends with level 0, so without this the tests that run later in the process would
    // use the plain rows.
    PixelRows::SetSimdEnabled(true);
}

TEST(MemoryImageBlitTest, BlendWordsBlendsAsTheNormalBlitOfThoseWords)
{
    // Every width around the row loops' groups (a masked group of one to seven, whole groups of
    // eight and four), straight from a pitch wider than the rectangle.
    for (int level : {2, 1, 0}) {
        PixelRows::SetSimdLevel(level);
        std::mt19937 rng(31);
        for (int w = 1; w <= 19; ++w)
            for (int trial = 0; trial < 24; ++trial) {
                SCOPED_TRACE(::testing::Message() << "level " << level << ", width " << w << ", trial " << trial);
                // The pitch counts pixels, and the five extra ones in each row are random too, so
                // stepping by the width instead of the pitch would blend wrong pixels and show up
                // in the comparison.
                const int h = 3, pitch = w + 5, dw = 31, dh = 6;
                ref::Img words = ref::RandomImage(rng, pitch, h);
                ref::Img dstPx = ref::RandomImage(rng, dw, dh);
                // Opaque targets come every third trial and white every fourth, so the 24 trials
                // hold all four combinations; trials 0 and 12 have both.
                if (trial % 3 == 0)
                    for (uint32_t& p : dstPx.px)
                        p |= 0xFF000000;
                const Color col = trial % 4 == 0 ? Color::White : ref::RandomColor(rng);
                const int x = std::uniform_int_distribution<int>(0, dw - w)(rng);
                MemoryImage straight(nullptr), blitted(nullptr), src(nullptr);
                ref::Load(straight, dstPx);
                ref::Load(blitted, dstPx);
                ref::Load(src, words);
                // The same words go in twice: here as a bare pointer with a pitch, below as an
                // image with a source rectangle of w by h. No reference is needed, as the two
                // results only have to agree.
                straight.BlendWords(x, 2, words.px.data(), size_t(pitch), w, h, col);
                blitted.Blt(&src, x, 2, Rect(0, 0, w, h), col, DrawMode::Normal);
                ASSERT_EQ(ref::Read(straight).px, ref::Read(blitted).px);
            }
    }
    PixelRows::SetSimdEnabled(true);
}

TEST(MemoryImageBlitTest, NormalBlitCases)
{
    MemoryImage src(nullptr);
    uint32_t red = 0x80FF0000;
    src.SetPixels(&red, 1, 1, true);

    MemoryImage opaque(nullptr);
    Fill(opaque, 1, 1, 0xFF000000);
    opaque.Blt(&src, 0, 0, Rect(0, 0, 1, 1), Color::White, DrawMode::Normal);
    // Red 255 at alpha 128 is expected as 127 (255 * 128 / 256, cut down), not the 128 that a
    // division by 255 would give. The target stays opaque.
    EXPECT_EQ(PixelAt(opaque, 0, 0), 0xFF7F0000u);

    MemoryImage clear(nullptr);
    clear.Create(1, 1);
    clear.Blt(&src, 0, 0, Rect(0, 0, 1, 1), Color::White, DrawMode::Normal);
    // Onto a clear pixel the alpha of the source is kept, and the expected red is 254, one below
    // the source's 255. This rounding is part of the result being checked.
    EXPECT_EQ(PixelAt(clear, 0, 0), 0x80FE0000u);

    // A tint of alpha 0 changes nothing but the change count.
    Fill(opaque, 1, 1, 0xFF123456);
    uint32_t count = opaque.mChangeCount;
    opaque.Blt(&src, 0, 0, Rect(0, 0, 1, 1), Color(255, 0, 0, 0), DrawMode::Normal);
    EXPECT_EQ(PixelAt(opaque, 0, 0), 0xFF123456u);
    EXPECT_EQ(opaque.mChangeCount, count + 1);

    // A plain image is no source.
    Image plain;
    // The expected count is still the one left by the blit before, so this call must return
    // without marking a change.
    opaque.Blt(&plain, 0, 0, Rect(0, 0, 1, 1), Color::White, DrawMode::Normal);
    EXPECT_EQ(opaque.mChangeCount, count + 1);
}

TEST(MemoryImageBlitTest, AdditiveBlitSaturatesAndKeepsAlpha)
{
    MemoryImage src(nullptr);
    Fill(src, 1, 1, 0xFF808080);
    MemoryImage dst(nullptr);
    Fill(dst, 1, 1, 0xFFC0C0C0);
    dst.Blt(&src, 0, 0, Rect(0, 0, 1, 1), Color::White, DrawMode::Additive);
    // 0xC0 + 0x80 is 320, which must stop at 255 and not wrap round to 0x40.
    EXPECT_EQ(PixelAt(dst, 0, 0), 0xFFFFFFFFu);
    Fill(dst, 1, 1, 0x00101010);
    dst.Blt(&src, 0, 0, Rect(0, 0, 1, 1), Color::White, DrawMode::Additive);
    // Each channel is 0x10 + 0x80 = 0x90, and the alpha stays 0 although the source is opaque.
    EXPECT_EQ(PixelAt(dst, 0, 0), 0x00909090u);
}

TEST(MemoryImageBlitTest, AdditiveBlitFollowsTheSourceAsItChanges)
{
    // The weighted source kept for translucent additive blits is built anew after each change.
    for (int level : {2, 1, 0}) {
        SCOPED_TRACE(level);
        PixelRows::SetSimdLevel(level);
        std::mt19937 rng(24);
        MemoryImage src(nullptr), dst(nullptr);
        ref::Img srcPx = ref::RandomImage(rng, 19, 7);
        ref::Img dstPx = ref::RandomImage(rng, 23, 9);
        ref::Load(src, srcPx);
        ref::Load(dst, dstPx);
        // The steps share src and srcPx by reference and must change both alike, or the reference
        // would draw other pixels than the image.
        const std::function<void()> changes[] = {
            [&] { ref::Load(src, srcPx = ref::RandomImage(rng, 19, 7)); },
            [&] { // written in place, then marked
                // Every third of the 133 pixels is replaced in both copies. The index is at most
                // 132, so the subtraction never reaches the alpha byte, which stays 0x80 and keeps
                // the source translucent; index 3 gives 0x80FFFFFC.
                for (int i = 0; i < 19 * 7; i += 3)
                    src.GetPixels()[i] = srcPx.px[size_t(i)] = 0x80FFFFFFu - uint32_t(i);
                src.MarkPixelsChanged();
            },
            [&] {
                // The pixels stay as they are, so srcPx is not touched and the next round must
                // draw the same source without its caches.
                src.FreeSoftwareCaches();
                src.SetChangesOften(true);
            },
            [&] { // a new size
                ref::Load(src, srcPx = ref::RandomImage(rng, 11, 5));
            },
        };
        // Each round draws first and then applies its change, so the first round covers the source
        // as loaded. The target is not reset, and its sums build up over the rounds in both
        // copies.
        for (const auto& change : changes) {
            // Both rectangles fit a source of 11 by 5; the second ends exactly at its right and
            // bottom edges.
            for (const Rect& sr : {Rect(0, 0, 11, 5), Rect(1, 2, 10, 3)}) {
                // The reference below is told outright that the source is translucent, so the
                // image's flag has to agree.
                ASSERT_TRUE(src.mHasTranslucency);
                dst.Blt(&src, 3, 1, sr, Color::White, DrawMode::Additive);
                ref::AdditiveBlt(dstPx, srcPx, true, 3, 1, sr, Color::White);
                ASSERT_EQ(ref::Read(dst).px, dstPx.px);
            }
            change();
        }
    }
    PixelRows::SetSimdEnabled(true);
}

TEST(MemoryImageBlitTest, LongOpaqueRunsAreCopiedWhole)
{
    std::vector<uint32_t> px(300);
    // Each pixel carries its own index, so a part that is shifted, repeated or left out shows in
    // the comparison.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0xFF000000 | uint32_t(i);
    MemoryImage src(nullptr);
    src.SetPixels(px.data(), 300, 1, true);
    MemoryImage dst(nullptr);
    Fill(dst, 300, 1, 0xFF000000);
    dst.Blt(&src, 0, 0, Rect(0, 0, 300, 1), Color::White, DrawMode::Normal);
    EXPECT_EQ(std::vector<uint32_t>(dst.GetPixels(), dst.GetPixels() + 300), px);
}

// Opaque copies of whole rows on both sides (one block), of rows inside wider images and of every
// width around the vector widths, at each vector width, each move exactly the source rectangle.
TEST(MemoryImageBlitTest, OpaqueCopiesOfWholeRowsAndPartRows)
{
    // Sizes of both images, the rectangle taken from the source, and the target position of its
    // top left corner.
    struct Case {
        int srcW, srcH, dstW, dstH;
        Rect from;
        int x, y;
    };
    std::vector<Case> cases = {{40, 30, 40, 30, Rect(0, 0, 40, 30), 0, 0},  // the whole image as a block
                               {40, 30, 40, 50, Rect(0, 0, 40, 30), 0, 7},  // whole rows lower down
                               {40, 30, 40, 30, Rect(0, 4, 40, 20), 0, 9},  // a band of whole rows
                               {40, 30, 40, 30, Rect(1, 0, 39, 30), 0, 0},  // one column short
                               {40, 30, 41, 30, Rect(0, 0, 40, 30), 1, 0}}; // a wider target
    // The start columns on both sides vary with the width. Width 19 reads from column 1 and writes
    // at column 133 % 5 = 3, inside the 24 and 30 columns. Target rows 0 and 4 stay free to show
    // stray writes.
    for (int w = 1; w <= 19; ++w)
        cases.push_back({24, 3, 30, 5, Rect(w % 3, 0, w, 3), (w * 7) % 5, 1});
    for (int level = 0; level <= 2; ++level) {
        PixelRows::SetSimdLevel(level);
        for (const Case& c : cases) {
            const std::vector<uint32_t> px = NoisyPixels(c.srcW, c.srcH, true, 11);
            MemoryImage src(nullptr);
            src.SetPixels(px.data(), c.srcW, c.srcH, true);
            MemoryImage dst(nullptr);
            Fill(dst, c.dstW, c.dstH, 0xFF102030);
            // The expected picture starts as the filled target and only the rectangle is replaced,
            // so a pixel changed outside it fails as well.
            std::vector<uint32_t> want(dst.GetPixels(), dst.GetPixels() + size_t(c.dstW) * c.dstH);
            for (int j = 0; j < c.from.mHeight; ++j)
                for (int i = 0; i < c.from.mWidth; ++i)
                    want[size_t(c.y + j) * c.dstW + size_t(c.x + i)] =
                        px[size_t(c.from.mY + j) * c.srcW + size_t(c.from.mX + i)];
            dst.Blt(&src, c.x, c.y, c.from, Color::White, DrawMode::Normal);
            EXPECT_EQ(std::vector<uint32_t>(dst.GetPixels(), dst.GetPixels() + want.size()), want)
                << "level " << level << ": " << c.from.mWidth << " x " << c.from.mHeight << " onto " << c.dstW
                << " x " << c.dstH;
        }
    }
    PixelRows::SetSimdEnabled(true);
}

TEST(MemoryImageBlitTest, SourceRectanglesOutsideAreCut)
{
    // Negative origins and rectangles past either image read and write nothing outside.
    struct Case {
        int x, y;
        Rect src;
    } cases[] = {
        {0, 0, {-3, -2, 6, 5}},   {2, 2, {5, 5, 20, 20}}, {-4, 1, {0, 0, 8, 8}},
        {6, 6, {0, 0, 8, 8}},     {0, 0, {9, 0, 3, 3}},   {1, 1, {-20, -20, 3, 3}},
    };
    std::mt19937 rng(22);
    for (const Case& c : cases)
        for (DrawMode mode : {DrawMode::Normal, DrawMode::Additive}) {
            ref::Img srcPx = ref::RandomImage(rng, 8, 8);
            MemoryImage src(nullptr), dst(nullptr);
            ref::Load(src, srcPx);
            Fill(dst, 8, 8, 0xFF000000);
            dst.Blt(&src, c.x, c.y, c.src, Color::White, mode);
            // The expected picture: the part of the rectangle that exists, at its place.
            ref::Img expected(8, 8);
            std::fill(expected.px.begin(), expected.px.end(), 0xFF000000);
            Rect s = c.src.Intersection(Rect(0, 0, 8, 8));
            // Cutting the source on the left or top moves the target by the same amount. With
            // source (-3, -2, 6, 5) at (0, 0), s is (0, 0, 3, 3) and it lands at (3, 2).
            int x = c.x + s.mX - c.src.mX, y = c.y + s.mY - c.src.mY;
            Rect d = Rect(x, y, s.mWidth, s.mHeight).Intersection(Rect(0, 0, 8, 8));
            // Source rectangles that miss the image, such as the one at column 9, leave the
            // expected picture as filled.
            if (d.mWidth > 0 && d.mHeight > 0) {
                // What the target cuts off is taken from the source too. For the blit at (-4, 1),
                // d is (0, 1, 4, 7), so the cut starts at source column 4 and row 0.
                Rect cut(s.mX + d.mX - x, s.mY + d.mY - y, d.mWidth, d.mHeight);
                if (mode == DrawMode::Normal) {
                    std::vector<uint8_t> runs = ref::AlphaRuns(srcPx);
                    ref::NormalBlt(expected, true, srcPx,
                                   [&](int px, int py) { return runs[size_t(py) * 8 + size_t(px)]; },
                                   d.mX, d.mY, cut, Color::White);
                } else {
                    ref::AdditiveBlt(expected, srcPx, src.mHasTranslucency, d.mX, d.mY, cut,
                                     Color::White);
                }
            }
            EXPECT_EQ(ref::Read(dst).px, expected.px);
            EXPECT_EQ(dst.GetPixels()[64], MemoryImage::kSentinel);
        }
}

TEST(MemoryImageBlitTest, GoldenScene)
{
    // Each width of the row loops and the plain ones.
    for (int level : {2, 1, 0}) {
        SCOPED_TRACE(level == 2 ? "eight-pixel rows" : level == 1 ? "four-pixel rows" : "plain rows");
        PixelRows::SetSimdLevel(level);
        std::mt19937 rng(23);
        MemoryImage screen(nullptr);
        Fill(screen, 80, 60, 0xFF204060);
        MemoryImage layer(nullptr);
        ref::Load(layer, ref::RandomImage(rng, 80, 60));
        MemoryImage sprite(nullptr);
        ref::Load(sprite, ref::RandomImage(rng, 24, 16));
        const Color colors[] = {Color::White, Color(128, 128, 128, 200), Color(255, 64, 0, 180),
                                Color(255, 255, 255, 90)};
        // Each blit drawn by the image and by the reference, which takes the alpha flags as the
        // blit finds them.
        ref::Img screenWant = ref::Read(screen), layerWant = ref::Read(layer);
        const ref::Img spritePx = ref::Read(sprite);
        // Makes one blit twice, on the image and on its expected picture, so both advance together
        // from call to call. The flags are read before Blt, and the runs come from the srcPx
        // passed in, as the source may be the sprite or the layer.
        auto blit = [](MemoryImage& dst, ref::Img& want, MemoryImage& src, const ref::Img& srcPx, int x, int y,
                       Rect sr, Color c, DrawMode mode) {
            const bool destOpaque = !dst.mHasTransparency && !dst.mHasTranslucency;
            const bool srcTranslucent = src.mHasTranslucency;
            const std::vector<uint8_t> runs = ref::AlphaRuns(srcPx);
            dst.Blt(&src, x, y, sr, c, mode);
            if (mode == DrawMode::Additive)
                ref::AdditiveBlt(want, srcPx, srcTranslucent, x, y, sr, c);
            else
                ref::NormalBlt(want, destOpaque, srcPx,
                               [&](int px, int py) { return runs[size_t(py) * size_t(srcPx.w) + size_t(px)]; }, x, y,
                               sr, c);
        };
        // The first eight blits go to the screen, the other eight to the layer. Blit 5, for
        // example, lands at (9, 35) from Rect(0, 2, 19, 13) with the second colour. Positions stay
        // below 56 and 44, so the 19 by 13 piece always fits into 80 by 60.
        for (int i = 0; i < 16; ++i)
            blit(i < 8 ? screen : layer, i < 8 ? screenWant : layerWant, sprite, spritePx, (i * 13) % 56, (i * 7) % 44,
                 Rect(i % 5, i % 3, 19, 13), colors[i % 4], DrawMode(i % 3 == 2));
        // The layer goes onto the screen only after its own blits. The reference reads layerWant
        // and not the drawn layer, so an error in the layer cannot slip into the expected screen.
        blit(screen, screenWant, layer, layerWant, 10, 10, Rect(0, 0, 60, 40), Color(200, 100, 50, 128),
             DrawMode::Normal);
        // The checksum notices any change; the reference says whether the change is right.
        EXPECT_EQ(ref::Checksum(ref::Read(screen)), 3888076284532737140ull);
        EXPECT_TRUE(SamePixels(ref::Read(layer).px, layerWant.px, layerWant.w)) << "the layer";
        EXPECT_TRUE(SamePixels(ref::Read(screen).px, screenWant.px, screenWant.w)) << "the screen";
    }
    PixelRows::SetSimdEnabled(true);
}
