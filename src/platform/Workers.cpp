#include "platform/Workers.h"

#include <algorithm>
#include <climits>
#include <string>
#include <thread>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

namespace {

void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
              std::atomic<uint32_t>::is_always_lock_free);

namespace {
std::atomic<Workers*> gStarted{nullptr};
} // namespace

Workers& Workers::Get()
{
    static Workers workers;
    gStarted.store(&workers, std::memory_order_release);
    return workers;
}

Workers::Workers()
{
    const int extra = std::clamp(int(std::thread::hardware_concurrency()) - 1, 0, 7);
    // Threads of the platform, so that the crash reporter's start hooks run on them too.
    for (int i = 0; i < extra; ++i)
        mWorkers.push_back(Thread("worker " + std::to_string(i + 1), [this] { Loop(); }));
}

Workers::~Workers()
{
    gStarted.store(nullptr, std::memory_order_release);
    mStop.store(true, std::memory_order_release);
    WakeAll();
    for (Thread& w : mWorkers)
        w.Join();
}

void Workers::Run(int jobs, int threads, const std::function<void(int)>& job)
{
    Finish(Start(jobs, std::min(threads, jobs) - 1, job));
}

uint64_t Workers::Start(int jobs, int threads, const std::function<void(int)>& job)
{
    std::lock_guard running(mRunning);
    FinishLocked(mRun);
    jobs = std::clamp(jobs, 0, 0xFFFF);
    const int helpers = std::clamp(std::min(threads, jobs), 0, int(mWorkers.size()));
    if (helpers == 0) {
        for (int k = 0; k < jobs; ++k)
            job(k);
        return 0;
    }
    mJob = &job;
    mJobs = jobs;
    mDone.store(0, std::memory_order_relaxed);
    mHelpers.store(helpers, std::memory_order_relaxed);
    mClaims.store(0, std::memory_order_relaxed);
    // The ticket: the job count and the next job, taken by adding one.
    mTicket.store(uint64_t(jobs) << 32, std::memory_order_release);
    WakeAll();
    return mRun = ++mRuns;
}

void Workers::Finish(uint64_t run)
{
    std::lock_guard running(mRunning);
    FinishLocked(run);
}

bool Workers::Done(uint64_t run)
{
    std::lock_guard running(mRunning);
    return run != mRun || mDone.load(std::memory_order_acquire) == mJobs;
}

void Workers::ForRows(int32_t rows, int64_t bytes, const std::function<void(int32_t, int32_t)>& body)
{
    if (rows <= 0)
        return;
    // Only workers awake from a run just before take a part: waking sleeping ones costs more
    // than they save. Beyond four threads a copy gains little: the memory's bandwidth is spent.
    Workers* workers = gStarted.load(std::memory_order_acquire);
    int parts = 1;
    if (workers && bytes >= kSplitBytes) {
        const int awake = int(workers->mWorkers.size()) -
                          workers->mSleepers.load(std::memory_order_relaxed);
        parts = std::min({4, 1 + awake, int(rows)});
    }
    if (parts <= 1) {
        body(0, rows);
        return;
    }
    workers->Run(parts, parts, [&](int k) {
        body(int32_t(int64_t(rows) * k / parts), int32_t(int64_t(rows) * (k + 1) / parts));
    });
}

// Workers still awake after a run see the count change without a call. Of those asleep the
// caller wakes one, and it wakes the others: each wake costs its caller dearly.
void Workers::WakeAll()
{
    mGeneration.fetch_add(1, std::memory_order_seq_cst);
    WakeSleepers(1);
}

void Workers::WakeSleepers(int count)
{
    if (mSleepers.load(std::memory_order_seq_cst) > 0)
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&mGeneration), FUTEX_WAKE_PRIVATE, count,
                nullptr, nullptr, 0);
}

void Workers::FinishLocked(uint64_t run)
{
    if (run == 0 || run != mRun)
        return;
    Take();
    for (int done = mDone.load(std::memory_order_acquire); done != mJobs;
         done = mDone.load(std::memory_order_acquire))
        mDone.wait(done, std::memory_order_acquire);
    mRun = 0;
}

void Workers::Take()
{
    for (;;) {
        const uint64_t ticket = mTicket.fetch_add(1, std::memory_order_acq_rel);
        const uint32_t k = uint32_t(ticket), jobs = uint32_t(ticket >> 32) & 0xFFFF;
        if (k >= jobs)
            return;
        // A job of the current run: the run and its job stay until it is done.
        (*mJob)(int(k));
        if (mDone.fetch_add(1, std::memory_order_acq_rel) + 1 == int(jobs))
            mDone.notify_one();
    }
}

void Workers::Loop()
{
    uint32_t seen = 0;
    for (;;) {
        uint32_t now = mGeneration.load(std::memory_order_acquire);
        // A run that follows soon finds the worker awake: waking a sleeping thread costs the
        // caller more than this wait costs the worker.
        const auto until = std::chrono::steady_clock::now() + kAwake;
        for (int i = 1; now == seen; ++i) {
            Pause();
            if (i % 64 == 0 && std::chrono::steady_clock::now() > until)
                break;
            now = mGeneration.load(std::memory_order_acquire);
        }
        while (now == seen) {
            mSleepers.fetch_add(1, std::memory_order_seq_cst);
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(&mGeneration), FUTEX_WAIT_PRIVATE, seen,
                    nullptr, nullptr, 0);
            mSleepers.fetch_sub(1, std::memory_order_seq_cst);
            now = mGeneration.load(std::memory_order_acquire);
            if (now != seen)
                WakeSleepers(INT_MAX);
        }
        seen = now;
        if (mStop.load(std::memory_order_acquire))
            return;
        // The first workers to see the run help, awake ones before those woken.
        if (mClaims.fetch_add(1, std::memory_order_relaxed) < mHelpers.load(std::memory_order_relaxed))
            Take();
    }
}

} // namespace plat
