// The help pages: where the texts and pictures of each page land, the credits moving up without
// the links, a missing bonus picture leaving its gap, and the help window turning to them.
#include <gtest/gtest.h>

#include <map>

#include "WindowTestSupport.h"
#include "support/TestFonts.h"
#include "game/ui/HelpPages.h"
#include "game/ui/OptionsWindows.h"

using namespace uitest;

namespace {

// The bonus bricks' pictures by kind.
std::map<int, Vrim::Image*>& BrickImages()
{
    // Holds bare pointers and owns nothing. The pictures belong to the test that enters them, and
    // TearDown empties the map.
    static std::map<int, Vrim::Image*> images;
    return images;
}

// Draws help pages on an 800 by 600 black target with recording fonts, so a test can ask where a
// text was drawn through At and whether a picture covers a pixel through Red.
class HelpPages : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        for (const char* id : {"FONT_WINDOW_TEXT", "FONT_HINT_WINDOW_TEXT"}) {
            auto font = std::make_unique<RecordingFont>();
            // Both fonts write into the fixture's one list, so At finds a text whichever of the
            // two fonts drew it.
            font->mDrawn = mDrawn;
            mShell->mRes.fonts[id] = std::move(font);
        }
        mTarget.reset(MakeImage(800, 600, Vrim::Color(0, 0, 0)));
        // A kind that is not in the map gives null, which is how a test leaves one bonus brick
        // without a picture.
        gUiShell.getBrickImage = [](int kind) -> Vrim::Image* {
            auto it = BrickImages().find(kind);
            return it == BrickImages().end() ? nullptr : it->second;
        };
    }
    void TearDown() override
    {
        // The pictures were locals of the test body and are already gone here, so the entries must
        // not stay for the next test.
        BrickImages().clear();
        HelpWindow::DeleteInstance();
        // The page factory is global, so it is cleared once the window that used it has been
        // deleted.
        gCreateHelpPage = nullptr;
        mTarget.reset(); // registered with the application
        WindowTest::TearDown();
    }
    // Draws the page as the help window does, at (80, 130) of a window at the target's corner.
    void DrawPage(BaseHelpPage& page)
    {
        // Starts from an empty list, because At returns the first match and would otherwise find
        // the text of an earlier draw.
        mDrawn->clear();
        Vrim::Graphics g(mTarget.get());
        g.Translate(80, 130);
        page.Draw(&g);
        EXPECT_EQ(g.mTransX, 80.0f); // the state is restored
    }
    std::pair<int, int> At(const std::string& text) const
    {
        // The recorded positions include the translation, so the expected values below add 80 and
        // 130 to the page's own coordinates. A text that was not drawn gives (-1, -1).
        for (const auto& d : *mDrawn)
            if (d.text == text)
                return {d.x, d.y};
        return {-1, -1};
    }
    // The red of the test's pictures, over the black target.
    bool Red(int x, int y) { return (PixelAt(*mTarget, x, y) & 0xFFFFFF) > 0xF00000; }

    // Shared with the recording fonts, which the shell owns; the list lives as long as either side
    // still needs it.
    std::shared_ptr<std::vector<RecordingFont::Drawn>> mDrawn =
        std::make_shared<std::vector<RecordingFont::Drawn>>();
    std::unique_ptr<Vrim::MemoryImage> mTarget;
};

} // namespace

TEST_F(HelpPages, RulesPageInWindowCoordinates)
{
    mShell->AddImage("IMAGE_HELP_ITEM2", 20, 20, Vrim::Color(255, 0, 0));
    SetText("lab_help_rule1", "Chain");
    SetText("lab_help_rule2", "Match");
    HelpPage1 page;
    DrawPage(page);
    EXPECT_EQ(At("Chain").first, 218);
    EXPECT_EQ(At("Match").first, 326);
    // The picture's left edge lies exactly at x 180: that pixel is red and its neighbour at 179 is
    // still black.
    EXPECT_TRUE(Red(180, 245));
    EXPECT_FALSE(Red(179, 245));
    EXPECT_FALSE(Red(180 + 80, 245 + 130)); // not offset by the window's page corner
}

