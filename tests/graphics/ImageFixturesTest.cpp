// Image files as other programs write them (tests/fixtures/images, made by make_images.sh), each
// compared with ImageMagick's decode of the same file (NAME.rgba) or with values worked out by hand.
#include "graphics/ImageLib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/TempFolder.h"

using namespace Vrim::ImageLib;

namespace {

using ImagePtr = std::unique_ptr<Image>;
using Bytes = std::vector<uint8_t>;

std::string FixturePath(const std::string& name) { return std::string(KELVARRA_FIXTURES) + "/images/" + name; }

// Red, green, blue, alpha bytes as 0xAARRGGBB words.
std::vector<uint32_t> FromRgba(const Bytes& rgba)
{
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        pixels.push_back(uint32_t(rgba[i + 3]) << 24 | uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 |
                         rgba[i + 2]);
    return pixels;
}

struct FixtureCase {
    const char* file;
    int width, height;
    std::vector<uint32_t> expected; // empty: the file's .rgba reference
    int tolerance = 0;              // per channel
};

void CheckFixtures(const std::vector<FixtureCase>& cases)
{
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = FixturePath(c.file);
        ImagePtr image(LoadImageFile(path, false));
        ASSERT_TRUE(image) << GetLoadFailure();
        ASSERT_EQ(image->mWidth, c.width);
        ASSERT_EQ(image->mHeight, c.height);
        std::vector<uint32_t> expected = c.expected;
        if (expected.empty())
            expected = FromRgba(ReadFileBytes(path.substr(0, path.rfind('.')) + ".rgba"));
        ASSERT_EQ(expected.size(), size_t(c.width) * c.height);
        for (size_t i = 0; i < expected.size(); ++i) {
            for (int shift = 0; shift < 32; shift += 8) {
                int got = int(image->mPixels[i] >> shift & 0xFF), want = int(expected[i] >> shift & 0xFF);
                ASSERT_LE(std::abs(got - want), c.tolerance)
                    << "pixel " << i << " channel shift " << shift << ": " << std::hex << image->mPixels[i]
                    << " against " << expected[i];
            }
        }
    }
}

} // namespace

// The origin bit, not the alpha bits, sets the row order; a colour map before true-colour pixels
// is passed over; 5-bit levels reach 255.
TEST(ImageFixtures, Tga)
{
    CheckFixtures({
        {"top_left_32.tga", 4, 3, {}},
        {"top_left_rle_32.tga", 4, 3, {}},
        {"bottom_left_24.tga", 4, 3, {}},
        {"bottom_left_32.tga", 4, 3, {}},
        // ImageMagick reads the colour map as pixels: by hand, red, green / blue, white.
        {"colour_map_24.tga", 2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}},
        // Levels 31, 16, 8 and 1 of 31 are 255, 132, 66 and 8 of 255 (v x 255 / 31, rounded).
        {"rgb555_16.tga", 4, 1, {0xFFFF0000, 0xFF008400, 0xFF000042, 0xFF080808}},
    });
}

// Print files: YCCK as the library writes CMYK by default, CMYK with Adobe's inverted samples, and
// CMYK without the marker, whose samples are not inverted.
TEST(ImageFixtures, JpegInk)
{
    const std::vector<uint32_t> adobe = FromRgba(ReadFileBytes(FixturePath("cmyk_adobe.rgba")));
    CheckFixtures({
        {"ycck.jpg", 16, 16, {}, 1},
        {"cmyk_adobe.jpg", 16, 16, {}, 1},
        {"cmyk_plain.jpg", 16, 16, adobe, 1},
    });
}

// The logical screen with the first frame at its offset; outside the frame it is transparent.
TEST(ImageFixtures, GifFrameOnItsScreen)
{
    CheckFixtures({{"frame_offset.gif", 20, 20, {}}});
}

// Highly compressed data are not mistaken for a size the data cannot hold.
TEST(ImageFixtures, PngAsTallAsDeflateAllows)
{
    CheckFixtures({{"tall_grey.png", 16, 16000, std::vector<uint32_t>(16 * 16000, 0xFF000000u)}});
}

TEST(ImageFixtures, JpegExtensionIsSearched)
{
    TempFolder dir;
    std::filesystem::copy_file(FixturePath("ycck.jpg"), dir / "photo.jpeg");
    for (const char* name : {"photo", "photo.jpeg", "photo.JPEG"}) {
        SCOPED_TRACE(name);
        ImagePtr image(LoadImageFile(dir / name, false));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->mWidth, 16);
    }
}

// A file that is there but refused says which file and why; a missing one says nothing.
TEST(ImageFixtures, RefusalsNameTheFileAndTheReason)
{
    TempFolder dir;
    std::filesystem::copy_file(FixturePath("palette.tga"), dir / "palette.tga");
    std::filesystem::copy_file(FixturePath("top_left_32.tga"), dir / "ok.tga");
    {
        std::ofstream(dir / "cut.png", std::ios::binary) << "\x89PNG\r\n\x1a\n";
        std::ofstream(dir / "noise.gif", std::ios::binary) << "GIF89a";
    }
    struct Case {
        const char* name;
        std::vector<std::string> parts; // empty: no image and no text
    } cases[] = {
        {"palette", {"palette.tga: ", "colour-mapped TGA (image type 1) is not supported"}},
        {"palette.tga", {"palette.tga: colour-mapped"}},
        {"cut", {"cut.png: PNG error: "}},
        {"noise.gif", {"noise.gif: GIF file cut short"}},
        {"missing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ImagePtr(LoadImageFile(dir / c.name, true)));
        const std::string failure = GetLoadFailure();
        if (c.parts.empty()) {
            EXPECT_EQ(failure, "");
            continue;
        }
        for (const std::string& part : c.parts)
            EXPECT_NE(failure.find(part), std::string::npos) << failure;
        EXPECT_EQ(failure.rfind(dir / "", 0), 0u) << failure; // the file as it was found
    }
    // A later load starts afresh.
    ImagePtr ok(LoadImageFile(dir / "ok", false));
    ASSERT_TRUE(ok);
    EXPECT_EQ(GetLoadFailure(), "");
}
