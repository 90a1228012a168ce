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
#include "game/Callback.h"
#include "game/FrameClock.h"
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

    std::vector<std::pair<std::string, std::string>> mBoxes;  // caption, text
    std::vector<int> mSoundsPlayed;
    int mShutdownCalls = 0;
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
        ShutdownClock();
    }

    Vrim::WidgetManager* Manager() { return mApp.mWidgetManager; }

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

    ScreenTestApp mApp;
    std::unique_ptr<Vrim::MemoryImage> mScreen;
    uint32_t mUpdates = 0;
    double mTicks = 0.0;
};

} // namespace screentest
