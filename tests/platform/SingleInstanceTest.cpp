#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include "support/TempFolder.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(mFolder.empty());
    }

    // Waits a little for a notice that another process sends.
    static std::optional<SingleInstance::Notice> AwaitNotice(SingleInstance& first)
    {
        for (int i = 0; i < 200; ++i) {
            if (auto n = first.PollNotice())
                return n;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    TempFolder mTemp{"kelvarra-single"};
    const std::string mFolder = mTemp.Path();
};

}  // namespace

TEST_F(SingleInstanceTest, SecondCopyNotifiesTheFirst)
{
    SingleInstance first("Kelvarra", mFolder);
    ASSERT_EQ(first.Acquire(), SingleInstance::Result::First);
    EXPECT_FALSE(first.PollNotice());

    // The second copy in another process, as it would start.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance second("Kelvarra", mFolder);
        const bool refused = second.Acquire() == SingleInstance::Result::AlreadyRunning;
        const bool sent = second.NotifyFirst(0, 42);
        _exit(refused && sent ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    auto notice = AwaitNotice(first);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->wParam, 0u);
    EXPECT_EQ(notice->lParam, 42);
    EXPECT_FALSE(first.PollNotice());

    // Another product is not held by this lock.
    SingleInstance other("Other Game", mFolder);
    EXPECT_EQ(other.Acquire(), SingleInstance::Result::First);
}

TEST_F(SingleInstanceTest, LockEndsWithTheFirstCopy)
{
    {
        SingleInstance first("Kelvarra", mFolder);
        ASSERT_EQ(first.Acquire(), SingleInstance::Result::First);
        SingleInstance second("Kelvarra", mFolder);
        EXPECT_EQ(second.Acquire(), SingleInstance::Result::AlreadyRunning);
        EXPECT_FALSE(second.IsFirst());
    }
    // A copy that died without cleaning up leaves a socket file; the next first copy replaces it.
    SingleInstance probe("Kelvarra", mFolder);
    std::ofstream(probe.SocketPath()) << "stale";
    ASSERT_EQ(probe.Acquire(), SingleInstance::Result::First);
    SingleInstance later("Kelvarra", mFolder);
    EXPECT_EQ(later.Acquire(), SingleInstance::Result::AlreadyRunning);
    EXPECT_TRUE(later.NotifyFirst(0, 7));
    auto notice = AwaitNotice(probe);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->lParam, 7);

    // With nobody listening the notice is reported as not delivered.
    probe.Release();
    SingleInstance alone("Kelvarra", mFolder);
    EXPECT_FALSE(alone.NotifyFirst());
}

TEST_F(SingleInstanceTest, JunkOnTheSocketIsIgnored)
{
    SingleInstance first("Kelvarra", mFolder);
    ASSERT_EQ(first.Acquire(), SingleInstance::Result::First);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A peer that connects and sends three bytes, then a real notice.
        SingleInstance junk("Kelvarra", mFolder);
        static_cast<void>(junk.Acquire());  // a later copy: refused, it only needs the socket's name
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", junk.SocketPath().c_str());
        const int s = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            (void)!write(s, "abc", 3);
        close(s);
        _exit(junk.NotifyFirst(1, 2) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    auto notice = AwaitNotice(first);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->wParam, 1u);
    EXPECT_EQ(notice->lParam, 2);
}

TEST_F(SingleInstanceTest, UnusableFolderFails)
{
    std::ofstream(mFolder + "/file") << "x";
    SingleInstance s("Kelvarra", mFolder + "/file/sub");
    EXPECT_EQ(s.Acquire(), SingleInstance::Result::Failed);
}
