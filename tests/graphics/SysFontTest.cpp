/*
 * Tests text drawing from the platform font layer up to SysFont: face fallback, metrics, clipping,
 * cloning and creation on two threads. SysFont text normally reaches its target as an image passed
 * to Blt, which a capturing target records for inspection. Text drawn into a plain MemoryImage is
 * compared pixel by pixel with the same text on a BlittedImage, so the two routes must stay
 * identical. That comparison is repeated at several SIMD levels, a setting shared by the whole
 * process and turned back on at the end.
 */
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "graphics/PixelRows.h"
#include "graphics/SysFont.h"
#include "platform/fonts/SystemFont.h"
#include "support/Images.h"
#include "support/PixelCompare.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace Vrim;

namespace {

// Keeps a copy of every image blitted into it, with its position.
class CapturingImage : public Image {
public:
    struct Blit {
        int x, y;
        Rect src;
        int w, h;
        std::vector<uint32_t> pixels;
    };
    CapturingImage(int w, int h)
    {
        mWidth = w;
        mHeight = h;
    }
    // The pixels are copied during the call, so the record does not depend on how long the source
    // lives. A source that is no MemoryImage is still recorded, with its pixels left empty.
    void Blt(Image* source, int x, int y, const Rect& srcRect, const Color&, DrawMode) override
    {
        Blit b{x, y, srcRect, source->GetWidth(), source->GetHeight(), {}};
        if (MemoryImage* m = AsMemoryImage(source)) {
            const uint32_t* bits = m->GetPixels();
            b.pixels.assign(bits, bits + static_cast<size_t>(b.w) * b.h);
        }
        blits.push_back(std::move(b));
    }
    std::vector<Blit> blits;
};

struct StraightCase {
    Rect clip;
    int tx, ty;
    bool tint;
    DrawMode mode;
    const char* what;
};

// Draws the text onto both kinds of target from one background and compares every pixel.
void ExpectStraightMatchesTheImage(SysFont& font, const std::string& text, const Color& color,
                                   const StraightCase& c, bool opaque)
{
    const int w = 160, h = 40;
    const std::vector<uint32_t> bg = NoisyPixels(w, h, opaque, 777);
    MemoryImage straight;
    BlittedImage blitted;
    straight.SetPixels(bg.data(), w, h, true);
    blitted.SetPixels(bg.data(), w, h, true);
    // The cast gives both list elements one pointer type; without it the loop's initializer list
    // could not be deduced.
    for (MemoryImage* target : {&straight, static_cast<MemoryImage*>(&blitted)}) {
        Graphics g(target);
        g.Translate(c.tx, c.ty);
        g.IntersectClip(c.clip.mX, c.clip.mY, c.clip.mWidth, c.clip.mHeight);
        g.SetTintImages(c.tint);
        // Differs from both text colours the test passes, so a mix-up between the two colours
        // would show in the tinted case.
        g.SetColor(Color(250, 128, 60, 200));
        g.SetDrawMode(c.mode);
        // mClipRect is read after IntersectClip, so the font receives the narrowed clip.
        font.DrawString(&g, 4, 16, text, color, g.mClipRect);
    }
    EXPECT_TRUE(SamePixels(reinterpret_cast<const uint8_t*>(straight.GetPixels()),
                           reinterpret_cast<const uint8_t*>(blitted.GetPixels()), w, h, w * 4, 4));
    // Element w * h (160 * 40 = 6400) lies just past the last pixel; if it still holds the
    // sentinel, drawing did not run over the end there.
    EXPECT_EQ(straight.GetPixels()[w * h], MemoryImage::kSentinel);
}

// Gives the pixels of the first blit alone, without its position. The result is empty when nothing
// was drawn, so two empty results compare equal.
std::vector<uint32_t> Render(SysFont& font, const std::string& text)
{
    CapturingImage target(400, 100);
    Graphics g(&target);
    font.DrawString(&g, 10, 50, text, Color(255, 0, 0), g.mClipRect);
    return target.blits.empty() ? std::vector<uint32_t>() : target.blits[0].pixels;
}

} // namespace

