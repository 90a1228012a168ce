// Texture grids on the emulated device: piece sizes, layout, the format chosen per image, the
// copies into textures and back, refill and rebuild, and FindPiece.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "D3DTestSupport.h"
#include "display/TextureGrid.h"

namespace {

using namespace plat;
using displaytest::D3DTest;
using Vrim::D3DInterface;
using Vrim::MemoryImage;
using Vrim::TextureFormat;
using Vrim::TextureGrid;

// Device limits set directly, restored by the fixture's next start.
struct Limits {
    int minW, minH, maxW, maxH, aspect;
};

// The limits are static members of D3DInterface, so they stay in force after the calling test
// ends.
void SetLimits(const Limits& l)
{
    D3DInterface::MinTextureWidth = l.minW;
    D3DInterface::MinTextureHeight = l.minH;
    D3DInterface::MaxTextureWidth = l.maxW;
    D3DInterface::MaxTextureHeight = l.maxH;
    D3DInterface::MaxTextureAspectRatio = l.aspect;
}

TEST(TextureGridSizes, BestPieceSizes)
{
    const int32_t* table = Vrim::BestPieceSizeTable();
    // The wanted size is not simply n rounded up. 200 takes one piece of 256, but 300 takes 256
    // and leaves 44 for a further piece, and 600 wants 64 although 480 wants 512.
    const std::vector<std::pair<int, int>> rows = {
        {0, 1},     {1, 1},     {40, 64},   {65, 128},  {129, 128}, {200, 256},  {300, 256},
        {320, 256}, {400, 128}, {480, 512}, {600, 64},  {640, 512}, {700, 128},  {800, 256},
        {1000, 1024}};
    for (auto [n, want] : rows)
        EXPECT_EQ(table[n], want) << n;
}

TEST(TextureGridSizes, ComputedSizesKeepTheDeviceLimits)
{
    struct Case {
        const char* name;
        Limits limits;
        int w, h;
        bool exact;
        uint32_t flags;
        int wantW, wantH;
    };
    // Without exact or a flag the best-fit table decides, so 300 becomes 256; with exact, 44
    // rounds up to 64. The limits come on top: 600 is cut to 512, 3 is raised to 32, and an aspect
    // limit enlarges the shorter side, so 16 x 256 at ratio 2 becomes 128 x 256.
    const std::vector<Case> cases = {
        {"best fit", {1, 1, 1024, 1024, 65536}, 300, 200, false, 0, 256, 256},
        {"min subdivide", {1, 1, 1024, 1024, 65536}, 300, 200, false, Vrim::ImageFlag_MinSubdivide,
         512, 256},
        {"exact", {1, 1, 1024, 1024, 65536}, 44, 200, true, 0, 64, 256},
        {"at the maximum", {1, 1, 256, 512, 65536}, 300, 600, false, 0, 256, 512},
        {"minimum", {32, 16, 1024, 1024, 65536}, 3, 5, true, 0, 32, 16},
        {"aspect 1", {1, 1, 1024, 1024, 1}, 256, 64, true, 0, 256, 256},
        {"aspect 2 tall", {1, 1, 1024, 1024, 2}, 16, 256, true, 0, 128, 256},
        {"64 by 64", {1, 1, 1024, 1024, 65536}, 300, 200, false,
         Vrim::ImageFlag_Use64By64Subdivisions, 64, 64},
    };
    for (const Case& c : cases) {
        SetLimits(c.limits);
        // ComputeTextureSize reads the wanted size from these and writes its result back into
        // them, so the case's own values are copied first.
        int w = c.w, h = c.h;
        Vrim::ComputeTextureSize(&w, &h, c.exact, c.flags);
        EXPECT_EQ(w, c.wantW) << c.name;
        EXPECT_EQ(h, c.wantH) << c.name;
    }
    // Leaves one fixed set of limits behind, whichever case ran last.
    SetLimits({64, 64, 64, 64, 1});
}

TEST(TextureGridSizes, PixelFormatsMapBothWays)
{
    // Making a pixel format and classifying it again must return the same value, or a texture
    // would later be read in the wrong layout.
    for (TextureFormat f : {Vrim::TextureFormat_A8R8G8B8, Vrim::TextureFormat_A4R4G4B4,
                            Vrim::TextureFormat_R5G6B5, Vrim::TextureFormat_Palette8})
        EXPECT_EQ(Vrim::ClassifyTexturePixelFormat(Vrim::MakeTexturePixelFormat(f)), f);
    EXPECT_EQ(Vrim::ClassifyTexturePixelFormat(ddformat::X8R8G8B8), Vrim::TextureFormat_None);
    EXPECT_EQ(Vrim::ClassifyTexturePixelFormat(ddformat::P8), Vrim::TextureFormat_None)
        << "palette-indexed without the RGB flag";
    DDPixelFormat withAlpha = ddformat::R5G6B5;
    // A single alpha bit is enough for an otherwise matching 565 format to be refused.
    withAlpha.alphaMask = 0x1;
    EXPECT_EQ(Vrim::ClassifyTexturePixelFormat(withAlpha), Vrim::TextureFormat_None);
}

class Grids : public D3DTest {
protected:
    void SetUp() override
    {
        D3DTest::SetUp();
        // Only the configuration is set here. The tests call Start3D themselves, so they can still
        // change the caps before the device starts.
        D3DAdapter::Config().caps = {0, {}, {D3DPTEXTURECAPS_ALPHAPALETTE}, 1, 1, 1024, 1024, 0};
    }

