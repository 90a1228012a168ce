/*
 * Intersects rectangles, in integers and in doubles, from the greater left and top edges and the
 * lesser right and bottom ones.
 */
#include "graphics/Rect.h"

#include <algorithm>

namespace Vrim {

Rect Rect::Intersection(const Rect& other) const
{
    int32_t x = std::max(mX, other.mX);
    int32_t y = std::max(mY, other.mY);
    int32_t w = std::min(mX + mWidth, other.mX + other.mWidth) - x;
    int32_t h = std::min(mY + mHeight, other.mY + other.mHeight) - y;
    // Spans 0 to 10 and 20 to 25 give w = 10 - 20 = -10, hence the all-zero rectangle.
    if (w < 0 || h < 0)
        return Rect();
    return Rect(x, y, w, h);
}

RectD RectD::Intersection(const RectD& other) const
{
    double x = std::max(mX, other.mX);
    double y = std::max(mY, other.mY);
    double w = std::min(mX + mWidth, other.mX + other.mWidth) - x;
    double h = std::min(mY + mHeight, other.mY + other.mHeight) - y;
    if (w < 0 || h < 0)
        return RectD();
    return RectD(x, y, w, h);
}

} // namespace Vrim
