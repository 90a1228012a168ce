// The side panel: at the right edge above the bottom, sliding out past the edge, taking the
// mouse only where its picture is opaque.
#include <gtest/gtest.h>

#include <memory>

#include "game/ui/GameButtons.h"
#include "game/ui/UiShell.h"
#include "graphics/MemoryImage.h"
#include "town/upgrade/UpgradeSidePanel.h"

namespace {

// Builds the panel over a generated picture instead of the game's art, with the services in
// gUiShell replaced for the length of one test.
class UpgradeSidePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sBack = std::make_unique<Vrim::MemoryImage>();
        sBack->Create(100, 80);
        uint32_t* pixels = sBack->GetPixels();
        // The two halves sit one step apart in alpha: 0x14 is 20 up to column 49, 0x15 is 21 from
        // column 50.
        for (int i = 0; i < 100 * 80; ++i)
            pixels[i] = (i % 100) < 50 ? 0x14FFFFFFu : 0x15FFFFFFu;  // alpha 21 from x 50
        gUiShell = UiShellServices();
        gUiShell.getImageById = [](const std::string& id) -> Vrim::Image* {
            return id == "UPGRADE_SIDE_BUTTON_BACK" ? sBack.get() : nullptr;
        };
    }
    void TearDown() override
    {
        gUiShell = UiShellServices();
        sBack.reset();
    }
    // Static, so the lookup lambda reaches it without a capture.
    static inline std::unique_ptr<Vrim::MemoryImage> sBack;
};

TEST_F(UpgradeSidePanelTest, PlacedAtTheRightEdgeAndSlidingPastIt)
{
    UpgradeSidePanel panel(nullptr);
    EXPECT_EQ(panel.mX, 800 - 100);
    EXPECT_EQ(panel.mY, 600 - 80 - 25);
    EXPECT_EQ(panel.mBackButton->mX, 48);
    EXPECT_EQ(panel.mBackButton->mId, 1);
    panel.SlideTo(false, true);
    // The bound of 100 ends the loop for a panel that does not arrive; the tick count then fails
    // below.
    int ticks = 0;
    while (panel.mX != 800 && ticks < 100) {
        panel.UpdatePartial(1.0f);
        ++ticks;
    }
    EXPECT_EQ(ticks, 50);  // 100 pixels at 2 a tick
    // With the second argument false, one update is enough for the 100 pixels that took 50 ticks
    // above.
    panel.SlideTo(true, false);
    panel.UpdatePartial(1.0f);
    EXPECT_EQ(panel.mX, 700);
}

TEST_F(UpgradeSidePanelTest, TakesTheMouseOnlyAboveAlphaTwenty)
{
    UpgradeSidePanel panel(nullptr);
    // Points are in the panel's own coordinates. 99,79 is the last pixel inside; x 100, y 80 and y
    // -1 lie just outside.
    const struct {
        int x, y;
        bool hit;
    } points[] = {{49, 10, false}, {50, 10, true}, {99, 79, true}, {100, 10, false}, {60, 80, false}, {60, -1, false}};
    for (const auto& p : points)
        EXPECT_EQ(panel.ContainsLocalPoint(p.x, p.y), p.hit) << p.x << "," << p.y;
}

}  // namespace