    TextureGrid* GridOf(MemoryImage& image)
    {
        // GetTextureGrid builds the grid on first use and brings an existing one up to date, so
        // calling this again after a change is how the tests trigger a refill.
        EXPECT_TRUE(mD3D->GetTextureGrid(&image));
        return image.mTextureGrid;
    }

    // The texture's texel at (x, y) as stored.
    static uint32_t Texel(DirectDrawSurface* texture, int x, int y)
    {
        const uint32_t bytes = texture->Format().bitCount / 8;
        // Starts at zero so that 8- and 16-bit texels come back with clear upper bits. Rows are
        // stepped by the pitch, which is in bytes and need not equal the width times the texel
        // size.
        uint32_t v = 0;
        std::memcpy(&v, texture->Pixels() + size_t(y) * size_t(texture->Pitch()) + size_t(x) * bytes,
                    bytes);
        return v;
    }
};

TEST_F(Grids, LayoutOfAWideImage)
{
    Start3D();
    // Width 300 takes a piece of 256 and leaves 44, which fits a piece of 64; height 200 fits one
    // row of 256. The alpha of 0x80 keeps the image out of the opaque 565 format, so the byte
    // count below uses 4 bytes a texel.
    auto image = MakeImage(300, 200, [](int x, int y) { return 0x80000000u | uint32_t(x + y); });
    TextureGrid* grid = GridOf(*image);
    EXPECT_EQ(grid->mPieceWidth, 256);
    EXPECT_EQ(grid->mPieceHeight, 256);
    EXPECT_EQ(grid->mColumns, 2);
    EXPECT_EQ(grid->mRows, 1);
    ASSERT_EQ(grid->mPieces.size(), 2u);
    EXPECT_EQ(grid->mPieces[0].mWidth, 256);
    EXPECT_EQ(grid->mPieces[0].mHeight, 256);
    EXPECT_EQ(grid->mPieces[1].mWidth, 64);
    EXPECT_EQ(grid->mPieces[1].mHeight, 256);
    EXPECT_EQ(grid->mPieces[1].mTexture->Width(), 64u);
    // The scales are the image size over the piece size: 300 / 256 = 1.171875 and 200 / 256 =
    // 0.78125.
    EXPECT_FLOAT_EQ(grid->mUScale, 1.171875f);
    EXPECT_FLOAT_EQ(grid->mVScale, 0.78125f);
    EXPECT_EQ(grid->mFormat, Vrim::TextureFormat_A8R8G8B8);
    EXPECT_EQ(grid->mTextureBytes, (256 * 256 + 64 * 256) * 4);

    auto single = MakeImage(300, 200, [](int, int) { return 0x80000000u; });
    // Set before the grid is first asked for, since the flag decides the piece size: 300 now
    // rounds up to 512 and a single piece covers the image.
    single->mFlags = Vrim::ImageFlag_MinSubdivide;
    TextureGrid* one = GridOf(*single);
    ASSERT_EQ(one->mPieces.size(), 1u);
    EXPECT_EQ(one->mPieces[0].mWidth, 512);
    EXPECT_EQ(one->mPieces[0].mHeight, 256);

    // A grid of 3 x 2 pieces of 64: interior, right column, bottom row, corner.
    D3DAdapter::Reset();
    // The order matters: the new caps go in after the reset and before Start3D, so that the
    // restarted device works with a maximum of 64.
    D3DAdapter::Config().caps = {0, {}, {D3DPTEXTURECAPS_ALPHAPALETTE}, 1, 1, 64, 64, 0};
    mDisplay->ReleaseAll();
    Start3D();
    auto grid3 = MakeImage(130, 70, [](int, int) { return 0x80000000u; });
    TextureGrid* g = GridOf(*grid3);
    ASSERT_EQ(g->mColumns, 3);
    ASSERT_EQ(g->mRows, 2);
    // Pieces are stored row by row. 130 splits into 64 + 64 + 2, and 70 into 64 + 6, where the 6
    // rounds up to 8; the corner piece is therefore index 5 with 2 x 8 texels.
    const std::vector<std::pair<int, int>> sizes = {{64, 64}, {64, 64}, {2, 64},
                                                    {64, 8},  {64, 8},  {2, 8}};
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(g->mPieces[i].mWidth, sizes[i].first) << i;
        EXPECT_EQ(g->mPieces[i].mHeight, sizes[i].second) << i;
    }
}

