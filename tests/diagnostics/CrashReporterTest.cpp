// GCC 12 reports std::regex's own std::function members as maybe uninitialised in the
// sanitizer build (a false positive inside the standard headers).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/CrashReporter.h"
#include "platform/crash/CrashSignals.h"
#include "platform/crash/FixedText.h"
#include "support/Files.h"
#include "support/TempFolder.h"

using Vrim::CrashReporter;

namespace {

// Returns the text before each CR LF. Anything after the last one is dropped, and two in a row
// give an empty line: "a\r\n\r\n" becomes "a" and "". The checks on the last lines of a report
// rely on this.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}
// Kept out of line so that it has a stack frame of its own for the report to name. The volatile
// target keeps the store from being optimised away.
__attribute__((noinline)) void DeliberateNullWrite(volatile int* target)
{
    *target = 42;
}

__attribute__((noinline)) void CallsTheFault(volatile int* target)
{
    DeliberateNullWrite(target);
    // Something has to follow the call. Otherwise the compiler could turn it into a tail jump, and
    // this function would be gone from the stack that the report walks.
    asm volatile("");
}

// Runs the body in a child process in the folder; returns the child's wait status.
template <typename Body>
int RunChild(const std::string& folder, Body body)
{
    // Exit code 90 means that the folder could not be entered, 91 that the body returned without
    // crashing. _exit leaves without running the exit handlers and stream flushes copied from the
    // parent. The folder is entered first because the report goes to crash.txt in the current one.
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(90);
        body();
        _exit(91);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

}  // namespace

TEST(CrashReporterTest, FaultInAChildWritesTheReport)
{
    ASSERT_TRUE(plat::IsCrashHandlerInstalled());
#if defined(__SANITIZE_ADDRESS__)
    // The child would then die with the sanitizer's own output and write no crash.txt, so there is
    // nothing to check in such a build.
    GTEST_SKIP() << "the address sanitizer keeps SIGSEGV for itself";
#endif
    TempFolder folder;
    const int status = RunChild(folder.Path(), [] { CallsTheFault(nullptr); });
    // The fault is taken again by the disposition in place before the reporter (the default one,
    // or a sanitizer's), so the child does not end normally.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Rules out RunChild's own codes 90 and 91, which mean that the fault never happened. Other
    // non-zero codes stay allowed, since a sanitizer may exit rather than die by the signal.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) >= 90);

    const std::string report = ReadFileText(folder.Path() + "/crash.txt");
    // The checks below index into the lines, so an empty or short report has to stop the test
    // here.
    ASSERT_FALSE(report.empty());
    const std::vector<std::string> lines = SplitLines(report);
    ASSERT_GT(lines.size(), 10u);
    // Every line ends in CR LF, and one more CR LF closes the file.
    EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
    // The first LF in the report must be the one that belongs to the first CR LF, so no bare LF
    // may come before it.
    EXPECT_EQ(report.find('\n'), report.find("\r\n") + 1);

    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Exception: Access Violation \\(code 0xc0000005\\) at address "
                                                      "[0-9A-F]{8,16} in thread [0-9A-F]+")))
        << lines[0];
    // The module is given by its file name alone, without the folder; it is the test program
    // itself.
    EXPECT_EQ(lines[1], "Module: tests_diagnostics");
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("Logical Address: [0-9A-F]{4}:[0-9A-F]{8}"))) << lines[2];
    EXPECT_EQ(lines[3], "");
    // The first frame is the faulting function, named from the debug information with its line.
    EXPECT_NE(lines[4].find("DeliberateNullWrite"), std::string::npos) << lines[4];
    // Each named frame is followed by its source position on a line of its own, so the position of
    // the frame in lines[4] is in lines[5].
    EXPECT_NE(lines[5].find("CrashReporterTest.cpp line "), std::string::npos) << lines[5];
    EXPECT_NE(report.find("CallsTheFault"), std::string::npos);

    const std::regex rip("RIP:([0-9A-F]{16}) RSP:[0-9A-F]{16}  RBP:[0-9A-F]{16}");
    std::smatch match;
    bool sawRip = false;
    for (const std::string& line : lines)
        if (std::regex_match(line, match, rip)) {
            // The register is padded to 16 digits but the exception line only to 8, so leading
            // zeros are removed before the search: 0000555555554000 is looked for as 555555554000.
            // The blanks on both sides make it match a whole number and not part of a longer one.
            sawRip = true;
            // The instruction pointer is the address of the exception line.
            const std::string digits = match[1].str().substr(match[1].str().find_first_not_of('0'));
            EXPECT_NE(lines[0].find(" " + digits + " "), std::string::npos) << digits;
        }
    EXPECT_TRUE(sawRip);
    EXPECT_NE(report.find("\r\nFlags:"), std::string::npos);
    // No application object: no clipboard, no header; the report ends with the system line.
    // The last line, then the file's own closing line end.
    EXPECT_EQ(lines[lines.size() - 2].substr(0, 12), "System Ver: ");
    // SplitLines turns the file's extra line end into this empty last entry, which is why the
    // system line is the last but one.
    EXPECT_EQ(lines.back(), "");
}

