/*
 * Turns an animation's settings into a frame order, a delay per frame and a total time; the frame
 * count must be settled first, because the end delay goes to the last frame.
 */
#include "graphics/ImageAnimation.h"

#include <cstddef>

namespace Vrim {

void ImageAnimation::ComputeFrameMap(int cellCount, int beginDelay, int endDelay)
{
    mNumFrames = cellCount < 1 ? 1 : cellCount;
    if (mFrameDelay < 1)
        mFrameDelay = 1;

    if (mType == ImageAnimationType::PingPong && mNumFrames > 1) {
        mFrameMap.clear();
        for (int i = 0; i < mNumFrames; ++i)
            mFrameMap.push_back(i);
        // The way back leaves out both ends so that they do not show twice in a row when it
        // repeats: 4 cells give 0 1 2 3 2 1.
        for (int i = mNumFrames - 2; i >= 1; --i)
            mFrameMap.push_back(i);
    }
    // A frame map, whether built above or supplied, overrides the cell count.
    if (!mFrameMap.empty())
        mNumFrames = int32_t(mFrameMap.size());

    if (beginDelay > 0) {
        if (mPerFrameDelays.empty())
            mPerFrameDelays.resize(1);
        mPerFrameDelays[0] = beginDelay;
    }
    if (endDelay > 0) {
        if (int(mPerFrameDelays.size()) < mNumFrames)
            mPerFrameDelays.resize(std::size_t(mNumFrames));
        mPerFrameDelays[std::size_t(mNumFrames - 1)] = endDelay;
    }

    if (mPerFrameDelays.empty()) {
        mTotalTime = mNumFrames * mFrameDelay;
    } else {
        mPerFrameDelays.resize(std::size_t(mNumFrames));
        mTotalTime = 0;
        for (int32_t& d : mPerFrameDelays) {
            // Entries that resize added are 0 and take the common delay here. With delay 10, 3
            // frames and a begin delay of 50, the total is 70.
            if (d < 1)
                d = mFrameDelay;
            mTotalTime += d;
        }
    }

    if (!mFrameMap.empty())
        mFrameMap.resize(std::size_t(mNumFrames));
}

} // namespace Vrim