TEST(SystemFontLayer, FacesFallBackToDejaVu)
{
    // The last row is in lower case: matching a face to its family ignores case.
    const struct {
        const char* face;
        const char* family;
    } cases[] = {
        {"Arial Unicode MS", "DejaVu Sans"},
        {"Tahoma", "DejaVu Sans"},
        {"", "DejaVu Sans"},
        {"Courier New", "DejaVu Sans Mono"},
        {"Lucida Console", "DejaVu Sans Mono"},
        {"dejavu sans mono", "DejaVu Sans Mono"},
    };
    for (const auto& c : cases) {
        plat::FontRequest request;
        request.face = c.face;
        request.pixelHeight = 16;
        auto font = plat::SystemFont::Create(request);
        ASSERT_NE(font, nullptr) << c.face;
        EXPECT_EQ(font->FamilyName(), c.family) << c.face;
    }
    plat::FontRequest none;
    // A height of zero is refused with null instead of being given a default size.
    none.pixelHeight = 0;
    EXPECT_EQ(plat::SystemFont::Create(none), nullptr);
}

TEST(SystemFontLayer, MonoAdvancesAreEqualAndBoldIsWider)
{
    plat::FontRequest request;
    request.face = "Courier New";
    request.pixelHeight = 14;
    auto mono = plat::SystemFont::Create(request);
    ASSERT_NE(mono, nullptr);
    // The loop ends at 126, which a signed char can still step past without overflowing.
    for (char c = '!'; c <= '~'; ++c)
        EXPECT_EQ(mono->Glyph(static_cast<unsigned char>(c)).advance, mono->Glyph('M').advance) << c;

    request.face = "Tahoma";
    auto regular = plat::SystemFont::Create(request);
    // Face and height stay as they were for the regular font, so the weight alone accounts for the
    // wider text.
    request.weight = 700;
    auto bold = plat::SystemFont::Create(request);
    EXPECT_GT(bold->TextWidth("Kelvarra"), regular->TextWidth("Kelvarra"));
    // A text's width is the plain sum of its advances, with no kerning between the pair.
    EXPECT_EQ(regular->TextWidth("ab"), regular->Glyph('a').advance + regular->Glyph('b').advance);
}

TEST(SystemFontLayer, DrawingBlendsInsideTheClipOnlyAndUnderlines)
{
    plat::FontRequest request;
    request.face = "Tahoma";
    request.pixelHeight = 16;
    auto font = plat::SystemFont::Create(request);
    request.underline = true;
    auto underlined = plat::SystemFont::Create(request);

    // The colour bits start at zero, so a pixel with non-zero low 24 bits has been drawn on. The
    // 0xAA on top shows whether blending disturbs the fourth byte.
    std::vector<uint32_t> pixels(60 * 30, 0xAA000000u);
    plat::PixelTarget target{pixels.data(), 60, 30, 60};
    // The last four arguments are the clip's x, y, width and height: columns 10 to 29. The text
    // starts at column 2 and runs on past 29, so it is cut on both sides.
    font->DrawText(target, 2, 5, "HHHHHHHHHH", 0x00FFFFFF, 10, 0, 20, 30);
    int changed = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 60; ++x) {
            const uint32_t p = pixels[y * 60 + x];
            EXPECT_EQ(p >> 24, 0xAAu) << "the top byte is kept";
            if ((p & 0xFFFFFF) != 0) {
                ++changed;
                EXPECT_TRUE(x >= 10 && x < 30) << x;
                EXPECT_GE(y, 5);
            }
        }
    }
    // Without this the checks above would also pass if nothing had been drawn.
    EXPECT_GT(changed, 40);
    // Beyond the target's edges nothing is touched (the clip is wider than the target).
    font->DrawText(target, -100, -8, "HHHHHHHHHHHHHHHHHHHHHH", 0x00FFFFFF, -1000, -1000, 5000, 5000);

    std::vector<uint32_t> plain(60 * 30, 0), lined(60 * 30, 0);
    font->DrawText({plain.data(), 60, 30, 60}, 0, 0, "ab", 0x00FFFFFF);
    underlined->DrawText({lined.data(), 60, 30, 60}, 0, 0, "ab", 0x00FFFFFF);
    // DrawText takes the top of the text, so with y = 0 the baseline is at row ascent and this is
    // the row after it. "ab" has no descenders to fill that row in the plain picture.
    const int below = font->Metrics().ascent + 1;
    int extra = 0;
    // White text raises all three channels alike, so comparing the low byte is enough.
    for (int x = 0; x < font->TextWidth("ab"); ++x)
        extra += (lined[below * 60 + x] & 0xFF) > (plain[below * 60 + x] & 0xFF);
    EXPECT_GT(extra, 5) << "an underline row below the baseline";
}

