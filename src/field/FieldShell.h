#pragma once
// The services the field reaches that its neighbours do not provide yet (resource images and
// texts, the timer panel, the town's buildings), and its random draws. The neighbours bind them;
// tests bind their own. Unbound, a draw comes from the game's generator, an image is missing, a
// text is empty, the timer panel is absent and a building gives no bonus kind.
#include <cstdint>
#include <string>

#include "game/GameRandom.h"

namespace Vrim {
class Image;
}

struct FieldShellServices {
    int32_t (*randomInt)(int32_t lo, int32_t hi) = nullptr;  // in [lo, hi]
    int32_t (*randomBelow)(uint32_t n) = nullptr;            // in [0, n), 0 for n = 0
    Vrim::Image* (*getImageById)(const std::string& id) = nullptr;
    std::string (*getText)(const std::string& key) = nullptr;
    void (*timerReset)() = nullptr;
    void (*timerSetGoal)(float goal) = nullptr;
    void (*timerSetProgress)(float progress) = nullptr;
    int (*buildingBonusKind)(int buildingId) = nullptr;
};

extern FieldShellServices gFieldShell;

inline int32_t FieldRandomInt(int32_t lo, int32_t hi)
{
    return gFieldShell.randomInt ? gFieldShell.randomInt(lo, hi) : RandomInt(lo, hi);
}
inline int32_t FieldRandomBelow(uint32_t n) { return gFieldShell.randomBelow ? gFieldShell.randomBelow(n) : RandomBelow(n); }
inline Vrim::Image* FieldImageById(const std::string& id)
{
    return gFieldShell.getImageById ? gFieldShell.getImageById(id) : nullptr;
}
inline std::string FieldText(const std::string& key) { return gFieldShell.getText ? gFieldShell.getText(key) : std::string(); }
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
