#pragma once
#include <cstdint>
#include <optional>
#include <string>

// One running copy per product name: a lock file held with flock, and a local socket on which the
// first copy hears the "bring to front" notice of later copies.
namespace plat {

class SingleInstance {
public:
    enum class Result { First, AlreadyRunning, Failed };

    struct Notice {
        uint32_t wParam = 0;
        int32_t lParam = 0;
    };

    // folder: where the lock file and the socket live; empty means $XDG_RUNTIME_DIR, else the
    // system's temporary folder. The names include the user id and the product name.
    explicit SingleInstance(std::string productName, std::string folder = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock. The first copy then listens for notices. A failure to create the lock file is
    // Failed (the caller runs on, as no other copy can be known of).
    [[nodiscard]] Result Acquire();
    // A later copy: sends the notice to the first. False when none could be reached.
    bool NotifyFirst(uint32_t wParam = 0, int32_t lParam = 0);
    // The first copy: one waiting notice, without blocking.
    [[nodiscard]] std::optional<Notice> PollNotice();
    // The listening socket, for a caller that wants to wait on it; -1 when not listening.
    int NoticeDescriptor() const { return mListen; }

    void Release();
    bool IsFirst() const { return mLock >= 0; }
    const std::string& LockPath() const { return mLockPath; }
    const std::string& SocketPath() const { return mSocketPath; }

private:
    std::string mLockPath;
    std::string mSocketPath;
    int mLock = -1;
    int mListen = -1;
};

}  // namespace plat