TEST(SysFont, SizesAndMetricsFollowTheSystemFont)
{
    SysFont font("Arial Unicode MS", 14);
    ASSERT_NE(font.mHFont, nullptr);
    EXPECT_EQ(font.mHFont->Request().pixelHeight, 19) << "MulDiv(14, 96, 72) rounds 18.67 up";
    EXPECT_EQ(font.GetAscent(), font.mHFont->Metrics().ascent);
    EXPECT_EQ(font.GetHeight(), font.mHFont->Metrics().height);
    EXPECT_GT(font.GetAscent(), 12);
    EXPECT_EQ(font.GetDescent(), font.GetHeight() - font.GetAscent());
    EXPECT_EQ(font.GetLineSpacing(), font.GetHeight());
    EXPECT_EQ(font.GetAscentPadding(), 0);

    EXPECT_EQ(font.GetStringWidth(""), 0);
    EXPECT_EQ(font.GetStringWidth("ab"), font.GetCharWidth('a') + font.GetCharWidth('b'));
    // The following character is ignored: the kerned width equals the plain one.
    EXPECT_EQ(font.GetCharWidthKerned('a', 'V'), font.GetCharWidth('a'));
    // The text splits into "abc", "d", "abcd" and "e": "\r\n", "\n" and a lone "\r" each end a
    // line, and the width is the maximum, not the sum.
    EXPECT_EQ(font.GetStringWidth("abc\r\nd\nabcd\re"), font.GetStringWidth("abcd")) << "the widest line";

    // 8 * 96 / 72 is 10.67, which rounds to 11 pixels. The fourth argument arrives in the request
    // as the charset.
    SysFont second(nullptr, "Tahoma", 8, 1, false, true, true);
    EXPECT_EQ(second.mHFont->Request().pixelHeight, 11);
    EXPECT_TRUE(second.mHFont->Request().italic);
    EXPECT_EQ(second.mHFont->Request().charset, 1);
}

// The same text drawn on white and on black gives its alpha as 255 minus the difference of a
// channel. For 0xFF7F7F and 0x800000, green gives 255 - (0x7F - 0) = 0x80; red on black is 0x80,
// and dividing by that alpha restores 0xFF.
TEST(SysFont, AlphaFromTheTwoBackings)
{
    const struct {
        uint32_t onWhite, onBlack, pixel;
    } cases[] = {
        {0x123456, 0x123456, 0xFF123456},   // opaque interior
        {0xFFFFFF, 0x000000, 0x00000000},   // untouched
        {0xFF7F7F, 0x800000, 0x80FF0000},   // red at half coverage
        {0x808080, 0x000000, 0x7F000000},   // black at half coverage
        {0xFFFF00, 0x000010, 0x00000000},   // a channel with d = 0: no division, transparent
        {0xFF123456, 0xAA123456, 0xFF123456},
    };
    // The last row has different top bytes in its inputs and still gives an opaque pixel, so those
    // bytes take no part.
    for (const auto& c : cases)
        EXPECT_EQ(SysFont::PixelFromBackings(c.onWhite, c.onBlack), c.pixel) << std::hex << c.onWhite;
}

