/*
 * Provides the steady clock and the pointer through which the process reads time.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace plat {

uint32_t SteadyClock::Milliseconds()
{
    using namespace std::chrono;
    // Set on the first call, which therefore returns about 0. The 32-bit count wraps after some
    // 49.7 days; unsigned differences stay right across one wrap.
    static const steady_clock::time_point start = steady_clock::now();
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

void SteadyClock::Sleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {
SteadyClock gSteady;
std::atomic<Clock*> gClock{&gSteady};
}  // namespace

Clock& GetClock() { return *gClock.load(); }

// The clock is not owned: it must outlive its installation.
void SetClock(Clock* clock) { gClock.store(clock ? clock : &gSteady); }

}  // namespace plat
