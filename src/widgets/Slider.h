/*
 * Declares a widget that turns presses and drags along one axis into a fraction and passes it to a
 * SliderListener.
 */
#pragma once

#include "widgets/Listeners.h"
#include "widgets/Widget.h"

namespace Vrim {

class Image;

// A horizontal or vertical slider with a value from 0 to 1.
class Slider : public Widget {
public:
    Slider(Image* trackImage, Image* thumbImage, int id, SliderListener* listener);

    virtual void SetValue(double value);

    void Draw(Graphics* g) override;
    void MouseDown(int x, int y, int clickCode) override;
    void MouseDrag(int x, int y) override;
    void MouseUpAt(int x, int y) override;
    void MouseMove(int x, int y) override;
    void MouseLeave() override;

    SliderListener* mListener;
    double mValue = 0.0;
    int32_t mId;
    Image* mTrackImage;
    Image* mThumbImage;
    bool mDragging = false;
    // Distance from the thumb's leading edge to the point where it was grabbed. MouseDrag
    // subtracts it so the thumb doesn't jump to the pointer; just the offset for the current axis
    // is used.
    int32_t mDragOffsetX = 0;
    int32_t mDragOffsetY = 0;
    bool mHorizontal = true;

private:
    int Travel() const;
    int ThumbPosition() const;
    bool OnThumb(int x, int y) const;
    void SetCursor(int kind);
};

} // namespace Vrim
