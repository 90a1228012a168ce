/*
 * Drives buttons, a checkbox and sliders through a WidgetManager and compares the listener calls
 * and pixels that result. Mouse events and frame updates go into the manager, which passes them to
 * the widget concerned; the widget calls back into one recorder, whose log of strings keeps the
 * order of the calls. Drawing is checked by calling Draw directly with a Graphics over a memory
 * image. The controls are locals of the test body, so they are destroyed before the fixture's
 * TearDown empties the manager.
 */
#include <gtest/gtest.h>

#include <span>

#include "WidgetTestSupport.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "widgets/ButtonWidget.h"
#include "widgets/Checkbox.h"
#include "widgets/Slider.h"

using namespace Vrim;

namespace {

// One object serves as listener for the three kinds of control, so their calls land in a single
// ordered log; the id in an entry tells which control called.
struct Recorder : ButtonListener, CheckboxListener, SliderListener {
    std::vector<std::string> log;
    void ButtonPressed(int id) override { log.push_back("pressed " + std::to_string(id)); }
    void ButtonClicked(int id) override { log.push_back("clicked " + std::to_string(id)); }
    void ButtonHeld(int id) override { log.push_back("held " + std::to_string(id)); }
    void CheckboxToggled(int id, bool checked) override
    {
        log.push_back("toggled " + std::to_string(id) + (checked ? " on" : " off"));
    }
    void SliderChanged(int id, double value) override
    {
        // std::to_string prints a double with six decimals, so 0.75 is logged as 0.750000.
        log.push_back("slider " + std::to_string(id) + " " + std::to_string(value));
    }
};

struct Controls : ::testing::Test {
    Recorder rec;
    WidgetManager manager{nullptr};
    // Both rectangles are equal, so mouse coordinates in the tests are screen coordinates without
    // scaling.
    void SetUp() override { manager.SetScreenMapping(Rect(0, 0, 800, 600), Rect(0, 0, 800, 600)); }
    void TearDown() override { manager.RemoveAllWidgets(false, true); }
};

} // namespace

TEST_F(Controls, ButtonClickNeedsTheReleaseOverItAndAnActiveApplication)
{
    ButtonWidget button(7, &rec);
    Place(button, 10, 10, 50, 20);
    manager.AddWidget(&button);

    // The press is reported at once and the update with the pointer still over the button adds the
    // held entry. The release at 200,200 lies outside the button's 50 by 20 area at 10,10, so it
    // yields no click.
    manager.MouseDown(20, 20, 1);
    manager.UpdateFrame();
    manager.MouseMove(200, 200);
    manager.UpdateFrame(); // held but not over: no ButtonHeld
    manager.MouseUp(200, 200, 1);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"pressed 7", "held 7"}));

    rec.log.clear();
    manager.MouseDown(20, 20, 2); // double click
    // A double click gives the same two entries as a single one: one press and one click.
    manager.MouseUp(20, 20, 1);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"pressed 7", "clicked 7"}));

    rec.log.clear();
    manager.MouseDown(20, 20, 1);
    // The pointer stays over the button, so the missing click can come only from this flag.
    manager.mAppHasFocus = false;
    manager.MouseUp(20, 20, 1);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"pressed 7"}));
}

TEST_F(Controls, ButtonOverImageFadesOutStepByStep)
{
    MemoryImage over;
    over.Create(4, 4);
    ButtonWidget button(1, nullptr);
    button.mOverImage = &over;
    button.mOverAlphaFadeOut = 0.25;
    Place(button, 0, 0, 10, 10);
    manager.AddWidget(&button);
    // Entering brings the alpha to 1 and leaving starts the fade, but no step is taken before an
    // update, so the first recorded value is still 1.0.
    manager.MouseMove(5, 5);
    manager.MouseMove(50, 50);
    std::vector<double> steps{button.mOverAlpha};
    // Each update takes off 0.25. Quarters are exact in binary, which is why the doubles can be
    // compared for equality.
    for (int i = 0; i < 4; ++i) {
        manager.UpdateFrame();
        steps.push_back(button.mOverAlpha);
    }
    EXPECT_EQ(steps, (std::vector<double>{1.0, 0.75, 0.5, 0.25, 0.0}));

    // With a fade step of 0, leaving clears the alpha inside the mouse move itself; no update runs
    // before the check.
    button.mOverAlphaFadeOut = 0;
    button.mOverAlpha = 0.5;
    manager.MouseMove(5, 5);
    manager.MouseMove(50, 50);
    EXPECT_EQ(button.mOverAlpha, 0.0);
}

