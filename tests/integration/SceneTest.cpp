// A small application shows a tree of widgets with fills, images and text through its own main
// loop, the display and the presenter, windowed and in full screen; its screenshot, taken by the
// framework, is pinned by a checksum per mode that is the same headless and in a real window.
#include "integration/IntegrationSupport.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "display/DDImage.h"
#include "files/Utilities.h"
#include "graphics/Graphics.h"
#include "graphics/FontData.h"
#include "graphics/ImageFont.h"
#include "graphics/MemoryImage.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

namespace integration {
namespace {

using Vrim::Color;
using Vrim::Graphics;
using Vrim::Rect;

// The checksum of the scene's screenshot pixels (0xAARRGGBB words as the PNG decodes them).
// To regenerate after an intended change of the drawing: run
//   KELVARRA_KEEP_SCREENSHOT=/tmp/scene build/tests/tests_integration --gtest_filter='*Scene*'
// look at the pictures it leaves (/tmp/scene1.png windowed, /tmp/scene2.png full screen), and
// pin the checksums the failures print.
constexpr uint32_t kSceneChecksum = 0xB071C0ADu;
constexpr uint32_t kSceneChecksum16 = 0x244A24C9u; // full screen

// A panel filled with a normal and an additive rectangle and framed by lines.
class Panel : public Vrim::Widget {
public:
    void Draw(Graphics* g) override
    {
        g->SetColor(Color(30, 40, 70));
        g->FillRect(0, 0, mWidth, mHeight);
        g->SetColor(Color(200, 150, 120));
        g->FillRect(40, 40, 300, 200);
        g->SetColor(Color(90, 30, 160, 128));
        g->FillRect(200, 120, 220, 160);
        g->SetDrawMode(Vrim::DrawMode::Additive);
        g->SetColor(Color(0, 120, 60));
        g->FillRect(300, 180, 160, 120);
        g->SetDrawMode(Vrim::DrawMode::Normal);
        g->SetColor(Color(255, 255, 255));
        g->DrawRect(20, 20, mWidth - 40, mHeight - 40);
        g->DrawLine(20, 580, 780, 330);
    }
};

// Images: one with graded alpha (drawn plain, tinted, stretched and rotated) and one opaque
// display image that the display copies from its own surface.
class Pictures : public Vrim::Widget {
public:
    Pictures(Vrim::VrimAppBase* app) : mAlpha(app), mOpaque(app->mDDInterface.get())
    {
        mAlpha.Create(48, 40);
        uint32_t* bits = mAlpha.GetPixels();
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x) {
                const uint32_t a = uint32_t(x * 255 / 47);
                const uint32_t r = uint32_t(255 - y * 6), gr = uint32_t(x * 5), b = uint32_t(y * 6);
                bits[y * 48 + x] = a << 24 | r << 16 | gr << 8 | b;
            }
        mAlpha.MarkPixelsChanged();

        mOpaque.Create(32, 32);
        bits = mOpaque.GetPixels();
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                bits[y * 32 + x] = ((x / 8 + y / 8) % 2) ? 0xFFFFD000u : 0xFF2060C0u;
        mOpaque.MarkPixelsChanged();
    }
    void Draw(Graphics* g) override
    {
        g->DrawImage(&mAlpha, 10, 10);
        g->SetColor(Color(120, 255, 120, 200));
        g->SetTintImages(true);
        g->DrawImage(&mAlpha, 70, 10);
        g->SetTintImages(false);
        g->DrawImageStretched(&mAlpha, Rect(10, 60, 120, 60), Rect(0, 0, 48, 40));
        g->DrawImageRotated(&mAlpha, 150, 40, 0.6);
        g->DrawImage(&mOpaque, 10, 130);
        g->DrawImageStretched(&mOpaque, Rect(60, 130, 64, 48), Rect(0, 0, 32, 32));
    }

    Vrim::MemoryImage mAlpha;
    Vrim::DDImage mOpaque;
};

// Text in the fixture's image font, which does not depend on the machine's fonts.
class Caption : public Vrim::Widget {
public:
    explicit Caption(Vrim::Font* font) : mFont(font) {}
    void Draw(Graphics* g) override
    {
        g->SetFont(mFont);
        g->SetColor(Color(255, 255, 255));
        g->DrawString("Kelvarra 0123456789", 8, 20);
        g->SetColor(Color(255, 220, 60));
        g->DrawString("Gold, food & supplies: \xC4\xD6\xDC", 8, 44);
    }
    Vrim::Font* mFont;
};

// Runs its real main loop until a frame has been shown, then shoots the screen and quits.
class SceneApp : public Vrim::VrimAppBase {
public:
    SceneApp()
    {
        mTitle = "Scene";
        mWidth = 800;
        mHeight = 600;
    }
    ~SceneApp() override
    {
        // The widgets leave the tree before the manager goes.
        mCaption.reset();
        mPictures.reset();
        mPanel.reset();
        mFont.reset();
    }

    void OnInitFinished() override
    {
        mFont = std::make_unique<Vrim::ImageFont>(this, KELVARRA_FIXTURES "/fonts/sans12.txt");
        mPanel = std::make_unique<Panel>();
        mPanel->Resize(0, 0, 800, 600);
        mPictures = std::make_unique<Pictures>(this);
        mPictures->Resize(440, 30, 330, 200);
        mCaption = std::make_unique<Caption>(mFont.get());
        mCaption->Resize(40, 380, 400, 60);
        mWidgetManager->AddWidget(mPanel.get());
        mPanel->AddWidget(mPictures.get());
        mPanel->AddWidget(mCaption.get());
    }

