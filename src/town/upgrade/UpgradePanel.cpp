/*
 * Drives the panel through two update paths: Update reads the mouse and sets fade targets, while
 * UpdatePartial moves the animated values towards them, and drawing turns those values into alpha
 * and position. RefreshSlots compares the current stage's buildings with the profile to choose the
 * button looks and the active flier; nothing here calls it, so a change in the profile shows only
 * after a call from outside. The slots are not widgets themselves: each adds its buy button to the
 * panel and works from a copy of the panel's position, which has to be renewed whenever the panel
 * moves.
 */
#include "town/upgrade/UpgradePanel.h"

#include "game/Callback.h"
#include "game/UserProfile.h"
#include "game/particles/RoundFly.h"
#include "game/ui/UiShell.h"
#include "graphics/Color.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "town/TownBuildings.h"
#include "town/TownFactories.h"
#include "town/upgrade/TownUpgradeButton.h"
#include "widgets/WidgetManager.h"

namespace {

constexpr int kSlotPlaces[UpgradePanel::kSlotCount][2] = {{1, 19}, {135, 19}, {270, 19}, {405, 19}, {540, 19}};

// A missing image measures 0, so layout goes on with an empty size.
int CellWidth(Vrim::Image* image) { return image ? image->GetCellWidth() : 0; }
int CellHeight(Vrim::Image* image) { return image ? image->GetCellHeight() : 0; }
int Height(Vrim::Image* image) { return image ? image->mHeight : 0; }
int Width(Vrim::Image* image) { return image ? image->mWidth : 0; }

void DrawLabelAndMask(Vrim::Graphics* g, const std::string& label, int x, int y, Vrim::Image* mask, float shade)
{
    g->PushState();
    if (Vrim::Font* font = UiFont("FONT_UPGRADE_PANEL")) {
        g->SetFont(font);
        g->SetColor(Vrim::Color::White);
        g->DrawColorCodedText(label, x, y, 0, 0);
    }
    g->SetTintImages(true);
    // A shade of 1 gives alpha 40 out of 255 and 0.5 gives 20, so even the full mask darkens the
    // button only slightly.
    g->SetColor(Vrim::Color(0, 0, 0, int(shade * 40.0f)));
    if (mask)
        g->DrawImage(mask, 0, 0);
    g->PopState();
}

}  // namespace

UpgradePanelContinueButton::UpgradePanelContinueButton(int id, Vrim::ButtonListener* listener)
    : ButtonWidget(id, listener)
{
    mMaskImage = UiImage("UPGRADE_BUTTON_CONTINUE_MASK");
    mNormalImage = UiImage("UPGRADE_BUTTON_CONTINUE");
    mDownImage = UiImage("UPGRADE_BUTTON_CONTINUE_DOWN");
    // The size is that of one image cell, so the normal image has to be loaded first.
    Resize(mX, mY, CellWidth(mNormalImage), CellHeight(mNormalImage));
    mShade.mRate = 0.1f;
}

void UpgradePanelContinueButton::Update()
{
    ButtonWidget::Update();
    mShade.mTarget = mIsOver ? 0.0f : 1.0f;
}

void UpgradePanelContinueButton::UpdatePartial(float ticks) { mShade.Update(ticks); }

void UpgradePanelContinueButton::Draw(Vrim::Graphics* g)
{
    ButtonWidget::Draw(g);
    // The same test as ButtonWidget::LooksDown, so the label drops by one pixel together with the
    // pressed look.
    const bool pressedLook = (mIsDown && mIsOver && !mDisabled) != mInverted;
    DrawLabelAndMask(g, UiText("but_upgrade_continue"), mWidth / 2 + 5, pressedLook ? 38 : 37, mMaskImage, mShade.mCurrent);
}

void UpgradePanelContinueButton::MouseEnter()
{
    ButtonWidget::MouseEnter();
    UiPlaySound("SOUND_BUTTON_ENTER");
}

void UpgradePanelContinueButton::MouseDown(int x, int y, int clickCode)
{
    Widget::MouseDown(x, y, clickCode);
    UiPlaySound("SOUND_BUTTON_DOWN");
}

UpgradePanelSlot::UpgradePanelSlot(int buttonId, Vrim::Widget* panel, Vrim::ButtonListener* listener)
    : mButtonId(buttonId), mPanel(panel)
{
    mSlotImage = UiImage("UPGRADE_PANEL_SLOT");
    mHighlightImage = UiImage("UPGRADE_PANEL_SLOT_HILIGHT");
    mBuyButton = new TownUpgradeButton(buttonId, listener);
    // The panel gets the button as a child, but the slot still owns it and deletes it in its
    // destructor.
    if (mPanel)
        mPanel->AddWidget(mBuyButton);
    mBuyButton->Move(13, 89);
    mHighlight.mRate = 0.08f;
}

UpgradePanelSlot::~UpgradePanelSlot()
{
    // The button leaves the panel's children before it is deleted, so the panel must outlive its
    // slots.
    if (mPanel)
        mPanel->RemoveWidget(mBuyButton);
    delete mBuyButton;
}

