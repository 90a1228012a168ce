#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace plat {

enum class ThreadPriority { Low, Normal, AboveNormal, Highest };

// A named thread. Every thread started here runs the start hooks first (the crash reporter installs
// its signal stack there), then its body. The destructor joins.
class Thread {
public:
    Thread() = default;
    Thread(std::string name, std::function<void()> body, ThreadPriority priority = ThreadPriority::Normal);
    ~Thread();
    Thread(Thread&&) noexcept = default;
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool Joinable() const { return mThread.joinable(); }
    void Join();
    const std::string& Name() const { return mName; }

private:
    std::string mName;
    std::thread mThread;
};

// Hooks run at the start of every thread started by Thread, in the order added.
using ThreadStartHook = std::function<void()>;
int AddThreadStartHook(ThreadStartHook hook);
void RemoveThreadStartHook(int id);

// Best effort: raising a priority usually needs privileges and then fails quietly (false).
bool SetCurrentThreadPriority(ThreadPriority priority);
// Names longer than the system allows (15 bytes) are cut.
void SetCurrentThreadName(std::string_view name);
std::string GetCurrentThreadName();
// The kernel's id of the calling thread.
uint32_t CurrentThreadId();

}  // namespace plat
