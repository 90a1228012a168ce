#include "field/screen/PlayScreenShell.h"

#include "field/bonus/BonusPanel.h"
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

void BindPlayScreenBonusPanel()
{
    PlayScreenServices& s = gPlayScreenShell;
    s.bonusPanel = []() -> Vrim::Widget* { return BonusPanel::GetInstance(); };
    s.deleteBonusPanel = [] { BonusPanel::DeleteInstance(); };
    s.bonusResetButtons = [] { BonusPanel::GetInstance()->ResetButtons(); };
    s.bonusSetCharges = [](const float c[5]) { BonusPanel::GetInstance()->SetCharges(c[0], c[1], c[2], c[3], c[4]); };
    s.bonusGetCharges = [](float c[5]) {
        if (const BonusPanel* panel = BonusPanel::PeekInstance())
            panel->GetCharges(&c[0], &c[1], &c[2], &c[3], &c[4]);
    };
}
