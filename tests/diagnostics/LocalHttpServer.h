/*
 * Runs a single background thread that works through the scripted replies in order, one connection
 * for each. The constructor has the port ready before it starts the thread, so a test can ask for
 * the address at once. Requests pass from the thread to the test under a mutex, and an atomic flag
 * tells the thread to stop. Waits are cut into short slices so that the destructor's join does not
 * have to sit out a full time limit.
 */
#pragma once
// A small HTTP server of the tests' own on 127.0.0.1: it takes a bounded number of connections,
// each within a time limit, records what it was sent and answers with scripted bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace diagtest {

class LocalHttpServer {
public:
    struct Reply {
        std::vector<std::string> pieces;  // sent one after another, with a short pause between
        bool hold = false;  // answer nothing and keep the connection open until stopped
    };

    explicit LocalHttpServer(std::vector<Reply> replies) : mReplies(std::move(replies))
    {
        mListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        where.sin_port = 0;
        // Binding to port 0 lets the system pick a free port, and getsockname reads back which one
        // it was. Test processes running side by side thus do not compete for a fixed number.
        bind(mListen, reinterpret_cast<sockaddr*>(&where), sizeof where);
        listen(mListen, 4);
        socklen_t length = sizeof where;
        getsockname(mListen, reinterpret_cast<sockaddr*>(&where), &length);
        mPort = ntohs(where.sin_port);
        // Started last, because Serve uses the listening socket from its first wait.
        mThread = std::thread([this] { Serve(); });
    }

    ~LocalHttpServer()
    {
        // The flag must be set before the join, or the join could last until a time limit. The
        // socket is closed after the join because the thread may still be polling it.
        mStop = true;
        mThread.join();
        close(mListen);
    }

    int Port() const { return mPort; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(mPort); }
    std::vector<std::string> Requests()
    {
        // Returns a copy made under the lock, since Serve may append while the test is looking at
        // the list.
        std::lock_guard lock(mMutex);
        return mRequests;
    }

private:
    // Applies separately to waiting for a connection, reading its request and holding it open.
    static constexpr int kLimitMs = 5000;

    bool WaitFor(int fd, short events, int ms)
    {
        pollfd p{fd, events, 0};
        // False means a timeout or a failed poll. True can also mean a hang-up or an error, which
        // the recv that follows then reports.
        return poll(&p, 1, ms) > 0;
    }

    // Reads until the headers and the Content-Length body have come, or the time is up.
    std::string ReadRequest(int fd)
    {
        std::string text;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
        while (!mStop && std::chrono::steady_clock::now() < until) {
            const size_t headerEnd = text.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                size_t length = 0;
                // The match is case-sensitive and counts only before the blank line, so the same
                // text in a body is ignored. The 16 added below is the length of "Content-Length:
                // ". Without the header the length stays 0 and the request ends at the blank line.
                const size_t at = text.find("Content-Length: ");
                if (at != std::string::npos && at < headerEnd)
                    length = std::strtoul(text.c_str() + at + 16, nullptr, 10);
                if (text.size() >= headerEnd + 4 + length)
                    break;
            }
            if (!WaitFor(fd, POLLIN, 50))
                continue;
            char bytes[4096];
            const ssize_t n = recv(fd, bytes, sizeof bytes, 0);
            // If the client closes early, whatever has arrived is returned as the request.
            if (n <= 0)
                break;
            text.append(bytes, size_t(n));
        }
        return text;
    }

    void Serve()
    {
        for (const Reply& reply : mReplies) {
            int fd = -1;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
            while (!mStop && std::chrono::steady_clock::now() < until)
                if (WaitFor(mListen, POLLIN, 50)) {
                    fd = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
                    break;
                }
            // No connection came in time or the server is stopping, so the remaining replies are
            // dropped too.
            if (fd < 0)
                return;
            const std::string request = ReadRequest(fd);
            {
                // Recorded before anything is sent, so a client that has its answer will find its
                // request in the list.
                std::lock_guard lock(mMutex);
                mRequests.push_back(request);
            }
            if (reply.hold) {
                const auto holdUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
                char byte;
                // Until the client gives up and closes its end.
                while (!mStop && std::chrono::steady_clock::now() < holdUntil)
                    if (WaitFor(fd, POLLIN, 10) && recv(fd, &byte, 1, 0) <= 0)
                        break;
            }
            for (const std::string& piece : reply.pieces) {
                // MSG_NOSIGNAL keeps a client that has already closed from raising SIGPIPE, which
                // would end the whole test process.
                send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Closing is also what ends a response that carries no length.
            close(fd);
        }
    }

    std::vector<Reply> mReplies;
    int mListen = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::mutex mMutex;
    std::vector<std::string> mRequests;
    std::thread mThread;
};

}  // namespace diagtest
