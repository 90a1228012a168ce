/*
 * Tests image fonts from their descriptor or widths file through to the drawn glyphs. The
 * fixture's tests write such a file beside a copied glyph strip, load a font from it and then
 * change its size, scale or tags; these changes take hold when the font next prepares its active
 * layers, which measuring a string also brings about. Text is then drawn through a Graphics,
 * either to an image that records the blits or to memory images whose pixels are compared or
 * hashed. Clones share the loaded data by reference count but hold their own rescaled images.
 */
#include "graphics/FontData.h"
#include "graphics/Graphics.h"
#include "graphics/ImageFont.h"
#include "graphics/MemoryImage.h"
#include "graphics/PixelRows.h"
#include "support/Images.h"
#include "support/PixelCompare.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace Vrim;
namespace fs = std::filesystem;

namespace {

// The typed null selects the constructor that reads a descriptor; a bare nullptr would fit the one
// taking an image and a widths file just as well.
ImageRegistry* const kNoApp = nullptr;

// Records the blits a Graphics hands it.
class RecordingImage : public Image {
public:
    struct Blit {
        Image* source;
        int x, y;
        Rect src;
        Color color;
        DrawMode mode;
    };
    // Sets a size and nothing else, so a Graphics has bounds to clip to although there is nowhere
    // to draw.
    RecordingImage(int w, int h)
    {
        mWidth = w;
        mHeight = h;
    }
    // Keeps the arguments in call order and draws nothing. The source stays a plain pointer, so a
    // test that reads it must do so while the font owning that image is alive and has not been
    // prepared anew.
    void Blt(Image* source, int x, int y, const Rect& srcRect, const Color& color, DrawMode drawMode) override
    {
        blits.push_back({source, x, y, srcRect, color, drawMode});
    }
    std::vector<Blit> blits;
};

// A folder holding the generated 12-pixel strip and a descriptor written by the test.
class FontFolder : public ::testing::Test {
protected:
    // The process id and the test's name keep the folders of tests running side by side apart. The
    // strip is copied in because the descriptors name it simply as 'sans12.png'.
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
               ("imagefont_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        fs::copy_file(KELVARRA_FIXTURES "/fonts/sans12.png", dir_ / "sans12.png");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Layers "Body" (and whatever extra commands add) on the strip, cut up as the generator does.
    std::unique_ptr<ImageFont> Make(const std::string& extra, const std::string& name = "font.txt")
    {
        // Everything from the command that creates the shadow layer onwards is cut off, then the
        // test's commands are appended, so they can build on the layer Main. If that command were
        // not found, the whole text would be kept and the fonts would start with one layer more
        // than the tests count on.
        std::ifstream generated(KELVARRA_FIXTURES "/fonts/sans12.txt");
        std::string text((std::istreambuf_iterator<char>(generated)), std::istreambuf_iterator<char>());
        // Keep the generator's defines and the body layer; drop its shadow.
        text = text.substr(0, text.find("CreateLayerFrom Shadow"));
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the font opens it.
        std::ofstream(dir_ / name, std::ios::binary) << text << extra;
        auto font = std::make_unique<ImageFont>(kNoApp, (dir_ / name).string());
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(font->mFontData->mLoaded) << font->mFontData->mErrorText;
        return font;
    }
    // Writes the descriptor exactly as given and does not check that it loaded, since one test
    // passes text that must fail. The other callers assert mLoaded themselves.
    std::unique_ptr<ImageFont> MakeRaw(const std::string& text)
    {
        std::ofstream(dir_ / "raw.txt", std::ios::binary) << text;
        return std::make_unique<ImageFont>(kNoApp, (dir_ / "raw.txt").string());
    }

    fs::path dir_;
};

// A 32-bit FNV-1a hash of the pixels. The bytes are taken from each word by shifting, lowest
// first, so the result does not depend on the machine's byte order.
uint32_t Checksum(MemoryImage& image)
{
    uint32_t h = 2166136261u;
    const uint32_t* bits = image.GetPixels();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i) {
        for (int b = 0; b < 32; b += 8) {
            h ^= (bits[i] >> b) & 0xFF;
            h *= 16777619u;
        }
    }
    return h;
}

// Layer names are kept in capitals: a layer created as Glow has to be asked for as GLOW. An
// unknown name makes at() throw, which fails the test.
const FontLayer& Layer(ImageFont& font, const std::string& name)
{
    return *font.mFontData->mLayerMap.at(name);
}

// Draws the text onto both kinds of target from one background and compares every pixel.
void ExpectStraightMatchesBlits(ImageFont& font, const std::string& text, int x, int y, const Color& color,
                                const Rect& clip, int tx, int ty, bool opaque)
{
    const int w = 90, h = 40;
    // Both targets start from the same pixels, so a difference afterwards can come from nothing
    // but the way the text was drawn.
    const std::vector<uint32_t> bg = NoisyPixels(w, h, opaque, 12345);
    MemoryImage straight;
    BlittedImage blitted;
    straight.SetPixels(bg.data(), w, h, true);
    blitted.SetPixels(bg.data(), w, h, true);
    // The cast gives both entries the single pointer type that a braced list needs; the object
    // behind the second one is still a BlittedImage, so its own overrides apply.
    for (MemoryImage* target : {&straight, static_cast<MemoryImage*>(&blitted)}) {
        Graphics g(target);
        g.Translate(tx, ty);
        g.IntersectClip(clip.mX, clip.mY, clip.mWidth, clip.mHeight);
        font.DrawString(&g, x, y, text, color, g.mClipRect);
    }
    EXPECT_TRUE(SamePixels(reinterpret_cast<const uint8_t*>(straight.GetPixels()),
                           reinterpret_cast<const uint8_t*>(blitted.GetPixels()), w, h, w * 4, 4));
    // Index w * h is the word just after the 90 x 40 pixels. It must still hold the sentinel,
    // which catches a glyph row written past the end of the buffer.
    EXPECT_EQ(straight.GetPixels()[w * h], MemoryImage::kSentinel);
}

} // namespace

