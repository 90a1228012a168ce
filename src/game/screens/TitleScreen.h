#pragma once
// The start-up screen: splash images that fade in from black, hold and fade out, then a loading
// bar; once loading is done and the splash is over it hands over to the menu.
#include <vector>

#include "game/LiveValue.h"
#include "graphics/Color.h"
#include "widgets/Widget.h"

namespace Vrim {
class Image;
class VrimAppBase;
}

class SplashSequence {
public:
    SplashSequence();

    void AddImage(Vrim::Image* image);  // a missing image is skipped
    bool HasMore() const;
    void Update();
    void UpdatePartial(float ticks);
    // Ends the hold; an image still fading in fades out from the point of the same darkness.
    void Skip();
    void Draw(Vrim::Graphics* g);

    Vrim::Color mOverlayColor{0, 0, 0, 255};
    std::vector<Vrim::Image*> mImages;  // the resource manager's
    int mCurrent = 0;
    LiveValue mFade;   // 0 and 1 black, 0.5 the image in full
    float mHold = 0.0f;  // ticks
};

class TitleScreen : public Vrim::Widget {
public:
    explicit TitleScreen(Vrim::VrimAppBase* app);
    ~TitleScreen() override;

    void SetLoadingDone() { mLoadingDone = true; }
    void Update() override;
    void UpdatePartial(float ticks) override;
    void KeyDown(int key) override;
    void MouseDown(int x, int y, int clickCode) override;
    void Draw(Vrim::Graphics* g) override;
    void DrawLoadingBar(Vrim::Graphics* g);

    Vrim::VrimAppBase* mApp;
    SplashSequence* mSplash;
    bool mLoadingDone = false;

private:
    // Measured at the first draw of the bar.
    bool mBarMeasured = false;
    int mBarTop = 0;
    int mBarWidth = 0;
};
