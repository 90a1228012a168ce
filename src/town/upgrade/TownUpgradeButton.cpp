/*
 * Gives a buy button three looks, each setting picture, label and lock together through SetLook. A
 * locked button ignores presses and releases but still follows the pointer, so its shade keeps
 * reacting to hover. Update picks the shade's target, UpdatePartial moves it, and Draw lays the
 * mask over the finished button.
 */
#include "town/upgrade/TownUpgradeButton.h"

#include "game/ui/UiShell.h"
#include "graphics/Color.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

TownUpgradeButton::TownUpgradeButton(int id, Vrim::ButtonListener* listener) : ButtonWidget(id, listener)
{
    SetBuyable();
    mDownImage = UiImage("UPGRADE_BUTTON_BUY_DOWN");
    mMaskImage = UiImage("UPGRADE_BUTTON_MASK");
    mLocked = false;
    // The size is taken once, from the buyable picture: a cell 40 high makes the widget 120 high.
    // Later looks do not resize it.
    if (mNormalImage)
        Resize(mX, mY, mNormalImage->GetCellWidth(), mNormalImage->GetCellHeight() + 80);
    mShade.mRate = 0.1f;
}

void TownUpgradeButton::SetLook(const char* image, const char* textKey, bool locked)
{
    mNormalImage = UiImage(image);
    mLabelText = UiText(textKey);
    mLocked = locked;
}

void TownUpgradeButton::SetBuyable() { SetLook("UPGRADE_BUTTON_BUY", "but_buy_building", false); }
void TownUpgradeButton::SetBought() { SetLook("UPGRADE_BUTTON_BOUGHT", "but_bought", true); }
void TownUpgradeButton::SetFundsNotEnough() { SetLook("UPGRADE_BUTTON_NOT", "but_funds_not_enough", true); }

bool TownUpgradeButton::IsBought() const
{
    // Tells the look by comparing image pointers, so UiImage must return the same pointer for the
    // same name. The null test keeps a missing picture from matching a failed lookup.
    return mLocked && mNormalImage && mNormalImage == UiImage("UPGRADE_BUTTON_BOUGHT");
}

void TownUpgradeButton::Update()
{
    ButtonWidget::Update();
    mShade.mTarget = mIsOver ? 0.0f : 1.0f;
    // Drops a press that was under way when the button became locked.
    if (mLocked)
        mIsDown = false;
}

void TownUpgradeButton::UpdatePartial(float ticks) { mShade.Update(ticks); }

void TownUpgradeButton::MouseEnter() { ButtonWidget::MouseEnter(); }

void TownUpgradeButton::MouseDown(int x, int y, int clickCode)
{
    if (mLocked)
        return;
    Widget::MouseDown(x, y, clickCode);
    UiPlaySound("SOUND_UPGRADE_BUTTON_DOWN");
}

void TownUpgradeButton::MouseButtonUp(int x, int y, int button, int clickCount)
{
    if (mLocked)
        return;
    ButtonWidget::MouseButtonUp(x, y, button, clickCount);
}

void TownUpgradeButton::Draw(Vrim::Graphics* g)
{
    const bool disabled = mDisabled;
    // Lent to ButtonWidget::Draw so that a locked button is painted as disabled, then restored so
    // the real flag is unchanged.
    mDisabled = mLocked;
    ButtonWidget::Draw(g);
    mDisabled = disabled;
    const bool pressedLook = (mIsDown && mIsOver && !mLocked) != mInverted;
    g->PushState();
    if (Vrim::Font* font = UiFont("FONT_UPGRADE_PANEL")) {
        g->SetFont(font);
        g->SetColor(Vrim::Color::White);
        g->DrawColorCodedText(mLabelText, mWidth / 2, pressedLook ? 28 : 27, 0, 0);
    }
    g->SetTintImages(true);
    // Alpha runs from 0 under the pointer to 40 away from it; halfway, 0.5 gives 20.
    g->SetColor(Vrim::Color(0, 0, 0, int(mShade.mCurrent * 40.0f)));
    if (mMaskImage)
        g->DrawImage(mMaskImage, 0, 0);
    g->PopState();
}
