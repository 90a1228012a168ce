#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "support/TempFolder.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolder = MakeTempFolder("kelvarra-settings");
        ASSERT_FALSE(mFolder.empty());
        mFile = mFolder + "/sub/settings.cfg";
    }
    void TearDown() override { fs::remove_all(mFolder); }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Write(const std::string& path, const std::string& text)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string mFolder, mFile;
};

}  // namespace

TEST_F(SettingsStoreTest, TypedValuesSurviveARestart)
{
    const uint8_t blob[] = {0, 1, 0xFF, '"', '%', '\n'};
    {
        SettingsStore store(mFile);
        EXPECT_EQ(store.Load(), SettingsStore::LoadResult::Missing);
        EXPECT_TRUE(store.PutNumber("SOFTWARE\\Kelvarra", "MusicVolume", 85));
        EXPECT_TRUE(store.PutNumber("SOFTWARE\\Kelvarra", "PreferredX", -1));
        EXPECT_TRUE(store.PutString("SOFTWARE\\Kelvarra\\Test3D", "RuntimeError", "bad \"thing\" 100% \xE9\x01"));
        EXPECT_TRUE(store.PutBinary("SOFTWARE\\Kelvarra", "Blob", blob, sizeof blob));
        EXPECT_TRUE(store.PutBinary("SOFTWARE\\Kelvarra", "Empty", nullptr, 0));
        EXPECT_TRUE(store.Put("SOFTWARE\\Kelvarra", "Odd", 11, "ab", 2));
        EXPECT_TRUE(store.PutString("SOFTWARE\\Kelvarra", "", "default value"));
    }
    SettingsStore store(mFile);
    ASSERT_EQ(store.Load(), SettingsStore::LoadResult::Loaded) << store.LastError();
    // Key paths and names are case-blind; either separator works.
    EXPECT_EQ(store.GetNumber("software/KELVARRA", "musicvolume"), 85);
    EXPECT_EQ(store.GetNumber("SOFTWARE\\Kelvarra", "PreferredX"), -1);
    EXPECT_EQ(store.GetString("SOFTWARE\\Kelvarra\\Test3D\\", "RuntimeError"), "bad \"thing\" 100% \xE9\x01");
    EXPECT_EQ(store.GetString("SOFTWARE\\Kelvarra", ""), "default value");
    auto b = store.Get("SOFTWARE\\Kelvarra", "Blob");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->type, SETTING_BINARY);
    EXPECT_EQ(b->data, std::vector<uint8_t>(blob, blob + sizeof blob));
    EXPECT_EQ(store.Get("SOFTWARE\\Kelvarra", "Empty")->data.size(), 0u);
    auto odd = store.Get("SOFTWARE\\Kelvarra", "Odd");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->type, 11u);

    // A value read as the wrong type is not there for that reader.
    EXPECT_FALSE(store.GetNumber("SOFTWARE\\Kelvarra", "Blob"));
    EXPECT_FALSE(store.GetString("SOFTWARE\\Kelvarra", "MusicVolume"));
    EXPECT_TRUE(store.PutString("SOFTWARE\\Kelvarra", "MusicVolume", "85"));
    EXPECT_FALSE(store.GetNumber("SOFTWARE\\Kelvarra", "MusicVolume"));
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
    store.PutNumber("SOFTWARE\\K\\Test3D!", "z", 5);
    store.CreateKey("SOFTWARE\\K\\Empty");

    EXPECT_EQ(store.ValueNames("software\\k"), (std::vector<std::string>{"A", "b"}));
    EXPECT_EQ(store.SubkeyNames("SOFTWARE\\K"), (std::vector<std::string>{"Empty", "Test3D", "Test3D!"}));
    EXPECT_EQ(store.SubkeyNames("SOFTWARE"), (std::vector<std::string>{"K"}));
    EXPECT_TRUE(store.KeyExists("SOFTWARE"));
    EXPECT_TRUE(store.KeyExists("SOFTWARE\\K\\Empty"));
    EXPECT_FALSE(store.KeyExists("SOFTWARE\\K\\Test"));

    EXPECT_TRUE(store.DeleteValue("SOFTWARE\\K", "B"));
    EXPECT_FALSE(store.DeleteValue("SOFTWARE\\K", "b"));
    EXPECT_FALSE(store.DeleteValue("SOFTWARE\\Nothing", "b"));
    EXPECT_TRUE(store.DeleteKey("software\\k\\test3d"));
    EXPECT_FALSE(store.KeyExists("SOFTWARE\\K\\Test3D\\Deep"));
    EXPECT_TRUE(store.KeyExists("SOFTWARE\\K\\Test3D!"));  // a sibling with a longer name stays

    SettingsStore again(mFile);
    ASSERT_EQ(again.Load(), SettingsStore::LoadResult::Loaded);
    EXPECT_EQ(again.ValueNames("SOFTWARE\\K"), (std::vector<std::string>{"A"}));
    EXPECT_EQ(again.SubkeyNames("SOFTWARE\\K"), (std::vector<std::string>{"Empty", "Test3D!"}));
}

