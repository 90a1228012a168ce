// HTTP results passing through the application's demo stream.
#include <filesystem>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LocalHttpServer.h"
#include "app/VrimAppBase.h"
#include "diagnostics/HTTPTransfer.h"
#include "platform/Backend.h"
#include "platform/headless/HeadlessBackend.h"

using Vrim::HTTPTransfer;
using diagtest::LocalHttpServer;

namespace {

const char* const kRequest = "GET / HTTP/1.1\r\nHost: local\r\nConnection: close\r\n\r\n";

// What one poll of a transfer showed.
struct Seen {
    int32_t update;
    int32_t transferId;
    int32_t result;
    std::string content;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << "{" << s.update << " #" << s.transferId << " " << s.result << " '" << s.content << "'}";
}

bool IsFinal(int32_t result)
{
    return result != HTTPTransfer::TRANSFER_IN_PROGRESS && result != HTTPTransfer::TRANSFER_NOT_STARTED;
}

class HTTPTransferDemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::SetBackend(std::make_unique<plat::HeadlessBackend>());
        mDemoFile = (std::filesystem::temp_directory_path() / ("kelvarra-http-demo-" + std::to_string(getpid()) + ".dmo")).string();
    }
    void TearDown() override
    {
        mApp.reset();
        plat::SetBackend(nullptr);
        std::remove(mDemoFile.c_str());
    }
    Vrim::VrimAppBase& MakeApp()
    {
        mApp.reset();
        mApp = std::make_unique<Vrim::VrimAppBase>();
        mApp->mDemoFileName = mDemoFile;
        return *mApp;
    }

    std::string mDemoFile;
    std::unique_ptr<Vrim::VrimAppBase> mApp;
};

// One run: transfer a starts at update 1; b starts 20 updates after a has its final result, and
// the run ends 3 updates after b has its own. Every update first replays the records due (as the
// input step does), then counts the update and polls a, then b.
struct DemoRun {
    bool playing = false;
    std::string address;
    // Given when playing: the recorded run's ids and b's start, as a new process would repeat them.
    int32_t idA = 0, idB = 0;
    int32_t startB = 0, length = 0;
    std::vector<Seen> seen;
    // Only a transfer thread ends a request.
    bool pendingAtEnd = false;
    bool threadStarted = false;

