/*
 * Drives the bonus panel through a live field and checks how its five tools are charged, picked
 * up, spent, saved and drawn. Bonus bricks in a chain add part charges to a button; a press then
 * either puts the tool in hand for a click on the field or makes it act at once, and one whole
 * charge is spent. The field reaches the panel through hooks bound in SetUp, while the panel
 * itself is created at its first use by a test. Images come from a map owned by the fixture, so
 * those that set a button's size have to be added before that first use.
 */
#include <map>
#include <memory>
#include <tuple>

#include "field/FieldLive.h"
#include "field/bonus/BonusPanel.h"
#include "game/ui/Cursors.h"
#include "game/ui/UiShell.h"
#include "graphics/ImageAnimation.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "FieldPlay.h"
#include "support/Images.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlank = 0x00000000u;

// The strong channel of a drawn pixel (blending onto a clear target may round a step down).
bool IsGreen(uint32_t p) { return ((p >> 8) & 0xFF) > 0xF0 && ((p >> 16) & 0xFF) < 0x10; }
bool IsRed(uint32_t p) { return ((p >> 16) & 0xFF) > 0xF0 && ((p >> 8) & 0xFF) < 0x10; }

// The panel over a live field, its hooks bound to the panel, two bonus bricks to a charge.
class BonusTest : public PlayTest {
protected:
    void SetUp() override
    {
        app.SetIntProperty("set_bonus_points", 2);
        // The lookup below captures nothing, so it finds the fixture's map through this static
        // pointer, which must be set before any image is asked for.
        sImages = &images;
        gFieldShell.getImageById = [](const std::string& id) -> Vrim::Image* {
            if (id == "BRICK_GOLD1")
                return &PlayRecorder::Gold1();
            auto found = sImages->find(id);
            return found == sImages->end() ? nullptr : found->second.get();
        };
        // The interface code asks its own shell for images; both shells have to answer from the
        // same map.
        gUiShell.getImageById = gFieldShell.getImageById;
        field = FieldLive::GetInstance();
        AllowOnly({11});
        BindBonusPanel();
    }
    void TearDown() override
    {
        // The panel goes before the field and the cursors, and the images are freed after all of
        // them, as the drawing objects may still point to images.
        BonusPanel::DeleteInstance();
        FieldLive::DeleteInstance();
        CustomCursor::DeleteInstance();
        CursorPointer::DeleteInstance();
        images.clear();
        sImages = nullptr;
        gUiShell = UiShellServices();
        PlayTest::TearDown();
    }
    BonusPanel* Panel()
    {
        // Created late on purpose: a test can add images first, or never call this and so run
        // without a panel. A test that deletes the instance must also set this pointer to null, or
        // it would go on using the deleted panel.
        if (!panel)
            panel = BonusPanel::GetInstance();
        return panel;
    }
    BonusButtonBase* Button(int i) { return Panel()->GetButton(i); }
    void Lay(const std::vector<std::string>& rows)
    {
        LayPlay(*field, rows);
        // Laying the bricks may leave sounds and progress behind; clearing them makes later counts
        // belong to the test's own actions.
        rec.sounds.clear();
        rec.progress = 0.0f;
    }
    void Drag(int32_t row, int32_t from, int32_t count)
    {
        rec.left = true;
        field->MouseDown(PixelX(from), PixelY(row), 0);
        for (int32_t c = from; c < from + count; ++c) {
            // Two points per cell, 3 pixels apart, so the chain gets a move inside the cell as
            // well as the move into it.
            field->ExtendChainTo(PixelX(c), PixelY(row));
            field->ExtendChainTo(PixelX(c) + 3, PixelY(row) + 3);
        }
        // The recorded button state has to be up before MouseUp is sent, as it would be with a
        // real mouse.
        rec.left = false;
        field->MouseUp(PixelX(from + count - 1), PixelY(row), 0);
    }
    void Click(int32_t col, int32_t row)
    {
        rec.left = true;
        field->MouseDown(PixelX(col), PixelY(row), 0);
        rec.left = false;
        field->MouseUp(PixelX(col), PixelY(row), 0);
    }
    Vrim::MemoryImage* AddImage(const std::string& id, int w, int h, uint32_t argb)
    {
        // The map owns the image, and the returned pointer lasts until the same id is added again
        // or the fixture is torn down.
        images[id] = SolidImage(w, h, argb);
        return images[id].get();
    }
    BaseCursor* Cursor() { return CustomCursor::GetInstance()->mCursor; }

