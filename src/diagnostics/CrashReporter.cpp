/*
 * Turns a fault into a text report in stages, so that a failure in a later stage still leaves what
 * the earlier one wrote. A static object registers ExceptionFilter, which hands the event to
 * HandleException. That walks the stack once into gFrames, composes a plain report in fixed
 * buffers and writes it out, then composes a longer one with debug symbols and the application's
 * lines, replaces remaining logical addresses from a map file and writes again. The globals at the
 * top carry the attachment and the host to the crash windows and the submission thread, so they
 * must be set before ShowErrorWindow is called.
 */
#include "diagnostics/CrashReporter.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include "app/VrimAppBase.h"
#include "platform/Backend.h"
#include "platform/Paths.h"
#include "platform/crash/FixedText.h"
#include "platform/crash/Symbols.h"
#include "platform/Text.h"

namespace Vrim {

// While this is empty the error window has no send button and the fallback message box offers only
// OK.
std::string gSubmitHost;
std::string gErrorTitle;
std::string gErrorText;
std::string gUserText;
bool gAttachFile = false;
std::string gAttachFilePath;
bool gCrashWindowDone = false;

namespace {

std::atomic<bool> gInstalled{false};

struct ExceptionNameEntry {
    uint32_t code;
    const char* name;
};

// ExceptionName searches this table from the top and stops at the 0xFFFFFFFF entry, so new codes
// must go before that one. The order of the others does not matter as long as no code appears
// twice.
constexpr ExceptionNameEntry kExceptionNames[] = {
    {0x40000005, "Segment Notification"},
    {0x80000003, "Breakpoint"},
    {0x80000004, "Single step"},
    {0x00000000, "Wait 0"},
    {0x00000080, "Abandoned Wait 0"},
    {0x000000C0, "User APC"},
    {0x00000102, "Timeout"},
    {0x00000103, "Pending"},
    {0x80000001, "Guard Page Violation"},
    {0x80000002, "Data Type Misalignment"},
    {0xC0000005, "Access Violation"},
    {0xC0000006, "In Page Error"},
    {0xC0000017, "No Memory"},
    {0xC000001D, "Illegal Instruction"},
    {0xC0000025, "Noncontinuable Exception"},
    {0xC0000026, "Invalid Disposition"},
    {0xC000008C, "Array Bounds Exceeded"},
    {0xC000008D, "Float Denormal Operand"},
    {0xC000008E, "Divide by Zero"},
    {0xC000008F, "Float Inexact Result"},
    {0xC0000090, "Float Invalid Operation"},
    {0xC0000091, "Float Overflow"},
    {0xC0000092, "Float Stack Check"},
    {0xC0000093, "Float Underflow"},
    {0xC0000094, "Integer Divide by Zero"},
    {0xC0000095, "Integer Overflow"},
    {0xC0000096, "Privileged Instruction"},
    {0xC00000FD, "Stack Overflow"},
    {0xC000013A, "Ctrl+C Exit"},
    {0xFFFFFFFF, ""},
};

// Crash-time storage: the first report is built here, in the signal handler.
constexpr int kMaxFrames = 128;
constexpr size_t kReportSize = 64 * 1024;
// Filled by a single stack walk and read by both compositions of the report, so the two list the
// same frames.
plat::StackFrame gFrames[kMaxFrames];
char gReport[kReportSize];
char gTitle[64];

// Defined after the strings above, so at exit it is destroyed before them and the handler is
// removed while they still exist.
CrashReporter gInstallCrashReporter;

}  // namespace

CrashReporter::CrashReporter()
{
    plat::InstallCrashHandler(&CrashReporter::ExceptionFilter);
    gInstalled = true;
}

CrashReporter::~CrashReporter()
{
    plat::RemoveCrashHandler();
    gInstalled = false;
}

VrimAppBase* CrashReporter::GetApp() { return gVrimApp; }

bool CrashReporter::IsInstalled() { return gInstalled; }

const char* CrashReporter::ExceptionName(uint32_t code)
{
    for (const auto* entry = kExceptionNames; entry->code != 0xFFFFFFFF; ++entry)
        if (entry->code == code)
            return entry->name;
    return nullptr;
}

// Gives a pointer into the caller's text, not a copy, so it is valid only as long as path is.
// "/usr/lib/libfoo.so" gives "libfoo.so", a path without separators comes back whole, and one that
// ends in a separator gives an empty text.
const char* CrashReporter::StripPath(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* last = slash > backslash ? slash : backslash;
    return last ? last + 1 : path;
}

// The section and offset found for the faulting address serve both the report line and the title.
// A null title or a zero titleLength leaves the title out.
void CrashReporter::AppendExceptionLines(plat::FixedText& out, const plat::CrashEvent& event, char* title,
                                         size_t titleLength)
{
    if (const char* name = ExceptionName(event.exceptionCode))
        out.Format("Exception: %s (code 0x%x) at address %08lX in thread %X\r\n", name, event.exceptionCode,
                   static_cast<unsigned long>(event.address), event.threadId);
    else
        out.Format("Unknown exception: (code 0x%x) at address %08lX in thread %X\r\n", event.exceptionCode,
                   static_cast<unsigned long>(event.address), event.threadId);
    char module[2048];
    module[0] = '\0';
    uint32_t section = 0, offset = 0;
    // After a failed lookup the outputs are cleared again, so nothing half-filled is printed: the
    // report then shows an empty module name and 0000:00000000.
    if (!plat::AddressToModuleSegment(event.address, module, sizeof module, section, offset)) {
        module[0] = '\0';
        section = offset = 0;
    }
    out.Format("Module: %s\r\n", StripPath(module));
    // Four hex digits, a colon and eight hex digits is the shape that ResolveMapFileSymbols
    // searches for. Changing this format, or the same one in the stack lines, would hide the
    // addresses from it.
    out.Format("Logical Address: %04X:%08X\r\n\r\n", section, offset);
    if (title && titleLength > 0) {
        plat::FixedText titleText(title, titleLength);
        titleText.Format("Exception at %04X:%08X", section, offset);
    }
}

void CrashReporter::AppendRegisterLines(plat::FixedText& out, const plat::CrashRegisters& r)
{
    using U = unsigned long;
    // In these lines no colon has four hex digits before it, so the map file pass leaves the
    // registers as they are.
    out.Format("RAX:%016lX RBX:%016lX RCX:%016lX RDX:%016lX RSI:%016lX RDI:%016lX\r\n", U(r.rax), U(r.rbx),
               U(r.rcx), U(r.rdx), U(r.rsi), U(r.rdi));
    out.Format("R8:%016lX R9:%016lX R10:%016lX R11:%016lX R12:%016lX R13:%016lX R14:%016lX R15:%016lX\r\n",
               U(r.r8), U(r.r9), U(r.r10), U(r.r11), U(r.r12), U(r.r13), U(r.r14), U(r.r15));
    out.Format("RIP:%016lX RSP:%016lX  RBP:%016lX\r\n", U(r.rip), U(r.rsp), U(r.rbp));
    out.Format("CS:%04X SS:%04X FS:%04X GS:%04X\r\n", r.cs, r.ss, r.fs, r.gs);
    out.Format("Flags:%08lX\r\n\r\n", U(r.flags));
}

// Each frame is described by the first source that knows it: the debug session, then the name
// stored in the frame, then module and logical address. Only the last form leaves an address that
// a map file can still resolve.
void CrashReporter::AppendStackLines(plat::FixedText& out, const plat::StackFrame* frames, int count,
                                     int walkError, plat::SymbolSession* symbols)
{
    for (int i = 0; i < count; ++i) {
        const plat::StackFrame& frame = frames[i];
        const unsigned long sp = frame.sp, pc = frame.pc;
        if (symbols) {
            // A return address points behind its call: its line is the one of the byte before.
            const uintptr_t probe = i > 0 && frame.pc > 0 ? frame.pc - 1 : frame.pc;
            plat::SymbolSession::Symbol symbol;
            if (symbols->Lookup(probe, symbol)) {
                // The byte that probe stepped back is added again, so the printed distance belongs
                // to the real pc. For a pc of 0x1020 the lookup uses 0x101F; if that lies 0x1F
                // into the function, the line shows +20.
                out.Format("%08lX %08lX %s+%lX\r\n", sp, pc, symbol.name.c_str(),
                           static_cast<unsigned long>(symbol.displacement + (frame.pc - probe)));
                if (!symbol.file.empty())
                    out.Format("    %s line %d +0x%lX\r\n", symbol.file.c_str(), symbol.line,
                               static_cast<unsigned long>(symbol.lineDisplacement + (frame.pc - probe)));
                continue;
            }
        }
        if (frame.named) {
            out.Format("%08lX %08lX %s+%lX\r\n", sp, pc, frame.name, static_cast<unsigned long>(frame.nameOffset));
            continue;
        }
        char module[260];
        module[0] = '\0';
        uint32_t section = 0, offset = 0;
        if (!plat::AddressToModuleSegment(frame.pc, module, sizeof module, section, offset)) {
            module[0] = '\0';
            section = offset = 0;
        }
        out.Format("%08lX %08lX %04X:%08X %s\r\n", sp, pc, section, offset, StripPath(module));
    }
    if (walkError != 0)
        out.Format("StackWalk failed (error %d)\r\n", walkError);
}

// Follows the chain of saved frame pointers: the word at frame is the caller's frame, the next
// word the return address into the caller. If 0x7000 holds 0x7040 and 0x1234, the second line
// shows pc 1234 with frame 7040. The first line is printed before any stack memory is read, so
// even a useless RBP yields the faulting address. Code built without frame pointers breaks the
// chain.
void CrashReporter::WalkStackByFrames(plat::FixedText& out, const plat::CrashRegisters& registers)
{
    uintptr_t pc = registers.rip;
    uintptr_t frame = registers.rbp;
    for (int n = 0;; ++n) {
        char module[260];
        module[0] = '\0';
        uint32_t section = 0, offset = 0;
        if (!plat::AddressToModuleSegment(pc, module, sizeof module, section, offset)) {
            module[0] = '\0';
            section = offset = 0;
        }
        out.Format("%08lX  %08lX  %04X:%08X %s\r\n", static_cast<unsigned long>(pc),
                   static_cast<unsigned long>(frame), section, offset, StripPath(module));
        uintptr_t saved[2];
        // RBP can hold anything at a crash, so the stack is read only through ReadMemorySafely and
        // an unreadable frame ends the walk.
        if (!plat::ReadMemorySafely(frame, saved, sizeof saved))
            return;
        const uintptr_t next = saved[0];
        pc = saved[1];
        // A chain that does not climb the stack, or a frame limit, ends the walk.
        uintptr_t probe[2];
        // Requiring each frame to lie above the last rules out loops in a damaged chain, and n + 1
        // caps the output at kMaxFrames lines. The return address read beside a rejected link is
        // not printed.
        if (next % sizeof(uintptr_t) != 0 || next <= frame || n + 1 >= kMaxFrames ||
            !plat::ReadMemorySafely(next, probe, sizeof probe))
            return;
        frame = next;
    }
}

void CrashReporter::AppendSystemInfo(plat::FixedText& out, bool withLibraries)
{
    char version[512];
    plat::SystemVersion(version, sizeof version);
    out.Format("System Ver: %s\r\n", version);
    if (withLibraries) {
        char library[64];
        plat::MediaLibraryVersion(library, sizeof library);
        out.Format("DDraw Ver: %s\r\n", library);
        out.Format("DSound Ver: %s\r\n", library);
    }
}

// HandleException calls this twice: first with null symbols and withApp false, then with
// everything. A count of 0 selects the walk along the frame pointers, which needs only the
// registers of the event.
void CrashReporter::ComposeReport(plat::FixedText& out, const plat::CrashEvent& event,
                                  const plat::StackFrame* frames, int count, int walkError,
                                  plat::SymbolSession* symbols, bool withApp, char* title, size_t titleLength)
{
    AppendExceptionLines(out, event, title, titleLength);
    if (count > 0)
        AppendStackLines(out, frames, count, walkError, symbols);
    else
        WalkStackByFrames(out, event.registers);
    out.Append("\r\n");
    AppendRegisterLines(out, event.registers);
    // With withApp false the application object is not touched at all, since its state may be part
    // of what broke; the library version is then left out as well.
    VrimAppBase* app = withApp ? GetApp() : nullptr;
    AppendSystemInfo(out, app != nullptr);
    if (app) {
        const std::string header = app->GetCrashReportHeader();
        if (!header.empty()) {
            out.Append("\r\n");
            // Appended as raw bytes, not through Format, so a percent sign in the application's
            // text is not taken as a conversion.
            out.Append(header.data(), header.size());
        }
    }
}

std::string CrashReporter::SystemInfoText()
{
    std::vector<char> buffer(4096);
    plat::FixedText text(buffer.data(), buffer.size());
    AppendSystemInfo(text, GetApp() != nullptr);
    return std::string(text.Data(), text.Size());
}

// Adds a final line break to the report before writing. The static buffer is shared by all calls,
// so two calls must not overlap.
bool CrashReporter::WriteCrashFile(const char* report, size_t length, const char* path)
{
    std::vector<char> bytes;
    // The signal handler's first write must not allocate: it goes through a fixed buffer.
    static char withEnd[kReportSize + 2];
    // A report that fills all 65536 bytes of gReport still fits here, as the two extra bytes bring
    // it exactly to the buffer's size. Only the longer second report can need the vector.
    if (length + 2 <= sizeof withEnd) {
        std::memcpy(withEnd, report, length);
        std::memcpy(withEnd + length, "\r\n", 2);
        return plat::WriteFileSafely(path, withEnd, length + 2);
    }
    bytes.assign(report, report + length);
    bytes.push_back('\r');
    bytes.push_back('\n');
    return plat::WriteFileSafely(path, bytes.data(), bytes.size());
}

void CrashReporter::ExceptionFilter(const plat::CrashEvent& event) { HandleException(event); }

void CrashReporter::HandleException(const plat::CrashEvent& event)
{
    // First the report from what needs no allocation, on disk before anything else is tried.
    int walkError = 0;
    // A negative count means that the walk itself failed: the frames are then taken from the
    // registers and the map file pass is skipped. A count of 0 also uses the registers but keeps
    // that pass.
    int count = plat::WalkStack(event.context, gFrames, kMaxFrames, walkError);
    const bool symbolsAvailable = count >= 0;
    if (count < 0)
        count = 0;
    plat::FixedText first(gReport, sizeof gReport);
    ComposeReport(first, event, gFrames, count, walkError, nullptr, false, gTitle, sizeof gTitle);
    WriteCrashFile(first.Data(), first.Size());

    // The application is first called here, after the plain report has been handed to the file, so
    // a second fault inside it cannot prevent that write.
    VrimAppBase* app = GetApp();
    if (app)
        app->SuspendForCrash();

    // Then the full report: names and source lines from the debug information, the application's
    // own lines.
    std::vector<char> buffer(4 * kReportSize);
    // Function names and source lines make this report longer, hence four times the room, 256 KB.
    // The heap may be used from here on.
    plat::FixedText full(buffer.data(), buffer.size());
    {
        // The block ends the symbol session before the clipboard, the map file and the windows are
        // dealt with.
        plat::SymbolSession symbols;
        ComposeReport(full, event, gFrames, count, walkError, symbols.IsOpen() ? &symbols : nullptr, true, gTitle,
                      sizeof gTitle);
    }
    std::string report(full.Data(), full.Size());
    // The clipboard gets the text before the map file pass, so it keeps the logical addresses that
    // the file and the window may show as names.
    if (app && !app->mPlayingDemo)
        plat::SetClipboardText(report);
    if (symbolsAvailable)
        ResolveMapFileSymbols(report);
    WriteCrashFile(report.data(), report.size());

    if (app) {
        if (app->mRecordingDemo) {
            // The stream ends with an idle record at the crash's update.
            app->WriteDemoRecordTiming();
            app->mDemoBuffer.WriteBits(0, 1);
            app->mDemoBuffer.WriteBits(DEMO_IDLE, 5);
            app->WriteDemoFile();
            gAttachFilePath = app->mDemoFileName;
        }
        gAttachFile = app->mRecordingDemo;
        const std::string extra = app->GetCrashReportExtra();
        // There is one attachment at most, so a file named by the application takes the place of
        // the demo set above.
        if (!extra.empty()) {
            gAttachFilePath = extra;
            gAttachFile = true;
        }
        // Both flags are cleared only here because the clipboard test, the closing of the demo and
        // gAttachFile above still read them.
        app->mRecordingDemo = false;
        app->mPlayingDemo = false;
    }
    ShowErrorWindow(gTitle, report);
}

// ---- map files ----

bool ParseHex(std::string_view text, uint32_t& value)
{
    // Built in a local so that value keeps its old content when a character is rejected.
    uint32_t result = 0;
    for (const char c : text) {
        const int digit = plat::HexDigitValue(c);
        if (digit < 0)
            return false;
        // Each digit moves the earlier ones up four bits: "1A" gives 1, then 0x1A. Beyond eight
        // digits the top ones are shifted out; the callers here pass eight at most.
        result = (result << 4) | uint32_t(digit);
    }
    value = result;
    return true;
}

namespace {

using LogicalAddress = std::pair<uint32_t, uint32_t>;

struct SourceLine {
    std::string file;
    int32_t line;
};

// The entry with the greatest address not above the given one, in the same section.
template <typename Map>
typename Map::const_iterator FindAtOrBefore(const Map& map, const LogicalAddress& address)
{
    // upper_bound finds the first entry above the address, so the one before it is wanted. With
    // entries at 1:100 and 1:200, the address 1:1FF finds 1:200 and steps back to 1:100.
    auto it = map.upper_bound(address);
    if (it == map.begin())
        return map.end();
    --it;
    // Stepping back can land in the section before: 2:10 with no entry at or below it in section 2
    // would otherwise take the last one of section 1.
    return it->first.first == address.first ? it : map.end();
}

// Accepts leading spaces followed by digits up to the end. A blank field, a trailing space or a
// number above INT32_MAX fails and leaves value unchanged.
bool ParseDecimalField(std::string_view text, int32_t& value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i == text.size())
        return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
        // Tested after every digit, so v is at most INT32_MAX before the next multiplication and
        // the 64-bit value cannot overflow.
        if (v > INT32_MAX)
            return false;
    }
    value = int32_t(v);
    return true;
}

