#pragma once
// Where a picture was drawn: the box of the pixels that a test picks out.
#include <algorithm>
#include <cstdint>

#include "graphics/MemoryImage.h"
#include "graphics/Rect.h"

// Inclusive bounds; empty when no pixel was picked.
struct PixelBox {
    int mLeft = 1 << 30, mTop = 1 << 30, mRight = -1, mBottom = -1;
    bool Empty() const { return mRight < 0; }
    Vrim::Rect ToRect() const
    {
        return Empty() ? Vrim::Rect() : Vrim::Rect(mLeft, mTop, mRight - mLeft + 1, mBottom - mTop + 1);
    }
};

// The box of the pixels (0xAARRGGBB) for which picked holds.
template <class Picked>
PixelBox PixelBounds(Vrim::MemoryImage& image, Picked picked)
{
    PixelBox box;
    const uint32_t* pixels = image.GetPixels();
    for (int y = 0; y < image.mHeight; ++y)
        for (int x = 0; x < image.mWidth; ++x) {
            if (!picked(pixels[y * image.mWidth + x]))
                continue;
            box.mLeft = std::min(box.mLeft, x);
            box.mRight = std::max(box.mRight, x);
            box.mTop = std::min(box.mTop, y);
            box.mBottom = std::max(box.mBottom, y);
        }
    return box;
}
