/*
 * Turns the application's update count and tick total into time steps. TickClock stores a new
 * sample in the vrimTimer and then flushes the module list; the step functions return the
 * difference between the last two samples, so their results hold until the next tick. Stopwatch is
 * separate and measures real time.
 */
#include "game/FrameClock.h"

#include <chrono>

#include "game/CustomVrimAppBase.h"
#include "game/Modules.h"

ClockTable ClockFunctions = {};
Stopwatch gStopwatch;

uint32_t ReadAppUpdateCount()
{
    return Vrim::gVrimApp ? uint32_t(Vrim::gVrimApp->mUpdateCount.load()) : 0;
}

double ReadAppTickTotal() { return Vrim::gCustomVrimApp ? Vrim::gCustomVrimApp->mTickAccumulator : 0.0; }

vrimTimer::vrimTimer()
{
    RegisterInstance(this);
    // Current and previous values start equal, so the step is zero until the first tick.
    mPrevUpdateCount = ReadAppUpdateCount();
    mUpdateCount = mPrevUpdateCount;
    mTickTotal = mPrevTickTotal = ReadAppTickTotal();
}

void vrimTimer::Tick() { Tick(ReadAppUpdateCount(), ReadAppTickTotal()); }

void vrimTimer::Tick(uint32_t updateCount, double tickTotal)
{
    mPrevUpdateCount = mUpdateCount.load();
    mPrevTickTotal = mTickTotal;
    mUpdateCount = updateCount;
    mTickTotal = tickTotal;
}

bool AlwaysTrue() { return true; }

float ClockElapsedSeconds()
{
    const vrimTimer* timer = vrimTimer::GetInstance();
    // A tick is 10 ms, so 3.5 ticks give 0.035 s. Fractions count here, whereas ClockElapsedMs
    // counts whole updates.
    return float((timer->mTickTotal - timer->mPrevTickTotal) * 0.01);
}

int32_t ClockElapsedMs()
{
    const vrimTimer* timer = vrimTimer::GetInstance();
    return int32_t((timer->mUpdateCount - timer->mPrevUpdateCount) * 10u);
}

uint32_t ClockNowMs() { return vrimTimer::GetInstance()->mUpdateCount * 10u; }

int32_t ClockFlag() { return vrimTimer::GetInstance()->mFlag; }

void PublishClockFunctions()
{
    ClockFunctions = {AlwaysTrue, ClockElapsedSeconds, ClockElapsedMs, ClockNowMs, ClockFlag};
    InitModuleSystem();
}

void TickClock()
{
    vrimTimer::GetInstance()->Tick();
    FlushModuleList();
}

void ShutdownClock()
{
    // Modules are shut down while the timer still exists.
    ShutdownModuleSystem();
    vrimTimer::DeleteInstance();
}

namespace {
int64_t NowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

Stopwatch::Stopwatch() : mStartUs(NowUs()), mLastUs(mStartUs) {}

void Stopwatch::Sample()
{
    const int64_t now = NowUs();
    mElapsedMs = double(now - mStartUs) * 0.001;
    mStepMs = double(now - mLastUs) * 0.001;
    mLastUs = now;
    // A factor of 2 or more scales the step and lifts the cap: 250 ms becomes 500 at factor 2, but
    // 100 at factor 1. The total adds up these adjusted steps, while mElapsedMs stays real time.
    if (mSpeedFactor >= 2.0f)
        mStepMs *= mSpeedFactor;
    else if (mStepMs > 100.0)
        mStepMs = 100.0;
    mTotalMs += mStepMs;
    mElapsedSeconds = float(mElapsedMs * 0.001);
    mStepSeconds = float(mStepMs * 0.001);
    mTotalSeconds = float(mTotalMs * 0.001);
}
