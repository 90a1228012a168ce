/*
 * Runs an object's modules in list order, each taking the frame's seconds from the frame clock.
 * mutLerp and mutLerpTo work out the time step or progress, and the value modules built on them
 * call that base Update first and then write through their target pointer, which must outlive the
 * module. ModuleList is separate: it is only flushed here, not updated.
 */
#include "game/Modules.h"

#include "game/Callback.h"
#include "game/FrameClock.h"

std::list<baseModule*> ModuleList;

baseObject::~baseObject() { ClearModules(); }

int baseObject::Update()
{
    RunModules();
    return 0;
}

void baseObject::AddModule(mutBase* module, bool atFront)
{
    if (!module)
        return;
    module->mOwner = this;
    mModules.Add(module, atFront);
}

void baseObject::RunModules() { mModules.RunPass(); }

mutBase* baseObject::FirstModule() const { return mModules.First(); }

void baseObject::ClearModules() { mModules.Clear(); }

size_t baseObject::ModuleCount() const { return mModules.Count(); }

int mutLerp::Update()
{
    mDt = ClockElapsedSeconds();
    // A limit that starts at 0 never counts down, so a derived class has to end the module itself.
    if (mRemaining == 0.0f)
        return 0;
    const float before = mRemaining;
    mRemaining -= mDt;
    if (mRemaining > 0.0f)
        return 0;
    // With 0.01 s left and a frame of 0.03 s, mDt becomes 0.01.
    mDt = before;  // only the part of the frame inside the duration
    mRemaining = 0.0f;
    return MODULE_FINISHED;
}

int mutLerpTo::Update()
{
    mElapsed += ClockElapsedSeconds();
    // A duration of 0 finishes on the first update and avoids the division.
    mT = mDuration > 0.0f ? mElapsed / mDuration : 1.0f;
    if (mT < 1.0f)
        return 0;
    mT = 1.0f;
    return MODULE_FINISHED;
}

bool mutValueTo<float>::Start()
{
    mStartValue = *mTarget;
    mEnd = mEndValue - mStartValue;
    return true;
}

int mutValueTo<float>::Update()
{
    const int result = mutLerpTo::Update();
    *mTarget = result == MODULE_FINISHED ? mEndValue : mEnd * mT + mStartValue;
    return result;
}

bool mutValueSet<float>::Start() { return *mTarget != mEnd; }

int mutValueSet<float>::Update()
{
    // The time limit can end the module before the value arrives; the value then stays where it
    // got to.
    const int result = mutLerp::Update();
    float& value = *mTarget;
    if (value > mEnd) {
        value -= mSpeed * mDt;
        if (value < mEnd) {
            value = mEnd;
            return MODULE_FINISHED;
        }
    } else if (value < mEnd) {
        value += mSpeed * mDt;
        if (value > mEnd) {
            value = mEnd;
            return MODULE_FINISHED;
        }
    } else {
        return MODULE_FINISHED;
    }
    return result;
}

bool mutWait::Start()
{
    if (mAfterPrevious && mSeconds == 0.0f) {
        // A zero wait with nothing ahead of it is dropped at once; otherwise it stays to hold back
        // later modules until it becomes the first.
        const mutBase* first = mOwner ? mOwner->FirstModule() : nullptr;
        if (!first || first == this)
            return false;
    }
    return true;
}

int mutWait::Update()
{
    if (mAfterPrevious && mOwner && mOwner->FirstModule() != this)
        return MODULE_HOLD;
    mSeconds -= ClockElapsedSeconds();
    return mSeconds <= 0.0f ? MODULE_FINISHED : MODULE_HOLD;
}

mutCall::~mutCall() { delete mCallback; }

bool mutCall::Start()
{
    if (mCallback)
        mCallback->Invoke();
    // False makes the run list delete this module, and the callback with it, without an Update.
    return false;
}

mutBase* mutCall::Clone() { return new mutCall(mCallback ? mCallback->Clone() : nullptr); }

bool InitModuleSystem() { return true; }

void FlushModuleList()
{
    std::list<baseModule*> modules;
    // Swapping first means that a module added to ModuleList by a destructor lands in the new
    // list, not in the one being walked.
    modules.swap(ModuleList);
    for (baseModule* module : modules)
        delete module;
}

void ShutdownModuleSystem() { FlushModuleList(); }
