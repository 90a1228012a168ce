/*
 * Checks that TGA, GIF, PNG and JPEG files become the expected 0xAARRGGBB pixels and that broken
 * ones give no image. Most tests build a file in memory with the imgfix functions, pass it through
 * Decode to one decoder and compare what Pixels returns with a list worked out by hand. Later
 * tests write real files or a pak archive and go through LoadImageFile, which chooses the loader
 * and merges alpha companions. Those tests change globals such as gAlphaOnlyColor and the shared
 * pak interface, which other tests in the same process would see, so the old values are put back
 * after the loads.
 */
#include "graphics/ImageDecoders.h"
#include "graphics/ImageLib.h"

#include "ImageLibFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>

using namespace Vrim::ImageLib;
using imgfix::Bytes;

namespace {

using ImagePtr = std::unique_ptr<Image>;

// Null from the decoder means that the file was refused and gives an empty ImagePtr. The source is
// gone once this returns, so an image must not depend on it.
ImagePtr Decode(Image* (*decode)(ImageSource&), const Bytes& data)
{
    MemorySource src(data.data(), data.size());
    return ImagePtr(decode(src));
}

// Copies the pixels in the order the image holds them, top row first, so that they compare with
// plain lists. The cast comes before the multiplication, which then cannot overflow an int.
std::vector<uint32_t> Pixels(const Image& image)
{
    return std::vector<uint32_t>(image.mPixels, image.mPixels + size_t(image.mWidth) * image.mHeight);
}

const uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// A 2 x 2 picture: red, green / blue, half-transparent white.
const std::vector<uint32_t> kQuad = {kRed, kGreen, kBlue, 0x80FFFFFF};

// fileOrder lists pixels as they are stored, so a bottom-up file starts with its bottom row. The 3
// ID bytes force the decoder to skip a field between header and pixels. Depth must be 24 or 32, as
// PutBgr writes no 2-byte pixels.
Bytes TgaOf(int type, int depth, int descriptor, const std::vector<uint32_t>& fileOrder, int width, int height)
{
    Bytes b = imgfix::TgaHeader(type, width, height, depth, descriptor, 3);
    for (uint32_t p : fileOrder)
        imgfix::PutBgr(b, p, depth / 8);
    return b;
}

} // namespace

// ---------------------------------------------------------------- TGA

struct TgaCase {
    const char* name;
    Bytes file;
    bool loads;
    std::vector<uint32_t> expected; // 2 x 2 unless empty
};

