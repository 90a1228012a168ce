/*
 * Exercises the settings store through real files in a temporary folder: typed values under nested
 * keys, the text format they are saved in, and what stays on disk when a read, a write or a whole
 * process fails. A typical test changes one store, then loads a second one from the same path, so
 * that the check is made on what reached the file and not on memory. The fault tests repeat one
 * save or load and let a different file call fail in each pass, until a pass runs through
 * untouched. The parser and formatter are also tested alone, on text held in memory.
 */
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include "support/Files.h"
#include "support/TempFolder.h"

#include "support/FileFaults.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own and a settings path inside it. The tests make their stores
// themselves, because most need two or more on the same path.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test builds paths on an
        // empty folder name.
        ASSERT_FALSE(mFolder.empty());
        // Nothing here creates "sub". A store's first save has to make the folder, which the tests
        // that put values before calling Write depend on.
        mFile = mFolder + "/sub/settings.cfg";
    }

    // Puts exact bytes in place without going through a store. The stream is a temporary that
    // closes at the end of its statement, so the text is in the file when the method returns. Any
    // earlier content is replaced.
    static void Write(const std::string& path, const std::string& text)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // Has to stay declared before mFolder, which is initialised from it; members are initialised
    // in the order of their declaration.
    TempFolder mTemp{"kelvarra-settings"};
    const std::string mFolder = mTemp.Path();
    std::string mFile;
};

}  // namespace

TEST_F(SettingsStoreTest, TypedValuesSurviveARestart)
{
    // Zero, 0xFF, a quote, a percent sign and a line feed are the bytes a quoted, line-based text
    // format could most easily spoil.
    const uint8_t blob[] = {0, 1, 0xFF, '"', '%', '\n'};
    {
        // No call to Save follows: each put writes the file by itself, and the scope ends this
        // store before the next one loads.
        SettingsStore store(mFile);
        EXPECT_EQ(store.Load(), SettingsStore::LoadResult::Missing);
        EXPECT_TRUE(store.PutNumber("SOFTWARE\\Kelvarra", "MusicVolume", 85));
        EXPECT_TRUE(store.PutNumber("SOFTWARE\\Kelvarra", "PreferredX", -1));
        EXPECT_TRUE(store.PutString("SOFTWARE\\Kelvarra\\Test3D", "RuntimeError", "bad \"thing\" 100% \xE9\x01"));
        EXPECT_TRUE(store.PutBinary("SOFTWARE\\Kelvarra", "Blob", blob, sizeof blob));
        EXPECT_TRUE(store.PutBinary("SOFTWARE\\Kelvarra", "Empty", nullptr, 0));
        // The type number is stored as given, so 11 must come back as 11 along with its two bytes.
        EXPECT_TRUE(store.Put("SOFTWARE\\Kelvarra", "Odd", 11, "ab", 2));
        EXPECT_TRUE(store.PutString("SOFTWARE\\Kelvarra", "", "default value"));
    }
    SettingsStore store(mFile);
    ASSERT_EQ(store.Load(), SettingsStore::LoadResult::Loaded) << store.LastError();
    // Key paths and names are case-blind; either separator works.
    EXPECT_EQ(store.GetNumber("software/KELVARRA", "musicvolume"), 85);
    EXPECT_EQ(store.GetNumber("SOFTWARE\\Kelvarra", "PreferredX"), -1);
    // The trailing backslash on the key path is ignored on lookup.
    EXPECT_EQ(store.GetString("SOFTWARE\\Kelvarra\\Test3D\\", "RuntimeError"), "bad \"thing\" 100% \xE9\x01");
    EXPECT_EQ(store.GetString("SOFTWARE\\Kelvarra", ""), "default value");
    auto b = store.Get("SOFTWARE\\Kelvarra", "Blob");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->type, SETTING_BINARY);
    EXPECT_EQ(b->data, std::vector<uint8_t>(blob, blob + sizeof blob));
    // A value of no bytes is still a value: Get finds it and its data has size 0.
    EXPECT_EQ(store.Get("SOFTWARE\\Kelvarra", "Empty")->data.size(), 0u);
    auto odd = store.Get("SOFTWARE\\Kelvarra", "Odd");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->type, 11u);

    // A value read as the wrong type is not there for that reader.
    EXPECT_FALSE(store.GetNumber("SOFTWARE\\Kelvarra", "Blob"));
    EXPECT_FALSE(store.GetString("SOFTWARE\\Kelvarra", "MusicVolume"));
    // A put replaces the type along with the data, so the number 85 that was here is gone for
    // GetNumber afterwards.
    EXPECT_TRUE(store.PutString("SOFTWARE\\Kelvarra", "MusicVolume", "85"));
    EXPECT_FALSE(store.GetNumber("SOFTWARE\\Kelvarra", "MusicVolume"));
    // The type says number, but a number is read as 32 bits. Eight bytes are refused, not cut down
    // to the first four, which would have given 1.
    const uint8_t eight[8] = {1};
    EXPECT_TRUE(store.Put("SOFTWARE\\Kelvarra", "Wide", SETTING_NUMBER, eight, 8));
    EXPECT_FALSE(store.GetNumber("SOFTWARE\\Kelvarra", "Wide"));
}