void UpgradePanelSlot::SetPosition(int x, int y)
{
    mX = x;
    mY = y;
    // The button is a child of the panel, not of the slot, so it needs panel coordinates: a slot
    // at 135, 19 puts it at 148, 108.
    mBuyButton->Move(x + 13, y + 89);
}

void UpgradePanelSlot::UpdateHover()
{
    const Vrim::WidgetManager* manager = UiWidgetManager();
    // Subtracting the panel's position brings the mouse into the coordinates that mX and mY use.
    const int lx = (manager ? manager->mLastMouseX : 0) - mPanelX;
    const int ly = (manager ? manager->mLastMouseY : 0) - mPanelY;
    // Without a manager nothing is hovered. Both ends of a range count as inside: a slot at x 135
    // takes 135 to 263.
    mHovered = manager && mX <= lx && lx <= mX + 128 && mY <= ly && ly <= mY + Height(mSlotImage);
    if (!mHovered) {
        mHighlight.mTarget = 0.0f;
        return;
    }
    mHighlight.mTarget = 1.0f;
    // The sound needs a fully faded highlight, so coming back during the fade-out is silent.
    // Lifting the value off 0 at once keeps a second Update from repeating the sound before
    // UpdatePartial has run.
    if (mHighlight.mCurrent == 0.0f) {
        UiPlaySound("SOUND_UPGRADE_SLOT_ENTER");
        mHighlight.mCurrent = 0.0001f;
    }
}

void UpgradePanelSlot::UpdatePartial(float ticks) { mHighlight.Update(ticks); }

void UpgradePanelSlot::Draw(Vrim::Graphics* g)
{
    g->Translate(mX, mY);
    g->DrawImage(mSlotImage, 0, 0);
    if (mHighlight.mCurrent > 0.0f) {
        g->PushState();
        g->SetTintImages(true);
        g->SetColor(Vrim::Color(255, 255, 255, int(mHighlight.mCurrent * 255.0f)));
        g->DrawImage(mHighlightImage, 0, 0);
        g->PopState();
    }
    // Centres the preview in the slot's width less 40 pixels: with a slot 140 wide and a preview
    // 60 wide, x is (140 - 40 - 60) / 2 = 20.
    if (mPreviewImage)
        g->DrawImage(mPreviewImage, (Width(mSlotImage) - 40 - mPreviewImage->mWidth) / 2,
                     (Height(mSlotImage) - mPreviewImage->mHeight) / 2);
    // Undoes the shift above, so the next slot starts from the panel's origin again.
    g->Translate(-mX, -mY);
}

UpgradePanel::UpgradePanel(Vrim::ButtonListener* listener)
{
    mBackgroundImage = UiImage("UPGRADE_PANEL_BACKGROUND");
    mForegroundImage = UiImage("UPGRADE_PANEL_FOREGROUND");
    const int screenHeight = UiScreenHeight();
    Resize(0, 0, Width(mBackgroundImage), Height(mBackgroundImage));
    Move(0, screenHeight - mHeight);
    for (int s = 0; s < kSlotCount; ++s) {
        // Button ids run from 2 to 6; 0 is the continue button's and 1 the side panel's back
        // button's.
        mSlots[s] = new UpgradePanelSlot(s + 2, this, listener);
        mSlots[s]->mPanelX = mX;
        mSlots[s]->mPanelY = mY;
        mSlots[s]->SetPosition(kSlotPlaces[s][0], kSlotPlaces[s][1]);
    }
    mContinueButton = new UpgradePanelContinueButton(0, listener);
    mContinueButton->Move(664, 90);
    AddWidget(mContinueButton);
    mSlide.mRate = 3.0f;
    // Starting at the screen height makes the panel begin hidden: the first UpdatePartial moves it
    // from the place set above to just below the bottom edge.
    mSlide.mCurrent = mSlide.mTarget = float(screenHeight);
    mClipChildren = false;
    // The flier takes the button's centre and half sizes, so the button must already be sized and
    // placed.
    mContinueFlier = new RoundFly(float(mContinueButton->mX) + float(mContinueButton->mWidth) / 2.0f,
                                  float(mContinueButton->mY) + float(mContinueButton->mHeight) / 2.0f,
                                  float(mContinueButton->mWidth) / 2.0f, float(mContinueButton->mHeight) / 2.0f);
    mSlotFlier = new RoundFly(0.0f, 0.0f, 40.0f, 20.0f);
    mMouseVisible = false;
}

UpgradePanel::~UpgradePanel()
{
    // Each slot takes its button out of this panel as it goes, so the slots are deleted while the
    // panel is still a working widget.
    for (UpgradePanelSlot*& slot : mSlots) {
        delete slot;
        slot = nullptr;
    }
    RemoveWidget(mContinueButton);
    delete mContinueButton;
    // The callback of an unfinished slide is dropped without being invoked.
    delete mSlideCallback;
    delete mContinueFlier;
    delete mSlotFlier;
}