    static inline std::map<std::string, std::unique_ptr<Vrim::MemoryImage>>* sImages = nullptr;
    std::map<std::string, std::unique_ptr<Vrim::MemoryImage>> images;
    FieldLive* field = nullptr;
    BonusPanel* panel = nullptr;
};

TEST_F(BonusTest, ChargesRiseByPointsAndStopAtThree)
{
    // One result per bonus brick with two bricks to a charge.
    const std::vector<int32_t> expected = {0, 1, 0, 2, 0, 3, 0, 0};
    // The result is the number of the charge just completed, or 0 when none was. At half a charge
    // per brick that gives 0, 1, 0, 2, 0, 3, and the last two bricks find the button full.
    std::vector<int32_t> got;
    for (size_t i = 0; i < expected.size(); ++i)
        got.push_back(Panel()->AddChargeByKind(kBrickBonusBomb, 1));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(Button(BonusIndex_Bomb)->GetCharge(), 3.0f);
    EXPECT_EQ(Button(BonusIndex_Hamer)->GetCharge(), 0.0f);
    // Kinds 26 and 32 lie just outside the five bonus kinds, so they belong to no button.
    EXPECT_EQ(Panel()->AddChargeByKind(26, 1), 0);
    EXPECT_EQ(Panel()->AddChargeByKind(32, 1), 0);
}

TEST_F(BonusTest, ChainOfBonusBricksChargesItsToolAndLightsItsLights)
{
    Panel();
    EXPECT_FALSE(Panel()->AnyBonusReady());
    Lay({"bbbbb"});
    Drag(0, 0, 5);
    // Five bricks at two to a charge make 2.5. Two whole charges were completed by the one chain,
    // hence one first sound and one sound for more.
    EXPECT_EQ(Button(BonusIndex_Hamer)->GetCharge(), 2.5f);
    EXPECT_EQ(rec.Count("SOUND_BONUS_ACTIVATED"), 1);
    EXPECT_EQ(rec.Count("SOUND_BONUS_ACTIVATED_MORE"), 1);
    EXPECT_TRUE(Panel()->AnyBonusReady());

    // The lights follow the charges when the front is updated, not when a charge is added. Each
    // button has three lights and the hammer has the first three, so 2.5 lights numbers 0 and 1
    // and leaves the half dark.
    Panel()->GetFront()->Update();
    const BonusPanelLights* lights = BonusPanelLights::GetInstance();
    for (int i = 0; i < BonusPanelLights::kLightCount; ++i)
        EXPECT_EQ(lights->mLights[i].on, i < 2) << "light " << i;
}

TEST_F(BonusTest, DebugKeyAddsOneWholeCharge)
{
    rec.cheat = true;
    Panel();
    // The digit keys count the tools from one, so '5' is the last button; this needs the cheat
    // flag set above.
    field->KeyDown('5');
    EXPECT_EQ(Button(BonusIndex_Destroy)->GetCharge(), 1.0f);
    // One below and one above the valid numbers 1 to 5: both calls must return without touching a
    // button out of range.
    Panel()->DebugCharge(0);
    Panel()->DebugCharge(6);
}

TEST_F(BonusTest, TargetedToolIsPickedUpAndPutDown)
{
    Button(BonusIndex_Bomb)->SetCharge(1.0f);
    // Picking up costs nothing. The charge is spent when the tool is applied, which is why putting
    // it down again leaves 1.0.
    Panel()->ButtonPressed(BonusIndex_Bomb);
    EXPECT_TRUE(Panel()->IsBombSelected());
    EXPECT_EQ(Button(BonusIndex_Bomb)->GetState(), BonusButtonBase::kStatePicked);
    EXPECT_EQ(Cursor(), CursorBomb::GetInstance());
    EXPECT_EQ(rec.Count("SOUND_BONUS_SELECT"), 1);

    Panel()->ButtonPressed(BonusIndex_Bomb);
    EXPECT_EQ(Panel()->GetSelected(), -1);
    EXPECT_EQ(Button(BonusIndex_Bomb)->GetState(), BonusButtonBase::kStateIdle);
    EXPECT_EQ(Cursor(), CursorPointer::GetInstance());
    EXPECT_EQ(rec.Count("SOUND_BONUS_UNSELECT"), 1);
    EXPECT_EQ(Button(BonusIndex_Bomb)->GetCharge(), 1.0f);
}

