// The framework's command-line options.
#include <filesystem>
#include <fstream>

#include "app/TestApp.h"
#include "platform/Debug.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

// Collects popups and crash requests in members, so that a test can check them without a dialog or
// a real crash.
class CommandLineApp : public TestApp {
public:
    using TestApp::TestApp;
    // Names the base version explicitly, so that the framework's own handling is what runs, and
    // makes it callable from the tests.
    void HandleCommandLineOption(const std::string& name, const std::string& value) override
    {
        VrimAppBase::HandleCommandLineOption(name, value);
    }
    void ShowPopup(const std::string& text) override { mPopups.push_back(text); }
    void ProvokeCrash() override { ++mCrashes; }
    std::vector<std::string> mPopups;
    int mCrashes = 0;
};

class CommandLineTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The current folder belongs to the whole process; without restoring it in TearDown, later
        // tests would run in this one's folder.
        mOldFolder = fs::current_path().string();
        mWork = mFolder + "/demos";
        fs::create_directories(mWork);
        fs::current_path(mWork);
    }
    void TearDown() override
    {
        if (mApp)
            mApp->mRecordingDemo = false;
        fs::current_path(mOldFolder);
        AppTest::TearDown();
    }
    // A recording application writes its demo when destroyed: the old one is stopped first.
    CommandLineApp& Make()
    {
        if (mApp)
            mApp->mRecordingDemo = false;
        mApp = std::make_unique<CommandLineApp>(mClock, mProduct, mFolder);
        return static_cast<CommandLineApp&>(*mApp);
    }
    void Touch(const std::string& name) { std::ofstream(mWork + "/" + name) << "x"; }

    std::string mOldFolder;
    std::string mWork;
};

// Each line gets a new application, so no option carries over to the next row. Of -play and
// -record the later one wins, and an absolute demo file is kept as given while a relative one is
// put in the working folder.
TEST_F(CommandLineTest, OptionsTable)
{
    struct Case {
        const char* line;
        bool recording;
        bool playing;
        std::string demoFile; // "@" stands for the working folder with its separator
    };
    const std::string here = mWork + "/";
    // With no numbered file present, -recnum starts at 1, and -playnum falls back to number 0
    // without a folder. The -recnum row leaves no file behind for the -playnum rows, because Make
    // stops its recording first.
    const Case cases[] = {
        {"", false, false, "vrimapp.dmo"},
        {"-play", false, true, "vrimapp.dmo"},
        {"-record", true, false, "vrimapp.dmo"},
        {"-play -record", true, false, "vrimapp.dmo"},
        {"-record -play", false, true, "vrimapp.dmo"},
        {"-demofile=d:\\x.dmo", false, false, "d:\\x.dmo"},
        {"-demofile=\\\\\\x.dmo", false, false, "\\\\\\x.dmo"},
        {"-demofile=/tmp/x.dmo", false, false, "/tmp/x.dmo"},
        {"-record -demofile=x.dmo", true, false, "@x.dmo"},
        {"-play -demofile=x.dmo", false, true, "@x.dmo"},
        {"-recnum=3", true, false, "@vrimapp1.dmo"},
        {"-playnum=1", false, true, "vrimapp0.dmo"},
        {"-playnum=0", false, true, "vrimapp0.dmo"},
    };
    for (const Case& c : cases) {
        CommandLineApp& app = Make();
        app.SplitCommandLine(c.line);
        EXPECT_EQ(app.mRecordingDemo, c.recording) << c.line;
        EXPECT_EQ(app.mPlayingDemo, c.playing) << c.line;
        std::string expected = c.demoFile;
        if (!expected.empty() && expected[0] == '@')
            expected = here + expected.substr(1);
        EXPECT_EQ(app.mDemoFileName, expected) << c.line;
        EXPECT_TRUE(app.mPopups.empty()) << c.line;
    }

    CommandLineApp& app = Make();
    app.SplitCommandLine("-screensaver -changedir=/opt/game -crash");
    EXPECT_TRUE(app.mIsScreenSaver);
    EXPECT_EQ(app.mProgramFolder, "/opt/game");
    EXPECT_EQ(app.mCrashes, 1);
}

