/*
 * Measures time spent in named sections, and separately keeps a list of live memory blocks for a
 * leak report. QueueEvent only stamps and stores an event; FlushRecords later replays the queue
 * through ProcessRecord into one record per name. Stop flushes what is left and converts cycles to
 * milliseconds, so ResultsText and Records give finished times only after it. The profiler's state
 * is shared by the whole process and has no lock, while the leak tracker guards its map with a
 * mutex.
 */
#include "diagnostics/PerfProfiler.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "files/Utilities.h"
#include "platform/Debug.h"
#include "platform/Thread.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace Vrim {

VrimAppBase::ProfilerControls PerfProfiler::KeyControls()
{
    VrimAppBase::ProfilerControls controls;
    controls.isRunning = [] { return PerfProfiler::IsRunning(); };
    controls.start = [] { PerfProfiler::Start(); };
    controls.stop = [] { PerfProfiler::Stop(); };
    controls.results = [] { return PerfProfiler::ResultsText(); };
    return controls;
}

namespace {
// Keyed by the pointer, not the text: equal names at different addresses get separate records, and
// a name must outlive the results that print it.
std::map<const char*, PerfRecord> gRecords;
std::vector<PerfEvent> gQueue;
int32_t gQueuedCount = 0;
uint64_t gOverhead = 0;
uint64_t gStart = 0;
bool gRunning = false;
int64_t gFrequency = 0;
double gTotalTime = 0.0;

int64_t CounterNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
constexpr int64_t kCounterFrequency = 1000000000;  // the steady clock counts nanoseconds
}  // namespace

uint64_t PerfProfiler::ReadCycleCounter()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return uint64_t(CounterNow());
#endif
}

void PerfProfiler::Start(bool measureOnly)
{
    gRecords.clear();
    gQueue.clear();
    gQueuedCount = 0;
    gOverhead = 0;
    // A measure-only run clears and times like any other, but IsRunning stays false.
    gRunning = !measureOnly;
    // Read last, so the clearing above is not part of the measured time.
    gStart = ReadCycleCounter();
}

void PerfProfiler::QueueEvent(const char* name, bool start)
{
    gQueue.push_back({name, ReadCycleCounter(), start});
    ++gQueuedCount;
}

void PerfProfiler::FlushRecords()
{
    // The cycles spent replaying events are added to gOverhead, which Stop subtracts from the
    // total.
    const uint64_t began = ReadCycleCounter();
    for (int32_t i = 0; i < gQueuedCount && size_t(i) < gQueue.size(); ++i)
        ProcessRecord(gQueue[size_t(i)]);
    gQueue.clear();
    gQueuedCount = 0;
    gOverhead += ReadCycleCounter() - began;
}

void PerfProfiler::ProcessRecord(const PerfEvent& event)
{
    if (event.start) {
        PerfRecord& record = gRecords[event.name];
        record.name = event.name;
        ++record.calls;
        // Only the outermost start sets the time, so recursion is not counted twice. Starts at 100
        // and 150 with stops at 180 and 300 give 2 calls and 200 cycles.
        if (++record.depth == 1)
            record.startCycles = event.cycles;
        return;
    }
    const auto it = gRecords.find(event.name);
    // A stop whose start was never recorded, such as one queued before Start cleared the records,
    // is ignored.
    if (it == gRecords.end())
        return;
    PerfRecord& record = it->second;
    if (--record.depth == 0) {
        const uint64_t d = event.cycles - record.startCycles;
        record.totalCycles += d;
        if (double(d) > record.longest)
            record.longest = double(d);
    }
}

void PerfProfiler::Stop()
{
    const uint64_t t = ReadCycleCounter();
    FlushRecords();
    gRunning = false;
    // The estimate takes about 10 ms and is kept for later runs; a positive value from
    // SetFrequency avoids it. The fallback of 1 keeps the divisions below from dividing by zero.
    if (gFrequency <= 0) {
        gFrequency = EstimateCpuFrequency();
        if (gFrequency <= 0)
            gFrequency = 1;
    }
    const double frequency = double(gFrequency);
    gTotalTime = double(t - gOverhead - gStart) * 1000.0 / frequency;
    for (auto& [name, record] : gRecords) {
        record.totalTime = double(record.totalCycles) * 1000.0 / frequency;
        // Scaled in place from cycles to milliseconds, so this must happen once per run: 3,000,000
        // cycles at 3,000,000,000 per second become 1.
        record.longest = record.longest * 1000.0 / frequency;
    }
}

