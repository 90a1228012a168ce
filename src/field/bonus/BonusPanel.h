#pragma once
// The bonus panel below the field: the five tool buttons, the tool picked up, and the foreground
// with the charge lights.
#include "field/bonus/BonusButtons.h"
#include "game/LiveValue.h"
#include "game/Singleton.h"
#include "widgets/Widget.h"

class BonusPanelFront;

class BonusPanel : public Vrim::Widget, public Vrim::ButtonListener, public Singleton<BonusPanel> {
public:
    using Singleton<BonusPanel>::GetInstance;
    using Singleton<BonusPanel>::PeekInstance;
    using Singleton<BonusPanel>::DeleteInstance;

    BonusPanel();
    ~BonusPanel() override;

    void ButtonPressed(int id) override;
    void MouseDown(int x, int y, int clickCode) override;

    bool ApplySelectedAt(int32_t col, int32_t row);
    void Deselect(bool withSound);
    bool IsHamerSelected() const { return mSelected == BonusIndex_Hamer; }
    bool IsBombSelected() const { return mSelected == BonusIndex_Bomb; }
    bool IsDestroySelected() const { return mSelected == BonusIndex_Destroy; }
    int32_t GetSelected() const { return mSelected; }
    bool AnyBonusReady() const;
    int32_t AddChargeByKind(int kind, int32_t n);
    void DebugCharge(int button);
    BonusButtonBase* GetButton(int index) const;
    void GetCharges(float* c0, float* c1, float* c2, float* c3, float* c4) const;
    // A negative value keeps that charge.
    void SetCharges(float c0, float c1, float c2, float c3, float c4);
    void ResetButtons();
    void SetEnabled(bool enabled);

    BonusPanelFront* GetFront() const { return mFront; }

private:
    void UseCharge(BonusButtonBase* button);

    ButtonBonusHamer* mHamer;
    ButtonBonusBomb* mBomb;
    ButtonBonusLightning* mLightning;
    ButtonBonusMixer* mMixer;
    ButtonBonusDestroy* mDestroy;
    BonusPanelFront* mFront;
    int32_t mSelected = -1;
};

struct BonusLight {
    int32_t x = 0;  // relative to the front widget
    int32_t y = 0;
    Vrim::Image* image = nullptr;
    bool on = false;
    int32_t phase = 0;
};

class BonusPanelLights : public Singleton<BonusPanelLights> {
public:
    static constexpr int kLightCount = 15;

    BonusPanelLights();

    // Lays the lights out for a front widget at this screen position.
    void Place(int32_t frontX, int32_t frontY);
    void Update();
    void Draw(Vrim::Graphics* g);
    // Screen position of the light's centre; false for an index out of range.
    bool GetLightCenter(int index, int32_t* x, int32_t* y) const;

    BonusLight mLights[kLightCount];
    int32_t mFrontX = 0;
    int32_t mFrontY = 0;
};

class BonusPanelFront : public Vrim::Widget, public Singleton<BonusPanelFront> {
public:
    BonusPanelFront();
    ~BonusPanelFront() override;

    void Update() override;
    void UpdatePartial(float fraction) override;
    void Draw(Vrim::Graphics* g) override;

    Vrim::Image* mImage;
    LiveValue mAlpha;
};

// Starts the named particles at the centre of a charge light.
void SpawnAtBonusLight(const char* particles, int light);

// Binds the field's bonus panel hooks to the panel; without a panel they stay neutral.
void BindBonusPanel();
