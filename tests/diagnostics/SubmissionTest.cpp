/*
 * Checks how a crash report is built as a multipart POST request, offered to the user in message
 * boxes and sent over HTTP. The reporter takes its input from Vrim globals, so the fixture resets
 * them around each test and installs a headless backend that records the boxes and plays scripted
 * answers. Some tests compare the built request with expected text, others run the dialogs or the
 * posting thread, partly against a local server. Sending needs both a submit host and an
 * application, so tests that send call MakeApp and set the host first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "LocalHttpServer.h"
#include "app/VrimAppBase.h"
#include "diagnostics/CrashReporter.h"
#include "diagnostics/HTTPTransfer.h"
#include "platform/Backend.h"
#include "platform/Messages.h"
#include "platform/headless/HeadlessBackend.h"

using Vrim::CrashReporter;
using diagtest::LocalHttpServer;

namespace {

const std::string kBoundary = "---------------------------7d3e1f30eec";
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// The CRLF after the value belongs to the delimiter that follows, not to the value. An empty value
// therefore leaves the blank line directly followed by one more CRLF.
std::string Part(const std::string& name, const std::string& value)
{
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

class SubmissionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<plat::HeadlessBackend>();
        // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
        mBoxes = backend.get();
        plat::SetBackend(std::move(backend));
        Vrim::gSubmitHost.clear();
        Vrim::gUserText.clear();
        Vrim::gErrorTitle = "Exception at 0001:00000010";
        Vrim::gErrorText = "Exception: Access Violation\r\n";
        Vrim::gAttachFile = false;
        Vrim::gAttachFilePath.clear();
        Vrim::gCrashWindowDone = false;
    }
    void TearDown() override
    {
        // The transfer is global and outlives the test. Without the reset, a TRANSFER_DONE from
        // one test could still be there when another expects TRANSFER_NOT_STARTED.
        Vrim::gReportTransfer.Reset();
        mApp.reset();
        plat::SetBackend(nullptr);
        Vrim::gSubmitHost.clear();
    }
    // Kept out of SetUp because one test needs the reporter to run with no application at all. The
    // name and version set here come back as the prod and version parts.
    Vrim::VrimAppBase& MakeApp()
    {
        mApp = std::make_unique<Vrim::VrimAppBase>();
        mApp->mProductName = "Kelvarra";
        mApp->mProductVersion = "1.0";
        return *mApp;
    }
    // The request as it stands, split at its empty line.
    static std::pair<std::string, std::string> Split(const std::string& request)
    {
        // The header keeps the CRLF of its last line (end + 2) and the body starts after the empty
        // line (end + 4). The request must contain that empty line for the offsets to mean
        // anything.
        const size_t end = request.find("\r\n\r\n");
        return {request.substr(0, end + 2), request.substr(end + 4)};
    }

    plat::HeadlessBackend* mBoxes = nullptr;
    std::unique_ptr<Vrim::VrimAppBase> mApp;
};

}  // namespace

TEST_F(SubmissionTest, RequestCarriesFivePartsAndCountsTheBodyOnly)
{
    MakeApp();
    Vrim::gSubmitHost = "reports.example:8080";
    const auto [header, body] = Split(CrashReporter::BuildReportRequest());
    EXPECT_EQ(body, Part("prod", "Kelvarra") + Part("version", "1.0") + Part("usertext", "") +
                        Part("errortitle", Vrim::gErrorTitle) + Part("errortext", Vrim::gErrorText) + "--" +
                        kBoundary + "--\r\n");
    // The port belongs in the Host line, and Content-Length is the size of the body alone, without
    // the header lines or the empty line.
    EXPECT_EQ(header, "POST /vastel_error.php HTTP/1.1\r\n"
                      "Content-Type: multipart/form-data; boundary=" + kBoundary + "\r\n"
                      "User-Agent: Mozilla/4.0 (compatible; orvant)\r\n"
                      "Host: reports.example:8080\r\n"
                      "Content-Length: " + std::to_string(body.size()) + "\r\n"
                      "Connection: close\r\n");
}

TEST_F(SubmissionTest, AttachedFileIsSentAsItsBytesOrEmpty)
{
    MakeApp();
    const std::string path = ::testing::TempDir() + "/kelvarra-attach.dmo";
    {
        std::ofstream out(path, std::ios::binary);
        // The length 5 is explicit because a plain C string would end at the zero byte after "de".
        // The enclosing scope closes the stream, so the bytes are on disk before the request reads
        // them.
        out << std::string("de\0mo", 5);
    }
    // The file name sent is fixed and does not follow the name of the file on disk.
    const std::string head = "--" + kBoundary +
                             "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"orvant.dmo\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n";
    Vrim::gAttachFile = true;
    Vrim::gAttachFilePath = path;
    std::string body = Split(CrashReporter::BuildReportRequest()).second;
    EXPECT_NE(body.find(head + std::string("de\0mo", 5) + "\r\n--" + kBoundary + "--\r\n"), std::string::npos);
    // A file that cannot be found still gets its part, with nothing between the part's header and
    // the closing delimiter.
    Vrim::gAttachFilePath = path + ".missing";
    body = Split(CrashReporter::BuildReportRequest()).second;
    EXPECT_NE(body.find(head + "\r\n--" + kBoundary + "--\r\n"), std::string::npos);
    std::filesystem::remove(path);
}

TEST_F(SubmissionTest, ABoundaryInTheUsersWordsOrTheFileIsNeverTheOneUsed)
{
    MakeApp();
    const std::string path = ::testing::TempDir() + "/kelvarra-boundary.dmo";
    {
        std::ofstream out(path, std::ios::binary);
        // The file holds the usual boundary followed by 00000001 while the user's text holds the
        // bare one, so neither of these two can be chosen.
        out << "\r\n--" << kBoundary << "00000001\r\nContent-Disposition: form-data; name=\"x\"\r\n";
    }
    Vrim::gUserText = "it broke\r\n--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"prod\"\r\n\r\nX";
    Vrim::gAttachFile = true;
    Vrim::gAttachFilePath = path;
    const auto [header, body] = Split(CrashReporter::BuildReportRequest());
    const std::string key = "boundary=";
    const size_t at = header.find(key);
    ASSERT_NE(at, std::string::npos);
    // The boundary is read back from the header, since the test cannot know which one was picked.
    // It runs from behind "boundary=" to the end of that line.
    const std::string boundary = header.substr(at + key.size(), header.find("\r\n", at) - at - key.size());
    // Every field starts with the delimiter, and only the seven real ones do.
    size_t delimiters = 0;
    for (size_t p = body.find("--" + boundary); p != std::string::npos; p = body.find("--" + boundary, p + 1))
        ++delimiters;
    EXPECT_EQ(delimiters, 7u); // prod, version, usertext, errortitle, errortext, demofile, the closing one
    // The user's text must arrive unchanged: a collision is resolved by another boundary, not by
    // editing the text.
    EXPECT_NE(body.find("name=\"usertext\"\r\n\r\n" + Vrim::gUserText + "\r\n--" + boundary), std::string::npos);
    Vrim::gUserText.clear();
    Vrim::gAttachFile = false;
    std::filesystem::remove(path);
}

TEST_F(SubmissionTest, PostedReportReachesTheServerWithItsPort)
{
    MakeApp();
    LocalHttpServer server({{{kOk}}});
    Vrim::gSubmitHost = server.Address();
    // The details text is cut to 8191 characters.
    CrashReporter::SubmitInfoContinue(std::string(8191, 'a') + "cut");
    EXPECT_EQ(Vrim::gUserText, std::string(8191, 'a'));
    // Built only after SubmitInfoContinue, which stores the shortened text that becomes the
    // usertext part. Built earlier, it would not match what was posted.
    const std::string expected = CrashReporter::BuildReportRequest();
    // Posting runs in the background, so both waits must come before the result and the server's
    // requests are looked at.
    CrashReporter::WaitForPostReportThread();
    Vrim::gReportTransfer.WaitUntilDone();
    EXPECT_EQ(Vrim::gReportTransfer.GetResult(), Vrim::HTTPTransfer::TRANSFER_DONE);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], expected);
    EXPECT_NE(expected.find("Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"), std::string::npos);
}

TEST_F(SubmissionTest, WithoutReportServerTheWindowOnlyCloses)
{
    MakeApp();
    CrashReporter::ShowErrorWindow("Exception at 0001:00000010", "the report\r\n");
    ASSERT_EQ(mBoxes->ShownBoxes().size(), 1u);
    const auto& box = mBoxes->ShownBoxes()[0];
    EXPECT_EQ(box.caption, "Fatal Error!");
    // The mask keeps only the button type, so other bits in the flags do not matter. A lone OK
    // button means that no sending is offered.
    EXPECT_EQ(box.flags & plat::MB_TYPEMASK, plat::MB_OK);
    EXPECT_NE(box.text.find("An unexpected error has occured!"), std::string::npos);
    EXPECT_NE(box.text.find("the report"), std::string::npos);
    EXPECT_TRUE(Vrim::gCrashWindowDone);
    EXPECT_EQ(Vrim::gErrorText, "the report\r\n");
}

// A host is set but MakeApp is not called, and the box falls back to a lone OK button.
TEST_F(SubmissionTest, WithoutApplicationNothingCanBeSent)
{
    Vrim::gSubmitHost = "127.0.0.1:1";
    CrashReporter::ShowErrorWindow("title", "report");
    ASSERT_EQ(mBoxes->ShownBoxes().size(), 1u);
    EXPECT_EQ(mBoxes->ShownBoxes()[0].flags & plat::MB_TYPEMASK, plat::MB_OK);
}

TEST_F(SubmissionTest, SendRetryAfterFailureThenSucceed)
{
    MakeApp();
    // The first attempt finds a server error, the retry goes through.
    LocalHttpServer server({{{"HTTP/1.1 500 Oops\r\n\r\n"}}, {{kOk}}});
    Vrim::gSubmitHost = server.Address();
    // Answers are used up in the order in which the boxes appear, so they must be queued before
    // ShowErrorWindow runs.
    mBoxes->ScriptAnswer(plat::IDYES);    // Send Report
    mBoxes->ScriptAnswer(plat::IDOK);     // Continue
    mBoxes->ScriptAnswer(plat::IDRETRY);  // Connection Failed
    CrashReporter::ShowErrorWindow("Exception at 0001:00000010", "the report\r\n");
    const auto& boxes = mBoxes->ShownBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].flags & plat::MB_TYPEMASK, plat::MB_YESNO);
    EXPECT_EQ(boxes[1].caption, "Error Details");
    EXPECT_EQ(boxes[2].caption, "Connection Failed");
    EXPECT_EQ(boxes[2].text, "Failed to connect to server.");
    EXPECT_EQ(boxes[2].flags & plat::MB_TYPEMASK, plat::MB_RETRYCANCEL);
    // The failed attempt reached the server too: a 500 answer leads to the same "Failed to
    // connect" box, and the retry sends a second request. Success adds no fourth box.
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(Vrim::gReportTransfer.GetResult(), Vrim::HTTPTransfer::TRANSFER_DONE);
    EXPECT_TRUE(Vrim::gCrashWindowDone);
}

TEST_F(SubmissionTest, DetailsAbortAndProgressStatusText)
{
    MakeApp();
    Vrim::gSubmitHost = "127.0.0.1:1";
    mBoxes->ScriptAnswer(plat::IDYES);
    mBoxes->ScriptAnswer(plat::IDCANCEL);  // Abort in the details box
    CrashReporter::ShowErrorWindow("t", "r");
    EXPECT_EQ(mBoxes->ShownBoxes().size(), 2u);
    EXPECT_TRUE(Vrim::gCrashWindowDone);
    // Aborting the details box closes the window without starting a transfer, so the address set
    // above is never contacted.
    EXPECT_EQ(Vrim::gReportTransfer.GetResult(), Vrim::HTTPTransfer::TRANSFER_NOT_STARTED);

    // The status text grows by a dot a second and starts over every ten.
    CrashReporter::ShowProgressWindow();
    std::vector<std::string> texts;
    for (int i = 0; i < 10; ++i) {
        // The tick is called directly, so ten seconds of progress pass without waiting.
        CrashReporter::ProgressSecondTick();
        texts.push_back(CrashReporter::ProgressStatusText());
    }
    auto dots = [](const std::string& text) {
        EXPECT_EQ(text.rfind("Please Wait", 0), 0u);
        // "Please Wait" is 11 characters long, and each dot after it is a space and a point. The
        // size check rejects anything left over behind the last pair.
        std::string rest = text.substr(11);
        size_t n = 0;
        while (rest.compare(2 * n, 2, " .") == 0)
            ++n;
        EXPECT_EQ(rest.size(), 2 * n) << text;
        return n;
    };
    // Only neighbouring texts are compared, so the count at the start does not matter: 3 must lead
    // to 4, and 9 back to 0.
    for (size_t i = 0; i + 1 < texts.size(); ++i)
        EXPECT_EQ(dots(texts[i + 1]), (dots(texts[i]) + 1) % 10) << texts[i];
}
