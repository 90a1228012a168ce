#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

// A fresh folder for the running test's data, settings and lock files, with the XDG data and config
// folders inside it. The product name is made from the test's name, kept short: the single-instance
// socket path has a small limit.
inline void MakeTestAppFolder(const std::string& productPrefix, std::string& product, std::string& folder)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const size_t hash = std::hash<std::string>()(std::string(info->test_suite_name()) + "." + info->name());
    product = productPrefix + std::to_string(hash % 100000000);
    folder = (std::filesystem::temp_directory_path() / ("kv-" + std::to_string(::getpid()) + "-" + product)).string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
}
