// Files replaced whole through every fault: a failing call, a process killed at a call, a link
// planted at the temporary name, two savers at once; reads that fail told from damage; damaged
// files moved aside; the temporary files of killed saves swept.
#include "platform/SafeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/FileFaults.h"
#include "support/Files.h"
#include "support/TempFolder.h"

using namespace plat;
namespace fs = std::filesystem;
using filefaults::FailAt;
using filefaults::TemporaryFiles;

namespace {

// Gives each test a folder of its own and the path of a file in it. Tests set files up through
// Write and replace them through the code under test.
class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(mFolder.empty());
        mFile = mFolder + "/data.bin";
    }

    // Writes in place, unlike the save under test: an existing file keeps its inode. The stream
    // closes at the end of the statement, so the bytes are there for the next call.
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    TempFolder mTemp{"kelvarra-safefile"};
    const std::string mFolder = mTemp.Path();
    std::string mFile;
};

// 16 and 37 bytes: with different lengths, a cut-off or half-overwritten file equals neither.
const std::string kOld = "the old content\n";
const std::string kNew = "the new content, longer than the old\n";

}  // namespace

TEST_F(SafeFileTest, AFailureAtAnyCallKeepsTheOldFileAndIsReportedWithItsOwnCause)
{
    for (const int injected : {EIO, ENOSPC}) {
        // Each round breaks the call with index at, counted from 0, and the loop ends at the first
        // round in which the save makes no such call. The number of calls is thus found, not
        // assumed.
        int at = 0;
        for (;; ++at) {
            SCOPED_TRACE(testing::Message() << "call " << at << ", " << std::strerror(injected));
            // Back to the old file, since a failure after the rename in an earlier round leaves
            // the new one behind.
            Write(mFile, kOld);
            std::string error;
            int cause = -1;
            bool saved;
            bool hit;
            std::string failedPath;
            {
                // The fault lives only in this block, so the checks below run without it; what it
                // hit has to be asked before it goes.
                FailAt fault(mFolder, at, injected);
                saved = ReplaceFileContents(mFile, kNew, error, &cause);
                hit = fault.Hit();
                failedPath = fault.Path();
            }
            if (!hit) {
                EXPECT_TRUE(saved) << error;
                EXPECT_EQ(ReadFileText(mFile), kNew);
                break;
            }
            EXPECT_FALSE(saved);
            EXPECT_EQ(cause, injected);
            EXPECT_NE(error.find(std::strerror(injected)), std::string::npos) << error;
            // Only a failure in the folder's sync comes after the rename.
            EXPECT_EQ(ReadFileText(mFile), failedPath == mFolder ? kNew : kOld);
            EXPECT_EQ(TemporaryFiles(mFolder), std::vector<std::string>());
        }
        // The break skips the increment, so at equals the number of calls that were made to fail:
        // hits in rounds 0 to 8 and none in round 9 give 9.
        EXPECT_GE(at, 9) << "open, write, sync, check, close, check, rename and the folder's open, sync, close";
    }
}

TEST_F(SafeFileTest, ASaveKilledAtAnyCallLeavesTheOldOrTheNewFileAndNextStartSweepsItsLeftovers)
{
    int at = 0;
    for (;; ++at) {
        SCOPED_TRACE(testing::Message() << "killed at call " << at);
        Write(mFile, kOld);
        // The save runs in a process that is killed at its file call number at; false means that
        // it got to the end.
        const bool killed = filefaults::KilledAt(
            mFolder, at, [] {},
            [&] {
                // Only what the file holds afterwards counts, not what the save said.
                std::string error;
                static_cast<void>(ReplaceFileContents(mFile, kNew, error));
            });
        const std::string now = ReadFileText(mFile);
        EXPECT_TRUE(now == kOld || now == kNew) << now;
        std::string error;
        RemoveStaleTemporaryFiles(mFile, error);
        EXPECT_EQ(error, "");
        EXPECT_EQ(TemporaryFiles(mFolder), std::vector<std::string>());
        if (!killed) {
            EXPECT_EQ(now, kNew);
            break;
        }
    }
    EXPECT_GE(at, 9);
}

