/*
 * Drives Animator objects with repeated Update calls and compares the frames they show with lists
 * worked out by hand. Updates does the stepping and hands back mFrame after each call, so a list
 * starts with the frame after the first update, not the one before it. Settings go in through
 * setters or straight into the public fields. The drawing checks read a RecordingImage's text log
 * with Take, which also empties it, so an expected text covers the draws since the last Take.
 */
#include "GraphicsTestSupport.h"

#include "graphics/Animator.h"
#include "graphics/ImageAnimation.h"

#include <gtest/gtest.h>

#include <set>

using namespace gfxtest;

namespace {

// Frames shown after each of n updates.
std::vector<int> Updates(Animator& a, int n)
{
    std::vector<int> frames;
    for (int i = 0; i < n; ++i) {
        a.Update();
        frames.push_back(a.mFrame);
    }
    return frames;
}

} // namespace

TEST(Animator, DelayCountsFromConstruction)
{
    Animator a;
    a.SetFrameCount(4);
    a.SetAllFrameDelays(3);
    EXPECT_EQ(Updates(a, 9), (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 2, 3}));

    Animator b;
    b.SetFrameCount(3);
    // A step falls on an update whose running number divides by the delay of the frame shown: 1 by
    // 1, 4 by 4, 6 by 2, 7 by 1, 8 by 4. Frame 1 is therefore held for three updates the first
    // time and for one the next, not for four.
    b.mFrameDelays = {1, 4, 2};
    EXPECT_EQ(Updates(b, 8), (std::vector<int>{1, 1, 1, 2, 2, 0, 1, 2})); // the delay of the frame shown
}

TEST(Animator, DirectionsRangesAndLoops)
{
    Animator forward;
    forward.SetFrameCount(3);
    forward.SetLoops(2);
    // The return to frame 0 completes a loop, so the second return, at update 6, stops the
    // animator there.
    EXPECT_EQ(Updates(forward, 8), (std::vector<int>{1, 2, 0, 1, 2, 0, 0, 0}));
    EXPECT_TRUE(forward.mStopped);
    EXPECT_EQ(forward.mLoopsDone, 2);

    // Backward wraps as soon as it reaches the first frame, without showing it.
    Animator backward;
    backward.SetDirection(-1, false);
    // With the direction already backward, setting the count puts the animator on the last frame.
    backward.SetFrameCount(4);
    EXPECT_EQ(backward.mFrame, 3);
    EXPECT_EQ(Updates(backward, 5), (std::vector<int>{2, 1, 3, 2, 1}));

    Animator range;
    range.SetFrameCount(10);
    // The end is exclusive: frames 4, 5 and 6 are shown, and a backward start is 7 - 1 = 6. Reset
    // drops the range but keeps the direction, hence frame 9 of 10 below.
    range.SetFrameRange(4, 7);
    EXPECT_EQ(Updates(range, 4), (std::vector<int>{5, 6, 4, 5}));
    range.SetDirection(-1, true);
    EXPECT_EQ(range.mFrame, 6);
    range.Reset();
    EXPECT_FALSE(range.mRangeOn);
    EXPECT_EQ(range.mFrame, 9);
    EXPECT_EQ(range.mRangeEnd, 10);
    range.SetDirection(1, true);
    EXPECT_EQ(range.mFrame, 0);

    Animator stepped;
    stepped.SetFrameCount(5);
    // Frame 4 + 2 is past the end and goes to frame 0, not to 6 - 5 = 1.
    stepped.mStep = 2;
    EXPECT_EQ(Updates(stepped, 3), (std::vector<int>{2, 4, 0}));
}

TEST(Animator, PingPongCountsAPassOnItsFirstStep)
{
    Animator a;
    a.SetFrameCount(4);
    a.mPingPong = true;
    EXPECT_EQ(Updates(a, 9), (std::vector<int>{1, 2, 3, 2, 1, 0, 1, 2, 3}));
    EXPECT_EQ(a.mLoopsDone, 3);

    Animator once;
    once.SetFrameCount(3);
    once.mPingPong = true;
    once.mOnce = true;
    // The first step already counts as a pass, so mOnce stops the animator before it leaves frame
    // 0.
    EXPECT_EQ(Updates(once, 2), (std::vector<int>{0, 0}));
    EXPECT_TRUE(once.mStopped);
}

