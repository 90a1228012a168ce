// The game's buttons: the window button's mask darkening and its sounds, the shape button's hit
// mask, the text button's size, the round gate's timing and the field button's turning frame.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "game/ui/GameButtons.h"
#include "graphics/ImageAnimation.h"
#include "widgets/WidgetManager.h"

using namespace uitest;
using Vrim::Color;

namespace {

struct Clicks : Vrim::ButtonListener {
    void ButtonClicked(int id) override { clicked.push_back(id); }
    std::vector<int> clicked;
};

class GameButtons : public UiShellTest {
protected:
    void SetUp() override
    {
        UiShellTest::SetUp();
        manager.SetScreenMapping(Vrim::Rect(0, 0, 800, 600), Vrim::Rect(0, 0, 800, 600));
        mRes.manager = &manager;
    }
    void TearDown() override
    {
        manager.RemoveAllWidgets(false, false);
        UiShellTest::TearDown();
    }
    // The button drawn alone into a fresh black image of its size.
    static std::unique_ptr<Vrim::MemoryImage> DrawAlone(Vrim::Widget& widget)
    {
        std::unique_ptr<Vrim::MemoryImage> target(MakeImage(widget.mWidth, widget.mHeight, Color(0, 0, 0)));
        Vrim::Graphics g(target.get());
        widget.Draw(&g);
        return target;
    }
    // A white face under a white mask tinted black at the given alpha, drawn as images are.
    static uint32_t WhiteDarkenedBy(int alpha)
    {
        std::unique_ptr<Vrim::MemoryImage> white(MakeImage(1, 1, Color(255, 255, 255)));
        std::unique_ptr<Vrim::MemoryImage> reference(MakeImage(1, 1, Color(0, 0, 0)));
        Vrim::Graphics g(reference.get());
        g.DrawImage(white.get(), 0, 0);
        g.SetTintImages(true);
        g.SetColor(Color(0, 0, 0, alpha));
        g.DrawImage(white.get(), 0, 0);
        return PixelAt(*reference, 0, 0);
    }
    // An opaque colour drawn as an image onto black.
    static uint32_t Drawn(const Color& color)
    {
        std::unique_ptr<Vrim::MemoryImage> source(MakeImage(1, 1, color));
        std::unique_ptr<Vrim::MemoryImage> target(MakeImage(1, 1, Color(0, 0, 0)));
        Vrim::Graphics g(target.get());
        g.DrawImage(source.get(), 0, 0);
        return PixelAt(*target, 0, 0);
    }

    Vrim::WidgetManager manager{nullptr};
    Clicks listener;
};

} // namespace

TEST_F(GameButtons, WindowButtonMaskDarkensAwayFromTheMouseAndLightensUnderIt)
{
    Vrim::MemoryImage* face = AddImage("UI_WINDOW_BUTTON", 40, 10);
    face->mCols = 2;
    face->mCellCount = 2;
    AddImage("UI_WINDOW_BUTTON_MASK", 20, 10);
    BaseWindowButton button(7, &listener);
    EXPECT_EQ(button.mWidth, 20); // one cel of the face
    EXPECT_EQ(button.mHeight, 10);
    button.Move(100, 100);
    manager.AddWidget(&button);

    EXPECT_EQ(PixelAt(*DrawAlone(button), 5, 5), WhiteDarkenedBy(0)); // glow starts at 0
    button.Update();
    button.UpdatePartial(19.0f);
    EXPECT_NE(PixelAt(*DrawAlone(button), 5, 5), WhiteDarkenedBy(40));
    button.UpdatePartial(1.0f);
    EXPECT_EQ(PixelAt(*DrawAlone(button), 5, 5), WhiteDarkenedBy(40));

    // Resting on the button: the darkening fades out at 0.05 a tick.
    manager.MouseMove(105, 105);
    EXPECT_EQ(mRes.sounds, std::vector<std::string>{"SOUND_BUTTON_ENTER"});
    button.Update();
    button.UpdatePartial(10.0f);
    EXPECT_EQ(PixelAt(*DrawAlone(button), 5, 5), WhiteDarkenedBy(20));
    button.UpdatePartial(10.0f);
    EXPECT_EQ(PixelAt(*DrawAlone(button), 5, 5), WhiteDarkenedBy(0));

    // Leaving brings it back.
    manager.MouseMove(300, 300);
    button.Update();
    button.UpdatePartial(20.0f);
    EXPECT_EQ(PixelAt(*DrawAlone(button), 5, 5), WhiteDarkenedBy(40));
}

