/*
 * Shows each hint once and keeps the record as bits in the user profile. Show checks and sets the
 * bit, looks up the text and passes it to ShowHintWindow, which notes the tick and opens the
 * window. The pause between hints is only reported by CanShowNow; Show does not test it, so
 * callers must ask first.
 */
#include "field/panels/FieldHints.h"

#include "app/VrimAppBase.h"
#include "game/MusicManager.h"
#include "game/UserProfile.h"
#include "game/ui/BaseWindow.h"
#include "game/ui/SmallWindows.h"

namespace {

// Indexed by hint id. The order is tied to the saved bits and to the sums in HintForBrickKind, so
// entries cannot be moved freely.
const char* const kHintKeys[kHintCount] = {
    "hint_menubutton",      "hint_townbutton",      "hint_lockedcell",      "hint_plus_brick",
    "",                     "hint_hamer_brick",     "hint_bomb_brick",      "hint_lightning_brick",
    "hint_mixer_brick",     "hint_destroy_brick",   "hint_gold5_brick",     "hint_gold6_brick",
    "hint_gold7_brick",     "hint_gold8_brick",     "hint_gold9_brick",     "hint_gold10_brick",
    "hint_food1_brick",     "hint_food2_brick",     "hint_food3_brick",     "hint_food4_brick",
    "hint_food5_brick",     "hint_food6_brick",     "hint_food7_brick",     "hint_food8_brick",
    "hint_supplies1_brick", "hint_supplies2_brick", "hint_supplies3_brick", "hint_supplies4_brick",
    "hint_supplies5_brick", "hint_supplies6_brick", "hint_supplies7_brick", "hint_supplies8_brick",
    "hint_hamer",           "hint_bomb",            "hint_lightning",       "hint_mixer",
    "hint_destroy",
};

}  // namespace

std::string HintTextKey(int id) { return id >= 0 && id < kHintCount ? kHintKeys[id] : ""; }

int HintForBrickKind(int kind)
{
    // Kinds 27 to 31 become hints 5 to 9 and kinds 5 to 26 become 10 to 31; kind 13 gives 18,
    // "hint_food3_brick".
    if (kind >= 27 && kind <= 31)
        return kind - 22;
    if (kind >= 5 && kind <= 26)
        return kind + 5;
    return -1;
}

int32_t HintUpdateCount() { return Vrim::gVrimApp ? Vrim::gVrimApp->mUpdateCount.load() : 0; }

FieldHints::FieldHints() { RegisterInstance(this); }

bool FieldHints::IsShown(int id) const
{
    // Counting unknown ids as shown keeps them from ever opening a window.
    if (id < 0 || id >= kHintCount)
        return true;
    if (id < 32)
        return (GetShownHintsLow() >> id) & 1u;
    // The second word holds ids from 32 on, so id 34 is its bit 2.
    return (GetShownHintsHigh() >> (id - 32)) & 1u;
}

void FieldHints::SetShown(int id)
{
    uint32_t low = GetShownHintsLow(), high = GetShownHintsHigh();
    if (id >= 0 && id < 32)
        low |= 1u << id;
    else if (id >= 32 && id < kHintCount)
        high |= 1u << (id - 32);
    SetShownHintsLow(low);
    SetShownHintsHigh(high);
}

bool FieldHints::CanShowNow() const
{
    // The last tick starts at -1500, so a hint is allowed even at update 0; after one at 2000 the
    // next may come at 3500.
    return static_cast<int64_t>(HintUpdateCount()) - mLastShownTick >= kHintGap;
}

void FieldHints::Show(int id, int32_t x, int32_t y)
{
    if (id < 0 || id >= kHintCount || IsShown(id))
        return;
    // The hint is marked before the text is looked up, so one with an empty key is recorded
    // without a window.
    SetShown(id);
    const std::string key = HintTextKey(id);
    if (!key.empty())
        ShowHintWindow(GetText(key), x, y);
}

void FieldHints::ShowHintWindow(const std::string& text, int32_t x, int32_t y)
{
    mLastShownTick = HintUpdateCount();
    OpenHintWindow(text, x, y);
}

void FieldHints::OpenHintWindow(const std::string& text, int32_t x, int32_t y)
{
    auto* window = new HintWindow();
    window->SetHint(text, x, y, 0);
    OpenWindow(window, 1, 2);
    // The application deletes its closed windows; without one the window is ours again.
    if (!Vrim::gVrimApp)
        delete window;
}
