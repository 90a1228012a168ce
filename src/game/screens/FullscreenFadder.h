#pragma once
// The black fade over the whole display between screens: 0.2 s in from black or out to black,
// drawn at deferred layer 2; when done it leaves the tree, is deleted later and runs its callback.
#include "game/Modules.h"
#include "widgets/Widget.h"

class baseCallback;

class FullscreenFadder : public Vrim::Widget, public baseObject {
public:
    // Adds itself to the widget manager, in front of everything.
    explicit FullscreenFadder(bool fadeIn);
    FullscreenFadder(bool fadeIn, baseCallback* onDone);  // takes the callback
    ~FullscreenFadder() override;

    void UpdatePartial(float fraction) override;
    void Draw(Vrim::Graphics* g) override;
    void DrawDeferred(Vrim::Graphics* g) override;
    void OnFadeDone();

    float mAlpha = 0.0f;  // 0 transparent, 1 black
    baseCallback* mCallback = nullptr;
};
