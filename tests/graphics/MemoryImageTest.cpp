/*
 * Exercises how MemoryImage stores a picture, which can live as 32-bit pixels in mBits, as a
 * palette, as a premultiplied display copy, or in textures reached through an ImageRegistry. The
 * tests load pixels, move them between these forms by converting, discarding or freeing, and then
 * check through GetPixels and the members which form is left and what it still holds. Run-length
 * tables and mChangeCount are checked as values that follow the pixels. The last two tests turn to
 * the Image base class, with its cell grid and the drawing calls that end in FillRect.
 */
#include <vector>

#include <gtest/gtest.h>

#include "FakeImageRegistry.h"
#include "MemoryImageReference.h"
#include "graphics/ImageAnimation.h"
#include "graphics/MemoryImage.h"

using namespace Vrim;

TEST(MemoryImageTest, CreateMakesPixelsLazilyWithSentinel)
{
    MemoryImage image(nullptr);
    image.Create(10, 10);
    // Create leaves mBits null until GetPixels is called. With no pixels to look at, both alpha
    // flags report true.
    EXPECT_EQ(image.mBits, nullptr);
    EXPECT_TRUE(image.mHasTransparency);
    EXPECT_TRUE(image.mHasTranslucency);
    uint32_t* p = image.GetPixels();
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0u);
    // The buffer holds one word more than the picture, so a 10 by 10 image has its sentinel at
    // index 100. A write past the last pixel would change that word, which is why many tests end
    // by checking it.
    EXPECT_EQ(p[100], MemoryImage::kSentinel);

    // An image that was never given a size still returns a buffer, whose first word is already the
    // sentinel because there are no pixels before it.
    MemoryImage empty(nullptr);
    ASSERT_NE(empty.GetPixels(), nullptr);
    EXPECT_EQ(empty.GetPixels()[0], MemoryImage::kSentinel);
}

TEST(MemoryImageTest, RegistersWithItsApplicationAndLeavesOnDestruction)
{
    FakeImageRegistry app;
    {
        // The inner scope makes the destructor run before the checks below, which need the image
        // to have left the registry.
        MemoryImage image(&app);
        EXPECT_EQ(app.live.count(&image), 1u);
        image.Free3DTextures();
        EXPECT_EQ(app.texturesDropped, 1);
    }
    EXPECT_TRUE(app.live.empty());
    EXPECT_EQ(app.unregistered, 1);

    // The default constructor takes its registry from this global. The old value is put back after
    // the image is gone, so that no later test is left with a pointer to the local app.
    ImageRegistry* saved = gImageRegistry;
    gImageRegistry = &app;
    {
        MemoryImage image;
        EXPECT_EQ(image.mApp, &app);
        EXPECT_EQ(app.live.count(&image), 1u);
    }
    gImageRegistry = saved;
    EXPECT_TRUE(app.live.empty());
}

TEST(MemoryImageTest, PaletteConversionKeepsPicture)
{
    std::vector<uint32_t> px(32 * 16);
    // 7919 is odd, so its multiples modulo 256 pass through every value once in 256 steps, and the
    // 512 pixels use each grey twice. For i = 1 the remainder is 239, giving 0x80EFEFEF.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0x80000000u | uint32_t((i * 7919) % 256) * 0x010101u; // 256 distinct colours
    MemoryImage image(nullptr);
    image.SetPixels(px.data(), 32, 16, true);
    ASSERT_TRUE(image.ConvertToPalette());
    EXPECT_TRUE(image.IsPaletteForm());
    EXPECT_EQ(image.mBits, nullptr);
    EXPECT_TRUE(image.mWantPalette);
    // Colours enter the table in order of first appearance.
    EXPECT_EQ(image.mColorTable[0], px[0]);
    EXPECT_EQ(image.mColorTable[1], px[1]);

    // Asking for pixels expands the palette into mBits and ends palette form, so a caller that
    // wants to keep the palette must not call GetPixels.
    uint32_t* back = image.GetPixels();
    EXPECT_FALSE(image.IsPaletteForm());
    EXPECT_EQ(std::vector<uint32_t>(back, back + px.size()), px);
    EXPECT_EQ(back[px.size()], MemoryImage::kSentinel);

    // The grey replaced here (5 * 7919 % 256 = 171) still occurs at index 261, so the new colour
    // is added to the 256 instead of taking the place of one. The conversion must then fail, clear
    // mWantPalette and leave the pixels as they were.
    px[5] = 0x12345678; // a 257th colour
    image.SetPixels(px.data(), 32, 16, true);
    EXPECT_FALSE(image.ConvertToPalette());
    EXPECT_FALSE(image.mWantPalette);
    ASSERT_NE(image.mBits, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(image.mBits, image.mBits + px.size()), px);
}

