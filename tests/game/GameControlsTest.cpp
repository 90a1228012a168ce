// The game's check box, slider and name box over the framework's controls.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "game/ui/GameControls.h"
#include "widgets/WidgetManager.h"

using namespace uitest;
using Vrim::Color;

namespace {

// Keeps the notifications in the order they arrive, each with the id of its control, so a test can
// check how many came as well as what they said.
struct Values : Vrim::SliderListener, Vrim::CheckboxListener {
    void SliderChanged(int id, double value) override { changes.emplace_back(id, value); }
    void CheckboxToggled(int id, bool checked) override { toggles.emplace_back(id, checked); }
    std::vector<std::pair<int, double>> changes;
    std::vector<std::pair<int, bool>> toggles;
};

class GameControls : public UiShellTest {
protected:
    // Lives in the fixture, so it outlasts the controls that the test bodies create and point at
    // it.
    Values listener;
};

} // namespace

TEST_F(GameControls, SliderClickOnTheTrackMovesAtOnceAndTellsOnlyOnRelease)
{
    // Registered before the slider is built, because the slider takes its 100 x 8 size from the
    // track image.
    AddImage("UI_SLIDER", 100, 8);
    AddImage("UI_SLIDER_THUMB", 10, 8);
    BaseSlider slider(2, &listener);
    EXPECT_EQ(slider.mWidth, 100);
    EXPECT_EQ(slider.mHeight, 8);

    // A press beside the thumb sets the value straight from the position, 80 / 100 = 0.8, without
    // starting a drag; the listener hears of it on release.
    slider.MouseDown(80, 4, 1);
    EXPECT_DOUBLE_EQ(slider.mValue, 0.8);
    EXPECT_FALSE(slider.mDragging);
    EXPECT_TRUE(listener.changes.empty());
    slider.MouseUpAt(80, 4);
    ASSERT_EQ(listener.changes.size(), 1u);
    EXPECT_EQ(listener.changes[0].first, 2);
    EXPECT_DOUBLE_EQ(listener.changes[0].second, 0.8);

    // On the thumb, at trunc(90 x 0.5) = 45 to 54: grabbed, the value stays.
    slider.SetValue(0.5);
    // The last pixel of the thumb: the grab offset is 54 - 45 = 9, kept so that the thumb doesn't
    // jump under the pointer.
    slider.MouseDown(54, 4, 1);
    EXPECT_TRUE(slider.mDragging);
    EXPECT_EQ(slider.mDragOffsetX, 9);
    EXPECT_DOUBLE_EQ(slider.mValue, 0.5);
    slider.MouseUpAt(54, 4);
    EXPECT_FALSE(slider.mDragging);
    // One pixel further counts as the track again, so the value becomes 55 / 100.
    slider.MouseDown(55, 4, 1); // just past the thumb
    EXPECT_DOUBLE_EQ(slider.mValue, 0.55);
}

TEST_F(GameControls, NameBoxUpperCasesTypedLetters)
{
    AddFont("FONT_PROFILE_EDIT");
    AddImage("UI_PROFILE_EDIT_SLOT", 200, 30);
    CustomEdit edit(1, nullptr);
    EXPECT_EQ(edit.mWidth, 200);
    EXPECT_EQ(edit.mHeight, 30);
    for (char c : std::string("ab1z"))
        edit.KeyChar(c);
    // Latin-1 letters in capitals too: é, ÿ (no capital in Latin-1), ÷ (no letter), ß (none either).
    for (char c : {char(0xE9), char(0xFF), char(0xF7), char(0xDF), char(0xC0)})
        edit.KeyChar(c);
    // A capital lies 0x20 below its small letter, so 0xE9 gives 0xC9. Taking 0x20 off blindly
    // would turn 0xFF into 0xDF, which is ß, so the exceptions must pass through unchanged, as
    // must the digit and the capital 0xC0.
    EXPECT_EQ(edit.mText, std::string("AB1Z") + char(0xC9) + char(0xFF) + char(0xF7) + char(0xDF) + char(0xC0));
    EXPECT_EQ(edit.GetColor(Vrim::EditWidget::kText), Color(255, 255, 255));
    EXPECT_EQ(edit.GetColor(Vrim::EditWidget::kSelection), Color(0, 0, 0, 80));
}

TEST_F(GameControls, CheckboxTakesItsCelSizeAndDrawsItsLabelToTheLeft)
{
    Vrim::MemoryImage* box = AddImage("UI_CHECKBOX", 16, 8);
    // Two columns make each cel 16 / 2 = 8 wide, and the check box must take that width rather
    // than the whole sheet's.
    box->mCols = 2;
    box->mCellCount = 2;
    AddImage("UI_CHECKBOX_CHECKED", 16, 8);
    AddFont("FONT_WINDOW_TEXT");
    BaseCheckbox checkbox(4, &listener);
    EXPECT_EQ(checkbox.mWidth, 8);
    EXPECT_EQ(checkbox.mHeight, 8);
    checkbox.SetLabel("Full");
    EXPECT_EQ(checkbox.mLabelWidth, 24);
    // The press alone toggles the box; no release is needed for the listener to be told.
    checkbox.MouseButtonDown(1, 1, 0, 1);
    EXPECT_EQ(listener.toggles, (std::vector<std::pair<int, bool>>{{4, true}}));
}
