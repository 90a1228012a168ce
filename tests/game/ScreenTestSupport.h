#pragma once
// An 800 x 600 application whose widget manager the screen tests drive tick by tick, with the
// frame clock stepped to match, recorded message boxes, and callbacks that log their fate.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/VrimAppBase.h"
#include "resources/ResourceManager.h"
#include "graphics/Graphics.h"
#include "graphics/ImageFont.h"
#include "game/Callback.h"
#include "game/FrameClock.h"
#include "game/screens/FullscreenFadder.h"
#include "graphics/MemoryImage.h"
#include "widgets/WidgetManager.h"

namespace screentest {

using Log = std::vector<std::string>;

class ScreenTestApp : public Vrim::VrimAppBase {
public:
    ScreenTestApp()
    {
        mWidth = 800;
        mHeight = 600;
    }
    int ShowMessageBox(const std::string& text, const std::string& caption, int /*flags*/) override
    {
        mBoxes.emplace_back(caption, text);
        return 1;
    }
    void PlaySoundEffect(int id) override { mSoundsPlayed.push_back(id); }
    void Shutdown() override { mShutdownCalls += 1; }
    double GetLoadingProgress() override { return mProgress; }

    std::vector<std::pair<std::string, std::string>> mBoxes;  // caption, text
    std::vector<int> mSoundsPlayed;
    int mShutdownCalls = 0;
    double mProgress = 0.0;
};

// Logs "<name> run" when invoked and "<name> dropped" when deleted unrun.
class LoggingCallback : public baseCallback {
public:
    LoggingCallback(Log& log, std::string name, std::function<void()> action = {})
        : mLog(log), mName(std::move(name)), mAction(std::move(action)) {}
    ~LoggingCallback() override
    {
        if (!mRan)
            mLog.push_back(mName + " dropped");
    }
    void Invoke() override
    {
        mRan = true;
        mLog.push_back(mName + " run");
        if (mAction)
            mAction();
    }
    baseCallback* Clone() override { return new LoggingCallback(mLog, mName, mAction); }

    Log& mLog;
    std::string mName;
    std::function<void()> mAction;
    bool mRan = false;
};

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { vrimTimer::GetInstance()->Tick(0, 0.0); }
    void TearDown() override
    {
        mApp.FlushDeferredDeletes();
        // Fades still running when the test ends.
        std::vector<Vrim::Widget*> faders;
        for (Vrim::Widget* w : Manager()->mChildren)
            if (dynamic_cast<FullscreenFadder*>(w))
                faders.push_back(w);
        for (Vrim::Widget* w : faders)
            delete w;
        ShutdownClock();
    }

    Vrim::WidgetManager* Manager() { return mApp.mWidgetManager.get(); }

    // One update tick of 10 ms: the per-tick pass, then the fractional one, then the deletions.
    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            mUpdates += 1;
            mTicks += 1.0;
            vrimTimer::GetInstance()->Tick(mUpdates, mTicks);
            Manager()->UpdateFrame();
            Manager()->UpdateFramePartial(1.0f);
            mApp.FlushDeferredDeletes();
        }
    }

    // Black with the given alpha filled over a pixel of the given colour, as Graphics does it.
    static uint32_t Blend(uint32_t under, const Vrim::Color& over)
    {
        Vrim::MemoryImage pixel;
        pixel.Create(1, 1);
        pixel.GetPixels()[0] = under;
        pixel.MarkPixelsChanged();
        Vrim::Graphics g(&pixel);
        g.SetColor(over);
        g.FillRect(0, 0, 1, 1);
        return pixel.GetPixels()[0];
    }

    // The pixel an opaque image of one colour leaves on black when Graphics draws it.
    static uint32_t DrawnOnBlack(uint32_t argb)
    {
        Vrim::MemoryImage source, pixel;
        source.Create(1, 1);
        source.GetPixels()[0] = argb;
        source.MarkPixelsChanged();
        pixel.Create(1, 1);
        pixel.GetPixels()[0] = 0xFF000000u;
        pixel.MarkPixelsChanged();
        Vrim::Graphics g(&pixel);
        g.DrawImage(&source, 0, 0);
        return pixel.GetPixels()[0];
    }

    // Draws the whole tree into an image of the application's size.
    Vrim::MemoryImage& DrawFrame()
    {
        if (!mScreen) {
            mScreen = std::make_unique<Vrim::MemoryImage>();
            mScreen->Create(mApp.mWidth, mApp.mHeight);
            Manager()->SetImage(mScreen.get());
        }
        Manager()->MarkTreeDirty();
        Manager()->DrawScreen();
        return *mScreen;
    }
    uint32_t PixelAt(int x, int y) { return DrawFrame().GetPixels()[y * mApp.mWidth + x]; }

    // Resources by id in the application's resource manager, as if their group were loaded.
    Vrim::MemoryImage* AddImage(const std::string& id, int w, int h, uint32_t argb = 0xFFFFFFFF)
    {
        auto image = std::make_unique<Vrim::MemoryImage>();
        image->Create(w, h);
        std::fill(image->GetPixels(), image->GetPixels() + w * h, argb);
        image->MarkPixelsChanged();
        auto* res = new Vrim::ResourceManager::ImageRes();
        res->mId = id;
        res->mImage.AssignImage(image.get());
        ReplaceResource(mApp.mResourceManager->mImages, id, res);
        mImages.push_back(std::move(image));
        return mImages.back().get();
    }
    // The fixture's 12-pixel image font.
    Vrim::Font* AddFont(const std::string& id)
    {
        auto* res = new Vrim::ResourceManager::FontRes();
        res->mId = id;
        res->mFont = std::make_unique<Vrim::ImageFont>(&mApp, KELVARRA_FIXTURES "/fonts/sans12.txt");
        ReplaceResource(mApp.mResourceManager->mFonts, id, res);
        return res->mFont.get();
    }
    void AddSound(const std::string& id, int soundId)
    {
        auto* res = new Vrim::ResourceManager::SoundRes();
        res->mId = id;
        res->mSoundId = soundId;
        ReplaceResource(mApp.mResourceManager->mSounds, id, res);
    }
    static void ReplaceResource(Vrim::ResourceManager::ResMap& table, const std::string& id,
                                Vrim::ResourceManager::BaseRes* res)
    {
        auto found = table.find(id);
        if (found != table.end())
            delete found->second;
        table[id] = res;
    }

    ScreenTestApp mApp;
    // Go before the application, whose image registry they leave.
    std::unique_ptr<Vrim::MemoryImage> mScreen;
    std::vector<std::unique_ptr<Vrim::MemoryImage>> mImages;
    uint32_t mUpdates = 0;
    double mTicks = 0.0;
};

} // namespace screentest