TEST_F(Grids, TheFormatFollowsTheImageAndTheDevice)
{
    // The device callback runs before Start3D and the image callback before the grid is built,
    // because both influence the format that gets chosen.
    struct Case {
        const char* name;
        std::function<void()> device;
        std::function<void(MemoryImage&)> image;
        TextureFormat want;
    };
    auto opaque = [](int x, int) { return 0xFF000000u | uint32_t(x * 40); };
    auto translucent = [](int x, int) { return 0x80000000u | uint32_t(x * 40); };
    // An opaque image gets 565 unless it asks for more. In the case without 32-bit textures the
    // device lists only 565, which has no alpha, and the translucent image gets A4R4G4B4. Palette8
    // needs the alpha-palette capability; without it the palettised image is stored as 32-bit
    // texels.
    const std::vector<Case> cases = {
        {"translucent", [] {}, [](MemoryImage&) {}, Vrim::TextureFormat_A8R8G8B8},
        {"opaque", [] {}, [](MemoryImage&) {}, Vrim::TextureFormat_R5G6B5},
        {"opaque asking for 32 bits", [] {},
         [](MemoryImage& i) { i.mFlags = Vrim::ImageFlag_UseA8R8G8B8; },
         Vrim::TextureFormat_A8R8G8B8},
        {"asking for 4 bits", [] {}, [](MemoryImage& i) { i.mFlags = Vrim::ImageFlag_UseA4R4G4B4; },
         Vrim::TextureFormat_A4R4G4B4},
        {"no 32-bit textures",
         [] { D3DAdapter::Config().textureFormats = {ddformat::R5G6B5}; }, [](MemoryImage&) {},
         Vrim::TextureFormat_A4R4G4B4},
        {"palettised", [] {}, [](MemoryImage& i) { ASSERT_TRUE(i.ConvertToPalette()); },
         Vrim::TextureFormat_Palette8},
        {"palettised without alpha palettes",
         [] { D3DAdapter::Config().caps.triCaps.textureCaps = 0; },
         [](MemoryImage& i) { ASSERT_TRUE(i.ConvertToPalette()); }, Vrim::TextureFormat_A8R8G8B8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DAdapter::Reset();
        D3DAdapter::Config().caps = {0, {}, {D3DPTEXTURECAPS_ALPHAPALETTE}, 1, 1, 1024, 1024, 0};
        c.device();
        mDisplay->ReleaseAll();
        Start3D();
        // The case's name picks the image: a name containing "opaque" gets the pixels with full
        // alpha. Renaming a case can therefore change what it tests.
        const bool isOpaque = std::string(c.name).find("opaque") != std::string::npos;
        auto image = isOpaque ? MakeImage(6, 3, opaque) : MakeImage(6, 3, translucent);
        c.image(*image);
        TextureGrid* grid = GridOf(*image);
        EXPECT_EQ(grid->mFormat, c.want);
        EXPECT_EQ(grid->mPieces[0].mTexture->Format().bitCount,
                  uint32_t(8 * Vrim::BytesPerTexel(c.want)));
        // The 6 x 3 image sits in one 8 x 4 texture. That is 128 bytes at 32 bits, 64 at 16 bits,
        // and 32 + 1024 = 1056 with a palette, whose own storage is counted too.
        const int bytes = 8 * 4 * Vrim::BytesPerTexel(c.want) +
                          (c.want == Vrim::TextureFormat_Palette8 ? 1024 : 0);
        EXPECT_EQ(grid->mTextureBytes, bytes);
    }
}

TEST_F(Grids, AFailedPaletteWithdrawsPaletteTexturesForTheRun)
{
    Start3D();
    // Only creating the palette fails. The grid must still be built, from 32-bit texels, which is
    // why GridOf can expect success below.
    DDrawAdapter::Faults().createPalette = DDERR_OUTOFMEMORY;
    auto image = MakeImage(4, 4, [](int x, int) { return 0x80000000u | uint32_t(x); });
    ASSERT_TRUE(image->ConvertToPalette());
    EXPECT_EQ(GridOf(*image)->mFormat, Vrim::TextureFormat_A8R8G8B8);
    EXPECT_FALSE(D3DInterface::SupportedTextureFormats & Vrim::TextureFormat_Palette8);
    EXPECT_EQ(Vrim::gD3DErrorText, "") << "nothing is recorded";
    // The fault is gone, yet the second image also gets 32-bit texels: the cleared support bit is
    // what decides now, not another attempt.
    DDrawAdapter::Faults().createPalette = DD_OK;
    auto second = MakeImage(4, 4, [](int x, int) { return 0x80000000u | uint32_t(x); });
    ASSERT_TRUE(second->ConvertToPalette());
    EXPECT_EQ(GridOf(*second)->mFormat, Vrim::TextureFormat_A8R8G8B8);
}

TEST_F(Grids, CopiesIntoEveryFormatRepeatTheEdgeTexels)
{
    struct Case {
        TextureFormat format;
        uint32_t flags;
        uint32_t (*texel)(uint32_t);
    };
    const std::vector<Case> cases = {
        {Vrim::TextureFormat_A8R8G8B8, 0, [](uint32_t c) { return c; }},
        {Vrim::TextureFormat_A4R4G4B4, Vrim::ImageFlag_UseA4R4G4B4,
         [](uint32_t c) {
             // Keeps the upper four bits of each channel, so 0x80102030 is stored as 0x8123.
             return ((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) | ((c >> 8) & 0x00F0) |
                    ((c >> 4) & 0x000F);
         }},
    };
    Start3D();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        auto pixel = [](int x, int y) {
            return 0x80000000u | uint32_t(x * 3) << 16 | uint32_t(y * 5) << 8 | uint32_t(x ^ y);
        };
        // 65 x 3 is just over a power of two in width and just under one in height, so the 128 x 4
        // texture has a spare column and a spare row for the repeated texels.
        auto image = MakeImage(65, 3, pixel);
        image->mFlags = c.flags;
        TextureGrid* grid = GridOf(*image);
        ASSERT_EQ(grid->mFormat, c.format);
        ASSERT_EQ(grid->mPieces.size(), 1u);
        DirectDrawSurface* texture = grid->mPieces[0].mTexture;
        ASSERT_EQ(texture->Width(), 128u);
        ASSERT_EQ(texture->Height(), 4u);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 65; ++x)
                ASSERT_EQ(Texel(texture, x, y), c.texel(pixel(x, y))) << x << "," << y;
            // With the edge repeated, filtering at the image's border mixes in the same colour
            // instead of the zeros beyond it.
            EXPECT_EQ(Texel(texture, 65, y), c.texel(pixel(64, y))) << "repeated column";
            EXPECT_EQ(Texel(texture, 66, y), 0u) << "nothing further";
        }
        // Runs through column 65, so the corner texel, repeated in both directions, is checked as
        // well.
        for (int x = 0; x < 66; ++x)
            EXPECT_EQ(Texel(texture, x, 3), Texel(texture, x, 2)) << "repeated row";
    }
}

