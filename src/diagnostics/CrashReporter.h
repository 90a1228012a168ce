#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/crash/CrashSignals.h"

namespace plat {
class FixedText;
class SymbolSession;
}  // namespace plat

namespace Vrim {

class VrimAppBase;

// Turns every fault that no one else handles into the crash report: "crash.txt" in the working
// folder (written first, from the signal handler, without allocating), the clipboard and the
// fatal-error window, from which the report can be submitted. One static instance installs it
// before the entry point runs and removes it at exit.
class CrashReporter {
public:
    CrashReporter();
    ~CrashReporter();
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    // The application object (the framework's global); null while there is none.
    static VrimAppBase* GetApp();
    // Whether the static instance has installed the handler; naming it links the reporter in.
    static bool IsInstalled();

    static void ExceptionFilter(const plat::CrashEvent& event);
    static void HandleException(const plat::CrashEvent& event);

    // Report pieces; each appends whole lines ending in "\r\n".
    static const char* ExceptionName(uint32_t code);  // null for a code outside the table
    static void AppendExceptionLines(plat::FixedText& out, const plat::CrashEvent& event, char* title,
                                     size_t titleLength);
    static void AppendRegisterLines(plat::FixedText& out, const plat::CrashRegisters& registers);
    static void AppendStackLines(plat::FixedText& out, const plat::StackFrame* frames, int count,
                                 int walkError, plat::SymbolSession* symbols);
    static void WalkStackByFrames(plat::FixedText& out, const plat::CrashRegisters& registers);
    static void AppendSystemInfo(plat::FixedText& out, bool withLibraries);
    // The whole report of an event; symbols null: names from the symbol tables only.
    static void ComposeReport(plat::FixedText& out, const plat::CrashEvent& event, const plat::StackFrame* frames,
                              int count, int walkError, plat::SymbolSession* symbols, bool withApp,
                              char* title, size_t titleLength);
    static std::string SystemInfoText();
    static bool WriteCrashFile(const char* report, size_t length, const char* path = "crash.txt");

    static const char* StripPath(const char* path);
    // Rewrites each "SSSS:OOOOOOOO" logical address of the report into the function (and source
    // line) that the first "*.map" file of the working folder gives for it.
    static void ResolveMapFileSymbols(std::string& report);
    static void ResolveMapFileSymbols(std::string& report, const std::string& mapFile);

    // The crash windows (CrashWindows.h); they return when the user is done.
    static void ShowErrorWindow(const std::string& title, const std::string& report);
    static void ShowSubmitInfoWindow();
    static void SubmitInfoContinue(const std::string& userText);
    static void ShowProgressWindow();
    static void ProgressTimerTick();  // every 20 ms
    static void ProgressSecondTick();  // every second
    static void ProgressClose();  // the progress window's close box and Abort
    static const std::string& ProgressStatusText();
    static bool IsProgressShown();

    // The submission: the request that carries the report, and the thread that sends it.
    static std::string BuildReportRequest();
    static void PostReportThread();
    static void StartPostReportThread();
    static void WaitForPostReportThread();
};

// Hexadecimal digits to a number; false at any other character; an empty text is 0.
bool ParseHex(std::string_view text, uint32_t& value);

// The crash windows' and the submission's inputs.
extern std::string gSubmitHost;
extern std::string gErrorTitle;
extern std::string gErrorText;
extern std::string gUserText;
extern bool gAttachFile;
extern std::string gAttachFilePath;
extern bool gCrashWindowDone;

}  // namespace Vrim
