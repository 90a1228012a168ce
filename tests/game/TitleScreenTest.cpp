// The splash sequence's fade, hold and skip in ticks, and the title screen's hand-over to the
// menu, its missing images, its splash drawing and its loading bar.
#include <gtest/gtest.h>

#include "ScreenTestSupport.h"
#include "game/screens/ScreenShell.h"
#include "game/screens/TitleScreen.h"

namespace {

// Counts how the ticks of one image were spent. The tick on which the image changes belongs to
// neither count.
struct SplashPhases {
    int fading = 0;  // ticks in which the fade moved
    int holding = 0;
};

// Runs ticks until the image on show changes; what the ticks did.
SplashPhases RunImage(SplashSequence& splash)
{
    SplashPhases phases;
    const int image = splash.mCurrent;
    // The guard ends the loop after 1000 ticks, so a sequence that never moves on shows up as a
    // wrong count rather than as a hang.
    for (int guard = 0; guard < 1000 && splash.mCurrent == image; ++guard) {
        splash.Update();
        // The image changes inside Update. Stopping here keeps the first fade step of the
        // following image out of this one's counts.
        if (splash.mCurrent != image)
            break;
        // The fade is compared across UpdatePartial alone; a tick that leaves it where it was is
        // counted as part of the hold.
        const float before = splash.mFade.mCurrent;
        splash.UpdatePartial(1.0f);
        (splash.mFade.mCurrent == before ? phases.holding : phases.fading) += 1;
    }
    return phases;
}

TEST(SplashSequence, EachImageFadesInHoldsAndFadesOut)
{
    Vrim::MemoryImage a, b;
    SplashSequence splash;
    splash.AddImage(&a);
    splash.AddImage(nullptr);
    splash.AddImage(&b);
    // The null image was not added, so a missing picture takes up no time in the sequence.
    ASSERT_EQ(splash.mImages.size(), 2u);
    for (int image = 0; image < 2; ++image) {
        SCOPED_TRACE(image);
        EXPECT_EQ(splash.mFade.mCurrent, 0.0f);
        const SplashPhases phases = RunImage(splash);
        EXPECT_EQ(phases.holding, 180);
        // A full fade from 0 to 1 in about 125 ticks means steps near 1 / 125 = 0.008. The range
        // leaves room for one more tick through float rounding.
        EXPECT_GE(phases.fading, 125);
        EXPECT_LE(phases.fading, 126);
    }
    EXPECT_FALSE(splash.HasMore());
    const float fade = splash.mFade.mCurrent;
    // After the last image a large step must change neither the fade nor the index, which stays at
    // the number of images.
    splash.UpdatePartial(5.0f);  // nothing runs past the end
    splash.Update();
    EXPECT_EQ(splash.mCurrent, 2);
    EXPECT_EQ(splash.mFade.mCurrent, fade);
}

TEST(SplashSequence, SkipEndsTheHoldAndMirrorsAFadeIn)
{
    // The ticks left follow from steps of about 0.008. A fade of 0.8 has 0.2 to go, which is 25
    // ticks and one more to change the image; 0.5 needs 62.5, so 63; 0.7 has 0.3 to go, 37.5, so
    // 38.
    struct Case {
        float fade, hold;
        float fadeAfter;
        int ticksLeft;  // to the next image
    };
    const Case cases[] = {
        {0.2f, 180.0f, 0.8f, 26},  // fading in: out from the same darkness, no hold
        {0.5f, 120.0f, 0.5f, 63},  // holding: the hold ends, the fade goes on
        {0.7f, 0.0f, 0.7f, 38},    // fading out: nothing but the hold, already over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fade);
        Vrim::MemoryImage a;
        SplashSequence splash;
        splash.AddImage(&a);
        // The state is set directly, which spares running the sequence up to the wanted moment.
        splash.mFade.mCurrent = c.fade;
        splash.mHold = c.hold;
        splash.Skip();
        EXPECT_FLOAT_EQ(splash.mFade.mCurrent, c.fadeAfter);
        EXPECT_EQ(splash.mHold, 0.0f);
        const SplashPhases phases = RunImage(splash);
        EXPECT_EQ(phases.holding, 0);
        // RunImage leaves out the tick on which the image changes, so one is added before
        // comparing. The tolerance of 1 covers the rounding of the fade steps.
        EXPECT_NEAR(phases.fading + 1, c.ticksLeft, 1);
    }
}

// Counts how often the title screen hands over to the main menu and keeps track of the title,
// which may delete itself on leaving.
class TitleScreenTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        GetScreenShell().enterMainMenu = [this] { mMenuEntries += 1; };
    }
    void TearDown() override
    {
        // The title may already have been deleted, so the pointer is used only after the manager
        // confirms that it still holds the widget.
        if (mTitle && Manager()->ContainsWidget(mTitle))
            delete mTitle;  // it had not left
        // The callback captures this fixture, so the shell is put back to its empty state before
        // the fixture goes away.
        GetScreenShell() = ScreenShell();
        ScreenTest::TearDown();
    }
    TitleScreen* MakeTitle()
    {
        auto* title = new TitleScreen(&mApp);
        Manager()->AddWidget(title);
        mTitle = title;
        return title;
    }

    int mMenuEntries = 0;
    TitleScreen* mTitle = nullptr;
};