TEST(GeneratedImageFont, LoadsMeasuresAndDrawsPinnedPixels)
{
    ImageFont font(kNoApp, KELVARRA_FIXTURES "/fonts/sans12.txt");
    ASSERT_TRUE(font.mFontData->mLoaded) << font.mFontData->mErrorText;
    EXPECT_EQ(font.GetPointSize(), 12);
    EXPECT_EQ(font.GetAscent(), 12);
    EXPECT_EQ(font.GetHeight(), 15);
    EXPECT_EQ(font.GetDescent(), 3);
    EXPECT_EQ(font.GetLineSpacing(), 15);
    EXPECT_EQ(font.mActiveLayers.size(), 2u);

    const struct {
        const char* text;
        int width;
    } widths[] = {
        {"", 0}, {"H", 9}, {"Hello, World!", 77}, {"Kelvarra 1.10", 81}, {"\xC4\xD6\xFC\xE9", 32}, {"\x81", 0},
    };
    for (const auto& w : widths)
        EXPECT_EQ(font.GetStringWidth(w.text), w.width) << w.text;
    // The face's kerning pairs came along.
    EXPECT_EQ(font.GetStringWidth("To"), font.GetCharWidth('T') + font.GetCharWidth('o') - 1);
    // Kerning depends on the order of the pair: "To" is drawn together by one pixel, "oT" is not.
    EXPECT_EQ(font.GetStringWidth("oT"), font.GetCharWidth('T') + font.GetCharWidth('o'));

    MemoryImage canvas;
    canvas.Create(120, 20);
    uint32_t* bits = canvas.GetPixels();
    std::fill_n(bits, 120 * 20, 0xFF336699u);
    // The pixels were filled through the raw pointer, which the image cannot notice by itself.
    canvas.MarkPixelsChanged();
    Graphics g(&canvas);
    g.SetFont(&font);
    g.SetColor(Color(255, 230, 120));
    int width = -1;
    font.DrawStringLayered(&g, 3, 14, "Kelvarra \xC4!", g.mColor, g.mClipRect, nullptr, &width);
    EXPECT_EQ(width, font.GetStringWidth("Kelvarra \xC4!"));
    // Setting this environment variable prints the line as text, which helps to judge a changed
    // checksum by eye. Red picks one of ten characters: the background's 0x33 = 51 gives 51 * 9 /
    // 255 = 1, a dot, and full ink at 255 gives 9, an @.
    if (getenv("KELVARRA_DUMP_FONT")) {
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 120; ++x)
                putchar(" .:-=+*#%@"[((bits[y * 120 + x] >> 16) & 0xFF) * 9 / 255]);
            putchar('\n');
        }
    }
    EXPECT_EQ(Checksum(canvas), 3237121371u) << "pinned checksum of the drawn line";
    EXPECT_EQ(g.mColor, Color(255, 230, 120)) << "the context's colour is put back";
    EXPECT_FALSE(g.mTintImages);

    // Rescaled once to 18 points: glyphs and advances 1.5 times as large.
    font.SetPointSize(18);
    MemoryImage large;
    large.Create(160, 30);
    Graphics h(&large);
    // The context's colour is not set here; the colour passed to the call is the one the text is
    // drawn with.
    font.DrawStringLayered(&h, 2, 21, "Kelvarra \xC4!", Color(255, 255, 255), h.mClipRect, nullptr, &width);
    EXPECT_EQ(width, font.GetStringWidth("Kelvarra \xC4!"));
    EXPECT_EQ(font.GetAscent(), 18);
    if (getenv("KELVARRA_DUMP_FONT")) {
        const uint32_t* px = large.GetPixels();
        for (int y = 0; y < 30; ++y) {
            // This canvas was given no background, so the ink is read from the alpha channel
            // instead of red.
            for (int x = 0; x < 160; ++x)
                putchar(" .:-=+*#%@"[(px[y * 160 + x] >> 24) * 9 / 255]);
            putchar('\n');
        }
    }
    EXPECT_EQ(Checksum(large), 265570261u) << "pinned checksum of the rescaled line";
}

