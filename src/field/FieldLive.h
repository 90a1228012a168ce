#pragma once
// The play field as the player meets it: input, chains of like bricks, their explosion, the
// resources, score, long chains and combos they earn, the plus brick, the no-moves countdown,
// and the opening and closing of the field.
#include "field/FieldActions.h"
#include "game/Singleton.h"

class baseCallback;

class FieldLive : public FieldActions, public Singleton<FieldLive> {
public:
    using Singleton<FieldLive>::GetInstance;
    using Singleton<FieldLive>::DeleteInstance;

    static constexpr int32_t kComboTicks = 125;
    static constexpr int32_t kNoMovesWarningStart = 3400;
    static constexpr int32_t kNoMovesFail = 3500;

    FieldLive();
    ~FieldLive() override;

    void Draw(Vrim::Graphics& g) override;
    void Update() override;
    void UpdatePartial(float ticks) override;
    virtual void MouseMove(int32_t x, int32_t y);
    virtual void MouseDown(int32_t x, int32_t y, int button);
    virtual void ExtendChainTo(int32_t x, int32_t y);
    virtual void MouseUp(int32_t x, int32_t y, int button);
    virtual void KeyDown(int key);

    void StartLevel(bool startClosed, bool afterFailure);
    // The callback (owned) runs when the close completes, or at once when a closed field opens.
    void SetClosed(bool close, baseCallback* callback, float delaySeconds);
    void CancelInput();
    bool IsChainStarted() const;
    // Locks cleared / lock count; 1 for a level without locks, which has none left to clear.
    double GetLockClearRatio() const;
    void ResetChain();
    bool ExplodeChain(int32_t* locked);
    void UpdateCombo();
    bool TrySpawnPlusBrick(float chance);
    void ChargeBonusByKind(int kind, int32_t n);
    void ComputeBorders();
    void ClearBonusMarks();

    bool IsClosed() const { return mClosed; }
    bool IsClosing() const { return mClosing; }
    bool IsFailed() const { return mFailed; }
    bool HasFailedBefore() const { return mFailedBefore; }
    bool IsChainOpen() const { return mChainOpen; }
    // A release is being carried out: a window it opens (the plus brick's hint) runs the game's
    // loop before the release returns.
    bool IsReleasing() const { return mReleasing > 0; }
    int32_t GetNoMovesCounter() const { return mNoMovesCounter; }
    int32_t GetTick() const { return mTick; }
    int32_t GetComboCount() const { return mComboCount; }
    // The plus-brick chance after a chain, by the moves left.
    static float PlusBrickChance(int32_t moves);
    // 0 below six bricks.
    static float LongChainMultiplier(int32_t length);

private:
    void ShowSelectSound(int32_t length);

    bool mClosed = false;
    bool mClosing = false;
    baseCallback* mCloseCallback = nullptr;
    bool mFailed = false;
    int32_t mNoMovesCounter = 0;
    int32_t mTick = 0;
    int32_t mLastChainTick = 0;
    int32_t mComboCount = 0;
    bool mFailedBefore = false;
    FieldPosition mPointerCell{-1, -1};
    bool mChainOpen = false;
    int32_t mReleasing = 0;
    int32_t mMouseX = 0;
    int32_t mMouseY = 0;
};