TEST_F(SettingsStoreTest, EnumerateAndDelete)
{
    SettingsStore store(mFile);
    store.PutNumber("SOFTWARE\\K", "b", 1);
    store.PutNumber("SOFTWARE\\K", "A", 2);
    store.PutNumber("SOFTWARE\\K\\Test3D", "x", 3);
    store.PutNumber("SOFTWARE\\K\\Test3D\\Deep", "y", 4);
    // '!' is 0x21 and the backslash 0x5C, so in byte order this key sorts between Test3D and
    // Test3D\Deep. Code that walks or deletes a subtree must compare the prefix with its
    // separator, and must not take the subtree for one unbroken run of keys.
    store.PutNumber("SOFTWARE\\K\\Test3D!", "z", 5);
    store.CreateKey("SOFTWARE\\K\\Empty");

    // The names come back sorted, not in the order they were put, and with the case they were
    // written in.
    EXPECT_EQ(store.ValueNames("software\\k"), (std::vector<std::string>{"A", "b"}));
    // Only direct children are listed: Deep belongs to Test3D and does not show up here.
    EXPECT_EQ(store.SubkeyNames("SOFTWARE\\K"), (std::vector<std::string>{"Empty", "Test3D", "Test3D!"}));
    EXPECT_EQ(store.SubkeyNames("SOFTWARE"), (std::vector<std::string>{"K"}));
    // No value was put directly under SOFTWARE; it exists because keys lie below it.
    EXPECT_TRUE(store.KeyExists("SOFTWARE"));
    EXPECT_TRUE(store.KeyExists("SOFTWARE\\K\\Empty"));
    EXPECT_FALSE(store.KeyExists("SOFTWARE\\K\\Test"));

    // "B" removes the value stored as "b". The next call returns false because nothing of that
    // name is left.
    EXPECT_TRUE(store.DeleteValue("SOFTWARE\\K", "B"));
    EXPECT_FALSE(store.DeleteValue("SOFTWARE\\K", "b"));
    EXPECT_FALSE(store.DeleteValue("SOFTWARE\\Nothing", "b"));
    EXPECT_TRUE(store.DeleteKey("software\\k\\test3d"));
    EXPECT_FALSE(store.KeyExists("SOFTWARE\\K\\Test3D\\Deep"));
    EXPECT_TRUE(store.KeyExists("SOFTWARE\\K\\Test3D!"));  // a sibling with a longer name stays

    // The deletions must have reached the file by themselves too, as no Save was called.
    SettingsStore again(mFile);
    ASSERT_EQ(again.Load(), SettingsStore::LoadResult::Loaded);
    EXPECT_EQ(again.ValueNames("SOFTWARE\\K"), (std::vector<std::string>{"A"}));
    EXPECT_EQ(again.SubkeyNames("SOFTWARE\\K"), (std::vector<std::string>{"Empty", "Test3D!"}));
}