TEST_F(Grids, ChangedPixelsRefillAndAChangedSizeRebuilds)
{
    Start3D();
    auto image = MakeImage(20, 10, [](int, int) { return 0x80102030u; });
    TextureGrid* grid = GridOf(*image);
    DirectDrawSurface* texture = grid->mPieces[0].mTexture;
    const size_t surfaces = DDrawAdapter::LiveSurfaces();

    image->GetPixels()[3] = 0x80FFFFFFu;
    // The write above goes straight into the pixel buffer. Marking it moves the image's change
    // count on, and the grid is refilled because its own count no longer matches.
    image->MarkPixelsChanged();
    ASSERT_EQ(GridOf(*image), grid);
    EXPECT_EQ(grid->mPieces[0].mTexture, texture) << "refilled in place";
    EXPECT_EQ(DDrawAdapter::LiveSurfaces(), surfaces);
    EXPECT_EQ(Texel(texture, 3, 0), 0x80FFFFFFu);
    EXPECT_EQ(grid->mChangeCount, image->mChangeCount);

    const uint32_t bigger[40 * 10] = {};
    // A width of 40 needs a texture 64 wide, so the old one cannot be refilled. The grid object
    // stays and its texture is replaced; the unchanged surface count shows that one was freed for
    // the one created.
    image->SetPixels(bigger, 40, 10, true);
    ASSERT_EQ(GridOf(*image), grid);
    EXPECT_EQ(grid->mImageWidth, 40);
    EXPECT_EQ(grid->mPieces[0].mTexture->Width(), 64u);
    EXPECT_EQ(DDrawAdapter::LiveSurfaces(), surfaces) << "the old texture went";
}

