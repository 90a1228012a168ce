// GCC 12 reports std::regex's own std::function members as maybe uninitialised in the
// sanitizer build (a false positive inside the standard headers).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "files/DebugPrintf.h"
#include "diagnostics/PerfProfiler.h"
#include "platform/Debug.h"

using Vrim::PerfProfiler;

namespace {

// Collects debug output in a string for as long as it lives. The sink is shared by the process and
// its lambda holds this object's address, so the destructor must take it out again before mText is
// gone.
class DebugCapture {
public:
    DebugCapture()
    {
        plat::SetDebugOutputSink([this](std::string_view text) { mText += text; });
    }
    ~DebugCapture() { plat::SetDebugOutputSink({}); }
    const std::string& Text() const { return mText; }

private:
    std::string mText;
};

}  // namespace

TEST(PerfProfilerTest, StartStopWithoutEventsGivesTheTotalOnly)
{
    PerfProfiler::Start(false);
    EXPECT_TRUE(PerfProfiler::IsRunning());
    PerfProfiler::Stop();
    EXPECT_FALSE(PerfProfiler::IsRunning());
    // regex_match has to cover the entire text, so a section line would make it fail. The time is
    // real and differs between runs, so only its form is checked.
    EXPECT_TRUE(std::regex_match(PerfProfiler::ResultsText(), std::regex("Total Time: [0-9]+\\.[0-9]{2}\n")))
        << PerfProfiler::ResultsText();

    // Measuring only does not count as running, so the debug key starts afresh.
    PerfProfiler::Start(true);
    EXPECT_FALSE(PerfProfiler::IsRunning());
    PerfProfiler::Stop();
}

TEST(PerfProfilerTest, NestedSectionsCountEveryCallAndTimeTheOutermost)
{
    static const char kDraw[] = "Draw";
    static const char kDrawCopy[] = "Draw";  // the same text at another address: its own record
    // At this frequency cycles and milliseconds are the same number, so the stamps below can be
    // read directly as times.
    PerfProfiler::SetFrequency(1000);  // one cycle a millisecond
    PerfProfiler::Start(false);
    // The third field tells a start from an end. The depth goes 1, 2, 1, 0, so the first outermost
    // call runs from 100 to 400 and the inner one adds a call but no time. The second runs from
    // 500 to 600. That makes 3 calls, 300 + 100 = 400 cycles, a longest of 300 and an average of
    // 133.33.
    PerfProfiler::ProcessRecord({kDraw, 100, true});
    PerfProfiler::ProcessRecord({kDraw, 150, true});
    PerfProfiler::ProcessRecord({kDraw, 300, false});
    PerfProfiler::ProcessRecord({kDraw, 400, false});
    PerfProfiler::ProcessRecord({kDraw, 500, true});
    PerfProfiler::ProcessRecord({kDraw, 600, false});
    PerfProfiler::ProcessRecord({kDrawCopy, 0, false});  // an end without a record does nothing
    PerfProfiler::ProcessRecord({kDrawCopy, 10, true});
    PerfProfiler::ProcessRecord({kDrawCopy, 12, false});
    PerfProfiler::Stop();
    const auto& records = PerfProfiler::Records();
    ASSERT_EQ(records.size(), 2u);
    const Vrim::PerfRecord& draw = records.at(kDraw);
    EXPECT_EQ(draw.calls, 3);
    EXPECT_EQ(draw.totalCycles, 400u);
    EXPECT_DOUBLE_EQ(draw.totalTime, 400.0);
    EXPECT_DOUBLE_EQ(draw.longest, 300.0);
    // Back at 0, as every start of this section was matched by an end.
    EXPECT_EQ(draw.depth, 0);
    EXPECT_DOUBLE_EQ(records.at(kDrawCopy).totalTime, 2.0);

    const std::string text = PerfProfiler::ResultsText();
    // The two halves of the pattern are the same lines in either order, since the order of two
    // records keyed by address is not fixed by the source. The percentages depend on the real
    // total time, so only their form is matched.
    const std::regex layout("Total Time: [0-9.]+\n"
                            "Draw \\(3 calls, %[0-9.]+ time\\): 400\\.00 \\(133\\.33 avg, 300\\.00 longest\\)\n"
                            "Draw \\(1 calls, %[0-9.]+ time\\): 2\\.00 \\(2\\.00 avg, 2\\.00 longest\\)\n|"
                            "Total Time: [0-9.]+\n"
                            "Draw \\(1 calls, %[0-9.]+ time\\): 2\\.00 \\(2\\.00 avg, 2\\.00 longest\\)\n"
                            "Draw \\(3 calls, %[0-9.]+ time\\): 400\\.00 \\(133\\.33 avg, 300\\.00 longest\\)\n");
    EXPECT_TRUE(std::regex_match(text, layout)) << text;
}

