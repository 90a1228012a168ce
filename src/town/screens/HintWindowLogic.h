#pragma once
// The small window about a town building: its title, its three costs (red where the player is
// short) and the brick kind it adds to the levels; and the logic that shows it for the building
// under a resting pointer or under a right-button press.
#include <cstdint>
#include <string>

#include "game/LiveValue.h"
#include "game/screens/ScreenShell.h"

namespace Vrim {
class Graphics;
class Image;
class WidgetManager;
}  // namespace Vrim

struct BuildingInfoWindow {
    // Placed at (x, y); a negative building shows nothing.
    BuildingInfoWindow(int x, int y, int building);
    // Centred on the screen, without a building.
    BuildingInfoWindow();

    // Nothing when the building is the one held; a negative one hides the window.
    void SetBuilding(int building);
    void LoadBuilding();
    void SetPosition(int x, int y);
    int GetWidth() const;
    int GetHeight() const;
    void UpdateFadeTarget();
    void SnapAlpha();
    void UpdatePartial(float ticks);
    void Draw(Vrim::Graphics* g);

    bool mShown = false;
    int32_t mBuilding = -1;
    int32_t mX = 0;
    int32_t mY = 0;
    int32_t mCostGold = 0;
    int32_t mCostFood = 0;
    int32_t mCostSupplies = 0;
    Vrim::Image* mBackground = nullptr;
    Vrim::Image* mGoldIcon = nullptr;
    Vrim::Image* mFoodIcon = nullptr;
    Vrim::Image* mSuppliesIcon = nullptr;
    Vrim::Image* mRewardImage = nullptr;  // null when the building adds no kind
    std::string mTitle;
    std::string mRewardText;
    bool mBought = false;
    LiveValue mFade;  // the window's alpha

private:
    void LoadImages();
};

class HintWindowLogic : public MenuHintLogic {
public:
    // Ticks of pointer rest after which the window comes by itself.
    static constexpr int32_t kRestTicks = 200;

    explicit HintWindowLogic(Vrim::WidgetManager* manager);
    ~HintWindowLogic() override;
    HintWindowLogic(const HintWindowLogic&) = delete;
    HintWindowLogic& operator=(const HintWindowLogic&) = delete;

    void Update() override;
    void UpdatePartial(float ticks) override;
    void MouseDown(int x, int y) override;
    void MouseUp(int x, int y) override;
    void MouseMove(int x, int y) override;
    void Draw(Vrim::Graphics* g) override;
    void HideInfoWindow(bool fade) override;

    BuildingInfoWindow* mWindow;  // owned
    Vrim::WidgetManager* mManager;
    int32_t mTickCount = 0;
    int32_t mLastActivity = 0;
};
