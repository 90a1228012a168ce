// Field hints: which text each hint shows, that each shows once for a profile, the ids without a
// text, and the gap the schedule waits between hint windows.
#include "PanelTestSupport.h"
#include "field/FieldShell.h"
#include "field/panels/FieldPanels.h"

using namespace paneltest;

namespace {

struct HintWindowSeen {
    std::string text;
    int32_t x, y;
};

// Replaces only the opening of the window, so the flags, the texts and the waiting time are those
// of the real class.
class RecordingHints : public FieldHints {
public:
    void OpenHintWindow(const std::string& text, int32_t x, int32_t y) override { windows.push_back({text, x, y}); }
    std::vector<HintWindowSeen> windows;
};

class FieldHintsTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // The new object serves as the shared instance, which is how the bound field hook reaches
        // it. The test keeps a plain pointer and must not use it after DeleteInstance.
        mHints = new RecordingHints();
        for (int id = 0; id < kHintCount; ++id)
            if (!HintTextKey(id).empty())
                mApp.SetStringProperty(HintTextKey(id), "text of " + HintTextKey(id));
    }
    void TearDown() override
    {
        // Done after each test, whether or not it bound the hooks, so that none stays set for the
        // next one.
        UnbindFieldPanels();
        PanelTest::TearDown();
    }
    RecordingHints* mHints;
};

}  // namespace

TEST_F(FieldHintsTest, EachHintShowsItsTextOnceTowardThePoint)
{
    struct Case {
        int id;
        const char* key;
    };
    // Ids run on within a family: gold 5 to 10 are 10 to 15, food 1 to 8 are 16 to 23, supplies 1
    // to 8 are 24 to 31.
    const Case cases[] = {
        {0, "hint_menubutton"},      {1, "hint_townbutton"},     {2, "hint_lockedcell"},
        {3, "hint_plus_brick"},      {5, "hint_hamer_brick"},    {9, "hint_destroy_brick"},
        {10, "hint_gold5_brick"},    {15, "hint_gold10_brick"},  {16, "hint_food1_brick"},
        {23, "hint_food8_brick"},    {24, "hint_supplies1_brick"}, {31, "hint_supplies8_brick"},
        {32, "hint_hamer"},          {34, "hint_lightning"},     {36, "hint_destroy"},
    };
    for (const Case& c : cases) {
        mHints->windows.clear();
        EXPECT_FALSE(mHints->IsShown(c.id)) << c.id;
        mHints->Show(c.id, 100 + c.id, 200);
        // The second call names another point, so the single window must still carry the first
        // one.
        mHints->Show(c.id, 300, 300);
        ASSERT_EQ(mHints->windows.size(), 1u) << c.id;
        EXPECT_EQ(mHints->windows[0].text, std::string("text of ") + c.key);
        EXPECT_EQ(mHints->windows[0].x, 100 + c.id);
        EXPECT_EQ(mHints->windows[0].y, 200);
        EXPECT_TRUE(mHints->IsShown(c.id)) << c.id;
    }
}

TEST_F(FieldHintsTest, FlagsLiveInTheProfileMasks)
{
    mHints->Show(33, 10, 10);
    mHints->Show(33, 10, 10);
    EXPECT_EQ(mHints->windows.size(), 1u);
    // Ids from 32 on go into the high mask: 33 - 32 is bit 1, which gives 0x2.
    EXPECT_EQ(GetShownHintsHigh(), 0x2u);
    EXPECT_EQ(GetShownHintsLow(), 0u);

    // The help-window id has no text: only its flag.
    mHints->Show(4, 10, 10);
    EXPECT_EQ(mHints->windows.size(), 1u);
    EXPECT_EQ(GetShownHintsLow(), 0x10u);

    mHints->Show(31, 10, 10);
    // Id 31 is the top bit of the low mask, added to bit 4 from before. It must not spill into the
    // high mask.
    EXPECT_EQ(GetShownHintsLow(), 0x80000010u);
    EXPECT_EQ(GetShownHintsHigh(), 0x2u);

    // Past the table every id counts as shown and nothing is stored.
    for (int id : {37, 40, 64, -1}) {
        EXPECT_TRUE(mHints->IsShown(id)) << id;
        mHints->Show(id, 0, 0);
    }
    EXPECT_EQ(mHints->windows.size(), 2u);
    EXPECT_EQ(GetShownHintsLow(), 0x80000010u);
    EXPECT_EQ(GetShownHintsHigh(), 0x2u);

    // A new hint object reads the same profile; another player's record starts over.
    FieldHints::DeleteInstance();
    EXPECT_TRUE(FieldHints::GetInstance()->IsShown(33));
    // The hint object keeps no copy of the masks, so clearing them takes effect without making a
    // new one.
    SetShownHintsLow(0);
    SetShownHintsHigh(0);
    EXPECT_FALSE(FieldHints::GetInstance()->IsShown(33));
}

TEST_F(FieldHintsTest, WindowsWaitFifteenSecondsApart)
{
    mApp.mUpdateCount = 0;
    EXPECT_TRUE(mHints->CanShowNow());  // -1500 at creation
    mApp.mUpdateCount = 700;
    mHints->Show(0, 1, 1);
    // The wait starts from the last window: 700 + 1500 = 2200 is the first update that may show
    // the next, and 2199 is one too early.
    EXPECT_EQ(mHints->mLastShownTick, 700);
    mApp.mUpdateCount = 2199;
    EXPECT_FALSE(mHints->CanShowNow());
    mApp.mUpdateCount = 2200;
    EXPECT_TRUE(mHints->CanShowNow());
    // A hint without a window does not restart the wait; Show itself ignores it.
    mHints->Show(4, 1, 1);
    EXPECT_EQ(mHints->mLastShownTick, 700);
    mHints->Show(1, 1, 1);
    mHints->Show(2, 1, 1);
    // Ids 0, 1 and 2 opened a window each, the last two without waiting. Callers that want the gap
    // have to ask CanShowNow first.
    EXPECT_EQ(mHints->windows.size(), 3u);
}

TEST_F(FieldHintsTest, BrickKindsToHints)
{
    // Bonus kinds 27 to 31 map to the hint 22 lower, resource kinds from gold 5 on to the hint 5
    // higher. Gold 1 to 4, the empty brick and the plus brick have none.
    const std::pair<int, int> cases[] = {
        {27, 5}, {31, 9}, {5, 10}, {10, 15}, {11, 16}, {18, 23}, {19, 24}, {26, 31},
        {1, -1}, {4, -1}, {0, -1}, {32, -1}, {-1, -1},
    };
    for (const auto& [kind, hint] : cases)
        EXPECT_EQ(HintForBrickKind(kind), hint) << kind;
}

TEST_F(FieldHintsTest, TheFieldReachesTheHintsOnceBound)
{
    BindFieldPanels();
    // The hook is null until the panels are bound; the assertion ends the test here before a null
    // call.
    ASSERT_NE(gFieldShell.showHint, nullptr);
    gFieldShell.showHint(3, 58, 98);
    gFieldShell.showHint(3, 58, 98);
    ASSERT_EQ(mHints->windows.size(), 1u);
    EXPECT_EQ(mHints->windows[0].text, "text of hint_plus_brick");
    EXPECT_EQ(mHints->windows[0].x, 58);
}