TEST(SysFont, DrawsTextAsAnImageWithAlphaAtTheAscent)
{
    SysFont font("Tahoma", 12);
    CapturingImage target(300, 60);
    Graphics g(&target);
    g.Translate(5, 0);
    font.DrawString(&g, 10, 30, "Hi", Color(255, 0, 0, 17), g.mClipRect);
    ASSERT_EQ(target.blits.size(), 1u);
    const auto& b = target.blits[0];
    EXPECT_EQ(b.x, 15);
    // DrawString's y is the baseline while a blit starts at the top, hence the ascent. In x the
    // translation is already added: 10 + 5 = 15.
    EXPECT_EQ(b.y, 30 - font.GetAscent());
    EXPECT_EQ(b.w, font.GetStringWidth("Hi"));
    EXPECT_EQ(b.h, font.GetHeight());
    int opaque = 0, partial = 0;
    for (uint32_t p : b.pixels) {
        const uint32_t a = p >> 24;
        if (a == 0)
            continue;
        EXPECT_EQ(p & 0xFFFFFF, 0xFF0000u) << "every covered pixel has the full colour; its alpha is ignored";
        opaque += a == 255;
        partial += a < 255;
    }
    EXPECT_GT(opaque, 10);
    EXPECT_GT(partial, 0) << "anti-aliased edges keep partial alpha";

    CapturingImage empty(300, 60);
    Graphics h(&empty);
    font.DrawString(&h, 0, 20, "", Color::White, h.mClipRect);
    EXPECT_TRUE(empty.blits.empty());
    Graphics nowhere(nullptr);
    // Has no expectation of its own: with a null target the call just has to return.
    font.DrawString(&nowhere, 0, 20, "text", Color::White, nowhere.mClipRect);
}

TEST(SysFont, ShadowAndSimulatedBoldDrawExtraPasses)
{
    SysFont plain("Tahoma", 12);
    SysFont styled("Tahoma", 12);
    styled.mDrawShadow = true;
    styled.mSimulateBold = true;
    const auto a = Render(plain, "Ho");
    const auto b = Render(styled, "Ho");
    // The extra passes must fit in the same image without enlarging it. Render looks at the first
    // blit alone, so the shadow has to be part of that image too.
    ASSERT_EQ(a.size(), b.size());
    int black = 0;
    // Alpha is tested as well, because an uncovered pixel can also have zero colour bits.
    for (uint32_t p : b)
        black += (p >> 24) != 0 && (p & 0xFFFFFF) == 0;
    EXPECT_GT(black, 3) << "the shadow pass is black";
    EXPECT_NE(a, b);
}

TEST(SysFont, CloneKeepsFaceSizeWeightShadowAndBold)
{
    SysFont original(nullptr, "Courier New", 11, 0, true, true, true);
    original.mDrawShadow = true;
    original.mSimulateBold = true;
    // The caller owns what Clone returns.
    std::unique_ptr<Font> copy(original.Clone());
    auto* clone = static_cast<SysFont*>(copy.get());
    const plat::FontRequest& r = clone->mHFont->Request();
    EXPECT_EQ(r.face, "Courier New");
    // The clone must take the pixel height over as it is. 11 points become 15 pixels; converting
    // 15 as points again would give 20.
    EXPECT_EQ(r.pixelHeight, original.mHFont->Request().pixelHeight);
    EXPECT_EQ(r.weight, 700);
    EXPECT_TRUE(r.italic);
    EXPECT_TRUE(r.underline);
    EXPECT_TRUE(clone->mDrawShadow);
    EXPECT_TRUE(clone->mSimulateBold);
    EXPECT_EQ(clone->GetAscent(), original.GetAscent());
    EXPECT_EQ(clone->GetHeight(), original.GetHeight());
    EXPECT_EQ(clone->GetStringWidth("Clone"), original.GetStringWidth("Clone"));
    EXPECT_EQ(Render(*clone, "Clone"), Render(original, "Clone"));
}