TEST(Animator, ImageAnimationOnceStopsOnTheFirstFrame)
{
    RecordingImage sheet(30, 10, 1, 3);
    sheet.mAnimation = new ImageAnimation();
    sheet.mAnimation->mType = ImageAnimationType::Once;
    sheet.mAnimation->mFrameDelay = 2;
    Animator a;
    a.SetImage(&sheet);
    EXPECT_EQ(a.mFrameCount, 3);
    // With a delay of 2 the steps fall on updates 2, 4 and 6; the third wraps to frame 0 and stops
    // there.
    EXPECT_EQ(Updates(a, 8), (std::vector<int>{0, 1, 1, 2, 2, 0, 0, 0}));
    EXPECT_TRUE(a.mStopped);

    // Per-frame delays: the last one also becomes the delay.
    sheet.mAnimation->mType = ImageAnimationType::PingPong;
    sheet.mAnimation->mPerFrameDelays = {5, 6, 7};
    Animator p;
    p.SetImage(&sheet);
    EXPECT_TRUE(p.mPingPong);
    EXPECT_EQ(p.mFrameDelays, (std::vector<int32_t>{5, 6, 7}));
    EXPECT_EQ(p.mDelay, 7);
}

TEST(Animator, ShortDelayListsAndZeroDelaysAreSafe)
{
    // An animation with fewer per-frame delays than cells: frames past the list use the delay.
    RecordingImage sheet(40, 10, 1, 4);
    sheet.mAnimation = new ImageAnimation();
    sheet.mAnimation->mFrameDelay = 3;
    sheet.mAnimation->mPerFrameDelays = {1, 1};
    Animator a;
    a.SetImage(&sheet);
    ASSERT_EQ(a.mFrameDelays.size(), 2u);
    EXPECT_EQ(a.mDelay, 1); // the last per-frame delay
    a.mDelay = 3;
    // Frames 0 and 1 have a listed delay of 1 and step on the next update. Frame 2 falls back to
    // the delay of 3 and steps on update 3, frame 3 on update 6.
    EXPECT_EQ(Updates(a, 6), (std::vector<int>{1, 2, 3, 3, 3, 0}));
    a.SetFrameDelayAt(9, 10); // out of range: only the delay changes
    EXPECT_EQ(a.mDelay, 9);
    EXPECT_EQ(a.mFrameDelays.size(), 2u);

    // A delay of 0 steps every update rather than dividing by zero.
    Animator z;
    z.SetFrameCount(3);
    z.SetAllFrameDelays(0);
    EXPECT_EQ(Updates(z, 3), (std::vector<int>{1, 2, 0}));
    z.SetAllFrameDelays(-4);
    EXPECT_EQ(Updates(z, 1), (std::vector<int>{1}));

    // No frames at all: random order and random frames do nothing.
    Animator empty;
    empty.SetFrameCount(0);
    empty.SetRandomOrder(true);
    Updates(empty, 3);
    empty.SetRandomFrame();
    EXPECT_EQ(empty.mFrame, 0);
}

TEST(Animator, StopAfterAndOneFrame)
{
    Animator a;
    a.SetFrameCount(7);
    // These 13 updates must not count toward the stop, which is measured from SetStopAfter.
    Updates(a, 13);
    a.SetStopAfter(100);
    Updates(a, 99);
    EXPECT_FALSE(a.mStopped);
    int frame = a.mFrame;
    // The hundredth update stops without stepping, though with a delay of 1 the frame would
    // otherwise have moved on.
    a.Update();
    EXPECT_TRUE(a.mStopped);
    EXPECT_TRUE(a.mPaused);
    EXPECT_EQ(a.mFrame, frame);
    a.Restart();
    EXPECT_FALSE(a.mStopped);
    EXPECT_EQ(a.mStopCounter, 0);

    Animator one;
    EXPECT_TRUE(one.TakeFrameChanged());
    for (int i = 0; i < 5; ++i) {
        one.Update();
        EXPECT_FALSE(one.TakeFrameChanged());
    }
    EXPECT_EQ(one.GetDrawnFrame(), 0);

    Animator paused;
    paused.SetFrameCount(3);
    paused.SetPaused(true);
    EXPECT_EQ(Updates(paused, 3), (std::vector<int>{0, 0, 0}));
}

TEST(Animator, RandomOrderShowsEveryFrameOncePerPass)
{
    Animator a;
    a.SetFrameCount(4);
    a.SetRandomOrder(true);
    for (int pass = 0; pass < 5; ++pass) {
        std::vector<int> frames = Updates(a, 4);
        // The order is random, so sets are compared: four updates that give four different frames
        // leave no room for a repeat.
        EXPECT_EQ(std::set<int>(frames.begin(), frames.end()), (std::set<int>{0, 1, 2, 3})) << "pass " << pass;
    }
    EXPECT_EQ(a.mLoopsDone, 4); // a pass is counted when the list runs out
}

