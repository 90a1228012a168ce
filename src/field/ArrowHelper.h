#pragma once
// The animated arrow drawn between the bricks of a chain, in four directions.
#include <cstdint>

#include "game/Singleton.h"

namespace Vrim {
class Graphics;
class Image;
}

class ArrowHelper : public Singleton<ArrowHelper> {
public:
    ArrowHelper();

    int32_t GetFrameDelay() const;
    int32_t GetFrameCount() const;
    // One frame centred on the border between (col, row) and its neighbour on that side.
    void DrawRight(Vrim::Graphics& g, int32_t col, int32_t row, int32_t frame) const;
    void DrawLeft(Vrim::Graphics& g, int32_t col, int32_t row, int32_t frame) const;
    void DrawUp(Vrim::Graphics& g, int32_t col, int32_t row, int32_t frame) const;
    void DrawDown(Vrim::Graphics& g, int32_t col, int32_t row, int32_t frame) const;
    Vrim::Image* GetImage() const { return mImage; }

private:
    Vrim::Image* mImage;
    int32_t mDx = 0;
    int32_t mDy = 0;
};
