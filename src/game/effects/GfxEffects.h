#pragma once
// The small effects of the play field and the town: picked and cleared bricks, a cell's
// explosion, a delayed call, a turning flare, a brick carried to a point and rising texts.
// Times count in update ticks of 10 ms.
#include <string>

#include "game/GfxManager.h"
#include "game/LiveValue.h"
#include "graphics/Color.h"

class baseCallback;

namespace Vrim {
class Animator;
class Font;
class Image;
}

// A picked brick swells and fades in and out over 40 ticks; image is the brick's sheet (null draws
// nothing).
class GfxBrickExpand : public gfxBase {
public:
    GfxBrickExpand(int x, int y, Vrim::Image* image);
    bool Start() override;
    int Update() override;
    void Draw(Vrim::Graphics* g) override;

    float mX, mY;
    float mScale = 1.0f;
    Vrim::Image* mImage = nullptr;  // the resource manager's
};

// A cleared brick shrinks and fades away over 40 ticks.
class GfxBrickExplode : public gfxBase {
public:
    GfxBrickExplode(int x, int y, Vrim::Image* image);
    bool Start() override;
    int Update() override;
    void Draw(Vrim::Graphics* g) override;

    float mX, mY;
    float mScale = 1.0f;
    float mLevel = 1.0f;
    Vrim::Image* mImage = nullptr;
};

// A broken cell lock's explosion animation, centred on (x, y); kind 0 or 1.
class GfxCellExplode : public gfxBase {
public:
    GfxCellExplode(int kind, int x, int y);
    GfxCellExplode(const GfxCellExplode&) = delete;
    GfxCellExplode& operator=(const GfxCellExplode&) = delete;
    ~GfxCellExplode() override;
    int Update() override;
    void Draw(Vrim::Graphics* g) override;

    Vrim::Animator* mAnimator;  // owned
    int mX, mY;
};

// Invokes its callback (owned) once the delay in seconds has run out; draws nothing.
class GfxDelay : public gfxBase {
public:
    GfxDelay(float seconds, baseCallback* callback) : mDelay(seconds), mCallback(callback) {}
    GfxDelay(const GfxDelay&) = delete;
    GfxDelay& operator=(const GfxDelay&) = delete;
    ~GfxDelay() override;
    bool Start() override;
    int Update() override;
    void UpdatePartial(float ticks) override;

    float mDelay;
    baseCallback* mCallback;

private:
    void Call();
};

// A flare that grows from nothing to its scale and back while turning half a turn.
class GfxFlareFlash : public gfxBase {
public:
    GfxFlareFlash(int x, int y, float scale, int red, int green, int blue, int alpha);
    bool Start() override;
    int Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;

    Vrim::Image* mImage;
    Vrim::Color mColor;
    float mX, mY;
    float mScale;
    LiveValue mPulse;
    LiveValue mTurn;
};

// A brick carried by a light ball from (x1, y1) to (x2, y2); calls back (owned callback) once
// the ball has faded out at the destination.
class GfxFlyingBrick : public gfxBase {
public:
    GfxFlyingBrick(Vrim::Image* brick, float x1, float y1, float x2, float y2, baseCallback* callback);
    GfxFlyingBrick(const GfxFlyingBrick&) = delete;
    GfxFlyingBrick& operator=(const GfxFlyingBrick&) = delete;
    ~GfxFlyingBrick() override;
    int Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;

    Vrim::Image* mBrick;
    Vrim::Image* mBall;
    LiveValue mPosX, mPosY, mAlpha;
    int mTicks = 0;
    int mBallFrame = 0;
    baseCallback* mCallback;
};

// A text that rises by its rise in pixels while it fades in and out.
class GfxFlyText : public gfxBase {
public:
    GfxFlyText(const std::string& text, float x, float y, Vrim::Font* font);
    bool Start() override;
    int Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;
    void SetRise(float rise) { mRise = rise; }

    float mX, mY;
    Vrim::Font* mFont;  // not owned
    std::string mText;
    LiveValue mLevel;
    float mSpeed = 0.006f;
    float mRise = 36.0f;
};

// A flying score in "FONT_FLY_SCORE"; a score of 0 or less is discarded at Start.
class GfxFlyScore : public GfxFlyText {
public:
    GfxFlyScore(int score, float x, float y);
    bool Start() override;

    int mScore;
};