// Frame after frame an unchanged image is neither copied into its textures again nor converted
// again by the device; a change of its pixels does both once, and the screen shows it.
TEST_F(Grids, OnlyAChangedImageIsUploadedAgain)
{
    struct Case {
        const char* name;
        uint32_t pixel; // every pixel's first value
        bool palette;
        TextureFormat format;
        uint64_t conversions; // by the device for each upload (none: its texels are read in place)
    };
    const std::vector<Case> cases = {
        {"translucent", 0x80204060u, false, Vrim::TextureFormat_A8R8G8B8, 0},
        {"opaque", 0xFF204060u, false, Vrim::TextureFormat_R5G6B5, 1},
        {"palettised", 0xFF204060u, true, Vrim::TextureFormat_Palette8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mDisplay->ReleaseAll();
        Start3D();
        auto image = MakeImage(8, 8, [&](int, int) { return c.pixel; });
        if (c.palette) {
            ASSERT_TRUE(image->ConvertToPalette());
        }
        // Draws without asking for the grid first, so Blt itself has to build it or bring it up to
        // date.
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i)
                mD3D->Blt(image.get(), 0, 0, Vrim::Rect(0, 0, 8, 8), Vrim::Color::White,
                          Vrim::DrawMode::Normal, false);
        };
        // The counter runs on across cases, so only differences from this value mean anything.
        const uint64_t before = D3DAdapter::TextureConversions();
        frames(1);
        TextureGrid* grid = image->mTextureGrid;
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->mFormat, c.format);
        DirectDrawSurface* texture = grid->mPieces[0].mTexture;
        // The stamp moves when the texture's contents are written, so an equal stamp after more
        // frames proves there was no second copy.
        const uint64_t uploaded = texture->Stamp();
        frames(3);
        EXPECT_EQ(texture->Stamp(), uploaded) << "not copied again";
        EXPECT_EQ(D3DAdapter::TextureConversions() - before, c.conversions) << "not converted again";

        // Pixel 3 of the top row gets full red.
        if (c.palette) {
            // A palettised image is changed through its indices and table, not through GetPixels.
            // All pixels go to entry 0 except pixel 3, whose entry 1 gets the redder colour.
            for (int i = 0; i < 8; ++i)
                image->mColorIndices[i] = uint8_t(i == 3 ? 1 : 0);
            image->mColorTable[1] = c.pixel | 0xFF0000u;
        } else {
            image->GetPixels()[3] = c.pixel | 0xFF0000u;
        }
        image->MarkPixelsChanged();
        // Three frames follow one change, yet only one further upload may happen, which makes the
        // conversion total twice that of the first.
        frames(3);
        EXPECT_EQ(grid->mPieces[0].mTexture, texture);
        EXPECT_NE(texture->Stamp(), uploaded) << "copied again";
        EXPECT_EQ(D3DAdapter::TextureConversions() - before, 2 * c.conversions) << "converted again";
        // Clears what the earlier frames drew, so a translucent image is blended over black once.
        ClearScreen(0);
        frames(1);
        // Compares red with the neighbouring pixel rather than with a fixed value, because
        // blending and 565 rounding alter the exact number.
        EXPECT_GT(Screen(3, 0) >> 16, Screen(4, 0) >> 16) << std::hex << Screen(3, 0);
    }
}

