/*
 * Exercises the process-wide services: thread names and start hooks, debug output, process exit,
 * the per-user folders and basic file system queries. Hooks, the output sink, environment
 * variables and the working folder are shared by the whole process, so the tests that change them
 * put them back. The exits that really end a process run in a child through gtest's EXPECT_EXIT.
 * The path tests share a fixture that supplies a temporary folder and restores the environment.
 */
#include "platform/Debug.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>
#include "support/TempFolder.h"

using namespace plat;
namespace fs = std::filesystem;

TEST(Threads, NameAndStartHooksComeBeforeTheBody)
{
    std::mutex mutex;
    std::vector<std::string> events;
    // Hooks and bodies append from the new thread, hence the lock; the checks read the vector
    // without it, which holds only after a join.
    auto note = [&](std::string e) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(e));
    };
    // Both hooks capture locals by reference, so they have to be removed before the test returns;
    // a later thread would otherwise call into a dead frame.
    const int first = AddThreadStartHook([&] { note("hook1 " + GetCurrentThreadName()); });
    const int second = AddThreadStartHook([&] { note("hook2"); });
    uint32_t bodyThread = 0;
    {
        Thread t("LoadingThreadWithALongName", [&] {
            bodyThread = CurrentThreadId();
            note("body");
        });
        EXPECT_EQ(t.Name(), "LoadingThreadWithALongName");
    }  // joins
    // Linux keeps 15 characters of a thread name, so the system reports LoadingThreadWi while
    // Name() still gives all 26. The hooks run in the order they were added.
    EXPECT_EQ(events, (std::vector<std::string>{"hook1 LoadingThreadWi", "hook2", "body"}));
    EXPECT_NE(bodyThread, 0u);
    EXPECT_NE(bodyThread, CurrentThreadId());

    // With the first hook gone the second still runs, so a removal takes out just the hook whose
    // number it is given.
    RemoveThreadStartHook(first);
    events.clear();
    Thread("Cursor", [&] { note("body"); }, ThreadPriority::Low).Join();
    EXPECT_EQ(events, (std::vector<std::string>{"hook2", "body"}));
    RemoveThreadStartHook(second);

    // Best effort: a request never fails loudly, and lowering is always allowed.
    std::atomic<bool> lowered{false};
    Thread("Low", [&] { lowered = SetCurrentThreadPriority(ThreadPriority::Low); }).Join();
    EXPECT_TRUE(lowered);
}

TEST(Threads, MovedThreadsJoinOnce)
{
    std::atomic<int> runs{0};
    Thread a("a", [&] { ++runs; });
    Thread b = std::move(a);
    EXPECT_FALSE(a.Joinable());
    b = Thread("c", [&] { ++runs; });  // joins the first before taking the second
    b.Join();
    EXPECT_EQ(runs.load(), 2);
}

TEST(DebugOutput, GoesToTheSinkAndCanBeSwitchedOff)
{
    std::string captured;
    SetDebugOutputSink([&](std::string_view t) { captured += t; });
    DebugOutput("Seconds       = ");
    DebugOutputF("%g\r\n", 1.5);
    EXPECT_EQ(captured, "Seconds       = 1.5\r\n");
    SetDebugOutputEnabled(false);
    DebugOutput("hidden");
    EXPECT_FALSE(IsDebugOutputEnabled());
    // Switched on again before the comparison, which shows that the hidden text was dropped and
    // not held back for later.
    SetDebugOutputEnabled(true);
    EXPECT_EQ(captured, "Seconds       = 1.5\r\n");
    // The sink writes to a local string, so an empty one replaces it before that string goes away.
    SetDebugOutputSink({});
}

