#pragma once
// What the play screen takes of the panels around the field, the level-complete window, the field
// hints and the people-bonus helper, bound by their owners once those are built (the field's own
// panel hooks are in FieldShell.h). Unbound, a panel is absent (no widget, hidden, nothing gained,
// no charge), the level-complete window opens with result 0, no hint shows, and the pause and help
// windows and the modal delay are the game's own.
#include <cstdint>

namespace Vrim {
class Widget;
}

enum class PlayWindow { Pause, Help, LevelComplete };

struct PlayScreenServices {
    // The panels as the screen's children; the bonus and timer panels are deleted with the screen.
    Vrim::Widget* (*bonusPanel)() = nullptr;
    Vrim::Widget* (*topPanel)() = nullptr;
    Vrim::Widget* (*timerPanel)() = nullptr;
    void (*deleteBonusPanel)() = nullptr;
    void (*deleteTimerPanel)() = nullptr;

    void (*bonusResetButtons)() = nullptr;
    void (*bonusSetCharges)(const float charges[5]) = nullptr;
    void (*bonusGetCharges)(float charges[5]) = nullptr;
    void (*topSetShown)(bool show, bool slide) = nullptr;
    void (*timerSetShown)(bool show, bool slide) = nullptr;
    int32_t (*topGold)() = nullptr;
    int32_t (*topFood)() = nullptr;
    int32_t (*topSupplies)() = nullptr;
    int32_t (*topScore)() = nullptr;
    float (*timerShownProgress)() = nullptr;
    void (*timerSyncFillToProgress)() = nullptr;

    void (*levelCompleteSetValues)(int32_t gold, int32_t food, int32_t supplies, int32_t score,
                                   double lockClearRatio) = nullptr;
    void (*deleteLevelCompleteWindow)() = nullptr;
    // Opens the window modally with appear effect 1 and close effect 2; its result.
    int (*openWindow)(PlayWindow window) = nullptr;
    int (*showDelay)(int ticks) = nullptr;

    // Field hints and the people-bonus helper.
    bool (*hintsCanShowNow)() = nullptr;
    bool (*hintIsShown)(int hint) = nullptr;
    void (*hintSetShown)(int hint) = nullptr;
    bool (*peopleWindowOpen)() = nullptr;
    void (*bonusManUpdate)() = nullptr;
    void (*deleteHints)() = nullptr;     // the field hints
    void (*deleteBonusMan)() = nullptr;  // the people-bonus helper
};

extern PlayScreenServices gPlayScreenShell;

// The bonus panel's part of the hooks bound to the game's bonus panel.
void BindPlayScreenBonusPanel();
// The top and timer panels', hints' and people-bonus helper's parts bound to the game's own.
void BindPlayScreenPanels();

int PlayOpenWindow(PlayWindow window);
int PlayShowDelay(int ticks);
