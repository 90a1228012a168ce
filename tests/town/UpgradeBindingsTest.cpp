// The upgrade screen's hooks bound to the panels and to build effects among the town's effects.
#include <memory>

#include "game/GfxManager.h"
#include "game/ui/UiShell.h"
#include "town/screens/UpgradeScreenShell.h"
#include "town/upgrade/UpgradeBindings.h"
#include "town/upgrade/UpgradePanel.h"
#include "town/upgrade/UpgradeSidePanel.h"
#include "BuildEffectsTestSupport.h"

namespace {

using buildfxtest::CallLog;

// Checks the hooks that BindUpgradePanels puts into the upgrade screen's shell, calling them
// directly with no screen in between. The panel hooks are tried on the widgets they make. The
// build hook adds an effect to the town's own list, which then advances as the Town is updated and
// reports through its two callbacks.
class UpgradeBindingsTest : public buildfxtest::BuildEffectsTest {
protected:
    void SetUp() override
    {
        BuildEffectsTest::SetUp();
        sImage = AddImage("UPGRADE_PANEL_BACKGROUND", 800, 200, 0xFF000000u);
        gUiShell = UiShellServices();
        gUiShell.getImageById = [](const std::string& id) -> Vrim::Image* {
            return id == "UPGRADE_PANEL_BACKGROUND" ? sImage : nullptr;
        };
    }
    void TearDown() override
    {
        gUiShell = UiShellServices();
        GetUpgradeScreenShell() = UpgradeScreenShell();
        TownEffects().Clear();
        BuildEffectsTest::TearDown();
    }
    static inline Vrim::Image* sImage = nullptr;
};

TEST_F(UpgradeBindingsTest, PanelsAndBuildEffectsComeFromTheirOwners)
{
    BindUpgradePanels();
    UpgradeScreenShell& shell = GetUpgradeScreenShell();
    // The make hooks return new widgets that the caller owns, held here by unique_ptr.
    std::unique_ptr<Vrim::Widget> panel(shell.makeUpgradePanel(nullptr));
    std::unique_ptr<Vrim::Widget> side(shell.makeSidePanel(nullptr));
    ASSERT_TRUE(dynamic_cast<UpgradePanel*>(panel.get()));
    ASSERT_TRUE(dynamic_cast<UpgradeSidePanel*>(side.get()));
    EXPECT_TRUE(shell.isUpgradePanelHidden(panel.get()));
    shell.slideUpgradePanel(panel.get(), true, false);
    EXPECT_FALSE(shell.isUpgradePanelHidden(panel.get()));

    Town* town = MakeTown("<Town><Building id=\"garden\"><Effects gfx=\"appear\"/>"
                          "<PostBuildGfx><line/></PostBuildGfx></Building></Town>");
    CallLog log;
    shell.startBuildGfx(1, buildfxtest::OnDone(log), buildfxtest::OnPlaced(log));
    ASSERT_EQ(TownEffects().Count(), 1u);
    // The loop counts in log.tick itself, so the callbacks' ticks can be compared with it below.
    // The limit of 100 ends the loop if the effect does not.
    for (log.tick = 0; log.tick < 100 && !TownEffects().IsEmpty(); ++log.tick) {
        town->Update();
        town->UpdatePartial(1.0f);
    }
    EXPECT_EQ(log.placedTick, 0);
    EXPECT_EQ(log.doneTick, 51);

    // The prepared dust is handed over once.
    shell.startPostBuildGfx(1);
    shell.startPostBuildGfx(1);
    EXPECT_EQ(TownEffects().Count(), 1u);
}

}  // namespace
