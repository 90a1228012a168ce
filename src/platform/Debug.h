#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plat {

// The debugger output: stderr by default. Safe from any thread.
void DebugOutput(std::string_view text);
void DebugOutputF(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetDebugOutputEnabled(bool enabled);
bool IsDebugOutputEnabled();
// Replaces stderr as the destination; an empty function restores it.
void SetDebugOutputSink(std::function<void(std::string_view)> sink);

// Ends the process at once with the code, after flushing stdio. A test installs a handler (see
// ExitInterceptor); when the handler returns instead of throwing, the process still ends.
[[noreturn]] void ExitProcessNow(int code);
void SetExitHandler(std::function<void(int code)> handler);

struct ExitRequested : std::runtime_error {
    explicit ExitRequested(int c) : std::runtime_error("exit " + std::to_string(c)), code(c) {}
    int code;
};

// While alive, ExitProcessNow throws ExitRequested instead of ending the process.
class ExitInterceptor {
public:
    ExitInterceptor();
    ~ExitInterceptor();
    ExitInterceptor(const ExitInterceptor&) = delete;
    ExitInterceptor& operator=(const ExitInterceptor&) = delete;
};

}  // namespace plat
