#pragma once
#include <atomic>
#include <cstdint>

namespace plat {

// Milliseconds since an arbitrary start; steady. Replaceable by a FakeClock for tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t Milliseconds() = 0;
    virtual void Sleep(uint32_t ms) = 0;
};

class SteadyClock : public Clock {
public:
    uint32_t Milliseconds() override;
    void Sleep(uint32_t ms) override;
};

// Time moves only when a test advances it; Sleep advances it by the requested amount.
class FakeClock : public Clock {
public:
    explicit FakeClock(uint32_t start = 0) : mNow(start) {}
    uint32_t Milliseconds() override { return mNow.load(); }
    void Sleep(uint32_t ms) override { mNow += ms; }
    void Advance(uint32_t ms) { mNow += ms; }
    void Set(uint32_t ms) { mNow = ms; }

private:
    std::atomic<uint32_t> mNow;
};

// The process-wide clock; SteadyClock unless a test installs another.
Clock& GetClock();
void SetClock(Clock* clock);  // nullptr restores the steady clock

inline uint32_t TimeMs() { return GetClock().Milliseconds(); }
inline void SleepMs(uint32_t ms) { GetClock().Sleep(ms); }

}  // namespace plat