TEST_F(BonusTest, PressingAnotherButtonDropsThePickedTool)
{
    Button(BonusIndex_Hamer)->SetCharge(1.0f);
    Button(BonusIndex_Destroy)->SetCharge(2.0f);
    Panel()->ButtonPressed(BonusIndex_Hamer);
    ASSERT_TRUE(Panel()->IsHamerSelected());

    // An uncharged button changes nothing but drops the hammer.
    Panel()->ButtonPressed(BonusIndex_Bomb);
    EXPECT_EQ(Panel()->GetSelected(), -1);
    EXPECT_EQ(Button(BonusIndex_Hamer)->GetState(), BonusButtonBase::kStateIdle);
    EXPECT_EQ(Button(BonusIndex_Bomb)->GetState(), BonusButtonBase::kStateIdle);
    EXPECT_EQ(Cursor(), CursorPointer::GetInstance());

    Panel()->ButtonPressed(BonusIndex_Hamer);
    // A charged button swaps the tools in one press: the hammer's button returns to idle with its
    // charge intact, and the cursor changes straight to the new tool.
    Panel()->ButtonPressed(BonusIndex_Destroy);
    EXPECT_TRUE(Panel()->IsDestroySelected());
    EXPECT_EQ(Button(BonusIndex_Hamer)->GetState(), BonusButtonBase::kStateIdle);
    EXPECT_EQ(Cursor(), CursorDestroy::GetInstance());
    EXPECT_EQ(Button(BonusIndex_Hamer)->GetCharge(), 1.0f);
}

TEST_F(BonusTest, DisabledPanelIgnoresPresses)
{
    Button(BonusIndex_Bomb)->SetCharge(1.0f);
    Panel()->SetEnabled(false);
    Panel()->ButtonPressed(BonusIndex_Bomb);
    EXPECT_EQ(Panel()->GetSelected(), -1);
    // The press made while disabled must not have been kept for later, and the charge is still
    // there for this one.
    Panel()->SetEnabled(true);
    Panel()->ButtonPressed(BonusIndex_Bomb);
    EXPECT_TRUE(Panel()->IsBombSelected());
}

