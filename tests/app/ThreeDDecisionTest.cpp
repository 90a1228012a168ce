// Whether the game starts in 3D: the game's wish, a stored choice, the card's test with its
// cache, and a switch forced afterwards. The display is the real one over the software device.
#include <cstring>
#include <filesystem>

#include "TestApp.h"
#include "display/D3DInterface.h"
#include "display/D3DTester.h"
#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "platform/d3d/Direct3D.h"
#include "platform/ddraw/DirectDraw.h"

using namespace apptest;

namespace {

enum class Card { Passes, Refused, DrawsWrong };

class ThreeDDecision : public AppTest {
protected:
    void TearDown() override
    {
        AppTest::TearDown();
        plat::DDrawAdapter::Reset();
        plat::D3DAdapter::Reset();
    }

    // An application that makes its own display at start-up, as the game does.
    TestApp& Prepare(bool wish, int stored, Card card)
    {
        plat::DDrawAdapter::Reset();
        plat::D3DAdapter::Reset();
        std::filesystem::remove(mFolder + "/settings.cfg");
        if (card == Card::Refused) {
            auto& identity = plat::DDrawAdapter::Config().identity;
            std::strcpy(identity.description, "Mobility Radiance");
            std::strcpy(identity.driver, "radiance.drv"); // no date to go by
        } else if (card == Card::DrawsWrong) {
            plat::D3DAdapter::Faults().drawPrimitive = plat::D3DERR_TOOMANYPRIMITIVES;
        }
        TestApp& app = MakeApp();
        app.mDDInterface.reset();
        app.mDisplay = nullptr;
        app.mRegKey = "Quorel Studio\\ThreeDDecision";
        app.mTry3DOnce = wish;
        if (stored >= 0)
            app.PutRegistryInt("Is3D", stored);
        return app;
    }
};

TEST_F(ThreeDDecision, WishStoredChoiceTestAndCache)
{
    struct Case {
        const char* name;
        bool wish;
        int stored; // -1: nothing stored
        Card card;
        bool testedBefore; // an earlier run left its outcome in the cache
        bool tested, is3D;
    };
    const Case cases[] = {
        {"the game's wish, a card that passes", true, -1, Card::Passes, false, true, true},
        {"the wish, a card the lists refuse", true, -1, Card::Refused, false, true, false},
        {"the wish, a card that draws wrong", true, -1, Card::DrawsWrong, false, true, false},
        {"the wish, a pass known from before", true, -1, Card::Passes, true, true, true},
        {"no wish, nothing stored: no test", false, -1, Card::Passes, false, false, false},
        {"3D stored, the card passes", true, 1, Card::Passes, false, true, true},
        {"3D stored, a reservation on a first test", true, 1, Card::Refused, false, true, false},
        {"3D stored, a reservation known from before", true, 1, Card::Refused, true, true, true},
        {"3D stored, a card that draws wrong", true, 1, Card::DrawsWrong, false, true, false},
        {"2D stored, the card passes", true, 0, Card::Passes, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp& app = Prepare(c.wish, c.stored, c.card);
        if (c.testedBefore) {
            Vrim::D3DTester earlier(&app);
            earlier.Run(nullptr, nullptr);
            ASSERT_EQ(earlier.mFailureText, "");
        }
        app.Init();
        auto* display = app.mDDInterface.get();
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->mTester != nullptr, c.tested);
        EXPECT_EQ(app.Is3DModeOn(), c.is3D);
        if (c.is3D) {
            EXPECT_NE(display->mD3D->mDevice, nullptr) << "the renderer started";
            EXPECT_TRUE(display->GetScreenImage()->IsDrawSurface3D());
        }
        mApp.reset();
    }
}

// A switch asked for later (the debug key, a mode change) is not put to the test again: 3D comes
// on over a refused card, and 2D stays the way back.
TEST_F(ThreeDDecision, AForcedSwitchTurnsThreeDOnAndOff)
{
    TestApp& app = Prepare(true, -1, Card::Refused);
    app.Init();
    ASSERT_FALSE(app.Is3DModeOn());
    const Vrim::D3DTester* tester = app.mDDInterface->mTester.get();
    ASSERT_NE(tester, nullptr);

    app.SwitchDisplay3D(true, true);
    EXPECT_TRUE(app.Is3DModeOn());
    EXPECT_EQ(app.mDDInterface->mTester.get(), tester) << "tested once";
    EXPECT_NE(app.mDDInterface->mD3D->mDevice, nullptr);
    EXPECT_EQ(app.mManager->mScreenImage,
              static_cast<Vrim::Image*>(app.mDDInterface->GetScreenImage()));

    // A renderer that cannot start falls back to 2D.
    app.SwitchDisplay3D(false, true);
    plat::D3DAdapter::Faults().createDevice = plat::DDERR_OUTOFVIDEOMEMORY;
    app.SwitchDisplay3D(true, true);
    EXPECT_FALSE(app.Is3DModeOn());
    EXPECT_NE(app.mDDInterface->GetScreenImage(), nullptr) << "2D set up again";
}

} // namespace
