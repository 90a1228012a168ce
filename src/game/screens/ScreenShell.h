#pragma once
// What the screens take of the game application and of the game's windows, profiles, town and
// town hints, bound by their owners once those are built. Unbound, each hook does nothing: no
// window opens (its result is 0), no listener or hint logic is made, no town is shown.
#include <functional>

class baseCallback;

namespace Vrim {
class Graphics;
class Widget;
}

// The building-information hover logic over the town.
class MenuHintLogic {
public:
    virtual ~MenuHintLogic() = default;
    virtual void Update() {}
    virtual void UpdatePartial(float /*ticks*/) {}
    virtual void Draw(Vrim::Graphics* /*g*/) {}
    virtual void MouseDown(int /*x*/, int /*y*/) {}
    virtual void MouseUp(int /*x*/, int /*y*/) {}
    virtual void MouseMove(int /*x*/, int /*y*/) {}
    virtual void HideInfoWindow(bool /*fade*/) {}
};

// The modal windows the menu opens, each shown with appear effect 1 and disappear effect 2.
enum class MenuWindow { Help, Continue, Options, Profile };

struct ScreenShell {
    // The title screen has left: free the loading group, set the game cursor, change to the menu.
    std::function<void()> enterMainMenu;
    // Opens the window modally; its result.
    std::function<int(MenuWindow window)> openMenuWindow;
    // Deletes the menu's window singletons.
    std::function<void()> deleteMenuWindows;
    // The profile's progress reset and the town brought in line with it.
    std::function<void()> resetProfileProgress;
    // The town, when one is built, brought in line with the profile that has just changed.
    std::function<void()> syncTownWithProfile;
    // The town behind the menu: its update, its update by a part of a tick, and its drawing.
    std::function<void()> updateTown;
    std::function<void(float ticks)> updateTownPartial;
    std::function<void(Vrim::Graphics* g)> drawTown;
    // The listener that asks for a first profile, given the callback to run once one is made
    // (ownership passes); the caller owns the widget.
    std::function<Vrim::Widget*(baseCallback* onProfileMade)> makeProfileListener;
    std::function<MenuHintLogic*()> makeHintLogic;  // owned by the caller
};

ScreenShell& GetScreenShell();

void ScreenEnterMainMenu();
int ScreenOpenMenuWindow(MenuWindow window);
