/*
 * Checks how ComputeFrameMap turns a type, a cell count and the frame, first and last delays into
 * a frame map, per-frame delays, a frame count and a total time.
 */
#include <gtest/gtest.h>

#include "graphics/ImageAnimation.h"

using namespace Vrim;

TEST(ImageAnimationTest, ComputeFrameMap)
{
    struct Case {
        ImageAnimationType type;
        int cells, frameDelay, begin, end;
        std::vector<int32_t> frameMap, delays;
        int frames, total;
    } cases[] = {
        {ImageAnimationType::PingPong, 4, 5, 0, 0, {0, 1, 2, 3, 2, 1}, {}, 6, 30},
        {ImageAnimationType::Loop, 3, 4, 20, 0, {}, {20, 4, 4}, 3, 28},
        {ImageAnimationType::PingPong, 1, 1, 0, 0, {}, {}, 1, 1},
        {ImageAnimationType::Once, 3, 2, 0, 9, {}, {2, 2, 9}, 3, 13},
        {ImageAnimationType::Loop, 0, 0, 0, 0, {}, {}, 1, 1}, // both raised to 1
        {ImageAnimationType::PingPong, 3, 10, 7, 8, {0, 1, 2, 1}, {7, 10, 10, 8}, 4, 35},
    };
    // With three cells, PingPong plays 0, 1, 2, 1; begin 7 and end 8 replace the outer delays of
    // 10, so the total is 7 + 10 + 10 + 8 = 35.
    for (const Case& c : cases) {
        ImageAnimation a;
        a.mType = c.type;
        a.mFrameDelay = c.frameDelay;
        a.ComputeFrameMap(c.cells, c.begin, c.end);
        EXPECT_EQ(a.mFrameMap, c.frameMap);
        EXPECT_EQ(a.mPerFrameDelays, c.delays);
        EXPECT_EQ(a.mNumFrames, c.frames);
        EXPECT_EQ(a.mTotalTime, c.total);
    }

    // Given per-frame delays are sized to the frames, entries below 1 taking the frame delay.
    ImageAnimation a;
    a.mType = ImageAnimationType::Loop;
    a.mFrameDelay = 3;
    a.mPerFrameDelays = {5, 0, -2, 7, 9};
    // Four cells drop the fifth delay, and 0 and -2 become 3: 5 + 3 + 3 + 7 = 18.
    a.ComputeFrameMap(4, 0, 0);
    EXPECT_EQ(a.mPerFrameDelays, (std::vector<int32_t>{5, 3, 3, 7}));
    EXPECT_EQ(a.mTotalTime, 18);
}
