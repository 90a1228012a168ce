#pragma once
// The services the field reaches that its neighbours do not provide yet (the panels above and
// below the field, the people bonus, the hints, the town's buildings and people), and its random
// draws. The neighbours bind them; tests bind their own. Unbound, a draw comes from the game's
// generator, images, texts and sounds are the game's own by id, a panel is absent (hidden, nothing
// selected, no charge), a building gives no bonus kind and the town has nobody.
#include <cstdint>
#include <string>

#include "game/GameRandom.h"

namespace Vrim {
class Image;
}
class gfxBase;
struct BonusPerson;
struct BonusPersonCard;

struct FieldShellServices {
    int32_t (*randomInt)(int32_t lo, int32_t hi) = nullptr;  // in [lo, hi]
    int32_t (*randomBelow)(uint32_t n) = nullptr;            // in [0, n), 0 for n = 0
    float (*randomFloat)(float a, float b) = nullptr;        // in [a, b]
    Vrim::Image* (*getImageById)(const std::string& id) = nullptr;
    std::string (*getText)(const std::string& key) = nullptr;
    void (*playSound)(const std::string& id) = nullptr;
    int (*buildingBonusKind)(int buildingId) = nullptr;
    // The town's people that a level can bring, in the town's order of their homes: how many, the
    // one at an index (false when there is none), and what the people window shows of one.
    int (*bonusPersonCount)() = nullptr;
    bool (*bonusPerson)(int index, BonusPerson& out) = nullptr;
    void (*describePerson)(int man, BonusPersonCard& out) = nullptr;
    // Held buttons and the debug-key setting; unbound they come from the application.
    bool (*isLeftButtonDown)() = nullptr;
    bool (*isRightButtonDown)() = nullptr;
    bool (*cheatKeys)() = nullptr;

    // Timer panel.
    void (*timerReset)() = nullptr;
    void (*timerSetGoal)(float goal) = nullptr;
    void (*timerSetProgress)(float progress) = nullptr;
    void (*timerAddProgress)(float value) = nullptr;
    float (*timerGetProgress)() = nullptr;
    bool (*timerIsNotFullyHidden)() = nullptr;

    // Top panel.
    void (*topAddGold)(int32_t amount) = nullptr;
    void (*topAddFood)(int32_t amount) = nullptr;
    void (*topAddSupplies)(int32_t amount) = nullptr;
    void (*topAddScore)(int32_t amount) = nullptr;
    void (*topResetFromProfile)() = nullptr;
    bool (*topIsNotFullyHidden)() = nullptr;

    // Bonus panel.
    bool (*bonusIsBombSelected)() = nullptr;
    bool (*bonusIsHamerSelected)() = nullptr;
    bool (*bonusIsDestroySelected)() = nullptr;
    bool (*bonusApplySelectedAt)(int32_t col, int32_t row) = nullptr;  // a targeted tool was applied
    void (*bonusDeselect)(bool withSound) = nullptr;
    bool (*bonusAnyReady)() = nullptr;
    int32_t (*bonusAddChargeByKind)(int kind, int32_t n) = nullptr;  // whole charge just reached, else 0
    void (*bonusDebugCharge)(int button) = nullptr;                  // 1 to 5
    void (*bonusSetEnabled)(bool enabled) = nullptr;

    // People bonus and hints.
    void (*peopleReset)() = nullptr;
    void (*peopleAddGold)(int32_t amount) = nullptr;
    void (*peopleAddFood)(int32_t amount) = nullptr;
    void (*peopleAddSupplies)(int32_t amount) = nullptr;
    void (*peopleAddChain)(int32_t length) = nullptr;
    void (*peopleAddCombo)(int32_t count) = nullptr;
    void (*showHint)(int hint, int32_t x, int32_t y) = nullptr;

    // Stand-ins for the game's floating value and texts (a test observes them through these);
    // unbound, the game's own effects show.
    gfxBase* (*gfxFlyScore)(int32_t value, float x, float y) = nullptr;
    gfxBase* (*gfxFlyText)(const std::string& text, float x, float y, const std::string& font, float rise,
                           float speed) = nullptr;
    gfxBase* (*gfxSwirlText)(const std::string& text, const std::string& font, int32_t x, int32_t y,
                             int32_t holdTicks) = nullptr;
};

extern FieldShellServices gFieldShell;

inline int32_t FieldRandomInt(int32_t lo, int32_t hi)
{
    return gFieldShell.randomInt ? gFieldShell.randomInt(lo, hi) : RandomInt(lo, hi);
}
inline int32_t FieldRandomBelow(uint32_t n) { return gFieldShell.randomBelow ? gFieldShell.randomBelow(n) : RandomBelow(n); }
inline float FieldRandomFloat(float a, float b)
{
    return gFieldShell.randomFloat ? gFieldShell.randomFloat(a, b) : RandomFloat(a, b);
}
// Unbound, the game's own lookups by id.
Vrim::Image* FieldImageById(const std::string& id);
std::string FieldText(const std::string& key);
void FieldPlaySound(const std::string& id);
inline void FieldTimerReset()
{
    if (gFieldShell.timerReset)
        gFieldShell.timerReset();
}
inline void FieldTimerSetGoal(float goal)
{
    if (gFieldShell.timerSetGoal)
        gFieldShell.timerSetGoal(goal);
}
inline void FieldTimerSetProgress(float progress)
{
    if (gFieldShell.timerSetProgress)
        gFieldShell.timerSetProgress(progress);
}
inline int FieldBuildingBonusKind(int id) { return gFieldShell.buildingBonusKind ? gFieldShell.buildingBonusKind(id) : 0; }
inline int FieldBonusPersonCount() { return gFieldShell.bonusPersonCount ? gFieldShell.bonusPersonCount() : 0; }
inline bool FieldBonusPerson(int index, BonusPerson& out)
{
    return gFieldShell.bonusPerson && gFieldShell.bonusPerson(index, out);
}
inline void FieldDescribePerson(int man, BonusPersonCard& out)
{
    if (gFieldShell.describePerson)
        gFieldShell.describePerson(man, out);
}

bool FieldLeftButtonDown();
bool FieldRightButtonDown();
bool FieldCheatKeys();
// The application's game area, 800 x 600 without an application.
int32_t FieldScreenWidth();
int32_t FieldScreenHeight();