TEST_F(SafeFileTest, ALinkAtTheTemporaryNameIsNeverFollowed)
{
    const std::string victim = mFolder + "/victim";
    Write(victim, "keep me");
    Write(mFile, kOld);
    // The fixed name of earlier builds, and the very name a save draws, planted just before it opens.
    fs::create_symlink(victim, mFile + ".tmp");
    int planted = 0;
    {
        // The hook runs before the open itself and returns 0 to let it go ahead, so the link is in
        // place when the save tries the name it drew. Only the first such open gets a link.
        ScopedFileFaultHook plant([&](FileCall call, const std::string& path) {
            if (call == FileCall::Open && path.find(".tmp.") != std::string::npos && planted++ == 0)
                fs::create_symlink(victim, path);
            return 0;
        });
        std::string error;
        EXPECT_TRUE(ReplaceFileContents(mFile, kNew, error)) << error;
    }
    // The count reaches 1 at the open that meets the link and 2 at the open of the next name,
    // which is left free.
    EXPECT_EQ(planted, 2) << "the planted name is passed over for another";
    EXPECT_EQ(ReadFileText(victim), "keep me");
    EXPECT_EQ(ReadFileText(mFile), kNew);
    EXPECT_FALSE(fs::is_symlink(mFile));

    // Links at our names are removed, their targets never touched.
    std::string error;
    RemoveStaleTemporaryFiles(mFile, error);
    EXPECT_EQ(TemporaryFiles(mFolder), std::vector<std::string>());
    EXPECT_EQ(ReadFileText(victim), "keep me");
}

TEST_F(SafeFileTest, TwoSaversAtOnceNeverLeaveAnIncompleteFile)
{
    constexpr int kSaves = 150;
    // 3000 and 5000 bytes of one letter each, so a mixed or cut file matches neither.
    const std::string a(3000, 'a'), b(5000, 'b');
    Write(mFile, a);
    auto saver = [&](const std::string& content) {
        // The savers are processes of their own, where a failed gtest check would not count here;
        // they print the error and hand the result back as a bool.
        return std::make_unique<filefaults::Child>([&] {
            for (int i = 0; i < kSaves; ++i) {
                std::string error;
                if (!ReplaceFileContents(mFile, content, error)) {
                    std::fprintf(stderr, "%s\n", error.c_str());
                    return false;
                }
            }
            return true;
        });
    };
    auto first = saver(a), second = saver(b);
    int snapshots = 0;
    while (first->Runs() || second->Runs()) {
        std::string bytes, error;
        // Missing is not accepted either: the rename swaps the file in one step, so the name is
        // there at each read.
        ASSERT_EQ(ReadFileContents(mFile, 1 << 20, bytes, error), ReadOutcome::Read) << error;
        ASSERT_TRUE(bytes == a || bytes == b) << bytes.size() << " bytes";
        ++snapshots;
    }
    EXPECT_TRUE(first->Succeeded());
    EXPECT_TRUE(second->Succeeded());
    const std::string last = ReadFileText(mFile);
    EXPECT_TRUE(last == a || last == b);
    // Without a single snapshot the loop above would have proved nothing.
    EXPECT_GT(snapshots, 0);
    EXPECT_EQ(TemporaryFiles(mFolder), std::vector<std::string>());
}

TEST_F(SafeFileTest, AReadThatFailsIsNoProofOfDamage)
{
    Write(mFile, kOld);
    std::string bytes, error;
    FileIdentity identity;
    ASSERT_EQ(ReadFileContents(mFile, 100, bytes, error, &identity), ReadOutcome::Read);
    EXPECT_EQ(bytes, kOld);
    struct stat info;
    ASSERT_EQ(::stat(mFile.c_str(), &info), 0);
    EXPECT_EQ(identity, (FileIdentity{info.st_dev, info.st_ino}));

    // One byte past the limit tells a longer file.
    ASSERT_EQ(ReadFileContents(mFile, 4, bytes, error), ReadOutcome::Read);
    // A limit of 4 gives back 5 bytes and no error; the caller sees that 5 is more than 4.
    EXPECT_EQ(bytes, kOld.substr(0, 5));

    int at = 0;
    for (;; ++at) {
        FailAt fault(mFolder, at, EIO);
        const ReadOutcome outcome = ReadFileContents(mFile, 100, bytes, error);
        if (!fault.Hit()) {
            EXPECT_EQ(outcome, ReadOutcome::Read);
            break;
        }
        EXPECT_EQ(outcome, ReadOutcome::Failed) << at;
        // In the first round bytes still holds the five from above, so the failed read has to
        // clear it.
        EXPECT_EQ(bytes, "");
        EXPECT_NE(error.find(std::strerror(EIO)), std::string::npos) << error;
    }
    EXPECT_GE(at, 4) << "open, check, read, close";

    // Missing is only for a name that is not there; a folder, or a path that leads through a file,
    // is a failure.
    EXPECT_EQ(ReadFileContents(mFolder + "/none", 100, bytes, error), ReadOutcome::Missing);
    EXPECT_EQ(ReadFileContents(mFolder, 100, bytes, error), ReadOutcome::Failed) << "a folder";
    EXPECT_EQ(ReadFileContents(mFile + "/below", 100, bytes, error), ReadOutcome::Failed) << "a file as a folder";
}