TEST(PerfProfilerTest, QueuedTimersAreProcessedAtStop)
{
    static const char kUpdate[] = "Update";
    PerfProfiler::Start(false);
    {
        // Both timers end with this block, inner first, so their end events are queued before
        // Stop. Reading the records before Stop could miss them.
        Vrim::PerfTimer outer(kUpdate);
        Vrim::PerfTimer inner(kUpdate);
    }
    PerfProfiler::Stop();
    ASSERT_EQ(PerfProfiler::Records().count(kUpdate), 1u);
    EXPECT_EQ(PerfProfiler::Records().at(kUpdate).calls, 2);
    // The times come from the real clock and may be close to nothing, so the check asks only that
    // the total is not negative.
    EXPECT_GE(PerfProfiler::Records().at(kUpdate).totalTime, 0.0);
}

TEST(LeakTrackerTest, ReportListsLeaksAndTheirSum)
{
    // The report goes to the debug output as well as to the file, and both are checked.
    DebugCapture debug;
    const std::string path = ::testing::TempDir() + "/kelvarra-leaks.txt";
    Vrim::LeakTracker tracker;
    static const int a = 0, b = 0, c = 0;
    // The sizes add up to exactly 2048 bytes, shown as 2KB, and the size of 1 covers the singular
    // "byte".
    tracker.Add(&a, 1, "one.cpp", 10);
    tracker.Add(&b, 2047, "two.cpp", 20);
    tracker.Add(&c, 5, "freed.cpp", 30);
    // A removed block must appear neither in the list nor in the sum; its 5 bytes would make the
    // total 2053.
    tracker.Remove(&c);
    tracker.WriteReport(path.c_str());
    std::ifstream in(path);
    std::stringstream file;
    file << in.rdbuf();
    const std::string text = file.str();
    // A date follows this heading, so only the fixed start is compared and the exact check begins
    // after the blank line.
    ASSERT_EQ(text.rfind("Memory Leak Report for ", 0), 0u);
    const size_t body = text.find("\n\n") + 2;  // asctime's own line end, then the format's
    // Leaks are listed by address, and where a and b lie in memory is not fixed, so the expected
    // order is worked out at run time.
    const std::string leaks = &a < &b ? "one.cpp(10) : Leak 1 byte\ntwo.cpp(20) : Leak 2047 bytes\n"
                                      : "two.cpp(20) : Leak 2047 bytes\none.cpp(10) : Leak 1 byte\n";
    EXPECT_EQ(text.substr(body), leaks + std::string(59, '-') + "\nTotal Unfreed: 2048 bytes (2KB)\n\n");
    EXPECT_NE(debug.Text().find("\nMemory Leak Report for "), std::string::npos);
    EXPECT_NE(debug.Text().find(leaks), std::string::npos);
    std::remove(path.c_str());
}

TEST(DebugPrintfTest, FormatsWithoutAddingALineEnd)
{
    DebugCapture debug;
    Vrim::DebugPrintf("Window %dx%d, desktop %s", 800, 600, "1024x768");
    Vrim::DebugPrintf("|");
    // The "|" of the second call comes right after the first text, so a line end added by either
    // call would break the match.
    EXPECT_EQ(debug.Text(), "Window 800x600, desktop 1024x768|");
}