TEST(ImageLibTga, TableOfFiles)
{
    std::vector<uint32_t> opaque = {kRed, kGreen, kBlue, kWhite};
    // 16-bit 0x7FFF is white, each 31 widened to 255; the top bit is ignored.
    Bytes sixteen = imgfix::TgaHeader(2, 2, 1, 16, 0);
    // 0xFFFF has the top bit set and 0x7C00, pure red, has it clear; both must come out opaque.
    imgfix::Put16(sixteen, 0xFFFF);
    imgfix::Put16(sixteen, 0x7C00);

    // Run-length: one run of 3 red, one raw packet of 1 white (32-bit, alpha kept, top-down).
    Bytes rle32 = imgfix::TgaHeader(10, 2, 2, 32, 0x28);
    // The top bit of a packet byte marks a run and the low seven bits hold the count less one:
    // 0x82 is a run of 3, 0x00 a single raw pixel.
    rle32.push_back(0x82);
    imgfix::PutBgr(rle32, 0x40FF0000, 4);
    rle32.push_back(0x00);
    imgfix::PutBgr(rle32, kWhite, 4);

    // A run of 128 that reaches past the last of the 4 pixels is cut there.
    Bytes rleOverrun = imgfix::TgaHeader(10, 2, 2, 24, 0);
    rleOverrun.push_back(0xFF);
    imgfix::PutBgr(rleOverrun, kGreen, 3);
    // A raw packet promising more pixels than the image holds reads them and keeps four.
    Bytes rawOverrun = imgfix::TgaHeader(10, 2, 2, 24, 0x20);
    // 0x05 announces 6 raw pixels and all 6 are present, so the packet is too long for the image
    // but not short of data.
    rawOverrun.push_back(0x05);
    for (uint32_t p : {kRed, kGreen, kBlue, kWhite, kRed, kRed})
        imgfix::PutBgr(rawOverrun, p, 3);

    Bytes rleShort = imgfix::TgaHeader(10, 2, 2, 24, 0);
    rleShort.push_back(0x01); // two raw pixels promised, one given
    imgfix::PutBgr(rleShort, kRed, 3);

    Bytes rle16 = imgfix::TgaHeader(10, 1, 1, 16, 0);
    // The one pixel is complete, so what remains to refuse is run-length coding at 16 bits.
    rle16.insert(rle16.end(), {0x80, 0xFF, 0x7F});

    Bytes truncated = TgaOf(2, 24, 0, opaque, 2, 2);
    // 18 header bytes, 3 of ID and 12 of pixels make 33; the last pixel loses one byte.
    truncated.resize(truncated.size() - 1);

    // 65535 x 65535 pixels of 4 bytes are about 17 billion bytes, claimed by an 18-byte file. The
    // run-length one holds a single packet, good for 128 pixels.
    Bytes huge = imgfix::TgaHeader(2, 65535, 65535, 32, 0);
    Bytes hugeRle = imgfix::TgaHeader(10, 65535, 65535, 32, 0);
    hugeRle.insert(hugeRle.end(), {0xFF, 1, 2, 3, 4});

    Bytes idPastEnd = imgfix::TgaHeader(2, 1, 1, 24, 0);
    // Byte 0 is the ID length, here 200 in a file that ends after its 18-byte header.
    idPastEnd[0] = 200;

    // Cases that must be refused have an empty pixel list. The bottom-up files store blue first,
    // and the decoder has to turn the rows round to match a list that starts with red.
    const TgaCase cases[] = {
        {"24-bit bottom-up when bit 5 is clear", TgaOf(2, 24, 0, {kBlue, kWhite, kRed, kGreen}, 2, 2), true, opaque},
        {"24-bit top-down when bit 5 is set", TgaOf(2, 24, 0x20, opaque, 2, 2), true, opaque},
        {"32-bit keeps alpha", TgaOf(2, 32, 0x28, kQuad, 2, 2), true, kQuad},
        {"8 alpha bits, bottom-up", TgaOf(2, 32, 0x08, {kBlue, 0x80FFFFFF, kRed, kGreen}, 2, 2), true, kQuad},
        {"16-bit is opaque", sixteen, true, {kWhite, kRed}},
        {"run-length 32-bit", rle32, true, {0x40FF0000, 0x40FF0000, 0x40FF0000, kWhite}},
        {"run past the last pixel", rleOverrun, true, {kGreen, kGreen, kGreen, kGreen}},
        {"raw packet past the last pixel", rawOverrun, true, opaque},
        {"run-length data ending early", rleShort, false, {}},
        {"run-length 16-bit", rle16, false, {}},
        {"8-bit depth", imgfix::TgaHeader(2, 1, 1, 8, 0), false, {}},
        {"pixels cut short", truncated, false, {}},
        {"header only", Bytes(10, 0), false, {}},
        {"ID field past the end", idPastEnd, false, {}},
        {"size beyond the data", huge, false, {}},
        {"run-length size beyond the data", hugeRle, false, {}},
    };
    for (const TgaCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr image = Decode(DecodeTga, c.file);
        ASSERT_EQ(image != nullptr, c.loads);
        if (!image)
            continue;
        EXPECT_EQ(Pixels(*image), c.expected);
    }
}

// ---------------------------------------------------------------- GIF

TEST(ImageLibGif, PaletteTransparencyAndExtensions)
{
    // Index 2 is transparent and must come out as 0, its blue dropped along with the alpha. The
    // comment and application extensions stand before the image and have to be stepped over.
    imgfix::GifLayout s;
    s.globalPalette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    s.transparent = 2;
    s.comment = true;
    s.indices = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    ImagePtr image = Decode(DecodeGif, imgfix::Gif(s));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->mWidth, 4);
    ASSERT_EQ(image->mHeight, 4);
    std::vector<uint32_t> expected;
    for (uint8_t i : s.indices)
        expected.push_back(i == 2 ? 0u : 0xFF000000u | s.globalPalette[i]);
    EXPECT_EQ(Pixels(*image), expected);
}

TEST(ImageLibGif, LocalTableWinsOverGlobal)
{
    imgfix::GifLayout s;
    s.width = 2;
    s.height = 1;
    s.globalPalette = {0x111111, 0x222222};
    s.localPalette = {0xAA0000, 0x00BB00};
    // Index 1 is 0x00BB00 in the local table but 0x222222 in the global one, so the first pixel
    // tells which was used.
    s.indices = {1, 0};
    ImagePtr image = Decode(DecodeGif, imgfix::Gif(s));
    ASSERT_TRUE(image);
    EXPECT_EQ(Pixels(*image), (std::vector<uint32_t>{0xFF00BB00, 0xFFAA0000}));
}