TEST_F(Controls, FramelessBoxButtonDrawsOnlyItsLabel)
{
    MemoryImage target;
    target.Create(40, 20);
    FixedFont font;
    ButtonWidget button(1, nullptr);
    button.SetFont(&font);
    button.mFrameless = true;
    Place(button, 0, 0, 40, 20);
    Graphics g(&target);
    button.Draw(&g);
    // The label is empty, so a non-zero pixel here would have to come from the frame or the
    // background.
    const uint32_t* pixels = target.GetPixels();
    for (int i = 0; i < 40 * 20; ++i)
        ASSERT_EQ(pixels[i], 0u) << i;

    button.mFrameless = false;
    button.Draw(&g);
    // A pixel's index is y * 40 + x: 20 * 40 - 1 is the last pixel at 39,19, and 5 * 40 + 5 is the
    // point 5,5 inside the edges.
    EXPECT_EQ(target.GetPixels()[0], 0xFFFFFFFFu);          // light edge, top left
    EXPECT_EQ(target.GetPixels()[20 * 40 - 1], 0xFF000000u); // dark edge, bottom right
    EXPECT_EQ(target.GetPixels()[5 * 40 + 5], 0xFFD4D4D4u);  // background
}

TEST_F(Controls, CheckboxToggles)
{
    Checkbox box(nullptr, nullptr, 3, &rec);
    Place(box, 0, 0, 10, 10);
    manager.AddWidget(&box);
    // False as second argument keeps the change from the listener, but the box is checked all the
    // same, so the click below turns it off.
    box.SetChecked(true, false);
    EXPECT_TRUE(rec.log.empty());
    manager.MouseDown(5, 5, 1);
    manager.MouseUp(5, 5, 1);
    EXPECT_FALSE(box.IsChecked());
    EXPECT_EQ(rec.log, (std::vector<std::string>{"toggled 3 off"}));
}

TEST_F(Controls, SliderJumpsDragsAndReportsEveryRelease)
{
    MemoryImage thumb;
    thumb.Create(20, 10);
    Slider slider(nullptr, &thumb, 4, &rec);
    Place(slider, 0, 0, 200, 10);
    manager.AddWidget(&slider);
    slider.SetValue(0.5);

    MemoryImage target;
    target.Create(200, 10);
    Graphics g(&target);
    // The 20 by 10 thumb is made opaque white so that its columns stand out from the empty target.
    for (uint32_t& p : std::span(thumb.GetPixels(), 200))
        p = 0xFFFFFFFF;
    slider.Draw(&g);
    // The thumb has 200 - 20 = 180 pixels of travel. At 0.5 its left edge is at 90 and its last
    // column at 109, so 89 and 110 stay empty.
    EXPECT_EQ(target.GetPixels()[89], 0u);
    EXPECT_NE(target.GetPixels()[90], 0u);
    EXPECT_NE(target.GetPixels()[109], 0u);
    EXPECT_EQ(target.GetPixels()[110], 0u);

    manager.MouseDown(150, 5, 1); // off the thumb: jump
    manager.MouseUp(150, 5, 1);
    // A jump divides by the full width, 150 / 200 = 0.75, not by the travel. The thumb then starts
    // at 0.75 * 180 = 135.
    EXPECT_EQ(slider.mValue, 0.75);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"slider 4 0.750000"}));

    rec.log.clear();
    manager.MouseDown(150, 5, 1); // on the thumb (135 to 154): drag past the end
    manager.MouseMove(400, 5);
    manager.MouseMove(600, 5);
    manager.MouseUp(600, 5, 1);
    // Both moves lie beyond the right end, so the value is held at 1. The press, two moves and
    // release together give two reports.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"slider 4 1.000000", "slider 4 1.000000"}));

    // A thumb as wide as the slider leaves no travel: dragging changes nothing.
    Slider full(nullptr, &thumb, 5, &rec);
    Place(full, 0, 20, 20, 10);
    manager.AddWidget(&full);
    rec.log.clear();
    // Travel is 20 - 20 = 0, so there is nothing to divide a pointer position by. The value has to
    // stay exactly 0, and the gesture still gives one report.
    manager.MouseDown(5, 25, 1);
    manager.MouseMove(15, 25);
    manager.MouseUp(15, 25, 1);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"slider 5 0.000000"}));
}

TEST_F(Controls, LabelledButtonMakesItsOwnSystemFontAndDrawsTheLabel)
{
    MemoryImage target;
    target.Create(80, 24);
    ButtonWidget button(1, nullptr);
    button.mLabel = "OK";
    button.mFrameless = true;
    button.SetColor(ButtonWidget::kLabel, Color(255, 255, 255));
    Place(button, 0, 0, 80, 24);
    Graphics g(&target);
    button.Draw(&g);
    // No font was set on this button, so the one found here was made during Draw.
    ASSERT_NE(button.mFont, nullptr);
    int lit = 0;
    for (int i = 0; i < 80 * 24; ++i)
        lit += target.GetPixels()[i] != 0;
    // Glyph shapes depend on the system's font, so the test asks for more than ten lit pixels and
    // not for an exact picture.
    EXPECT_GT(lit, 10);
}
