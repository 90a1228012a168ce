/*
 * Holds the table of hooks through which the play screen reaches its panels, hints and windows,
 * and fills it with calls to the game's singletons. The two Bind functions write different
 * members, so their order is free, but both must run before a GameScreen is constructed, which
 * asks for its panels once. Neither sets the window and delay hooks, for which PlayOpenWindow and
 * PlayShowDelay have fallbacks.
 */
#include "field/screen/PlayScreenShell.h"

#include "field/bonus/BonusPanel.h"
#include "field/panels/BonusManHelper.h"
#include "field/panels/FieldHints.h"
#include "field/panels/TimerPanel.h"
#include "field/panels/TopPanel.h"
#include "game/ui/OptionsWindows.h"
#include "game/ui/SmallWindows.h"

PlayScreenServices gPlayScreenShell;

// A bound openWindow takes over all three windows, not just the level-complete one.
int PlayOpenWindow(PlayWindow window)
{
    if (gPlayScreenShell.openWindow)
        return gPlayScreenShell.openWindow(window);
    switch (window) {
    case PlayWindow::Pause:
        return OpenWindow(PauseWindow::GetInstance(), 1, 2);
    case PlayWindow::Help:
        return OpenWindow(HelpWindow::GetInstance(), 1, 2);
    // There is no fallback window for this one: 0 comes back at once and FinishLevel goes straight
    // on.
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
    // The return type is spelled out because a lambda returning BonusPanel* would not convert to
    // the hook's function pointer type.
    s.bonusPanel = []() -> Vrim::Widget* { return BonusPanel::GetInstance(); };
    s.deleteBonusPanel = [] { BonusPanel::DeleteInstance(); };
    s.bonusResetButtons = [] { BonusPanel::GetInstance()->ResetButtons(); };
    s.bonusSetCharges = [](const float c[5]) { BonusPanel::GetInstance()->SetCharges(c[0], c[1], c[2], c[3], c[4]); };
    s.bonusGetCharges = [](float c[5]) {
        // Peeks, so that with no panel the array stays untouched; the caller must fill it
        // beforehand, as SaveProgress does with zeros.
        if (const BonusPanel* panel = BonusPanel::PeekInstance())
            panel->GetCharges(&c[0], &c[1], &c[2], &c[3], &c[4]);
    };
}

void BindPlayScreenPanels()
{
    PlayScreenServices& s = gPlayScreenShell;
    s.topPanel = []() -> Vrim::Widget* { return TopPanel::GetInstance(); };
    s.timerPanel = []() -> Vrim::Widget* { return TimerPanel::GetInstance(); };
    s.deleteTimerPanel = [] { TimerPanel::DeleteInstance(); };
    s.topSetShown = [](bool show, bool slide) { TopPanel::GetInstance()->SetShown(show, slide); };
    s.timerSetShown = [](bool show, bool slide) { TimerPanel::GetInstance()->SetShown(show, slide); };
    s.topGold = [] { return TopPanel::GetInstance()->GetGold(); };
    s.topFood = [] { return TopPanel::GetInstance()->GetFood(); };
    s.topSupplies = [] { return TopPanel::GetInstance()->GetSupplies(); };
    s.topScore = [] { return TopPanel::GetInstance()->GetScore(); };
    s.timerShownProgress = [] { return TimerPanel::GetInstance()->GetShownProgress(); };
    s.timerSyncFillToProgress = [] { TimerPanel::GetInstance()->SyncFillToProgress(); };
    s.hintsCanShowNow = [] { return FieldHints::GetInstance()->CanShowNow(); };
    s.hintIsShown = [](int hint) { return FieldHints::GetInstance()->IsShown(hint); };
    s.hintSetShown = [](int hint) { FieldHints::GetInstance()->SetShown(hint); };
    s.peopleWindowOpen = [] { return BonusManHelper::GetInstance()->IsPeopleWindowShown(); };
    s.bonusManUpdate = [] { BonusManHelper::GetInstance()->Update(); };
    s.deleteHints = [] { FieldHints::DeleteInstance(); };
    s.deleteBonusMan = [] { BonusManHelper::DeleteInstance(); };
}