TEST(SysFont, FontsAreCreatedOnTwoThreadsAtOnce)
{
    // Measured before the threads start, so it is free of their influence.
    const int expected = SysFont("Tahoma", 10).GetStringWidth("loading");
    std::atomic<int> wrong{0};
    auto work = [&](int bold) {
        for (int i = 0; i < 10; ++i) {
            SysFont font("Tahoma", 10, bold != 0);
            // The bold thread is there to compete, creating a different weight at the same time; a
            // font mixed up between the threads would change the regular width.
            if (!bold && font.GetStringWidth("loading") != expected)
                ++wrong;
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(SysFont, TextStraightIntoMemoryMatchesTheBlitOfItsImage)
{
    // Glyphs alone in their columns, glyphs sharing columns ("fj", "ff", the slanted face's
    // neighbours) and pixels two glyphs cover (at 12 pixels "ffff", "____" and "AAA"), a second
    // line the image is too narrow for, and the passes that take the image (shadow, bold,
    // underline, another draw mode).
    SysFont small("DejaVu Sans", 9);
    SysFont plain("DejaVu Sans", 12);
    SysFont slanted("DejaVu Sans", 14, false, true);
    SysFont underlined("DejaVu Sans", 10, true, false, true);
    SysFont styled("DejaVu Sans", 12);
    styled.mDrawShadow = true;
    styled.mSimulateBold = true;
    // Text starts at x 4 with its baseline at 16, plus the translation. (-6, 27) moves that to x
    // -2 and baseline 43, below the 40 rows, so just the upper parts of the glyphs can show.
    const StraightCase cases[] = {
        {Rect(0, 0, 160, 40), 0, 0, false, DrawMode::Normal, "whole target"},
        {Rect(9, 8, 47, 7), 0, 0, false, DrawMode::Normal, "clip through the glyphs"},
        {Rect(0, 0, 160, 40), -6, 27, false, DrawMode::Normal, "off the left and bottom edges"},
        {Rect(-30, -30, 300, 300), 120, -7, true, DrawMode::Normal, "tinted, off the right and top edges"},
        {Rect(0, 0, 160, 40), 0, 0, false, DrawMode::Additive, "additive"},
        {Rect(200, 0, 10, 10), 0, 0, false, DrawMode::Normal, "clip outside the target"},
    };
    // The last text has bytes above 0x7F, which are negative where char is signed and must still
    // pick the right glyphs.
    const std::string texts[] = {"Waffle fjord fly; AVATAR", "ff fj jj Tj ij", "ffff ____ AAA", "Two\r\nlines here",
                                 "\xC4\xE9\xFF!"};
    for (int level : {2, 1, 0}) {
        PixelRows::SetSimdLevel(level);
        for (SysFont* font : {&small, &plain, &slanted, &underlined, &styled})
            for (const StraightCase& c : cases)
                for (const std::string& text : texts)
                    for (bool opaque : {true, false}) {
                        // Names the failing combination, since the helper's own messages do not;
                        // the loops make 900 of them, with two colours each.
                        SCOPED_TRACE(::testing::Message() << "level " << level << ", " << c.what << ", " << text
                                                          << ", opaque " << opaque);
                        ExpectStraightMatchesTheImage(*font, text, Color(255, 240, 200), c, opaque);
                        ExpectStraightMatchesTheImage(*font, text, Color(0, 0, 0), c, opaque);
                    }
    }
    // The level outlives this test, so later tests in the process would otherwise run at level 0.
    PixelRows::SetSimdEnabled(true);
}
