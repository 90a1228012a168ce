/*
 * Takes a screen into the widget tree, through its fade-out and out again. StartTransition stores
 * a callback and starts a fade, whose end calls Leave. That first Leave runs the callback, which
 * may change the state and so call Leave again on the same screen; with nothing pending, this
 * inner call does the actual leaving.
 */
#include "game/screens/BaseScreen.h"

#include "app/VrimAppBase.h"
#include "game/Callback.h"
#include "game/screens/FullscreenFadder.h"
#include "widgets/WidgetManager.h"

BaseScreen::BaseScreen()
{
    Vrim::VrimAppBase* app = Vrim::gVrimApp;
    Resize(0, 0, app ? app->mWidth : 0, app ? app->mHeight : 0);
    mFlagChange.mSetFlags |= Vrim::WidgetFlagRepaintEachUpdate;
}

void BaseScreen::Enter()
{
    if (Vrim::gVrimApp && Vrim::gVrimApp->mWidgetManager)
        Vrim::gVrimApp->mWidgetManager->AddWidget(this);
    // The pointer is not kept, because the fader adds itself to the widget manager and arranges
    // its own deletion.
    new FullscreenFadder(true);
    OnEnter();
}

void BaseScreen::Leave()
{
    if (mTransitionPending && mPendingCallback) {
        // Both fields are cleared before the call, so that a nested Leave skips this branch and
        // cannot run or delete the callback twice.
        mTransitionPending = false;
        baseCallback* callback = mPendingCallback;
        mPendingCallback = nullptr;
        callback->Invoke();
        delete callback;
        // After a state change the nested Leave has already called OnLeave, which must not run a
        // second time.
        if (mLeft)
            return;
    }
    mTransitionPending = false;
    mLeft = true;
    OnLeave();
    if (Vrim::gVrimApp && Vrim::gVrimApp->mWidgetManager)
        Vrim::gVrimApp->mWidgetManager->RemoveWidget(this);
}

void BaseScreen::OnLeave()
{
    if (Vrim::gVrimApp && Vrim::gVrimApp->mWidgetManager)
        Vrim::gVrimApp->mWidgetManager->RemoveWidget(this);
}

void BaseScreen::StartTransition(baseCallback* callback)
{
    const bool shuttingDown = Vrim::gVrimApp && Vrim::gVrimApp->mShutdown.load();
    if (mTransitionPending || shuttingDown) {
        delete callback;
        return;
    }
    mTransitionPending = true;
    delete mPendingCallback;
    mPendingCallback = callback;
    new FullscreenFadder(false, MakeCallback(this, &BaseScreen::LeaveAfterFade));
}

void BaseScreen::LeaveAfterFade()
{
    static_cast<GameState*>(this)->Leave();
}

void BaseScreen::ChangeToMenuScreen()
{
    if (mStateManager)
        mStateManager->ChangeState(GetStateByName("MenuScreen"));
}

void BaseScreen::ChangeToGameScreen()
{
    if (mStateManager)
        mStateManager->ChangeState(GetStateByName("GameScreen"));
}

void BaseScreen::ChangeToUpgradeScreen()
{
    if (mStateManager)
        mStateManager->ChangeState(GetStateByName("TownUpgradeScreen"));
}
