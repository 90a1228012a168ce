#include "platform/Thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <utility>
#include <vector>

namespace plat {

namespace {
// Made on first use and never destroyed: hooks are added by static initialisers of other files
// (the crash reporter's) and removed by their destructors at exit.
struct HookRegistry {
    std::mutex mutex;
    std::vector<std::pair<int, ThreadStartHook>> hooks;
    int nextId = 1;
};

HookRegistry& Hooks()
{
    static HookRegistry* registry = new HookRegistry;
    return *registry;
}

std::vector<ThreadStartHook> CurrentHooks()
{
    std::lock_guard lock(Hooks().mutex);
    std::vector<ThreadStartHook> hooks;
    for (auto& [id, hook] : Hooks().hooks)
        hooks.push_back(hook);
    return hooks;
}
}  // namespace

Thread::Thread(std::string name, std::function<void()> body, ThreadPriority priority)
    : mName(std::move(name))
{
    // The hooks are taken now, so a hook removed later still ran for a thread started before.
    mThread = std::thread([name = mName, body = std::move(body), priority, hooks = CurrentHooks()] {
        SetCurrentThreadName(name);
        if (priority != ThreadPriority::Normal)
            SetCurrentThreadPriority(priority);
        for (auto& hook : hooks)
            hook();
        body();
    });
}

Thread::~Thread() { Join(); }

Thread& Thread::operator=(Thread&& other) noexcept
{
    if (this != &other) {
        Join();
        mName = std::move(other.mName);
        mThread = std::move(other.mThread);
    }
    return *this;
}

void Thread::Join()
{
    if (!mThread.joinable())
        return;
    if (mThread.get_id() == std::this_thread::get_id())
        mThread.detach();  // a thread that ends its own object cannot wait for itself
    else
        mThread.join();
}

int AddThreadStartHook(ThreadStartHook hook)
{
    HookRegistry& registry = Hooks();
    std::lock_guard lock(registry.mutex);
    const int id = registry.nextId++;
    registry.hooks.emplace_back(id, std::move(hook));
    return id;
}

void RemoveThreadStartHook(int id)
{
    HookRegistry& registry = Hooks();
    std::lock_guard lock(registry.mutex);
    std::erase_if(registry.hooks, [id](const auto& entry) { return entry.first == id; });
}

bool SetCurrentThreadPriority(ThreadPriority priority)
{
    // On Linux a thread's nice value is its own; lower is more urgent.
    int nice = 0;
    switch (priority) {
    case ThreadPriority::Low: nice = 5; break;
    case ThreadPriority::Normal: nice = 0; break;
    case ThreadPriority::AboveNormal: nice = -2; break;
    case ThreadPriority::Highest: nice = -5; break;
    }
    return setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()), nice) == 0;
}

void SetCurrentThreadName(std::string_view name)
{
    char buffer[16];
    const size_t n = name.size() < 15 ? name.size() : 15;
    name.copy(buffer, n);
    buffer[n] = '\0';
    pthread_setname_np(pthread_self(), buffer);
}

std::string GetCurrentThreadName()
{
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    return buffer;
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

}  // namespace plat
