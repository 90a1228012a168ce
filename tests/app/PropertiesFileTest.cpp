// Properties files read into the application's tables: a missing file, optional or required, a
// signature that the application accepts or refuses, and a parse error after stored values.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/VrimAppBase.h"

namespace {

namespace fs = std::filesystem;

// Records each popup and signature question in order, so a test can count them and compare their
// text without any window.
class PropertiesApp : public Vrim::VrimAppBase {
public:
    void ShowPopup(const std::string& text) override { mPopups.push_back(text); }
    bool CheckFileSignature(const Vrim::Buffer& buffer, const std::string& fileName) override
    {
        // Path and byte count share one string, so a single comparison shows that the right file
        // was asked about and that the buffer held its full content.
        mChecked.push_back(fileName + ":" + std::to_string(buffer.GetByteLength()));
        return mAcceptSignature;
    }
    std::vector<std::string> mPopups;
    std::vector<std::string> mChecked;
    // Starts as a refusal, so a checked load fails until a test opts in.
    bool mAcceptSignature = false;
};

class PropertiesFile : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's directory.
        // Tests in one process share the name, which works because TearDown removes the tree.
        mDir = fs::temp_directory_path() / ("vrim_properties_" + std::to_string(::getpid()));
        fs::create_directories(mDir);
    }
    void TearDown() override { fs::remove_all(mDir); }
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = (mDir / name).string();
        // Binary mode keeps newlines as written, so the size on disk equals text.size(). The
        // temporary stream closes at the end of this statement, before a loader gets the path.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path mDir;
    PropertiesApp mApp;
};

TEST_F(PropertiesFile, MissingFilesAreReportedOnlyWhenRequired)
{
    const std::string missing = (mDir / "missing.xml").string();
    // The second argument makes the file required, the third asks for a signature check.
    EXPECT_TRUE(mApp.LoadPropertiesFile(missing, false, false));
    EXPECT_TRUE(mApp.mPopups.empty());
    EXPECT_FALSE(mApp.LoadPropertiesFile(missing, true, false));
    ASSERT_EQ(mApp.mPopups.size(), 1u);
    EXPECT_EQ(mApp.mPopups[0], "Unable to open properties file " + missing);

    // The failure text is itself a property.
    mApp.SetStringProperty("UNABLE_OPEN_PROPERTIES", "No file: ");
    EXPECT_FALSE(mApp.LoadPropertiesFile(missing, true, true));
    EXPECT_EQ(mApp.mPopups.back(), "No file: " + missing);
    EXPECT_TRUE(mApp.mChecked.empty());  // nothing to check without the bytes
}

TEST_F(PropertiesFile, ASignatureCheckedFileLoadsOnlyWhenTheApplicationAcceptsIt)
{
    const std::string text = "<Properties><Integer id=\"x\">7</Integer></Properties>";
    const std::string path = Write("signed.xml", text);
    EXPECT_FALSE(mApp.LoadPropertiesFile(path, true, true));
    ASSERT_EQ(mApp.mPopups.size(), 1u);
    EXPECT_EQ(mApp.mPopups[0], "Signature check failed on " + path + "'");
    // The fallback -1 differs from the 7 in the file, so getting it back shows that the refused
    // load stored nothing.
    EXPECT_EQ(mApp.GetIntPropertyOr("x", -1), -1);
    ASSERT_EQ(mApp.mChecked.size(), 1u);
    EXPECT_EQ(mApp.mChecked[0], path + ":" + std::to_string(text.size()));

    mApp.mAcceptSignature = true;
    EXPECT_TRUE(mApp.LoadPropertiesFile(path, true, true));
    EXPECT_EQ(mApp.GetIntPropertyOr("x", -1), 7);
    // Unchecked loads never ask, and the base application refuses every signature.
    mApp.mChecked.clear();
    EXPECT_TRUE(mApp.LoadPropertiesFile(path, true, false));
    EXPECT_TRUE(mApp.mChecked.empty());
    Vrim::VrimAppBase plain;
    EXPECT_FALSE(plain.CheckFileSignature(Vrim::Buffer(), path));
}

TEST_F(PropertiesFile, AParseErrorIsShownAndTheValuesBeforeItStay)
{
    const std::string path = Write("broken.xml",
                                   "<Properties>\n<Integer id=\"a\">1</Integer>\n"
                                   "<Boolean id=\"b\">y</Boolean>\n<Integer id=\"c\">3</Integer>\n"
                                   "</Properties>\n");
    EXPECT_FALSE(mApp.LoadPropertiesFile(path, true, false));
    ASSERT_EQ(mApp.mPopups.size(), 1u);
    EXPECT_EQ(mApp.mPopups[0], "Invalid Boolean Value: 'Y' on Line 3");
    EXPECT_EQ(mApp.GetIntPropertyOr("a", 0), 1);
    // Parsing stops at the bad element, so c is not stored and the fallback comes back.
    EXPECT_EQ(mApp.GetIntPropertyOr("c", 0), 0);
}

}  // namespace
