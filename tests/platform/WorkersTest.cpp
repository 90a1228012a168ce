// The worker threads that share a job's parts with the caller.
#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Workers.h"

using plat::Workers;

namespace {

// Keeps the workers awake, as a run just before leaves them, so that ForRows splits.
void Wake()
{
    Workers::Get().Run(64, 64, [](int) {});
}

} // namespace

TEST(Workers, RunDoesEveryJobOnce)
{
    Workers& workers = Workers::Get();
    for (int jobs : {0, 1, 2, 7, 8, 9, 64, 1000})
        for (int threads : {1, 2, 8, 100}) {
            SCOPED_TRACE(testing::Message() << jobs << " jobs on " << threads << " threads");
            std::vector<std::atomic<int>> done(static_cast<size_t>(jobs));
            workers.Run(jobs, threads, [&](int k) { done[size_t(k)].fetch_add(1); });
            for (int k = 0; k < jobs; ++k)
                ASSERT_EQ(done[size_t(k)].load(), 1) << "job " << k;
        }
}

TEST(Workers, StartedRunGoesOnBesideTheCallerUntilFinished)
{
    Workers& workers = Workers::Get();
    std::atomic<int> first{0}, second{0};
    const std::function<void(int)> countFirst = [&](int) { first.fetch_add(1); };
    const std::function<void(int)> countSecond = [&](int) { second.fetch_add(1); };
    const uint64_t a = workers.Start(500, 8, countFirst);
    // A run started next finishes the one before it first.
    const uint64_t b = workers.Start(300, 3, countSecond);
    EXPECT_EQ(first.load(), 500);
    EXPECT_TRUE(workers.Done(a));
    workers.Finish(b);
    EXPECT_TRUE(workers.Done(b));
    EXPECT_EQ(second.load(), 300);
    workers.Finish(a); // long finished: nothing to do
    // With no thread to take them, the jobs are done at once.
    std::atomic<int> third{0};
    EXPECT_EQ(workers.Start(5, 0, [&](int) { third.fetch_add(1); }), 0u);
    EXPECT_EQ(third.load(), 5);
}

TEST(Workers, ForRowsCoversEveryRowOnce)
{
    for (int32_t rows : {0, 1, 2, 3, 4, 5, 7, 600})
        for (int64_t bytes : {int64_t(100), Workers::kSplitBytes, int64_t(1) << 30}) {
            SCOPED_TRACE(testing::Message() << rows << " rows of " << bytes << " bytes");
            std::vector<std::atomic<int>> seen(static_cast<size_t>(rows));
            Wake();
            Workers::ForRows(rows, bytes, [&](int32_t first, int32_t end) {
                EXPECT_LE(first, end);
                for (int32_t y = first; y < end; ++y)
                    seen[size_t(y)].fetch_add(1);
            });
            for (int32_t y = 0; y < rows; ++y)
                ASSERT_EQ(seen[size_t(y)].load(), 1) << "row " << y;
        }
}
