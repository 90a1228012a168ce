#pragma once
// A scripted player that plays the whole campaign with the game's own rules: the field, the level
// files, the solver, the panels, the profile and the town's purchases, headless. It reports per
// level what a player would see and how long he would take, and what never became reachable.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace balance {

constexpr int kBuildingCount = 30;
constexpr int kPersonCount = 15;

struct BalanceOptions {
    uint32_t seed = 1;
    // The campaign ends when every level file was played, the town is finished and every person
    // has joined, or after this many levels won or skipped.
    int maxLevels = 60;
};

struct LevelReport {
    int profileLevel = 0;   // the level number the player sees
    int file = 0;           // levels\levelNNN used
    int attempts = 0;       // starts of the level, restarts after a failure included
    bool won = false;
    bool skipped = false;   // failed twice: the rules moved on to the next level
    bool completedWithoutMove = false;
    int lockLevels = 0;
    float goal = 0.0f;
    int kinds = 0;          // brick kinds allowed in the won attempt
    std::string kindNames;  // their codes, "G1 F2 B1"
    int chains = 0;
    int longestChain = 0;
    int bricks = 0;  // cleared in chains
    int combos = 0;
    int toolsUsed = 0;
    int gold = 0, food = 0, supplies = 0;  // earned in the level
    double playSeconds = 0.0;  // at the field, all attempts
    double screenSeconds = 0.0;  // results window and upgrade screen
    std::vector<int> bought;   // building ids bought after this level
    std::vector<int> joined;   // town people who joined during it
    int stage = 0;             // town stage after the purchases
    int profileGold = 0, profileFood = 0, profileSupplies = 0;  // after the purchases
};

struct CampaignReport {
    uint32_t seed = 0;
    int totalLevels = 0;  // level files: every one is played at least once
    std::vector<LevelReport> levels;
    std::array<int, kBuildingCount> boughtAfterLevel{};  // 0: never
    std::array<int, kPersonCount> joinedInLevel{};       // 0: never
    double seconds = 0.0;
    std::vector<std::string> problems;  // faults of the data the run found
    std::string error;                  // the run could not start

    int TownFinishedAfter() const { return boughtAfterLevel[kBuildingCount - 1]; }
};

// The data the campaign reads: a pak file (mounted) or a folder of loose files (made the working
// folder). Call once per process.
bool UseBalanceData(const std::string& path, std::string* error);

CampaignReport RunCampaign(const BalanceOptions& options);

// Stages whose buildings cost a resource that no kind of the pool so far can earn, by the town
// file alone; empty when every stage can be paid for.
std::vector<std::string> CheckStageKinds();

std::string FormatCampaign(const CampaignReport& report);
std::string FormatSummary(const std::vector<CampaignReport>& reports);

}  // namespace balance
