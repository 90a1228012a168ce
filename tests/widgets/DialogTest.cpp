/*
 * Checks how a Dialog creates its buttons from a mode, lays them out, colours them, turns a click
 * into a result and limits its own dragging. Button rectangles follow from the dialog's size, so
 * the tests resize it before reading or clicking them. A click goes from the manager to the child
 * button and ends up in mResult, which AwaitResult then returns.
 */
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "graphics/MemoryImage.h"
#include "widgets/Dialog.h"

using namespace Vrim;

namespace {

struct Dialogs : ::testing::Test {
    WidgetManager manager{nullptr};
    FixedFont font;
    void SetUp() override { manager.SetScreenMapping(Rect(0, 0, 800, 600), Rect(0, 0, 800, 600)); }
    void TearDown() override { manager.RemoveAllWidgets(false, false); }
};

} // namespace

TEST_F(Dialogs, ButtonModesAndLayout)
{
    // The last argument chooses the buttons: 1 gives YES and NO, 2 ends with CANCEL, 3 gives a
    // single button and 0 none.
    Dialog yesNo(nullptr, nullptr, 5, true, "Header", "Body", "Footer", 1);
    yesNo.Resize(0, 0, 300, 200);
    ASSERT_NE(yesNo.mFirstButton, nullptr);
    ASSERT_NE(yesNo.mSecondButton, nullptr);
    EXPECT_EQ(yesNo.mFirstButton->mLabel, "YES");
    EXPECT_EQ(yesNo.mSecondButton->mLabel, "NO");
    // Between margins of 24 there are 300 - 48 = 252 pixels; less the gap of 8, that is 122 for
    // each button. The second one starts at 24 + 122 + 8 = 154, and both have their top at 200 -
    // 24 - 24 = 152.
    EXPECT_EQ(yesNo.mFirstButton->GetRect(), Rect(24, 200 - 24 - 24, 122, 24));
    EXPECT_EQ(yesNo.mSecondButton->GetRect(), Rect(24 + 122 + 8, 200 - 24 - 24, 122, 24));

    Dialog okCancel(nullptr, nullptr, 6, true, "", "", "", 2);
    EXPECT_EQ(okCancel.mSecondButton->mLabel, "CANCEL");

    // The single button takes its label from the footer text and fills the whole 252 pixels.
    Dialog single(nullptr, nullptr, 7, true, "", "", "Continue", 3);
    single.Resize(0, 0, 300, 200);
    EXPECT_EQ(single.mSecondButton, nullptr);
    EXPECT_EQ(single.mFirstButton->mLabel, "Continue");
    EXPECT_EQ(single.mFirstButton->mWidth, 252);

    Dialog none(nullptr, nullptr, 8, true, "", "", "", 0);
    EXPECT_EQ(none.mFirstButton, nullptr);
    manager.AddWidget(&none);
    EXPECT_EQ(none.AwaitResult(false), Dialog::kNoResult); // no application: the loop ends
}

TEST_F(Dialogs, ButtonLabelColoursAreTheDialogsOwn)
{
    Dialog plain(nullptr, nullptr, 1, true, "", "", "", 1);
    // The dialog's colour 3 reaches its buttons as their colour 0. It starts as black without a
    // button image and as white with one.
    EXPECT_EQ(plain.GetColor(3), Color(0, 0, 0));
    EXPECT_EQ(plain.mFirstButton->GetColor(0), Color(0, 0, 0));

    MemoryImage buttonImage;
    buttonImage.Create(30, 20);
    Dialog styled(nullptr, &buttonImage, 2, true, "", "", "", 1);
    EXPECT_EQ(styled.GetColor(3), Color(255, 255, 255));
    // The button image also sets the height: 20 from the picture in place of the 24 seen in the
    // layout test.
    EXPECT_EQ(styled.mButtonHeight, 20);

    // The buttons exist already, so the new colour has to be passed on to them and not just stored
    // in the dialog.
    styled.SetColor(3, Color(255, 0, 0));
    EXPECT_EQ(styled.mFirstButton->GetColor(0), Color(255, 0, 0));
    EXPECT_EQ(styled.mSecondButton->GetColor(0), Color(255, 0, 0));
}

TEST_F(Dialogs, ClickSetsTheResult)
{
    Dialog dialog(nullptr, nullptr, 3, true, "", "", "", 2);
    dialog.Resize(100, 100, 300, 200);
    manager.AddWidget(&dialog);
    // The button's rectangle is relative to the dialog, so the dialog's origin of 100,100 is added
    // to get the manager's coordinates.
    const Rect ok = dialog.mFirstButton->GetRect();
    manager.MouseMove(100 + ok.mX + 5, 100 + ok.mY + 5);
    manager.MouseDown(100 + ok.mX + 5, 100 + ok.mY + 5, 1);
    manager.MouseUp(100 + ok.mX + 5, 100 + ok.mY + 5, 1);
    EXPECT_EQ(dialog.mResult, Dialog::kFirstButtonId);
    EXPECT_EQ(dialog.AwaitResult(false), Dialog::kFirstButtonId);
}

TEST_F(Dialogs, DraggingStopsEightPixelsPastTheEdge)
{
    Dialog dialog(nullptr, nullptr, 4, true, "", "", "", 0);
    dialog.Resize(100, 100, 200, 100);
    manager.AddWidget(&dialog);
    // The grab point is 10,10 inside the dialog, so a move to -500 asks for x -510 and is held at
    // -8. The limits on the far side are 608 and 508.
    manager.MouseDown(110, 110, 1);
    manager.MouseMove(-500, 110);
    EXPECT_EQ(dialog.mX, -8);
    manager.MouseMove(5000, 5000);
    EXPECT_EQ(dialog.mX, 800 - 200 + 8);
    EXPECT_EQ(dialog.mY, 600 - 100 + 8);
    manager.MouseUp(5000, 5000, 1);

    // Wider than the screen: the range would invert; the dialog stays at its left limit.
    Dialog wide(nullptr, nullptr, 9, true, "", "", "", 0);
    // The right limit comes to 800 - 1000 + 8 = -192, which is below the left limit of -8.
    wide.Resize(0, 0, 1000, 10);
    manager.AddWidget(&wide);
    manager.MouseDown(5, 5, 1);
    manager.MouseMove(300, 5);
    EXPECT_EQ(wide.mX, -8);
    manager.MouseUp(300, 5, 1);
}

TEST_F(Dialogs, PreferredHeightOfAHeaderOnly)
{
    Dialog dialog(nullptr, nullptr, 1, true, "Header", "", "", 0);
    dialog.SetHeaderFont(&font);
    dialog.SetBodyFont(&font);
    // Empty body and footer texts and a mode without buttons add nothing to the fixed 48 pixels;
    // the header line counts without its ascent padding.
    EXPECT_EQ(dialog.GetPreferredHeight(300), 48 + font.GetHeight() - font.GetAscentPadding());
}