// Going from 12 to 16 points multiplies by 16 / 12. Ascent 12 becomes 16 and height 15 becomes 20,
// but not before a call that prepares the layers, which GetStringWidth does and GetAscent does
// not.
TEST_F(FontFolder, PointSizesRescaleGlyphsAndAdvances)
{
    auto font = Make("");
    const FontLayer& body = Layer(*font, "MAIN");
    ASSERT_EQ(font->mActiveLayers.size(), 1u);
    EXPECT_EQ(font->mActiveLayers.front().mImage, body.mImage.GetImage()) << "drawn at its own size: no copy";
    EXPECT_FALSE(font->mActiveLayers.front().OwnsImage());

    font->SetPointSize(16);
    EXPECT_EQ(font->GetAscent(), 12) << "metrics wait for the next preparation";
    for (const char* text : {"H", "i", "Kelvarra", "nm.n"}) {
        // Each advance is scaled and cut to a whole number before adding: two widths of 5 give 6 +
        // 6 = 12, whereas scaling their sum would give 13. No kerning is added here, so a text
        // with a kerned pair would not fit this loop.
        int expected = 0;
        for (const char* p = text; *p; ++p)
            expected += body.mChars[static_cast<unsigned char>(*p)].mWidth * 16 / 12;
        EXPECT_EQ(font->GetStringWidth(text), expected) << text;
    }
    EXPECT_EQ(font->GetAscent(), 16);
    EXPECT_EQ(font->GetHeight(), 20);
    const ActiveFontLayer& scaled = font->mActiveLayers.front();
    ASSERT_TRUE(scaled.OwnsImage());
    EXPECT_EQ(scaled.mCharRects[uint8_t('H')].mWidth, body.mChars[uint8_t('H')].mImageRect.mWidth * 16 / 12);
    EXPECT_EQ(scaled.mImage->GetHeight(), 20);

    RecordingImage target(200, 40);
    Graphics g(&target);
    int width = 0;
    font->DrawStringLayered(&g, 10, 30, "HH", Color::White, g.mClipRect, nullptr, &width);
    ASSERT_EQ(target.blits.size(), 2u);
    // The text's y is the baseline, so a glyph's top lies one ascent above it, at 30 - 16 = 14.
    // The second H starts one full advance after the first.
    EXPECT_EQ(target.blits[1].x - target.blits[0].x, font->GetCharWidth('H'));
    EXPECT_EQ(target.blits[0].y, 30 - 16);
    EXPECT_EQ(width, font->GetStringWidth("HH"));
}