TEST_F(BonusTest, TargetedToolsSpendAChargeOnTheClickedCell)
{
    // The layouts make the credited number show the reach of a tool. The hammer takes 5 of 9
    // cells, the bomb 9 of 12, and destroy takes as many as there are g cells in its mixed layout:
    // 2 + 1 + 2 = 5, leaving f and s alone.
    const struct {
        const char* name;
        BonusIndex tool;
        std::vector<std::string> rows;
        int32_t col, row;
        float credited;  // one per plain cell exploded
    } cases[] = {
        {"hammer", BonusIndex_Hamer, {"ggg", "ggg", "ggg"}, 1, 1, 5.0f},
        {"bomb", BonusIndex_Bomb, {"gggg", "gggg", "gggg"}, 1, 1, 9.0f},
        {"destroy", BonusIndex_Destroy, {"gfg", "fgf", "ggs"}, 0, 0, 5.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lay(c.rows);
        // One and a half charges show that a use takes exactly one: 1.5 - 1 = 0.5, not down to
        // zero.
        Button(c.tool)->SetCharge(1.5f);
        Panel()->ButtonPressed(c.tool);
        ASSERT_EQ(Panel()->GetSelected(), c.tool);
        Click(c.col, c.row);
        EXPECT_EQ(rec.progress, c.credited);
        EXPECT_EQ(Panel()->GetSelected(), -1);
        EXPECT_EQ(Button(c.tool)->GetState(), BonusButtonBase::kStateIdle);
        EXPECT_FLOAT_EQ(Button(c.tool)->GetCharge(), 0.5f);
        EXPECT_EQ(Cursor(), CursorPointer::GetInstance());
        // The click was taken by the tool, so the same press must not also begin a chain on the
        // field.
        EXPECT_FALSE(field->IsChainStarted());
        // A new panel for the next case, so that charges and selection do not carry over; the
        // cached pointer has to be dropped with it.
        BonusPanel::DeleteInstance();
        panel = nullptr;
    }
}

TEST_F(BonusTest, TargetedToolKeepsItsChargeWhereThereIsNoBrick)
{
    Lay({"g-g", "g.g"});
    Button(BonusIndex_Hamer)->SetCharge(1.0f);
    Panel()->ButtonPressed(BonusIndex_Hamer);
    // Two cells inside the field without a brick, then one step over each of the four edges. The
    // edge cells also check that the position is tested before the field is read.
    const std::pair<int32_t, int32_t> cells[] = {{1, 0}, {1, 1}, {-1, 0}, {0, -1}, {kFieldWidth, 0}, {0, kFieldHeight}};
    for (const auto& [col, row] : cells) {
        SCOPED_TRACE(testing::Message() << col << "," << row);
        EXPECT_FALSE(Panel()->ApplySelectedAt(col, row));
        // A miss leaves the tool in hand, so the player can try another cell without pressing the
        // button again.
        EXPECT_TRUE(Panel()->IsHamerSelected());
        EXPECT_EQ(Button(BonusIndex_Hamer)->GetCharge(), 1.0f);
    }
    EXPECT_EQ(rec.progress, 0.0f);
}

TEST_F(BonusTest, LightningAndMixerActAtOnce)
{
    Lay({"gggg", "ffff", "gggg"});
    Button(BonusIndex_Lightning)->SetCharge(2.0f);
    // These two tools need no target, so the press spends the charge at once, nothing is selected
    // and the select sound stays silent. Busy cells are the sign that the lightning reached the
    // field.
    Panel()->ButtonPressed(BonusIndex_Lightning);
    EXPECT_EQ(Panel()->GetSelected(), -1);
    EXPECT_EQ(Button(BonusIndex_Lightning)->GetCharge(), 1.0f);
    EXPECT_EQ(rec.Count("SOUND_BONUS_FLUIDS"), 1);
    EXPECT_EQ(rec.Count("SOUND_BONUS_SELECT"), 0);
    EXPECT_GT(field->GetBusyCells().GetCount(), 0);

    // The lightning has changed the field, so it is laid again; this clears the recorded sounds
    // too.
    Lay({"gggg", "ffff", "gggg"});
    Button(BonusIndex_Mixer)->SetCharge(1.0f);
    Panel()->ButtonPressed(BonusIndex_Mixer);
    EXPECT_EQ(Panel()->GetSelected(), -1);
    EXPECT_EQ(Button(BonusIndex_Mixer)->GetCharge(), 0.0f);
    EXPECT_EQ(rec.Count("SOUND_BONUS_SELECT"), 0);
}

TEST_F(BonusTest, CancellingPutsTheToolDown)
{
    Lay({"ggg"});
    Button(BonusIndex_Bomb)->SetCharge(1.0f);
    Panel()->ButtonPressed(BonusIndex_Bomb);
    rec.right = true;
    // A right click on the field puts the tool down with the unselect sound.
    field->MouseDown(PixelX(0), PixelY(0), 1);
    rec.right = false;
    EXPECT_EQ(Panel()->GetSelected(), -1);
    EXPECT_EQ(rec.Count("SOUND_BONUS_UNSELECT"), 1);
    EXPECT_EQ(Cursor(), CursorPointer::GetInstance());

    Panel()->ButtonPressed(BonusIndex_Bomb);
    // A right click on the panel itself puts it down as well, but silently: the sound count stays
    // at the 1 from before. Neither way costs a charge.
    Panel()->MouseDown(3, 3, 1);
    EXPECT_EQ(Panel()->GetSelected(), -1);
    EXPECT_EQ(rec.Count("SOUND_BONUS_UNSELECT"), 1);
    EXPECT_EQ(Button(BonusIndex_Bomb)->GetCharge(), 1.0f);
}

TEST_F(BonusTest, ChargesKeptThroughTheProfile)
{
    Panel()->SetCharges(0.5f, 1.0f, 2.0f, 3.0f, 1.5f);
    // A negative value leaves that charge as it was, and a value above three is cut to 3. So 0.5
    // and 2.0 and 3.0 stay, 1.0 becomes 2.5, and 9.0 ends as 3.0.
    Panel()->SetCharges(-1.0f, 2.5f, -1.0f, -1.0f, 9.0f);
    float c[5] = {};
    Panel()->GetCharges(&c[0], &c[1], &c[2], &c[3], &c[4]);
    EXPECT_EQ(std::vector<float>(c, c + 5), (std::vector<float>{0.5f, 2.5f, 2.0f, 3.0f, 3.0f}));
    float only = 0.0f;
    // Null pointers are skipped, so a caller can ask for a single charge.
    Panel()->GetCharges(nullptr, nullptr, &only, nullptr, nullptr);
    EXPECT_EQ(only, 2.0f);

    SetSavedBonusCharges(c[0], c[1], c[2], c[3], c[4]);
    // The old panel is removed before reading back, so the charges compared below can have come
    // from the profile alone.
    BonusPanel::DeleteInstance();
    panel = nullptr;
    Panel()->ResetButtons();
    float s[5] = {};
    GetSavedBonusCharges(&s[0], &s[1], &s[2], &s[3], &s[4]);
    Panel()->SetCharges(s[0], s[1], s[2], s[3], s[4]);
    float r[5] = {};
    Panel()->GetCharges(&r[0], &r[1], &r[2], &r[3], &r[4]);
    EXPECT_EQ(std::vector<float>(r, r + 5), std::vector<float>(c, c + 5));

    Panel()->ResetButtons();
    EXPECT_FALSE(Panel()->AnyBonusReady());
}

TEST_F(BonusTest, UsingAChargeLeavesThePartBeyondIt)
{
    BonusButtonBase* hamer = Button(BonusIndex_Hamer);
    hamer->SetCharge(1.4f);
    Panel()->GetFront()->Update();
    EXPECT_TRUE(BonusPanelLights::GetInstance()->mLights[0].on);
    // Set to the full end by hand, so that the check after the use shows the level really being
    // moved.
    hamer->mFillLevel = 0.0f;
    EXPECT_EQ(hamer->UseCharge(), 1);
    EXPECT_NEAR(hamer->GetCharge(), 0.4f, 1e-6f);
    // The level is measured from the top of the button, so the full height means empty: after a
    // use the picture fills up again from the bottom.
    EXPECT_EQ(hamer->mFillLevel, float(hamer->mHeight));
    Panel()->GetFront()->Update();
    EXPECT_FALSE(BonusPanelLights::GetInstance()->mLights[0].on);
    EXPECT_FALSE(Panel()->AnyBonusReady());
}

TEST_F(BonusTest, ButtonFillsFromTheBottomAndShowsItsBackgroundWhenCharged)
{
    AddImage("BONUS_BUTTON", 20, 20, kRed);
    AddImage("PANEL_BONUS_DESTROY", 10, 10, kGreen);
    BonusButtonBase* destroy = Button(BonusIndex_Destroy);
    ASSERT_EQ(destroy->mWidth, 20);
    // The 10-pixel body is centred in the 20-pixel button: (20 - 10) / 2 = 5.
    EXPECT_EQ(destroy->mBodyX, 5);
    EXPECT_EQ(destroy->mBodyY, 5);

    // Half a charge: the fill level eases down to half the height, half a pixel a tick.
    destroy->SetCharge(0.5f);
    for (int i = 0; i < 19; ++i)
        destroy->UpdatePartial(1.0f);
    // From the empty level 20, nineteen ticks of half a pixel give 20 - 9.5 = 10.5. One more
    // reaches 10, and the remaining four must not run past it.
    EXPECT_EQ(destroy->mFillLevel, 10.5f);
    for (int i = 0; i < 5; ++i)
        destroy->UpdatePartial(1.0f);
    EXPECT_EQ(destroy->mFillLevel, 10.0f);

    Vrim::MemoryImage target;
    target.Create(20, 20);
    {
        Vrim::Graphics g(&target);
        destroy->Draw(&g);
    }
    // Rows 7 and 9 are inside the body but above the level of 10, so they stay clear, while rows
    // 10 and 14 are filled. Pixel (1, 1) is outside the body and would show the background, which
    // appears from a whole charge on.
    EXPECT_EQ(target.GetPixels()[7 * 20 + 7], kBlank);
    EXPECT_EQ(target.GetPixels()[9 * 20 + 7], kBlank);
    EXPECT_TRUE(IsGreen(target.GetPixels()[10 * 20 + 7]));
    EXPECT_TRUE(IsGreen(target.GetPixels()[14 * 20 + 14]));
    EXPECT_EQ(target.GetPixels()[1 * 20 + 1], kBlank);

    destroy->SetCharge(1.0f);
    Vrim::MemoryImage charged;
    charged.Create(20, 20);
    {
        Vrim::Graphics g(&charged);
        destroy->Draw(&g);
    }
    EXPECT_TRUE(IsRed(charged.GetPixels()[1 * 20 + 1]));
    // Row 7 is above the level, which has not moved since; a charged button draws its whole body
    // regardless.
    EXPECT_TRUE(IsGreen(charged.GetPixels()[7 * 20 + 7]));

    // A picked-up tool leaves its button empty.
    Panel()->ButtonPressed(BonusIndex_Destroy);
    Vrim::MemoryImage picked;
    picked.Create(20, 20);
    {
        Vrim::Graphics g(&picked);
        destroy->Draw(&g);
    }
    EXPECT_EQ(picked.GetPixels()[7 * 20 + 7], kBlank);
}

TEST_F(BonusTest, LightsSitUnderTheirButtonsOnTheFront)
{
    AddImage("PANEL_BONUS_FRONT", 800, 100, kRed);
    AddImage("BONUS_LIGHT1", 4, 4, kGreen);
    Panel();
    ASSERT_EQ(Panel()->GetFront()->GetAbsolutePosition().mX, 0);
    // The front is 100 high and sits on the bottom of a 600-pixel screen.
    ASSERT_EQ(Panel()->GetFront()->GetAbsolutePosition().mY, 500);
    const BonusPanelLights* lights = BonusPanelLights::GetInstance();
    EXPECT_EQ(lights->mLights[0].x, 202);
    EXPECT_EQ(lights->mLights[0].y, 26);
    // Light 4 is the second one of the second button: 286 is where that button's lights begin and
    // 19 is the step to the middle light. Light 14 is the last one, 44 from the start of its
    // group.
    EXPECT_EQ(lights->mLights[4].x, 286 + 19);
    EXPECT_EQ(lights->mLights[4].y, 21);
    EXPECT_EQ(lights->mLights[14].x, 531 + 44);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(lights->GetLightCenter(3, &x, &y));
    // Light 3 starts at 286 on the front; half of its 4 pixels gives 288. Down the screen it is
    // 500 + 26 + 2 = 528.
    EXPECT_EQ(x, 288);
    EXPECT_EQ(y, 528);
    EXPECT_FALSE(lights->GetLightCenter(15, &x, &y));
}

TEST_F(BonusTest, GatesOpenForToolsTheLevelCanCharge)
{
    Vrim::MemoryImage* gate = AddImage("UI_BUTTON_GATE", 20, 4, kRed);
    // Five columns in 20 pixels make gate frames of 4 by 4. The frame count of 5 is also the
    // target value of an open gate below.
    gate->mCols = 5;
    gate->mCellCount = 5;
    gate->mAnimation = new Vrim::ImageAnimation();
    gate->mAnimation->mNumFrames = 5;
    gate->mAnimation->mFrameDelay = 2;
    // One bit per brick kind: this level can produce bomb bricks and no other bonus.
    Level::GetInstance()->SetKindPool(uint64_t(1) << kBrickBonusBomb);
    Button(BonusIndex_Mixer)->SetCharge(0.5f);
    Panel()->SetEnabled(true);
    // The bomb's gate opens because of the level's bricks, and the mixer's because it already
    // holds half a charge, though the level cannot add to it.
    const float open[kBonusButtonCount] = {0.0f, 5.0f, 0.0f, 5.0f, 0.0f};
    for (int i = 0; i < kBonusButtonCount; ++i) {
        EXPECT_EQ(Button(i)->mGate->mFrame.mTarget, open[i]) << "button " << i;
        EXPECT_LE(Button(i)->mGate->mDelay, 50.0f);
    }
    EXPECT_FALSE(Panel()->mDisabled);

    // A charge opens a closed gate at once.
    Panel()->AddChargeByKind(kBrickBonusHamer, 1);
    EXPECT_EQ(Button(BonusIndex_Hamer)->mGate->mFrame.mTarget, 5.0f);
    // The hammer is not in the level's pool either, but a charge must be visible immediately, so
    // its gate skips the waiting time used when the panel is enabled.
    EXPECT_EQ(Button(BonusIndex_Hamer)->mGate->mDelay, 0.0f);

    Panel()->SetEnabled(false);
    EXPECT_TRUE(Panel()->mDisabled);
    for (int i = 0; i < kBonusButtonCount; ++i)
        EXPECT_EQ(Button(i)->mGate->mFrame.mTarget, 0.0f) << "button " << i;
    EXPECT_EQ(Panel()->GetFront()->mAlpha.mTarget, 0.0f);
}

TEST_F(BonusTest, LightsFadeWithTheFront)
{
    // The front has no green in it, so any green in the pixels read below comes from a light.
    AddImage("PANEL_BONUS_FRONT", 800, 100, 0xFF000080u);
    AddImage("BONUS_LIGHT1", 4, 4, kGreen);
    AddImage("BONUS_LIGHT2", 4, 4, kGreen);
    Button(BonusIndex_Hamer)->SetCharge(2.0f);
    BonusPanelFront* front = Panel()->GetFront();
    front->Update();
    auto drawn = [&](float alpha) {
        // Setting the current value directly skips the gradual fade and tests both ends of it.
        front->mAlpha.mCurrent = alpha;
        Vrim::MemoryImage target;
        target.Create(800, 100);
        Vrim::Graphics g(&target);
        front->Draw(&g);
        // One pixel inside each lit light: light 0 begins at (202, 26), and light 1 begins 19
        // further right and 5 higher, at (221, 21).
        return std::make_pair(target.GetPixels()[27 * 800 + 203], target.GetPixels()[22 * 800 + 222]);
    };
    const auto hidden = drawn(0.0f);
    EXPECT_EQ((hidden.first >> 8) & 0xFF, 0u);
    EXPECT_EQ((hidden.second >> 8) & 0xFF, 0u);
    const auto shown = drawn(1.0f);
    EXPECT_GT((shown.first >> 8) & 0xFF, 0xB0u);
    EXPECT_GT((shown.second >> 8) & 0xFF, 0xB0u);
}

TEST_F(BonusTest, ChargedButtonAsksForItsHintAtItsScreenCentre)
{
    // The hook captures nothing, so the list is static, and it is cleared in case the test runs
    // more than once in a process.
    static std::vector<std::tuple<int, int32_t, int32_t>> shown;
    shown.clear();
    gFieldShell.showHint = [](int hint, int32_t x, int32_t y) { shown.emplace_back(hint, x, y); };
    AddImage("BONUS_BUTTON", 20, 20, kRed);
    Button(BonusIndex_Bomb)->Update();
    EXPECT_TRUE(shown.empty());
    Button(BonusIndex_Bomb)->SetCharge(1.0f);
    Button(BonusIndex_Destroy)->SetCharge(3.0f);
    Button(BonusIndex_Bomb)->Update();
    Button(BonusIndex_Destroy)->Update();
    using Hint = std::tuple<int, int32_t, int32_t>;
    // Button position plus half of its 20 pixels plus the panel's offset: 246 + 10 + 50 = 306 and
    // 492 + 10 + 50 = 552 across, 23 + 10 + 510 = 543 down. Three charges ask for one hint just as
    // one charge does.
    EXPECT_EQ(shown, (std::vector<Hint>{Hint{33, 246 + 10 + 50, 23 + 10 + 510}, Hint{36, 492 + 10 + 50, 23 + 10 + 510}}));
}

TEST_F(BonusTest, UnboundHooksStayNeutralWithoutAPanel)
{
    Lay({"bbb"});
    // Panel() is not called in this test, so the bound hooks run with no instance. They must
    // answer neutrally and must not create a panel, or a plain chain of bonus bricks would bring
    // one to life.
    Drag(0, 0, 3);
    EXPECT_EQ(rec.Count("SOUND_BONUS_ACTIVATED"), 0);
    EXPECT_EQ(BonusPanel::PeekInstance(), nullptr);
    EXPECT_FALSE(gFieldShell.bonusAnyReady());
    EXPECT_FALSE(gFieldShell.bonusApplySelectedAt(0, 0));
}

}  // namespace
