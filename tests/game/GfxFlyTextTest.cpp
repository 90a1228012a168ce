// Rising texts: their length in ticks, where the text stands as it rises, its fade, and the
// score variant that discards scores of 0 or less.
#include <gtest/gtest.h>

#include "EffectsTestSupport.h"
#include "game/effects/GfxEffects.h"
#include "support/PixelBounds.h"

namespace {

using effectstest::EffectsTest;

// The box of the pixels drawn over black.
PixelBox Drawn(Vrim::MemoryImage& image)
{
    return PixelBounds(image, [](uint32_t p) { return p != 0xFF000000u; });
}

class GfxFlyTextTest : public EffectsTest {
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        mFont = AddFixtureFont("FONT_FLY_SCORE");
    }

    Vrim::ImageFont* mFont = nullptr;
};

TEST_F(GfxFlyTextTest, RisesThirtySixPixelsOverAboutOneHundredSixtySevenTicks)
{
    GfxManager manager;
    manager.Add(new GfxFlyText("Hi", 100, 80, mFont));
    EXPECT_EQ(RunUntilEmpty(manager, 1000), 168);
    manager.Add(new GfxFlyScore(50, 100, 80));
    EXPECT_EQ(RunUntilEmpty(manager, 1000, 2.0f), 85);
}

TEST_F(GfxFlyTextTest, CentredOnItsPointAndRisingWhileItFadesInAndOut)
{
    GfxFlyText text("Kelvarra", 100, 80, mFont);
    text.Start();
    const int width = mFont->GetStringWidth("Kelvarra");
    // Invisible at the start, at full opacity halfway and risen by half of the 36 pixels.
    auto first = MakeImage(200, 120, 0xFF000000u);
    Vrim::Graphics g(first.get());
    text.Draw(&g);
    EXPECT_TRUE(Drawn(*first).Empty());
    EXPECT_EQ(g.mAlphaScale, 1.0f);
    EXPECT_EQ(g.mTransY, 0.0f);

    for (int tick = 0; tick < 500 && text.mLevel.mCurrent < 0.5f; ++tick)
        text.UpdatePartial(1.0f);
    const float level = text.mLevel.mCurrent;
    auto half = MakeImage(200, 120, 0xFF000000u);
    Vrim::Graphics h(half.get());
    text.Draw(&h);
    const PixelBox b = Drawn(*half);
    ASSERT_FALSE(b.Empty());
    const float baseline = 80.0f - 36.0f * level;
    EXPECT_LE(b.mBottom, int(baseline) + mFont->GetDescent());
    EXPECT_GE(b.mTop, int(baseline) - mFont->GetAscent());
    EXPECT_LT(b.mTop, int(baseline) - 4);
    EXPECT_NEAR((b.mLeft + b.mRight + 1) / 2.0, 100.0, 2.0);
    EXPECT_NEAR(b.mRight + 1 - b.mLeft, width, 2.0);
    // Near full opacity: the glyphs' cores are white.
    uint32_t brightest = 0;
    for (int i = 0; i < 200 * 120; ++i)
        brightest = std::max(brightest, half->GetPixels()[i] & 0xFFu);
    EXPECT_GE(brightest, 0xF0u);

    // A rise of 0 keeps the baseline on its point.
    text.SetRise(0.0f);
    auto still = MakeImage(200, 120, 0xFF000000u);
    Vrim::Graphics s(still.get());
    text.Draw(&s);
    EXPECT_LE(Drawn(*still).mBottom, 80 + mFont->GetDescent());
    EXPECT_GT(Drawn(*still).mBottom, 80 - 4);
}

TEST_F(GfxFlyTextTest, ScoreOfZeroOrLessIsDiscardedAtStart)
{
    for (int score : {0, -5}) {
        GfxFlyScore* effect = new GfxFlyScore(score, 50, 50);
        EXPECT_EQ(effect->mFont, mFont);
        GfxManager manager;
        manager.Add(effect);
        auto target = MakeImage(100, 100, 0xFF000000u);
        Vrim::Graphics g(target.get());
        manager.Draw(&g);  // before its Start: alpha scale sin 0
        EXPECT_TRUE(Drawn(*target).Empty()) << score;
        manager.Update();
        EXPECT_TRUE(manager.IsEmpty()) << score;
    }
    GfxFlyScore score(1250, 50, 50);
    EXPECT_EQ(score.mText, "1250");
    EXPECT_TRUE(score.Start());
}

}  // namespace
