// Screenshots hold the frame drawn into the screen image, windowed and full screen, and while
// the screen image draws into the video-memory surface.
#include "integration/IntegrationSupport.h"

#include <algorithm>

#include "display/DDImage.h"
#include "files/Utilities.h"
#include "graphics/Graphics.h"

namespace integration {
namespace {

struct ShotCase {
    const char* name;
    bool windowed;
    bool videoMemory;
    plat::DDPixelFormat desktop;
    uint32_t red; // the red picture as the screenshot reads it back
};

class ScreenshotTest : public AppFixture {};

TEST_P(ScreenshotTest, HoldsWhatWasDrawnInEveryModeAndTarget)
{
    const ShotCase cases[] = {
        {"window", true, false, plat::ddformat::X8R8G8B8, 0xFFFF0000u},
        {"window 565", true, false, plat::ddformat::R5G6B5, 0xFFF80000u},
        {"window, video memory", true, true, plat::ddformat::X8R8G8B8, 0xFFFF0000u},
        // Full screen takes the application's 16 bits.
        {"full screen", false, false, plat::ddformat::X8R8G8B8, 0xFFF80000u},
    };
    int number = 0;
    for (const ShotCase& c : cases) {
        SCOPED_TRACE(c.name);
        plat::DDrawAdapter::Reset();
        plat::DDrawAdapter::Config().desktopFormat = c.desktop;
        auto app = std::make_unique<Vrim::VrimAppBase>();
        Isolate(*app);
        app->mWidth = 800;
        app->mHeight = 600;
        app->mIsWindowed = c.windowed;
        app->Init();
        ASSERT_TRUE(app->mDDInterface->mInitialized) << app->mDDInterface->mErrorString;
        app->SetDrawToVideoMemory(c.videoMemory);
        ASSERT_EQ(app->mDDInterface->mDrawToVideoMemory, c.videoMemory);

        // An opaque display image with a surface: copied by DirectDraw, the one route that
        // also draws into the screen image in video memory.
        {
            Vrim::DDImage red(app->mDDInterface.get());
            red.Create(30, 40);
            std::fill(red.GetPixels(), red.GetPixels() + 30 * 40, 0xFFFF0000u);
            red.MarkPixelsChanged();
            ASSERT_NE(red.GetSurface(), nullptr);
            Vrim::Graphics g(app->mDDInterface->GetScreenImage());
            g.DrawImage(&red, 10, 20);
        }
        // A presented frame first: presenting must not disturb what the next shot reads.
        app->mDDInterface->Redraw(nullptr);
        app->SaveScreenshot();
        std::unique_ptr<Vrim::ImageLib::Image> shot =
            LoadScreenshot(GetDataFolder() + "_screenshots", ++number);
        ASSERT_NE(shot, nullptr);
        ASSERT_EQ(shot->mWidth, 800);
        EXPECT_EQ(shot->mPixels[25 * 800 + 15], c.red) << "inside the red picture";
        EXPECT_EQ(shot->mPixels[100 * 800 + 100], 0xFF000000u) << "outside it";
        app.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenshotTest, ::testing::Values(Screen::Headless),
                         ScreenTestName);

} // namespace
} // namespace integration
