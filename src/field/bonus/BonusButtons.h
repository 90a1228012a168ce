#pragma once
// The five bonus tool buttons under the field: their charges (up to three, filled by bonus bricks
// of their kind), their drawing, and their use on the field. Hammer, bomb and destroy are picked
// up as the pointer and applied to a cell; lightning and mixer act at once.
#include <cstdint>

#include "game/Singleton.h"
#include "game/ui/Cursors.h"
#include "game/ui/GameButtons.h"
#include "game/ui/Labels.h"
#include "widgets/ButtonWidget.h"

enum BonusIndex { BonusIndex_Hamer = 0, BonusIndex_Bomb, BonusIndex_Lightning, BonusIndex_Mixer, BonusIndex_Destroy };
constexpr int kBonusButtonCount = 5;

// The panel's place on the screen; button positions are relative to it.
constexpr int32_t kBonusPanelX = 50;
constexpr int32_t kBonusPanelY = 510;

class CursorHamer : public BaseBonusCursor, public Singleton<CursorHamer> {
public:
    CursorHamer();
};
class CursorBomb : public BaseBonusCursor, public Singleton<CursorBomb> {
public:
    CursorBomb();
};
class CursorDestroy : public BaseBonusCursor, public Singleton<CursorDestroy> {
public:
    CursorDestroy();
};

class BonusButtonBase : public Vrim::ButtonWidget {
public:
    static constexpr int32_t kStateUnusable = 0;
    static constexpr int32_t kStateIdle = 1;
    static constexpr int32_t kStatePicked = 2;

    BonusButtonBase(BonusIndex index, Vrim::ButtonListener* listener, const char* bodyId, const char* glowId,
                    int32_t nudgeX, int32_t nudgeY, int hintId);
    ~BonusButtonBase() override;

    virtual bool Apply(int32_t col, int32_t row);
    virtual void Unselect() {}
    virtual void Select() {}
    virtual void ShowBonusHint(int32_t dx, int32_t dy);
    virtual void OnChargedMouseDown() {}
    virtual void DrawUnusable(Vrim::Graphics* /*g*/) {}
    virtual void DrawBody(Vrim::Graphics* g);
    virtual void DrawSelected(Vrim::Graphics* /*g*/) {}

    void Draw(Vrim::Graphics* g) override;
    void Update() override;
    void UpdatePartial(float fraction) override;
    void MouseDown(int x, int y, int clickCode) override;

    // The whole charge just reached (1 to 3) when it rose past one, else 0.
    int32_t AddCharge(int32_t n);
    // The whole charge before one was taken.
    int32_t UseCharge();
    void ResetCharge();
    float GetCharge() const { return mCharge; }
    void SetCharge(float v) { mCharge = v > 3.0f ? 3.0f : v; }
    void SetGateOpen(bool open, float delay);

    BonusIndex GetIndex() const { return mIndex; }
    int GetBonusKind() const { return 27 + mIndex; }
    int32_t GetState() const { return mState; }

    Vrim::Image* mBodyImage = nullptr;
    float mCharge = 0.0f;
    int32_t mBodyX = 0;
    int32_t mBodyY = 0;
    int32_t mState = kStateIdle;
    int32_t mPointsPerCharge = 1;
    int32_t mParticleStamp = -1;
    BonusLine* mLine = nullptr;  // owned
    float mFillLevel = 0.0f;     // pixels from the top where the filled body begins
    Vrim::Image* mBackImage = nullptr;
    Vrim::Image* mGlowImage = nullptr;
    float mGlowPhase = 0.0f;
    RoundButtonGate* mGate = nullptr;  // owned

protected:
    // Picks the tool up as the given cursor, or puts it down when it is up.
    void PickUp(BaseCursor* cursor);
    void PutDown();
    bool HasBrickAt(int32_t col, int32_t row) const;

private:
    BonusIndex mIndex;
    int mHintId;
};

class ButtonBonusHamer : public BonusButtonBase {
public:
    explicit ButtonBonusHamer(Vrim::ButtonListener* listener);
    bool Apply(int32_t col, int32_t row) override;
    void Select() override { PickUp(CursorHamer::GetInstance()); }
    void Unselect() override { PutDown(); }
};

class ButtonBonusBomb : public BonusButtonBase {
public:
    explicit ButtonBonusBomb(Vrim::ButtonListener* listener);
    bool Apply(int32_t col, int32_t row) override;
    void Select() override { PickUp(CursorBomb::GetInstance()); }
    void Unselect() override { PutDown(); }
};

class ButtonBonusLightning : public BonusButtonBase {
public:
    explicit ButtonBonusLightning(Vrim::ButtonListener* listener);
    bool Apply(int32_t col, int32_t row) override;
};

class ButtonBonusMixer : public BonusButtonBase {
public:
    explicit ButtonBonusMixer(Vrim::ButtonListener* listener);
    bool Apply(int32_t col, int32_t row) override;
};

class ButtonBonusDestroy : public BonusButtonBase {
public:
    explicit ButtonBonusDestroy(Vrim::ButtonListener* listener);
    bool Apply(int32_t col, int32_t row) override;
    void Select() override { PickUp(CursorDestroy::GetInstance()); }
    void Unselect() override { PutDown(); }
};