TEST_F(TitleScreenTest, MenuComesOnlyAfterTheLastSplashImage)
{
    AddImage("IMAGE_SPLASH_BRAND1", 10, 10);
    AddImage("IMAGE_SPLASH_BRAND2", 10, 10);
    AddImage("IMAGE_SPLASH_QUOREL", 10, 10);
    TitleScreen* title = MakeTitle();
    EXPECT_EQ(title->GetRect(), Vrim::Rect(0, 0, 800, 600));
    ASSERT_EQ(title->mSplash->mImages.size(), 3u);
    // Loading is finished before the first tick, so the splash images are the one thing left that
    // can hold the menu back.
    title->SetLoadingDone();  // loading as fast as it gets

    int ticks = 0;
    while (mMenuEntries == 0 && ticks < 2000) {
        // Checked ahead of each tick: as long as the menu hasn't come, images must remain. The
        // title is not touched after the hand-over, when it has been deleted.
        EXPECT_TRUE(title->mSplash->HasMore() || ticks == 0) << ticks;
        Tick();
        ticks += 1;
    }
    EXPECT_EQ(mMenuEntries, 1);
    // One image takes at least 180 ticks of hold and 125 of fade, 305 together. The upper bound
    // allows 126 of fade and one to change the image, 307, and a last tick for the hand-over.
    EXPECT_GE(ticks, 3 * 305);
    EXPECT_LE(ticks, 3 * 307 + 1);
    EXPECT_TRUE(Manager()->mChildren.empty());  // removed, and deleted after the pass
    // Further ticks must not call the menu a second time.
    Tick(5);
    EXPECT_EQ(mMenuEntries, 1);
}

TEST_F(TitleScreenTest, WithoutSplashImagesTheBarShowsUntilLoadingIsDone)
{
    AddImage("IMAGE_SPLASH_BRAND2", 10, 10);
    TitleScreen* title = MakeTitle();
    EXPECT_EQ(title->mSplash->mImages.size(), 1u);  // the missing ones are skipped
    // The index now equals the number of images, so the sequence has nothing more to show and
    // loading alone decides when the title leaves.
    title->mSplash->mCurrent = 1;                   // as if shown
    Tick(50);
    EXPECT_EQ(mMenuEntries, 0);
    EXPECT_TRUE(Manager()->ContainsWidget(title));
    title->SetLoadingDone();
    Tick();
    EXPECT_EQ(mMenuEntries, 1);
    EXPECT_FALSE(Manager()->ContainsWidget(title));
}