std::string FirstMapFile()
{
    // The ending is compared with case, and among several map files the order of ListFolder
    // decides.
    for (const std::string& name : plat::ListFolder("."))
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".map") == 0)
            return name;
    return {};
}

}  // namespace

void CrashReporter::ResolveMapFileSymbols(std::string& report)
{
    const std::string mapFile = FirstMapFile();
    if (!mapFile.empty())
        ResolveMapFileSymbols(report, mapFile);
}

// Reads the map file into two ordered tables, functions and source lines by address, then replaces
// addresses in the report from them. A file that cannot be opened leaves the report as it is.
void CrashReporter::ResolveMapFileSymbols(std::string& report, const std::string& mapFile)
{
    std::ifstream in(mapFile, std::ios::binary);
    if (!in)
        return;
    std::map<LogicalAddress, std::string> symbols;
    std::map<LogicalAddress, SourceLine> lines;
    std::string source;
    bool haveSource = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > 4095)
            continue;  // no line of a map file is this long: skipped whole
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        uint32_t section = 0, offset = 0;
        // A symbol line has its section in columns 1 to 4, the offset in 6 to 13 and the name from
        // 21 up to the next space. " 0001:00000010       _main f" stores _main at 1:10. The length
        // test comes first because it makes the fixed positions valid.
        if (line.size() > 22 && line[5] == ':') {
            if (!ParseHex(std::string_view(line).substr(1, 4), section) ||
                !ParseHex(std::string_view(line).substr(6, 8), offset) || line[20] != ' ')
                continue;
            const size_t end = line.find(' ', 21);
            if (end == std::string::npos)
                continue;
            symbols[{section, offset}] = line.substr(21, end - 21);
        } else if (line.compare(0, 12, "Line numbers") == 0) {
            // The source name is what stands between the first '(' and the last ')': "Line numbers
            // for a.obj(src\a.cpp) segment .text" gives "src\a.cpp". Without an opening bracket
            // the name starts at the beginning of the line.
            const size_t open = line.find('(');
            const size_t close = line.rfind(')');
            const size_t from = open == std::string::npos ? 0 : open + 1;
            const size_t to = close == std::string::npos || close < from ? line.size() : close;
            source = line.substr(from, to - from);
            haveSource = true;
        } else if (haveSource && line.size() == 80) {
            for (size_t k = 0; k < 4; ++k) {
                const std::string_view entry = std::string_view(line).substr(20 * k, 20);
                int32_t number = 0;
                if (!ParseDecimalField(entry.substr(0, 6), number) || !ParseHex(entry.substr(7, 4), section) ||
                    !ParseHex(entry.substr(12, 8), offset))
                    continue;
                lines[{section, offset}] = {source, number};
            }
        }
    }

    // Starting at 4 guarantees four characters before any colon that is looked at.
    for (size_t i = 4; i < report.size(); ++i) {
        if (report[i] != ':')
            continue;
        const size_t p = i - 4;
        uint32_t section = 0, offset = 0;
        if (!ParseHex(std::string_view(report).substr(p, 4), section) ||
            !ParseHex(std::string_view(report).substr(i + 1, 8), offset))
            continue;
        const LogicalAddress address{section, offset};
        const auto symbol = FindAtOrBefore(symbols, address);
        if (symbol == symbols.end())
            continue;
        std::string text = plat::Demangle(symbol->second.c_str());
        char number[32];
        // The distance is shown only when it is not zero: offset 0x15 in a function at 0x10 reads
        // "+0x5", its first byte just the name.
        if (offset != symbol->first.second) {
            std::snprintf(number, sizeof number, "+0x%X", offset - symbol->first.second);
            text += number;
        }
        const auto place = FindAtOrBefore(lines, address);
        if (place != lines.end()) {
            std::snprintf(number, sizeof number, " +0x%X", offset - place->first.second);
            text += "\r\n    " + place->second.file + " line " + std::to_string(place->second.line) + number;
        }
        // An address is 13 characters long, 4 + 1 + 8, but at the end of the report fewer may
        // follow the colon, as ParseHex accepts a shorter text.
        const size_t length = std::min<size_t>(13, report.size() - p);
        report.replace(p, length, text);
        // The index stays where the colon was, so the scan moves forward whatever the length of
        // the new text.
        i = p + 4;
    }
}

}  // namespace Vrim
