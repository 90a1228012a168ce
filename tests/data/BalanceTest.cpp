// The shipped data can be played through: the campaign, played by the scripted player with the
// game's rules over a few seeds from the built main.pak, wins every level with moves, pays for
// every stage and reaches every building and every person.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "balance/BalanceCampaign.h"
#include "files/Utilities.h"

namespace {

class BalanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::error_code error;
        sFolder = std::filesystem::temp_directory_path(error) / ("kelvarra-balance-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(sFolder, error);
        SetDataFolder(sFolder.string() + "/");
        std::string reason;
        sMounted = balance::UseBalanceData(std::string(KELVARRA_RUN_DIR) + "/main.pak", &reason);
        if (!sMounted)
            sReason = reason;
    }
    static void TearDownTestSuite()
    {
        SetDataFolder("");
        std::error_code error;
        std::filesystem::remove_all(sFolder, error);
    }
    void SetUp() override { ASSERT_TRUE(sMounted) << sReason; }

    static inline std::filesystem::path sFolder;
    static inline bool sMounted = false;
    static inline std::string sReason;
};

TEST_F(BalanceTest, EveryStageIsPaidByTheKindsBefore)
{
    for (const std::string& problem : balance::CheckStageKinds())
        ADD_FAILURE() << problem;
}

TEST_F(BalanceTest, CampaignIsWonAndReachesTheWholeTown)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        balance::BalanceOptions options;
        options.seed = seed;
        const balance::CampaignReport report = balance::RunCampaign(options);
        ASSERT_TRUE(report.error.empty()) << report.error;
        ASSERT_FALSE(report.levels.empty());
        // Levels not won or won without a move, buildings and people never reached, stalls.
        for (const std::string& problem : report.problems)
            ADD_FAILURE() << problem;
        for (const balance::LevelReport& level : report.levels) {
            EXPECT_TRUE(level.won) << "level " << level.profileLevel;
            EXPECT_FALSE(level.completedWithoutMove) << "level " << level.profileLevel;
            EXPECT_GT(level.goal, 0.0f) << "level " << level.profileLevel;
        }
        // The first building is bought with what the first level earns.
        EXPECT_EQ(report.boughtAfterLevel[0], 1);
        for (int id = 0; id < balance::kBuildingCount; ++id)
            EXPECT_GT(report.boughtAfterLevel[id], 0) << "building " << id;
        for (int man = 0; man < balance::kPersonCount; ++man)
            EXPECT_GT(report.joinedInLevel[man], 0) << "person " << man;
    }
}

}  // namespace
