#pragma once
// A person of the town: texts, picture and the counters that earn his people bonus.
#include <cstdint>
#include <string>

#include "graphics/Rect.h"

class TiXmlElement;

namespace Vrim {
class Animator;
class Graphics;
class Image;
}  // namespace Vrim

class TownMan {
public:
    // Reads the "People" entry of that name from the Town's document.
    TownMan(const std::string& name, int id);
    ~TownMan();
    TownMan(const TownMan&) = delete;
    TownMan& operator=(const TownMan&) = delete;

    void Update();
    void Draw(Vrim::Graphics* g);
    // The current animation frame's cell of the image.
    Vrim::Rect GetFrameRect() const;
    std::string GetName() const { return mName; }
    std::string GetComments() const { return mComments; }

    Vrim::Image* mImage = nullptr;
    Vrim::Animator* mAnimator = nullptr;
    TiXmlElement* mElement = nullptr;
    std::string mComments;
    std::string mName;
    Vrim::Image* mPreviewImage = nullptr;
    int32_t mId = 0;
    int32_t mX = 0;
    int32_t mY = 0;
    // People-bonus thresholds; -1 when the person has none.
    int32_t mLevelGold = -1;
    int32_t mLevelFood = -1;
    int32_t mLevelSupplies = -1;
    int32_t mLevelCells = -1;
    int32_t mLevelCombos = -1;
    int32_t mComboLength = -1;
    int32_t mChainLength = -1;
};
