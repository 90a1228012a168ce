/*
 * Runs a picture window as a modal dialog and returns its result to the caller that opened it.
 * ShowModal puts the window into the widget manager, may start an appear effect, and then blocks
 * in AwaitResult, which steps the main loop. Update sees the dialog's mResult and either commits
 * it at once or starts a disappear effect whose callback commits it; the committed value is what
 * ends the wait. As the loop may delete the window meanwhile, a shared Watch record carries its
 * life state and last result to the waiting code.
 */
#include "game/ui/BaseWindow.h"

#include "app/VrimAppBase.h"
#include "game/Callback.h"
#include "game/ui/Labels.h"
#include "game/ui/UiShell.h"
#include "game/ui/WindowEffects.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/AppServices.h"
#include "widgets/WidgetManager.h"

BaseWindow::BaseWindow(Vrim::Image* background, int id, bool modal, const std::string& header,
                       const std::string& body, const std::string& footer)
    : Dialog(background, nullptr, id, modal, header, body, footer, 0), mGlints(new LightRayList()),
      mBackground(background)
{
    mFlagChange.mSetFlags |= Vrim::WidgetFlagRepaintEachUpdate;
    mWantsHandCursor = false;
    const int width = background != nullptr ? background->GetWidth() : 0;
    const int height = background != nullptr ? background->GetHeight() : 0;
    // Centres the window on the screen; without a background it has no size and sits at the middle
    // point.
    Resize((UiScreenWidth() - width) / 2, (UiScreenHeight() - height) / 2, width, height);
}

BaseWindow::~BaseWindow()
{
    // An effect may outlive its window (one started by the window itself without a callback):
    // it runs out drawing nothing, and never calls back into the deleted window.
    if (Vrim::WidgetManager* manager = UiWidgetManager()) {
        for (Vrim::Widget* child : manager->mChildren) {
            auto* effect = dynamic_cast<EffectWindowAppearAlt*>(child);
            if (effect != nullptr && effect->mWindow == this) {
                effect->mWindow = nullptr;
                effect->SetCallback(nullptr);
            }
        }
    }
    // AwaitResult and ShowModalOnce may still hold this record, so the result must be stored here
    // before the window's members are gone.
    mWindowWatch->mAlive = false;
    mWindowWatch->mResult = mResult;
    delete mGlints;
}

void BaseWindow::AddGlint(int x, int y) { mGlints->Add(x, y); }

void BaseWindow::PlayShowSound() { UiPlaySound("SOUND_SHOW_WINDOW"); }
void BaseWindow::PlayHideSound() { UiPlaySound("SOUND_HIDE_WINDOW"); }
// ShowModal and Update reach these through virtual calls, so a hint window changes only its
// sounds. The hide sound belongs to the disappear effect: a window that closes without one does
// not play it from Update.
void BaseHintWindow::PlayShowSound() { UiPlaySound("SOUND_SHOW_HINT_WINDOW"); }
void BaseHintWindow::PlayHideSound() { UiPlaySound("SOUND_HIDE_HINT_WINDOW"); }

void BaseWindow::OnAppearDone() { SetVisible(true); }

void BaseWindow::CommitResult() { mCommittedResult = mResult; }

int OpenWindow(BaseWindow* window, int8_t appearType, int8_t disappearType)
{
    Vrim::WidgetManager* manager = UiWidgetManager();
    if (manager != nullptr && manager->ContainsWidget(window))
        return -1;
    // Outside 3D mode the window keeps the effect types it already had.
    if (UiIs3DModeOn()) {
        window->mAppearType = appearType;
        window->mDisappearType = disappearType;
    }
    return window->ShowModal();
}

int BaseWindow::ShowModal()
{
    Vrim::WidgetManager* manager = UiWidgetManager();
    // Checked before anything is touched, so a second call for a shown window neither registers it
    // again nor starts another wait.
    if (manager == nullptr || manager->ContainsWidget(this))
        return -1;
    mIsModal = true;
    PlayShowSound();
    if (Vrim::gVrimApp != nullptr) {
        Vrim::gVrimApp->RegisterDialog(mId, this);
    } else {
        manager->AddWidget(this);
        manager->PushBaseModalDefault(this);
    }

    if (!UiIsShuttingDown() && mAppearType > 0) {
        // An effect type that builds nothing leaves the window in sight.
        if (WidgetEffectBase* effect = CreateWindowEffect(this, mAppearType)) {
            // The effect takes over the drawing; OnAppearDone makes the window visible again when
            // the effect calls back.
            SetVisible(false);
            effect->SetCallback(MakeCallback(this, &BaseWindow::OnAppearDone));
            manager->AddWidget(effect);
            mClosing = false;
        }
    }
    manager->SetFocus(this);
    return AwaitResult(true);
}

int BaseWindow::ShowModalOnce()
{
    if (UiWidgetManager() == nullptr) {
        delete this;
        return -1;
    }
    // Copied before the showing, since the member cannot be read once the window has been deleted.
    // Callers must not use their window pointer after this method returns.
    std::shared_ptr<Watch> watch = mWindowWatch;
    // With an application the closing deletes the window; without one it is only removed.
    const bool closingDeletes = Vrim::gVrimApp != nullptr;
    const int result = ShowModal();
    if (!closingDeletes && watch->mAlive)
        delete this;
    return result;
}