TEST(MemoryImageTest, PaletteAlphaFlagsComeFromColoursInUse)
{
    // Two opaque colours only: the unused table entries must not report transparency.
    std::vector<uint32_t> px = {0xFF102030, 0xFF405060, 0xFF102030, 0xFF405060};
    MemoryImage image(nullptr);
    image.SetPixels(px.data(), 2, 2, true);
    ASSERT_TRUE(image.ConvertToPalette());
    image.MarkPixelsChanged();
    image.UpdateAlphaFlags();
    EXPECT_FALSE(image.mHasTransparency);
    EXPECT_FALSE(image.mHasTranslucency);
}

TEST(MemoryImageTest, AlphaRunLengths)
{
    // An entry counts the pixels from its own position to the end of its run. Runs are formed by
    // three classes: alpha 0, alpha 255 and anything between. That is why alphas 1 and 254 in the
    // second case share a run of 2.
    struct Case {
        std::vector<uint32_t> alphas;
        std::vector<uint8_t> runs;
    } cases[] = {
        {{0, 0, 255, 255, 255, 128}, {2, 1, 3, 2, 1, 1}},
        {{1, 254, 0, 255}, {2, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> px;
        for (uint32_t a : c.alphas)
            px.push_back(a << 24 | 0x123456);
        MemoryImage image(nullptr);
        image.SetPixels(px.data(), int(px.size()), 1, true);
        uint8_t* runs = image.GetAlphaRunLengths();
        EXPECT_EQ(std::vector<uint8_t>(runs, runs + px.size()), c.runs);
    }

    // Runs stop at row ends and are capped at 255; the same from palette form.
    std::vector<uint32_t> px(300 * 2, 0xFFFFFFFF);
    MemoryImage image(nullptr);
    image.SetPixels(px.data(), 300, 2, true);
    // Both calls must return the same array, since the two pointers bound one range. The values
    // are copied out because the image is converted before they are compared.
    std::vector<uint8_t> plain(image.GetAlphaRunLengths(), image.GetAlphaRunLengths() + 600);
    // Column 45 has 300 - 45 = 255 pixels left in its row and column 46 has 254, so the cap shows
    // in columns 0 to 45. Column 299 gives 1 in the first row too, though the next row goes on
    // with the same alpha.
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(plain[size_t(row) * 300], 255);
        EXPECT_EQ(plain[size_t(row) * 300 + 45], 255);
        EXPECT_EQ(plain[size_t(row) * 300 + 46], 254);
        EXPECT_EQ(plain[size_t(row) * 300 + 299], 1);
    }
    ASSERT_TRUE(image.ConvertToPalette());
    uint8_t* fromPalette = image.GetAlphaRunLengths();
    EXPECT_EQ(std::vector<uint8_t>(fromPalette, fromPalette + 600), plain);
    EXPECT_TRUE(image.IsPaletteForm());
}

TEST(MemoryImageTest, AdditiveRunLengthsClassifyBlackFromDisplayData)
{
    // After premultiplying, the pixels are black, black, not black, not black, black. The fourth
    // counts as not black because of its blue of 1, which full alpha keeps: (1 * 256) >> 8 = 1.
    std::vector<uint32_t> px = {0xFF000000, 0x00FFFFFF, 0x01FFFFFF, 0xFF000001, 0x80000000};
    MemoryImage image(nullptr);
    image.SetPixels(px.data(), 5, 1, true);
    uint8_t* runs = image.GetAdditiveRunLengths(nullptr);
    // Alpha 0 premultiplies white to black; alpha 1 leaves (255 * 2) >> 8 = 1.
    EXPECT_EQ(std::vector<uint8_t>(runs, runs + 5), (std::vector<uint8_t>{2, 1, 2, 1, 1}));
}

TEST(MemoryImageTest, DisplayDataPremultipliesAndUndoes)
{
    FakeImageRegistry app;
    MemoryImage image(&app);
    std::vector<uint32_t> px = {0xFFFFFFFF, 0x80FF8040, 0x00FFFFFF, 0xFF000000};
    image.SetPixels(px.data(), 4, 1, true);
    uint32_t* d = image.GetDisplayPremultipliedData(&app.display);
    EXPECT_EQ(d[0], 0xFFFFFFFFu);
    // A channel is scaled by alpha + 1 and shifted down by 8. With alpha 128 the factor is 129, so
    // 255, 128 and 64 become 128, 64 and 32.
    EXPECT_EQ(d[1], 0x80000000u | ((255 * 129) >> 8) << 16 | ((128 * 129) >> 8) << 8 |
                        ((64 * 129) >> 8));
    EXPECT_EQ(d[2], 0u);

    // Discarding keeps the display copy; GetPixels undoes it.
    image.DiscardPixels();
    EXPECT_EQ(image.mBits, nullptr);
    ASSERT_NE(image.mDisplayData, nullptr);
    // Undoing the premultiplication is exact only where no bits were lost. Opaque pixels are
    // therefore compared whole, the half-transparent one by its alpha alone, and the one with
    // alpha 0 not at all, since its colour is gone.
    uint32_t* back = image.GetPixels();
    EXPECT_EQ(back[0], 0xFFFFFFFFu);
    EXPECT_EQ(back[3], 0xFF000000u);
    EXPECT_EQ(back[4], MemoryImage::kSentinel);
    EXPECT_EQ(back[1] >> 24, 0x80u);

    // A 16-bit display keeps the display pixel in the low word.
    NativeDisplay rgb565;
    rgb565.mBitCount = 16;
    rgb565.mRedMask = 0xF800;
    rgb565.mGreenMask = 0x07E0;
    rgb565.mBlueMask = 0x001F;
    rgb565.mRedBits = 5;
    rgb565.mGreenBits = 6;
    rgb565.mBlueBits = 5;
    rgb565.mRedShift = 11;
    rgb565.mGreenShift = 5;
    rgb565.mBlueShift = 0;
    MemoryImage small(nullptr);
    uint32_t white = 0xFFFFFFFF;
    small.SetPixels(&white, 1, 1, true);
    EXPECT_EQ(small.GetDisplayPremultipliedData(&rgb565)[0], 0xFF00FFFFu);
}

TEST(MemoryImageTest, DiscardInPaletteFormWithTexturesKeepsAPicture)
{
    // The display copy of a palette image covers its 256 table entries, not its pixels: the
    // palette must stay when it is the only picture in memory.
    FakeImageRegistry app;
    MemoryImage image(&app);
    std::vector<uint32_t> px(64 * 64, 0xFF336699);
    px[7] = 0x80FF0000;
    image.SetPixels(px.data(), 64, 64, true);
    ASSERT_TRUE(image.ConvertToPalette());
    image.mTextureGrid = reinterpret_cast<TextureGrid*>(&app); // any non-null grid
    image.DiscardPixels();
    uint32_t* back = image.GetPixels();
    // The grid has to stay set through DiscardPixels and GetPixels. It is cleared before the image
    // is destroyed because it points at app, which is no TextureGrid.
    image.mTextureGrid = nullptr;
    EXPECT_EQ(std::vector<uint32_t>(back, back + px.size()), px);
}

TEST(MemoryImageTest, DiscardPixelsByDisplayMode)
{
    FakeImageRegistry app;
    std::vector<uint32_t> px(16, 0xC0804020);

    // In 3D mode the pixels go only when textures hold the picture.
    app.is3D = true;
    MemoryImage image(&app);
    image.SetPixels(px.data(), 4, 4, true);
    // With no textures to fall back on, the call only records the wish in mWantDiscard and keeps
    // the pixels.
    image.DiscardPixels();
    EXPECT_TRUE(image.mWantDiscard);
    EXPECT_NE(image.mBits, nullptr);
    image.mTextureGrid = reinterpret_cast<TextureGrid*>(&app);
    image.DiscardPixels();
    EXPECT_EQ(image.mBits, nullptr);
    EXPECT_EQ(image.mDisplayData, nullptr);
    // Without a copy back from the textures the picture comes back empty.
    uint32_t* back = image.GetPixels();
    // GetPixels asks the registry once for the texture contents. That request brings nothing back
    // here, so the buffer is zeroed and still gets its sentinel at index 16.
    EXPECT_EQ(app.textureCopies, 1);
    EXPECT_EQ(back[0], 0u);
    EXPECT_EQ(back[16], MemoryImage::kSentinel);
    image.mTextureGrid = nullptr;

    // Without 3D the display copy keeps the picture, and freeing the software caches brings
    // the bits back first.
    app.is3D = false;
    image.SetPixels(px.data(), 4, 4, true);
    image.DiscardPixels();
    EXPECT_EQ(image.mBits, nullptr);
    // At this point the display copy is the only picture in memory. Freeing it before rebuilding
    // mBits would lose the image.
    image.FreeSoftwareCaches();
    ASSERT_NE(image.mBits, nullptr);
    EXPECT_EQ(image.mDisplayData, nullptr);
    EXPECT_EQ(image.mBits[0] >> 24, 0xC0u);
    EXPECT_EQ(image.mBits[16], MemoryImage::kSentinel);
}

TEST(MemoryImageTest, AlphaFlags)
{
    MemoryImage image(nullptr);
    // mHasTransparency stands for pixels of alpha 0 and mHasTranslucency for alphas between 0 and
    // 255, so 0xFF and 0x80 set only the second.
    std::vector<uint32_t> px = {0xFF000000, 0x80000000};
    image.SetPixels(px.data(), 2, 1, true);
    EXPECT_FALSE(image.mHasTransparency);
    EXPECT_TRUE(image.mHasTranslucency);

    // Forced flags outlast new pixels, a fill and UpdateAlphaFlags, even though the pixels loaded
    // next have alphas 0 and 0x80.
    image.ForceAlphaFlags(false, false);
    px = {0x00000000, 0x80000000};
    image.SetPixels(px.data(), 2, 1, true);
    image.FillRect(Rect(0, 0, 2, 1), Color(1, 2, 3, 100), DrawMode::Normal);
    image.UpdateAlphaFlags();
    EXPECT_FALSE(image.mHasTransparency);
    EXPECT_FALSE(image.mHasTranslucency);
}

TEST(MemoryImageTest, SetPixelsWithOwnBufferDoesNothing)
{
    MemoryImage image(nullptr);
    image.Create(4, 4);
    uint32_t* own = image.GetPixels();
    uint32_t before = image.mChangeCount;
    // The source is the image's own buffer, so there is nothing to copy, and the change count must
    // not move.
    image.SetPixels(own, 4, 4, true);
    EXPECT_EQ(image.mChangeCount, before);

    std::vector<uint32_t> other(6, 0xFF00FF00);
    image.SetPixels(other.data(), 3, 2, false);
    EXPECT_EQ(image.mChangeCount, before + 1);
    EXPECT_EQ(image.mWidth, 3);
    EXPECT_EQ(image.GetPixels()[6], MemoryImage::kSentinel);
}

TEST(MemoryImageTest, CreateAfterPaletteDoesNotExpandTheOldPalette)
{
    std::vector<uint32_t> px(4, 0xFF112233);
    MemoryImage image(nullptr);
    image.SetPixels(px.data(), 2, 2, true);
    ASSERT_TRUE(image.ConvertToPalette());
    // Create has to drop the palette as well as the pixels. An old palette left behind would be
    // expanded to 4096 pixels from only 4 indices.
    image.Create(64, 64);
    uint32_t* p = image.GetPixels();
    for (int i = 0; i < 64 * 64; ++i)
        ASSERT_EQ(p[i], 0u);
    EXPECT_EQ(p[64 * 64], MemoryImage::kSentinel);
}

TEST(MemoryImageTest, MarkPixelsChangedDropsCaches)
{
    MemoryImage image(nullptr);
    std::vector<uint32_t> px(16, 0xFF808080);
    image.SetPixels(px.data(), 4, 4, true);
    // The three caches are filled first, so that the null checks below show them being dropped and
    // not merely never built.
    image.GetDisplayPremultipliedData(nullptr);
    image.GetAlphaRunLengths();
    image.GetAdditiveRunLengths(nullptr);
    uint32_t count = image.mChangeCount;
    image.MarkPixelsChanged();
    EXPECT_EQ(image.mChangeCount, count + 1);
    EXPECT_TRUE(image.mPixelsDirty);
    EXPECT_EQ(image.mDisplayData, nullptr);
    EXPECT_EQ(image.mAlphaRuns, nullptr);
    EXPECT_EQ(image.mAdditiveRuns, nullptr);

    image.GetAlphaRunLengths();
    image.GetDisplayPremultipliedData(nullptr);
    // FreeDisplayCaches drops the display copy but keeps the alpha runs. FreeSoftwareCaches drops
    // the runs too, and leaves mBits alone.
    image.FreeDisplayCaches();
    EXPECT_EQ(image.mDisplayData, nullptr);
    EXPECT_NE(image.mAlphaRuns, nullptr);
    image.FreeSoftwareCaches();
    EXPECT_EQ(image.mAlphaRuns, nullptr);
    EXPECT_NE(image.mBits, nullptr);
}

TEST(MemoryImageTest, ReapplyStorageOptionsRepeatsPaletteAndDiscard)
{
    FakeImageRegistry app;
    MemoryImage image(&app);
    std::vector<uint32_t> px(16, 0xFF808080);
    image.SetPixels(px.data(), 4, 4, true);
    ASSERT_TRUE(image.ConvertToPalette());
    // Expanding the palette does not cancel the earlier request for one, so ReapplyStorageOptions
    // converts the image again.
    image.GetPixels();
    EXPECT_FALSE(image.IsPaletteForm());
    image.ReapplyStorageOptions();
    EXPECT_TRUE(image.IsPaletteForm());
}

TEST(ImageTest, CellGridAndCopy)
{
    MemoryImage image(nullptr);
    image.Create(256, 128);
    image.mRows = 2;
    image.mCols = 4;
    // Cells are numbered along the rows: with 4 columns, cell 5 is row 1, column 1. Each cell
    // measures 256 / 4 by 128 / 2 pixels.
    EXPECT_EQ(image.GetCellRect(5), Rect(64, 64, 64, 64));
    EXPECT_EQ(image.GetCellWidth(), 64);

    image.mAnimation = new ImageAnimation();
    image.mAnimation->mFrameDelay = 7;
    image.mCellCount = 8;
    MemoryImage copy(nullptr);
    copy.CopyGridFrom(image);
    EXPECT_EQ(copy.mRows, 2);
    EXPECT_EQ(copy.mCols, 4);
    EXPECT_EQ(copy.mCellCount, 8);
    ASSERT_NE(copy.mAnimation, nullptr);
    // The copy gets an animation object of its own with the same values. Copying from an image
    // that has none removes it again.
    EXPECT_NE(copy.mAnimation, image.mAnimation);
    EXPECT_EQ(copy.mAnimation->mFrameDelay, 7);
    copy.CopyGridFrom(MemoryImage(nullptr));
    EXPECT_EQ(copy.mAnimation, nullptr);
}

TEST(ImageTest, PlainImageDrawsNothingAndDrawRectMakesFourFills)
{
    // Records the rectangles that the base class passes to FillRect, which shows how DrawRect and
    // FillSpans break a shape up without needing any pixels.
    struct Recorder : Image {
        std::vector<Rect> fills;
        void FillRect(const Rect& r, const Color&, DrawMode) override { fills.push_back(r); }
    } rec;
    // The outline takes in the far edge, so a 10 by 5 rectangle is 11 pixels wide and 6 high. The
    // upright sides start one row down and are 4 high, which keeps the corners from being painted
    // twice.
    rec.DrawRect(Rect(2, 3, 10, 5), Color::White, DrawMode::Normal);
    EXPECT_EQ(rec.fills, (std::vector<Rect>{Rect(2, 3, 11, 1), Rect(2, 8, 11, 1),
                                            Rect(2, 4, 1, 4), Rect(12, 4, 1, 4)}));
    // A span lists its row first, then its start column and width, so {1, 2, 3} becomes Rect(2, 1,
    // 3, 1).
    const Span spans[2] = {{1, 2, 3}, {4, 5, 6}};
    rec.fills.clear();
    rec.FillSpans(spans, 2, Color::White, DrawMode::Normal);
    EXPECT_EQ(rec.fills, (std::vector<Rect>{Rect(2, 1, 3, 1), Rect(5, 4, 6, 1)}));
    EXPECT_FALSE(rec.FillPolygonHW(nullptr, 0, nullptr, Color::White, DrawMode::Normal, 0, 0, 0));
}
