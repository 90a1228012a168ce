#pragma once
// Whole applications over a chosen back end: headless, or SDL on the X server that build.sh
// starts (KELVARRA_X_DISPLAY). Each test gets its own data, settings and lock folders.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/VrimAppBase.h"
#include "display/DDInterface.h"
#include "graphics/ImageLib.h"
#include "platform/Backend.h"
#include "platform/ddraw/DirectDraw.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/present/Presenter.h"
#include "platform/present/SdlPresenter.h"
#include "support/TestAppFolder.h"

namespace integration {

enum class Screen { Headless, Window };

inline const char* ToName(Screen s) { return s == Screen::Headless ? "Headless" : "Window"; }

// The name a parameterised test takes from its screen.
inline std::string ScreenTestName(const ::testing::TestParamInfo<Screen>& test) { return ToName(test.param); }

// FNV-1a over the pixels' bytes, low byte first.
inline uint32_t Checksum(const uint32_t* pixels, size_t count)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < count; ++i) {
        for (int b = 0; b < 32; b += 8) {
            h ^= (pixels[i] >> b) & 0xFF;
            h *= 16777619u;
        }
    }
    return h;
}

// Real input on the X server through the XTEST extension (loaded at run time: only the shared
// libraries are installed), so that it travels through X and SDL as a user's would.
class XInput {
public:
    explicit XInput(const char* name)
    {
        mX11 = dlopen("libX11.so.6", RTLD_NOW);
        mXtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!mX11 || !mXtst)
            return;
        mOpen = reinterpret_cast<void* (*)(const char*)>(dlsym(mX11, "XOpenDisplay"));
        mClose = reinterpret_cast<int (*)(void*)>(dlsym(mX11, "XCloseDisplay"));
        mSync = reinterpret_cast<int (*)(void*, int)>(dlsym(mX11, "XSync"));
        mKeycode = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(
            dlsym(mX11, "XKeysymToKeycode"));
        mKey = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(
            dlsym(mXtst, "XTestFakeKeyEvent"));
        mMotion = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(
            dlsym(mXtst, "XTestFakeMotionEvent"));
        if (mOpen && mClose && mSync && mKeycode && mKey && mMotion)
            mDisplay = mOpen(name);
    }
    ~XInput()
    {
        if (mDisplay)
            mClose(mDisplay);
        if (mXtst)
            dlclose(mXtst);
        if (mX11)
            dlclose(mX11);
    }
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    bool Ready() const { return mDisplay != nullptr; }
    // The pointer to (x, y) of the screen, so that the window under it has the keyboard (no
    // window manager runs), then Alt+Enter.
    void AltEnterAt(int x, int y)
    {
        constexpr unsigned long kAltL = 0xFFE9, kReturn = 0xFF0D;
        mMotion(mDisplay, -1, x, y, 0);
        Key(kAltL, true);
        Key(kReturn, true);
        Key(kReturn, false);
        Key(kAltL, false);
    }

private:
    void Key(unsigned long keysym, bool down)
    {
        mKey(mDisplay, mKeycode(mDisplay, keysym), down, 0);
        mSync(mDisplay, 0);
    }

    void* mX11 = nullptr;
    void* mXtst = nullptr;
    void* mDisplay = nullptr;
    void* (*mOpen)(const char*) = nullptr;
    int (*mClose)(void*) = nullptr;
    int (*mSync)(void*, int) = nullptr;
    unsigned char (*mKeycode)(void*, unsigned long) = nullptr;
    int (*mKey)(void*, unsigned, int, unsigned long) = nullptr;
    int (*mMotion)(void*, int, int, int, unsigned long) = nullptr;
};

class AppFixture : public ::testing::TestWithParam<Screen> {
protected:
    void SetUp() override
    {
        plat::DDrawAdapter::Reset();
        if (GetParam() == Screen::Window) {
            const char* display = std::getenv("KELVARRA_X_DISPLAY");
            if (!display || !*display)
                GTEST_SKIP() << "No X server for a real window (KELVARRA_X_DISPLAY is unset; "
                                "build.sh test starts Xvfb)";
            ::setenv("DISPLAY", display, 1);
            // Read back through SDL's own rasteriser, as the presenter tests do.
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            std::unique_ptr<plat::Backend> backend = plat::CreateBackend(plat::BackendKind::Sdl);
            if (!backend || backend->IsHeadless())
                GTEST_SKIP() << "SDL video did not start on " << display;
            plat::SetBackend(std::move(backend));
            mXInput = std::make_unique<XInput>(display);
        } else {
            plat::SetBackend(std::make_unique<plat::HeadlessBackend>());
        }
        MakeTestAppFolder("Int", mProduct, mFolder);
    }
    void TearDown() override
    {
        mXInput.reset();
        plat::SetBackend(nullptr);
        plat::DDrawAdapter::Reset();
        std::error_code ignored;
        if (!mFolder.empty())
            std::filesystem::remove_all(mFolder, ignored);
    }

    // Private settings and lock for an application made by the test (its data folder is private
    // already).
    void Isolate(Vrim::VrimAppBase& app)
    {
        app.mSettingsFile = mFolder + "/settings.cfg";
        app.mSingleInstanceFolder = mFolder;
        app.mCmdLineParsed = true;
    }

    std::string mProduct;
    std::string mFolder;
    // In a real window, when the X server has XTEST.
    std::unique_ptr<XInput> mXInput;
};

// The display's presenter when it shows in a real SDL window, else null.
inline plat::SdlPresenter* SdlPresenterOf(Vrim::DDInterface& display)
{
    return dynamic_cast<plat::SdlPresenter*>(display.mPresenterLink.Current());
}

// "image<number>.png" of the screenshot folder, decoded; null when there is none.
inline std::unique_ptr<Vrim::ImageLib::Image> LoadScreenshot(const std::string& folder, int number)
{
    return std::unique_ptr<Vrim::ImageLib::Image>(
        Vrim::ImageLib::LoadPng(folder + "/image" + std::to_string(number) + ".png"));
}

} // namespace integration