TEST_F(HelpPages, ResourcesPageColumnsAndABonusRowWithAGap)
{
    mShell->AddImage("PANEL_TOP_FOOD", 33, 10, Vrim::Color(255, 0, 0));
    // Owns the pictures that the map points to, so it has to live until the page has been drawn.
    std::vector<std::unique_ptr<Vrim::MemoryImage>> bricks;
    // The bonus kinds 27 to 31; 28 has no picture.
    for (int kind : {27, 29, 30, 31}) {
        bricks.emplace_back(MakeImage(40, 40, Vrim::Color(255, 0, 0)));
        BrickImages()[kind] = bricks.back().get();
    }
    SetText("lab_help_resources", "Resources");
    SetText("lab_help_food_name", "Food");
    HelpPage2 page;
    DrawPage(page);
    // The recording font is 6 pixels wide per letter, so the 9 letters of "Resources" take 54 and
    // start 27 left of the centre at 280.
    EXPECT_EQ(At("Resources"), (std::pair{80 + 280 - 27, 130}));
    EXPECT_EQ(At("Food"), (std::pair{80 + 80 + 200 - 12, 160}));
    // The picture is 33 wide in a column of 133, which leaves 50 on its left. The edge is at 80 +
    // 80 + 133 + 50 = 343, and x 342 stays black.
    EXPECT_TRUE(Red(80 + 80 + 50 + 133, 130 + 36)); // (133 - 33) / 2 in the second column
    EXPECT_FALSE(Red(80 + 80 + 49 + 133, 130 + 36));
    // The row is sampled at x 185, 265, 345, 425 and 505, one place per kind from 27 on. The
    // second place, kind 28, must be black while the later pictures keep their places instead of
    // closing up.
    const int row = 130 + 230 + 5;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Red(80 + 80 + 80 * i + 20 + 5, row), i != 1) << i;
}

TEST_F(HelpPages, CreditsMoveUpWithoutTheLinks)
{
    mShell->AddImage("IMAGE_QUOREL_STUDIO", 200, 100);
    for (auto [key, text] : {std::pair{"lab_credits", "Credits"}, {"lab_quorel_site", "Site"},
                             {"lab_help_art", "Art"}, {"lab_name_art2", "Second"},
                             {"lab_help_music", "Music"}, {"lab_name_music", "Composer"}})
        SetText(key, text);
    struct Case {
        bool hide;
        // With the links the baseline is 180 and without them 120, so the whole block moves up by
        // 60. The rows below are measured from this value and move with it.
        int credits; // baseline of "lab_credits" in page coordinates
    } cases[] = {{false, 90 + 60 + 30}, {true, 90 + 30}};
    for (const Case& c : cases) {
        mApp->SetBoolProperty("hide_links", c.hide);
        HelpPage3 page;
        DrawPage(page);
        EXPECT_EQ(At("Site").second, c.hide ? -1 : 130 + 150) << c.hide;
        // "Credits" is 42 pixels wide and centred on 280, hence the 21.
        EXPECT_EQ(At("Credits"), (std::pair{80 + 280 - 21, 130 + c.credits})) << c.hide;
        // Roles end at 270, names start at 290.
        EXPECT_EQ(At("Art"), (std::pair{80 + 270 - 18, 130 + c.credits + 90})) << c.hide;
        // Names start at 290 whatever their length, while a role's x is 270 less its width: 18 for
        // "Art" and 30 for "Music". The second art name stands 30 below the row of its role.
        EXPECT_EQ(At("Second"), (std::pair{80 + 290, 130 + c.credits + 120})) << c.hide;
        EXPECT_EQ(At("Music"), (std::pair{80 + 270 - 30, 130 + c.credits + 180})) << c.hide;
        EXPECT_EQ(At("Composer"), (std::pair{80 + 290, 130 + c.credits + 180})) << c.hide;
    }
}

TEST_F(HelpPages, TheHelpWindowTurnsToTheBoundPages)
{
    mShell->AddImage("UI_WINDOW_HELP", 780, 540);
    mShell->AddImage("UI_WINDOW_SMALL_BUTTON", 60, 30);
    SetText("lab_help_resources", "Resources");
    SetText("lab_credits", "Credits");
    // Comes before GetInstance, since the window already holds its three pages when it is
    // returned.
    BindHelpPages();
    HelpWindow* window = HelpWindow::GetInstance();
    EXPECT_NE(dynamic_cast<HelpPage1*>(window->mPages[0]), nullptr);
    EXPECT_NE(dynamic_cast<HelpPage2*>(window->mPages[1]), nullptr);
    EXPECT_NE(dynamic_cast<HelpPage3*>(window->mPages[2]), nullptr);
    // Button 1 turns one page forward, so two clicks lead from the first page to the second and
    // then to the third.
    for (int page : {1, 2}) {
        window->ButtonClicked(1);
        mDrawn->clear();
        Vrim::Graphics g(mTarget.get());
        // The window draws relative to its own corner, so the graphics are moved there first. That
        // is why the title is expected at the window's mY + 130.
        g.Translate(window->mX, window->mY);
        window->Draw(&g);
        const bool second = page == 1;
        // The titles tell the pages apart: the page turned to must show its own, and the other
        // must be absent.
        EXPECT_EQ(At("Resources").first != -1, second) << page;
        EXPECT_EQ(At("Credits").first != -1, !second) << page;
        if (second) {
            EXPECT_EQ(At("Resources").second, window->mY + 130);
        }
    }
}