TEST_F(SettingsStoreTest, DamagedFileIsReportedAndKeptAside)
{
    // The cut leaves "8", which would still read as a number. Only the missing line end and the
    // missing "end" line show that the text is incomplete, and so the value must not be taken
    // over.
    const std::string damaged = "kelvarra-settings 1\nkey \"SOFTWARE\\K\"\nnum \"MusicVolume\" 8";  // cut short
    Write(mFile, damaged);
    SettingsStore store(mFile);
    EXPECT_EQ(store.Load(), SettingsStore::LoadResult::Damaged);
    EXPECT_NE(store.LastError().find("damaged"), std::string::npos) << store.LastError();
    EXPECT_FALSE(store.GetNumber("SOFTWARE\\K", "MusicVolume"));
    ASSERT_EQ(store.DamagedCopy(), mFile + ".damaged");
    EXPECT_EQ(ReadFileText(store.DamagedCopy()), damaged);

    // The store starts empty and saves over nothing of value; a second damage keeps both copies.
    EXPECT_TRUE(store.PutNumber("SOFTWARE\\K", "MusicVolume", 50));
    // Replaces the file that the put just saved, so the second store meets fresh damage while the
    // first .damaged copy still exists. The new copy then needs another name, .damaged.1.
    Write(mFile, "garbage\n");
    SettingsStore second(mFile);
    EXPECT_EQ(second.Load(), SettingsStore::LoadResult::Damaged);
    EXPECT_EQ(second.DamagedCopy(), mFile + ".damaged.1");
    EXPECT_EQ(ReadFileText(mFile + ".damaged"), damaged);
    EXPECT_EQ(ReadFileText(mFile + ".damaged.1"), "garbage\n");
}

TEST_F(SettingsStoreTest, InterruptedWriteLeavesThePreviousFile)
{
    SettingsStore store(mFile);
    ASSERT_TRUE(store.PutNumber("SOFTWARE\\K", "InProgress", 1));
    const std::string before = ReadFileText(mFile);

    store.InjectFault(SettingsStore::Fault::CrashDuringWrite);
    EXPECT_FALSE(store.PutNumber("SOFTWARE\\K", "InProgress", 0));
    EXPECT_EQ(ReadFileText(mFile), before);
    EXPECT_EQ(filefaults::TemporaryFiles(mFolder + "/sub").size(), 1u);  // left, as after a crash

    // Load does the sweeping, so the leftover has to be counted before this store loads.
    SettingsStore next(mFile);
    ASSERT_EQ(next.Load(), SettingsStore::LoadResult::Loaded);
    EXPECT_TRUE(filefaults::TemporaryFiles(mFolder + "/sub").empty()) << "swept at the start";
    EXPECT_EQ(next.GetNumber("SOFTWARE\\K", "InProgress"), 1);
    EXPECT_TRUE(next.PutNumber("SOFTWARE\\K", "InProgress", 0));
}

TEST_F(SettingsStoreTest, FailedWritesAreReported)
{
    SettingsStore store(mFile);
    ASSERT_TRUE(store.PutNumber("SOFTWARE\\K", "A", 1));
    const std::string before = ReadFileText(mFile);
    // Unlike the simulated crash, these failures return control to the store, which must then
    // remove its own temporary file.
    for (auto fault : {SettingsStore::Fault::WriteFails, SettingsStore::Fault::RenameFails}) {
        // An injected fault is used up by one write: it is set anew in each pass, and the Save
        // after the loop succeeds without clearing it.
        store.InjectFault(fault);
        EXPECT_FALSE(store.PutNumber("SOFTWARE\\K", "A", 2));
        EXPECT_FALSE(store.LastError().empty());
        EXPECT_EQ(ReadFileText(mFile), before);
        EXPECT_TRUE(filefaults::TemporaryFiles(mFolder + "/sub").empty());
    }
    // The value stays in memory and reaches the file with the next good write.
    EXPECT_EQ(store.GetNumber("SOFTWARE\\K", "A"), 2);
    EXPECT_TRUE(store.Save());

    // A folder that cannot exist, because a file stands in its place.
    Write(mFolder + "/blocker", "x");
    SettingsStore blocked(mFolder + "/blocker/settings.cfg");
    EXPECT_FALSE(blocked.PutNumber("K", "A", 1));
    EXPECT_FALSE(blocked.LastError().empty());

    // Without autoSave nothing is written until Save.
    SettingsStore manual(mFolder + "/manual.cfg", false);
    EXPECT_TRUE(manual.PutNumber("K", "A", 1));
    EXPECT_FALSE(fs::exists(mFolder + "/manual.cfg"));
    EXPECT_TRUE(manual.Save());
    EXPECT_TRUE(fs::exists(mFolder + "/manual.cfg"));
}

