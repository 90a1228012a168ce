// A line of text drawn by the framework's fonts beside FreeType used directly, into an 800 x 600
// image. Like with like: the peer renders each glyph once into a table by character, as both of
// our fonts keep their glyphs, and then only blends the cached coverage on every draw. The image
// font is the same face rendered at the same size into its strip, drawn once with its body layer
// alone and once with its shadow layer, which the peer then draws too.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchCase.h"
#include "graphics/FontData.h"
#include "graphics/Graphics.h"
#include "graphics/ImageFont.h"
#include "graphics/MemoryImage.h"
#include "graphics/SysFont.h"
#include "platform/fonts/SystemFont.h"

using namespace Vrim;

namespace {

namespace fs = std::filesystem;

const char* kLine = "The town of Kelvarra grows by the sea: 1234567890";
constexpr int kWidth = 800, kHeight = 600;
constexpr uint32_t kBackground = 0xFF336699;

// The peer: FreeType's glyphs rendered once and kept in a table by character, as our fonts keep
// theirs, blended by coverage on each draw.
class CachedFreeType {
public:
    CachedFreeType()
    {
        FT_Init_FreeType(&mLibrary);
        const std::string file = plat::SystemFont::ResolveFaceFile("DejaVu Sans", 400, false);
        if (FT_New_Face(mLibrary, file.c_str(), 0, &mFace) != 0) {
            mFace = nullptr;
            return;
        }
        FT_Set_Pixel_Sizes(mFace, 0, 12);
        for (const char* p = kLine; *p; ++p) {
            Glyph& g = mGlyphs[static_cast<unsigned char>(*p)];
            if (g.present || FT_Load_Char(mFace, static_cast<unsigned char>(*p), FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot slot = mFace->glyph;
            g.present = true;
            g.width = int(slot->bitmap.width);
            g.rows = int(slot->bitmap.rows);
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.advance = int(slot->advance.x >> 6);
            for (int row = 0; row < g.rows; ++row)
                for (int col = 0; col < g.width; ++col)
                    g.coverage.push_back(slot->bitmap.buffer[row * slot->bitmap.pitch + col]);
        }
    }
    ~CachedFreeType()
    {
        if (mFace)
            FT_Done_Face(mFace);
        FT_Done_FreeType(mLibrary);
    }
    bool Ready() const { return mFace != nullptr; }

    // The line in 0x00RRGGBB at opacity / 255 with its baseline at y.
    void Draw(uint32_t* bits, int x, int y, uint32_t rgb, uint32_t opacity = 255) const
    {
        int pen = x;
        for (const char* p = kLine; *p; ++p) {
            const Glyph& g = mGlyphs[static_cast<unsigned char>(*p)];
            for (int row = 0; row < g.rows; ++row) {
                uint32_t* line = bits + (y - g.top + row) * kWidth + pen + g.left;
                const uint8_t* cov = g.coverage.data() + size_t(row) * size_t(g.width);
                for (int col = 0; col < g.width; ++col) {
                    const uint32_t a = opacity == 255 ? cov[col] : (cov[col] * opacity + 127) / 255;
                    if (!a)
                        continue;
                    uint32_t out = 0xFF000000u;
                    for (int c = 0; c < 24; c += 8) {
                        const uint32_t d = (line[col] >> c) & 0xFF;
                        out |= ((((rgb >> c) & 0xFF) * a + d * (255 - a) + 127) / 255) << c;
                    }
                    line[col] = out;
                }
            }
            pen += g.advance;
        }
    }

private:
    struct Glyph {
        bool present = false;
        int width = 0, rows = 0, left = 0, top = 0, advance = 0;
        std::vector<uint8_t> coverage;
    };
    FT_Library mLibrary = nullptr;
    FT_Face mFace = nullptr;
    Glyph mGlyphs[256];
};

void Clear(uint32_t* bits)
{
    std::fill_n(bits, kWidth * kHeight, kBackground);
}

// A copy of the fixture font in a folder of its own, with its shadow layer or without.
class FixtureCopy {
public:
    explicit FixtureCopy(bool shadow)
    {
        mDir = fs::temp_directory_path() / ("kelvarra_font_text_" + std::to_string(::getpid()) + (shadow ? "_s" : ""));
        fs::create_directories(mDir);
        const fs::path fixtures = fs::path(KELVARRA_SOURCE_DIR) / "tests/fixtures/fonts";
        fs::copy_file(fixtures / "sans12.png", mDir / "sans12.png", fs::copy_options::overwrite_existing);
        std::ifstream in(fixtures / "sans12.txt", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!shadow)
            text = text.substr(0, text.find("CreateLayerFrom Shadow"));
        std::ofstream(mDir / "sans12.txt", std::ios::binary) << text;
    }
    ~FixtureCopy()
    {
        std::error_code ignored;
        fs::remove_all(mDir, ignored);
    }
    std::string Descriptor() const { return (mDir / "sans12.txt").string(); }

private:
    fs::path mDir;
};

} // namespace

int main()
{
    std::printf("A line of text: ours (image font, system font) against FreeType with cached glyphs\n");
    MemoryImage ours, peer;
    ours.Create(kWidth, kHeight);
    peer.Create(kWidth, kHeight);
    CachedFreeType freetype;
    if (!freetype.Ready()) {
        std::printf("font_text: no DejaVu Sans; nothing measured\n");
        return 0;
    }
    const FixtureCopy plainCopy(false), shadowCopy(true);
    ImageFont imageFont(static_cast<ImageRegistry*>(nullptr), plainCopy.Descriptor());
    ImageFont shadowFont(static_cast<ImageRegistry*>(nullptr), shadowCopy.Descriptor());
    SysFont sysFont("DejaVu Sans", 9);
    const Color colour(255, 240, 200);
    const uint32_t rgb = 0xFFF0C8;
    const int x = 10, y = 300;

    Graphics g(&ours);
    struct Side {
        const char* name;
        Font* font;
        bool shadow;
        int tolerated;
        const char* why;
    };
    std::vector<Side> sides;
    if (imageFont.mFontData->mLoaded && shadowFont.mFontData->mLoaded) {
        sides.push_back({"imagefont", &imageFont, false, 3,
                         "ours weighs by coverage / 256 and rounds down, the peer by / 255 and rounds"});
        sides.push_back({"imagefont-shadow", &shadowFont, true, 3,
                         "the shadow at half opacity also weighs by / 256 in ours, by / 255 in the peer"});
    } else {
        std::printf("font_text: the fixture image font was not found\n");
    }
    sides.push_back({"sysfont", &sysFont, false, 6,
                     "colour and alpha are recovered from the text over white and over black by integer "
                     "divisions, then weighed by / 256, against coverage / 255"});
    for (const Side& side : sides) {
        auto drawPeer = [&] {
            if (side.shadow)
                freetype.Draw(peer.GetPixels(), x + 1, y + 1, 0, 127);
            freetype.Draw(peer.GetPixels(), x, y, rgb);
        };
        Clear(peer.GetPixels());
        drawPeer();
        Clear(ours.GetPixels());
        ours.MarkPixelsChanged();
        side.font->DrawString(&g, x, y, kLine, colour, g.mClipRect);
        bench::PrintCheck(std::string("text/") + side.name, "FreeType-cached",
                          bench::MaxChannelDifference(ours.GetPixels(), peer.GetPixels(), size_t(kWidth) * kHeight,
                                                      false),
                          side.tolerated, side.why);
        bench::Case(std::string("text/") + side.name, [&] {
            side.font->DrawString(&g, x, y, kLine, colour, g.mClipRect);
        }, "FreeType-cached", drawPeer);
    }
    return 0;
}