TEST_F(FontFolder, UnsizedLayerIsUsedDirectlyAtScaleOneAndCopiedTwiceAsLargeAtTwo)
{
    auto font = MakeRaw("CreateLayer A; LayerSetImage A 'sans12.png';"
                        "LayerSetImageMap A ('x' 'y') ((0 0 6 15) (6 0 5 15)); LayerSetCharWidths A ('x') (6)");
    ASSERT_TRUE(font->mFontData->mLoaded) << font->mFontData->mErrorText;
    Image* strip = Layer(*font, "A").mImage.GetImage();
    EXPECT_EQ(font->mActiveLayers.front().mImage, strip);
    font->SetScale(2.0);
    EXPECT_EQ(font->GetCharWidth('x'), 12);
    // The layer is fetched again after the measurement above, because that is where the new scale
    // replaced the active layers.
    const ActiveFontLayer& big = font->mActiveLayers.front();
    EXPECT_NE(big.mImage, strip);
    // The copy holds the mapped glyphs side by side: x is 6 * 2 = 12 wide, y starts there and is 5
    // * 2 = 10 wide, which makes 22 in all.
    EXPECT_EQ(big.mCharRects[uint8_t('x')], Rect(0, 0, 12, 30));
    EXPECT_EQ(big.mCharRects[uint8_t('y')], Rect(12, 0, 10, 30));
    EXPECT_EQ(big.mImage->GetWidth(), 22);
}

// Main is active throughout, while the tag decides between Glow, which requires it, and Plain,
// which excludes it. There are two layers either way, so the count proves nothing and the last
// layer's identity is checked. Tags ignore case, and adding a present tag or removing an absent
// one returns false.
TEST_F(FontFolder, TagsSwitchLayersAtTheNextPreparation)
{
    auto font = Make("CreateLayerFrom Glow Main; LayerRequireTags Glow ('SHADOW');"
                     "CreateLayerFrom Plain Main; LayerExcludeTags Plain ('shadow')");
    EXPECT_EQ(font->mActiveLayers.size(), 2u);
    EXPECT_TRUE(font->AddTag("shadow"));
    EXPECT_FALSE(font->AddTag("Shadow"));
    EXPECT_TRUE(font->HasTag("SHADOW"));
    font->PrepareIfNeeded();
    ASSERT_EQ(font->mActiveLayers.size(), 2u);
    EXPECT_EQ(font->mActiveLayers.back().mBaseLayer, &Layer(*font, "GLOW"));
    EXPECT_TRUE(font->RemoveTag("SHADOW"));
    EXPECT_FALSE(font->RemoveTag("shadow"));
    font->PrepareIfNeeded();
    ASSERT_EQ(font->mActiveLayers.size(), 2u);
    EXPECT_EQ(font->mActiveLayers.back().mBaseLayer, &Layer(*font, "PLAIN"));
}

// A bound of -1 leaves that end of the range open, and the other bound is included: Small is still
// active at 10 and gone at 11, Large is active at 20.
TEST_F(FontFolder, PointRangesSelectLayers)
{
    auto font = Make("CreateLayerFrom Small Main; LayerPointRange Small -1 10;"
                     "CreateLayerFrom Large Main; LayerPointRange Large 20 -1");
    // Turns the active layers back into names by looking up their base layers in the map. The
    // explicit preparation is needed because SetPointSize alone leaves the old list in place.
    auto active = [&](int size) {
        font->SetPointSize(size);
        font->PrepareIfNeeded();
        std::string names;
        for (const ActiveFontLayer& a : font->mActiveLayers)
            for (const auto& [name, layer] : font->mFontData->mLayerMap)
                if (layer == a.mBaseLayer)
                    names += name + " ";
        return names;
    };
    EXPECT_EQ(active(10), "MAIN SMALL ");
    EXPECT_EQ(active(11), "MAIN ");
    EXPECT_EQ(active(20), "MAIN LARGE ");
}