TEST_F(SafeFileTest, ADamagedFileIsMovedAsideOnlyWhileItIsTheFileRead)
{
    Write(mFile, "damaged one");
    // The plain name is taken, so the file moves to the next one, .damaged.1, and the older copy
    // is not overwritten.
    Write(mFile + ".damaged", "older");
    std::string bytes, error, kept;
    FileIdentity identity;
    ASSERT_EQ(ReadFileContents(mFile, 100, bytes, error, &identity), ReadOutcome::Read);
    ASSERT_TRUE(MoveFileAside(mFile, identity, kept, error)) << error;
    EXPECT_EQ(kept, mFile + ".damaged.1");
    EXPECT_EQ(ReadFileText(kept), "damaged one");
    EXPECT_EQ(ReadFileText(mFile + ".damaged"), "older");
    EXPECT_FALSE(fs::exists(mFile));

    // A good file that replaced the damaged one since it was read stays.
    Write(mFile, "damaged two");
    ASSERT_EQ(ReadFileContents(mFile, 100, bytes, error, &identity), ReadOutcome::Read);
    // The rename brings in another inode, as both files exist at once; writing into mFile directly
    // would keep the inode and look like the file that was read.
    Write(mFile + ".new", "good");
    fs::rename(mFile + ".new", mFile);
    EXPECT_FALSE(MoveFileAside(mFile, identity, kept, error));
    EXPECT_NE(error.find("replaced"), std::string::npos) << error;
    EXPECT_EQ(ReadFileText(mFile), "good");

    // A failed move names its cause.
    ASSERT_EQ(ReadFileContents(mFile, 100, bytes, error, &identity), ReadOutcome::Read);
    {
        // The identity was read afresh above, so the move gets past that comparison and fails at
        // the rename.
        ScopedFileFaultHook fault([](FileCall call, const std::string&) { return call == FileCall::Rename ? EIO : 0; });
        EXPECT_FALSE(MoveFileAside(mFile, identity, kept, error));
    }
    EXPECT_NE(error.find(std::strerror(EIO)), std::string::npos) << error;
    EXPECT_EQ(ReadFileText(mFile), "good");
}

TEST_F(SafeFileTest, OnlyStaleTemporaryFilesOfOurOwnAreSwept)
{
    const std::string own = std::to_string(::getpid());
    // A process that is gone: a child that has been waited for.
    filefaults::Child child([] { return true; });
    // A child that has ended but was not waited for still holds its process number, and its files
    // would look like those of a live save.
    ASSERT_TRUE(child.Succeeded());
    const pid_t gone = child.Pid();
    const std::string digits = "0123456789abcdef";
    // Swept are the fixed name and names with a process number and exactly 16 hex digits, if that
    // process is gone or is this one. Process 1 is running, 0123 has too few digits, and the added
    // x makes 17 characters.
    const struct {
        std::string name;
        bool swept;
    } cases[] = {
        {"data.bin.tmp", true},                                      // the fixed name of earlier builds
        {"data.bin.tmp." + std::to_string(gone) + "." + digits, true},  // a killed save
        {"data.bin.tmp." + own + "." + digits, true},                // this process, no save under way
        {"data.bin.tmp.1." + digits, false},                         // a process that runs
        {"data.bin.tmp." + own + ".0123", false},                    // not a name of ours
        {"data.bin.tmp." + own + "." + digits + "x", false},
        {"data.bin.tmp.x." + digits, false},
        {"data.bin.tmpfile", false},
        {"other.bin.tmp", false},
        {"data.bin.damaged", false},
        {"data.bin", false},
    };
    for (const auto& c : cases)
        Write(mFolder + "/" + c.name, "x");
    // The name fits and its process is gone, but this is a folder: it stays and causes no error.
    fs::create_directory(mFolder + "/data.bin.tmp." + std::to_string(gone) + ".fedcba9876543210");
    std::string error;
    RemoveStaleTemporaryFiles(mFile, error);
    EXPECT_EQ(error, "");
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(mFolder + "/" + c.name), !c.swept) << c.name;
    EXPECT_TRUE(fs::is_directory(mFolder + "/data.bin.tmp." + std::to_string(gone) + ".fedcba9876543210"));

    // What cannot be looked at or removed is said.
    Write(mFolder + "/data.bin.tmp", "x");
    {
        ScopedFileFaultHook fault([](FileCall call, const std::string&) { return call == FileCall::Unlink ? EIO : 0; });
        RemoveStaleTemporaryFiles(mFile, error);
    }
    EXPECT_NE(error.find(std::strerror(EIO)), std::string::npos) << error;
    // Cleared so that the next check can only find what the next call wrote.
    error.clear();
    {
        ScopedFileFaultHook fault([](FileCall call, const std::string&) { return call == FileCall::List ? EACCES : 0; });
        RemoveStaleTemporaryFiles(mFile, error);
    }
    EXPECT_NE(error.find(std::strerror(EACCES)), std::string::npos) << error;
    error.clear();
    RemoveStaleTemporaryFiles(mFolder + "/missing/data.bin", error);
    EXPECT_EQ(error, "") << "no folder, nothing stale";
}
