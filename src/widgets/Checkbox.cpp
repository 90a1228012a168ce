/*
 * Keeps one on/off state, draws it, and flips it on a mouse press. A change stores the new state
 * first, then tells the listener, then marks the widget dirty so that the new look gets painted.
 */
#include "widgets/Checkbox.h"

#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/WidgetManager.h"

namespace Vrim {

Checkbox::Checkbox(Image* uncheckedImage, Image* checkedImage, int id, CheckboxListener* listener)
    : mListener(listener), mId(id), mUncheckedImage(uncheckedImage), mCheckedImage(checkedImage)
{
    mWantsHandCursor = true;
}

// A repeated value still notifies. With notify false an owner can set the state without being
// called back.
void Checkbox::SetChecked(bool checked, bool notify)
{
    mChecked = checked;
    if (notify && mListener != nullptr)
        mListener->CheckboxToggled(mId, checked);
    MarkDirty();
}

void Checkbox::Draw(Graphics* g)
{
    // A width in mCheckedRect selects cells of mUncheckedImage instead of two separate images.
    // With just one image and no width, none of the branches draws.
    if (mCheckedRect.mWidth == 0 && mCheckedImage != nullptr && mUncheckedImage != nullptr) {
        g->DrawImage(mChecked ? mCheckedImage : mUncheckedImage, 0, 0);
    } else if (mCheckedRect.mWidth != 0 && mUncheckedImage != nullptr) {
        g->DrawImageRegion(mUncheckedImage, 0, 0, mChecked ? mCheckedRect : mUncheckedRect);
    } else if (mCheckedImage == nullptr && mUncheckedImage == nullptr) {
        g->SetColor(mOutlineColor);
        g->FillRect(0, 0, mWidth, mHeight);
        g->SetColor(mFillColor);
        // The one-pixel inset leaves the outline showing: a 20 by 20 box gets an 18 by 18 fill.
        g->FillRect(1, 1, mWidth - 2, mHeight - 2);
        if (mChecked) {
            g->SetColor(mCheckColor);
            g->DrawLine(1, 1, mWidth - 2, mHeight - 2);
            g->DrawLine(mWidth - 1, 1, 1, mHeight - 2);
        }
    }
}

void Checkbox::MouseButtonDown(int /*x*/, int /*y*/, int /*button*/, int /*clickCount*/)
{
    mChecked = !mChecked;
    if (mListener != nullptr)
        mListener->CheckboxToggled(mId, mChecked);
    MarkDirty();
}

} // namespace Vrim
