/*
 * Keeps one copy of a product running per user and lets later copies pass it a small notice. The
 * constructor derives a lock path and a socket path, so copies meet only if they arrive at the
 * same folder and file name. Acquire settles who is first by locking one file; the holder then
 * listens on the socket, where PollNotice collects what NotifyFirst sent from another process.
 * Release gives up the socket, then the lock.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Debug.h"
#include "platform/Paths.h"

namespace plat {

namespace {

constexpr uint32_t kNoticeMagic = 0x4B564E31;  // "KVN1"

// Sent as raw memory, so both copies must agree on this layout: three 4-byte fields, 12 bytes in
// all.
struct NoticePacket {
    uint32_t magic;
    uint32_t wParam;
    int32_t lParam;
};

// Product names become file names: anything but letters, digits, '-', '_' and '.' turns into '_'.
std::string FileSafe(const std::string& name)
{
    std::string out;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.';
        out += ok ? c : '_';
    }
    // Names that differ only in replaced characters share one lock: "My Game" and "My:Game" both
    // become "My_Game".
    return out.empty() ? "_" : out;
}

std::string DefaultFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return runtime;
    const char* tmp = std::getenv("TMPDIR");
    return tmp && tmp[0] == '/' ? tmp : "/tmp";
}

bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // An equal size is refused too, as the terminating zero needs a byte of its own.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

SingleInstance::SingleInstance(std::string productName, std::string folder)
{
    if (folder.empty())
        folder = DefaultFolder();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string base = folder + "/" + FileSafe(productName) + "-" + std::to_string(getuid());
    mLockPath = base + ".lock";
    mSocketPath = base + ".sock";
}

SingleInstance::~SingleInstance() { Release(); }

SingleInstance::Result SingleInstance::Acquire()
{
    // A second open of the file would conflict with this object's own flock and report
    // AlreadyRunning, so a repeated call stops here.
    if (mLock >= 0)
        return Result::First;
    const size_t slash = mLockPath.rfind('/');
    if (slash != std::string::npos && slash > 0)
        CreateFolderPath(mLockPath.substr(0, slash));
    // Without O_CLOEXEC a program started from this copy would inherit the descriptor and could
    // keep the lock held after this copy ends.
    const int fd = open(mLockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        DebugOutputF("Single-instance lock %s cannot be opened: %s\n", mLockPath.c_str(), std::strerror(errno));
        return Result::Failed;
    }
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const bool held = errno == EWOULDBLOCK;
        if (!held)
            DebugOutputF("Single-instance lock %s failed: %s\n", mLockPath.c_str(), std::strerror(errno));
        close(fd);
        return held ? Result::AlreadyRunning : Result::Failed;
    }
    mLock = fd;

    // Holding the lock, any socket file left is a dead copy's: it is replaced.
    sockaddr_un address;
    // From here on the result is First whatever happens: a socket failure costs only the notices,
    // not the lock.
    if (!MakeAddress(mSocketPath, address)) {
        DebugOutputF("Single-instance socket path too long: %s\n", mSocketPath.c_str());
        return Result::First;
    }
    // bind fails on a path that exists, so this comes first; done before the lock was won, it
    // would cut off the running copy's socket.
    unlink(mSocketPath.c_str());
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(s, 8) == 0) {
        mListen = s;
    } else {
        DebugOutputF("Single-instance socket %s failed: %s\n", mSocketPath.c_str(), std::strerror(errno));
        if (s >= 0)
            close(s);
    }
    return Result::First;
}

bool SingleInstance::NotifyFirst(uint32_t wParam, int32_t lParam)
{
    sockaddr_un address;
    if (!MakeAddress(mSocketPath, address))
        return false;
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    // A local stream socket connects at once or not at all; a full backlog gives EAGAIN.
    bool sent = false;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const NoticePacket packet{kNoticeMagic, wParam, lParam};
        // True means the kernel took the whole packet, not that the first copy has read it.
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
        sent = send(s, &packet, sizeof packet, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof packet);
    }
    close(s);
    return sent;
}

std::optional<SingleInstance::Notice> SingleInstance::PollNotice()
{
    if (mListen < 0)
        return std::nullopt;
    for (;;) {
        const int c = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            return std::nullopt;  // none waiting
        // The sender writes the packet before it closes; a peer that sends nothing valid is skipped.
        timeval timeout{0, 200000};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        NoticePacket packet{};
        size_t got = 0;
        // A stream may deliver the packet in pieces, say 5 bytes and then 7; an early close or the
        // timeout ends the loop with got too small.
        while (got < sizeof packet) {
            const ssize_t n = recv(c, reinterpret_cast<char*>(&packet) + got, sizeof packet - got, 0);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                break;
            }
            got += static_cast<size_t>(n);
        }
        close(c);
        if (got == sizeof packet && packet.magic == kNoticeMagic)
            return Notice{packet.wParam, packet.lParam};
    }
}

void SingleInstance::Release()
{
    // The socket file goes while the lock is still held; afterwards a new copy could already have
    // bound its own there. A copy that never listened leaves the file alone.
    if (mListen >= 0) {
        close(mListen);
        mListen = -1;
        unlink(mSocketPath.c_str());
    }
    if (mLock >= 0) {
        // The lock file stays: removing it could let two copies lock different files.
        close(mLock);
        mLock = -1;
    }
}

}  // namespace plat