TEST_F(Grids, AFailedTextureLeavesTheGridEmptyUntilALaterDraw)
{
    Start3D();
    // Only surfaces with the texture capability fail; the others are still created.
    DDrawAdapter::Faults().createSurface = [](const DDSurfaceDesc& d) {
        return (d.caps & DDSCAPS_TEXTURE) ? DDERR_OUTOFVIDEOMEMORY : DD_OK;
    };
    auto image = MakeImage(8, 8, [](int, int) { return 0xFFFF0000u; });
    EXPECT_FALSE(mD3D->GetTextureGrid(image.get()));
    // The grid object exists after the failure, and the format None marks it as holding nothing.
    EXPECT_EQ(image->mTextureGrid->mFormat, Vrim::TextureFormat_None);
    EXPECT_EQ(Vrim::gD3DErrorText, "");
    // Emptied so that the draw calls found below come from the two Blt calls only.
    Log().clear();
    mD3D->Blt(image.get(), 0, 0, Vrim::Rect(0, 0, 8, 8), Vrim::Color::White,
              Vrim::DrawMode::Normal, false);
    EXPECT_TRUE(Calls("DrawPrimitive").empty());

    // Nothing else changes between the two draws: the pixels are not marked, so the second Blt
    // must retry because the grid is empty.
    DDrawAdapter::Faults().createSurface = nullptr;
    mD3D->Blt(image.get(), 0, 0, Vrim::Rect(0, 0, 8, 8), Vrim::Color::White,
              Vrim::DrawMode::Normal, false);
    EXPECT_EQ(Calls("DrawPrimitive").size(), 1u);
    EXPECT_EQ(Screen(7, 7), 0xFF0000u);
}

// An image that wishes its pixels gone keeps them while no texture holds them: a failed upload
// must not leave it with nothing.
TEST_F(Grids, PixelsAreDiscardedOnlyOnceTexturesHoldThem)
{
    Start3D();
    DDrawAdapter::Faults().createSurface = [](const DDSurfaceDesc& d) {
        return (d.caps & DDSCAPS_TEXTURE) ? DDERR_OUTOFVIDEOMEMORY : DD_OK;
    };
    auto pixel = [](int x, int y) { return 0xFF000000u | uint32_t(x * 20) << 8 | uint32_t(y); };
    auto image = MakeImage(8, 8, pixel);
    image->mFlags = Vrim::ImageFlag_UseA8R8G8B8; // read back exactly
    // The wish alone frees nothing. The first request below fails and must keep mBits; only the
    // successful one may release them.
    image->mWantDiscard = true;
    EXPECT_FALSE(mD3D->GetTextureGrid(image.get()));
    ASSERT_NE(image->mBits, nullptr) << "the only copy stays";

    DDrawAdapter::Faults().createSurface = nullptr;
    EXPECT_TRUE(mD3D->GetTextureGrid(image.get()));
    EXPECT_EQ(image->mBits, nullptr) << "the textures hold the pixels now";
    // With mBits null, GetPixels has to read the textures back, and the 32-bit format lets the
    // result be compared exactly.
    const uint32_t* bits = image->GetPixels();
    ASSERT_NE(bits, nullptr);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(bits[y * 8 + x], pixel(x, y)) << x << "," << y;
}

