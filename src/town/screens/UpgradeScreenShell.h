#pragma once
// What the upgrade screen takes of its neighbours: the upgrade and side panels, the shared top
// panel, and the build effects of the town's buildings, bound by their owners once built. Unbound,
// there are no panels (the upgrade panel counts as hidden, the top panel as fully hidden), and a
// bought building arrives at once: its on-placed and then its on-done callback run at the purchase.
#include <functional>

class baseCallback;

namespace Vrim {
class ButtonListener;
class Widget;
}  // namespace Vrim

struct UpgradeScreenShell {
    // The panels report their buttons to the listener; the caller owns the widget.
    std::function<Vrim::Widget*(Vrim::ButtonListener* listener)> makeUpgradePanel;
    std::function<Vrim::Widget*(Vrim::ButtonListener* listener)> makeSidePanel;
    std::function<void(Vrim::Widget* panel, bool shown, bool slide)> slideUpgradePanel;
    std::function<bool(Vrim::Widget* panel)> isUpgradePanelHidden;  // at rest at its hidden place
    std::function<void(Vrim::Widget* panel)> refreshSlots;
    std::function<void(Vrim::Widget* panel)> reloadSlotInfo;
    std::function<void(Vrim::Widget* panel, int slot)> showSlotInfo;
    std::function<void(Vrim::Widget* panel, bool fade)> hideSlotInfo;
    std::function<void(Vrim::Widget* panel, bool shown, bool slide)> slideSidePanel;

    std::function<Vrim::Widget*()> topPanel;  // shared, not owned
    std::function<void(bool shown, bool slide)> setTopPanelShown;
    std::function<bool()> isTopPanelNotFullyHidden;

    // The building's build effect, given both callbacks (ownership passes).
    std::function<void(int building, baseCallback* onDone, baseCallback* onPlaced)> startBuildGfx;
    // The building's prepared dust effect.
    std::function<void(int building)> startPostBuildGfx;
};

UpgradeScreenShell& GetUpgradeScreenShell();
