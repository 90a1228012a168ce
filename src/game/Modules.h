#pragma once
// Timed modifiers run one after the other each frame by the object that owns them.
#include <cstddef>
#include <list>

#include "game/RunList.h"

class baseCallback;
class baseObject;

class baseModule {
public:
    virtual ~baseModule() = default;

    baseObject* mOwner = nullptr;
};

// Update results of modules.
constexpr int MODULE_FINISHED = -1;  // deleted and unlinked
constexpr int MODULE_HOLD = -2;      // kept; the modules after it wait this pass

class mutBase : public baseModule {
public:
    virtual bool Start() { return true; }
    virtual int Update() { return MODULE_FINISHED; }
    virtual mutBase* Clone() = 0;

    bool mStarted = false;
};

class baseObject : public baseModule {
public:
    baseObject() = default;
    baseObject(const baseObject&) = delete;
    baseObject& operator=(const baseObject&) = delete;
    ~baseObject() override;

    virtual int Update();

    // Sets the module's owner; ownership passes to this object.
    void AddModule(mutBase* module, bool atFront);
    void RunModules();
    mutBase* FirstModule() const;
    void ClearModules();
    size_t ModuleCount() const;

private:
    RunList<mutBase> mModules;
};

// Applies the frame's seconds, within an optional time limit (0: none).
class mutLerp : public mutBase {
public:
    explicit mutLerp(float seconds) : mRemaining(seconds) {}
    int Update() override;
    mutBase* Clone() override { return new mutLerp(mRemaining); }

    float mDt = 0.0f;
    float mRemaining;
};

// Progress t from 0 to 1 over the duration.
class mutLerpTo : public mutBase {
public:
    explicit mutLerpTo(float seconds) : mDuration(seconds) {}
    int Update() override;
    mutBase* Clone() override { return new mutLerpTo(mDuration); }

    float mT = 0.0f;
    float mDuration;
    float mElapsed = 0.0f;
};

template <class V>
class mutValueTo;

// Moves the target linearly from its value at Start to the end value over the duration.
template <>
class mutValueTo<float> : public mutLerpTo {
public:
    mutValueTo(float* target, float endValue, float seconds)
        : mutLerpTo(seconds), mTarget(target), mEnd(endValue), mEndValue(endValue) {}
    bool Start() override;
    int Update() override;
    // Aims at the end value, also when cloned after Start.
    mutBase* Clone() override { return new mutValueTo(mTarget, mEndValue, mDuration); }

    float* mTarget;
    float mEnd;  // after Start: end - start
    float mStartValue = 0.0f;
    float mEndValue;  // set exactly in the finishing frame
};

template <class V>
class mutValueSet;

// Moves the target toward the end value at a speed in units per second.
template <>
class mutValueSet<float> : public mutLerp {
public:
    mutValueSet(float* target, float endValue, float speed, float seconds = 0.0f)
        : mutLerp(seconds), mTarget(target), mEnd(endValue), mSpeed(speed) {}
    bool Start() override;
    int Update() override;
    mutBase* Clone() override { return new mutValueSet(mTarget, mEnd, mSpeed, mRemaining); }

    float* mTarget;
    float mEnd;
    float mSpeed;
};

// Holds the modules after it while it counts down; with afterPrevious it starts counting only
// once it is the first module of the list.
class mutWait : public mutBase {
public:
    mutWait(float seconds, bool afterPrevious) : mSeconds(seconds), mAfterPrevious(afterPrevious) {}
    bool Start() override;
    int Update() override;
    mutBase* Clone() override { return new mutWait(mSeconds, mAfterPrevious); }

    float mSeconds;
    bool mAfterPrevious;
};

// Invokes its callback (owned, may be null) when started, and is dropped in the same pass.
class mutCall : public mutBase {
public:
    explicit mutCall(baseCallback* callback) : mCallback(callback) {}
    mutCall(const mutCall&) = delete;
    mutCall& operator=(const mutCall&) = delete;
    ~mutCall() override;
    bool Start() override;
    mutBase* Clone() override;

    baseCallback* mCallback;
};

// A global owning list of modules, emptied after every clock tick and at shutdown.
extern std::list<baseModule*> ModuleList;
bool InitModuleSystem();
void FlushModuleList();
void ShutdownModuleSystem();
