// A line of text drawn by the framework's fonts beside FreeType used directly, into an 800 x 600
// image. Like with like: the peer renders each glyph once into a cache, as both of our fonts keep
// their glyphs, and then only blends the cached coverage on every draw.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <map>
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

const char* kLine = "The town of Kelvarra grows by the sea: 1234567890";

std::string FixtureFont() { return std::string(KELVARRA_SOURCE_DIR) + "/tests/fixtures/fonts/sans12.txt"; }

// The peer: FreeType's glyphs rendered once and kept, blended by coverage on each draw.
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
            const unsigned char c = static_cast<unsigned char>(*p);
            if (mGlyphs.count(c) || FT_Load_Char(mFace, c, FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot slot = mFace->glyph;
            Glyph g;
            g.width = int(slot->bitmap.width);
            g.rows = int(slot->bitmap.rows);
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.advance = int(slot->advance.x >> 6);
            for (int row = 0; row < g.rows; ++row)
                for (int col = 0; col < g.width; ++col)
                    g.coverage.push_back(slot->bitmap.buffer[row * slot->bitmap.pitch + col]);
            mGlyphs[c] = std::move(g);
        }
    }
    ~CachedFreeType()
    {
        if (mFace)
            FT_Done_Face(mFace);
        FT_Done_FreeType(mLibrary);
    }
    bool Ready() const { return mFace != nullptr; }

    void Draw(uint32_t* bits, int x, int y) const
    {
        const uint32_t rgb[3] = {200, 240, 255}; // blue, green, red
        int pen = x;
        for (const char* p = kLine; *p; ++p) {
            auto it = mGlyphs.find(static_cast<unsigned char>(*p));
            if (it == mGlyphs.end())
                continue;
            const Glyph& g = it->second;
            for (int row = 0; row < g.rows; ++row) {
                uint32_t* line = bits + (y - g.top + row) * 800 + pen + g.left;
                const uint8_t* cov = g.coverage.data() + size_t(row) * size_t(g.width);
                for (int col = 0; col < g.width; ++col) {
                    const uint32_t a = cov[col];
                    if (!a)
                        continue;
                    uint32_t out = 0xFF000000u;
                    for (int c = 0; c < 3; ++c) {
                        const uint32_t d = (line[col] >> (8 * c)) & 0xFF;
                        out |= ((rgb[c] * a + d * (255 - a) + 127) / 255) << (8 * c);
                    }
                    line[col] = out;
                }
            }
            pen += g.advance;
        }
    }

private:
    struct Glyph {
        int width = 0, rows = 0, left = 0, top = 0, advance = 0;
        std::vector<uint8_t> coverage;
    };
    FT_Library mLibrary = nullptr;
    FT_Face mFace = nullptr;
    std::map<unsigned char, Glyph> mGlyphs;
};

// The ink of a drawn line: the sum over the image of how far each pixel moved from black.
double Ink(const uint32_t* bits)
{
    double sum = 0;
    for (int i = 0; i < 800 * 600; ++i)
        sum += double(((bits[i] >> 16) & 0xFF) + ((bits[i] >> 8) & 0xFF) + (bits[i] & 0xFF));
    return sum;
}

void Clear(MemoryImage& image)
{
    std::fill_n(image.GetPixels(), 800 * 600, 0xFF000000u);
    image.MarkPixelsChanged();
}

} // namespace

int main()
{
    std::printf("A line of text: ours (image font, system font) against FreeType with cached glyphs\n");
    MemoryImage ours, peer;
    ours.Create(800, 600);
    peer.Create(800, 600);
    CachedFreeType freetype;
    if (!freetype.Ready()) {
        std::printf("font_text: no DejaVu Sans; nothing measured\n");
        return 0;
    }
    ImageFont imageFont(static_cast<ImageRegistry*>(nullptr), FixtureFont());
    SysFont sysFont("DejaVu Sans", 9);
    const Color colour(255, 240, 200);

    Graphics g(&ours);
    auto drawPeer = [&] { freetype.Draw(peer.GetPixels(), 10, 300); };
    Clear(peer);
    drawPeer();
    const double peerInk = Ink(peer.GetPixels());

    struct Side {
        const char* name;
        Font* font;
        double tolerated; // share of the peer's ink
        const char* why;
    };
    std::vector<Side> sides;
    if (imageFont.mFontData->mLoaded)
        sides.push_back({"imagefont", &imageFont, 0.5,
                         "another face at about the same size: only the amount of ink compares"});
    else
        std::printf("font_text: the fixture image font was not found\n");
    sides.push_back({"sysfont", &sysFont, 0.1,
                     "the same face and size through the system font's own rendering and blend"});
    for (const Side& side : sides) {
        Clear(ours);
        side.font->DrawString(&g, 10, 300, kLine, colour, g.mClipRect);
        const double ink = Ink(ours.GetPixels());
        const double off = peerInk > 0 ? std::abs(ink - peerInk) / peerInk : 1.0;
        std::printf("check text/%s vs FreeType: ink %.0f against %.0f, off by %.0f%%, tolerated %.0f%% (%s)%s\n",
                    side.name, ink, peerInk, off * 100, side.tolerated * 100, side.why,
                    off > side.tolerated ? " -- OUTPUTS DISAGREE" : "");
        bench::Case(std::string("text/") + side.name, [&] {
            side.font->DrawString(&g, 10, 300, kLine, colour, g.mClipRect);
        }, "FreeType-cached", drawPeer);
    }
    return 0;
}