TEST_F(FontFolder, LowerOrdersDrawFirstWhateverTheirPlaceInTheText)
{
    const Color red(255, 0, 0), blue(0, 0, 255);
    struct Case {
        int topOrder, underOrder;
        std::vector<std::pair<int, Color>> blits;   // x and colour in drawing order
    };
    // With orders 0 and -1, the blue layer Under draws both its letters before the red layer Top
    // draws its first. Where the two orders share a bucket, the colours alternate at every letter
    // instead.
    const Case cases[] = {
        {0, -1, {{0, blue}, {4, blue}, {0, red}, {4, red}}},
        {-1, 0, {{0, red}, {4, red}, {0, blue}, {4, blue}}},
        // Orders beyond the buckets share the first or the last: text order, then layer order.
        {-129, -500, {{0, red}, {0, blue}, {4, red}, {4, blue}}},
        {300, 128, {{0, red}, {0, blue}, {4, red}, {4, blue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topOrder);
        // Under is copied from Top before either order is set, so the two differ just in colour
        // and order. Text drawn in white takes on each layer's multiplier, which makes the
        // recorded colour show the layer a blit came from.
        auto font = MakeRaw("CreateLayer Top; LayerSetImage Top 'sans12.png';"
                            "LayerSetImageMap Top ('a' 'b') ((0 0 4 4) (4 0 4 4)); LayerSetCharWidths Top ('a' 'b') (4 4);"
                            "LayerSetColorMult Top (1 0 0 1);"
                            "CreateLayerFrom Under Top; LayerSetColorMult Under (0 0 1 1);"
                            "LayerSetBaseOrder Top " + std::to_string(c.topOrder) + ";"
                            "LayerSetBaseOrder Under " + std::to_string(c.underOrder));
        ASSERT_TRUE(font->mFontData->mLoaded) << font->mFontData->mErrorText;
        RecordingImage target(100, 100);
        Graphics g(&target);
        font->DrawString(&g, 0, 50, "ab", Color::White, g.mClipRect);
        std::vector<std::pair<int, Color>> drawn;
        for (const auto& b : target.blits)
            drawn.emplace_back(b.x, b.color);
        EXPECT_EQ(drawn, c.blits);
    }
}

TEST_F(FontFolder, GlyphColourModeOffsetsAndKerning)
{
    auto font = MakeRaw("CreateLayer A; LayerSetImage A 'sans12.png'; LayerSetAscent A 10;"
                        "LayerSetImageMap A ('A' 'V') ((0 0 5 10) (5 0 5 10)); LayerSetCharWidths A ('A' 'V') (7 8);"
                        "LayerSetKerningPairs A ('AV') (-2); LayerSetSpacing A 1;"
                        "LayerSetCharOffsets A ('V') ((1 -2)); LayerSetOffset A (3 4);"
                        "LayerSetColorMult A (1.0 0.5 0 1); LayerSetColorAdd A (0 0 0.04 0.5);"
                        "LayerSetDrawMode A 1");
    ASSERT_TRUE(font->mFontData->mLoaded) << font->mFontData->mErrorText;
    // The advance from A to V is its width 7, the pair's -2 and the spacing 1, so 6; the last
    // letter adds its plain width 8, which makes 14.
    EXPECT_EQ(font->GetStringWidth("AV"), 7 + (-2 + 1) + 8);
    EXPECT_EQ(font->GetCharWidthKerned('V', 'A'), 8 - 2 + 1) << "kerning belongs to the previous character";
    // The pair is listed as AV, so A after V gets the spacing but no kerning.
    EXPECT_EQ(font->GetCharWidthKerned('A', 'V'), 7 + 1);

    RecordingImage target(100, 100);
    Graphics g(&target);
    int width = 0;
    font->DrawStringLayered(&g, 20, 40, "AV", Color(200, 100, 50, 255), g.mClipRect, nullptr, &width);
    EXPECT_EQ(width, 14);
    ASSERT_EQ(target.blits.size(), 2u);
    EXPECT_EQ(target.blits[0].x, 20 + 3);
    EXPECT_EQ(target.blits[0].y, 40 - 10 + 4);
    // The pen stands at 20 + 6 for the V; its own offset adds 1 and the layer's offset 3, so x is
    // 30. Vertically the baseline 40 less the ascent 10, the glyph's -2 and the layer's 4 give 32.
    EXPECT_EQ(target.blits[1].x, 20 + 6 + 1 + 3);
    EXPECT_EQ(target.blits[1].y, 40 - 10 - 2 + 4);
    // min(255, colour x mult / 255 + add) per channel; the layer's mode replaces the context's.
    EXPECT_EQ(target.blits[0].color, Color(200, 49, 10, 255));
    EXPECT_EQ(target.blits[0].mode, DrawMode::Additive);
    // The layer's additive mode holds just while its glyphs are drawn. Green shows that
    // multipliers are whole numbers: 0.5 becomes 127, and 100 * 127 / 255 is 49, not 50. Alpha
    // would pass 255 with its addition and is capped.
    EXPECT_EQ(g.mDrawMode, DrawMode::Normal);
}

// Each letter takes one pool entry per layer. Two layers and 3000 letters ask for 6000 entries,
// which must be more than kGlyphPoolSize for this test to reach the limit; half the pool size is
// then the number of letters drawn and measured.
TEST_F(FontFolder, LongLinesStopWhereThePoolRunsOut)
{
    auto font = Make("CreateLayerFrom Second Main");
    const std::string line(3000, 'i');
    RecordingImage target(30000, 20);
    Graphics g(&target);
    int width = 0;
    font->DrawStringLayered(&g, 0, 15, line, Color::White, g.mClipRect, nullptr, &width);
    EXPECT_EQ(width, font->GetStringWidth(line.substr(0, ImageFont::kGlyphPoolSize / 2)));
    std::vector<Rect> rects;
    font->DrawStringLayered(&g, 0, 15, line, Color::White, g.mClipRect, &rects, nullptr);
    EXPECT_EQ(rects.size(), static_cast<size_t>(ImageFont::kGlyphPoolSize));
    // The list still holds the rectangles of the call before, so finding it empty shows that
    // drawing clears it even when there is no text.
    font->DrawStringLayered(&g, 0, 15, "", Color::White, g.mClipRect, &rects, &width);
    EXPECT_EQ(width, 0);
    EXPECT_TRUE(rects.empty());
}

TEST_F(FontFolder, NegativeRectanglesAndSizesNeverReachOutsideTheImage)
{
    const std::string commands[] = {
        // A negative width passes the bounds test of the image map.
        "CreateLayer A; LayerSetImage A 'sans12.png'; LayerSetImageMap A ('a' 'b') ((5 0 -3 10) (0 0 4 10));"
        "LayerSetCharWidths A ('a' 'b') (4 4); LayerSetPointSize A 12; SetDefaultPointSize 12",
        // A negative point size flips every rescaled rectangle.
        "CreateLayer A; LayerSetImage A 'sans12.png'; LayerSetImageMap A ('a' 'b') ((0 0 5 10) (5 0 4 10));"
        "LayerSetCharWidths A ('a' 'b') (4 4); LayerSetPointSize A -12; SetDefaultPointSize 12",
    };
    for (const std::string& c : commands) {
        SCOPED_TRACE(c);
        auto font = MakeRaw(c);
        ASSERT_TRUE(font->mFontData->mLoaded) << font->mFontData->mErrorText;
        // The three scales take the layer at its own size, enlarged and shrunk, so both the strip
        // itself and rescaled copies serve as blit sources.
        for (double scale : {1.0, 2.0, 0.5}) {
            font->SetScale(scale);
            RecordingImage target(100, 100);
            Graphics g(&target);
            font->DrawString(&g, 10, 50, "abab", Color::White, g.mClipRect);
            for (const auto& b : target.blits) {
                EXPECT_GE(b.src.mX, 0);
                EXPECT_GE(b.src.mY, 0);
                EXPECT_LE(b.src.mX + b.src.mWidth, b.source->GetWidth());
                EXPECT_LE(b.src.mY + b.src.mHeight, b.source->GetHeight());
            }
        }
    }

    // Widths files: a negative width moves every later glyph left of the image.
    MemoryImage strip;
    strip.Create(20, 8);
    const fs::path widths = dir_ / "widths.txt";
    // The file gives the space width 4 and the ascent 7, then letters with their widths. Added up
    // from the left, -6 would put b at -6 and c at -6 + 3 = -3.
    std::ofstream(widths) << "4 7\na -6 b 3 c 5";
    ImageFont font(&strip, widths.string());
    ASSERT_TRUE(font.mFontData->mLoaded);
    RecordingImage target(100, 100);
    Graphics g(&target);
    font.DrawString(&g, 0, 20, "abc", Color::White, g.mClipRect);
    for (const auto& b : target.blits) {
        EXPECT_GE(b.src.mX, 0);
        EXPECT_LE(b.src.mX + b.src.mWidth, strip.GetWidth());
    }
}

TEST_F(FontFolder, ImageAndWidthsFontUsesTheLowerCaseGlyphForAMissingCapital)
{
    // Declared before the font that refers to it, so that it is destroyed after it.
    MemoryImage strip;
    strip.Create(20, 8);
    const fs::path widths = dir_ / "widths.txt";
    std::ofstream(widths) << "4 7\na 5 b 3";
    ImageFont font(&strip, widths.string());
    ASSERT_TRUE(font.mFontData->mLoaded);
    EXPECT_EQ(font.GetCharWidth('A'), 5);
    // A has no width of its own and takes the 5 of a; with b 3, the space 4 and b 3 again the text
    // is 15 wide. The height 8 is the strip's, not the ascent 7 from the file.
    EXPECT_EQ(font.GetStringWidth("Ab b"), 5 + 3 + 4 + 3);
    EXPECT_EQ(font.GetAscent(), 7);
    EXPECT_EQ(font.GetHeight(), 8);
    RecordingImage target(100, 100);
    Graphics g(&target);
    font.DrawString(&g, 0, 20, "A", Color::White, g.mClipRect);
    ASSERT_EQ(target.blits.size(), 1u);
    EXPECT_EQ(target.blits[0].src, Rect(0, 0, 5, 8));
}

TEST_F(FontFolder, FontWhoseDataFailedMeasuresZeroAndDrawsNothing)
{
    auto font = MakeRaw("CreateLayer A; Nonsense 1");
    EXPECT_FALSE(font->mFontData->mLoaded);
    EXPECT_EQ(font->mFontData->mErrorText, "Unknown Command");
    EXPECT_EQ(font->GetStringWidth("abc"), 0);
    RecordingImage target(100, 100);
    Graphics g(&target);
    // Starts at a value other than 0, so the test notices if drawing leaves the width unwritten.
    int width = 7;
    font->DrawStringLayered(&g, 0, 20, "abc", Color::White, g.mClipRect, nullptr, &width);
    EXPECT_EQ(width, 0);
    EXPECT_TRUE(target.blits.empty());
}

TEST_F(FontFolder, ClonesShareDataAndOwnTheirRescaledImages)
{
    auto font = Make("Define Greeting ('hi' 2)");
    EXPECT_EQ(font->GetDefineText("greeting"), "(hi, 2)");
    EXPECT_EQ(font->GetDefineText("missing"), "");
    font->SetPointSize(18);
    font->AddTag("x");
    font->PrepareIfNeeded();
    // Cloning adds a reference to the shared data and carries over size and tags. The rescaled
    // strip is made anew, which is why the two image pointers differ.
    std::unique_ptr<Font> copy(font->Clone());
    auto* clone = static_cast<ImageFont*>(copy.get());
    EXPECT_EQ(clone->mFontData, font->mFontData);
    EXPECT_EQ(font->mFontData->mRefCount.load(), 2);
    EXPECT_EQ(clone->GetPointSize(), 18);
    EXPECT_TRUE(clone->HasTag("X"));
    ASSERT_EQ(clone->mActiveLayers.size(), 1u);
    EXPECT_NE(clone->mActiveLayers.front().mImage, font->mActiveLayers.front().mImage);
    const int width = font->GetStringWidth("Clone");
    // With the original gone, its rescaled image is gone too. The measurement and the drawing that
    // follow have to manage with the clone's own image and the shared data, whose count falls back
    // to 1.
    font.reset();
    EXPECT_EQ(clone->GetStringWidth("Clone"), width);
    EXPECT_EQ(clone->mFontData->mRefCount.load(), 1);
    MemoryImage canvas;
    canvas.Create(80, 30);
    Graphics g(&canvas);
    clone->DrawString(&g, 0, 20, "Clone", Color::White, g.mClipRect);
}

// Both threads clone the same font and count references on the same data at once, while changes of
// size are made on a clone that belongs to one thread. The font itself must stay unchanged until
// both have been joined.
TEST_F(FontFolder, FontsOfOneDataAreClonedAndUsedFromTwoThreads)
{
    auto font = Make("");
    std::atomic<bool> go{false};
    std::atomic<int> mismatches{0};
    const int expected = font->GetStringWidth("threads");
    auto work = [&](int size) {
        // Both threads wait here until they are released together, so that their loops overlap
        // instead of running one after the other.
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < 200; ++i) {
            std::unique_ptr<Font> copy(font->Clone());
            auto* f = static_cast<ImageFont*>(copy.get());
            if (f->GetStringWidth("threads") != expected)
                ++mismatches;
            // The measurement after the new size is made for its side effect, the rescaling from
            // the shared strip; its result is not used. The comparison above must come first, as
            // it expects the width at 12 points.
            f->SetPointSize(size);
            f->GetStringWidth("threads");
        }
    };
    std::thread a(work, 18), b(work, 24);
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Every clone has been destroyed by now, so a count other than 1 would mean a reference lost
    // or left over.
    EXPECT_EQ(font->mFontData->mRefCount.load(), 1);
}

TEST_F(FontFolder, TextStraightIntoMemoryMatchesGlyphByGlyphBlits)
{
    // Glyphs with empty rows and columns in their cells, kerning pairs ("To", "LT", "-T"), glyphs
    // placed left of their pen ("4", "9", "j"), a shadow layer underneath, a layer of another draw
    // mode, a rescaled copy of the strip.
    ImageFont shadowed(kNoApp, KELVARRA_FIXTURES "/fonts/sans12.txt");
    // Without the second layer the case of a shadow underneath would silently not be covered.
    ASSERT_EQ(shadowed.mActiveLayers.size(), 2u);
    auto plain = Make("");
    auto additive = Make("CreateLayerFrom Glow Main; LayerSetDrawMode Glow 1; LayerSetOffset Glow (0 1);");
    auto scaled = Make("");
    scaled->SetScale(1.5);
    struct Target {
        Rect clip;
        int tx, ty;
        const char* what;
    };
    // The text starts at 2, 14 before the translation. With -5, 31 the baseline falls on 45, below
    // the 40 rows, and a 12-point glyph starts at row 33, so its lower part is cut off. With 3, -9
    // the baseline is 5 and the glyph starts at -7.
    const Target targets[] = {
        {Rect(0, 0, 90, 40), 0, 0, "whole target"},
        {Rect(7, 9, 31, 6), 0, 0, "clip through the glyphs"},
        {Rect(0, 0, 90, 40), -5, 31, "off the left and bottom edges"},
        {Rect(-20, -20, 200, 200), 3, -9, "clip beyond the target, off the top"},
        {Rect(50, 50, 10, 10), 0, 0, "clip outside the target"},
    };
    // Besides white, which leaves the glyphs' colours as they are, there is an opaque tint, a
    // translucent grey and a blue so faint that rounding in the blend matters.
    const Color colours[] = {Color::White, Color(255, 230, 120), Color(90, 90, 90, 140), Color(0, 0, 255, 3)};
    const std::string texts[] = {"To LT -T 4 9 jaj", "Kelvarra \xC4 \xE9 1.10", "iiiii llll ....", ""};
    // Four fonts, five targets, four colours, four texts and two backgrounds at three levels make
    // 1920 comparisons.
    for (int level : {2, 1, 0}) {
        PixelRows::SetSimdLevel(level);
        for (ImageFont* font : {&shadowed, plain.get(), additive.get(), scaled.get()})
            for (const Target& t : targets)
                for (const Color& c : colours)
                    for (const std::string& text : texts)
                        for (bool opaque : {true, false}) {
                            SCOPED_TRACE(::testing::Message() << "level " << level << ", " << t.what << ", "
                                                              << text << ", opaque " << opaque);
                            ExpectStraightMatchesBlits(*font, text, 2, 14, c, t.clip, t.tx, t.ty, opaque);
                        }
    }
    // The level is not tied to a font or an image and ends at 0 here, so it has to be put back for
    // the tests that run afterwards.
    PixelRows::SetSimdEnabled(true);
}

TEST_F(FontFolder, GlyphsDrawnStraightFollowTheirImageWhenItChanges)
{
    auto font = Make("");
    // At its own size the layer draws from the strip itself, so changing these pixels changes what
    // the font draws.
    MemoryImage* strip = AsMemoryImage(font->mActiveLayers.front().mImage);
    ASSERT_NE(strip, nullptr);
    // Drawing once before the change matters: whatever is kept about the old glyph pixels exists
    // by then and would spoil the comparisons below if it were used again.
    ExpectStraightMatchesBlits(*font, "Hello", 2, 14, Color::White, Rect(0, 0, 90, 40), 0, 0, true);
    // Ink where the cells were empty, and none where they had it.
    uint32_t* bits = strip->GetPixels();
    for (int i = 0; i < strip->GetWidth() * strip->GetHeight(); ++i)
        bits[i] = (bits[i] >> 24) ? 0u : 0x80FF8040u;
    // Without this call nothing tells the image that its pixels were rewritten through the
    // pointer, and details kept from the old ones, such as which rows of a cell are empty, could
    // still be used.
    strip->MarkPixelsChanged();
    ExpectStraightMatchesBlits(*font, "Hello", 2, 14, Color(200, 100, 50), Rect(0, 0, 90, 40), 0, 0, true);
    ExpectStraightMatchesBlits(*font, "Hello", 2, 14, Color::White, Rect(0, 0, 90, 40), 0, 0, false);
}
