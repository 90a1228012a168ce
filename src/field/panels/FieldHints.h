#pragma once
// One-time explanations on the play screen: a hint window with a text and an arrow toward a spot
// opens the first time its situation arises; the profile remembers every hint shown.
#include <cstdint>
#include <string>

#include "game/Singleton.h"

constexpr int kHintCount = 37;
constexpr int kHintMenuButton = 0;
constexpr int kHintTownButton = 1;
constexpr int kHintLockedCell = 2;
constexpr int kHintPlusBrick = 3;
constexpr int kHintHelpShown = 4;  // no text: only records that the help window was shown
constexpr int kHintFirstBonusTool = 32;

// The text key of a hint id; "" for ids without a text or out of range.
std::string HintTextKey(int id);
// The hint of a brick kind: bonus kinds 27 to 31 and gold 5 to supplies 8 (kinds 5 to 26); -1
// for kinds without one.
int HintForBrickKind(int kind);

class FieldHints : public Singleton<FieldHints> {
public:
    static constexpr int32_t kHintGap = 1500;  // update ticks between hint windows

    FieldHints();
    ~FieldHints() override = default;

    // Ids past the table count as shown.
    bool IsShown(int id) const;
    void SetShown(int id);
    bool CanShowNow() const;
    // A hint not shown yet is marked and its window opened toward the screen point.
    void Show(int id, int32_t x, int32_t y);
    void ShowHintWindow(const std::string& text, int32_t x, int32_t y);
    // A modal hint window with the text and its arrow toward the point.
    virtual void OpenHintWindow(const std::string& text, int32_t x, int32_t y);

    int32_t mLastShownTick = -kHintGap;
};

// The application's update count; 0 without an application.
int32_t HintUpdateCount();
