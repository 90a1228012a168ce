#pragma once

// A float that moves toward its target at a fixed rate per tick and never passes it. Owners set
// the fields directly: the target to move, the current value too to jump.
class LiveValue {
public:
    virtual ~LiveValue() = default;

    void Update(float ticks);

    float mTarget = 0.0f;
    float mCurrent = 0.0f;
    float mPrevious = 0.0f;
    float mRate = 0.0f;  // units per tick, positive
};
