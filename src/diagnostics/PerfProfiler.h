#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/VrimAppBase.h"

namespace Vrim {

struct PerfRecord {
    const char* name = nullptr;
    uint64_t startCycles = 0;  // of the outermost open section
    uint64_t totalCycles = 0;
    double totalTime = 0.0;  // milliseconds, after Stop
    double longest = 0.0;  // cycles while measuring, milliseconds after Stop
    int32_t depth = 0;
    int32_t calls = 0;
};

struct PerfEvent {
    const char* name;
    uint64_t cycles;
    bool start;
};

// Times a stretch of the run with the processor's cycle counter, and named sections inside it.
// Sections are keyed by the address of their name. Main thread only.
class PerfProfiler {
public:
    // The F2 debug key's hooks into this profiler, for VrimAppBase::mProfilerControls.
    static VrimAppBase::ProfilerControls KeyControls();
    static void Start(bool measureOnly = false);
    static void Stop();
    static bool IsRunning();
    static std::string ResultsText();
    static void FlushRecords();
    static void ProcessRecord(const PerfEvent& event);
    static int64_t EstimateCpuFrequency();

    static void QueueEvent(const char* name, bool start);
    static uint64_t ReadCycleCounter();
    // The frequency that Stop converts with; 0 until the first Stop estimates it.
    static void SetFrequency(int64_t cyclesPerSecond);
    static const std::map<const char*, PerfRecord>& Records();
    static double TotalTime();
};

// Times the enclosing scope as the section of the name (a text that outlives the measurement).
class PerfTimer {
public:
    explicit PerfTimer(const char* name) : mName(name) { PerfProfiler::QueueEvent(name, true); }
    ~PerfTimer() { PerfProfiler::QueueEvent(mName, false); }
    PerfTimer(const PerfTimer&) = delete;
    PerfTimer& operator=(const PerfTimer&) = delete;

private:
    const char* mName;
};

struct LeakRecord {
    int32_t size = 0;
    std::string file;
    int32_t line = 0;
};

// A table of allocations not yet freed, reported to "mem_leaks.txt" and the debug output.
class LeakTracker {
public:
    LeakTracker();
    ~LeakTracker();
    LeakTracker(const LeakTracker&) = delete;
    LeakTracker& operator=(const LeakTracker&) = delete;

    void Add(const void* address, int32_t size, const char* file, int32_t line);
    void Remove(const void* address);
    void WriteReport(const char* path = "mem_leaks.txt");

    static bool sEnabled;
    static bool sReportAtExit;

private:
    std::map<const void*, LeakRecord> mRecords;
    std::recursive_mutex mLock;
};

extern LeakTracker gLeakTracker;

}  // namespace Vrim
