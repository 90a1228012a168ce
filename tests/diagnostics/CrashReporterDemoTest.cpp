// A crash while the application records or plays a demo.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/VrimAppBase.h"
#include "diagnostics/CrashReporter.h"
#include "platform/Backend.h"
#include "platform/crash/CrashSignals.h"
#include "platform/headless/HeadlessBackend.h"
#include "support/Files.h"
#include "support/TempFolder.h"

namespace {

// Writes what the crash handling left for the submission when the fatal-error window comes up.
class ProbeBackend : public plat::HeadlessBackend {
public:
    int ShowMessageBox(plat::Window* owner, std::string_view text, std::string_view caption,
                       uint32_t flags) override
    {
        // The name is relative, so the file lands in the current folder, which the child has
        // changed to the case's temporary one. Other boxes pass straight through and leave no
        // probe, so a missing probe.txt in the parent means that the fatal-error box never came
        // up.
        if (caption == "Fatal Error!") {
            Vrim::VrimAppBase* app = Vrim::CrashReporter::GetApp();
            std::ofstream("probe.txt") << (Vrim::gAttachFile ? "attach" : "none") << " '"
                                       << Vrim::gAttachFilePath << "' recording "
                                       << app->mRecordingDemo << " playing " << app->mPlayingDemo;
        }
        return HeadlessBackend::ShowMessageBox(owner, text, caption, flags);
    }
};

class ExtraApp : public Vrim::VrimAppBase {
public:
    // The crash handling asks the application for a file to attach. The third case shows its
    // precedence: a non-empty name replaces the demo as the attachment, while the demo is still
    // written.
    std::string GetCrashReportExtra() override { return mExtra; }
    std::string mExtra;
};

}  // namespace

TEST(CrashReporterDemoTest, CrashWhileRecordingWritesTheClosedDemoAndAttachesIt)
{
    // The child inherits its signal handlers across fork, so the handler has to be in place here,
    // before any case runs. Without it, abort would end the child with no probe and no demo.
    ASSERT_TRUE(plat::IsCrashHandlerInstalled());
    struct Case {
        const char* name;
        bool recording, playing;
        const char* extra;
        bool demoWritten;
        std::string probe;  // with DEMO standing for the demo file's name
    };
    // Only recording writes a demo. Both flags read 0 in every probe, because the demo has been
    // stopped by the time the window opens.
    const Case cases[] = {
        {"recording", true, false, "", true, "attach 'DEMO' recording 0 playing 0"},
        {"playing", false, true, "", false, "none '' recording 0 playing 0"},
        {"recording with an extra file", true, false, "extra.log", true,
         "attach 'extra.log' recording 0 playing 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = MakeTempFolder("kelvarra-crashdemo");
        const std::string demo = folder + "/run.dmo";

        // The crash ends its process, so each case crashes a child and the parent judges it by the
        // wait status and the files left behind.
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(folder.c_str()) != 0)
                _exit(90);
            plat::SetBackend(std::make_unique<ProbeBackend>());
            Vrim::gAttachFile = true;  // becomes the recording flag
            Vrim::gAttachFilePath.clear();
            // Never deleted: the crash handling still uses the application while abort is being
            // handled, and the process ends there.
            auto* app = new ExtraApp;
            app->mExtra = c.extra;
            app->mDemoFileName = demo;
            app->mRecordingDemo = c.recording;
            app->mPlayingDemo = c.playing;
            app->mDemoStarted = true;
            // A key press at update 3, the crash at update 40.
            app->mUpdateCount = 3;
            if (c.recording) {
                app->WriteDemoRecordHeader(Vrim::DEMO_KEY_DOWN);
                // The header carries only delta, flag and type, so the key's eight bits must
                // follow it directly, in the order in which the reader below takes them.
                app->mDemoBuffer.WriteBits('A', 8);
            }
            // The last record was at update 3, which leaves 37 updates to cover. A delta has four
            // bits and holds at most 15, so closing the demo takes 15 + 15 + 7.
            app->mUpdateCount = 40;
            std::abort();
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);

        std::string probe = c.probe;
        // The demo's path is known only at run time, so it is put into the expected text here. The
        // playing and extra-file rows have no placeholder and stay as they are.
        if (const size_t at = probe.find("DEMO"); at != std::string::npos)
            probe.replace(at, 4, demo);
        EXPECT_EQ(ReadFileText(folder + "/probe.txt"), probe);
        ASSERT_EQ(std::filesystem::exists(demo), c.demoWritten);
        if (c.demoWritten) {
            plat::SetBackend(std::make_unique<plat::HeadlessBackend>());
            {
                // The inner scope destroys the reader before the backend is taken away below.
                Vrim::VrimAppBase reader;
                reader.mDemoFileName = demo;
                std::string error;
                ASSERT_TRUE(reader.ReadDemoFile(error)) << error;
                EXPECT_EQ(reader.mDemoLength, 40);
                Vrim::Buffer& stream = reader.mDemoBuffer;
                // delta, short flag, type, then the key; two fillers; the closing idle record.
                const int32_t expected[][3] = {{3, 0, Vrim::DEMO_KEY_DOWN}, {15, 0, Vrim::DEMO_IDLE},
                                               {15, 0, Vrim::DEMO_IDLE}, {7, 0, Vrim::DEMO_IDLE}};
                for (const auto& record : expected) {
                    EXPECT_EQ(stream.ReadBits(4, false), record[0]);
                    EXPECT_EQ(stream.ReadBits(1, false), record[1]);
                    EXPECT_EQ(stream.ReadBits(5, false), record[2]);
                    if (record[2] == Vrim::DEMO_KEY_DOWN) {
                        EXPECT_EQ(stream.ReadBits(8, false), 'A');
                    }
                }
                // A record takes at least ten bits (4 + 1 + 5), so fewer than eight left over can
                // only be padding and not a further record.
                EXPECT_LT(stream.GetDataBits() - stream.GetReadBitPos(), 8);
            }
            plat::SetBackend(nullptr);
        }
        std::filesystem::remove_all(folder);
    }
}
