// The swirling title: its time in and out with the rest at the middle, the letters' random
// starts and spins, and where and how they are drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "EffectsTestSupport.h"
#include "game/effects/ImageText.h"

namespace {

using effectstest::EffectsTest;

class GfxSwirlTextTest : public EffectsTest {
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        mFont = AddFixtureFont("FONT_TITLE");
    }

    // The centre of each letter drawn, with the colour handed over.
    std::vector<effectstest::DrawRecord> Drawn(GfxSwirlText& text)
    {
        effectstest::RecordingImage recorder;
        Vrim::Graphics g(&recorder);
        text.Draw(&g);
        EXPECT_FALSE(g.mTintImages);
        EXPECT_EQ(g.mAlphaScale, 1.0f);
        return recorder.mDraws;
    }

    static void Centre(const effectstest::DrawRecord& draw, float& x, float& y)
    {
        draw.mMatrix.TransformPoint(0, 0, x, y);
        x += draw.mX;
        y += draw.mY;
    }

    Vrim::ImageFont* mFont = nullptr;
};

TEST_F(GfxSwirlTextTest, MovesInRestsAtTheMiddleAndMovesOut)
{
    for (const char* text : {"Town", ""}) {
        auto* effect = new GfxSwirlText(text, mFont, 400, 300);
        GfxManager manager;
        manager.Add(effect);
        int rested = 0;
        int passes = 0;
        while (!manager.IsEmpty() && passes < 1000) {
            manager.Update();
            ++passes;
            if (!manager.IsEmpty()) {
                const float before = effect->mLevel.mCurrent;
                Frame(manager, 1.0f);
                if (effect->mLevel.mCurrent == before) {
                    EXPECT_NEAR(before, 0.5f, 0.01f);
                    ++rested;
                }
            }
        }
        // 125 ticks of movement at 0.008 and 150 at rest.
        EXPECT_EQ(rested, 150) << text;
        EXPECT_EQ(passes, 125 + 150 + 1) << text;
    }
}

TEST_F(GfxSwirlTextTest, LettersStartNearTheirPlacesWithASpinEitherWay)
{
    bool spins[2] = {false, false};
    for (uint32_t seed = 1; seed < 12; ++seed) {
        gRandomState = seed;
        GfxSwirlText text("Kelvarra", mFont, 400, 300);
        ASSERT_TRUE(text.Start());
        const std::vector<int> centres = text.LetterCentres();
        for (size_t i = 0; i < text.mSwirlLetters.size(); ++i) {
            const GfxSwirlText::Letter& letter = text.mSwirlLetters[i];
            EXPECT_EQ(letter.mFinalX, float(centres[i]));
            EXPECT_EQ(letter.mFinalY, float(300 - 15 / 2));
            EXPECT_LE(std::fabs(letter.mStartX - letter.mFinalX), 100.0f);
            EXPECT_LE(std::fabs(letter.mStartY - letter.mFinalY), 100.0f);
            EXPECT_GE(std::fabs(letter.mSpin), 1.0f);
            EXPECT_LE(std::fabs(letter.mSpin), 5.0f);
            spins[letter.mSpin > 0] = true;
        }
    }
    EXPECT_TRUE(spins[0] && spins[1]);
}

TEST_F(GfxSwirlTextTest, DrawnAtFullSizeInPlaceAtTheMiddleAndFromTheStartAtTheEnds)
{
    GfxSwirlText text("Hi", mFont, 200, 100);
    text.mColor = Vrim::Color(255, 200, 100, 255);
    text.Start();
    // At the middle: in place, upright, full size and fully opaque.
    text.mLevel.mCurrent = 0.5f;
    auto draws = Drawn(text);
    ASSERT_EQ(draws.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        float x, y, ex, ey;
        Centre(draws[i], x, y);
        EXPECT_NEAR(x, text.mSwirlLetters[i].mFinalX, 1e-3);
        EXPECT_NEAR(y, text.mSwirlLetters[i].mFinalY, 1e-3);
        draws[i].mMatrix.TransformPoint(1, 0, ex, ey);
        EXPECT_NEAR(ex + draws[i].mX - x, 1.0f, 1e-4);
        EXPECT_NEAR(ey + draws[i].mY - y, 0.0f, 1e-4);
        EXPECT_EQ(draws[i].mColor, text.mColor);
        EXPECT_EQ(draws[i].mSource, text.mLetters[i].mRect);
    }
    // A sixth of the way: s = 1/2, halfway from the start, half size and half alpha, turned
    // by half the spin.
    text.mLevel.mCurrent = 1.0f / 6.0f;
    draws = Drawn(text);
    ASSERT_EQ(draws.size(), 2u);
    const GfxSwirlText::Letter& letter = text.mSwirlLetters[0];
    float x, y, ex, ey;
    Centre(draws[0], x, y);
    EXPECT_NEAR(x, (letter.mStartX + letter.mFinalX) / 2, 1e-2);
    EXPECT_NEAR(y, (letter.mStartY + letter.mFinalY) / 2, 1e-2);
    draws[0].mMatrix.TransformPoint(1, 0, ex, ey);
    Vrim::Matrix3x3 turn;  // the framework's turn by half the spin
    turn.Rotate(letter.mSpin / 2);
    float tx, ty;
    turn.TransformPoint(1, 0, tx, ty);
    EXPECT_NEAR(std::atan2(ey + draws[0].mY - y, ex + draws[0].mX - x), std::atan2(ty, tx), 1e-3);
    EXPECT_NEAR(std::hypot(ex + draws[0].mX - x, ey + draws[0].mY - y), 0.5, 1e-4);
    EXPECT_EQ(draws[0].mColor.mAlpha, 127);
    // Before its start and at its end: nothing visible.
    GfxSwirlText fresh("Hi", mFont, 200, 100);
    for (const auto& draw : Drawn(fresh))
        EXPECT_EQ(draw.mColor.mAlpha, 0);
}

}  // namespace