TEST(CrashReporterTest, AbortInAChildIsReportedAsAnUnknownException)
{
    TempFolder folder;
    const int status = RunChild(folder.Path(), [] { std::abort(); });
    // Writing the report must not swallow the signal: the parent still sees a death by SIGABRT and
    // not a normal exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
    const std::string report = ReadFileText(folder.Path() + "/crash.txt");
    // Comparing rfind from position 0 with 0 is a prefix test. The code is the signal's own
    // number, 6, because abort has no exception code to map to; the address varies and is left
    // out.
    EXPECT_EQ(report.rfind("Unknown exception: (code 0x6) at address ", 0), 0u) << report;
}

TEST(CrashReporterTest, ExceptionLineNamesTheCodesOfTheTable)
{
    struct Case {
        uint32_t code;
        const char* line;
    };
    // The address is padded to eight digits, while the code and the thread are not padded. Code 0
    // has a name in the table, so zero must not be taken for "no exception"; 0xffffffff has none
    // and falls to the "Unknown exception" wording.
    const Case cases[] = {
        {0xC0000005, "Exception: Access Violation (code 0xc0000005) at address 0000ABCD in thread 1F"},
        {0xE06D7363, "Unknown exception: (code 0xe06d7363) at address 0000ABCD in thread 1F"},
        {0x00000000, "Exception: Wait 0 (code 0x0) at address 0000ABCD in thread 1F"},
        {0xC00000FD, "Exception: Stack Overflow (code 0xc00000fd) at address 0000ABCD in thread 1F"},
        {0xFFFFFFFF, "Unknown exception: (code 0xffffffff) at address 0000ABCD in thread 1F"},
    };
    for (const Case& c : cases) {
        plat::CrashEvent event;
        event.exceptionCode = c.code;
        event.address = 0xABCD;  // in no module
        event.threadId = 0x1F;
        char buffer[1024];
        char title[64];
        plat::FixedText text(buffer, sizeof buffer);
        CrashReporter::AppendExceptionLines(text, event, title, sizeof title);
        // An address outside every module still gets both lines, with an empty name and a zero
        // segment and offset, so the lines after them keep their places.
        EXPECT_EQ(std::string(text.Data()),
                  std::string(c.line) + "\r\nModule: \r\nLogical Address: 0000:00000000\r\n\r\n");
        EXPECT_STREQ(title, "Exception at 0000:00000000");
    }
}

TEST(CrashReporterTest, SignalsMapToExceptionCodes)
{
    struct Case {
        int signal, code;
        uintptr_t fault, sp;
        uint32_t exception;
    };
    // For SIGSEGV the place of the fault counts. In the second row it lies 0x100 bytes below the
    // stack pointer (0x7fff0000 - 0x7ffeff00) and is a stack overflow; in the first it is at 0x10,
    // far from the stack, and is an access violation. SIGABRT has no counterpart and keeps its
    // number, 6.
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0x10, 0x7fff0000, 0xC0000005},
        {SIGSEGV, SEGV_ACCERR, 0x7ffeff00, 0x7fff0000, 0xC00000FD},
        {SIGFPE, FPE_INTDIV, 0, 0, 0xC0000094},
        {SIGFPE, FPE_FLTDIV, 0, 0, 0xC000008E},
        {SIGILL, ILL_ILLOPN, 0, 0, 0xC000001D},
        {SIGILL, ILL_PRVOPC, 0, 0, 0xC0000096},
        {SIGBUS, BUS_ADRALN, 0, 0, 0x80000002},
        {SIGTRAP, TRAP_BRKPT, 0, 0, 0x80000003},
        {SIGABRT, SI_TKILL, 0, 0, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::ExceptionCodeForSignal(c.signal, c.code, c.fault, c.sp), c.exception) << c.signal;
}

