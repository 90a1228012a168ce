/*
 * Checks the HTTP client at two levels: the response reader alone on canned bytes, and whole
 * transfers against a scripted server on the loopback address. ReadInPieces plays the network for
 * the reader, handing it bytes when it asks and stopping when they run out. For a whole transfer,
 * StartRequest sets the work going and Finish polls mPending before reading the result. The tests
 * also set or read the transfer's own fields, such as mAbort and mRequest, so they depend on its
 * internals as well as its public calls.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LocalHttpServer.h"
#include "diagnostics/HTTPTransfer.h"

using Vrim::HTTPResponseReader;
using Vrim::HTTPTransfer;
using diagtest::LocalHttpServer;

namespace {

const char* const kRequest = "GET / HTTP/1.1\r\nHost: local\r\nConnection: close\r\n\r\n";

// Runs the transfer to its end, with a bound on the wait.
int32_t Finish(HTTPTransfer& transfer)
{
    // 500 sleeps of 10 ms allow about 5 seconds. A transfer still pending after that is reported
    // as a failure by the check below.
    for (int i = 0; i < 500 && transfer.mPending; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(transfer.mPending);
    transfer.WaitUntilDone();
    return transfer.GetResult();
}

// Feeds a response in pieces of the given size and runs the reader to its end.
HTTPResponseReader ReadInPieces(const std::string& response, size_t piece)
{
    // The loop calls Pass before any byte has been fed, so a new reader has to answer NeedData on
    // empty input. Bytes are fed only on that answer; after any other step but End, Pass is simply
    // called again.
    HTTPResponseReader reader;
    size_t fed = 0;
    // The guard bounds a reader that neither ends nor asks for data, so such a fault shows up as a
    // wrong result instead of a hang.
    for (int guard = 0; guard < 100000; ++guard) {
        const auto step = reader.Pass();
        if (step == HTTPResponseReader::Step::End)
            break;
        if (step == HTTPResponseReader::Step::NeedData) {
            if (fed >= response.size())
                break;  // the connection closes
            // The last piece may be shorter: 10 bytes in pieces of 3 go in as 3, 3, 3 and 1.
            const size_t n = std::min(piece, response.size() - fed);
            reader.Feed(response.data() + fed, n);
            fed += n;
        }
    }
    return reader;
}

}  // namespace

TEST(HTTPTransferTest, UrlIsSplitIntoProtocolHostPortAndPath)
{
    struct Case {
        const char* url;
        const char* protocol;
        const char* host;
        int port;
        const char* path;
    };
    // Without a colon the port is 80 and without a slash the path is "/". A colon with no digits
    // after it, as in "host:/x", gives port 0 and not the default. The protocol stays empty unless
    // the URL names one.
    const Case cases[] = {
        {"http://reports.example:8080/in/box", "http", "reports.example", 8080, "/in/box"},
        {"reports.example", "", "reports.example", 80, "/"},
        {"127.0.0.1:8081", "", "127.0.0.1", 8081, "/"},
        {"host:/x", "", "host", 0, "/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HTTPTransfer transfer;
        transfer.InitTransfer(c.url);
        EXPECT_EQ(transfer.mProtocol, c.protocol);
        EXPECT_EQ(transfer.mHost, c.host);
        EXPECT_EQ(transfer.mPort, c.port);
        EXPECT_EQ(transfer.mPath, c.path);
        // InitTransfer alone already moves the result to in progress; this test starts no request.
        EXPECT_EQ(transfer.GetResult(), HTTPTransfer::TRANSFER_IN_PROGRESS);
    }
}

TEST(HTTPTransferTest, TransferIdsChangeWithEveryResetAndRequest)
{
    HTTPTransfer transfer;
    // The constructor has already given out an id, and Reset and InitTransfer each replace it with
    // a larger one. Demo playback matches records to transfers by this id, so a reused one could
    // pick up an older transfer's result.
    const int32_t first = transfer.mTransferId;
    transfer.Reset();
    const int32_t second = transfer.mTransferId;
    transfer.InitTransfer("host");
    EXPECT_LT(first, second);
    EXPECT_LT(second, transfer.mTransferId);
    EXPECT_EQ(HTTPTransfer().GetResult(), HTTPTransfer::TRANSFER_NOT_STARTED);
}

TEST(HTTPResponseReaderTest, BodiesEndByLengthChunksOrClose)
{
    struct Case {
        const char* name;
        std::string response;
        std::string content;
        int32_t failure;
    };
    // Failure is 0 for a body that was accepted, even one cut short by a bad chunk size. In the
    // chunked case " a " is hex for 10 bytes and "5" adds five more, which makes the 15 characters
    // expected; what follows the 0 chunk is dropped. Status 404 gives 3 and 302 gives 4, both with
    // empty content, so the "bad" body of the 404 is not kept.
    const Case cases[] = {
        {"sized", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloTRAILING", "hello", 0},
        {"chunked, sizes in both cases with blanks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n a \r\n0123456789\r\n5\r\nABCDE\r\n"
         "0\r\n\r\nIGNORED",
         "0123456789ABCDE", 0},
        {"chunked, upper case size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nB\r\nhello world\r\n0\r\n\r\n",
         "hello world", 0},
        {"another coding than identity reads chunks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n3\r\nabc\r\n0\r\n\r\n", "abc", 0},
        {"identity coding is not chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\n3\r\nabc",
         "3\r\nabc", 0},
        {"length 0 reads to the close", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nall of it", "all of it", 0},
        {"no length reads to the close", "HTTP/1.0 200 OK\r\n\r\nrest", "rest", 0},
        {"bad chunk size ends the body", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\nzz\r\nno",
         "ok", 0},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nbad", "", 3},
        {"redirect is an error", "HTTP/1.1 302 Found\r\n\r\n", "", 4},
        {"header names are case-sensitive", "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nabcd", "abcd", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole, and one byte at a time: a chunk's line end may arrive after its data.
        for (size_t piece : {size_t(4096), size_t(1), size_t(3)}) {
            // The trace adds the piece size to the case name, as the same response may pass whole
            // and fail when split.
            SCOPED_TRACE(piece);
            const HTTPResponseReader reader = ReadInPieces(c.response, piece);
            EXPECT_EQ(reader.Content(), c.content);
            EXPECT_EQ(reader.Failure(), c.failure);
        }
    }
}

TEST(HTTPTransferTest, TransfersFromALocalServer)
{
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        int32_t result;
        std::string content;
    };
    // The pieces break at awkward places: inside the header name Content-Length, inside a chunk's
    // data, and between the \r and \n that end a chunk. A connection closed after 4 of 100
    // promised bytes still counts as done, with those 4 bytes as content.
    const Case cases[] = {
        {"sized", {"HTTP/1.1 200 OK\r\nContent-", "Length: 11\r\n\r\nhello", " world"}, HTTPTransfer::TRANSFER_DONE,
         "hello world"},
        {"chunked over pieces", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nab", "cd\r", "\n2\r\nef\r\n0\r\n\r\n"},
         HTTPTransfer::TRANSFER_DONE, "abcdef"},
        {"closed early keeps what came", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart"},
         HTTPTransfer::TRANSFER_DONE, "part"},
        {"not found", {"HTTP/1.1 404 Not Found\r\n\r\n"}, HTTPTransfer::TRANSFER_NOT_FOUND, ""},
        {"server error", {"HTTP/1.1 500 Oops\r\n\r\n"}, HTTPTransfer::TRANSFER_HTTP_ERROR, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One reply means one connection is served, which fits the single request expected below.
        LocalHttpServer server({{c.pieces}});
        HTTPTransfer transfer;
        transfer.StartRequest(server.Address(), kRequest);
        EXPECT_EQ(Finish(transfer), c.result);
        if (c.result == HTTPTransfer::TRANSFER_DONE) {
            EXPECT_EQ(transfer.GetContent(), c.content);
        }
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0], kRequest);
        // The transfer has given up its copy of the request text by the time it is finished.
        EXPECT_TRUE(transfer.mRequest.empty());
    }
}

TEST(HTTPTransferTest, RefusedConnectionFails)
{
    int port = 0;
    {
        // The server lives just long enough to obtain a free port. Its destructor closes the
        // listening socket, so the connection attempt below finds nobody listening there.
        LocalHttpServer closed({});
        port = closed.Port();
    }
    HTTPTransfer transfer;
    transfer.StartRequest("127.0.0.1:" + std::to_string(port), kRequest);
    EXPECT_EQ(Finish(transfer), HTTPTransfer::TRANSFER_CONNECT_FAILED);
}

TEST(HTTPTransferTest, AbortWhileWaitingEndsAsAborted)
{
    // An empty piece list with hold set: the request is taken but never answered, which keeps the
    // transfer waiting for a response.
    LocalHttpServer server({{{}, true}});
    HTTPTransfer transfer;
    transfer.StartRequest(server.Address(), kRequest);
    // The server records a request after reading it, so a non-empty list shows that the transfer
    // has got past connecting and sending. Aborting earlier would test a different stage. The wait
    // is bounded at about 2 seconds.
    for (int i = 0; i < 200 && server.Requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(transfer.GetResult(), HTTPTransfer::TRANSFER_IN_PROGRESS);
    transfer.mAbort = true;
    transfer.mExit = true;
    EXPECT_EQ(Finish(transfer), HTTPTransfer::TRANSFER_ABORTED);
}

TEST(HTTPTransferTest, NewRequestAbortsTheRunningOne)
{
    // The server handles one connection at a time and reaches the second reply after the client
    // closes the first connection or the hold runs out. The "ok" can therefore only come from the
    // second request.
    LocalHttpServer server({{{}, true}, {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}}});
    HTTPTransfer transfer;
    transfer.StartRequest(server.Address(), kRequest);
    for (int i = 0; i < 200 && server.Requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The same transfer object is started again with no Finish in between, so StartRequest itself
    // has to deal with the request still running.
    transfer.StartRequest(server.Address(), kRequest);
    EXPECT_EQ(Finish(transfer), HTTPTransfer::TRANSFER_DONE);
    EXPECT_EQ(transfer.GetContent(), "ok");
}
