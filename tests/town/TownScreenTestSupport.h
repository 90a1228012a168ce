/*
 * Gives town screen tests a fixture that builds a fresh town on demand and feeds mouse input to
 * the widget manager. Set-up redirects settings and data to the temporary folder and installs the
 * town's lookups before a test calls MakeTown. Tear-down removes the screens first, then the
 * shared instances, and last restores the lookups and data folder.
 */
#pragma once
// The screen test application with a town built from a small town file, the profile in a
// temporary folder, and the town's images and bought bits taken from the game's lookups.
#include <string>

#include "support/TempFolder.h"
#include "../game/ScreenTestSupport.h"
#include "field/BrickHelper.h"
#include "files/Utilities.h"
#include "game/MusicManager.h"
#include "game/UserProfile.h"
#include "game/screens/GameStateManager.h"
#include "support/ScreenProbes.h"
#include "town/Town.h"
#include "town/TownFactories.h"
#include "town/TownShell.h"

namespace townscreentest {

using screentest::Log;

class TownScreenBase : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        mApp.mRegKey = "Test\\Kelvarra";
        mApp.mSettingsFile = mFolder / "settings.cfg";
        SetDataFolder(mFolder.Path() + "/");
        TownShell& town = GetTownShell();
        // Drops lookups an earlier test may have left before setting its own.
        town = TownShell();
        town.getImageById = [](const std::string& id) { return GetImageById(id); };
        town.isBuildingBought = [](int id) { return IsBuildingBought(id); };
        town.isPeopleBonusGiven = [](int) { return false; };
        mProfile = UserProfile::GetInstance();
    }
    void TearDown() override
    {
        // The screens are widgets of the application's manager, so they go before the base fixture
        // ends.
        mStates.reset();
        UserProfile::DeleteInstance();
        MusicManager::DeleteInstance();
        BrickHelper::DeleteInstance();
        delete Town::PeekInstance();
        GetTownShell() = TownShell();
        SetDataFolder("");
        ScreenTest::TearDown();
    }

    Town* MakeTown(const std::string& xml)
    {
        // GetInstance builds a town only when none exists, so the old one goes first; pointers to
        // it become invalid.
        delete Town::PeekInstance();
        mApp.SetStringProperty("town_file", mFolder.Write("town.xml", xml));
        return Town::GetInstance();
    }
    void SetTexts(std::initializer_list<std::pair<const char*, const char*>> texts)
    {
        for (auto [key, text] : texts)
            mApp.SetStringProperty(key, text);
    }
    // Button 1 is left and -1 is right.
    void Press(int x, int y, int button)
    {
        Manager()->MouseMove(x, y);
        Manager()->MouseDown(x, y, button);
    }
    void Click(int x, int y, int button = 1)
    {
        Press(x, y, button);
        Manager()->MouseUp(x, y, button);
    }
    GameState* Top() { return TopState(*mStates); }

    TempFolder mFolder;
    Log mLog;
    // Declared after the log, so states that write to it are destroyed first.
    std::unique_ptr<GameStateManager> mStates = std::make_unique<GameStateManager>();
    UserProfile* mProfile = nullptr;
};

}  // namespace townscreentest
