/*
 * Writes debug text to stderr or a replacement sink, and ends the process through a replaceable
 * handler. Output and exit each have their own mutex, while the enabled flag is atomic so that
 * disabled output returns without locking.
 */
#include "platform/Debug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace plat {

namespace {
std::mutex gDebugMutex;
std::function<void(std::string_view)> gSink;
std::atomic<bool> gDebugEnabled{true};

std::mutex gExitMutex;
std::function<void(int)> gExitHandler;
}  // namespace

void DebugOutput(std::string_view text)
{
    if (!gDebugEnabled.load())
        return;
    // Held while the sink runs, which keeps messages whole. A sink must therefore not call
    // DebugOutput or SetDebugOutputSink, as the mutex is not recursive.
    std::lock_guard lock(gDebugMutex);
    if (gSink) {
        gSink(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
}

void DebugOutputF(const char* format, ...)
{
    if (!gDebugEnabled.load())
        return;
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // real formatting.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        // One extra char for the terminator: "x=7" measures 3, takes a buffer of 4 and is passed
        // on as 3 characters.
        std::vector<char> buffer(static_cast<size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        DebugOutput(std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
    va_end(args);
}

void SetDebugOutputEnabled(bool enabled) { gDebugEnabled.store(enabled); }

bool IsDebugOutputEnabled() { return gDebugEnabled.load(); }

void SetDebugOutputSink(std::function<void(std::string_view)> sink)
{
    std::lock_guard lock(gDebugMutex);
    gSink = std::move(sink);
}

void ExitProcessNow(int code)
{
    std::function<void(int)> handler;
    {
        std::lock_guard lock(gExitMutex);
        // Copied so that the handler runs without the lock and may throw or call SetExitHandler
        // itself.
        handler = gExitHandler;
    }
    if (handler)
        handler(code);
    // _Exit runs no destructors or atexit functions and need not flush stdio, so the streams are
    // flushed first.
    std::fflush(nullptr);
    std::_Exit(code);
}

void SetExitHandler(std::function<void(int)> handler)
{
    std::lock_guard lock(gExitMutex);
    gExitHandler = std::move(handler);
}

ExitInterceptor::ExitInterceptor()
{
    // The exception leaves ExitProcessNow before it reaches _Exit.
    SetExitHandler([](int code) { throw ExitRequested(code); });
}

ExitInterceptor::~ExitInterceptor() { SetExitHandler({}); }

}  // namespace plat
