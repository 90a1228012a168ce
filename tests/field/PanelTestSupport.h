/*
 * Provides the fixture that panel tests derive from. It creates the profile and binds the town's
 * people before a test, and afterwards deletes the panel singletons, the people and the profile.
 * To check texts, a test registers a recording font under a resource id, lets DrawTexts draw a
 * widget, and compares the list it returns.
 */
#pragma once
// The panels over an 800 x 600 application with resources by id, a private profile folder, and a
// font that records what is drawn with it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "field/FieldShell.h"
#include "field/panels/BonusManHelper.h"
#include "field/panels/FieldHints.h"
#include "field/panels/TimerPanel.h"
#include "field/panels/TopPanel.h"
#include "files/Utilities.h"
#include "support/TempFolder.h"
#include "game/ScreenTestSupport.h"
#include "game/UserProfile.h"
#include "game/particles/ParticleConfig.h"
#include "graphics/Font.h"
#include "kelvarra/GameBindings.h"
#include "support/TestFonts.h"
#include "town/TownFactories.h"

namespace paneltest {

using DrawnText = RecordingFont::Drawn;

class PanelTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The data folder is set before the profile is created, so that the profile belongs to the
        // temporary folder.
        SetDataFolder(mFolder.Path() + "/");
        UserProfile::GetInstance();
        BindTownPeople();
    }
    void TearDown() override
    {
        TopPanel::DeleteInstance();
        TimerPanel::DeleteInstance();
        FieldHints::DeleteInstance();
        BonusManHelper::DeleteInstance();
        delete TownManFactory::PeekInstance();
        gFieldShell.bonusPersonCount = nullptr;
        gFieldShell.bonusPerson = nullptr;
        gFieldShell.describePerson = nullptr;
        ParticleConfigManager::DeleteInstance();
        UserProfile::DeleteInstance();
        SetDataFolder("");
        ScreenTest::TearDown();
    }
    UserInfo& Profile() { return *UserProfile::GetInstance(); }
    void AddRecordingFont(const std::string& id)
    {
        auto* res = new Vrim::ResourceManager::FontRes();
        res->mId = id;
        auto font = std::make_unique<RecordingFont>();
        // Recording fonts share one list, so texts in different fonts end up together in the order
        // they were drawn.
        font->mDrawn = mTexts;
        res->mFont = std::move(font);
        ReplaceResource(mApp.mResourceManager->mFonts, id, res);
    }
    // The texts drawn by one draw of the widget into an image of its size.
    std::vector<DrawnText> DrawTexts(Vrim::Widget& widget)
    {
        mTexts->clear();
        Vrim::MemoryImage target;
        target.Create(800, 600);
        Vrim::Graphics g(&target);
        g.Translate(widget.mX, widget.mY);
        widget.Draw(&g);
        // Returns a copy, so a later draw, which clears the shared list, does not change an
        // earlier result.
        return *mTexts;
    }

    TempFolder mFolder;
    std::shared_ptr<std::vector<DrawnText>> mTexts = std::make_shared<std::vector<DrawnText>>();
};

}  // namespace paneltest
