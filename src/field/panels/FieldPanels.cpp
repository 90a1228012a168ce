/*
 * Connects the field and the effects to the timer panel, top panel, people bonus and hints by
 * filling the hooks of two shared shells. The field reports earned progress through its shell,
 * while the effects move the timer's visible fill through theirs. The hooks hold no pointers; they
 * fetch the instance on each call. The bonus tool hooks in the field's shell are bound elsewhere
 * and not touched here.
 */
#include "field/panels/FieldPanels.h"

#include "field/FieldShell.h"
#include "field/panels/BonusManHelper.h"
#include "field/panels/FieldHints.h"
#include "field/panels/TimerPanel.h"
#include "field/panels/TopPanel.h"
#include "game/effects/EffectsShell.h"

namespace {

TimerPanel* Timer() { return TimerPanel::GetInstance(); }
TopPanel* Top() { return TopPanel::GetInstance(); }
BonusManHelper* People() { return BonusManHelper::GetInstance(); }
// Amounts should not be negative. Added to a total, -5 wraps and acts as a subtraction, but as a
// chain length it becomes 4294967291 and meets any threshold above 0.
uint32_t Amount(int32_t n) { return static_cast<uint32_t>(n); }

}  // namespace

void BindFieldPanels()
{
    FieldShellServices& s = gFieldShell;
    s.timerReset = [] { Timer()->Reset(); };
    s.timerSetGoal = [](float goal) { Timer()->SetGoal(goal); };
    s.timerSetProgress = [](float progress) { Timer()->SetProgress(progress); };
    s.timerAddProgress = [](float value) { Timer()->AddProgress(value); };
    s.timerGetProgress = [] { return Timer()->GetProgress(); };
    s.timerIsNotFullyHidden = [] { return Timer()->IsNotFullyHidden(); };

    s.topAddGold = [](int32_t n) { Top()->AddGold(n); };
    s.topAddFood = [](int32_t n) { Top()->AddFood(n); };
    s.topAddSupplies = [](int32_t n) { Top()->AddSupplies(n); };
    s.topAddScore = [](int32_t n) { Top()->AddScore(n); };
    s.topResetFromProfile = [] { Top()->ResetFromProfile(); };
    s.topIsNotFullyHidden = [] { return Top()->IsNotFullyHidden(); };

    s.peopleReset = [] { People()->Reset(); };
    s.peopleAddGold = [](int32_t n) { People()->AddGold(Amount(n)); };
    s.peopleAddFood = [](int32_t n) { People()->AddFood(Amount(n)); };
    s.peopleAddSupplies = [](int32_t n) { People()->AddSupplies(Amount(n)); };
    // Chain and combo lengths must arrive before the helper's Update in the same tick, since it
    // clears them.
    s.peopleAddChain = [](int32_t n) { People()->AddChain(Amount(n)); };
    s.peopleAddCombo = [](int32_t n) { People()->AddCombo(Amount(n)); };
    s.showHint = [](int hint, int32_t x, int32_t y) { FieldHints::GetInstance()->Show(hint, x, y); };

    EffectsShell& effects = GetEffectsShell();
    // The target follows the panel as it slides and the fill as it rises, so it should be asked
    // for again rather than stored.
    effects.timerFluidTargetX = [] { return Timer()->GetFluidTargetX(); };
    effects.timerFluidTargetY = [] { return Timer()->GetFluidTargetY(); };
    effects.timerAddToFill = [](float amount) { Timer()->AddToFill(amount); };
    effects.timerSyncFillToProgress = [] { Timer()->SyncFillToProgress(); };
}

// Clears each hook that BindFieldPanels sets. A hook added there needs its line here too, or it
// would go on reaching its panel after unbinding.
void UnbindFieldPanels()
{
    FieldShellServices& s = gFieldShell;
    s.timerReset = nullptr;
    s.timerSetGoal = nullptr;
    s.timerSetProgress = nullptr;
    s.timerAddProgress = nullptr;
    s.timerGetProgress = nullptr;
    s.timerIsNotFullyHidden = nullptr;
    s.topAddGold = s.topAddFood = s.topAddSupplies = s.topAddScore = nullptr;
    s.topResetFromProfile = nullptr;
    s.topIsNotFullyHidden = nullptr;
    s.peopleReset = nullptr;
    s.peopleAddGold = s.peopleAddFood = s.peopleAddSupplies = s.peopleAddChain = s.peopleAddCombo = nullptr;
    s.showHint = nullptr;
    EffectsShell& effects = GetEffectsShell();
    effects.timerFluidTargetX = nullptr;
    effects.timerFluidTargetY = nullptr;
    effects.timerAddToFill = nullptr;
    effects.timerSyncFillToProgress = nullptr;
}