TEST_F(Grids, FindPieceGivesThePartInsideOnePiece)
{
    D3DAdapter::Config().caps = {0, {}, {D3DPTEXTURECAPS_ALPHAPALETTE}, 1, 1, 64, 64, 0};
    Start3D();
    auto image = MakeImage(130, 70, [](int, int) { return 0x80000000u; });
    TextureGrid* grid = GridOf(*image);
    // These go in as the size wanted and come back as the part that fits in the found piece: from
    // (48, 60) in a 64 x 64 piece, 16 x 4 remain.
    int w = 100, h = 30;
    float u0, v0, u1, v1;
    EXPECT_EQ(grid->FindPiece(48, 60, &w, &h, &u0, &v0, &u1, &v1), grid->mPieces[0].mTexture);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 4);
    EXPECT_FLOAT_EQ(u0, 48.0f / 64);
    EXPECT_FLOAT_EQ(v0, 60.0f / 64);
    EXPECT_FLOAT_EQ(u1, 1.0f);
    EXPECT_FLOAT_EQ(v1, 1.0f);
    // In the bottom-right piece (2 x 8 texels) the coordinates are of its own size.
    w = 10, h = 10;
    // Piece 5 starts at (128, 64), so the point is (1, 1) inside it. What remains is measured by
    // the piece, not the image: 8 - 1 = 7 rows, although the image has only 5 left from row 65.
    EXPECT_EQ(grid->FindPiece(129, 65, &w, &h, &u0, &v0, &u1, &v1), grid->mPieces[5].mTexture);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 7);
    EXPECT_FLOAT_EQ(u0, 0.5f);
    EXPECT_FLOAT_EQ(v0, 1.0f / 8);
    EXPECT_FLOAT_EQ(u1, 1.0f);
    EXPECT_FLOAT_EQ(v1, 1.0f);
    // Outside the grid: nothing.
    w = h = 5;
    // A miss returns null and also zeroes the width, so the old value of 5 does not survive.
    EXPECT_EQ(grid->FindPiece(200, 0, &w, &h, &u0, &v0, &u1, &v1), nullptr);
    EXPECT_EQ(w, 0);
}

TEST_F(Grids, TexturesGiveThePixelsBack)
{
    struct Case {
        const char* name;
        uint32_t flags;
        bool palette;
        bool opaque;
        uint32_t (*expect)(uint32_t);
    };
    // The narrower formats lose their low bits, which come back as zeros: 0x80123456 through
    // A4R4G4B4 returns 0x80103050. The opaque case returns with full alpha, since 565 stores none.
    const std::vector<Case> cases = {
        {"A8R8G8B8", 0, false, false, [](uint32_t c) { return c; }},
        {"A4R4G4B4", Vrim::ImageFlag_UseA4R4G4B4, false, false,
         [](uint32_t c) { return c & 0xF0F0F0F0u; }},
        {"R5G6B5", 0, false, true, [](uint32_t c) { return 0xFF000000u | (c & 0xF8FCF8u); }},
        {"Palette8", 0, true, false, [](uint32_t c) { return c; }},
    };
    // Limits pieces to 64 texels across, so the 70-pixel image needs two columns and the read-back
    // has to join them at the seam.
    D3DAdapter::Config().caps.maxTextureWidth = 64;
    Start3D();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pixel = [&](int x, int y) {
            // The translucent values run from 0x30 to 0xA0, never zero and never full, so the
            // image is not taken for an opaque one.
            const uint32_t a = c.opaque ? 0xFFu : uint32_t(0x30 + 16 * (x % 8));
            // x % 8 also fixes x % 4, so there are at most 8 * 4 = 32 colours, well within a
            // 256-entry palette.
            if (c.palette) // few colours
                return a << 24 | uint32_t(x % 4 * 60) << 16 | uint32_t(y % 4 * 50) << 8;
            return a << 24 | uint32_t(x * 7 % 256) << 16 | uint32_t(y * 13 % 256) << 8 |
                   uint32_t((x * y) % 256);
        };
        auto image = MakeImage(70, 9, pixel);
        image->mFlags = c.flags;
        if (c.palette) {
            ASSERT_TRUE(image->ConvertToPalette());
        }
        ASSERT_NE(GridOf(*image), nullptr);
        ASSERT_GT(image->mTextureGrid->mColumns, 1);
        // All the image's own copies of its pixels go, plain and palettised, without marking a
        // change. The grid therefore still counts as current and is the only source left for
        // GetPixels.
        delete[] image->mBits;
        image->mBits = nullptr;
        delete[] image->mColorIndices;
        image->mColorIndices = nullptr;
        delete[] image->mColorTable;
        image->mColorTable = nullptr;
        const uint32_t* bits = image->GetPixels(); // rebuilt from the textures
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 70; ++x)
                ASSERT_EQ(bits[size_t(y) * 70 + size_t(x)], c.expect(pixel(x, y)))
                    << x << "," << y;
    }
}

