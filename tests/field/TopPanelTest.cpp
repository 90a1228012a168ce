// The top panel: earned values and their counting toward each new total, the totals drawn with
// the profile's, and the slide in and out.
#include <functional>

#include "PanelTestSupport.h"

using namespace paneltest;

namespace {

// Images, font and label texts are registered before Panel() first creates the panel, and the font
// records what is drawn so that tests can read it.
class TopPanelTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        AddImage("PANEL_TOP_BACK", 600, 60, 0xFF202020);
        AddImage("PANEL_TOP_GOLD", 10, 10, 0xFFFF0000);
        AddImage("PANEL_TOP_FOOD", 10, 10, 0xFF00FF00);
        AddImage("PANEL_TOP_SUPPLIES", 10, 10, 0xFF0000FF);
        AddRecordingFont("FONT_SCORE_PANEL");
        mApp.SetStringProperty("lab_top_score", "Score");
        mApp.SetStringProperty("lab_top_level", "Level");
    }
    TopPanel& Panel() { return *TopPanel::GetInstance(); }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            Panel().UpdatePartial(1.0f);
    }
    // The texts drawn, at panel coordinates.
    std::vector<DrawnText> Texts()
    {
        std::vector<DrawnText> texts = DrawTexts(Panel());
        for (DrawnText& t : texts) {
            t.x -= Panel().mX;
            t.y -= Panel().mY;
        }
        return texts;
    }
    // Draws the panel anew on each call, so it reflects the latest tick; a position without text
    // gives a marker string that shows up in the failed comparison.
    std::string TextAt(int x, int y)
    {
        for (const DrawnText& t : Texts())
            if (t.x == x && t.y == y)
                return t.text;
        return "<none>";
    }
};

// The member pointers let one test body run over four counters; ticksToClose is the time a gap
// takes, whatever its size.
struct Counter {
    const char* name;
    std::function<void(TopPanel&, int32_t)> add;
    std::function<int32_t(TopPanel&)> get;
    LiveValue TopPanel::*value;
    int ticksToClose;
};

const Counter kCounters[] = {
    {"gold", &TopPanel::AddGold, &TopPanel::GetGold, &TopPanel::mGold, 40},
    {"food", &TopPanel::AddFood, &TopPanel::GetFood, &TopPanel::mFood, 40},
    {"supplies", &TopPanel::AddSupplies, &TopPanel::GetSupplies, &TopPanel::mSupplies, 40},
    {"score", &TopPanel::AddScore, &TopPanel::GetScore, &TopPanel::mScore, 50},
};

}  // namespace

TEST_F(TopPanelTest, EachAdditionClosesTheWholeGapAtOneSpeed)
{
    for (const Counter& c : kCounters) {
        // A new panel starts the next counter from zero; the reference below must be taken after
        // this, as it points into the instance.
        TopPanel::DeleteInstance();
        LiveValue& shown = Panel().*c.value;
        // Gold: 100 / 40 = 2.5 a tick gives 50 after 20 ticks. The second 100 leaves 200 - 50 =
        // 150, now 3.75 a tick, so 39 ticks reach 196.25 and the 40th closes it. Score takes 50
        // ticks, at 2 and then 3.
        c.add(Panel(), 100);
        EXPECT_EQ(c.get(Panel()), 100) << c.name;  // earned at once
        Ticks(c.ticksToClose / 2);
        EXPECT_FLOAT_EQ(shown.mCurrent, 50.0f) << c.name;
        // A second addition halfway: the gap of 150 closes in a full period from now.
        c.add(Panel(), 100);
        EXPECT_EQ(c.get(Panel()), 200) << c.name;
        Ticks(c.ticksToClose - 1);
        EXPECT_LT(shown.mCurrent, 200.0f) << c.name;
        Ticks(1);
        EXPECT_FLOAT_EQ(shown.mCurrent, 200.0f) << c.name;
        Ticks(5);
        EXPECT_FLOAT_EQ(shown.mCurrent, 200.0f) << c.name;  // never past the target
    }
}

TEST_F(TopPanelTest, GoldRisesByTwoAndAHalfATick)
{
    Panel().AddGold(100);
    for (int tick = 1; tick <= 40; ++tick) {
        Ticks(1);
        ASSERT_NEAR(Panel().mGold.mCurrent, 2.5f * tick, 1e-3f) << tick;
    }
    Ticks(20);
    Panel().AddGold(100);
    // The first 100 was fully shown by then, so the gap is again 100 and the rate the same.
    EXPECT_FLOAT_EQ(Panel().mGold.mRate, 2.5f);
}