int BaseWindow::AwaitResult(bool removeWhenDone)
{
    // The loop may close and delete this window: watch it from outside.
    std::shared_ptr<Watch> watch = mWindowWatch;
    Vrim::WidgetHost* app = Vrim::WidgetApp::GetApp();
    // Kept in a local so that the dialog can still be closed by its id after the window itself is
    // gone.
    const int id = mId;
    for (;;) {
        const bool running = Vrim::WidgetApp::StepLoop(app);
        // The watch must be tested before mManager and mCommittedResult, because those are members
        // of a window that may no longer exist. A window taken out of its manager ends the wait as
        // well, even without a result.
        if (!running || !watch->mAlive || mManager == nullptr || mCommittedResult != kNoResult)
            break;
    }
    const int32_t result = watch->mAlive ? mResult : watch->mResult;
    if (removeWhenDone) {
        if (app != nullptr) {
            Vrim::WidgetApp::CloseDialogById(app, id);
        } else if (watch->mAlive && mManager != nullptr) {
            // Held in a local so that the modal pop does not depend on mManager after the removal.
            Vrim::WidgetManager* manager = mManager;
            manager->RemoveWidget(this);
            manager->PopBaseModal(this);
        }
    }
    return result;
}

void BaseWindow::Update()
{
    Dialog::Update();
    // mResult stays set while the window closes, so from here on every Update passes this point
    // until the window is gone.
    if (mResult == kNoResult)
        return;
    if (UiIsShuttingDown() || mDisappearType <= 0) {
        mCommittedResult = mResult;
        return;
    }
    // Keeps later Updates from starting a second effect while the first is still running.
    if (mClosing)
        return;
    WidgetEffectBase* effect = CreateWindowEffect(this, mDisappearType);
    if (effect == nullptr) {
        // Nothing would ever commit the result: close at once.
        mCommittedResult = mResult;
        return;
    }
    mClosing = true;
    SetVisible(false);
    effect->SetCallback(MakeCallback(this, &BaseWindow::CommitResult));
    if (Vrim::WidgetManager* manager = mManager != nullptr ? mManager : UiWidgetManager())
        manager->AddWidget(effect);
    PlayHideSound();
}

void BaseWindow::UpdatePartial(float fraction)
{
    if (mVisible)
        mGlints->UpdatePartial(fraction);
}

void BaseWindow::DrawForEffect(Vrim::Graphics* g)
{
    Vrim::WidgetManager* manager = UiWidgetManager();
    if (manager == nullptr)
        return;
    g->PushState();
    // Only a window that was added here is removed again below; one that is already shown, as
    // during its closing effect, must stay in the manager.
    const bool added = !manager->ContainsWidget(this);
    if (added)
        manager->AddWidget(this);
    Vrim::FlagState state = manager->MakeFlagState();
    DrawTree(state, g);
    if (added)
        manager->RemoveWidget(this);
    g->PopState();
}

void BaseWindow::DrawScreenShade(Vrim::Graphics* g)
{
    // The shade's colour stays its own: the window's pictures after it are tinted with the
    // colour an appear or disappear effect set (white at the effect's fade).
    const int w = UiScreenWidth(), h = UiScreenHeight();
    g->PushState();
    g->SetColor(Vrim::Color(0, 0, 0, 80));
    // Coordinates are relative to the window, so its own position is subtracted. On an 800 by 600
    // screen with the window at (200, 150), the rectangle starts at (-1000, -750) and is 2400 by
    // 1800, which spans -800 to 1600 and -600 to 1200 on the screen.
    g->FillRect(-w - mX, -h - mY, 3 * w, 3 * h);
    g->PopState();
}

void BaseWindow::Draw(Vrim::Graphics* g)
{
    g->PushState();
    Vrim::WidgetHost* app = mManager != nullptr ? mManager->mApp : Vrim::WidgetApp::GetApp();
    // Fonts are created at the first draw if none were set; a text whose font is still null is
    // left out.
    if (mHeaderFont == nullptr)
        mHeaderFont = Vrim::WidgetApp::CreateSystemFont(app, 14, 0);
    if (mBodyFont == nullptr)
        mBodyFont = Vrim::WidgetApp::CreateSystemFont(app, 12, 0);

    g->DrawImage(mBackground, 0, 0);

    // The dialog's own text layout, after its frame.
    int y = mTextInsetTop + mFrameInsetTop;
    if (!mHeader.empty() && mHeaderFont != nullptr) {
        // y moves to the header's baseline for drawing, and afterwards to the top of the next
        // block.
        y += mHeaderFont->GetAscent() - mHeaderFont->GetAscentPadding();
        g->SetFont(mHeaderFont);
        g->SetColor(GetColor(kHeaderText));
        DrawCenteredText(g, y, mHeader);
        y += mHeaderFont->GetHeight() - mHeaderFont->GetAscent() + mHeaderSpacing;
    }
    if (!mBody.empty() && mBodyFont != nullptr) {
        g->SetFont(mBodyFont);
        g->SetColor(GetColor(kBodyText));
        // The extra 2 on the left and 4 off the width leave a margin of 2 pixels on both sides.
        const Vrim::Rect area(mFrameInsetLeft + mTextInsetLeft + 2, y,
                              mWidth - mTextInsetRight - mFrameInsetLeft - mTextInsetLeft -
                                  mFrameInsetRight - 4,
                              0);
        y += DrawWrappedText(g, area, mBody, mBodyFont->GetLineSpacing() + mExtraLineSpacing,
                             mBodyJustify, nullptr, -1, nullptr);
    }
    if (!mFooter.empty() && mButtonMode != 3 && mHeaderFont != nullptr) {
        y += mHeaderFont->GetLineSpacing() + 8;
        g->SetFont(mHeaderFont);
        g->SetColor(GetColor(kFooterText));
        DrawCenteredText(g, y, mFooter);
    }

    // Hidden windows are drawn here too, through DrawForEffect, and then go without their glints.
    if (mVisible)
        mGlints->Draw(g);
    g->PopState();
}