TEST_F(SettingsStoreTest, DamagedFileIsReportedAndKeptAside)
{
    const std::string damaged = "kelvarra-settings 1\nkey \"SOFTWARE\\K\"\nnum \"MusicVolume\" 8";  // cut short
    Write(mFile, damaged);
    SettingsStore store(mFile);
    EXPECT_EQ(store.Load(), SettingsStore::LoadResult::Damaged);
    EXPECT_NE(store.LastError().find("damaged"), std::string::npos) << store.LastError();
    EXPECT_FALSE(store.GetNumber("SOFTWARE\\K", "MusicVolume"));
    ASSERT_EQ(store.DamagedCopy(), mFile + ".damaged");
    EXPECT_EQ(Read(store.DamagedCopy()), damaged);

    // The store starts empty and saves over nothing of value; a second damage keeps both copies.
    EXPECT_TRUE(store.PutNumber("SOFTWARE\\K", "MusicVolume", 50));
    Write(mFile, "garbage\n");
    SettingsStore second(mFile);
    EXPECT_EQ(second.Load(), SettingsStore::LoadResult::Damaged);
    EXPECT_EQ(second.DamagedCopy(), mFile + ".damaged.1");
    EXPECT_EQ(Read(mFile + ".damaged"), damaged);
    EXPECT_EQ(Read(mFile + ".damaged.1"), "garbage\n");
}

TEST_F(SettingsStoreTest, InterruptedWriteLeavesThePreviousFile)
{
    SettingsStore store(mFile);
    ASSERT_TRUE(store.PutNumber("SOFTWARE\\K", "InProgress", 1));
    const std::string before = Read(mFile);

    store.InjectFault(SettingsStore::Fault::CrashDuringWrite);
    EXPECT_FALSE(store.PutNumber("SOFTWARE\\K", "InProgress", 0));
    EXPECT_EQ(Read(mFile), before);
    EXPECT_TRUE(fs::exists(mFile + ".tmp"));  // the half-written file is left, as after a crash

    SettingsStore next(mFile);
    ASSERT_EQ(next.Load(), SettingsStore::LoadResult::Loaded);
    EXPECT_EQ(next.GetNumber("SOFTWARE\\K", "InProgress"), 1);
    EXPECT_TRUE(next.PutNumber("SOFTWARE\\K", "InProgress", 0));
    EXPECT_FALSE(fs::exists(mFile + ".tmp"));
}

TEST_F(SettingsStoreTest, FailedWritesAreReported)
{
    SettingsStore store(mFile);
    ASSERT_TRUE(store.PutNumber("SOFTWARE\\K", "A", 1));
    const std::string before = Read(mFile);
    for (auto fault : {SettingsStore::Fault::WriteFails, SettingsStore::Fault::RenameFails}) {
        store.InjectFault(fault);
        EXPECT_FALSE(store.PutNumber("SOFTWARE\\K", "A", 2));
        EXPECT_FALSE(store.LastError().empty());
        EXPECT_EQ(Read(mFile), before);
        EXPECT_FALSE(fs::exists(mFile + ".tmp"));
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
    for (const char* text : bad) {
        SettingsData data;
        std::string error;
        EXPECT_FALSE(ParseSettingsText(text, data, error)) << text;
        EXPECT_FALSE(error.empty());
    }
    const char* badValues[] = {
        "num \"A\" 2147483648\n", "num \"A\" +1\n",      "num \"A\" 1x\n",     "num \"A\"\n",
        "str \"A\" \"x\n",        "str \"A\" \"%4\"\n",  "str \"A\" \"%zz\"\n", "str \"A\" \"\t\"\n",
        "raw 3 \"A\" abc\n",      "raw 3 \"A\" \n",      "raw x \"A\" 00\n",    "raw 3 \"A\" 0g\n",
        "str \"A\"  \"x\"\n",     "bogus \"A\" 1\n",
    };
    for (const char* line : badValues) {
        SettingsData data;
        std::string error;
        EXPECT_FALSE(ParseSettingsText(head + line + "end\n", data, error)) << line;
    }
    SettingsData data;
    std::string error;
    EXPECT_TRUE(ParseSettingsText(head + "# comment\n\r\nnum \"A\" -2147483648\nraw 3 \"B\" -\nend\r\n", data, error))
        << error;
    EXPECT_EQ(data.keys["K"]["A"].data, (std::vector<uint8_t>{0, 0, 0, 0x80}));
}
