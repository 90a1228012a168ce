/*
 * Animates a window by drawing it through a separate full-screen widget. Two modules move mAlpha
 * and mProgress; when UpdatePartial finds no module left it sets mDone, and Update then takes the
 * widget out of the tree and runs the callback.
 */
#include "game/ui/WindowEffects.h"

#include "game/Callback.h"
#include "game/ui/BaseWindow.h"
#include "game/ui/UiShell.h"
#include "graphics/Graphics.h"
#include "widgets/WidgetManager.h"

WidgetEffectBase::WidgetEffectBase()
{
    Resize(0, 0, UiScreenWidth(), UiScreenHeight());
    mFlagChange.mSetFlags |= Vrim::WidgetFlagRepaintEachUpdate;
}

WidgetEffectBase::~WidgetEffectBase() { delete mCallback; }

void WidgetEffectBase::SetCallback(baseCallback* callback)
{
    // A callback set earlier is deleted without having been run.
    delete mCallback;
    mCallback = callback;
}

void WidgetEffectBase::Update()
{
    Widget::Update();
    if (!mDone)
        return;
    if (mParent != nullptr)
        mParent->RemoveWidget(this);
    // The deletion has to be a deferred one, because mCallback is still read and run below.
    UiDeleteWidgetLater(this);
    if (mCallback != nullptr)
        mCallback->Invoke();
}

EffectWindowAppearAlt::EffectWindowAppearAlt(BaseWindow* window)
    : EffectWindowAppearAlt(window, 0.0f, 1.0f, 1.0f, 0.0f)
{
}

EffectWindowAppearAlt::EffectWindowAppearAlt(BaseWindow* window, float alpha, float progress,
                                             float alphaEnd, float progressEnd)
    : mWindow(window), mWindowX(window->mX), mWindowY(window->mY), mAlpha(alpha), mProgress(progress)
{
    // The modules write through pointers into this object, so they must not be run after it is
    // gone.
    AddModule(new mutValueTo<float>(&mAlpha, alphaEnd, 0.2f), false);
    AddModule(new mutValueTo<float>(&mProgress, progressEnd, 0.2f), false);
}

void EffectWindowAppearAlt::UpdatePartial(float /*fraction*/)
{
    // Both base classes have an Update, so the call names the one that runs the modules.
    baseObject::Update();
    if (ModuleCount() == 0)
        mDone = true;
}

void EffectWindowAppearAlt::DrawScaled(Vrim::Graphics* g, float scale)
{
    if (mWindow == nullptr)
        return;
    g->PushState();
    g->SetTintImages(true);
    g->SetColor(Vrim::Color::White);
    g->SetAlphaScale(mAlpha);
    g->Translate(mWindowX, mWindowY);
    // The centre is given relative to the translated origin: on an 800 x 600 screen a window at
    // (100, 50) scales about (300, 250).
    g->SetScale(scale, scale, float(UiScreenWidth()) * 0.5f - float(mWindowX),
                float(UiScreenHeight()) * 0.5f - float(mWindowY));
    mWindow->DrawForEffect(g);
    g->PopState();
}

// Progress runs from 1 to 0, so the scale grows from 0.7 to 1.
void EffectWindowAppearAlt::Draw(Vrim::Graphics* g) { DrawScaled(g, 1.0f - mProgress * 0.3f); }

EffectWindowDisappearAlt::EffectWindowDisappearAlt(BaseWindow* window)
    : EffectWindowAppearAlt(window, 1.0f, 0.0f, 0.0f, -1.0f)
{
}

// Progress runs from 0 to -1, so the scale shrinks from 1 to 0.7.
void EffectWindowDisappearAlt::Draw(Vrim::Graphics* g) { DrawScaled(g, 1.0f + mProgress * 0.3f); }

WidgetEffectBase* CreateWindowEffect(BaseWindow* window, int type)
{
    if (type == 1)
        return new EffectWindowAppearAlt(window);
    if (type == 2)
        return new EffectWindowDisappearAlt(window);
    return nullptr;
}