TEST(ImageLibGif, InterlacedComesOutInRowOrder)
{
    // The short heights leave some passes without rows: with height 2, those starting at rows 4
    // and 2 are empty.
    for (int height : {1, 2, 3, 5, 8, 9, 13}) {
        SCOPED_TRACE(height);
        imgfix::GifLayout s;
        s.width = 1;
        s.height = height;
        s.interlaced = true;
        s.minCodeSize = 4;
        // Sixteen greys match minCodeSize 4 and cover row 12, the highest index used. Each grey
        // repeats its index in all three channels, so a pixel shows which row it came from.
        for (int i = 0; i < 16; ++i)
            s.globalPalette.push_back(uint32_t(i * 0x010101));
        // Rows in the file in pass order; each row's index is its number.
        for (int start : {0, 4, 2, 1})
            for (int y = start; y < height; y += (start == 0 || start == 4) ? 8 : start == 2 ? 4 : 2)
                s.indices.push_back(uint8_t(y));
        // For height 5 the file holds rows 0, 4, 2, 1, 3, and the decoder has to put them back as
        // 0 to 4.
        ImagePtr image = Decode(DecodeGif, imgfix::Gif(s));
        ASSERT_TRUE(image);
        for (int y = 0; y < height; ++y)
            EXPECT_EQ(image->mPixels[y], 0xFF000000u | uint32_t(y * 0x010101)) << "row " << y;
    }
}

TEST(ImageLibGif, LongDataGrowsCodesAndClearsTheTable)
{
    // Random indices fill the string table several times over, through every code size.
    std::mt19937 rng(7);
    imgfix::GifLayout s;
    s.width = 300;
    s.height = 200;
    // Indices of 8 bits make the codes start at 9 bits and grow to 12.
    s.minCodeSize = 8;
    for (int i = 0; i < 256; ++i)
        s.globalPalette.push_back(uint32_t(i) << 8);
    // About one index in seven is random and the rest follow 0, 1, 2, so long known strings mix
    // with new ones. The fixed seed gives the same picture in each run.
    for (int i = 0; i < s.width * s.height; ++i)
        s.indices.push_back(uint8_t(rng() % 7 == 0 ? rng() : i % 3));
    ImagePtr image = Decode(DecodeGif, imgfix::Gif(s));
    ASSERT_TRUE(image);
    for (size_t i = 0; i < s.indices.size(); ++i)
        ASSERT_EQ(image->mPixels[i], 0xFF000000u | uint32_t(s.indices[i]) << 8) << "pixel " << i;
}

TEST(ImageLibGif, RepeatedRunUsesTheCodeNotYetInTheTable)
{
    // A run of one index makes the encoder send each new code right after defining it.
    imgfix::GifLayout s;
    s.width = 40;
    s.height = 1;
    s.globalPalette = {0x000000, 0xFFFFFF};
    // After the clear code come 1, 6, 7, 8 and so on, for 1, 2, 3, 4 pixels. Code 6 arrives before
    // the decoder has stored it, so it has to be built from the previous string plus that string's
    // first index.
    s.indices.assign(40, 1);
    ImagePtr image = Decode(DecodeGif, imgfix::Gif(s));
    ASSERT_TRUE(image);
    EXPECT_EQ(Pixels(*image), std::vector<uint32_t>(40, kWhite));
}