    void PerformUpdate() override
    {
        VrimAppBase::PerformUpdate();
        if (++mUpdates > 3000) { // a guard: the scene never came to the screen
            Shutdown();
            return;
        }
        plat::Presenter* presenter = mDDInterface->mPresenterLink.Current();
        if (!presenter)
            return;
        if (!mCapturing) {
            if (mDrawCount < 1)
                return;
            // One more frame, read back from the window as the renderer puts it out.
            if (plat::SdlPresenter* sdl = SdlPresenterOf(*mDDInterface))
                sdl->CaptureNextFrame();
            mShownBefore = presenter->FramesShown();
            mPanel->MarkDirty();
            mCapturing = true;
            return;
        }
        if (presenter->FramesShown() == mShownBefore)
            return;
        SaveScreenshot();
        mShown = presenter->CopyView(mShownWidth, mShownHeight);
        if (plat::SdlPresenter* sdl = SdlPresenterOf(*mDDInterface))
            mWindowPixels = sdl->Captured(mWindowWidth, mWindowHeight);
        mDone = true;
        Shutdown();
    }

    std::unique_ptr<Vrim::ImageFont> mFont;
    std::unique_ptr<Panel> mPanel;
    std::unique_ptr<Pictures> mPictures;
    std::unique_ptr<Caption> mCaption;
    int mUpdates = 0;
    bool mCapturing = false;
    bool mDone = false;
    uint64_t mShownBefore = 0;
    std::vector<uint32_t> mShown, mWindowPixels;
    int32_t mShownWidth = 0, mShownHeight = 0, mWindowWidth = 0, mWindowHeight = 0;
};

class SceneTest : public AppFixture {};

TEST_P(SceneTest, ScreenshotMatchesTheGoldenChecksumAndTheShownFrame)
{
    struct Mode {
        const char* name;
        bool windowed;
        uint32_t checksum;
        uint32_t panel, inset; // spot checks that say what is wrong when the checksum differs
        uint32_t keep;         // the bits of the presenter's words that the surface holds
    };
    const Mode modes[] = {
        // The desktop's 32 bits; the 32-bit fill rule makes 30 of the panel's fill 29.
        {"window", true, kSceneChecksum, 0xFF1D2745u, 0xFFC79577u, 0xFFFFFFFFu},
        // The game's 16 bits (5-6-5), presented by flipping.
        {"full screen", false, kSceneChecksum16, 0xFF182840u, 0xFFC09470u, 0xFFF8FCF8u},
    };
    int number = 0;
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        plat::DDrawAdapter::Reset();
        auto app = std::make_unique<SceneApp>();
        Isolate(*app);
        app->mIsWindowed = mode.windowed;
        app->Init();
        ASSERT_TRUE(app->mFont->mFontData->mLoaded) << app->mFont->mFontData->mErrorText;
        ASSERT_TRUE(app->mDDInterface->mInitialized) << app->mDDInterface->mErrorString;
        ASSERT_EQ(app->mDDInterface->mIsWindowed, mode.windowed);
        app->Start();
        ASSERT_TRUE(app->mDone) << "no frame reached the presenter";

        const std::string folder = GetDataFolder() + "_screenshots";
        const std::string file = folder + "/image" + std::to_string(++number) + ".png";
        std::unique_ptr<Vrim::ImageLib::Image> shot = LoadScreenshot(folder, number);
        ASSERT_NE(shot, nullptr) << "no screenshot " << file;
        ASSERT_EQ(shot->mWidth, 800);
        ASSERT_EQ(shot->mHeight, 600);
        const size_t count = size_t(800) * 600;
        if (const char* keep = std::getenv("KELVARRA_KEEP_SCREENSHOT"))
            std::filesystem::copy_file(file, keep + std::to_string(number) + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
        const uint32_t checksum = Checksum(shot->mPixels, count);
        EXPECT_EQ(checksum, mode.checksum) << "the screenshot's checksum is 0x" << std::hex
                                           << std::uppercase << checksum;
        auto at = [&](int x, int y) { return shot->mPixels[size_t(y) * 800 + size_t(x)]; };
        EXPECT_EQ(at(5, 5), mode.panel) << "the panel's fill";
        EXPECT_EQ(at(50, 50), mode.inset) << "the inset fill";

        // The presenter showed exactly the frame the screenshot holds (it widens narrow
        // channels by repeating their top bits, the screenshot by zeros).
        ASSERT_EQ(app->mShownWidth, 800);
        ASSERT_EQ(app->mShownHeight, 600);
        size_t differ = 0;
        for (size_t i = 0; i < count; ++i)
            differ += (app->mShown[i] & mode.keep) != shot->mPixels[i];
        EXPECT_EQ(differ, 0u) << "pixels of the shown frame unlike the screenshot";

        if (GetParam() == Screen::Window && mode.windowed) {
            // And the window's renderer put out the same pixels, unscaled.
            ASSERT_EQ(app->mWindowWidth, 800);
            ASSERT_EQ(app->mWindowHeight, 600);
            differ = 0;
            for (size_t i = 0; i < count; ++i)
                differ += app->mWindowPixels[i] != shot->mPixels[i];
            EXPECT_EQ(differ, 0u) << "pixels in the window unlike the screenshot";
        }
        app.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, SceneTest,
                         ::testing::Values(Screen::Headless, Screen::Window),
                         ScreenTestName);

} // namespace
} // namespace integration
