#pragma once
// The level in play: which cells are playable and locked, which kinds random bricks take, what
// the level is worth, and the unfinished level kept in the profile.
#include <cstdint>
#include <string>

#include "field/BrickKinds.h"

class FieldBase;

class LevelInfo {
public:
    bool IsAllowed(int kind) const { return kind >= 0 && kind < 64 && ((mAllowed >> kind) & 1) != 0; }
    void Allow(int kind)
    {
        if (kind > 0 && kind < 64)
            mAllowed |= uint64_t{1} << kind;
    }
    void Disallow(int kind)
    {
        if (kind >= 0 && kind < 64)
            mAllowed &= ~(uint64_t{1} << kind);
    }
    uint64_t GetAllowedKinds() const { return mAllowed; }
    void SetAllowedKinds(uint64_t kinds) { mAllowed = kinds & ~uint64_t{1}; }

protected:
    uint64_t mAllowed = 0;  // bit k for kind k; bit 0 stays clear
};

class Level : public LevelInfo {
public:
    static Level* GetInstance();
    static void DeleteInstance();
    static Level* PeekInstance();  // null when none is built
    virtual ~Level();

    bool Load(FieldBase& field, bool afterFailure);
    bool ReadLevelByNumber(FieldBase& field, int32_t number);
    bool ReadLevelFiles(FieldBase& field, const std::string& name);
    // The ".level" rows; replayed files are one lock harder.
    static bool ReadCellFile(FieldBase& field, const std::string& path, bool replayed);
    // The ".xml" kinds: false, and the kinds unchanged, when the document does not load.
    bool ReadKindsFile(const std::string& path);
    void FillWithRandomBricks(FieldBase& field);
    void SaveFieldToProfile(const FieldBase& field);
    void RestoreFieldFromProfile(FieldBase& field);
    // The allowed kinds as 64 characters, kind 63 first.
    std::string GetKindsText() const;
    void SetKindsText(const std::string& text);

    // ((profile level - 1) mod "set_total_levels") + 1.
    static int32_t GetLevelNumber();
    static int32_t LevelNumberOf(int32_t profileLevel);
    static int32_t GetTotalLevels();

    void BuildKindPool();
    bool AddKindFromRange(int lo, int hi, bool highestFirst);
    void GenerateAllowedKinds(int32_t playable, bool afterFailure);

    bool IsKindInPool(int kind) const { return kind >= 0 && kind < 64 && ((mPool >> kind) & 1) != 0; }
    bool PoolHasGold() const { return PoolHasRange(1, 10); }
    bool PoolHasFood() const { return PoolHasRange(11, 18); }
    bool PoolHasSupplies() const { return PoolHasRange(19, 26); }
    bool AllowsGold() const { return AllowsRange(1, 10); }
    bool AllowsFood() const { return AllowsRange(11, 18); }
    bool AllowsSupplies() const { return AllowsRange(19, 26); }
    bool HasAllowedKindOfColour(int32_t colour) const;
    int32_t CountPoolKinds() const;
    uint64_t GetKindPool() const { return mPool; }
    void SetKindPool(uint64_t pool) { mPool = pool; }

    int32_t GetLockCount() const { return mLockCount; }
    int32_t GetLocksCleared() const { return mLocksCleared; }
    void SetLocksCleared(int32_t count) { mLocksCleared = count; }
    float GetSimpleCellValue() const { return mSimpleValue; }
    float GetLockedOnceCellValue() const { return mLockedOnceValue; }
    float GetLockedTwiceCellValue() const { return mLockedTwiceValue; }

private:
    Level();
    // The pair of files of that name, locked as for that profile level.
    bool ReadLevelPair(FieldBase& field, const std::string& name, int32_t profileLevel);
    bool PoolHasRange(int lo, int hi) const;
    bool AllowsRange(int lo, int hi) const;
    // The random half of the range add: up to 50 draws of a pool kind not yet allowed, the
    // candidate carrying over between them; the kind added, or 0.
    int DrawKindFromRange(int lo, int hi);

    int32_t mLockCount = 0;
    int32_t mLocksCleared = 0;
    float mSimpleValue = 0.0f;
    float mLockedOnceValue = 0.0f;
    float mLockedTwiceValue = 0.0f;
    uint64_t mPool = 0;
};

bool IsKindAllowedInLevel(int kind);
void SaveLevelToProfile(const FieldBase& field);
void RestoreLevelFromProfile(FieldBase& field);