TEST_F(GameButtons, WindowButtonPressPlaysItsSoundAndClickReachesTheListener)
{
    AddImage("UI_WINDOW_BUTTON", 20, 10);
    Vrim::MemoryImage* down = AddImage("UI_WINDOW_BUTTON_DOWN", 20, 10, Color(255, 0, 0));
    (void)down;
    BaseWindowButton button(7, &listener);
    manager.AddWidget(&button);
    manager.MouseMove(5, 5);
    manager.MouseDown(5, 5, 1);
    EXPECT_EQ(mRes.sounds, (std::vector<std::string>{"SOUND_BUTTON_ENTER", "SOUND_BUTTON_DOWN"}));
    // Held down under the mouse: the pressed face.
    EXPECT_EQ(PixelAt(*DrawAlone(button), 5, 5), Drawn(Color(255, 0, 0)));
    manager.MouseUp(5, 5, 1);
    EXPECT_EQ(listener.clicked, std::vector<int>{7});
    EXPECT_EQ(PixelAt(*DrawAlone(button), 5, 5), WhiteDarkenedBy(0));
}

TEST_F(GameButtons, ShapeButtonIgnoresClicksOnItsClearParts)
{
    AddImage("UI_WINDOW_BUTTON", 10, 10);
    Vrim::MemoryImage* mask = MakeImage(10, 10, Color(255, 255, 255, 255));
    std::unique_ptr<Vrim::MemoryImage> owner(mask);
    mask->GetPixels()[0] = Color(255, 255, 255, 20).ToARGB();       // (0, 0): just clear
    mask->GetPixels()[9] = Color(255, 255, 255, 21).ToARGB();       // (9, 0): just solid
    mask->GetPixels()[9 * 10] = Color(0, 0, 0, 0).ToARGB();         // (0, 9)
    mask->MarkPixelsChanged();

    ShapeButton button(3, &listener);
    button.SetHitMask(mask);
    manager.AddWidget(&button);
    struct Case {
        int x, y;
        bool hit;
    } cases[] = {{0, 0, false}, {9, 0, true}, {0, 9, false}, {5, 5, true}};
    for (const Case& c : cases) {
        listener.clicked.clear();
        manager.MouseMove(c.x, c.y);
        manager.MouseDown(c.x, c.y, 1);
        manager.MouseUp(c.x, c.y, 1);
        EXPECT_EQ(listener.clicked.size(), c.hit ? 1u : 0u) << c.x << "," << c.y;
    }

    // Not a memory image: no mask, the whole rectangle counts.
    Vrim::Image plain;
    button.SetHitMask(&plain);
    EXPECT_EQ(button.mHitMask, nullptr);
    EXPECT_TRUE(button.ContainsLocalPoint(0, 0));
}

TEST_F(GameButtons, TextButtonTakesTheSizeOfItsTextAndPlaysNoEnterSound)
{
    AddFont("FONT_MAINMENU_PROFILE");
    TextButton button("Profile", 4, &listener);
    EXPECT_EQ(button.mWidth, 7 * 6);
    EXPECT_EQ(button.mHeight, 10);
    button.SetLabel("Al");
    EXPECT_EQ(button.mWidth, 12);

    manager.AddWidget(&button);
    EXPECT_EQ(button.mHover.mTarget, 1.0f);
    manager.MouseMove(3, 3);
    EXPECT_TRUE(mRes.sounds.empty());
    EXPECT_EQ(button.mHover.mTarget, 0.0f);
    manager.MouseMove(300, 300);
    EXPECT_EQ(button.mHover.mTarget, 1.0f);
}