TEST(ImageLibGif, BrokenFiles)
{
    imgfix::GifLayout good;
    good.width = 2;
    good.height = 2;
    good.globalPalette = {0xFF0000, 0x00FF00};
    good.indices = {0, 1, 1, 0};
    // The offsets used below rest on this layout: 13 bytes of signature and screen descriptor, 6
    // of palette, the image descriptor at 19 and the code size at 29. Another palette size would
    // shift them.
    Bytes file = imgfix::Gif(good);

    // Indices beyond a two-entry table come out opaque black, as do those of a file without a table.
    imgfix::GifLayout beyond = good;
    // Code size 3 admits indices up to 7, although the palette has only two colours.
    beyond.minCodeSize = 3;
    beyond.indices = {0, 7, 5, 1};
    ImagePtr image = Decode(DecodeGif, imgfix::Gif(beyond));
    ASSERT_TRUE(image);
    EXPECT_EQ(Pixels(*image), (std::vector<uint32_t>{kRed, 0xFF000000, 0xFF000000, kGreen}));

    imgfix::GifLayout noTable = good;
    noTable.globalPalette.clear();
    image = Decode(DecodeGif, imgfix::Gif(noTable));
    ASSERT_TRUE(image);
    EXPECT_EQ(Pixels(*image), std::vector<uint32_t>(4, 0xFF000000));

    // Data that end after two pixels: the rest stays transparent black.
    imgfix::GifLayout shortData = good;
    // The header still claims four pixels, while these data hold two and the end code.
    shortData.lzw = imgfix::LzwEncode({0, 1}, 2);
    image = Decode(DecodeGif, imgfix::Gif(shortData));
    ASSERT_TRUE(image);
    EXPECT_EQ(Pixels(*image), (std::vector<uint32_t>{kRed, kGreen, 0, 0}));

    // The file cut inside the image data: the same.
    Bytes cut(file.begin(), file.end() - 4);
    // The four bytes cut off are two of the three data bytes, the closing zero and the trailer, so
    // the block promises more than the file holds.
    image = Decode(DecodeGif, cut);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mWidth, 2);

    // A code beyond the next free one ends decoding.
    imgfix::GifLayout badCode = good;
    badCode.lzw = {0x04 | 0x07 << 3, 0}; // clear, then code 7 with next free 6
    image = Decode(DecodeGif, imgfix::Gif(badCode));
    ASSERT_TRUE(image);
    // No pixel comes before the bad code, so all four keep the value 0.
    EXPECT_EQ(Pixels(*image), std::vector<uint32_t>(4, 0u));

    struct Refused {
        const char* name;
        Bytes file;
    };
    Bytes badSignature = file;
    // Swaps the two digits, which gives GIF98a.
    badSignature[4] = '8';
    badSignature[3] = '9';
    Bytes trailerFirst = file;
    // Keeps the 13 leading bytes and the 6 of the palette, then puts the trailer where the image
    // descriptor would start.
    trailerFirst.resize(13 + 6);
    trailerFirst.push_back(0x3B);
    Bytes zeroWidth = file;
    // In the image descriptor the marker byte and four position bytes come before the width, which
    // therefore lies at 24 and 25.
    zeroWidth[13 + 6 + 5] = 0;
    zeroWidth[13 + 6 + 6] = 0;
    Bytes codeSize12 = file;
    // Code size 12 would make the clear code 4096, which does not fit in the 12 bits a code may
    // have.
    codeSize12[13 + 6 + 10] = 12;
    Bytes codeSize0 = file;
    codeSize0[13 + 6 + 10] = 0;
    // Missing pixels alone do not refuse a file, as shortData shows. Here 3 bytes of data face
    // more than 4 billion pixels, and the file must fail.
    imgfix::GifLayout huge = good;
    huge.width = 65535;
    huge.height = 65535;
    // Ends two bytes into the 6-byte palette.
    Bytes tableCut(file.begin(), file.begin() + 15);
    const Refused refused[] = {
        {"signature", badSignature},
        {"trailer before any image", trailerFirst},
        {"end of file before any image", Bytes(file.begin(), file.begin() + 19)},
        {"zero width", zeroWidth},
        {"code size 12", codeSize12},
        {"code size 0", codeSize0},
        {"size beyond what the data can hold", imgfix::Gif(huge)},
        {"colour table cut", tableCut},
        {"empty", {}},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(Decode(DecodeGif, r.file));
    }
}

// ---------------------------------------------------------------- PNG

namespace {

// Takes int so that samples up to 255 can be listed without a cast; larger values would lose their
// high bits.
Bytes Row(std::initializer_list<int> v)
{
    Bytes r;
    for (int x : v)
        r.push_back(uint8_t(x));
    return r;
}

} // namespace

struct PngCase {
    const char* name;
    Bytes file;
    std::vector<uint32_t> expected;
};

TEST(ImageLibPng, ColourTypesDepthsAndInterlace)
{
    std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // Samples run red, green, blue, alpha and have to be reordered into 0xAARRGGBB. Together the
    // two rows are kQuad, with 128 as its alpha of 0x80.
    std::vector<Bytes> rgbaRows = {Row({255, 0, 0, 255, 0, 255, 0, 255}), Row({0, 0, 255, 255, 255, 255, 255, 128})};
    // 16-bit red, green / blue, white at half alpha: each sample big-endian.
    std::vector<Bytes> rgba16Rows = {
        Row({255, 1, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255}),
        Row({0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 128, 0})};

    // 9 x 9 interlaced grey: each pixel's value is 10 y + x.
    std::vector<Bytes> greyRows;
    std::vector<uint32_t> greyExpected;
    // Nine by nine gives each of the seven Adam7 passes at least one pixel. The values 0 to 88 are
    // all different, so a pixel put in the wrong place shows.
    for (int y = 0; y < 9; ++y) {
        Bytes r;
        for (int x = 0; x < 9; ++x) {
            uint32_t v = uint32_t(10 * y + x);
            r.push_back(uint8_t(v));
            greyExpected.push_back(0xFF000000u | v << 16 | v << 8 | v);
        }
        greyRows.push_back(r);
    }

    // 16-bit 0x1234 keeps its high byte, 0x12. The 1-bit row 0xA0 begins 1, 0, 1, hence white,
    // black, white. The palette case gives alpha for entries 0 and 1 only, so entry 2, blue, stays
    // opaque. Grey 7 with alpha 0 keeps its colour as 0x00070707. The 2 x 2 interlaced picture has
    // pixels in passes 1, 6 and 7 alone, so the decoder meets empty passes.
    const PngCase cases[] = {
        {"8-bit RGBA", imgfix::Png(2, 2, PNG_COLOR_TYPE_RGBA, 8, false, rgbaRows), kQuad},
        {"8-bit RGB gets an opaque filler",
         imgfix::Png(2, 1, PNG_COLOR_TYPE_RGB, 8, false, {Row({1, 2, 3, 250, 251, 252})}),
         {0xFF010203, 0xFFFAFBFC}},
        {"16-bit RGBA is stripped to 8 bits", imgfix::Png(2, 2, PNG_COLOR_TYPE_RGBA, 16, false, rgba16Rows), kQuad},
        {"16-bit grey", imgfix::Png(2, 1, PNG_COLOR_TYPE_GRAY, 16, false, {Row({0x12, 0x34, 0xFF, 0xFF})}),
         {0xFF121212, kWhite}},
        {"grey with alpha", imgfix::Png(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {Row({7, 0, 200, 255})}),
         {0x00070707, 0xFFC8C8C8}},
        {"1-bit grey is expanded", imgfix::Png(3, 1, PNG_COLOR_TYPE_GRAY, 1, false, {Row({0xA0})}),
         {kWhite, 0xFF000000, kWhite}},
        {"palette with transparency",
         imgfix::Png(3, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {Row({2, 1, 0})}, palette, {255, 64}),
         {0xFF0000FF, 0x4000FF00, kRed}},
        {"interlaced grey", imgfix::Png(9, 9, PNG_COLOR_TYPE_GRAY, 8, true, greyRows), greyExpected},
        {"interlaced RGBA", imgfix::Png(2, 2, PNG_COLOR_TYPE_RGBA, 8, true, rgbaRows), kQuad},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Png returns an empty vector when libpng fails, so a failed fixture is told apart from a
        // failed decode.
        ASSERT_FALSE(c.file.empty());
        ImagePtr image = Decode(DecodePng, c.file);
        ASSERT_TRUE(image);
        EXPECT_EQ(Pixels(*image), c.expected);
    }
}