TEST(SettingsText, MalformedFilesAreRejected)
{
    const std::string head = "kelvarra-settings 1\nkey \"K\"\n";
    const char* bad[] = {
        "",
        "kelvarra-settings 2\nend\n",
        "kelvarra-settings 1\nnum \"A\" 1\nend\n",  // a value outside a key
        "kelvarra-settings 1\nend",                 // the last line unterminated
        "kelvarra-settings 1\nend\nkey \"K\"\n",    // text after the end
        "kelvarra-settings 1\nkey \"K\\\\L\"\nend\n",
        "kelvarra-settings 1\nkey \"K/L\"\nend\n",
    };
    // Data and error are new in each pass, so a message left by one text cannot pass for the
    // report on the next.
    for (const char* text : bad) {
        SettingsData data;
        std::string error;
        EXPECT_FALSE(ParseSettingsText(text, data, error)) << text;
        EXPECT_FALSE(error.empty());
    }
    // Each line breaks one rule. 2147483648 is one above the largest int32_t; "%4" is an escape
    // cut short; "abc" has an odd number of hex digits; and the doubled space before "x" shows
    // that separators are exact.
    const char* badValues[] = {
        "num \"A\" 2147483648\n", "num \"A\" +1\n",      "num \"A\" 1x\n",     "num \"A\"\n",
        "str \"A\" \"x\n",        "str \"A\" \"%4\"\n",  "str \"A\" \"%zz\"\n", "str \"A\" \"\t\"\n",
        "raw 3 \"A\" abc\n",      "raw 3 \"A\" \n",      "raw x \"A\" 00\n",    "raw 3 \"A\" 0g\n",
        "str \"A\"  \"x\"\n",     "bogus \"A\" 1\n",
    };
    for (const char* line : badValues) {
        SettingsData data;
        std::string error;
        // The head and the "end" line around it are valid, so the line under test is the only
        // reason to refuse the text.
        EXPECT_FALSE(ParseSettingsText(head + line + "end\n", data, error)) << line;
    }
    SettingsData data;
    std::string error;
    // The accepted edge cases together: a comment, a blank line with a carriage return, the
    // smallest int32_t, "-" for data of no bytes, and a carriage return after "end".
    EXPECT_TRUE(ParseSettingsText(head + "# comment\n\r\nnum \"A\" -2147483648\nraw 3 \"B\" -\nend\r\n", data, error))
        << error;
    // Numbers are held lowest byte first: -2147483648 is 0x80000000, hence 0, 0, 0, 0x80.
    EXPECT_EQ(data.keys["K"]["A"].data, (std::vector<uint8_t>{0, 0, 0, 0x80}));
}

namespace {

constexpr const char* kKey = "SOFTWARE\\K";
constexpr auto kLoaded = SettingsStore::LoadResult::Loaded;

// Adds a known starting file, A = 1 and Name = "Ann", and a way to read it back. A is the value
// the tests change; Name is left alone, so losing it shows that a save dropped data it should have
// carried along.
class SettingsFaultTest : public SettingsStoreTest {
protected:
    std::string Sub() const { return mFolder + "/sub"; }
    // A settings file that holds A = 1, written by a store of its own.
    void WriteOld()
    {
        // Clears temporary and damaged files of the previous pass as well, so that every pass
        // starts from the same folder and makes the same file calls.
        fs::remove_all(Sub());
        SettingsStore old(mFile);
        ASSERT_TRUE(old.PutNumber(kKey, "A", 1));
        ASSERT_TRUE(old.PutString(kKey, "Name", "Ann"));
    }
    // Reads A from disk through a new store. Its Load also sweeps temporary files, so a check for
    // leftovers made after this call sees the folder as swept. The checks inside are EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    std::optional<int32_t> FreshA()
    {
        SettingsStore fresh(mFile);
        EXPECT_EQ(fresh.Load(), kLoaded) << fresh.LastError();
        EXPECT_EQ(fresh.GetString(kKey, "Name"), "Ann");
        return fresh.GetNumber(kKey, "A");
    }
};

}  // namespace

