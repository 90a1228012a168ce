#pragma once
// What the screens take of the game application and of the game's windows and controls, bound
// by their owners once those are built. Unbound, each hook does nothing and asks for nothing.
#include <functional>

struct ScreenShell {
    // The title screen has left: free the loading group, set the game cursor, change to the menu.
    std::function<void()> enterMainMenu;
};

ScreenShell& GetScreenShell();

void ScreenEnterMainMenu();
