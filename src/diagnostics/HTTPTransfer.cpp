/*
 * Runs one HTTP request on a worker thread and hands the outcome to its owner through atomics, or
 * through the demo stream. StartRequest resets the object, splits the URL and starts RunTransfer,
 * which connects, sends the request and feeds received bytes to an HTTPResponseReader until that
 * reports the end. The worker gathers its outcome in mThreadResult and copies it to mResult at the
 * end. mExit asks the worker to stop, and mAbort turns the outcome into an abort. During demo
 * playback no worker starts, and SyncDemoResult supplies the result and content instead.
 */
#include "diagnostics/HTTPTransfer.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/VrimAppBase.h"
#include "files/Buffer.h"
#include "files/Utilities.h"

namespace Vrim {

namespace {
std::atomic<int32_t> gTransferCounter{1};
// The longest single wait on the socket. mExit is tested between waits, so a worker waiting there
// notices a stop request within about this time.
constexpr int kWaitSliceMs = 100;
constexpr size_t kReceiveSize = 256;
}  // namespace

int32_t NextTransferId() { return gTransferCounter.fetch_add(1); }

HTTPTransfer gReportTransfer;

// ---- response reader ----

bool HTTPResponseReader::TakeLine(std::string& line)
{
    // A line counts only once its "\r\n" has arrived. Until then mPos stays put, so a header split
    // over two receives is read whole on a later pass.
    const size_t end = mBuffer.find("\r\n", mPos);
    if (end == std::string::npos)
        return false;
    line.assign(mBuffer, mPos, end - mPos);
    mPos = end + 2;
    return true;
}

void HTTPResponseReader::Compact()
{
    // Consumed bytes are dropped now and then, so a long body does not keep its whole text twice.
    if (mPos > 4096 && mPos * 2 > mBuffer.size()) {
        // With mPos at 5000, a buffer of 8000 bytes is cut to 3000 but one of 12000 is left alone,
        // so the bytes moved are always fewer than those dropped.
        mBuffer.erase(0, mPos);
        mPos = 0;
    }
}

HTTPResponseReader::Step HTTPResponseReader::Pass()
{
    Compact();
    if (!mHeadersDone) {
        std::string line;
        if (!TakeLine(line))
            return Step::NeedData;
        if (line.compare(0, 7, "HTTP/1.") == 0) {
            // "HTTP/1.1 " takes nine characters, so the code sits at 9 to 11. The length test
            // keeps substr from throwing on a shorter line.
            const std::string code = line.size() > 9 ? line.substr(9, 3) : std::string();
            if (code == "404") {
                mFailure = 3;
                return Step::End;
            }
            if (code != "200") {
                mFailure = 4;
                return Step::End;
            }
        } else if (line == "Transfer-Encoding: chunked") {
            mChunked = true;
        } else if (line.compare(0, 19, "Transfer-Encoding: ") == 0) {
            if (line.compare(19, std::string::npos, "identity") != 0)
                mChunked = true;
        } else if (line.compare(0, 16, "Content-Length: ") == 0) {
            const long long length = std::atoll(line.c_str() + 16);
            // The count that drives reading keeps its 64 bits; only the reported length is clamped
            // to 32.
            mBodyLeft = length;
            mContentLength = length > INT32_MAX ? INT32_MAX : length < INT32_MIN ? INT32_MIN : int32_t(length);
        } else if (line.empty()) {
            mHeadersDone = true;
        }
        return Step::Progress;
    }

    if (mChunked) {
        // The "\r\n" after a chunk can arrive split, so its two bytes are counted down rather than
        // expected together. Left unskipped, they would be read as an empty chunk-size line and
        // end the body.
        if (mSkipAfterChunk > 0) {
            const size_t available = mBuffer.size() - mPos;
            if (available == 0)
                return Step::NeedData;
            const size_t n = available < size_t(mSkipAfterChunk) ? available : size_t(mSkipAfterChunk);
            mPos += n;
            mSkipAfterChunk -= int(n);
            return Step::Progress;
        }
        if (mChunkLeft == 0) {
            std::string line;
            if (!TakeLine(line))
                return Step::NeedData;
            int32_t size = 0;
            // Chunk sizes are hexadecimal without a prefix: "1a" becomes "0x1a", a chunk of 26
            // bytes. Size 0 marks the last chunk, and text that does not parse ends the body too.
            if (!ParseInteger("0x" + TrimSpaces(line), size) || size <= 0)
                return Step::End;
            mChunkLeft = size;
            return Step::Progress;
        }
        const int64_t available = int64_t(mBuffer.size() - mPos);
        const int64_t n = mChunkLeft < available ? mChunkLeft : available;
        if (n <= 0)
            return Step::NeedData;
        mContent.append(mBuffer, mPos, size_t(n));
        mPos += size_t(n);
        mChunkLeft -= n;
        if (mChunkLeft == 0)
            mSkipAfterChunk = 2;
        return Step::Progress;
    }

    const size_t available = mBuffer.size() - mPos;
    if (mBodyLeft > 0) {
        const size_t n = int64_t(available) < mBodyLeft ? available : size_t(mBodyLeft);
        if (n == 0)
            return Step::NeedData;
        mContent.append(mBuffer, mPos, n);
        mPos += n;
        mBodyLeft -= int64_t(n);
        return mBodyLeft == 0 ? Step::End : Step::Progress;
    }
    if (available == 0)
        return Step::NeedData;
    // With no positive length, whatever arrives is body. This branch never returns End; the
    // connection's close ends the loop in RunTransfer.
    mContent.append(mBuffer, mPos, available);
    mPos = mBuffer.size();
    return Step::Progress;
}

// ---- transfer ----

HTTPTransfer::HTTPTransfer() : mTransferId(NextTransferId()) {}

HTTPTransfer::~HTTPTransfer()
{
    // Both flags go up before the join, or destruction would wait for the whole transfer.
    mAbort = true;
    mExit = true;
    JoinThread();
}

void HTTPTransfer::JoinThread()
{
    while (mThreadRunning)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The worker still writes mPending after it clears mThreadRunning, so the flag alone is not
    // enough: without the join that late write could hit a restarted or destroyed object.
    mThread.Join();
}

void HTTPTransfer::Reset()
{
    if (mThreadRunning) {
        mAbort = true;
        mExit = true;
        WaitUntilDone();
    }
    // The worker uses the host, request and content strings, so they may be cleared only after it
    // has ended.
    JoinThread();
    mTransferId = NextTransferId();
    mResult = TRANSFER_NOT_STARTED;
    mLastRecordedResult = TRANSFER_NOT_STARTED;
    mContent.clear();
    mExit = false;
    mAbort = false;
    mURL.clear();
    mRequest.clear();
    mPath.clear();
}

void HTTPTransfer::InitTransfer(const std::string& url)
{
    Reset();
    // Reset has just taken an id as well, so each start uses up two. Playback matches records by
    // id, so the ids must be taken in the same sequence as in the recorded run.
    mTransferId = NextTransferId();
    mURL = url;
    mExit = false;
    mAbort = false;
    mResult = TRANSFER_IN_PROGRESS;
    mContent.clear();
    mContentLength = 0;
    mPort = 80;

    size_t hostStart = 0;
    const size_t scheme = url.find("//");
    if (scheme != std::string::npos) {
        mProtocol = url.substr(0, scheme > 0 ? scheme - 1 : 0);
        hostStart = scheme + 2;
    }
    const size_t slash = url.find('/', hostStart);
    if (slash == std::string::npos) {
        mHost = url.substr(hostStart);
        mPath = "/";
    } else {
        mHost = url.substr(hostStart, slash - hostStart);
        mPath = url.substr(slash);
    }
    // Only the host part is searched, so a colon in the path is not taken for a port: "h:81/a"
    // gives host "h", port 81 and path "/a".
    const size_t colon = mHost.find(':');
    if (colon != std::string::npos) {
        mPort = std::atoi(mHost.c_str() + colon + 1);
        mHost.erase(colon);
    }
}

void HTTPTransfer::StartRequest(const std::string& url, const std::string& request)
{
    mSpare1.clear();
    mSpare2.clear();
    InitTransfer(url);
    mRequest = request;
    // Set before the worker exists, because the worker clears it; setting it afterwards could undo
    // that and leave WaitUntilDone looping.
    mPending = true;
    // A replayed run takes the results the recorded run got.
    if (gVrimApp && gVrimApp->mPlayingDemo)
        return;
    mThreadRunning = true;
    mThread = plat::Thread("http transfer", [this] { RunTransfer(); });
}

void HTTPTransfer::WaitUntilDone()
{
    while (mPending) {
        SyncDemoResult();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void HTTPTransfer::SyncDemoResult()
{
    VrimAppBase* app = gVrimApp;
    if (!app)
        return;
    Buffer& stream = app->mDemoBuffer;
    if (app->mPlayingDemo) {
        if (!app->IsDemoRecordDue() || app->mDemoIsShort || app->mDemoRecordType != DEMO_HTTP_RESULT)
            return;
        // The id has to be read to learn whose record this is, so the position is kept to undo the
        // read.
        const int64_t start = stream.GetReadBitPos();
        if (stream.ReadInt32() != mTransferId) {
            // Another transfer's result: left for its owner.
            stream.SetReadBitPos(start);
            return;
        }
        mResult = stream.ReadByte();
        mContent = stream.ReadString();
        mLastRecordedResult = mResult;
        app->mDemoHeaderPending = true;
    } else if (app->mRecordingDemo) {
        // One snapshot serves the comparison, the record and mLastRecordedResult, since the worker
        // may change mResult meanwhile. A newer value is then recorded by the next call.
        const int32_t result = mResult;
        if (result == mLastRecordedResult)
            return;
        app->WriteDemoRecordTiming();
        stream.WriteBits(0, 1);
        stream.WriteBits(DEMO_HTTP_RESULT, 5);
        stream.WriteInt32(mTransferId);
        stream.WriteByte(uint8_t(result));
        // While the transfer is in progress the worker may be storing mContent, so it is not
        // touched. The fields must keep the order in which playback reads them.
        stream.WriteString(result == TRANSFER_IN_PROGRESS ? std::string() : mContent);
        mLastRecordedResult = result;
    }
}

bool HTTPTransfer::WaitSocketReady(bool forReading, bool forWriting)
{
    for (;;) {
        // True can also mean that a stop was requested, so callers test mExit before using the
        // socket.
        if (mExit)
            return true;
        switch (mSocket.WaitReady(forReading, forWriting, kWaitSliceMs)) {
        case plat::TcpSocket::Wait::Ready: return true;
        case plat::TcpSocket::Wait::Failed:
            mExit = true;
            mThreadResult = TRANSFER_SOCKET_ERROR;
            return false;
        case plat::TcpSocket::Wait::TimedOut: break;
        }
    }
}

void HTTPTransfer::RunTransfer()
{
    mThreadResult = TRANSFER_IN_PROGRESS;
    uint32_t address = 0;
    if (!mSocket.Open()) {
        mThreadResult = TRANSFER_SOCKET_ERROR;
        mExit = true;
    } else if (!mExit) {
        if (!plat::ResolveIPv4(mHost, address)) {
            mThreadResult = TRANSFER_BAD_ADDRESS;
            mExit = true;
        } else {
            const auto connected = mSocket.ConnectTo(address, uint16_t(mPort));
            if (connected != plat::TcpSocket::Connect::Done) {
                if (connected == plat::TcpSocket::Connect::Failed) {
                    mThreadResult = TRANSFER_CONNECT_FAILED;
                    mExit = true;
                }
                // A connection still being made is complete when the socket turns writable. After
                // an outright failure mExit is set, so this returns true at once and the failure
                // code stands.
                if (!WaitSocketReady(false, true)) {
                    mThreadResult = TRANSFER_CONNECT_FAILED;
                    mExit = true;
                }
            }
        }
    }

    size_t sent = 0;
    while (sent < mRequest.size() && !mExit) {
        WaitSocketReady(false, true);
        if (mExit)
            break;
        const long n = mSocket.Send(mRequest.data() + sent, mRequest.size() - sent);
        // -2 means nothing was transferred yet: wait again and retry. A partial send only advances
        // the offset, so 500 of 700 bytes sent leaves 200 for the next round.
        if (n == -2)
            continue;
        if (n <= 0) {
            mThreadResult = TRANSFER_DISCONNECTED;
            mExit = true;
            break;
        }
        sent += size_t(n);
    }
    mRequest.erase(0, sent);

    HTTPResponseReader reader;
    bool needData = true;
    while (!mExit) {
        // One receive can hold several header lines while a pass takes one, so the socket is read
        // only when the reader has run dry. Waiting earlier could stall on data already buffered.
        if (needData) {
            WaitSocketReady(true, false);
            if (mExit)
                break;
            char bytes[kReceiveSize];
            const long n = mSocket.Receive(bytes, sizeof bytes);
            if (n == -2)
                continue;
            // Leaves the outcome in progress, which becomes done below, because a body without a
            // length ends with the close.
            if (n <= 0)
                break;
            reader.Feed(bytes, size_t(n));
        }
        const auto step = reader.Pass();
        if (step == HTTPResponseReader::Step::End) {
            if (reader.Failure() != 0) {
                mThreadResult = reader.Failure();
                mExit = true;
            }
            break;
        }
        needData = step == HTTPResponseReader::Step::NeedData;
    }
    mContentLength = reader.ContentLength();
    mContent = std::move(reader.Content());

    mSocket.Close();
    // Tested first: a worker stopped by an abort usually still has an outcome of in progress,
    // which the next branch would turn into done.
    if (mAbort) {
        mThreadResult = TRANSFER_ABORTED;
        mExit = true;
    } else if (mThreadResult == TRANSFER_IN_PROGRESS) {
        mThreadResult = TRANSFER_DONE;
    }
    // Published once the content is stored: a final result means a complete content.
    mResult = mThreadResult;
    // The flags drop after mResult is set, so a waiter that sees mPending false reads the final
    // result.
    mThreadRunning = false;
    mPending = false;
}

}  // namespace Vrim
