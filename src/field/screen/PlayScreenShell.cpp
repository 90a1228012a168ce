#include "field/screen/PlayScreenShell.h"

#include "game/ui/OptionsWindows.h"
#include "game/ui/SmallWindows.h"

PlayScreenServices gPlayScreenShell;

int PlayOpenWindow(PlayWindow window)
{
    if (gPlayScreenShell.openWindow)
        return gPlayScreenShell.openWindow(window);
    switch (window) {
    case PlayWindow::Pause:
        return OpenWindow(PauseWindow::GetInstance(), 1, 2);
    case PlayWindow::Help:
        return OpenWindow(HelpWindow::GetInstance(), 1, 2);
    case PlayWindow::LevelComplete:
        break;
    }
    return 0;
}

int PlayShowDelay(int ticks)
{
    return gPlayScreenShell.showDelay ? gPlayScreenShell.showDelay(ticks) : ShowDelay(ticks);
}
