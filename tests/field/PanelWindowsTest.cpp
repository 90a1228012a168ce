// The hint and people-bonus windows that FieldHints and BonusManHelper open, run in the nested
// loop of a headless application.
#include <string>

#include "field/FieldShell.h"
#include "field/panels/BonusManHelper.h"
#include "field/panels/FieldHints.h"
#include "files/Utilities.h"
#include "support/TempFolder.h"
#include "game/UserProfile.h"
#include "game/WindowTestSupport.h"
#include "game/ui/SmallWindows.h"
#include "kelvarra/GameBindings.h"
#include "town/TownFactories.h"
#include "town/TownIds.h"
#include "town/TownMan.h"

using namespace uitest;

namespace {

class PanelWindows : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Set before a test first touches the profile, so that its data stays in the temporary
        // folder.
        SetDataFolder(mData.Path() + "/");
        mShell->AddImage("UI_WINDOW_BUTTON", 100, 40);
        mShell->AddImage("HINT_WINDOW_FIELD", 200, 100);
        mShell->AddImage("HINT_WINDOW_PEOPLE", 460, 260);
        mShell->AddImage("HINT_ARROW", 40, 10);
        SetText("but_continue", "Continue");
        SetText("hint_townbutton", "The town");
        BindTownPeople();
    }
    void TearDown() override
    {
        FieldHints::DeleteInstance();
        BonusManHelper::DeleteInstance();
        delete TownManFactory::PeekInstance();
        gFieldShell = FieldShellServices();
        UserProfile::DeleteInstance();
        SetDataFolder("");
        WindowTest::TearDown();
    }
    TempFolder mData;
};

}  // namespace

TEST_F(PanelWindows, HintOpensModallyWithItsTextAndTarget)
{
    HintWindow* seen = nullptr;
    int opened = 0;
    // Show does not return until the window is closed, so the checks run from this script, which
    // the nested loop calls. Remembering the window in seen keeps it from being counted twice.
    App().mScript = [&](int) {
        for (Vrim::Widget* w : App().mWidgetManager->mChildren) {
            auto* hint = dynamic_cast<HintWindow*>(w);
            if (hint && hint->mVisible && hint != seen) {
                seen = hint;
                ++opened;
                EXPECT_EQ(hint->mText, "The town");
                EXPECT_EQ(hint->mTargetX, 760);
                EXPECT_EQ(hint->mTargetY, 400);
                // Escape closes the window. Without it the nested loop would go on and Show would
                // not return.
                App().mWidgetManager->KeyDown(27);
            }
        }
    };
    // A recognisable count, so that the tick stored by Show can be told from a default.
    App().mUpdateCount = 5000;
    FieldHints::GetInstance()->Show(kHintTownButton, 760, 400);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(FieldHints::GetInstance()->mLastShownTick, 5000);
    // The shown hints are kept as bits, and this hint is bit 1, hence 0x2.
    EXPECT_EQ(GetShownHintsLow(), 0x2u);
    FieldHints::GetInstance()->Show(kHintTownButton, 760, 400);  // once only: no second loop
    EXPECT_EQ(opened, 1);
}

TEST_F(PanelWindows, PeopleWindowIsShownWhileTheGrantWaits)
{
    TownMan* dwarf = TownManFactory::GetInstance()->GetById(TOWNMAN_DWARF);
    // The same length as the chain added below, which is what earns this person's bonus.
    dwarf->mChainLength = 8;
    dwarf->mName = "Brom";
    dwarf->mComments = "Digs for the town.";
    SetBuildingBought(BUILDING_DWARF);
    BonusManHelper* people = BonusManHelper::GetInstance();
    bool shownSeen = false;
    std::string shownName, shownComments;
    App().mScript = [&](int) {
        PeopleBonusWindow* window = PeopleBonusWindow::PeekInstance();
        // The window may exist before it is on screen, so it must also be visible and attached to
        // a manager before it is read.
        if (!shownSeen && window && window->mVisible && window->mManager) {
            shownSeen = people->IsPeopleWindowShown();
            // Copied while the window is open, because the checks come after the loop has ended.
            shownName = window->mName;
            shownComments = window->mComments;
            App().mWidgetManager->KeyDown(13);
        }
    };
    EXPECT_FALSE(people->IsPeopleWindowShown());
    people->AddChain(8);
    // The window has opened and closed again by the time this returns, so shownSeen already holds
    // what the script saw.
    people->Update();
    EXPECT_TRUE(shownSeen);
    // The window shows the person the town names.
    EXPECT_EQ(shownName, "Brom");
    EXPECT_EQ(shownComments, "Digs for the town.");
    EXPECT_TRUE(IsPeopleBonusGiven(TOWNMAN_DWARF));
    // The closed window is deleted later, from a queue. Flushing it here lets the helper report
    // that no window is shown.
    mApp->FlushDeferredDeletes();
    EXPECT_FALSE(people->IsPeopleWindowShown());
}
