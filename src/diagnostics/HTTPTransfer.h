#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Thread.h"
#include "platform/crash/Socket.h"

namespace Vrim {

// Reads an HTTP/1.x response as it arrives: the status line, the headers that find the body's
// end (chunked coding, Content-Length, or the connection's close) and the body.
class HTTPResponseReader {
public:
    enum class Step { NeedData, Progress, End };

    void Feed(const char* bytes, size_t length) { mBuffer.append(bytes, length); }
    // One pass over the received bytes: consumes at most one header line, one chunk-size line or
    // one piece of body. Sets the result to a failure code and ends on a status other than 200.
    Step Pass();

    int32_t Failure() const { return mFailure; }  // 0, or TRANSFER_NOT_FOUND / TRANSFER_HTTP_ERROR
    int32_t ContentLength() const { return mContentLength; }
    const std::string& Content() const { return mContent; }
    std::string& Content() { return mContent; }

private:
    bool TakeLine(std::string& line);
    void Compact();

    std::string mBuffer;
    size_t mPos = 0;
    bool mHeadersDone = false;
    bool mChunked = false;
    int64_t mChunkLeft = 0;
    int64_t mBodyLeft = 0;
    // The line end after chunk data not yet received.
    int mSkipAfterChunk = 0;
    int32_t mFailure = 0;
    int32_t mContentLength = 0;
    std::string mContent;
};

// One caller-built HTTP request sent on a thread of its own; the owner polls the result.
class HTTPTransfer {
public:
    enum Result : int32_t {
        TRANSFER_DONE = 0,
        TRANSFER_NOT_STARTED = 1,
        TRANSFER_IN_PROGRESS = 2,
        TRANSFER_NOT_FOUND = 3,
        TRANSFER_HTTP_ERROR = 4,
        TRANSFER_ABORTED = 5,
        TRANSFER_SOCKET_ERROR = 6,
        TRANSFER_BAD_ADDRESS = 7,
        TRANSFER_CONNECT_FAILED = 8,
        TRANSFER_DISCONNECTED = 9,
    };

    HTTPTransfer();
    virtual ~HTTPTransfer();
    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;

    void Reset();
    void InitTransfer(const std::string& url);
    void StartRequest(const std::string& url, const std::string& request);
    void WaitUntilDone();
    // Passes the result through the application's demo stream; nothing while no demo runs.
    void SyncDemoResult();

    int32_t GetResult() const { return mResult.load(); }
    // Valid once the result is final.
    const std::string& GetContent() const { return mContent; }

    int32_t mTransferId = 0;
    std::string mRequest;
    std::string mSpare1, mSpare2;
    std::string mURL;
    std::string mProtocol;
    std::string mHost;
    int32_t mPort = 80;
    std::string mPath;
    std::atomic<int32_t> mContentLength{0};
    std::string mContent;
    std::atomic<bool> mPending{false};
    std::atomic<bool> mThreadRunning{false};
    std::atomic<bool> mExit{false};
    std::atomic<bool> mAbort{false};
    std::atomic<int32_t> mResult{TRANSFER_NOT_STARTED};
    int32_t mLastRecordedResult = TRANSFER_NOT_STARTED;

private:
    void RunTransfer();
    bool WaitSocketReady(bool forReading, bool forWriting);
    void JoinThread();

    plat::TcpSocket mSocket;
    plat::Thread mThread;
    // The thread's outcome so far; it becomes the result when the thread ends.
    int32_t mThreadResult = TRANSFER_IN_PROGRESS;
};

// Takes the next transfer id.
int32_t NextTransferId();

// The transfer that crash reports are submitted through.
extern HTTPTransfer gReportTransfer;

}  // namespace Vrim
