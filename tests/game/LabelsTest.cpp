// Fading labels and window light rays: sizes, showing and hiding with and without a fade.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "game/ui/Labels.h"

using namespace uitest;
using Vrim::Color;

namespace {
class Labels : public UiShellTest {};
} // namespace

TEST_F(Labels, FadingLabelImageIsHalfAgainTheTextsSize)
{
    FixedFont font;
    FadingLabel label("abcd", &font, Color::White);
    // The text itself measures 24 by 10, and one and a half times that is 36 by 15. The widget
    // takes the size of its image.
    EXPECT_EQ(label.mTextImage->GetWidth(), 36);
    EXPECT_EQ(label.mTextImage->GetHeight(), 15);
    EXPECT_EQ(label.mWidth, 36);
    EXPECT_EQ(label.mHeight, 15);
    // The label is there to be looked at; being disabled, it leaves the mouse to the widgets
    // beneath it.
    EXPECT_TRUE(label.mDisabled);
}

TEST_F(Labels, FadingLabelShowsAtOnceWithoutFadeAndFadesOutOverAbout33Ticks)
{
    FixedFont font;
    FadingLabel label("x", &font, Color::White);
    EXPECT_EQ(label.mVisibility.mCurrent, 0.0f);
    label.SetShown(true, false);
    EXPECT_EQ(label.mVisibility.mCurrent, 1.0f);

    // The breathing phase moves on by the ticks passed in, so 100 ticks give a phase of 100.
    label.UpdatePartial(100.0f);
    EXPECT_EQ(label.mPhase, 100.0f);
    label.SetShown(false, true);
    // After 33 ticks a little is left and the next one ends at exactly 0, so a tick takes between
    // 1/34 and 1/33 of the full visibility.
    for (int tick = 0; tick < 33; ++tick)
        label.UpdatePartial(1.0f);
    EXPECT_GT(label.mVisibility.mCurrent, 0.0f);
    label.UpdatePartial(1.0f);
    EXPECT_EQ(label.mVisibility.mCurrent, 0.0f);
    // Out of sight, the breathing starts over.
    label.Update();
    EXPECT_EQ(label.mPhase, 0.0f);
}

TEST_F(Labels, ClickToContinueIsCentredNearTheBottom)
{
    AddFont("FONT_FADING_LABEL");
    LabelClickToContinue label; // no language file: an empty text
    EXPECT_EQ(label.mWidth, 0);
    // With a width of 0 the label's x is the centre of the 800 pixel wide screen itself.
    EXPECT_EQ(label.mX, 400);
    EXPECT_EQ(label.mY, 550);
}

TEST_F(Labels, LightRaysGlowInAndOutTogether)
{
    LightRayList list;
    list.Add(3, 4);
    list.Add(5, 6);
    // Rays differ in phase and speed, so ranges are checked here and not values.
    for (LightRay* ray : list.mRays) {
        EXPECT_GE(ray->mPhase, 0.0f);
        EXPECT_LE(ray->mPhase, 7.0f);
        EXPECT_GE(ray->mSpeed, 0.05f);
        EXPECT_LE(ray->mSpeed, 0.09f);
    }
    // A new list glows in without being told to. Going out, 25 ticks take away half the glow, so
    // the full way lasts 50.
    list.UpdatePartial(50.0f);
    for (LightRay* ray : list.mRays)
        EXPECT_EQ(ray->mGlowValue.mCurrent, 1.0f);
    list.SetShown(false);
    list.UpdatePartial(25.0f);
    for (LightRay* ray : list.mRays)
        EXPECT_FLOAT_EQ(ray->mGlowValue.mCurrent, 0.5f);
    list.Destroy();
    EXPECT_TRUE(list.mRays.empty());
}