bool PerfProfiler::IsRunning() { return gRunning; }

void PerfProfiler::SetFrequency(int64_t cyclesPerSecond) { gFrequency = cyclesPerSecond; }

const std::map<const char*, PerfRecord>& PerfProfiler::Records() { return gRecords; }

double PerfProfiler::TotalTime() { return gTotalTime; }

int64_t PerfProfiler::EstimateCpuFrequency()
{
    // Higher priority makes it less likely that another thread interrupts the short spin. The
    // thread is left at Normal, whatever it had before.
    plat::SetCurrentThreadPriority(plat::ThreadPriority::Highest);
    const int64_t end = CounterNow() + kCounterFrequency / 100;
    const uint64_t c0 = ReadCycleCounter();
    while (CounterNow() < end) {
    }
    const uint64_t cycles = ReadCycleCounter() - c0;
    plat::SetCurrentThreadPriority(plat::ThreadPriority::Normal);
    // The spin lasts a hundredth of a second, so 30,000,000 cycles counted mean 3,000,000,000 per
    // second.
    return int64_t(cycles) * 100;
}

std::string PerfProfiler::ResultsText()
{
    std::string text = FormatText("Total Time: %.2f\n", gTotalTime);
    // Times include nested sections, so the percentages can add up to more than 100. With a total
    // of 200 ms, 50 ms in 4 calls prints as %25.00 with an average of 12.50.
    for (const auto& [name, record] : gRecords)
        text += FormatText("%s (%d calls, %%%.2f time): %.2f (%.2f avg, %.2f longest)\n", record.name,
                           record.calls, record.totalTime / gTotalTime * 100.0, record.totalTime,
                           record.totalTime / record.calls, record.longest);
    return text;
}

// ---- leak tracker ----

bool LeakTracker::sEnabled = false;
bool LeakTracker::sReportAtExit = false;

LeakTracker gLeakTracker;

LeakTracker::LeakTracker() { sEnabled = true; }

LeakTracker::~LeakTracker()
{
    // The report comes before the flag is cleared, because WriteReport returns at once when
    // tracking is disabled.
    if (sReportAtExit)
        WriteReport();
    sEnabled = false;
}

void LeakTracker::Add(const void* address, int32_t size, const char* file, int32_t line)
{
    std::lock_guard lock(mLock);
    // An address added again replaces its old record. A null file name is stored as empty text,
    // since a string cannot be built from null.
    mRecords[address] = {size, file ? file : "", line};
}

void LeakTracker::Remove(const void* address)
{
    std::lock_guard lock(mLock);
    mRecords.erase(address);
}

void LeakTracker::WriteReport(const char* path)
{
    if (!sEnabled)
        return;
    // Held until the end, so other threads' Add and Remove calls wait while the list is written.
    std::lock_guard lock(mLock);
    FILE* file = std::fopen(path, "wt");
    if (!file)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char when[64];
    // asctime_r ends its text with a newline, so a blank line follows the title.
    asctime_r(&local, when);
    const std::string title = FormatText("Memory Leak Report for %s\n", when);
    std::fputs(title.c_str(), file);
    plat::DebugOutput("\n");
    plat::DebugOutput(title);
    int64_t total = 0;
    for (const auto& [address, record] : mRecords) {
        const std::string line = FormatText("%s(%d) : Leak %d byte%s\n", record.file.c_str(), record.line,
                                            record.size, record.size >= 2 ? "s" : "");
        plat::DebugOutput(line);
        std::fputs(line.c_str(), file);
        total += record.size;
    }
    const std::string rule = std::string(59, '-') + "\n";
    std::fputs(rule.c_str(), file);
    plat::DebugOutput(rule);
    // Whole kilobytes are rounded down: 1536 bytes show as 1KB.
    const std::string sum = FormatText("Total Unfreed: %d bytes (%dKB)\n\n", int(total), int(total / 1024));
    plat::DebugOutput(sum);
    std::fputs(sum.c_str(), file);
    std::fclose(file);
}

}  // namespace Vrim
