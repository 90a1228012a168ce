// The particled title: letters fading in from left to right with a spawn each, the hold, the
// burst with halved emitters, the fade and the end, with and without particles.
#include <gtest/gtest.h>

#include "EffectsTestSupport.h"
#include "game/effects/ImageText.h"

namespace {

using effectstest::EffectsTest;

class GfxParticledTextTest : public EffectsTest {
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        mFont = AddFixtureFont("FONT_TITLE");
    }

    struct Timeline {
        std::vector<int> mSpawnPass;  // of each spawn
        int mBurstPass = -1;          // the pass that turned every phase to -1
        int mEndPass = -1;
    };

    Timeline Run(GfxParticledText* effect, float ticksPerFrame)
    {
        Timeline timeline;
        GfxManager manager;
        manager.Add(effect);
        for (int pass = 1; pass < 2000 && !manager.IsEmpty(); ++pass) {
            manager.Update();
            if (manager.IsEmpty()) {
                timeline.mEndPass = pass;
                break;
            }
            if (timeline.mBurstPass < 0 && effect->mExploding)
                timeline.mBurstPass = pass;
            const size_t before = mSpawns.size();
            Frame(manager, ticksPerFrame);
            for (size_t i = before; i < mSpawns.size(); ++i)
                timeline.mSpawnPass.push_back(pass);
        }
        return timeline;
    }

    Vrim::ImageFont* mFont = nullptr;
};

TEST_F(GfxParticledTextTest, LettersComeInLeftToRightHoldThenBurstAndFade)
{
    for (float ticks : {1.0f, 0.7f, 2.5f}) {
        mSpawns.clear();
        BindParticles({"letter_explode"}, 30.0f);
        auto* effect = new GfxParticledText("Stage", mFont, 400, 300);
        std::vector<GfxParticledText::Letter> letters = effect->mLetterStates;
        const Timeline t = Run(effect, ticks);
        ASSERT_EQ(mSpawns.size(), 10u) << ticks;
        // One spawn per letter as it starts to show: letter i once the level passes i / 10,
        // that is after about 20 i ticks of the 200 of the appearance.
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(mSpawns[i].mName, "letter_explode");
            EXPECT_EQ(mSpawns[i].mDivisor, 1);
            EXPECT_EQ(mSpawns[i].mX, letters[i].mX);
            EXPECT_EQ(mSpawns[i].mY, letters[i].mY);
            EXPECT_NEAR(t.mSpawnPass[i] * ticks, i * 20.0f, ticks + 1.0f) << ticks << " " << i;
        }
        // The burst: the level is at 1 after 200 ticks, then 50 ticks of hold; one halved
        // emitter per letter at its place.
        EXPECT_NEAR(t.mBurstPass * ticks, 250.0f, 2 * ticks + 1.0f) << ticks;
        for (size_t i = 5; i < 10; ++i) {
            EXPECT_EQ(mSpawns[i].mDivisor, 2);
            EXPECT_EQ(mSpawns[i].mX, letters[i - 5].mX);
        }
        // 50 ticks of fade (the burst's emitters die within them) end it.
        EXPECT_NEAR(t.mEndPass * ticks, 300.0f, 2 * ticks + 1.0f) << ticks;
    }
}

TEST_F(GfxParticledTextTest, WaitsForItsLastEmitterAfterTheFade)
{
    BindParticles({"letter_explode"}, 120.0f);
    const Timeline t = Run(new GfxParticledText("AB", mFont, 100, 100), 1.0f);
    EXPECT_NEAR(t.mEndPass, t.mBurstPass + 120, 2);
}

TEST_F(GfxParticledTextTest, WithoutTheConfigurationOrLettersItRunsItsTimeAlone)
{
    for (const char* text : {"Level", ""}) {
        mSpawns.clear();
        BindParticles({"round"});
        const Timeline t = Run(new GfxParticledText(text, mFont, 100, 100), 1.0f);
        EXPECT_TRUE(mSpawns.empty()) << text;
        EXPECT_NEAR(t.mBurstPass, 252, 2) << text;
        EXPECT_NEAR(t.mEndPass, 302, 2) << text;
    }
    // Unbound particles too.
    GetEffectsShell() = EffectsShell();
    const Timeline t = Run(new GfxParticledText("Go", mFont, 100, 100), 1.0f);
    EXPECT_NEAR(t.mEndPass, 302, 2);
}

TEST_F(GfxParticledTextTest, TheGamesOwnSparksOutliveTheFade)
{
    AddImage("IMAGE_PARTICLE_SPARK", 8, 8, 0xFFFFFFFFu);
    LoadGameParticles("letter_explode");
    auto* effect = new GfxParticledText("Win", mFont, 200, 100);
    int withSparks = 0;
    GfxManager manager;
    manager.Add(effect);
    int passes = 0;
    bool exploded = false;
    while (!manager.IsEmpty() && passes < 1000) {
        manager.Update();
        ++passes;
        if (manager.IsEmpty())
            break;
        exploded = exploded || effect->mExploding;
        withSparks += effect->mParticles->HasEmitters();
        Frame(manager, 1.0f);
        if (passes == 120) {
            // Sparks of the letters shown so far are drawn additively over the text.
            auto target = MakeImage(400, 200, 0xFF000000u);
            Vrim::Graphics g(target.get());
            manager.Draw(&g);
            int lit = 0;
            for (int i = 0; i < 400 * 200; ++i)
                lit += target->GetPixels()[i] != 0xFF000000u;
            EXPECT_GT(lit, 50);
        }
    }
    EXPECT_TRUE(exploded);
    EXPECT_GT(withSparks, 200);
    // The one-burst sparks live up to 0.9 s, ending within 90 ticks of the fade's end.
    EXPECT_GE(passes, 300);
    EXPECT_LE(passes, 300 + 95);
}

TEST_F(GfxParticledTextTest, LetterAlphasRiseFromLeftToRightAndFallTogether)
{
    GfxParticledText text("ABCD", mFont, 200, 100);
    ASSERT_TRUE(text.Start());
    auto alphas = [&]() {
        effectstest::RecordingImage recorder;
        Vrim::Graphics g(&recorder);
        text.Draw(&g);
        EXPECT_FALSE(g.mTintImages);
        std::vector<int> out;
        for (const auto& draw : recorder.mDraws)
            out.push_back(draw.mColor.mAlpha);
        return out;
    };
    text.mLevel.mCurrent = 0.25f;
    // (2 x level - i / 4) x 255, clamped.
    EXPECT_EQ(alphas(), (std::vector<int>{127, 63, 0, 0}));
    text.mLevel.mCurrent = 0.5f;
    EXPECT_EQ(alphas(), (std::vector<int>{255, 191, 127, 63}));
    text.mLevel.mCurrent = 1.0f;
    EXPECT_EQ(alphas(), (std::vector<int>{255, 255, 255, 255}));
    for (auto& letter : text.mLetterStates)
        letter.mPhase = -1.0f;
    text.mLevel.mCurrent = 0.75f;
    EXPECT_EQ(alphas(), (std::vector<int>{127, 127, 127, 127}));

    GfxParticledText single("A", mFont, 0, 0);
    single.Start();
    single.mLevel.mCurrent = 0.5f;
    EXPECT_EQ(single.LetterAlpha(0), 255);
}

}  // namespace