TEST_F(SettingsFaultTest, AFaultAtAnyCallOfASaveKeepsTheOldOrTheNewFileAndIsReported)
{
    for (const int injected : {EIO, ENOSPC}) {
        int at = 0;
        // "at" is the number of the call to fail, counted from 0. It grows until a save finishes
        // before reaching that call, so the loop needs no fixed count of the calls a save makes.
        for (;; ++at) {
            SCOPED_TRACE(testing::Message() << "call " << at << ", " << std::strerror(injected));
            WriteOld();
            SettingsStore store(mFile);
            ASSERT_EQ(store.Load(), kLoaded);
            bool saved, hit;
            std::string failedPath;
            {
                // Set only after the store has loaded, so the save's calls alone are counted. The
                // results are copied out before the scope ends, and FreshA then reads without the
                // fault.
                filefaults::FailAt fault(Sub(), at, injected);
                saved = store.PutNumber(kKey, "A", 2);
                hit = fault.Hit();
                failedPath = fault.Path();
            }
            if (!hit) {
                EXPECT_TRUE(saved) << store.LastError();
                EXPECT_EQ(FreshA(), 2);
                break;
            }
            // The save counts as failed even where the new file is already in place, because it
            // may not last.
            EXPECT_FALSE(saved);
            EXPECT_NE(store.LastError().find(std::strerror(injected)), std::string::npos) << store.LastError();
            EXPECT_EQ(store.LastReason(), std::strerror(injected));
            // Past the rename only the folder's sync can fail: the new file stands, unsure to last.
            EXPECT_EQ(FreshA(), failedPath == Sub() ? 2 : 1);
            EXPECT_TRUE(filefaults::DamagedFiles(Sub()).empty());
            EXPECT_TRUE(filefaults::TemporaryFiles(Sub()).empty());
        }
        // Here "at" is the number of calls an undisturbed save made. Without this limit the test
        // would pass if the hook saw no calls at all and the first pass ended the loop.
        EXPECT_GE(at, 10);
    }
}

TEST_F(SettingsFaultTest, ASaveKilledAtAnyCallLeavesTheOldOrTheNewSettings)
{
    int at = 0;
    for (;; ++at) {
        SCOPED_TRACE(testing::Message() << "killed at call " << at);
        WriteOld();
        // Declared outside both callables because the first creates the store and the second saves
        // with it.
        std::unique_ptr<SettingsStore> store;
        const bool killed = filefaults::KilledAt(
            Sub(), at,
            [&] {
                store = std::make_unique<SettingsStore>(mFile);
                store->Load();
            },
            [&] { store->PutNumber(kKey, "A", 2); });
        // Has to come before the check for temporary files: a killed save cannot tidy up, and it
        // is the Load in here that sweeps.
        const std::optional<int32_t> a = FreshA();
        // An empty optional equals neither number, so a lost value fails here as well.
        EXPECT_TRUE(a == 1 || a == 2);
        EXPECT_TRUE(filefaults::TemporaryFiles(Sub()).empty()) << "swept by the fresh start";
        EXPECT_TRUE(filefaults::DamagedFiles(Sub()).empty());
        if (!killed) {
            EXPECT_EQ(a, 2);
            break;
        }
    }
    EXPECT_GE(at, 10);
}

TEST_F(SettingsFaultTest, AReadErrorAtAnyCallOfTheStartKeepsTheFileAndLoadsNothingFromIt)
{
    WriteOld();
    const std::string good = ReadFileText(mFile);
    int at = 0;
    for (;; ++at) {
        SCOPED_TRACE(testing::Message() << "call " << at);
        // The end of the previous pass may have saved B into the file, so the original bytes are
        // put back.
        Write(mFile, good);
        Write(mFile + ".tmp", "left by an earlier build");  // so the sweep makes its calls too
        SettingsStore store(mFile);
        SettingsStore::LoadResult result;
        bool hit;
        {
            filefaults::FailAt fault(Sub(), at, EIO);
            result = store.Load();
            hit = fault.Hit();
        }
        if (!hit) {
            EXPECT_EQ(result, kLoaded);
            break;
        }
        EXPECT_NE(store.LastError().find(std::strerror(EIO)), std::string::npos) << store.LastError();
        EXPECT_EQ(ReadFileText(mFile), good);
        EXPECT_TRUE(filefaults::DamagedFiles(Sub()).empty());
        // A fault during the sweep is reported through LastError but does not stop the settings
        // from loading. The checks below are for a fault on the settings file itself.
        if (result == kLoaded) {
            EXPECT_EQ(store.GetNumber(kKey, "A"), 1) << "only the sweep failed";
            continue;
        }
        EXPECT_EQ(result, SettingsStore::LoadResult::Unreadable);
        EXPECT_FALSE(store.GetNumber(kKey, "A"));
        // The next save looks again: the file, readable now, is kept under this run's change.
        ASSERT_TRUE(store.PutNumber(kKey, "B", 2)) << store.LastError();
        SettingsStore fresh(mFile);
        ASSERT_EQ(fresh.Load(), kLoaded);
        EXPECT_EQ(fresh.GetNumber(kKey, "A"), 1);
        EXPECT_EQ(fresh.GetNumber(kKey, "B"), 2);
    }
    EXPECT_GE(at, 6) << "the sweep's listing, check and removal; the file's open, check, read and close";
}

