/*
 * Slides a picture and its back button along the right edge with one animated x. SlideTo sets the
 * target, and UpdatePartial moves the value and then the panel, which carries the button as its
 * child. The hit test reads the picture's own pixels, so the mouse area follows its outline.
 */
#include "town/upgrade/UpgradeSidePanel.h"

#include "game/ui/GameButtons.h"
#include "game/ui/UiShell.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

UpgradeSidePanel::UpgradeSidePanel(Vrim::ButtonListener* listener)
{
    mBackImage = dynamic_cast<Vrim::MemoryImage*>(UiImage("UPGRADE_SIDE_BUTTON_BACK"));
    const int w = mBackImage ? mBackImage->mWidth : 0;
    const int h = mBackImage ? mBackImage->mHeight : 0;
    Resize(UiScreenWidth() - w, UiScreenHeight() - h - 25, w, h);
    mBackButton = new BaseWindowButton(1, listener);
    mBackButton->mNormalImage = UiImage("UPGRADE_SIDE_BUTTON");
    mBackButton->mDownImage = UiImage("UPGRADE_SIDE_BUTTON_DOWN");
    mBackButton->mMaskImage = UiImage("UPGRADE_SIDE_BUTTON_MASK");
    mBackButton->ResizeToImage();
    mBackButton->Move(48, 10);
    AddWidget(mBackButton);
    mSlide.mRate = 2.0f;
    // Unlike the bottom panel, this one starts in its shown place; to begin hidden it needs a
    // SlideTo without animation.
    mSlide.mCurrent = mSlide.mTarget = float(mX);
}

UpgradeSidePanel::~UpgradeSidePanel()
{
    RemoveWidget(mBackButton);
    delete mBackButton;
}

void UpgradeSidePanel::SlideTo(bool shown, bool animate)
{
    const int screenWidth = UiScreenWidth();
    mSlide.mTarget = float(shown ? screenWidth - mWidth : screenWidth);
    if (!animate)
        mSlide.mCurrent = mSlide.mTarget;
}

void UpgradeSidePanel::UpdatePartial(float ticks)
{
    mSlide.Update(ticks);
    Move(int(mSlide.mCurrent), mY);
}

void UpgradeSidePanel::Draw(Vrim::Graphics* g) { g->DrawImage(mBackImage, 3, 0); }

bool UpgradeSidePanel::ContainsLocalPoint(int x, int y)
{
    if (!mBackImage)
        return Widget::ContainsLocalPoint(x, y);
    // The bounds have to be checked before the pixel index is formed.
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return false;
    const uint32_t* pixels = mBackImage->GetPixels();
    // The top byte is alpha, and values up to 20 of 255 count as see-through.
    return pixels && (pixels[y * mBackImage->mWidth + x] >> 24) > 20;
}
