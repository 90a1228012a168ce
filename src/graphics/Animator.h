/*
 * Declares a frame player whose state is plain public data, driven by one Update per tick and
 * drawn at will in between. Give it an image or a frame count first, then the range, direction,
 * loops and random order, since SetImage and SetFrameCount reset some of these fields. The image
 * must outlive its use here.
 */
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/Color.h"

namespace Vrim {

class Graphics;
class Image;

// Plays the cells of a sprite sheet as frames, counted in calls of Update (one per update tick).
class Animator {
public:
    Animator() = default;
    virtual ~Animator() = default;

    virtual void Update();
    // Leaves mStopped alone, so an animator that has ended needs Reset or Restart to play again.
    virtual void SetPaused(bool paused) { mPaused = paused; }
    virtual void Reset();
    virtual void Restart();
    virtual void SetFrameRange(int first, int end); // end exclusive
    virtual void SetDirection(int direction, bool jump);
    virtual int GetDirection() { return mDirection; }
    virtual void SetStopAfter(int updates);
    virtual void SetAdditiveTint(int red, int green, int blue, int alpha);
    virtual void ClearAdditiveTint() { mAdditiveTint = false; }
    virtual void SetFrameCount(int count);
    virtual void SetImage(Image* image);
    virtual void DrawFloat(Graphics* g, float x, float y, bool floatPositions);
    virtual void Draw(Graphics* g, int x, int y);
    virtual void DrawStretched(Graphics* g, float x, float y, int width, int height);
    virtual void DrawScaled(Graphics* g, float x, float y, float scale);
    virtual void DrawTransformed(Graphics* g, float x, float y, float angle, float centerX, float centerY,
                                 float scaleX, float scaleY);
    virtual void DrawRotatedScaled(Graphics* g, float x, float y, float angle, float centerX, float centerY,
                                   float scale);
    virtual void DrawRotated(Graphics* g, float x, float y, float angle, float centerX, float centerY,
                             bool floatPositions);
    virtual void DrawFlippedFloat(Graphics* g, float x, float y, bool mirror);
    virtual void DrawFlipped(Graphics* g, int x, int y, bool mirror);
    virtual void SetRandomOrder(bool randomOrder);
    virtual void SetLoops(int loops);
    // Stores the number unchecked and does not raise mFrameChanged.
    virtual void SetFrame(int frame) { mFrame = frame; }
    virtual void SetRandomFrame();
    virtual void SetFrameDelayAt(int delay, int index);
    virtual void SetAllFrameDelays(int delay);
    virtual bool TakeFrameChanged();
    virtual void CopyFrom(const Animator& other);

    // The cell shown: 0 for a one-frame animator.
    int GetDrawnFrame() const { return mFrameCount == 1 ? 0 : mFrame; }

    // Grows during pauses as well and is not zeroed by Reset.
    int32_t mUpdates = 0;
    int32_t mFrame = 0;
    int32_t mFrameCount = 1;
    int32_t mDelay = 1;
    int32_t mLoopsWanted = 0; // 0: endless
    int32_t mLoopsDone = 0;
    int32_t mRangeFirst = 0;
    int32_t mRangeEnd = 0;
    int32_t mDirection = 1; // negative: backward
    int32_t mStep = 1;
    int32_t mStopAfter = -1; // 0 or less: never
    // Updates played so far towards mStopAfter.
    int32_t mStopCounter = -1;
    float mOffsetX = 0, mOffsetY = 0;
    bool mPaused = false;
    bool mPingPong = false;
    // Starts true, so a ping-pong begun at frame 0 turns on its first step, moves to frame 1 and
    // has one pass counted already.
    bool mReturning = true;
    bool mOnce = false;
    bool mStopped = false;
    // Starts true so that the first frame is reported as a change too.
    bool mFrameChanged = true;
    bool mRangeOn = false;
    bool mAdditiveTint = false;
    bool mRandomOrder = false;
    Color mTintColor;
    Image* mImage = nullptr; // not owned
    // Delay by frame number; mDelay serves for frames beyond its end.
    std::vector<int32_t> mFrameDelays;
    // Frames still to be shown in the present random pass.
    std::vector<int32_t> mRandomFrames;

private:
    void CountPass();
    void BeginTint(Graphics* g);
    void EndTint(Graphics* g);
    void DrawCellAt(Graphics* g, int x, int y);
};

} // namespace Vrim