TEST(ImageLibPng, BrokenFilesFailAndFreeEverything)
{
    std::vector<Bytes> rows(16, Bytes(16 * 4, 0x55));
    Bytes file = imgfix::Png(16, 16, PNG_COLOR_TYPE_RGBA, 8, false, rows);
    Bytes badSignature = file;
    badSignature[1] = 'Q';
    Bytes badCrc = file;
    // 8 signature bytes, 4 of length, 4 of chunk name and 13 of data put the checksum at 29.
    badCrc[29] ^= 0xFF; // inside the header chunk's checksum
    Bytes truncated(file.begin(), file.begin() + long(file.size() / 2));
    // A header that promises 60000 x 60000 pixels over a few bytes of data.
    Bytes huge = imgfix::Png(1, 1, PNG_COLOR_TYPE_RGBA, 8, false, {Bytes(4, 0)});
    // PNG numbers are big-endian: 60000 is stored as 00 00 EA 60. Width lies at 16 and height at
    // 20.
    auto setBigEndian = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            huge[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    setBigEndian(16, 60000);
    setBigEndian(20, 60000);
    // The checksum covers the chunk name and its 13 data bytes, 17 in all from offset 12. It is
    // renewed so that the decoder has to refuse the size and not a checksum error.
    uint32_t crc = uint32_t(crc32(0, huge.data() + 12, 17));
    setBigEndian(29, crc);

    for (const Bytes* f : {&badSignature, &badCrc, &truncated, &huge}) {
        SCOPED_TRACE(f - &badSignature);
        EXPECT_FALSE(Decode(DecodePng, *f));
    }
    EXPECT_FALSE(Decode(DecodePng, Bytes{}));
}

TEST(ImageLibPng, WrittenFileReadsBackEqual)
{
    TempFolder dir;
    Image image(7, 5);
    std::mt19937 rng(3);
    // Alpha is random too, so the round trip succeeds only if colours are stored without being
    // scaled by it.
    for (int i = 0; i < 35; ++i)
        image.mPixels[i] = uint32_t(rng());
    std::string path = dir / "shot.png";
    ASSERT_TRUE(SavePng(path, &image));

    ImagePtr back(LoadPng(path));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->mWidth, 7);
    EXPECT_EQ(back->mHeight, 5);
    EXPECT_EQ(Pixels(*back), Pixels(image));

    // Stored as 8-bit RGBA with significant bits of 8.
    Bytes data = imgfix::ReadFile(path);
    // The signature, the chunk length and name, and the two sizes take 8 bytes each, so bit depth
    // is at 24 and colour type at 25.
    ASSERT_GT(data.size(), 26u);
    EXPECT_EQ(data[24], 8);
    EXPECT_EQ(data[25], PNG_COLOR_TYPE_RGBA);
    std::string text(data.begin(), data.end());
    // The last argument makes the search compare 8 characters, the chunk name and its four values.
    EXPECT_NE(text.find("sBIT\x08\x08\x08\x08", 0, 8), std::string::npos);
}

TEST(ImageLibPng, SaveFailuresAreReported)
{
    TempFolder dir;
    Image image(2, 2);
    EXPECT_FALSE(SavePng(dir / "missing-folder/shot.png", &image));
    EXPECT_FALSE(SavePng(dir / "null.png", nullptr));
    // A default-constructed Image counts as a failure to save, as null does.
    Image empty;
    EXPECT_FALSE(SavePng(dir / "empty.png", &empty));
    // A Linux device on which writes fail for lack of space; where it does not exist the check is
    // passed over.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(SavePng("/dev/full", &image)); // the disk-full error shows at close
    }
}

