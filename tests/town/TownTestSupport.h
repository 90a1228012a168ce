#pragma once
// A small application for the town's tests: the town file setting, recorded message boxes, and
// images by id that the tests make.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/VrimAppBase.h"
#include "graphics/MemoryImage.h"
#include "support/Images.h"
#include "town/Town.h"
#include "town/TownFactories.h"
#include "town/TownShell.h"

namespace towntest {

class BoxRecordingApp : public Vrim::VrimAppBase {
public:
    BoxRecordingApp()
    {
        mWidth = 800;
        mHeight = 600;
    }
    int ShowMessageBox(const std::string& text, const std::string& caption, int /*flags*/) override
    {
        mBoxes.emplace_back(caption, text);
        return 1;
    }
    std::vector<std::pair<std::string, std::string>> mBoxes;  // caption, text
};

// Builds the Town over a town file written from text (or a given path), with hooks that the test
// can change before the Town is made.
class TownTest : public ::testing::Test {
public:
    void SetUp() override
    {
        mFolder = std::filesystem::temp_directory_path() /
                  ("kelvarra-town-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(mFolder);
        TownShell& shell = GetTownShell();
        shell = TownShell();
        shell.getImageById = [this](const std::string& id) -> Vrim::Image* {
            auto found = mImages.find(id);
            return found == mImages.end() ? nullptr : found->second.get();
        };
        shell.isBuildingBought = [this](int id) { return id >= 0 && id < 32 && (mBought >> id) & 1u; };
        shell.isPeopleBonusGiven = [this](int id) { return id >= 0 && id < 32 && (mPeopleGiven >> id) & 1u; };
    }
    void TearDown() override
    {
        delete Town::PeekInstance();
        GetTownShell() = TownShell();
        mImages.clear();
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    std::string WriteTownFile(const std::string& text, const std::string& name = "town.xml")
    {
        const std::string path = (mFolder / name).string();
        FILE* fp = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), fp);
        std::fclose(fp);
        return path;
    }

    Town* MakeTownFromPath(const std::string& path)
    {
        delete Town::PeekInstance();
        mApp.SetStringProperty("town_file", path);
        return Town::GetInstance();
    }
    Town* MakeTown(const std::string& xml) { return MakeTownFromPath(WriteTownFile(xml)); }

    // A w x h image whose every pixel is the given ARGB word, registered under the id.
    Vrim::MemoryImage* AddImage(const std::string& id, int w, int h, uint32_t argb, int cols = 1, int rows = 1)
    {
        mImages[id] = SolidImage(w, h, argb, cols, rows);
        return mImages[id].get();
    }

    BaseTownBuilding* Building(int id) { return BuildingsFactory::GetInstance()->GetById(id); }
    TownMan* Man(int id) { return TownManFactory::GetInstance()->GetById(id); }

    BoxRecordingApp mApp;
    std::filesystem::path mFolder;
    std::map<std::string, std::unique_ptr<Vrim::MemoryImage>> mImages;
    uint32_t mBought = 0;
    uint32_t mPeopleGiven = 0;
};

}  // namespace towntest
