// Texts cut into letter images from an image font: the layout, the drawn row, single letters,
// the spaced letter centres, and fonts that give no letters.
#include <gtest/gtest.h>

#include "EffectsTestSupport.h"
#include "game/effects/ImageText.h"
#include "graphics/FontData.h"
#include "graphics/Transform2D.h"

namespace {

using effectstest::EffectsTest;

// A font that is no image font.
class PlainFont : public Vrim::Font {
public:
    PlainFont() { mHeight = 10; }
    // Gives a width above zero, so the width of 0 expected for this font further down comes from
    // ImageText turning the font away and not from the font itself.
    int GetStringWidth(const std::string& text) override { return int(text.size()) * 5; }
    Vrim::Font* Clone() override { return new PlainFont(*this); }
};

class ImageTextTest : public EffectsTest {
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        mFont = AddFixtureFont("FONT_TITLE");
    }

    Vrim::ImageFont* mFont = nullptr;
};

TEST_F(ImageTextTest, LaysOutOneLetterPerCharacterFromTheFirstLayer)
{
    // The text contains a space, and it gets a letter entry of its own like the other five
    // characters.
    ImageText text("Wave 2", mFont, 100, 50);
    const Vrim::ActiveFontLayer& layer = mFont->mActiveLayers.front();
    EXPECT_EQ(text.mImage, layer.mImage);
    EXPECT_EQ(text.mHeight, 15);
    ASSERT_EQ(text.mLetters.size(), 6u);
    int width = 0;
    for (size_t i = 0; i < 6; ++i) {
        // Goes through uint8_t because the value is an index into mCharRects, where a negative
        // char would point outside the table.
        const uint8_t c = uint8_t("Wave 2"[i]);
        EXPECT_EQ(text.mLetters[i].mChar, c);
        EXPECT_EQ(text.mLetters[i].mRect, layer.mCharRects[c]) << i;
        width += mFont->GetCharWidth(char(c));
    }
    EXPECT_EQ(text.mWidth, width);
    // Makes sure the fixture font has real widths; with all widths zero the comparison above would
    // hold for any layout.
    EXPECT_GT(width, 30);
}

TEST_F(ImageTextTest, CharacterMapChoosesTheGlyph)
{
    // The letter keeps the mapped character, not the typed one, so both mChar and the rectangle
    // must be those of 'Z'.
    mFont->mFontData->mCharMap[uint8_t('a')] = uint8_t('Z');
    ImageText text("a", mFont, 0, 0);
    ASSERT_EQ(text.mLetters.size(), 1u);
    EXPECT_EQ(text.mLetters[0].mChar, uint8_t('Z'));
    EXPECT_EQ(text.mLetters[0].mRect, mFont->mActiveLayers.front().mCharRects[uint8_t('Z')]);
    // The map was changed in place in the font's own data, so the entry is set back to itself.
    mFont->mFontData->mCharMap[uint8_t('a')] = uint8_t('a');
}

TEST_F(ImageTextTest, DrawsTheRowCentredOnItsPoint)
{
    ImageText text("Town", mFont, 100, 50);
    auto target = MakeImage(200, 100, 0xFF000000u);
    Vrim::Graphics g(target.get());
    g.SetColor(Vrim::Color(255, 255, 255));
    text.Draw(&g);
    EXPECT_FALSE(g.mTintImages);
    // The box starts inside out, so the first drawn pixel sets all four sides. If nothing is
    // drawn, right stays at -1 and the assertion below ends the test.
    int left = 1000, right = -1, top = 1000, bottom = -1;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (PixelAt(*target, x, y) == 0xFF000000u)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, 0);
    // Half the width lies on either side of x 100, with one pixel of slack for rounding. The
    // height of 15 reaches at most 8 pixels above and below y 50.
    EXPECT_GE(left, 100 - text.mWidth / 2 - 1);
    EXPECT_LE(right, 100 + text.mWidth / 2 + 1);
    EXPECT_GE(top, 50 - 8);
    EXPECT_LE(bottom, 50 + 8);
    // Letters all drawn on one spot would also fit the box, so the drawn pixels must span more
    // than half the width.
    EXPECT_GT(right - left, text.mWidth / 2);
}

TEST_F(ImageTextTest, DrawLetterPlacesOneLetterCentredAndIgnoresOthers)
{
    ImageText text("AB", mFont, 0, 0);
    effectstest::RecordingImage recorder;
    Vrim::Graphics g(&recorder);
    Vrim::Transform2D transform;
    transform.Translate(40, 30);
    // For two letters the valid indices are 0 and 1. Both 2 and -1 lie just outside and must draw
    // nothing.
    text.DrawLetter(&g, 2, &transform);
    text.DrawLetter(&g, -1, &transform);
    EXPECT_TRUE(recorder.mDraws.empty());
    text.DrawLetter(&g, 1, &transform);
    ASSERT_EQ(recorder.mDraws.size(), 1u);
    const Vrim::Rect& rect = text.mLetters[1].mRect;
    EXPECT_EQ(recorder.mDraws[0].mSource, rect);
    // The letter's middle lies on the transform's point, shifted by half a pixel: a rectangle 10
    // wide would start at 40 - 5 + 0.5 = 35.5.
    EXPECT_FLOAT_EQ(recorder.mDraws[0].mX, 40 - rect.mWidth * 0.5f + 0.5f);
    EXPECT_FLOAT_EQ(recorder.mDraws[0].mY, 30 - rect.mHeight * 0.5f + 0.5f);
}

TEST_F(ImageTextTest, LetterCentresStandFourPixelsApartAroundThePoint)
{
    ImageText text("Kelvarra", mFont, 300, 0);
    const std::vector<int> centres = text.LetterCentres();
    ASSERT_EQ(centres.size(), 8u);
    std::vector<int> advances;
    for (const LetterCel& letter : text.mLetters)
        advances.push_back(mFont->GetCharWidth(char(letter.mChar)));
    // The row starts half the plain width left of the point and another 2 pixels per letter, 16
    // for these eight.
    int pen = 300 - text.mWidth / 2 - 2 * 8;
    EXPECT_EQ(centres[0], pen + advances[0] / 2);
    for (size_t i = 0; i + 1 < 8; ++i) {
        pen += advances[i] + 4;
        EXPECT_EQ(centres[i + 1], pen + advances[i + 1] / 2) << i;
    }
    // The spaced row, 4 x 7 pixels wider than the plain one, is still centred within a pixel or two.
    const int left = centres[0] - advances[0] / 2, right = pen + advances[7];
    // The start makes room for eight gaps of 4, but there are seven. The row begins 16 further
    // left and is 28 wider, so its middle falls at 298, or 298.5 for an odd width, which is just
    // inside the tolerance.
    EXPECT_NEAR((left + right) / 2.0, 300.0, 2.0);
}

TEST_F(ImageTextTest, AFontThatIsNoImageFontGivesNoLetters)
{
    PlainFont plain;
    ImageText text("abc", &plain, 10, 10);
    EXPECT_EQ(text.mFont, nullptr);
    EXPECT_TRUE(text.mLetters.empty());
    EXPECT_EQ(text.mWidth, 0);
    effectstest::RecordingImage recorder;
    Vrim::Graphics g(&recorder);
    text.Draw(&g);
    EXPECT_TRUE(recorder.mDraws.empty());
}

}  // namespace
