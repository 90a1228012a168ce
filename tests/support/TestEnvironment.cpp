// Every test program runs the same way whether ctest or a person starts it, from any folder: the
// headless back end with silent audio, and a fresh temporary folder that holds the XDG folders and is
// the working folder (where the program writes crash reports and screenshots). The folder is removed
// at exit, so nothing is left behind where the program was started.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class TestEnvironment {
public:
    TestEnvironment()
    {
        ::setenv("KELVARRA_HEADLESS", "1", 0);
        std::error_code error;
        mStartFolder = std::filesystem::current_path(error);
        mFolder = std::filesystem::temp_directory_path(error) / ("kelvarra-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(mFolder, error);
        std::filesystem::create_directories(mFolder / "work", error);
        std::filesystem::create_directories(mFolder / "runtime", error);
        std::filesystem::permissions(mFolder / "runtime", std::filesystem::perms::owner_all, error);
        ::setenv("XDG_DATA_HOME", (mFolder / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (mFolder / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (mFolder / "runtime").c_str(), 0);
        std::filesystem::current_path(mFolder / "work", error);
    }

    ~TestEnvironment()
    {
        // Forked children (the crash tests) exit through here too: only the owner cleans up.
        if (::getpid() != mOwner)
            return;
        std::error_code error;
        std::filesystem::current_path(mStartFolder, error);
        std::filesystem::remove_all(mFolder, error);
    }

private:
    pid_t mOwner = ::getpid();
    std::filesystem::path mStartFolder;
    std::filesystem::path mFolder;
};

TestEnvironment gTestEnvironment;

} // namespace