TEST(Animator, DrawsTheCellWithOffsetsAndTint)
{
    RecordingImage dest(200, 200);
    RecordingImage sheet(40, 20, 2, 4); // cells 10 x 10
    Graphics g(&dest);
    Animator a;
    a.Draw(&g, 0, 0); // no image: nothing
    EXPECT_EQ(dest.Take(), "");

    a.SetImage(&sheet);
    // Frame 5 in rows of 4 is row 1, column 1, so the source cell starts at 10,10.
    a.SetFrame(5);
    a.mOffsetX = 1.5f;
    a.mOffsetY = -0.5f;
    a.Draw(&g, 10, 20);
    // The offset is added before the fraction is cut: 10.7 + 1.5 = 12.2 gives 12, where cutting
    // first would give 11.
    a.DrawFloat(&g, 10.7f, 20.0f, false);
    a.DrawFloat(&g, 10.25f, 20.0f, true);
    a.DrawStretched(&g, 3, 4, 20, 30);
    a.DrawScaled(&g, 3, 4, 2.5f);
    a.DrawFlipped(&g, 3, 4, true);
    a.DrawRotated(&g, 3.9f, 4.0f, 1.0f, 5.5f, 5.5f, false);
    EXPECT_EQ(dest.Take(),
              "Blt src@11,19(10,10,10,10)[255,255,255,255]\n"
              "Blt src@12,19(10,10,10,10)[255,255,255,255]\n"
              "BltFloat src@11.75,19.5(10,10,10,10)clip(0,0,200,200)[255,255,255,255]\n"
              "StretchBlt src(4,3,20,30)(10,10,10,10)clip(0,0,200,200)[255,255,255,255]\n"
              "StretchBlt src(4,3,25,25)(10,10,10,10)clip(0,0,200,200)[255,255,255,255]\n"
              "BltFlipped src@4,3(10,10,10,10)[255,255,255,255]\n"
              "BltRotated src@5,3(10,10,10,10)clip(0,0,200,200)[255,255,255,255]a1c5,5\n");

    // Rotation, scale, centre and position go into one matrix; the offsets stay out.
    a.DrawTransformed(&g, 3, 4, 0, 5, 5, 1, 1);
    EXPECT_EQ(dest.Take(),
              "BltTransformed src@0,0m1,0,8,0,1,9clip(0,0,200,200)[255,255,255,255](10,10,10,10)\n");

    a.SetAdditiveTint(10, 20, 30, 40);
    a.Draw(&g, 0, 0);
    // The y of 0 - 0.5 is cut toward zero and gives 0, not -1.
    EXPECT_EQ(dest.Take(), "Blt src@1,0(10,10,10,10)[10,20,30,40]add\n");
    EXPECT_EQ(g.mDrawMode, DrawMode::Normal);
    EXPECT_FALSE(g.mTintImages);
    EXPECT_EQ(g.mColor, Color(10, 20, 30, 40)); // the colour is left as set
    a.DrawFlipped(&g, 0, 0, false); // ignores the tint
    EXPECT_EQ(dest.Take(), "Blt src@1,0(10,10,10,10)[255,255,255,255]\n");
}

TEST(Animator, CopyFrom)
{
    RecordingImage sheet(40, 10, 1, 4);
    Animator a;
    a.SetImage(&sheet);
    a.SetFrame(3);
    a.SetLoops(5);
    a.mOffsetX = 2;
    a.SetAdditiveTint(1, 2, 3, 4);
    a.SetRandomOrder(true);
    Updates(a, 3);
    Animator b;
    b.CopyFrom(a);
    EXPECT_EQ(b.mImage, &sheet);
    EXPECT_EQ(b.mFrameCount, 4);
    EXPECT_EQ(b.mFrame, 0); // the starting frame, not the other's
    EXPECT_EQ(b.mLoopsWanted, 5);
    EXPECT_EQ(b.mUpdates, 3);
    EXPECT_EQ(b.mOffsetX, 2.0f);
    EXPECT_TRUE(b.mAdditiveTint);
    EXPECT_FALSE(b.mRandomOrder);

    b.SetFrame(2);
    // Copying onto itself must leave the frame alone, where a copy from another animator goes back
    // to frame 0.
    b.CopyFrom(b);
    EXPECT_EQ(b.mFrame, 2);
    EXPECT_EQ(b.mImage, &sheet);
}
