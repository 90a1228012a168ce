// The upgrade slot's buy button: its three looks, and the two locked ones neither press nor
// click nor sound, while the shade still follows the pointer.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/ui/UiShell.h"
#include "graphics/MemoryImage.h"
#include "town/upgrade/TownUpgradeButton.h"

namespace {

// Drives a TownUpgradeButton by hand: the tests set its pointer flags, call its mouse handlers and
// Update, and then read its fields. The fixture serves images, text and sounds through gUiShell,
// so those hooks have to be in place before a button is constructed. What the button reports comes
// back by two routes, listener events in the recorder and sound ids in the fixture's own list.
struct Recorder : Vrim::ButtonListener {
    void ButtonPressed(int id) override { events.push_back("press " + std::to_string(id)); }
    void ButtonClicked(int id) override { events.push_back("click " + std::to_string(id)); }
    std::vector<std::string> events;
};

class TownUpgradeButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hooks below capture nothing and reach the fixture through this pointer, so it is set
        // before them.
        sThis = this;
        for (const char* id : {"UPGRADE_BUTTON_BUY", "UPGRADE_BUTTON_BOUGHT", "UPGRADE_BUTTON_NOT",
                               "UPGRADE_BUTTON_BUY_DOWN", "UPGRADE_BUTTON_MASK"}) {
            auto image = std::make_unique<Vrim::MemoryImage>();
            image->Create(100, 60);
            image->mRows = 2;
            image->mCellCount = 2;
            mImages[id] = std::move(image);
        }
        gUiShell = UiShellServices();
        gUiShell.getImageById = [](const std::string& id) -> Vrim::Image* {
            auto found = sThis->mImages.find(id);
            return found == sThis->mImages.end() ? nullptr : found->second.get();
        };
        gUiShell.getText = [](const std::string& key) { return "<" + key + ">"; };
        gUiShell.playSoundById = [](const std::string& id) { sThis->mSounds.push_back(id); };
    }
    void TearDown() override
    {
        // The hooks are dropped before the pointer they dereference is cleared.
        gUiShell = UiShellServices();
        sThis = nullptr;
    }

    std::map<std::string, std::unique_ptr<Vrim::MemoryImage>> mImages;
    std::vector<std::string> mSounds;
    static inline TownUpgradeButtonTest* sThis = nullptr;
};

TEST_F(TownUpgradeButtonTest, LooksSetImageLabelAndLock)
{
    Recorder listener;
    TownUpgradeButton button(3, &listener);
    EXPECT_EQ(button.mWidth, 100);
    // The image is 60 high in 2 rows, so one cell is 30 high, and the button stands 80 taller than
    // a cell.
    EXPECT_EQ(button.mHeight, 30 + 80);
    EXPECT_EQ(button.mDownImage, mImages["UPGRADE_BUTTON_BUY_DOWN"].get());
    EXPECT_EQ(button.mMaskImage, mImages["UPGRADE_BUTTON_MASK"].get());
    const struct {
        void (TownUpgradeButton::*set)();
        const char* image;
        const char* label;
        bool locked;
        bool bought;
    } looks[] = {
        {&TownUpgradeButton::SetBought, "UPGRADE_BUTTON_BOUGHT", "<but_bought>", true, true},
        {&TownUpgradeButton::SetFundsNotEnough, "UPGRADE_BUTTON_NOT", "<but_funds_not_enough>", true, false},
        {&TownUpgradeButton::SetBuyable, "UPGRADE_BUTTON_BUY", "<but_buy_building>", false, false},
    };
    EXPECT_FALSE(button.mLocked);
    EXPECT_EQ(button.mLabelText, "<but_buy_building>");
    // The same button goes through the looks in turn, ending on the buyable one, so the last row
    // also shows that the lock is released again.
    for (const auto& look : looks) {
        (button.*look.set)();
        EXPECT_EQ(button.mNormalImage, mImages[look.image].get()) << look.image;
        EXPECT_EQ(button.mLabelText, look.label);
        EXPECT_EQ(button.mLocked, look.locked) << look.image;
        EXPECT_EQ(button.IsBought(), look.bought) << look.image;
    }
}

TEST_F(TownUpgradeButtonTest, ALockedButtonNeitherPressesNorClicksNorSounds)
{
    Recorder listener;
    TownUpgradeButton button(4, &listener);
    button.SetFundsNotEnough();
    button.mIsOver = true;
    button.MouseDown(5, 5, 1);
    button.MouseButtonUp(5, 5, 1, 1);
    // The press was refused above, so the flag is forced here to show that Update itself clears it
    // on a locked button.
    button.mIsDown = true;
    button.Update();
    EXPECT_FALSE(button.mIsDown);
    EXPECT_TRUE(listener.events.empty());
    EXPECT_TRUE(mSounds.empty());
    EXPECT_FLOAT_EQ(button.mShade.mTarget, 0.0f);  // the pointer is over it

    // Unlocking the same button makes the same press count: one sound, and one event carrying the
    // id 4 from the constructor.
    button.SetBuyable();
    button.MouseDown(5, 5, 1);
    EXPECT_EQ(mSounds, std::vector<std::string>{"SOUND_UPGRADE_BUTTON_DOWN"});
    EXPECT_EQ(listener.events, std::vector<std::string>{"press 4"});
    button.mIsOver = false;
    button.Update();
    EXPECT_FLOAT_EQ(button.mShade.mTarget, 1.0f);
}

}  // namespace
