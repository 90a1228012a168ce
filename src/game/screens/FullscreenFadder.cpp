/*
 * Fades a black rectangle by letting three modules run: one changes mAlpha, one waits, and the
 * last calls OnFadeDone. The constructor queues them and puts the widget in front, UpdatePartial
 * drives them, and Draw hands the painting to the deferred pass.
 */
#include "game/screens/FullscreenFadder.h"

#include "app/VrimAppBase.h"
#include "game/Callback.h"
#include "graphics/Graphics.h"
#include "widgets/WidgetManager.h"

namespace {

constexpr float kFadeSeconds = 0.2f;
constexpr int kFaderLayer = 2;

} // namespace

FullscreenFadder::FullscreenFadder(bool fadeIn) : FullscreenFadder(fadeIn, nullptr) {}

FullscreenFadder::FullscreenFadder(bool fadeIn, baseCallback* onDone) : mCallback(onDone)
{
    Vrim::VrimAppBase* app = Vrim::gVrimApp;
    Resize(0, 0, app ? app->mWidth : 0, app ? app->mHeight : 0);
    mFlagChange.mSetFlags |= Vrim::WidgetFlagRepaintEachUpdate;
    mAlpha = fadeIn ? 1.0f : 0.0f;
    AddModule(new mutValueTo<float>(&mAlpha, fadeIn ? 0.0f : 1.0f, kFadeSeconds), false);
    AddModule(new mutWait(0.0f, true), false);
    AddModule(new mutCall(MakeCallback(this, &FullscreenFadder::OnFadeDone)), false);
    if (app && app->mWidgetManager) {
        app->mWidgetManager->AddWidget(this);
        app->mWidgetManager->BringToFront(this);
    }
}

FullscreenFadder::~FullscreenFadder()
{
    delete mCallback;
}

void FullscreenFadder::UpdatePartial(float /*fraction*/)
{
    // The fraction is ignored, so the modules advance by one object update per call.
    baseObject::Update();
}

void FullscreenFadder::Draw(Vrim::Graphics* /*g*/)
{
    RequestDeferredDraw(kFaderLayer);
}

void FullscreenFadder::DrawDeferred(Vrim::Graphics* g)
{
    // The product is cut to a whole number: a half-done fade at 0.5 gives alpha 127.
    g->SetColor(Vrim::Color(0, 0, 0, int(mAlpha * 255.0f)));
    g->FillRect(0, 0, mWidth, mHeight);
}

void FullscreenFadder::OnFadeDone()
{
    Vrim::VrimAppBase* app = Vrim::gVrimApp;
    if (mParent)
        mParent->RemoveWidget(this);
    // Deletion is put off because this method is still running inside one of the fader's own
    // modules.
    if (app)
        app->DeleteWidgetLater(this);
    if (baseCallback* callback = mCallback) {
        // Cleared first, so the destructor cannot delete the callback again.
        mCallback = nullptr;
        callback->Invoke();
        delete callback;
    }
}