    void Go(Vrim::VrimAppBase& app)
    {
        HTTPTransfer a, b;
        int32_t endAt = playing ? length : 0;
        for (int32_t step = 1; step < 2000; ++step) {
            if (playing) {
                if (step > length)
                    break;
                app.ReplayDemoRecords();
            } else if (endAt != 0 && step > endAt) {
                break;
            }
            ++app.mUpdateCount;
            if (step == 1)
                Start(a, idA);
            if (step == startB)
                Start(b, idB);
            a.SyncDemoResult();
            b.SyncDemoResult();
            Note(app, a);
            if (step >= startB && startB != 0)
                Note(app, b);
            if (!playing) {
                if (startB == 0 && IsFinal(a.GetResult()))
                    startB = step + 20;
                if (startB != 0 && step >= startB && endAt == 0 && IsFinal(b.GetResult()))
                    endAt = step + 3;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        pendingAtEnd = a.mPending && b.mPending;
        if (!playing) {
            idA = a.mTransferId;
            idB = b.mTransferId;
            length = app.mUpdateCount;
        }
    }
    void Start(HTTPTransfer& transfer, int32_t id)
    {
        transfer.StartRequest(address, kRequest);
        threadStarted = threadStarted || transfer.mThreadRunning;
        if (playing)
            transfer.mTransferId = id;
    }
    void Note(Vrim::VrimAppBase& app, HTTPTransfer& transfer)
    {
        const int32_t result = transfer.GetResult();
        seen.push_back({app.mUpdateCount, transfer.mTransferId, result, IsFinal(result) ? transfer.GetContent() : ""});
    }
};

}  // namespace

TEST_F(HTTPTransferDemoTest, PlaybackSeesTheRecordedResultsWithoutAThread)
{
    DemoRun recorded;
    {
        LocalHttpServer server({{{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}},
                                {{"HTTP/1.1 404 Not Found\r\n\r\n"}}});
        recorded.address = server.Address();
        Vrim::VrimAppBase& app = MakeApp();
        app.mRecordingDemo = true;
        app.mDemoStarted = true;
        recorded.Go(app);
        ASSERT_TRUE(app.WriteDemoFile());
        EXPECT_EQ(server.Requests().size(), 2u);
    }
    ASSERT_NE(recorded.startB, 0) << "a never finished";
    EXPECT_FALSE(recorded.pendingAtEnd);
    // Both transfers reached their final results: the server's answers, and the body of the first.
    const auto finalOf = [&](int32_t id) {
        Seen last{};
        for (const Seen& s : recorded.seen)
            if (s.transferId == id)
                last = s;
        return last;
    };
    EXPECT_EQ(finalOf(recorded.idA).result, HTTPTransfer::TRANSFER_DONE);
    EXPECT_EQ(finalOf(recorded.idA).content, "hello");
    EXPECT_EQ(finalOf(recorded.idB).result, HTTPTransfer::TRANSFER_NOT_FOUND);

    // The server is gone: a transfer of its own would fail to connect.
    Vrim::VrimAppBase& app = MakeApp();
    app.mPlayingDemo = true;
    std::string error;
    ASSERT_TRUE(app.ReadDemoFile(error)) << error;
    DemoRun played = recorded;
    played.playing = true;
    played.seen.clear();
    played.threadStarted = false;
    played.Go(app);
    EXPECT_FALSE(played.threadStarted);
    EXPECT_TRUE(played.pendingAtEnd);
    // b's records came at updates where a, polled first, found a record of another id.
    EXPECT_EQ(played.seen, recorded.seen);
    EXPECT_EQ(app.mDemoStreamError, "");
    EXPECT_TRUE(app.mDemoHeaderPending);
    EXPECT_LT(app.mDemoBuffer.GetDataBits() - app.mDemoBuffer.GetReadBitPos(), 8);
}

TEST_F(HTTPTransferDemoTest, ResultChangesAreRecordedOnceWithTheirContent)
{
    Vrim::VrimAppBase& app = MakeApp();
    app.mRecordingDemo = true;
    HTTPTransfer transfer;
    app.mUpdateCount = 3;
    transfer.SyncDemoResult();  // still not started: nothing changed
    transfer.mResult = HTTPTransfer::TRANSFER_IN_PROGRESS;
    transfer.mContent = "partial";
    transfer.SyncDemoResult();
    transfer.SyncDemoResult();  // unchanged: no second record
    app.mUpdateCount = 5;
    transfer.mResult = HTTPTransfer::TRANSFER_DONE;
    transfer.mContent = "whole";
    transfer.SyncDemoResult();
    EXPECT_EQ(transfer.mLastRecordedResult, HTTPTransfer::TRANSFER_DONE);

    Vrim::Buffer& stream = app.mDemoBuffer;
    struct Record {
        int32_t delta, result;
        const char* content;
    };
    for (const Record& r : {Record{3, HTTPTransfer::TRANSFER_IN_PROGRESS, ""}, Record{2, HTTPTransfer::TRANSFER_DONE, "whole"}}) {
        EXPECT_EQ(stream.ReadBits(4, false), r.delta);
        EXPECT_EQ(stream.ReadBits(1, false), 0);
        EXPECT_EQ(stream.ReadBits(5, false), Vrim::DEMO_HTTP_RESULT);
        EXPECT_EQ(stream.ReadInt32(), transfer.mTransferId);
        EXPECT_EQ(stream.ReadByte(), r.result);
        EXPECT_EQ(stream.ReadString(), r.content);
    }
    EXPECT_LT(stream.GetDataBits() - stream.GetReadBitPos(), 8);
}