TEST(CrashReporterTest, RegisterLinesKeepTheirLayout)
{
    // Registers not set here must print as zeros. The ones that are set all differ, so a swapped
    // pair shows, and rdi uses all 64 bits to catch a value cut to 32.
    plat::CrashRegisters r;
    r.rax = 1;
    r.rdi = 0xFEDCBA9876543210;
    r.r15 = 15;
    r.rip = 0x401000;
    r.rsp = 0x7ffd0000;
    r.rbp = 0x7ffd0040;
    r.cs = 0x33;
    r.ss = 0x2b;
    r.flags = 0x10246;
    char buffer[2048];
    plat::FixedText text(buffer, sizeof buffer);
    CrashReporter::AppendRegisterLines(text, r);
    EXPECT_EQ(std::string(text.Data()),
              "RAX:0000000000000001 RBX:0000000000000000 RCX:0000000000000000 RDX:0000000000000000 "
              "RSI:0000000000000000 RDI:FEDCBA9876543210\r\n"
              "R8:0000000000000000 R9:0000000000000000 R10:0000000000000000 R11:0000000000000000 "
              "R12:0000000000000000 R13:0000000000000000 R14:0000000000000000 R15:000000000000000F\r\n"
              "RIP:0000000000401000 RSP:000000007FFD0000  RBP:000000007FFD0040\r\n"
              "CS:0033 SS:002B FS:0000 GS:0000\r\n"
              "Flags:00010246\r\n\r\n");
}

TEST(CrashReporterTest, ReportWithoutApplicationEndsWithTheSystemLine)
{
    plat::CrashEvent event;
    event.exceptionCode = 0xC0000005;
    // A function of this program gives an address that resolves to a known module. The frame
    // pointer is left at zero, which ends the frame walk after its first line.
    event.registers.rip = uintptr_t(&DeliberateNullWrite);
    event.address = event.registers.rip;
    std::vector<char> buffer(65536);
    plat::FixedText text(buffer.data(), buffer.size());
    char title[64];
    CrashReporter::ComposeReport(text, event, nullptr, 0, 0, nullptr, true, title, sizeof title);
    const std::vector<std::string> lines = SplitLines(text.Data());
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[1], "Module: tests_diagnostics");
    // No frames from the unwinder: the frame-pointer walk, whose frame 0 ends it at once.
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("[0-9A-F]{8,}  00000000  [0-9A-F]{4}:[0-9A-F]{8} tests_diagnostics")))
        << lines[4];
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines.back().substr(0, 12), "System Ver: ");
    // The composed text ends with a single line end after the system line. The extra one that
    // closes crash.txt is added by WriteCrashFile, so it must not be here yet.
    EXPECT_EQ(std::string(text.Data()).substr(text.Size() - 2), "\r\n");
    EXPECT_EQ(std::string(text.Data()).find("DDraw Ver: "), std::string::npos);
    EXPECT_EQ(std::string(title).substr(0, 13), "Exception at ");
}