TEST_F(SettingsFaultTest, AFileThatCannotBeReadIsNeverWrittenOver)
{
    WriteOld();
    const std::string good = ReadFileText(mFile);
    SettingsStore store(mFile);
    {
        // Lasts for both the load and the put. The store cannot tell what the file holds, so the
        // put must fail instead of replacing it.
        filefaults::FailAll fault(mFile, EIO);
        EXPECT_EQ(store.Load(), SettingsStore::LoadResult::Unreadable);
        EXPECT_FALSE(store.PutNumber(kKey, "A", 5));
        EXPECT_NE(store.LastError().find("kept"), std::string::npos) << store.LastError();
        EXPECT_FALSE(store.LastReason().empty());
    }
    EXPECT_EQ(ReadFileText(mFile), good);

    // Damaged by the time of the next save: moved aside, then the store's values are written.
    const std::string damaged = "kelvarra-settings 2\nend\ncheck 00000000\n";
    Write(mFile, damaged);
    EXPECT_TRUE(store.PutNumber(kKey, "A", 5)) << store.LastError();
    EXPECT_EQ(ReadFileText(mFile + ".damaged"), damaged);
    // FreshA would not do here, since it expects Name. That value went aside with the replaced
    // file, and this store never managed to load it.
    SettingsStore fresh(mFile);
    ASSERT_EQ(fresh.Load(), kLoaded);
    EXPECT_EQ(fresh.GetNumber(kKey, "A"), 5);
}

TEST_F(SettingsFaultTest, TwoProcessesSavingAtOnceNeverLeaveAnEmptyOrBrokenFile)
{
    WriteOld();
    constexpr int kSaves = 150;
    auto saver = [&](int id) {
        // The id is captured by copy because the parameter is gone once saver returns, while the
        // child may still be using it.
        return std::make_unique<filefaults::Child>([&, id] {
            SettingsStore store(mFile);
            if (store.Load() != kLoaded)
                return false;
            for (int i = 0; i < kSaves; ++i) {
                // The two ids give separate ranges, 1000 to 1149 and 2000 to 2149, so the last
                // value tells which process wrote it.
                if (!store.PutNumber(kKey, "A", id * 1000 + i)) {
                    std::fprintf(stderr, "%s\n", store.LastError().c_str());
                    return false;
                }
            }
            return true;
        });
    };
    auto first = saver(1), second = saver(2);
    // Reads the raw bytes while the children save. Using the parser directly, and not a third
    // store, keeps Load's sweeping and moving aside out of the loop. Every read must find a
    // complete file, whichever save came last.
    while (first->Runs() || second->Runs()) {
        std::string bytes, error;
        ASSERT_EQ(ReadFileContents(mFile, 1 << 20, bytes, error), ReadOutcome::Read) << error;
        SettingsData data;
        ASSERT_TRUE(ParseSettingsText(bytes, data, error)) << error << "\n" << bytes;
        // Three bytes for "Ann": each save must carry the value it did not change.
        ASSERT_EQ(data.keys[kKey]["Name"].data.size(), 3u);
    }
    EXPECT_TRUE(first->Succeeded());
    EXPECT_TRUE(second->Succeeded());
    const std::optional<int32_t> last = FreshA();
    // The last save of either process may win, so A is 1149 or 2149.
    EXPECT_TRUE(last == 1000 + kSaves - 1 || last == 2000 + kSaves - 1);
    EXPECT_TRUE(filefaults::TemporaryFiles(Sub()).empty());
    EXPECT_TRUE(filefaults::DamagedFiles(Sub()).empty());
}

