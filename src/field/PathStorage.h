#pragma once
// The chain the player is drawing, from the first clicked brick to the pointer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "field/BrickKinds.h"

class FieldBase;

namespace Vrim {
class Graphics;
}

enum ChainCategory { ChainCategory_None = 0, ChainCategory_Gold, ChainCategory_Food, ChainCategory_Supplies,
                     ChainCategory_Bonus };
enum ChainDirection { ChainDirection_None = 0, ChainDirection_Left, ChainDirection_Up, ChainDirection_Right,
                      ChainDirection_Down };

class PathStorage {
public:
    static PathStorage* GetInstance();
    static void DeleteInstance();
    virtual ~PathStorage();

    int32_t GetLength() const { return static_cast<int32_t>(mChain.size()); }
    const BrickPosition& GetElement(int32_t index) const { return mChain[static_cast<size_t>(index)]; }
    bool IsLast(int32_t col, int32_t row) const;
    bool Contains(int32_t col, int32_t row) const;
    bool ContainsBrick(const BrickBase* brick) const;
    ChainCategory GetCategory() const;
    ChainDirection GetDirection() const;
    void Rewind() { mCursor = 0; }
    bool Next(int32_t* col, int32_t* row);
    void Clear();
    void Append(BrickBase* brick, int32_t col, int32_t row);
    bool CanAppend(const BrickBase* brick) const;
    bool CutAfter(const BrickBase* brick, bool cut);
    // 1 appended, 0 ignored or cut back, -1 not joinable.
    int32_t TryExtendTo(const FieldBase& field, int32_t col, int32_t row, BrickBase* brick);
    // Once per update tick: the arrows' frame and sway.
    void AnimateTick();
    // An arrow from each element to the next, swaying along its direction.
    void DrawArrows(Vrim::Graphics& g);
    int32_t GetArrowFrame() const { return mArrowFrame; }
    float GetArrowPhase() const { return mArrowPhase; }

private:
    PathStorage() = default;
    bool AppendPathTo(const FieldBase& field, int32_t col, int32_t row, BrickBase* brick);
    bool IsJoinableStep(const FieldBase& field, int32_t col, int32_t row) const;

    std::vector<BrickPosition> mChain;
    size_t mCursor = 0;

protected:
    int32_t mArrowTicks = 0;
    int32_t mArrowFrame = 0;
    float mArrowPhase = 0.0f;
};