TEST_F(TitleScreenTest, KeysAndClicksSkipTheImageOnShow)
{
    AddImage("IMAGE_SPLASH_BRAND1", 10, 10);
    TitleScreen* title = MakeTitle();
    Tick(25);
    const float fade = title->mSplash->mFade.mCurrent;
    // After 25 ticks the fade is near 0.2, still in its first half, which is what makes the skip
    // mirror it rather than just end the hold.
    ASSERT_LT(fade, 0.5f);
    title->KeyDown(32);
    EXPECT_FLOAT_EQ(title->mSplash->mFade.mCurrent, 1.0f - fade);
    EXPECT_EQ(title->mSplash->mHold, 0.0f);
    // Puts the image into its hold again, so that the click has something to end that the key
    // press has not already ended.
    title->mSplash->mFade.mCurrent = 0.5f;
    title->mSplash->mHold = 100.0f;
    title->MouseDown(5, 5, -1);
    EXPECT_EQ(title->mSplash->mHold, 0.0f);
}

TEST_F(TitleScreenTest, SplashImageCentredUnderTheBlackOverlay)
{
    AddImage("IMAGE_SPLASH_BRAND1", 101, 51, 0xFFFF0000);
    TitleScreen* title = MakeTitle();
    struct Case {
        float fade;
        int overlayAlpha;  // 255 - trunc(sin(fade x 3.1415925) x 255)
    };
    // Worked values: at 0.25 the sine is 0.7071, times 255 gives 180, leaving 75. At 0.5 the
    // product falls just short of 255, truncates to 254 and leaves 1, so even the brightest moment
    // keeps a trace of the overlay.
    for (const Case c : {Case{0.0f, 255}, Case{0.25f, 75}, Case{0.5f, 1}, Case{1.0f, 255}}) {
        SCOPED_TRACE(c.fade);
        title->mSplash->mFade.mCurrent = c.fade;
        // The expected colour follows the drawing order: the image on black first, then the black
        // overlay with its alpha on top.
        const uint32_t shown = Blend(DrawnOnBlack(0xFFFF0000), Vrim::Color(0, 0, 0, c.overlayAlpha));
        DrawFrame();
        EXPECT_EQ(PixelAt(349, 274), shown);  // (800 - 101) / 2, (600 - 51) / 2
        EXPECT_EQ(PixelAt(449, 324), shown);
        // One pixel left of the image, and on the next line one pixel below it. The image covers x
        // 349 to 449 and y 274 to 324, so both points must stay black.
        EXPECT_EQ(PixelAt(348, 300), 0xFF000000u);
        EXPECT_EQ(PixelAt(400, 325), 0xFF000000u);
    }
}

TEST_F(TitleScreenTest, LoadingBarShowsTheProgressShare)
{
    AddImage("IMAGE_LOADING_BACK", 400, 20, 0xFF0000FF);
    AddImage("IMAGE_LOADING_PROGRESS", 400, 16, 0xFF00FF00);
    MakeTitle();
    const uint32_t back = DrawnOnBlack(0xFF0000FF), progress = DrawnOnBlack(0xFF00FF00);
    mApp.mProgress = 0.5;
    // The bar is centred at the bottom: x starts at (800 - 400) / 2 = 200 and y at 600 - 20 = 580.
    // At half progress 400 * 0.5 = 200 columns are filled, 200 to 399, and the progress image's 16
    // rows end at 595.
    EXPECT_EQ(PixelAt(200, 580), progress);
    EXPECT_EQ(PixelAt(399, 595), progress);
    EXPECT_EQ(PixelAt(400, 580), back);  // 200 pixels of progress
    EXPECT_EQ(PixelAt(300, 597), back);  // below the progress image
    EXPECT_EQ(PixelAt(199, 590), 0xFF000000u);
    EXPECT_EQ(PixelAt(400, 579), 0xFF000000u);
    mApp.mProgress = 0.0;
    // With no progress even the first column shows the background; at full progress, below, the
    // last column, 599, is filled.
    EXPECT_EQ(PixelAt(200, 580), back);
    mApp.mProgress = 1.0;
    EXPECT_EQ(PixelAt(599, 580), progress);
}

TEST_F(TitleScreenTest, NoBarImagesDrawsOnlyBlack)
{
    MakeTitle();
    mApp.mProgress = 0.5;
    // Missing bar images must leave the area black and cause no other trouble while drawing.
    EXPECT_EQ(PixelAt(400, 590), 0xFF000000u);
}

} // namespace
