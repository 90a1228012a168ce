#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/Thread.h"

namespace plat {

// Threads that take the parts of a job beside the calling thread: the row bands of a recorded
// 3D scene, the rows of a large copy. One set for the process, started on first use.
class Workers {
public:
    static Workers& Get();

    // The most threads that Run uses, the caller's included.
    int Threads() const { return int(mWorkers.size()) + 1; }

    // job(k) for k = 0 .. jobs - 1 (at most 65535), taken in turn by the caller and up to
    // threads - 1 workers. It returns once every job is done: a worker that wakes late finds
    // none left, so the caller never waits for a thread that the system holds back before it
    // took a job.
    void Run(int jobs, int threads, const std::function<void(int)>& job);

    // The jobs taken by up to `threads` workers alone, while the caller goes on; job stays
    // until Finish. The run's number, 0 when it had nothing to do. A run started before is
    // finished first.
    uint64_t Start(int jobs, int threads, const std::function<void(int)>& job);
    // Takes what is left of the run's jobs beside the workers and returns once all are done.
    void Finish(uint64_t run);
    // Every job of the run is done.
    bool Done(uint64_t run);

    // body(first, end) over row ranges that together make rows 0 .. rows - 1: split over a few
    // threads when the rows hold at least kSplitBytes and workers are awake from a run just
    // before, else one call on the caller's thread. For work that memory holds back, such as
    // copies.
    static void ForRows(int32_t rows, int64_t bytes, const std::function<void(int32_t, int32_t)>& body);
    static constexpr int64_t kSplitBytes = 512 * 1024;

private:
    Workers();
    ~Workers();
    void WakeAll();
    void WakeSleepers(int count);
    void FinishLocked(uint64_t run);
    void Take();
    void Loop();

    // How long a worker waits awake after a run before it sleeps.
    static constexpr std::chrono::microseconds kAwake{100};

    std::vector<Thread> mWorkers;
    std::mutex mRunning;
    const std::function<void(int)>* mJob = nullptr;
    int mJobs = 0;
    uint64_t mRuns = 0;
    uint64_t mRun = 0; // the run not finished yet, 0 for none
    std::atomic<uint64_t> mTicket{0};
    std::atomic<int> mDone{0};
    std::atomic<uint32_t> mGeneration{0}; // the futex word: one more for each run
    std::atomic<int> mHelpers{0};
    std::atomic<int> mClaims{0}; // the workers that took part in the run so far
    std::atomic<int> mSleepers{0}; // workers in the futex wait or about to be
    std::atomic<bool> mStop{false};
};

} // namespace plat
