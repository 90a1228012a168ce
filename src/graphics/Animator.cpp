/*
 * Steps through the cells of an image and draws the current one. Update counts ticks and, when the
 * count is a multiple of the delay, moves mFrame in random, ping-pong or plain order, in that
 * priority. Completed passes are counted in mLoopsDone, and reaching the wanted number sets both
 * mPaused and mStopped. SetImage takes the frame count and timing from the image, so settings
 * meant to differ from the image's must be made after it. The draw methods leave the playing state
 * alone and show the cell given by GetDrawnFrame.
 */
#include "graphics/Animator.h"

#include <cmath>
#include <cstdlib>

#include "files/MersenneRandom.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/ImageAnimation.h"
#include "graphics/Transform2D.h"

namespace Vrim {

namespace {

int Trunc(float v)
{
    // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
    return int(std::trunc(v));
}

} // namespace

// Ends a pass of random or plain playing; the ping-pong branch of Update does its own counting.
// With mLoopsWanted at 2, the second call stops the animator, while 0 lets it run on unless mOnce
// is set.
void Animator::CountPass()
{
    ++mLoopsDone;
    if (mOnce || (mLoopsWanted >= 1 && mLoopsDone >= mLoopsWanted))
        mPaused = mStopped = true;
}

void Animator::Update()
{
    // Counted while paused too, so the first step after a pause can come sooner than a full delay.
    ++mUpdates;
    // The stop counter advances just while playing. After SetStopAfter(3) the third such update
    // stops the animator before its frame can move.
    if (mStopAfter > 0 && !mPaused && !mStopped && ++mStopCounter >= mStopAfter)
        mPaused = mStopped = true;
    if (mPaused || mStopped)
        return;

    int first = 0, end = mFrameCount;
    int delay = mDelay;
    // A frame outside the list of delays uses mDelay.
    if (!mFrameDelays.empty() && mFrameCount >= 2 && mFrame >= 0 && size_t(mFrame) < mFrameDelays.size())
        delay = mFrameDelays[size_t(mFrame)];
    if (delay < 1) // a delay of 0 steps on every update instead of dividing by it
        delay = 1;
    // Each turn of a ping-pong counts as a pass, so it runs over the full set of frames until two
    // turns are done and keeps to the range from then on. The other orders use the range at once.
    if (mRangeOn && (!mPingPong || mLoopsDone >= 2)) {
        first = mRangeFirst;
        end = mRangeEnd;
    }

    // The test is on the running total of updates: a constant delay of 3 steps on updates 3, 6 and
    // 9.
    if (mUpdates % delay == 0 && (mLoopsWanted == 0 || mLoopsDone <= mLoopsWanted)) {
        mFrameChanged = true;
        if (mRandomOrder) {
            // An empty list means each frame has been drawn from it, which ends the pass. The
            // refill covers the full frame count, not the range.
            if (mRandomFrames.empty()) {
                CountPass();
                for (int i = 0; i < mFrameCount; ++i)
                    mRandomFrames.push_back(i);
            }
            // With a frame count of 0 the refill adds nothing, and this test avoids a remainder by
            // zero.
            if (!mRandomFrames.empty()) {
                size_t index = NextGlobalRandom() % mRandomFrames.size();
                mFrame = mRandomFrames[index];
                mRandomFrames.erase(mRandomFrames.begin() + long(index));
            }
        } else if (mPingPong) {
            if (mReturning) {
                mFrame -= mStep;
                if (mFrame < first) {
                    ++mLoopsDone;
                    // The end frame is not shown twice at a turn: the frame after first comes
                    // next. A lone frame has no neighbour and stays at 0.
                    mFrame = mFrameCount == 1 ? 0 : first + 1;
                    mReturning = false;
                    if (mOnce || (mLoopsWanted >= 1 && mLoopsDone >= mLoopsWanted)) {
                        // Puts a finished animation on the first frame instead of the one after
                        // it.
                        mFrame = first;
                        mPaused = mStopped = true;
                    }
                }
            } else {
                mFrame += mStep;
                if (mFrame >= end) {
                    ++mLoopsDone;
                    // With 4 frames, stepping past 3 gives 4, which turns back to 2.
                    mFrame = mFrameCount == 1 ? 0 : end - 2;
                    mReturning = true;
                    if (mLoopsWanted >= 1 && mLoopsDone >= mLoopsWanted)
                        mPaused = mStopped = true;
                }
            }
        } else if (mDirection >= 0) {
            mFrame += mStep;
            if (mFrame >= end) {
                // The frame is wrapped before the pass is counted, so an animation that stops here
                // rests on its first frame, not its last.
                mFrame = mRangeOn ? mRangeFirst : first;
                CountPass();
            }
        } else {
            mFrame -= mStep;
            if (mFrame <= first) {
                mFrame = mRangeOn ? mRangeEnd - 1 : end - 1;
                CountPass();
            }
        }
    }
    // A lone frame has nothing to change to, so TakeFrameChanged reports no step for it.
    if (mFrameCount == 1)
        mFrameChanged = false;
}

// Goes back to the full set of frames and forgets the passes done. The delay, the wanted loops,
// the ping-pong state and mStopAfter are kept, so a stop set earlier counts from 0 again.
void Animator::Reset()
{
    mPaused = false;
    mFrame = mDirection < 0 ? mFrameCount - 1 : 0;
    mStopped = false;
    mLoopsDone = 0;
    mRangeFirst = 0;
    mRangeEnd = mFrameCount;
    mRangeOn = false;
    mStopCounter = 0;
}

// Unlike Reset, keeps the range and mLoopsDone. The start frame comes from the range fields even
// when mRangeOn is false, so they must hold usable bounds; Reset fills them with the full frame
// range.
void Animator::Restart()
{
    mPaused = false;
    mFrame = mDirection < 0 ? mRangeEnd - 1 : mRangeFirst;
    mStopped = false;
    mStopCounter = 0;
}

// SetFrameRange(2, 5) plays 2, 3 and 4 when going forward by 1. The bounds are stored as given, so
// the caller must keep them within the frame count.
void Animator::SetFrameRange(int first, int end)
{
    mRangeOn = true;
    mRangeFirst = first;
    mRangeEnd = end;
    mFrame = first;
}

void Animator::SetDirection(int direction, bool jump)
{
    mDirection = direction;
    if (!jump)
        return;
    if (mRangeOn)
        mFrame = direction < 0 ? mRangeEnd - 1 : mRangeFirst;
    else
        mFrame = direction < 0 ? mFrameCount - 1 : 0;
}

void Animator::SetStopAfter(int updates)
{
    mStopAfter = updates;
    mStopCounter = 0;
}

void Animator::SetAdditiveTint(int red, int green, int blue, int alpha)
{
    mAdditiveTint = true;
    mTintColor = Color(red, green, blue, alpha);
}

// Discards per-frame delays, giving each frame mDelay, so delays for single frames must be set
// after it. A negative count leaves the list empty.
void Animator::SetFrameCount(int count)
{
    mFrameCount = count;
    mFrame = mDirection < 0 ? count - 1 : 0;
    mFrameDelays.assign(size_t(count > 0 ? count : 0), mDelay);
}

void Animator::SetImage(Image* image)
{
    mImage = nullptr;
    mFrame = 0;
    if (image) {
        SetFrameCount(image->mCellCount);
        if (const ImageAnimation* animation = image->mAnimation) {
            // Needs the list that SetFrameCount has just sized.
            SetAllFrameDelays(animation->mFrameDelay);
            if (animation->mType == ImageAnimationType::Once)
                SetLoops(1);
            else if (animation->mType == ImageAnimationType::PingPong)
                mPingPong = true;
            // The list takes the length of the image's own delays, which may differ from the cell
            // count. SetFrameDelayAt also updates mDelay, so with delays 5 and 10 for three cells,
            // the third cell uses 10.
            if (!animation->mPerFrameDelays.empty()) {
                mFrameDelays.clear();
                mFrameDelays.resize(animation->mPerFrameDelays.size());
                for (size_t i = 0; i < animation->mPerFrameDelays.size(); ++i)
                    SetFrameDelayAt(animation->mPerFrameDelays[i], int(i));
            }
        }
    }
    mImage = image;
}

void Animator::BeginTint(Graphics* g)
{
    if (!mAdditiveTint)
        return;
    g->SetDrawMode(DrawMode::Additive);
    g->SetColor(mTintColor);
    g->SetTintImages(true);
}

// Sets normal drawing and no tint, not whatever was in force before BeginTint. The colour is left
// as BeginTint set it.
void Animator::EndTint(Graphics* g)
{
    if (!mAdditiveTint)
        return;
    g->SetDrawMode(DrawMode::Normal);
    g->SetTintImages(false);
}

// Needs an image; both callers test mImage first.
void Animator::DrawCellAt(Graphics* g, int x, int y)
{
    BeginTint(g);
    g->DrawImageCellIndex(mImage, x, y, GetDrawnFrame());
    EndTint(g);
}

void Animator::DrawFloat(Graphics* g, float x, float y, bool floatPositions)
{
    if (!mImage)
        return;
    if (!floatPositions) {
        DrawCellAt(g, Trunc(x + mOffsetX), Trunc(y + mOffsetY));
        return;
    }
    BeginTint(g);
    g->DrawImageRegionFloat(mImage, x + mOffsetX, y + mOffsetY, mImage->GetCellRect(GetDrawnFrame()));
    EndTint(g);
}

void Animator::Draw(Graphics* g, int x, int y)
{
    if (mImage)
        DrawCellAt(g, Trunc(float(x) + mOffsetX), Trunc(float(y) + mOffsetY));
}

void Animator::DrawStretched(Graphics* g, float x, float y, int width, int height)
{
    if (!mImage)
        return;
    BeginTint(g);
    g->DrawImageCellIndexStretched(mImage, Rect(Trunc(x + mOffsetX), Trunc(y + mOffsetY), width, height),
                                   GetDrawnFrame());
    EndTint(g);
}

void Animator::DrawScaled(Graphics* g, float x, float y, float scale)
{
    // The size is cut to whole pixels: a cell 33 wide at scale 0.5 is drawn 16 wide.
    if (mImage)
        DrawStretched(g, x, y, Trunc(float(mImage->GetCellWidth()) * scale),
                      Trunc(float(mImage->GetCellHeight()) * scale));
}

// Places the cell by x, y and the centre alone; mOffsetX, mOffsetY and the additive tint do not
// take part.
void Animator::DrawTransformed(Graphics* g, float x, float y, float angle, float centerX, float centerY,
                               float scaleX, float scaleY)
{
    if (!mImage)
        return;
    Transform2D t;
    t.Reset();
    t.RotateRadians(angle);
    t.Scale(scaleX, scaleY);
    t.Translate(centerX, centerY);
    t.Translate(x, y);
    g->DrawImageRegionWithTransform(mImage, t, mImage->GetCellRect(GetDrawnFrame()), 0, 0);
}

void Animator::DrawRotatedScaled(Graphics* g, float x, float y, float angle, float centerX, float centerY,
                                 float scale)
{
    DrawTransformed(g, x, y, angle, centerX, centerY, scale, scale);
}

void Animator::DrawRotated(Graphics* g, float x, float y, float angle, float centerX, float centerY,
                           bool floatPositions)
{
    if (!mImage)
        return;
    Rect cell = mImage->GetCellRect(GetDrawnFrame());
    if (floatPositions)
        g->DrawImageRotatedFloat(mImage, x + mOffsetX, y + mOffsetY, angle, centerX, centerY, &cell);
    else
        g->DrawImageRotatedAbout(mImage, Trunc(x + mOffsetX), Trunc(y + mOffsetY), angle, Trunc(centerX),
                                 Trunc(centerY), &cell);
}

void Animator::DrawFlippedFloat(Graphics* g, float x, float y, bool mirror)
{
    if (mImage)
        g->DrawImageFlipped(mImage, Trunc(x + mOffsetX), Trunc(y + mOffsetY), mImage->GetCellRect(GetDrawnFrame()),
                            mirror);
}

void Animator::DrawFlipped(Graphics* g, int x, int y, bool mirror)
{
    DrawFlippedFloat(g, float(x), float(y), mirror);
}

void Animator::SetRandomOrder(bool randomOrder)
{
    mRandomOrder = randomOrder;
    if (randomOrder) {
        // The list is built from the present frame count, so set the count or the image first; a
        // later change shows up at the next refill.
        mRandomFrames.clear();
        for (int i = 0; i < mFrameCount; ++i)
            mRandomFrames.push_back(i);
    }
}

void Animator::SetLoops(int loops)
{
    mLoopsWanted = loops;
    mLoopsDone = 0;
}

void Animator::SetRandomFrame()
{
    if (mRangeOn) {
        // An empty range is skipped, since the remainder below needs a positive length. A range of
        // 2 to 5 gives 2, 3 or 4.
        if (mRangeEnd > mRangeFirst)
            SetFrame(mRangeFirst + std::rand() % (mRangeEnd - mRangeFirst));
    } else if (mFrameCount > 0) {
        SetFrame(std::rand() % mFrameCount);
    }
}

void Animator::SetFrameDelayAt(int delay, int index)
{
    if (index >= 0 && size_t(index) < mFrameDelays.size())
        mFrameDelays[size_t(index)] = delay;
    // Set even when the index is outside the list, so this also changes the delay for frames that
    // have no entry.
    mDelay = delay;
}

void Animator::SetAllFrameDelays(int delay)
{
    mDelay = delay;
    for (int32_t& d : mFrameDelays)
        d = delay;
}

// Reading clears the flag, so with several readers just the first learns of a step.
bool Animator::TakeFrameChanged()
{
    bool changed = mFrameChanged;
    mFrameChanged = false;
    return changed;
}

void Animator::CopyFrom(const Animator& other)
{
    if (&other == this)
        return;
    mImage = nullptr;
    mStopAfter = other.mStopAfter;
    mStopCounter = other.mStopCounter;
    mUpdates = other.mUpdates;
    mReturning = other.mReturning;
    mStopped = other.mStopped;
    mFrameChanged = other.mFrameChanged;
    // Must precede SetFrameCount, which fills the list of delays with it.
    mDelay = other.mDelay;
    SetFrameCount(other.mFrameCount);
    mPaused = other.mPaused;
    mPingPong = other.mPingPong;
    mOnce = other.mOnce;
    if (other.mImage)
        SetImage(other.mImage);
    // Copied after SetImage, because an image that plays once resets both loop fields through
    // SetLoops. mFrame itself is not copied; the two setters above choose the starting frame.
    mLoopsWanted = other.mLoopsWanted;
    mLoopsDone = other.mLoopsDone;
    mRangeFirst = other.mRangeFirst;
    mRangeEnd = other.mRangeEnd;
    mDirection = other.mDirection;
    mStep = other.mStep;
    mRangeOn = other.mRangeOn;
    mOffsetX = other.mOffsetX;
    mOffsetY = other.mOffsetY;
    mAdditiveTint = other.mAdditiveTint;
    mTintColor = other.mTintColor;
}

} // namespace Vrim
