#pragma once
// Shared by the build effect tests: callbacks that count their runs and deletions, a loop that
// runs an effect tick by tick, and pixels of a small memory image.
#include <string>

#include "game/Callback.h"
#include "game/GfxManager.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "TownTestSupport.h"
#include "support/Images.h"

namespace buildfxtest {

struct CallLog {
    int placedTick = -1;
    int doneTick = -1;
    int tick = 0;
    int deleted = 0;
};

class LogCallback : public baseCallback {
public:
    LogCallback(CallLog& log, int* slot) : mLog(log), mSlot(slot) {}
    ~LogCallback() override { ++mLog.deleted; }
    void Invoke() override
    {
        EXPECT_EQ(*mSlot, -1) << "invoked twice";
        *mSlot = mLog.tick;
    }
    baseCallback* Clone() override { return new LogCallback(mLog, mSlot); }

    CallLog& mLog;
    int* mSlot;
};

inline baseCallback* OnPlaced(CallLog& log) { return new LogCallback(log, &log.placedTick); }
inline baseCallback* OnDone(CallLog& log) { return new LogCallback(log, &log.doneTick); }

// Passes of the effect's manager, one tick of frame time each, until it is gone; the log's tick
// is the number of whole ticks of frame time before the pass.
inline int RunToEnd(gfxBase* effect, CallLog& log, int limit = 1000)
{
    GfxManager manager;
    manager.Add(effect);
    for (log.tick = 0; log.tick < limit; ++log.tick) {
        manager.Update();
        if (manager.IsEmpty())
            return log.tick;
        manager.UpdatePartial(1.0f);
    }
    return -1;
}

inline int Alpha(uint32_t argb) { return int(argb >> 24); }
inline int Red(uint32_t argb) { return int((argb >> 16) & 0xFF); }
inline int Blue(uint32_t argb) { return int(argb & 0xFF); }
// Drawing at float positions may round each channel a little below full.
inline ::testing::AssertionResult Near(uint32_t got, uint32_t want)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (a - b > 3 || b - a > 3)
            return ::testing::AssertionFailure() << std::hex << got << " is not near " << want;
    }
    return ::testing::AssertionSuccess();
}

class BuildEffectsTest : public towntest::TownTest {
public:
    // An empty destination the size of a small corner of the screen.
    void MakeTarget(int w = 64, int h = 64)
    {
        mTarget.Create(w, h);
        uint32_t* pixels = mTarget.GetPixels();
        for (int i = 0; i < w * h; ++i)
            pixels[i] = 0;
        mTarget.MarkPixelsChanged();
    }
    Vrim::MemoryImage mTarget;
};

}  // namespace buildfxtest