TEST_F(TopPanelTest, DrawsTheProfileTotalsPlusWhatIsShownOfTheLevel)
{
    Profile().mGold = 500;
    Profile().mFood = 7;
    Profile().mSupplies = 9;
    Profile().mScore = 1000;
    Profile().mLevel = 3;
    SetSavedLevelCounters(120, 4, 0, 25, 0.5f);
    Panel().ResetFromProfile();
    // The getter gives the level's own gold, 120; the drawn 620 adds the profile's 500.
    EXPECT_EQ(Panel().GetGold(), 120);

    const std::vector<DrawnText> texts = Texts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(TextAt(166, 34), "620");
    EXPECT_EQ(TextAt(265, 34), "11");
    EXPECT_EQ(TextAt(370, 34), "9");
    EXPECT_EQ(TextAt(435, 34), "Score 1025");
    EXPECT_EQ(TextAt(28, 34), "Level 3");
    for (const DrawnText& t : texts)
        EXPECT_EQ(t.argb, 0xFFFFFFFFu) << t.text;

    // The new gold counts up; the shown number is truncated.
    Panel().AddGold(100);
    EXPECT_EQ(TextAt(166, 34), "620");
    Ticks(1);
    // 500 + 122.5 = 622.5, cut to 622.
    EXPECT_EQ(TextAt(166, 34), "622");
    Ticks(39);
    EXPECT_EQ(TextAt(166, 34), "720");
}

TEST_F(TopPanelTest, BackgroundAndIconsAtTheirPlaces)
{
    Vrim::MemoryImage target;
    target.Create(600, 60);
    Vrim::Graphics g(&target);
    Panel().Draw(&g);
    // What colour is drawn where: r, g or b for the icons, k for the dark background.
    auto at = [&](int x, int y) {
        const uint32_t p = target.GetPixels()[y * 600 + x];
        const uint32_t r = (p >> 16) & 0xFF, gr = (p >> 8) & 0xFF, b = p & 0xFF;
        // The background's red of 0x20 is 32, inside the k range of 21 to 39; a colour that fits
        // no case comes out as a question mark.
        return r > 200 ? 'r' : gr > 200 ? 'g' : b > 200 ? 'b' : r > 20 && r < 40 ? 'k' : '?';
    };
    EXPECT_EQ(at(0, 0), 'k');
    // A 10 x 10 icon at (125, 12) covers columns 125 to 134 and rows 12 to 21; the pixels just
    // outside must stay dark.
    EXPECT_EQ(at(124, 12), 'k');
    EXPECT_EQ(at(125, 12), 'r');
    EXPECT_EQ(at(134, 21), 'r');
    EXPECT_EQ(at(135, 21), 'k');
    EXPECT_EQ(at(125, 11), 'k');
    EXPECT_EQ(at(225, 12), 'g');
    EXPECT_EQ(at(325, 12), 'b');
    EXPECT_EQ(at(334, 21), 'b');
    EXPECT_EQ(at(334, 22), 'k');
    EXPECT_EQ(at(599, 59), 'k');
}

TEST_F(TopPanelTest, PlacedCentredAboveTheScreenAndSlides)
{
    TopPanel& panel = Panel();
    EXPECT_EQ(panel.GetRect(), Vrim::Rect(100, 5, 600, 60));
    EXPECT_FALSE(panel.mMouseVisible);
    EXPECT_FALSE(panel.IsNotFullyHidden());  // starts hidden
    // The rectangle already has the shown y of 5, because mY takes over the slide's value in an
    // update, not before.
    EXPECT_FLOAT_EQ(panel.mSlide.mCurrent, -60.0f);

    panel.SetShown(true, true);
    Ticks(1);
    EXPECT_TRUE(panel.IsNotFullyHidden());
    // 65 pixels at 1.5 a tick: 43 ticks reach 4.5 and the 44th stops at 5.
    EXPECT_EQ(panel.mY, -58);  // -58.5 truncated
    EXPECT_EQ(panel.mX, 100);
    Ticks(42);
    EXPECT_EQ(panel.mY, 4);  // 4.5
    Ticks(1);
    EXPECT_EQ(panel.mY, 5);
    Ticks(10);
    EXPECT_EQ(panel.mY, 5);

    panel.SetShown(false, false);
    EXPECT_FALSE(panel.IsNotFullyHidden());
    // Without animation the slide jumps at once, and a tick carries its value over to mY.
    Ticks(1);
    EXPECT_EQ(panel.mY, -60);
    panel.SetShown(true, false);
    EXPECT_FLOAT_EQ(panel.mSlide.mCurrent, 5.0f);
}