TEST_F(GameButtons, GateWaitsForItsDelayThenTurnsItsCelsBothWays)
{
    // Five cels of 4 x 4, cel i filled with red = 10 i.
    Vrim::MemoryImage* gate = AddImage("UI_BUTTON_GATE", 20, 4);
    gate->mCols = 5;
    gate->mCellCount = 5;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 20; ++x)
            gate->GetPixels()[y * 20 + x] = Color(10 * (x / 4), 0, 0).ToARGB();
    gate->MarkPixelsChanged();
    gate->mAnimation = new Vrim::ImageAnimation();
    gate->mAnimation->mNumFrames = 5;
    gate->mAnimation->mFrameDelay = 2; // 0.2 cels a tick

    RoundButtonGate g(10, 10);
    EXPECT_EQ(g.mOffsetX, -2);
    EXPECT_FLOAT_EQ(g.mFrame.mRate, 0.2f);
    g.Open(0.5f);
    for (int tick = 0; tick < 50; ++tick)
        g.UpdatePartial(1.0f);
    EXPECT_EQ(g.mFrame.mCurrent, 0.0f); // the delay has just run out
    g.UpdatePartial(1.0f);
    EXPECT_FLOAT_EQ(g.mFrame.mCurrent, 0.2f);
    for (int tick = 0; tick < 24; ++tick)
        g.UpdatePartial(1.0f);
    EXPECT_FALSE(g.IsOpen()); // 0.2 a tick falls a hair short of 5 after 25 ticks
    g.UpdatePartial(1.0f);
    EXPECT_TRUE(g.IsOpen());

    auto drawn = [&](float frame) {
        g.mFrame.mCurrent = frame;
        std::unique_ptr<Vrim::MemoryImage> target(MakeImage(20, 20, Color(0, 0, 255)));
        Vrim::Graphics graphics(target.get());
        g.Draw(&graphics);
        return PixelAt(*target, 9, 9);
    };
    EXPECT_EQ(drawn(2.7f), Drawn(Color(20, 0, 0)));
    EXPECT_EQ(drawn(5.0f), Color(0, 0, 255).ToARGB()); // fully open: nothing over the button

    g.Close(0.0f);
    for (int tick = 0; tick < 26; ++tick)
        g.UpdatePartial(1.0f);
    EXPECT_EQ(g.mFrame.mCurrent, 0.0f);
    EXPECT_FALSE(g.IsOpen());

    // Without an animation the gate never opens.
    delete gate->mAnimation;
    gate->mAnimation = nullptr;
    RoundButtonGate still(0, 0);
    still.Open(0.0f);
    still.UpdatePartial(100.0f);
    EXPECT_FALSE(still.IsOpen());
}

TEST_F(GameButtons, FieldButtonFrameTurnsOnlyWhileItsGateIsOpen)
{
    Vrim::MemoryImage* gate = AddImage("UI_BUTTON_GATE", 8, 8);
    gate->mAnimation = new Vrim::ImageAnimation();
    gate->mAnimation->mNumFrames = 1;
    gate->mAnimation->mFrameDelay = 10;
    std::unique_ptr<Vrim::MemoryImage> border(MakeImage(40, 30, Color(0, 255, 0)));
    GameFieldButton button(9, &listener, border.get(), nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(button.mWidth, 40);
    EXPECT_EQ(button.mGate->mCenterX, 20);
    EXPECT_EQ(button.mGate->mCenterY, 15);

    button.UpdatePartial(10.0f);
    EXPECT_EQ(button.mBorderAngle, 0.0f);
    button.mGate->Open(0.0f);
    button.UpdatePartial(1.0f); // the gate opens in this pass
    EXPECT_TRUE(button.mGate->IsOpen());
    button.UpdatePartial(10.0f);
    EXPECT_FLOAT_EQ(button.mBorderAngle, 1.0f);

    // The sign glows on only while the hover value rests at 0 (the mouse on the button).
    button.mSignGlowPhase = 0.0f;
    manager.AddWidget(&button);
    manager.MouseMove(5, 5);
    button.Update();
    button.UpdatePartial(4.0f);
    EXPECT_FLOAT_EQ(button.mSignGlowPhase, 0.2f);
    manager.MouseMove(300, 300);
    button.Update();
    button.UpdatePartial(4.0f);
    EXPECT_FLOAT_EQ(button.mSignGlowPhase, 0.2f);
}