TEST(ExitProcess, TestsInterceptTheExit)
{
    {
        // While this object lives, ExitProcessNow throws ExitRequested with the code instead of
        // ending the process. Its scope closes before the cases below, which need the real exit.
        ExitInterceptor intercept;
        try {
            ExitProcessNow(3);
            FAIL() << "returned";
        } catch (const ExitRequested& e) {
            EXPECT_EQ(e.code, 3);
        }
    }
    // Without an interceptor the process really ends, with its code.
    EXPECT_EXIT(ExitProcessNow(7), ::testing::ExitedWithCode(7), "");
    // A handler that returns does not keep the process alive.
    EXPECT_EXIT(
        {
            SetExitHandler([](int) {});
            ExitProcessNow(0);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If this fails, gtest skips the test body but still calls TearDown, which then finds
        // mSaved empty and leaves the environment alone.
        ASSERT_FALSE(mFolder.empty());
        for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(v);
            // The value is copied, since setenv may invalidate what getenv returned. An unset
            // variable is kept apart from an empty one so that TearDown can unset it again.
            mSaved.emplace_back(v, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override
    {
        for (auto& [name, value] : mSaved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    TempFolder mTemp{"kelvarra-paths"};
    const std::string mFolder = mTemp.Path();
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

}  // namespace

TEST_F(PathsTest, XdgFoldersAreMadeOnDemand)
{
    setenv("HOME", (mFolder + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (mFolder + "/data/").c_str(), 1);
    setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
    EXPECT_EQ(DataHome(), mFolder + "/data");
    EXPECT_EQ(ConfigHome(), mFolder + "/home/.config");
    EXPECT_TRUE(fs::is_directory(mFolder + "/home/.config"));
    EXPECT_EQ(AppDataFolder("Vrim", "Kelvarra"), mFolder + "/data/Vrim/Kelvarra");
    EXPECT_TRUE(fs::is_directory(mFolder + "/data/Vrim/Kelvarra"));
    // An empty first name adds no level of its own.
    EXPECT_EQ(AppConfigFolder("", "Kelvarra"), mFolder + "/home/.config/Kelvarra");

    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DataHome(), mFolder + "/home/.local/share");

    // A file in the way: the folder cannot be made and the answer says so.
    std::ofstream(mFolder + "/data/blocker") << "x";
    setenv("XDG_DATA_HOME", (mFolder + "/data").c_str(), 1);
    EXPECT_EQ(AppDataFolder("blocker", "Kelvarra"), "");
    EXPECT_FALSE(CreateFolderPath(mFolder + "/data/blocker/x"));
    EXPECT_TRUE(CreateFolderPath(mFolder + "/a/b/c/"));
    EXPECT_FALSE(CreateFolderPath(""));
}

TEST_F(PathsTest, ProgramAndWorkingFolders)
{
    const std::string program = ProgramPath();
    EXPECT_TRUE(fs::exists(program));
    EXPECT_EQ(fs::path(program).filename(), "tests_platform");
    EXPECT_EQ(ProgramFolder(), fs::path(program).parent_path().string());

    // The working folder belongs to the whole process, so it is noted here and put back at the
    // end.
    const std::string before = GetWorkingFolder();
    ASSERT_TRUE(SetWorkingFolder(mFolder));
    // Both sides are resolved, because the system reports the working folder without symbolic
    // links while the temporary path may contain some.
    EXPECT_EQ(fs::canonical(GetWorkingFolder()), fs::canonical(mFolder));
    EXPECT_FALSE(SetWorkingFolder(mFolder + "/missing"));
    ASSERT_TRUE(SetWorkingFolder(before));
}

// What the files layer and the game ask of the file system: a path's kind, size and times, a
// folder's names, one folder made, a file removed (never a folder).
TEST_F(PathsTest, PathInfoFolderListingAndRemoval)
{
    const std::string file = mFolder + "/note.txt";
    std::ofstream(file) << "12345";
    ASSERT_TRUE(MakeFolder(mFolder + "/sub"));
    EXPECT_FALSE(MakeFolder(mFolder + "/sub"));              // there already
    EXPECT_FALSE(MakeFolder(mFolder + "/missing/deeper"));   // no parent
    fs::create_symlink(mFolder + "/gone", mFolder + "/dangling");

    PathInfo info;
    ASSERT_TRUE(GetPathInfo(file, info));
    EXPECT_TRUE(info.isFile);
    EXPECT_FALSE(info.isFolder);
    EXPECT_EQ(info.size, 5u);
    // 100 ns counts from 1601: the file was written after 2020 (13,227,264,000 s from 1601).
    EXPECT_GT(info.lastWriteTime, 132272640000000000u);
    EXPECT_GE(info.lastAccessTime, 132272640000000000u);
    ASSERT_TRUE(GetPathInfo(mFolder + "/sub", info));
    EXPECT_TRUE(info.isFolder);
    // The same info had isFile set by the call for the note, so this call must overwrite it.
    EXPECT_FALSE(info.isFile);
    EXPECT_FALSE(GetPathInfo(mFolder + "/dangling", info));  // the link is followed
    EXPECT_TRUE(PathEntryExists(mFolder + "/dangling"));     // but it is there
    EXPECT_FALSE(PathEntryExists(mFolder + "/gone"));

    std::vector<std::string> names = ListFolder(mFolder);
    // A folder is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dangling", "note.txt", "sub"}));
    EXPECT_TRUE(ListFolder(mFolder + "/missing").empty());

    struct Case {
        std::string path;
        RemoveOutcome outcome;
    };
    // The order of the cases matters: the first removes the file, which makes the same path
    // Missing in the second.
    for (const Case& c : {Case{file, RemoveOutcome::Removed}, Case{file, RemoveOutcome::Missing},
                          Case{mFolder + "/sub", RemoveOutcome::Failed}}) {
        std::string error;
        EXPECT_EQ(RemoveFile(c.path, error), c.outcome) << c.path;
        EXPECT_EQ(error.empty(), c.outcome != RemoveOutcome::Failed) << c.path;
    }
    EXPECT_TRUE(fs::is_directory(mFolder + "/sub"));  // an empty folder is no file either
}
