#pragma once
// The frame clock: the seconds of the last frame for the module system, game time for the seed.
#include <atomic>
#include <cstdint>

#include "game/Singleton.h"

class vrimTimer : public Singleton<vrimTimer> {
public:
    vrimTimer();

    // Previous values become the current ones; the current ones are read from the application.
    void Tick();
    void Tick(uint32_t updateCount, double tickTotal);

    int32_t mFlag = 1;
    uint32_t mPrevUpdateCount = 0;
    double mPrevTickTotal = 0.0;
    // Written on the main thread; the loading thread reads it for the random seed.
    std::atomic<uint32_t> mUpdateCount{0};
    double mTickTotal = 0.0;
};

struct ClockTable {
    bool (*mAlwaysTrue)();
    float (*mElapsedSeconds)();
    int32_t (*mElapsedMs)();
    uint32_t (*mNowMs)();
    int32_t (*mFlag)();
};
extern ClockTable ClockFunctions;

bool AlwaysTrue();
float ClockElapsedSeconds();  // (tick total - previous tick total) x 0.01
int32_t ClockElapsedMs();     // (updates - previous updates) x 10
uint32_t ClockNowMs();        // updates x 10: game time since start
int32_t ClockFlag();

void PublishClockFunctions();
void TickClock();
void ShutdownClock();

// The application's fixed-update count and tick accumulator; 0 without an application.
uint32_t ReadAppUpdateCount();
double ReadAppTickTotal();

// A stopwatch over the steady clock beside the frame clock, primed at start; read by nothing in
// the game. Each Sample records the time since start, the step since the last sample (at most
// 100 ms unless the speed factor is 2 or more, which multiplies it) and the running total.
struct Stopwatch {
    Stopwatch();
    void Sample();

    int64_t mStartUs = 0;
    int64_t mLastUs = 0;
    double mElapsedMs = 0.0;
    double mStepMs = 0.0;
    double mTotalMs = 0.0;
    float mElapsedSeconds = 0.0f;
    float mStepSeconds = 0.0f;
    float mTotalSeconds = 0.0f;
    float mSpeedFactor = 1.0f;
};
extern Stopwatch gStopwatch;