// Files 3 to 7 exist and five are to be kept, counting the new recording: 8 is added, 4 to 7 stay
// and 3 is deleted.
TEST_F(CommandLineTest, NumberedDemosKeepTheNewestFiles)
{
    for (int n = 3; n <= 7; ++n)
        Touch("vrimapp" + std::to_string(n) + ".dmo");
    Touch("vrimappx.dmo");  // no number: ignored
    Touch("other9.dmo");

    CommandLineApp& app = Make();
    app.SplitCommandLine("-recnum=5");
    EXPECT_FALSE(fs::exists(mWork + "/vrimapp3.dmo"));
    EXPECT_TRUE(fs::exists(mWork + "/vrimapp4.dmo"));
    EXPECT_EQ(app.mDemoFileName, mWork + "/vrimapp8.dmo");
    EXPECT_TRUE(app.mRecordingDemo);

    // 0 and a non-number keep five: with four files, nothing more goes.
    for (const char* keep : {"0", "many"}) {
        // Number 8 was never written, since Make ended that recording, so each round arrives at 8
        // again.
        CommandLineApp& again = Make();
        again.HandleCommandLineOption("-recnum", keep);
        EXPECT_EQ(again.mDemoFileName, mWork + "/vrimapp8.dmo") << keep;
        EXPECT_TRUE(fs::exists(mWork + "/vrimapp4.dmo")) << keep;
    }

    struct Back {
        const char* value;
        const char* file;
    };
    // Counts back from the newest file: 1 gives 7, 2 gives 6 and 4 gives 4. An empty value acts
    // like 1.
    for (const Back& b : {Back{"1", "vrimapp7.dmo"}, Back{"2", "vrimapp6.dmo"}, Back{"", "vrimapp7.dmo"},
                          Back{"4", "vrimapp4.dmo"}}) {
        CommandLineApp& player = Make();
        player.HandleCommandLineOption("-playnum", b.value);
        EXPECT_EQ(player.mDemoFileName, b.file) << b.value;
        EXPECT_TRUE(player.mPlayingDemo);
        EXPECT_FALSE(player.mRecordingDemo);
    }
    EXPECT_TRUE(fs::exists(mWork + "/vrimapp4.dmo")); // playing deletes nothing
}

// Option names are case sensitive and need their dash, so -Play and play are refused just like an
// unknown name.
TEST_F(CommandLineTest, AnInvalidOptionIsShownAndEndsWithAFailureCode)
{
    for (const char* name : {"-bogus", "-Play", "play"}) {
        CommandLineApp& app = Make();
        // Lets the exit arrive as an exception, so that the test process survives and can check
        // the code.
        plat::ExitInterceptor intercept;
        try {
            app.HandleCommandLineOption(name, "1");
            // Reached only if the handler returns instead of ending the program.
            ADD_FAILURE() << name;
        } catch (const plat::ExitRequested& exit) {
            EXPECT_NE(exit.code, 0) << name;
        }
        // An assertion that stops the test, because the next line reads the first element.
        ASSERT_EQ(app.mPopups.size(), 1u);
        EXPECT_EQ(app.mPopups[0], std::string("Invalid command line parameter: ") + name);
    }

    CommandLineApp& app = Make();
    // The property replaces the built-in text before the option's name.
    app.mProperties.SetStringProperty("INVALID_COMMANDLINE_PARAM", L"Unbekannt: ");
    plat::ExitInterceptor intercept;
    EXPECT_THROW(app.HandleCommandLineOption("-x", ""), plat::ExitRequested);
    EXPECT_EQ(app.mPopups, (std::vector<std::string>{"Unbekannt: -x"}));
}

} // namespace
} // namespace apptest
