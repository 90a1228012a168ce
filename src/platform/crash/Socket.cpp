/*
 * Carries one TCP connection over a descriptor that never blocks in connect, send or receive. Open
 * comes first, then ConnectTo; after InProgress, WaitReady for writing tells when the attempt has
 * settled, and Send and Receive then move as much as the kernel takes, so callers loop on the
 * counts. ResolveIPv4 supplies the address in the byte order that ConnectTo stores unchanged.
 */
#include "platform/crash/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {

bool TcpSocket::Open()
{
    // A reused object gives up its earlier descriptor first, which would otherwise leak.
    Close();
    mFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    return mFd >= 0;
}

void TcpSocket::Close()
{
    if (mFd >= 0)
        close(mFd);
    // Forgotten at once, so a second Close or the destructor cannot close a number the system has
    // since given to something else.
    mFd = -1;
}

TcpSocket::Connect TcpSocket::ConnectTo(uint32_t address, uint16_t port)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = address;
    if (connect(mFd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0)
        return Connect::Done;
    // An interrupted connect goes on in the background just as a pending one does.
    return errno == EINPROGRESS || errno == EINTR ? Connect::InProgress : Connect::Failed;
}

TcpSocket::Wait TcpSocket::WaitReady(bool forReading, bool forWriting, int timeoutMs)
{
    pollfd p{};
    p.fd = mFd;
    p.events = short((forReading ? POLLIN : 0) | (forWriting ? POLLOUT : 0));
    const int n = poll(&p, 1, timeoutMs);
    // An interrupted wait counts as a timeout, so the caller gets to check its clock.
    if (n < 0)
        return errno == EINTR ? Wait::TimedOut : Wait::Failed;
    if (n == 0)
        return Wait::TimedOut;
    // A hang-up while reading still leaves the rest of the data and the end to be read.
    if ((p.revents & (POLLERR | POLLNVAL)) || ((p.revents & POLLHUP) && !forReading))
        return Wait::Failed;
    return Wait::Ready;
}

long TcpSocket::Send(const char* data, size_t length)
{
    // No SIGPIPE when the server has gone: the error comes back as a result.
    const ssize_t n = send(mFd, data, length, MSG_NOSIGNAL);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? -2 : -1;
    return long(n);
}

long TcpSocket::Receive(char* data, size_t length)
{
    const ssize_t n = recv(mFd, data, length, 0);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -2 : -1;
    return long(n);
}

bool ResolveIPv4(const std::string& host, uint32_t& address)
{
    in_addr dotted{};
    if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
        address = dotted.s_addr;
        return true;
    }
    if (host.empty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    // The cast holds because the hints admit IPv4 results only; the first one is taken.
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return address != INADDR_NONE;
}

}  // namespace plat
