// balance: plays the whole campaign with the game's rules as a scripted player over several seeds
// and prints per level the chains, the resources earned, the buildings bought and the time a
// player would take; the exit code is 1 when the data has a fault (a level that cannot be won or
// completes without a move, a stage that cannot be paid for, a building or person never reached).
//   balance [--data main.pak|folder] [--seeds N] [--first-seed S] [--levels N] [--quiet]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "balance/BalanceCampaign.h"
#include "files/Utilities.h"

namespace {

// The profile and the settings store go to a folder of the run's own, removed at exit.
class PrivateFolders {
public:
    PrivateFolders()
    {
        std::error_code error;
        mFolder = std::filesystem::temp_directory_path(error) / ("kelvarra-balance-" + std::to_string(::getpid()));
        std::filesystem::create_directories(mFolder, error);
        ::setenv("XDG_DATA_HOME", (mFolder / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (mFolder / "config").c_str(), 1);
        ::setenv("KELVARRA_HEADLESS", "1", 1);
        SetDataFolder((mFolder / "data").string() + "/");
    }
    ~PrivateFolders()
    {
        std::error_code error;
        std::filesystem::remove_all(mFolder, error);
    }

private:
    std::filesystem::path mFolder;
};

int Usage()
{
    std::fprintf(stderr, "usage: balance [--data main.pak|folder] [--seeds N] [--first-seed S] [--levels N] [--quiet]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string data = KELVARRA_RUN_DIR "/main.pak";
    int seeds = 4;
    unsigned firstSeed = 1;
    int levels = 60;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--data" && hasValue)
            data = argv[++i];
        else if (arg == "--seeds" && hasValue)
            seeds = std::atoi(argv[++i]);
        else if (arg == "--first-seed" && hasValue)
            firstSeed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--levels" && hasValue)
            levels = std::atoi(argv[++i]);
        else if (arg == "--quiet")
            quiet = true;
        else
            return Usage();
    }
    if (seeds < 1 || levels < 1)
        return Usage();

    const std::string absolute = std::filesystem::absolute(data).string();
    PrivateFolders folders;
    std::string error;
    if (!balance::UseBalanceData(absolute, &error)) {
        std::fprintf(stderr, "balance: %s\n", error.c_str());
        return 2;
    }

    int faults = 0;
    for (const std::string& problem : balance::CheckStageKinds()) {
        std::printf("PROBLEM: %s\n", problem.c_str());
        ++faults;
    }
    std::vector<balance::CampaignReport> reports;
    for (int s = 0; s < seeds; ++s) {
        balance::BalanceOptions options;
        options.seed = firstSeed + static_cast<unsigned>(s);
        options.maxLevels = levels;
        reports.push_back(balance::RunCampaign(options));
        const balance::CampaignReport& report = reports.back();
        if (!report.error.empty()) {
            std::fprintf(stderr, "balance: %s\n", report.error.c_str());
            return 2;
        }
        if (!quiet)
            std::printf("%s\n", balance::FormatCampaign(report).c_str());
        else
            for (const std::string& problem : report.problems)
                std::printf("seed %u PROBLEM: %s\n", report.seed, problem.c_str());
        faults += static_cast<int>(report.problems.size());
        std::fflush(stdout);
    }
    std::printf("%s", balance::FormatSummary(reports).c_str());
    return faults > 0 ? 1 : 0;
}
