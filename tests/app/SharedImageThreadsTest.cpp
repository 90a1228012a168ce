// Shared-image handles copied and released on two threads at once, as the loading thread and the
// main thread do, while the main thread's update sweeps the table.
#include <atomic>
#include <thread>
#include <vector>

#include "TestApp.h"
#include "graphics/Image.h"

using namespace apptest;

namespace {

class SharedImageThreadsTest : public AppTest {};

} // namespace

TEST_F(SharedImageThreadsTest, CountsSurviveReleasesOnTwoThreads)
{
    TestApp& app = MakeApp();
    Vrim::SharedImageHandle held = app.AcquireSharedImage("!shared", "", nullptr);
    ASSERT_NE(held.GetImage(), nullptr);
    Vrim::SharedImageEntry* entry = held.mShared;

    constexpr int kRounds = 4000000;
    std::atomic<bool> go{false};
    // Copies are kept for a while, so that every copy and release reaches the count.
    auto churn = [&] {
        while (!go)
            std::this_thread::yield();
        std::vector<Vrim::SharedImageHandle> copies(16);
        for (int i = 0; i < kRounds; ++i)
            copies[i % copies.size()] = held;
    };
    std::thread loading(churn);
    go = true;
    std::vector<Vrim::SharedImageHandle> copies(16);
    for (int i = 0; i < kRounds; ++i) {
        copies[i % copies.size()] = held;
        copies[(i + 8) % copies.size()].Release();
        if (i % 1000 == 0)
            app.PerformUpdate(); // the sweep must never take an image still held
    }
    loading.join();
    copies.clear();

    EXPECT_EQ(entry->mRefCount.load(), 1);
    app.PerformUpdate();
    ASSERT_EQ(app.mSharedImages.size(), 1u);
    EXPECT_EQ(held.GetImage(), app.mSharedImages.begin()->second.mImage.get());

    held.Release();
    app.PerformUpdate();
    EXPECT_TRUE(app.mSharedImages.empty());
}
