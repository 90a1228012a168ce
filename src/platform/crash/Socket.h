#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A non-blocking IPv4 TCP client socket over POSIX sockets.
namespace plat {

class TcpSocket {
public:
    enum class Wait { Ready, TimedOut, Failed };
    enum class Connect { Done, InProgress, Failed };

    TcpSocket() = default;
    ~TcpSocket() { Close(); }
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    [[nodiscard]] bool Open();  // non-blocking from the start
    void Close();
    bool IsOpen() const { return mFd >= 0; }

    Connect ConnectTo(uint32_t address, uint16_t port);
    // Waits up to timeoutMs; Failed when the socket reports an error or a hang-up while writing.
    Wait WaitReady(bool forReading, bool forWriting, int timeoutMs);
    // Bytes sent or received; 0 for a closed connection (receive) or nothing sent; -1 for an
    // error; -2 when a receive would block.
    long Send(const char* data, size_t length);
    long Receive(char* data, size_t length);

private:
    int mFd = -1;
};

// A dotted IPv4 address, or a host name through the resolver; the address in network order.
bool ResolveIPv4(const std::string& host, uint32_t& address);

}  // namespace plat