// ---------------------------------------------------------------- JPEG

TEST(ImageLibJpeg, GreyAndColour)
{
    // JPEG subtracts 128 from each sample before its transform, so this flat 0x80 leaves only zero
    // coefficients and comes back exactly.
    Bytes grey(16 * 8, 0x80);
    ImagePtr image = Decode(DecodeJpeg, imgfix::Jpeg(16, 8, 1, grey));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->mWidth, 16);
    ASSERT_EQ(image->mHeight, 8);
    for (uint32_t p : Pixels(*image))
        EXPECT_EQ(p, 0xFF808080u);

    Bytes rgb;
    for (int i = 0; i < 8 * 8; ++i)
        rgb.insert(rgb.end(), {200, 40, 90});
    image = Decode(DecodeJpeg, imgfix::Jpeg(8, 8, 3, rgb));
    ASSERT_TRUE(image);
    for (uint32_t p : Pixels(*image)) {
        EXPECT_EQ(p >> 24, 0xFFu);
        // Going to luma and chroma and back involves rounding, so the colours get a margin of 3.
        // Alpha is not stored in the file and must be exactly 255.
        EXPECT_NEAR(int((p >> 16) & 0xFF), 200, 3);
        EXPECT_NEAR(int((p >> 8) & 0xFF), 40, 3);
        EXPECT_NEAR(int(p & 0xFF), 90, 3);
    }
}

TEST(ImageLibJpeg, ColourMatchesTheLibrarysOwnRgbOutput)
{
    std::mt19937 rng(9);
    // Neither 40 nor 24 is a multiple of 16, the block size that goes with the default halved
    // chroma, so the right and bottom edges fall inside a block.
    Bytes rgb(40 * 24 * 3);
    for (uint8_t& v : rgb)
        v = uint8_t(rng());
    Bytes file = imgfix::Jpeg(40, 24, 3, rgb, 80);
    ImagePtr image = Decode(DecodeJpeg, file);
    ASSERT_TRUE(image);

    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    // Must stand between jpeg_read_header, which sets a default, and jpeg_start_decompress, which
    // acts on the choice. The results are compared without a margin, so any difference in rounding
    // or chroma upsampling fails the test.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    Bytes row(40 * 3);
    std::vector<uint32_t> expected;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
        for (int x = 0; x < 40; ++x)
            expected.push_back(0xFF000000u | uint32_t(row[x * 3]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3 + 2]);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    EXPECT_EQ(Pixels(*image), expected);
}

TEST(ImageLibJpeg, ShortAndBrokenFiles)
{
    Bytes grey(64 * 64, 0x30);
    Bytes file = imgfix::Jpeg(64, 64, 1, grey);
    // Cut inside the scan: the library's premature end fills in the rest and the image loads.
    Bytes cut(file.begin(), file.begin() + long(file.size() - 40));
    ImagePtr image = Decode(DecodeJpeg, cut);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mWidth, 64);

    EXPECT_FALSE(Decode(DecodeJpeg, Bytes{}));                           // empty input
    // These 20 bytes are the start marker and the 18 of the JFIF segment.
    EXPECT_FALSE(Decode(DecodeJpeg, Bytes(file.begin(), file.begin() + 20))); // no frame header
    Bytes garbage(500, 0x42);
    EXPECT_FALSE(Decode(DecodeJpeg, garbage));

    // A frame header promising 16000 x 16000 pixels over a few hundred bytes.
    Bytes huge = file;
    // FF C0 opens the baseline frame header. Two length bytes and one of precision follow, then
    // height at +5 and width at +7, high byte first; 16000 is 0x3E80 and goes in as 3E 80. The
    // bound on i keeps the write at i + 8 inside the file.
    for (size_t i = 0; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 16000 >> 8;
            huge[i + 6] = huge[i + 8] = 16000 & 0xFF;
            break;
        }
    EXPECT_FALSE(Decode(DecodeJpeg, huge));
}

// A source that gives its bytes only through reads, a few at a time, as a stream would.
class StreamSource : public ImageSource {
public:
    // Keeps a reference, so the bytes must outlive the source.
    explicit StreamSource(const Bytes& data) : mData(data) {}
    size_t Read(void* dest, size_t bytes) override
    {
        // At most 1000 bytes a call, so a short count does not mean the end of the data; a caller
        // that needs more has to read again. At the end the count is 0.
        const size_t n = std::min({bytes, mData.size() - mPos, size_t(1000)});
        std::copy_n(mData.data() + mPos, n, static_cast<uint8_t*>(dest));
        mPos += n;
        return n;
    }
    // Clamped to the data, because Read subtracts mPos from the size without a sign and would get
    // a huge count if mPos lay past the end.
    void Seek(int64_t offset) override { mPos = size_t(std::clamp<int64_t>(offset, 0, int64_t(mData.size()))); }
    int64_t Tell() override { return int64_t(mPos); }
    int64_t Size() override { return int64_t(mData.size()); }

private:
    const Bytes& mData;
    size_t mPos = 0;
};