TEST_F(Grids, ReadBackConversionsAndRefusals)
{
    Start3D();
    auto image = MakeImage(2, 1, [](int, int) { return 0x80000000u; });
    image->mFlags = Vrim::ImageFlag_UseA4R4G4B4;
    TextureGrid* grid = GridOf(*image);
    ASSERT_EQ(grid->mFormat, Vrim::TextureFormat_A4R4G4B4);
    // Writes texels straight into the texture, past the image, so the values read back can only
    // have come from there.
    auto* texels = reinterpret_cast<uint16_t*>(const_cast<uint8_t*>(grid->mPieces[0].mTexture->Pixels()));
    // 0x8F00 holds alpha 8 and red F, and each four-bit value returns in the upper half of its
    // byte: 0x80F00000.
    texels[0] = 0x8F00;
    texels[1] = 0xFFFF;
    EXPECT_TRUE(D3DInterface::CopyTexturesToPixels(image.get()));
    EXPECT_EQ(image->mBits[0], 0x80F00000u);
    EXPECT_EQ(image->mBits[1], 0xF0F0F0F0u);

    auto opaque = MakeImage(1, 1, [](int, int) { return 0xFF000000u; });
    TextureGrid* g565 = GridOf(*opaque);
    ASSERT_EQ(g565->mFormat, Vrim::TextureFormat_R5G6B5);
    reinterpret_cast<uint16_t*>(const_cast<uint8_t*>(g565->mPieces[0].mTexture->Pixels()))[0] = 0xFFFF;
    EXPECT_TRUE(D3DInterface::CopyTexturesToPixels(opaque.get()));
    EXPECT_EQ(opaque->mBits[0], 0xFFF8FCF8u);

    // A grid older than the pixels gives nothing back and leaves them alone.
    opaque->mBits[0] = 0x12345678u;
    // Moves the image's change count past the grid's, which makes the textures out of date;
    // copying them back would overwrite the newer pixels.
    opaque->MarkPixelsChanged();
    EXPECT_FALSE(D3DInterface::CopyTexturesToPixels(opaque.get()));
    EXPECT_EQ(opaque->mBits[0], 0x12345678u);

    // A texture that cannot be locked is recorded.
    DDrawAdapter::Faults().lockTexture = DDERR_SURFACELOST;
    // Uses the first image because its grid is still current, so the copy gets as far as the
    // failing lock.
    EXPECT_FALSE(D3DInterface::CopyTexturesToPixels(image.get()));
    EXPECT_EQ(Vrim::gD3DErrorText, "Lock Texture: DDERR_SURFACELOST");
}

TEST_F(Grids, ImagesLeavingDirect3DTakeTheirGridsAlong)
{
    Start3D();
    // Counted after Start3D, so the device's own surfaces are part of the baseline.
    const size_t before = DDrawAdapter::LiveSurfaces();
    {
        auto image = MakeImage(8, 8, [](int, int) { return 0x80000000u; });
        GridOf(*image);
        EXPECT_EQ(DDrawAdapter::LiveSurfaces(), before + 1);
        image->Free3DTextures();
        EXPECT_EQ(image->mTextureGrid, nullptr);
        EXPECT_TRUE(mD3D->Images.empty());
        EXPECT_EQ(DDrawAdapter::LiveSurfaces(), before);
        // Builds the grid a second time so that the end of this block tests the destructor with a
        // texture still held, apart from the explicit release above.
        GridOf(*image);
    }
    EXPECT_TRUE(mD3D->Images.empty()) << "the destructor removed it";
    EXPECT_EQ(DDrawAdapter::LiveSurfaces(), before);
}

} // namespace