TEST_F(SettingsFaultTest, ALinkAtTheTemporaryNameIsNeverFollowed)
{
    WriteOld();
    const std::string victim = mFolder + "/victim";
    Write(victim, "keep me");
    fs::create_symlink(victim, mFile + ".tmp");
    SettingsStore store(mFile);
    ASSERT_EQ(store.Load(), kLoaded);
    // fs::exists follows links and the victim is there, so false means that the link itself was
    // removed.
    EXPECT_FALSE(fs::exists(mFile + ".tmp")) << "the fixed name of earlier builds is swept at the start";
    // Planted again after the load, so that the save meets it without a sweep in between.
    fs::create_symlink(victim, mFile + ".tmp");
    {
        bool planted = false;
        // Puts a link at the very name the store is about to open, just before the open happens.
        // It does so once only, so the store can still succeed with another attempt, and returns 0
        // to let the call go ahead.
        ScopedFileFaultHook plant([&](FileCall call, const std::string& path) {
            if (call == FileCall::Open && path.find(".tmp.") != std::string::npos && !planted) {
                planted = true;
                fs::create_symlink(victim, path);
            }
            return 0;
        });
        EXPECT_TRUE(store.PutNumber(kKey, "A", 2)) << store.LastError();
    }
    EXPECT_EQ(ReadFileText(victim), "keep me");
    EXPECT_EQ(FreshA(), 2);
    // Checked again because FreshA's Load sweeps the folder, and removing a link must not touch
    // the file it points to.
    EXPECT_EQ(ReadFileText(victim), "keep me");
}

TEST(SettingsText, EverySingleBitFlipIsRefused)
{
    SettingsData data;
    // 85 as four bytes, lowest first, the form in which the parser returns it; the comparison with
    // "read" below relies on that.
    data.keys["SOFTWARE\\K"]["MusicVolume"] = SettingValue{SETTING_NUMBER, {85, 0, 0, 0}};
    data.keys["SOFTWARE\\K"]["Name"] = SettingValue{SETTING_STRING, {'A', 'n', 'n'}};
    data.keys["SOFTWARE\\K\\Test3D"]["Blob"] = SettingValue{SETTING_BINARY, {1, 2, 0xFF}};
    const std::string text = FormatSettingsText(data);
    SettingsData read;
    std::string error;
    ASSERT_TRUE(ParseSettingsText(text, read, error)) << error;
    EXPECT_EQ(read, data);
    for (size_t i = 0; i < text.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string flipped = text;
            // Many flips leave well-formed text: bit 5 turns the 'A' of "Ann" (0x41) into 'a'
            // (0x61), which only the check can catch. The version digit cannot slip back to the
            // format without a check, since '2' (0x32) and '1' (0x31) differ in two bits.
            flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
            EXPECT_FALSE(ParseSettingsText(flipped, read, error)) << "byte " << i << " bit " << bit;
        }
    }
}

TEST_F(SettingsStoreTest, AFileWrittenBeforeTheCheckStillLoads)
{
    // Version 1 ends with "end" and has no check line after it, and must still be accepted as
    // whole.
    const std::string first = "kelvarra-settings 1\nkey \"SOFTWARE\\K\"\nnum \"MusicVolume\" 85\n"
                              "str \"Name\" \"Ann\"\nend\n";
    Write(mFile, first);
    SettingsStore store(mFile);
    ASSERT_EQ(store.Load(), SettingsStore::LoadResult::Loaded) << store.LastError();
    EXPECT_EQ(store.GetNumber("SOFTWARE\\K", "MusicVolume"), 85);
    ASSERT_TRUE(store.PutNumber("SOFTWARE\\K", "SfxVolume", 30));
    // rfind with position 0 can match only at the start of the text, so this tests the first line.
    // The put has rewritten the whole file in version 2, including the Name it loaded from version
    // 1.
    EXPECT_EQ(ReadFileText(mFile).rfind("kelvarra-settings 2\n", 0), 0u) << "written with the check from then on";
    SettingsStore again(mFile);
    ASSERT_EQ(again.Load(), SettingsStore::LoadResult::Loaded) << again.LastError();
    EXPECT_EQ(again.GetString("SOFTWARE\\K", "Name"), "Ann");
    EXPECT_EQ(again.GetNumber("SOFTWARE\\K", "SfxVolume"), 30);
}
