/*
 * A two-state widget whose public fields choose its look: two images, two cells of one image, or
 * plain colours. Clicks and SetChecked both report to the listener under the widget's id.
 */
#pragma once

#include "widgets/Listeners.h"
#include "widgets/Widget.h"

namespace Vrim {

class Image;

class Checkbox : public Widget {
public:
    Checkbox(Image* uncheckedImage, Image* checkedImage, int id, CheckboxListener* listener);

    virtual void SetChecked(bool checked, bool notify);
    virtual bool IsChecked() { return mChecked; }

    void Draw(Graphics* g) override;
    void MouseButtonDown(int x, int y, int button, int clickCount) override;

    CheckboxListener* mListener;
    int32_t mId;
    bool mChecked = false;
    // The class has no destructor that frees the images, so they must outlive it.
    Image* mUncheckedImage;
    Image* mCheckedImage;
    Rect mCheckedRect;   // with a width: cells of the unchecked image
    Rect mUncheckedRect;
    // The three colours matter only when both images are null.
    Color mOutlineColor{255, 255, 255};
    Color mFillColor{80, 80, 80};
    Color mCheckColor{255, 255, 0};
};

} // namespace Vrim
