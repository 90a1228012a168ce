/*
 * Turns mouse positions along one axis into a value between 0 and 1 and draws a track with a thumb
 * at the matching place. A press on the thumb starts a drag, later moves change the value and tell
 * the listener, and the release ends the drag and reports once more. A press elsewhere sets the
 * value at once but leaves the report to the release. Drawing and hit testing both use
 * ThumbPosition, so they agree.
 */
#include "widgets/Slider.h"

#include <algorithm>

#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/AppServices.h"
#include "widgets/WidgetManager.h"

namespace Vrim {

Slider::Slider(Image* trackImage, Image* thumbImage, int id, SliderListener* listener)
    : mListener(listener), mId(id), mTrackImage(trackImage), mThumbImage(thumbImage)
{
}

// Does not tell the listener; MouseDrag and MouseUpAt do that themselves.
void Slider::SetValue(double value)
{
    mValue = std::clamp(value, 0.0, 1.0);
    MarkDirtyWithBackground();
}

// Pixels the thumb's leading edge can move. The result is negative when the thumb is longer than
// the slider, so check it before dividing.
int Slider::Travel() const
{
    if (mThumbImage == nullptr)
        return mHorizontal ? mWidth : mHeight;
    return mHorizontal ? mWidth - mThumbImage->GetWidth() : mHeight - mThumbImage->GetHeight();
}

int Slider::ThumbPosition() const { return int(Travel() * mValue); }

bool Slider::OnThumb(int x, int y) const
{
    // Without a thumb image no drag can start, and a press just sets the value.
    if (mThumbImage == nullptr)
        return false;
    const int pos = ThumbPosition();
    if (mHorizontal)
        return x >= pos && x < pos + mThumbImage->GetWidth();
    return y >= pos && y < pos + mThumbImage->GetHeight();
}

void Slider::SetCursor(int kind)
{
    if (mManager != nullptr)
        WidgetApp::SetCursorKind(mManager->mApp, kind);
}

void Slider::MouseDown(int x, int y, int /*clickCode*/)
{
    if (OnThumb(x, y)) {
        SetCursor(2);
        const int pos = ThumbPosition();
        if (mHorizontal)
            mDragOffsetX = x - pos;
        else
            mDragOffsetY = y - pos;
        mDragging = true;
        return;
    }
    // Measured against the full length, not Travel: x 50 on a width of 200 gives 0.25. A zero
    // length is skipped because it would be the divisor.
    const int extent = mHorizontal ? mWidth : mHeight;
    if (extent > 0)
        SetValue(double(mHorizontal ? x : y) / extent);
}

void Slider::MouseDrag(int x, int y)
{
    if (!mDragging)
        return;
    const int travel = Travel();
    // A thumb as long as the slider has nowhere to travel: the value stays.
    if (travel <= 0)
        return;
    const double old = mValue;
    // Where the thumb's leading edge should go. With width 200 and a thumb of 20, travel is 180; a
    // thumb at 90 grabbed at x 95 has offset 5, so dragging to x 140 gives 135 / 180 = 0.75.
    const int along = mHorizontal ? x - mDragOffsetX : y - mDragOffsetY;
    mValue = std::clamp(double(along) / travel, 0.0, 1.0);
    if (mValue != old) {
        if (mListener != nullptr)
            mListener->SliderChanged(mId, mValue);
        MarkDirtyWithBackground();
    }
}

void Slider::MouseUpAt(int /*x*/, int /*y*/)
{
    mDragging = false;
    SetCursor(0);
    // Sent even when the value is unchanged; this is also how a press on the track gets reported.
    if (mListener != nullptr)
        mListener->SliderChanged(mId, mValue);
}

void Slider::MouseMove(int x, int y) { SetCursor(OnThumb(x, y) ? 2 : 0); }

void Slider::MouseLeave()
{
    if (!mDragging)
        SetCursor(0);
}

void Slider::Draw(Graphics* g)
{
    if (mTrackImage != nullptr) {
        const int trackW = mTrackImage->GetWidth();
        const int trackH = mTrackImage->GetHeight();
        if (mHorizontal) {
            // The track image holds three equal cells: a start piece, a middle piece that is
            // repeated, and an end piece.
            const int cell = trackW / 3;
            const int y = (mHeight - trackH) / 2;
            g->DrawImageRegion(mTrackImage, 0, y, Rect(0, 0, cell, trackH));
            if (cell > 0) {
                Graphics middle(*g);
                if (middle.mScaleX == 1.0f && middle.mScaleY == 1.0f)
                    middle.IntersectClip(cell, y, mWidth - 2 * cell, trackH);
                // Enough tiles to reach the end piece: width 105 with cell 10 gives 94 / 10 = 9
                // tiles, ending at 100, which the clip cuts at 95.
                const int steps = (mWidth - cell - 1) / cell;
                for (int i = 0; i < steps; ++i)
                    middle.DrawImageRegion(mTrackImage, cell + i * cell, y,
                                           Rect(cell, 0, cell, trackH));
            }
            // Drawn after the tiles, so it covers the last one's overhang when a scaled context
            // has left the clip off.
            g->DrawImageRegion(mTrackImage, mWidth - cell, y, Rect(2 * cell, 0, cell, trackH));
        } else {
            const int cell = trackH / 3;
            g->DrawImageRegion(mTrackImage, 0, 0, Rect(0, 0, trackW, cell));
            if (cell > 0) {
                Graphics middle(*g);
                if (middle.mScaleX == 1.0f && middle.mScaleY == 1.0f)
                    middle.IntersectClip(0, cell, trackW, mHeight - 2 * cell);
                const int steps = (mHeight - cell - 1) / cell;
                for (int i = 0; i < steps; ++i)
                    middle.DrawImageRegion(mTrackImage, 0, cell + i * cell,
                                           Rect(0, cell, trackW, cell));
            }
            g->DrawImageRegion(mTrackImage, 0, mHeight - cell, Rect(0, 2 * cell, trackW, cell));
        }
    }
    if (mThumbImage != nullptr) {
        if (mHorizontal)
            g->DrawImage(mThumbImage, ThumbPosition(), (mHeight - mThumbImage->GetHeight()) / 2);
        else
            g->DrawImage(mThumbImage, (mWidth - mThumbImage->GetWidth()) / 2, ThumbPosition());
    }
}

} // namespace Vrim
