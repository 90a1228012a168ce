/*
 * Draws one arrow image in four directions beside a grid cell, choosing the animation frame by
 * cell index. The picture is drawn as it is for right, mirrored for left and turned a quarter for
 * up and down, each time moved half a cell that way. Without the image nothing is drawn, and frame
 * count and delay are 0.
 */
#include "field/ArrowHelper.h"

#include "field/BrickHelper.h"
#include "field/FieldShell.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/ImageAnimation.h"

namespace {
// Half of pi, in radians.
constexpr double kQuarterTurn = 1.5707963;
}

ArrowHelper::ArrowHelper() : mImage(FieldImageById("FIELD_CELL_ARROW"))
{
    RegisterInstance(this);
    // BrickHelper must exist by now, because its cell size sets the offsets.
    const int32_t size = BrickHelper::GetInstance()->GetCellSize();
    if (mImage) {
        // Centres a frame within a cell: size 40 and frame width 30 give 5. A frame larger than
        // the cell gives a negative offset.
        mDx = (size - mImage->GetCellWidth()) / 2;
        mDy = (size - mImage->GetCellHeight()) / 2;
    }
}

int32_t ArrowHelper::GetFrameDelay() const { return mImage && mImage->mAnimation ? mImage->mAnimation->mFrameDelay : 0; }

int32_t ArrowHelper::GetFrameCount() const { return mImage ? mImage->mCellCount : 0; }

void ArrowHelper::DrawRight(Vrim::Graphics& g, int32_t col, int32_t row, int32_t frame) const
{
    if (!mImage)
        return;
    int32_t x = 0, y = 0;
    BrickHelper::GetInstance()->CellToPixel(col, row, &x, &y);
    const int32_t h = BrickHelper::GetInstance()->GetCellSize() / 2;
    g.DrawImageRegion(mImage, x + h + mDx, y + mDy, mImage->GetCellRect(frame));
}

void ArrowHelper::DrawLeft(Vrim::Graphics& g, int32_t col, int32_t row, int32_t frame) const
{
    if (!mImage)
        return;
    int32_t x = 0, y = 0;
    BrickHelper::GetInstance()->CellToPixel(col, row, &x, &y);
    const int32_t h = BrickHelper::GetInstance()->GetCellSize() / 2;
    // The source rectangle is the same as for right; only the flip and the sign of the half cell
    // differ.
    g.DrawImageFlipped(mImage, x - h + mDx, y + mDy, mImage->GetCellRect(frame), true);
}

void ArrowHelper::DrawUp(Vrim::Graphics& g, int32_t col, int32_t row, int32_t frame) const
{
    if (!mImage)
        return;
    int32_t x = 0, y = 0;
    BrickHelper::GetInstance()->CellToPixel(col, row, &x, &y);
    const int32_t h = BrickHelper::GetInstance()->GetCellSize() / 2;
    const Vrim::Rect source = mImage->GetCellRect(frame);
    g.DrawImageRotated(mImage, x + mDx, y - h + mDy, kQuarterTurn, &source);
}

void ArrowHelper::DrawDown(Vrim::Graphics& g, int32_t col, int32_t row, int32_t frame) const
{
    if (!mImage)
        return;
    int32_t x = 0, y = 0;
    BrickHelper::GetInstance()->CellToPixel(col, row, &x, &y);
    const int32_t h = BrickHelper::GetInstance()->GetCellSize() / 2;
    const Vrim::Rect source = mImage->GetCellRect(frame);
    // The opposite turn to DrawUp, with the half cell added instead of subtracted.
    g.DrawImageRotated(mImage, x + mDx, y + h + mDy, -kQuarterTurn, &source);
}