TEST(CrashReporterTest, FramePointerWalkFollowsAClimbingChainOnly)
{
    // Frames laid out as a real stack would hold them: saved frame pointer, then return address.
    uintptr_t stack[16] = {};
    const uintptr_t code = uintptr_t(&CallsTheFault);
    // From stack[0] the walk gives three lines: the instruction pointer, then the return addresses
    // code + 1 and code + 2. The link at stack[8] goes back to stack[2], below the frame it came
    // from, so code + 3 is not listed. Following links only upwards keeps a damaged stack from
    // looping for ever.
    stack[0] = uintptr_t(&stack[4]);
    stack[1] = code + 1;
    stack[4] = uintptr_t(&stack[8]);
    stack[5] = code + 2;
    stack[8] = uintptr_t(&stack[2]);  // points back down: the walk ends here
    stack[9] = code + 3;
    struct Case {
        const char* name;
        uintptr_t rbp;
        size_t lines;
    };
    // The instruction pointer always gives one line, whatever the frame pointer is. An rbp of 0x10
    // is not mapped, and the walk has to find that out without faulting, as it runs while a crash
    // is being handled.
    const Case cases[] = {
        {"chain", uintptr_t(&stack[0]), 3},
        {"zero frame", 0, 1},
        {"unmapped frame", 0x10, 1},
        {"misaligned next", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::CrashRegisters r;
        r.rip = code;
        r.rbp = c.rbp;
        char buffer[4096];
        plat::FixedText text(buffer, sizeof buffer);
        CrashReporter::WalkStackByFrames(text, r);
        const std::vector<std::string> lines = SplitLines(text.Data());
        EXPECT_EQ(lines.size(), c.lines) << text.Data();
        // The made-up return addresses lie one to three bytes into a real function, so each line
        // must resolve to this program.
        for (const std::string& line : lines)
            EXPECT_NE(line.find(" tests_diagnostics"), std::string::npos) << line;
    }
}

TEST(CrashReporterTest, CrashFileHoldsTheLinesAndOneMoreLineEnd)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/crash.txt";
    const std::string report = "one\r\ntwo\r\nthree\r\n";
    ASSERT_TRUE(CrashReporter::WriteCrashFile(report.data(), report.size(), path.c_str()));
    EXPECT_EQ(ReadFileText(path), "one\r\ntwo\r\nthree\r\n\r\n");
    // Replaced on every crash.
    ASSERT_TRUE(CrashReporter::WriteCrashFile("x\r\n", 3, path.c_str()));
    EXPECT_EQ(ReadFileText(path), "x\r\n\r\n");
    // A folder that does not exist is reported as failure; the writer does not create it.
    EXPECT_FALSE(CrashReporter::WriteCrashFile("x", 1, (folder.Path() + "/missing/crash.txt").c_str()));
}

// Both kinds of slash count on every platform, and the later one wins: "C:/game\\bin/kelvarra" is
// cut at its last "/", the other mixed path at its last "\\". Without a separator the whole name
// comes back, and a trailing one leaves an empty string, not null.
TEST(CrashReporterTest, StripPathTakesThePartAfterTheLaterSeparator)
{
    EXPECT_STREQ(CrashReporter::StripPath("/usr/lib/libc.so.6"), "libc.so.6");
    EXPECT_STREQ(CrashReporter::StripPath("C:\\game/bin\\kelvarra.exe"), "kelvarra.exe");
    EXPECT_STREQ(CrashReporter::StripPath("C:/game\\bin/kelvarra"), "kelvarra");
    EXPECT_STREQ(CrashReporter::StripPath("plain"), "plain");
    EXPECT_STREQ(CrashReporter::StripPath("ends/"), "");
}

TEST(CrashReporterTest, ModuleSegmentOfOwnCode)
{
    char name[1024];
    uint32_t segment = 0, offset = 0;
    ASSERT_TRUE(plat::AddressToModuleSegment(uintptr_t(&CallsTheFault), name, sizeof name, segment, offset));
    EXPECT_STREQ(CrashReporter::StripPath(name), "tests_diagnostics");
    // Segments are numbered from 1, which leaves 0 free for the "0000:00000000" printed for an
    // address in no module.
    EXPECT_GE(segment, 1u);
    EXPECT_FALSE(plat::AddressToModuleSegment(0x10, name, sizeof name, segment, offset));
}

TEST(FixedTextTest, FormatsWithoutGrowingPastItsBuffer)
{
    char buffer[64];
    plat::FixedText text(buffer, sizeof buffer);
    // Covers the conversions in one go: zero and blank padding, left alignment (7 in four columns
    // is "7   "), a negative number, a padded string, a literal percent sign and a 64-bit value in
    // 16 digits.
    text.Format("[%08X|%x|%4d|%-4d|%d|%s|%5s|%c|%%|%016lX]", 0xABCu, 255u, 42, 7, -13, "ab", "cd", 'z',
                0x12345678ABCDEFul);
    EXPECT_STREQ(text.Data(), "[00000ABC|ff|  42|7   |-13|ab|   cd|z|%|0012345678ABCDEF]");
    char small[8];
    plat::FixedText cut(small, sizeof small);
    cut.Format("%s", "longer than eight");
    // Eight bytes hold seven characters and the terminating zero. The text is cut, stays
    // terminated, and Truncated tells the caller about the loss.
    EXPECT_STREQ(small, "longer ");
    EXPECT_TRUE(cut.Truncated());
}