// Each stage takes five consecutive building ids: slot 3 of stage 2 is building 13.
int UpgradePanel::SlotToBuilding(int slot) { return slot + GetTownStage() * 5; }

void UpgradePanel::SlideTo(bool shown, bool animate, baseCallback* callback)
{
    const int screenHeight = UiScreenHeight();
    // On a screen 600 high, a panel 170 high rests at y 430 when shown and at 600 when hidden.
    mSlide.mTarget = float(shown ? screenHeight - mHeight : screenHeight);
    // Without animation the value jumps, but the move itself and the callback still wait for the
    // next UpdatePartial.
    if (!animate)
        mSlide.mCurrent = mSlide.mTarget;
    delete mSlideCallback;
    mSlideCallback = callback;
    if (!shown)
        mInfoShown = false;
}

bool UpgradePanel::IsHidden() const
{
    // Both tests are needed: as a slide up begins, the current value is still the screen height
    // while the target no longer is.
    return mSlide.mCurrent == mSlide.mTarget && mSlide.mCurrent == float(UiScreenHeight());
}

void UpgradePanel::ShowSlotInfo(int slot)
{
    // The range test comes first because it guards the array index.
    if (slot < 0 || slot >= kSlotCount || mSlots[slot]->mBuyButton->IsBought())
        return;
    mSelectedBuilding = SlotToBuilding(slot);
    mInfoShown = true;
}

void UpgradePanel::HideSlotInfo(bool /*fade*/) { mInfoShown = false; }

void UpgradePanel::ReloadSlotInfo()
{
    if (mSelectedBuilding >= 0 && IsBuildingBought(mSelectedBuilding))
        mInfoShown = false;
}

void UpgradePanel::RefreshSlots()
{
    const int stage = GetTownStage();
    // Starts at five and loses one for each bought or unaffordable slot, which leaves the number
    // of buyable ones. When it ends above 0, first holds the lowest such slot.
    int count = kSlotCount;
    int first = -1;
    BuildingsFactory* factory = BuildingsFactory::GetInstance();
    for (int s = 0; s < kSlotCount; ++s) {
        TownUpgradeButton* button = mSlots[s]->mBuyButton;
        // Starting from the buyable look lifts the one left by an earlier refresh; the affordable
        // case below then needs no call of its own.
        button->SetBuyable();
        const int id = stage * 5 + s;
        const BaseTownBuilding* building = factory ? factory->GetById(id) : nullptr;
        mSlots[s]->mPreviewImage = building ? building->mPreviewImage : nullptr;
        const int32_t gold = building ? building->mCostGold : 0;
        const int32_t food = building ? building->mCostFood : 0;
        const int32_t supplies = building ? building->mCostSupplies : 0;
        if (IsBuildingBought(id)) {
            button->SetBought();
            --count;
        } else if (gold <= GetProfileGold() && food <= GetProfileFood() && supplies <= GetProfileSupplies()) {
            if (first == -1)
                first = s;
        } else {
            button->SetFundsNotEnough();
            --count;
        }
    }
    if (count > 0) {
        mContinueFlier->SetActive(false);
        mSlotFlier->SetActive(true);
        // The step of 135 follows kSlotPlaces: slot 2 gives 2 * 135 + 55 = 325.
        mSlotFlier->SetCenter(first * 135 + 55, 128);
    } else {
        mSlotFlier->SetActive(false);
        mContinueFlier->SetActive(true);
    }
}

void UpgradePanel::Update()
{
    for (UpgradePanelSlot* slot : mSlots)
        slot->UpdateHover();
}

void UpgradePanel::UpdatePartial(float ticks)
{
    for (UpgradePanelSlot* slot : mSlots)
        slot->UpdatePartial(ticks);
    mSlide.Update(ticks);
    Move(mX, int(mSlide.mCurrent));
    // Copied after the move, so the next hover test uses the panel's new place.
    for (UpgradePanelSlot* slot : mSlots) {
        slot->mPanelX = mX;
        slot->mPanelY = mY;
    }
    if (mSlide.mCurrent == mSlide.mTarget && mSlideCallback) {
        // The field is cleared before the call, so a callback that starts another slide can store
        // a new callback without deleting the one now running.
        baseCallback* callback = mSlideCallback;
        mSlideCallback = nullptr;
        callback->Invoke();
        delete callback;
    }
    mContinueFlier->UpdatePartial(ticks);
    mSlotFlier->UpdatePartial(ticks);
}

void UpgradePanel::Draw(Vrim::Graphics* g)
{
    g->DrawImage(mBackgroundImage, 0, 0);
    for (UpgradePanelSlot* slot : mSlots)
        slot->Draw(g);
    g->DrawImage(mForegroundImage, 0, 0);
    // The fliers are left to the deferred pass asked for here, which DrawDeferred paints.
    RequestDeferredDraw(1);
}

void UpgradePanel::DrawDeferred(Vrim::Graphics* g)
{
    mContinueFlier->Draw(g);
    mSlotFlier->Draw(g);
}
