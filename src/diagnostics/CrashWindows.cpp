#include <chrono>
#include <mutex>
#include <thread>

#include "app/VrimAppBase.h"
#include "diagnostics/CrashReporter.h"
#include "diagnostics/HTTPTransfer.h"
#include "files/Buffer.h"
#include "files/Utilities.h"
#include "platform/Backend.h"
#include "platform/Messages.h"
#include "platform/Thread.h"

// The crash windows are the platform's message boxes: the fatal-error box (with a report server:
// Yes sends, No closes), the details box (OK continues, Cancel aborts) and the progress loop,
// whose failure box offers Retry or Cancel.
namespace Vrim {

namespace {

const char* const kErrorHeader = "An unexpected error has occured!";
const char* const kDetailsPrompt =
    "Please help out by providing as much information as you can about this crash.";
const char* const kFailureText = "Failed to connect to server.";
const char* const kBoundary = "---------------------------7d3e1f30eec";
constexpr size_t kUserTextMax = 8191;
// Without a window to press Abort in, a transfer that hangs is given up after this long.
constexpr int kProgressLimitMs = 60000;

bool gSubmitInfoShown = false;
bool gProgressShown = false;
int gDotCount = 0;
std::string gStatusText;
std::mutex gPostThreadMutex;
plat::Thread gPostThread;

void AppendPart(std::string& body, const std::string& boundary, const std::string& name,
                const std::string& value)
{
    body += "--";
    body += boundary;
    body += "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    body += value;
    body += "\r\n";
}

// The usual boundary, lengthened until no field's contents hold it, so that nothing a user types
// or attaches can end a field early.
std::string ChooseBoundary(const std::vector<const std::string*>& contents)
{
    std::string boundary = kBoundary;
    auto occurs = [&] {
        for (const std::string* text : contents)
            if (text->find(boundary) != std::string::npos)
                return true;
        return false;
    };
    for (unsigned n = 1; occurs(); ++n)
        boundary = kBoundary + FormatText("%08x", n * 2654435761u);
    return boundary;
}

}  // namespace

void CrashReporter::ShowErrorWindow(const std::string& title, const std::string& report)
{
    gErrorTitle = title;
    gErrorText = report;
    const bool server = !gSubmitHost.empty();
    const bool canSend = server && GetApp() != nullptr;
    std::string text = std::string(kErrorHeader) + "\r\n\r\n" + report;
    if (canSend)
        text += "\r\n\r\nSend Report?";
    const int answer = plat::ShowMessageBox(nullptr, text, "Fatal Error!",
                                            (canSend ? plat::MB_YESNO : plat::MB_OK) | plat::MB_ICONERROR);
    if (canSend && answer == plat::IDYES)
        ShowSubmitInfoWindow();
    else
        gCrashWindowDone = true;

    // The message loop of the progress window: its two timers.
    int elapsed = 0;
    while (!gCrashWindowDone && gProgressShown) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        elapsed += 20;
        ProgressTimerTick();
        if (elapsed % 1000 == 0)
            ProgressSecondTick();
        if (elapsed >= kProgressLimitMs && !gReportTransfer.mAbort)
            ProgressClose();
    }
    gCrashWindowDone = true;
    WaitForPostReportThread();
}

void CrashReporter::ShowSubmitInfoWindow()
{
    gSubmitInfoShown = true;
    const bool canContinue = GetApp() != nullptr;
    const int answer = plat::ShowMessageBox(nullptr, kDetailsPrompt, "Error Details",
                                            canContinue ? plat::MB_OKCANCEL : plat::MB_OK);
    if (canContinue && answer == plat::IDOK)
        SubmitInfoContinue("");
    else
        gCrashWindowDone = true;
}

void CrashReporter::SubmitInfoContinue(const std::string& userText)
{
    gUserText = userText.substr(0, kUserTextMax);
    ShowProgressWindow();
    StartPostReportThread();
}

void CrashReporter::ShowProgressWindow()
{
    gProgressShown = true;
    gStatusText = "Please Wait";
}

bool CrashReporter::IsProgressShown() { return gProgressShown; }

const std::string& CrashReporter::ProgressStatusText() { return gStatusText; }

void CrashReporter::ProgressSecondTick()
{
    ++gDotCount;
    gStatusText = "Please Wait";
    for (int i = 0; i < gDotCount % 10; ++i)
        gStatusText += " .";
}

void CrashReporter::ProgressClose()
{
    gReportTransfer.mAbort = true;
    gReportTransfer.mExit = true;
}

void CrashReporter::ProgressTimerTick()
{
    gReportTransfer.SyncDemoResult();
    switch (gReportTransfer.GetResult()) {
    case HTTPTransfer::TRANSFER_IN_PROGRESS:
    case HTTPTransfer::TRANSFER_NOT_STARTED: return;
    case HTTPTransfer::TRANSFER_DONE:
    case HTTPTransfer::TRANSFER_ABORTED: gCrashWindowDone = true; return;
    default: break;
    }
    // The submission thread may still be inside StartRequest; it has to be done before the reset.
    WaitForPostReportThread();
    gReportTransfer.Reset();
    if (plat::ShowMessageBox(nullptr, kFailureText, "Connection Failed", plat::MB_RETRYCANCEL) == plat::IDRETRY)
        StartPostReportThread();
    else
        gCrashWindowDone = true;
}

std::string CrashReporter::BuildReportRequest()
{
    VrimAppBase* app = GetApp();
    const std::string product = app ? app->mProductName : std::string();
    const std::string version = app ? app->mProductVersion : std::string();
    std::string file;
    if (gAttachFile) {
        Buffer contents;
        if (app && app->ReadFileToBuffer(gAttachFilePath, contents) && contents.GetBytes())
            file.assign(reinterpret_cast<const char*>(contents.GetBytes()), size_t(contents.GetByteLength()));
    }
    const std::string boundary =
        ChooseBoundary({&product, &version, &gUserText, &gErrorTitle, &gErrorText, &file});

    std::string body;
    AppendPart(body, boundary, "prod", product);
    AppendPart(body, boundary, "version", version);
    AppendPart(body, boundary, "usertext", gUserText);
    AppendPart(body, boundary, "errortitle", gErrorTitle);
    AppendPart(body, boundary, "errortext", gErrorText);
    if (gAttachFile) {
        body += "--";
        body += boundary;
        body += "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"orvant.dmo\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\n";
        body += file;
        body += "\r\n";
    }
    body += "--";
    body += boundary;
    body += "--\r\n";

    std::string request = "POST /vastel_error.php HTTP/1.1\r\n";
    request += "Content-Type: multipart/form-data; boundary=";
    request += boundary;
    request += "\r\nUser-Agent: Mozilla/4.0 (compatible; orvant)\r\n";
    request += "Host: " + gSubmitHost + "\r\n";
    request += FormatText("Content-Length: %d\r\n", int(body.size()));
    request += "Connection: close\r\n\r\n";
    return request + body;
}

void CrashReporter::PostReportThread() { gReportTransfer.StartRequest(gSubmitHost, BuildReportRequest()); }

void CrashReporter::StartPostReportThread()
{
    std::lock_guard lock(gPostThreadMutex);
    gPostThread = plat::Thread("report post", [] { PostReportThread(); });
}

void CrashReporter::WaitForPostReportThread()
{
    std::lock_guard lock(gPostThreadMutex);
    gPostThread.Join();
}

}  // namespace Vrim
