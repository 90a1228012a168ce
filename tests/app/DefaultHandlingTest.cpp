// What the window procedure leaves to the system: Alt+F4 and the close command end the game.
#include "TestApp.h"

using namespace apptest;

namespace {

class DefaultHandlingTest : public AppTest {};

} // namespace

TEST_F(DefaultHandlingTest, AltF4AndTheCloseCommandShutDown)
{
    struct Case {
        uint32_t message;
        uint32_t wParam;
        int32_t lParam;
    };
    // The function key codes are consecutive, so VK_F1 + 3 is F4. Bit 29 of lParam is the system's
    // sign that Alt was held.
    const Case cases[] = {
        {plat::WM_SYSKEYDOWN, plat::VK_F1 + 3, int32_t(1u << 29)},
        {plat::WM_SYSCOMMAND, plat::SC_CLOSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TestApp& app = InitApp();
        app.Send(c.message, c.wParam, c.lParam);
        // The shutdown may take a few steps; the bound makes a close that has no effect fail
        // instead of looping forever.
        for (int i = 0; i < 5 && !app.mShutdown; ++i)
            app.Step();
        EXPECT_TRUE(app.mShutdown);
        EXPECT_TRUE(app.mCloseRequested);
        // The second message must meet a fresh application, not one already shut down.
        mApp.reset();
    }
}

TEST_F(DefaultHandlingTest, MinimiseCommandActsOnTheWindow)
{
    TestApp& app = InitApp();
    app.Send(plat::WM_SYSCOMMAND, plat::SC_MINIMIZE);
    EXPECT_TRUE(app.Window()->IsMinimised());
    app.Send(plat::WM_SYSCOMMAND, plat::SC_RESTORE);
    EXPECT_FALSE(app.Window()->IsMinimised());
}
