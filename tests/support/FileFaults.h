#pragma once
// Drives the file calls of the stores (platform/SafeFile.h) through faults: one call that fails, a
// process killed at one call, two processes saving at once. Only calls on paths under a folder
// count, so the test's own files and other stores are left alone.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/SafeFile.h"

namespace filefaults {

inline bool Under(const std::string& folder, const std::string& path)
{
    return path.compare(0, folder.size(), folder) == 0;
}

// Fails the call numbered at (from 0) among those under folder with error, while it lives.
class FailAt {
public:
    FailAt(std::string folder, int at, int error)
        : mHook([this, folder = std::move(folder), at, error](plat::FileCall call, const std::string& path) {
              if (!Under(folder, path) || mCalls++ != at)
                  return 0;
              mHit = true;
              mCall = call;
              mPath = path;
              return error;
          })
    {
    }
    bool Hit() const { return mHit; }  // false: the work made fewer calls
    plat::FileCall Call() const { return mCall; }
    const std::string& Path() const { return mPath; }

private:
    int mCalls = 0;
    bool mHit = false;
    plat::FileCall mCall = plat::FileCall::Open;
    std::string mPath;
    plat::ScopedFileFaultHook mHook;  // last: it starts once the fields it writes exist
};

// Every call under folder fails with error while it lives.
class FailAll {
public:
    FailAll(const std::string& folder, int error)
        : mHook([folder, error](plat::FileCall, const std::string& path) { return Under(folder, path) ? error : 0; })
    {
    }

private:
    plat::ScopedFileFaultHook mHook;
};

// A child process running work; it exits 0 when work returns true.
class Child {
public:
    explicit Child(const std::function<bool()>& work)
    {
        std::fflush(nullptr);
        mPid = ::fork();
        if (mPid == 0)
            ::_exit(work() ? 0 : 1);
    }
    ~Child() { Wait(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return mPid; }
    bool Runs()
    {
        if (mDone || mPid <= 0)
            return false;
        if (::waitpid(mPid, &mStatus, WNOHANG) == 0)
            return true;
        mDone = true;
        return false;
    }
    // Waits for it: true when it exited 0.
    bool Succeeded()
    {
        Wait();
        return mPid > 0 && WIFEXITED(mStatus) && WEXITSTATUS(mStatus) == 0;
    }
    int ExitCode()
    {
        Wait();
        return WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : -1;
    }

private:
    void Wait()
    {
        if (!mDone && mPid > 0 && ::waitpid(mPid, &mStatus, 0) == mPid)
            mDone = true;
    }
    pid_t mPid = -1;
    int mStatus = 0;
    bool mDone = false;
};

// Runs work in a child process that dies at the call numbered at among those under folder (work
// itself set up before, in setUp, makes no count). True when it died there; false when work made
// fewer calls and finished.
inline bool KilledAt(const std::string& folder, int at, const std::function<void()>& setUp,
                     const std::function<void()>& work)
{
    Child child([&] {
        setUp();
        int calls = 0;
        plat::ScopedFileFaultHook hook([&](plat::FileCall, const std::string& path) {
            if (Under(folder, path) && calls++ == at)
                ::_exit(7);
            return 0;
        });
        work();
        return false;
    });
    return child.ExitCode() == 7;
}

// The names in folder that hold ".tmp": temporary files, stale or not.
inline std::vector<std::string> TemporaryFiles(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp") != std::string::npos)
            names.push_back(name);
    }
    return names;
}

// The names in folder that hold ".damaged": files moved aside.
inline std::vector<std::string> DamagedFiles(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".damaged") != std::string::npos)
            names.push_back(name);
    }
    return names;
}

}  // namespace filefaults
