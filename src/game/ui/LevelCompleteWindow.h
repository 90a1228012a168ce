#pragma once
// The results of a won level: five numbers count up with ticks, bursts and chimes; a click or key
// completes the counting, a second one closes the window.
#include "game/LiveValue.h"
#include "game/Singleton.h"
#include "game/ui/BaseWindow.h"

class BaseWindowButton;
class ParticleManager;

class LevelCompleteWindow : public BaseWindow, public Singleton<LevelCompleteWindow> {
public:
    LevelCompleteWindow();
    ~LevelCompleteWindow() override;

    // cells: the share of the level's cells cleared, 0 to 1.
    void SetValues(int gold, int food, int supplies, int score, float cells);
    bool IsCounting() const;
    void FinishCounting();
    // Bursts for the counters that have just arrived, and one chime for them.
    void CheckCountersDone();
    void SpawnBurst(float x, float y);

    void Update() override;
    void UpdatePartial(float fraction) override;
    void Draw(Vrim::Graphics* g) override;
    void KeyDown(int key) override;
    void MouseDown(int x, int y, int clickCode) override;
    void ButtonClicked(int id) override;

    BaseWindowButton* mContinueButton;
    LiveValue mGold;
    LiveValue mFood;
    LiveValue mSupplies;
    LiveValue mScore;
    LiveValue mCells;
    bool mDone = false;
    Vrim::Image* mGoldIcon;
    Vrim::Image* mFoodIcon;
    Vrim::Image* mSuppliesIcon;
    ParticleManager* mParticles;
};
