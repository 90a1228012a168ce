/*
 * Saves the old value in mPrevious, then steps mCurrent by ticks times mRate, stopping exactly at
 * mTarget.
 */
#include "game/LiveValue.h"

void LiveValue::Update(float ticks)
{
    mPrevious = mCurrent;
    if (mCurrent < mTarget) {
        mCurrent += ticks * mRate;
        if (mCurrent > mTarget)
            mCurrent = mTarget;
    } else if (mCurrent > mTarget) {
        mCurrent -= ticks * mRate;
        if (mCurrent < mTarget)
            mCurrent = mTarget;
    }
}