// The JPEG reader takes data in memory in place and other sources through its buffer: both give
// the same pictures and refuse the same files, and so does a file read from disk.
TEST(ImageLibJpeg, InPlaceBufferedAndFileReadsAgree)
{
    // Random pixels compress poorly, so the file is longer than one read of StreamSource and the
    // decoder has to refill its buffer.
    std::vector<uint8_t> rgb(size_t(48) * 40 * 3);
    std::mt19937 rng(3);
    for (uint8_t& v : rgb)
        v = uint8_t(rng());
    const Bytes file = imgfix::Jpeg(48, 40, 3, rgb, 90);
    struct Case {
        const char* what;
        Bytes data;
        bool loads;
    };
    const Case cases[] = {{"whole", file, true},
                          {"cut inside the scan", Bytes(file.begin(), file.end() - 300), true},
                          {"cut to the headers", Bytes(file.begin(), file.begin() + 20), false},
                          {"empty", Bytes{}, false},
                          {"garbage", Bytes(700, 0x42), false}};
    TempFolder dir;
    for (const Case& c : cases) {
        ImagePtr inPlace = Decode(DecodeJpeg, c.data);
        StreamSource stream(c.data);
        ImagePtr buffered(DecodeJpeg(stream));
        ASSERT_TRUE(imgfix::WriteFile(dir / "pic.jpg", c.data));
        ImagePtr loaded(LoadJpeg(dir / "pic.jpg"));
        // All three results are checked against loads first, so the comparisons below never touch
        // a null image.
        ASSERT_EQ(bool(inPlace), c.loads) << c.what;
        ASSERT_EQ(bool(buffered), c.loads) << c.what;
        ASSERT_EQ(bool(loaded), c.loads) << c.what;
        if (!c.loads)
            continue;
        EXPECT_EQ(Pixels(*buffered), Pixels(*inPlace)) << c.what;
        EXPECT_EQ(Pixels(*loaded), Pixels(*inPlace)) << c.what;
    }
}

// ---------------------------------------------------------------- files, extensions, companions

TEST(ImageLibFiles, ExtensionChoosesTheLoader)
{
    TempFolder dir;
    std::vector<Bytes> rows = {Row({9, 9, 9, 255})};
    ASSERT_TRUE(imgfix::WriteFile(dir / "pic.png", imgfix::Png(1, 1, PNG_COLOR_TYPE_RGBA, 8, false, rows)));
    // Shares its stem with the TGA written below but has another colour, so the loaded pixel tells
    // which file was opened.
    ASSERT_TRUE(imgfix::WriteFile(dir / "both.gif", imgfix::Gif([] {
        imgfix::GifLayout s;
        s.width = s.height = 1;
        s.globalPalette = {0x123456, 0};
        s.indices = {0};
        return s;
    }())));
    ASSERT_TRUE(imgfix::WriteFile(dir / "both.tga", TgaOf(2, 24, 0, {kRed}, 1, 1)));

    // With no extension in the name, the loader has to find pic.png by itself.
    ImagePtr image(LoadImageFile(dir / "pic", false));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mPixels[0], 0xFF090909u);

    image.reset(LoadImageFile(dir / "pic.PNG", false)); // the lower-case file is opened
    ASSERT_TRUE(image);

    image.reset(LoadImageFile(dir / "both", false)); // TGA comes first
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mPixels[0], kRed);
    image.reset(LoadImageFile(dir / "both.gif", false));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mPixels[0], 0xFF123456u);

    EXPECT_FALSE(LoadImageFile(dir / "pic.jpg", false)); // only the JPEG loader is tried
    // An extension without a loader fails, although a picture with that stem exists.
    EXPECT_FALSE(LoadImageFile(dir / "pic.bmp", false));
    EXPECT_FALSE(LoadImageFile(dir / "missing", false));
}

