/*
 * Holds the one ScreenShell, built on first use, and calls two of its hooks only if bound.
 */
#include "game/screens/ScreenShell.h"

ScreenShell& GetScreenShell()
{
    static ScreenShell shell;
    return shell;
}

void ScreenEnterMainMenu()
{
    if (GetScreenShell().enterMainMenu)
        GetScreenShell().enterMainMenu();
}

int ScreenOpenMenuWindow(MenuWindow window)
{
    return GetScreenShell().openMenuWindow ? GetScreenShell().openMenuWindow(window) : 0;
}
