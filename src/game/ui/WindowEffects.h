#pragma once
// The grow-in and shrink-out effects of windows: a full-screen widget over the window that draws
// it scaled about the screen centre and faded, then removes itself and runs its callback.
#include "game/Modules.h"
#include "widgets/Widget.h"

class baseCallback;
class BaseWindow;

class WidgetEffectBase : public Vrim::Widget {
public:
    WidgetEffectBase();
    ~WidgetEffectBase() override;

    // The effect owns the callback from then on.
    void SetCallback(baseCallback* callback);

    // Once done: leaves the tree, is deleted later, and runs the callback.
    void Update() override;

    bool mDone = false;
    baseCallback* mCallback = nullptr;
};

class EffectWindowAppearAlt : public WidgetEffectBase, public baseObject {
public:
    explicit EffectWindowAppearAlt(BaseWindow* window);

    void UpdatePartial(float fraction) override;
    void Draw(Vrim::Graphics* g) override;

    BaseWindow* mWindow; // null once the window is gone
    int32_t mWindowX;
    int32_t mWindowY;
    float mAlpha = 0.0f;
    float mProgress = 1.0f;

protected:
    EffectWindowAppearAlt(BaseWindow* window, float alpha, float progress, float alphaEnd,
                          float progressEnd);
    void DrawScaled(Vrim::Graphics* g, float scale);
};

class EffectWindowDisappearAlt : public EffectWindowAppearAlt {
public:
    explicit EffectWindowDisappearAlt(BaseWindow* window);

    void Draw(Vrim::Graphics* g) override;
};

// Type 1 appears, 2 disappears; any other type gives null. The caller owns the widget until it
// adds it to the widget manager.
WidgetEffectBase* CreateWindowEffect(BaseWindow* window, int type);