TEST(ImageLibFiles, AlphaCompanions)
{
    TempFolder dir;
    // The companion's blue byte becomes the alpha: 0x40 for the first pixel and, from 0x1234C0,
    // 0xC0 for the second. The main file is 24-bit and has no alpha of its own.
    ASSERT_TRUE(imgfix::WriteFile(dir / "main.tga", TgaOf(2, 24, 0, {kRed, kGreen}, 2, 1)));
    ASSERT_TRUE(imgfix::WriteFile(dir / "_main.tga", TgaOf(2, 24, 0, {0xFF000040, 0xFF1234C0}, 2, 1)));
    ASSERT_TRUE(imgfix::WriteFile(dir / "after.tga", TgaOf(2, 24, 0, {kBlue}, 1, 1)));
    ASSERT_TRUE(imgfix::WriteFile(dir / "after_.tga", TgaOf(2, 24, 0, {0xFF000011}, 1, 1)));
    ASSERT_TRUE(imgfix::WriteFile(dir / "_ghost.tga", TgaOf(2, 24, 0, {0xFF0000A0}, 1, 1)));
    ASSERT_TRUE(imgfix::WriteFile(dir / "odd.tga", TgaOf(2, 24, 0, {kRed}, 1, 1)));
    ASSERT_TRUE(imgfix::WriteFile(dir / "_odd.tga", TgaOf(2, 24, 0, {0xFF000010, 0xFF000010}, 2, 1)));

    ImagePtr image(LoadImageFile(dir / "main", true));
    ASSERT_TRUE(image);
    EXPECT_EQ(Pixels(*image), (std::vector<uint32_t>{0x40FF0000, 0xC000FF00}));

    image.reset(LoadImageFile(dir / "main.tga", true)); // the leading form keeps the extension
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mPixels[0], 0x40FF0000u);

    // The second form has the underscore at the end: after_.tga gives the alpha 0x11.
    image.reset(LoadImageFile(dir / "after", true));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mPixels[0], 0x110000FFu);

    // Only _ghost.tga exists, so the picture is a plain colour, white by default, with the
    // companion's 0xA0 as alpha.
    image.reset(LoadImageFile(dir / "ghost", true));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mPixels[0], 0xA0FFFFFFu);
    // A global, put back right after the load and before an assertion can leave the test.
    gAlphaOnlyColor = 0x102030;
    image.reset(LoadImageFile(dir / "ghost", true));
    gAlphaOnlyColor = 0xFFFFFF;
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mPixels[0], 0xA0102030u);

    image.reset(LoadImageFile(dir / "odd", true)); // a companion of another size is ignored
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mPixels[0], kRed);

    image.reset(LoadImageFile(dir / "main", false));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mPixels[0], kRed);
    // The global switch wins over the true passed to the load, so red stays opaque.
    gLoadAlphaCompanions = false;
    image.reset(LoadImageFile(dir / "main", true));
    gLoadAlphaCompanions = true;
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mPixels[0], kRed);
    // With companions not asked for, no file is left under this name.
    EXPECT_FALSE(LoadImageFile(dir / "ghost", false));
}

// ---------------------------------------------------------------- through a pak archive

#include "files/PakInterface.h"
#include "files/PakWriter.h"

#include <unistd.h>

TEST(ImageLibFiles, LoadsFromAPakArchive)
{
    // Mounting wants a plain relative name.
    std::string pakName = "imagelib-test-" + std::to_string(getpid()) + ".pak";
    std::vector<Bytes> rows = {Row({10, 20, 30, 255, 40, 50, 60, 255})};
    imgfix::GifLayout gif;
    gif.width = 2;
    gif.height = 1;
    gif.globalPalette = {0x010203, 0x040506};
    gif.indices = {1, 0};
    // Stored with backslashes and partly in capitals, but asked for below with slashes or in
    // another case. The sprite has a companion in the archive as well.
    std::vector<PakSourceEntry> entries = {
        {"images\\Sprite.png", imgfix::Png(2, 1, PNG_COLOR_TYPE_RGBA, 8, false, rows), 0},
        {"images\\_sprite.tga", TgaOf(2, 24, 0, {0xFF000080, 0xFF0000FF}, 2, 1), 0},
        {"images\\anim.gif", imgfix::Gif(gif), 0},
    };
    std::string error;
    // The process id in the name keeps runs in the same folder from overwriting each other's
    // archive.
    ASSERT_TRUE(WritePakFile(pakName, entries, error)) << error;
    PakInterface pak;
    // The loaders reach the archive through the shared interface. pak is local to the test, so the
    // earlier pointer is kept for putting back.
    PakInterfaceBase* previous = SetSharedPakInterface(&pak);
    bool mounted = pak.MountPakFile(pakName);
    // Removed while mounted, so the loads below must work without the name on disk.
    std::remove(pakName.c_str());
    ASSERT_TRUE(mounted);

    ImagePtr sprite(LoadImageFile("images/sprite", true)); // names are matched without regard to case
    ImagePtr anim(LoadImageFile("IMAGES\\ANIM.GIF", false));
    SetSharedPakInterface(previous);

    ASSERT_TRUE(sprite);
    // Colour comes from the PNG and alpha from _sprite.tga: 10, 20, 30 with 0x80 make 0x800A141E.
    EXPECT_EQ(Pixels(*sprite), (std::vector<uint32_t>{0x800A141E, 0xFF28323C}));
    ASSERT_TRUE(anim);
    EXPECT_EQ(Pixels(*anim), (std::vector<uint32_t>{0xFF040506, 0xFF010203}));
}
