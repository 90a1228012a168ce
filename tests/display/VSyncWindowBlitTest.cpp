// The windowed present timed by the beam: the frame goes in two halves around the scan line, and
// after three misses only behind a vertical-blank wait. The test drives the emulated beam.
#include <gtest/gtest.h>

#include <vector>

#include "DisplayTestSupport.h"
#include "platform/Clock.h"

namespace {

using namespace displaytest;
using Vrim::Color;
using Vrim::DrawMode;
using Vrim::Rect;

// 60 Hz: the visible lines take 95 % of 16666 microseconds.
constexpr int64_t kPeriod = 1000000 / 60;
constexpr int64_t kVisible = kPeriod * 95 / 100;
constexpr int kLines = 768;

int64_t AtLine(int line) { return int64_t(line) * kVisible / kLines + 1; }

class VSyncWindowBlit : public DisplayTest, public plat::PrimaryObserver {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        plat::SetClock(&mClock);
        auto& config = plat::DDrawAdapter::Config();
        config.beamClock = [this] {
            ++mReadings;
            mLastReading = mBeam;
            mBeam += mStep;
            mClock.Advance(1);
            return mLastReading;
        };
        config.beamSleep = [this](int64_t micros) {
            ++mWaits;
            mBeam += micros;
        };
        ASSERT_EQ(InitWindowed(plat::ddformat::X8R8G8B8), Vrim::RESULT_OK);
        mApp->mWaitForVSyncInWindow = true;
        mApp->mVSyncTiming = false;
        // A frame whose halves differ.
        mDisplay->GetScreenImage()->FillRect(Rect(0, 0, 800, 300), Color(0xFF102030, true), DrawMode::Normal);
        mDisplay->GetScreenImage()->FillRect(Rect(0, 300, 800, 300), Color(0xFF405060, true), DrawMode::Normal);
        plat::DDrawAdapter::SetPrimaryObserver(this);
    }
    void TearDown() override
    {
        plat::DDrawAdapter::SetPrimaryObserver(nullptr);
        DisplayTest::TearDown();
        plat::SetClock(nullptr);
    }
    void PrimaryChanged(plat::DirectDrawSurface&, const plat::DDRect& area) override
    {
        mAreas.push_back(area);
        mBeamAtCopy.push_back(mLastReading);
    }
    // The line the beam shows at a beam time, or -1 in the vertical blank.
    static int LineAt(int64_t beam)
    {
        const int64_t at = beam % kPeriod;
        return at >= kVisible ? -1 : int(at * kLines / kVisible);
    }
    void ExpectFrameShown()
    {
        const SurfaceView primary{mDisplay->mPrimarySurface};
        const SurfaceView frame{mDisplay->mDrawSurface};
        ASSERT_NE(frame.Get(400, 0), frame.Get(400, 599));
        for (int y : {0, 299, 300, 599})
            EXPECT_EQ(primary.Get(400, y) & 0xFFFFFF, frame.Get(400, y) & 0xFFFFFF) << y;
    }
    void Reset()
    {
        mAreas.clear();
        mBeamAtCopy.clear();
        mReadings = mWaits = 0;
    }

    plat::FakeClock mClock{1000};
    int64_t mBeam = 0;
    int64_t mLastReading = 0;
    int64_t mStep = 100;
    int mReadings = 0;
    int mWaits = 0;
    std::vector<plat::DDRect> mAreas;
    std::vector<int64_t> mBeamAtCopy;
};

bool operator==(const plat::DDRect& a, const plat::DDRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(VSyncWindowBlit, HalvesGoBehindTheBeam)
{
    struct Case {
        const char* name;
        int64_t start;
        int64_t step;
    };
    const Case cases[] = {
        // From the top: armed at once, fired at the split line, the lower half once the beam has
        // left the game area.
        {"from the top", AtLine(0), 100},
        // Below the split line first: the wait is armed only after the beam has wrapped.
        {"from below the split", AtLine(500), 400},
        // Armed, then straight into the blank: that fires, and the lower half follows at once.
        {"into the blank", AtLine(290), 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        mBeam = c.start;
        mStep = c.step;
        mDisplay->mTimingMisses = 2;
        ASSERT_TRUE(mDisplay->Redraw(nullptr));
        EXPECT_EQ(mDisplay->mTimingMisses, 0);
        EXPECT_EQ(mWaits, 0);
        ASSERT_EQ(mAreas.size(), 2u);
        EXPECT_TRUE(mAreas[0] == (plat::DDRect{0, 0, 800, 300}));
        EXPECT_TRUE(mAreas[1] == (plat::DDRect{0, 300, 800, 600}));
        // Each half went once the beam had passed it, as the last reading showed.
        const int first = LineAt(mBeamAtCopy[0]);
        EXPECT_TRUE(first == -1 || first >= 300) << first;
        const int second = LineAt(mBeamAtCopy[1]);
        EXPECT_TRUE(second == -1 || second >= 600 || second < first) << second;
        ExpectFrameShown();
    }
}

TEST_F(VSyncWindowBlit, MissesFallBackToTheVerticalBlank)
{
    // A beam that stays below the split line never arms the wait: each present polls for its
    // limit, counts a miss and copies whole behind a vertical-blank wait.
    mStep = 0;
    mBeam = AtLine(400);
    for (int miss = 1; miss <= 3; ++miss) {
        Reset();
        ASSERT_TRUE(mDisplay->Redraw(nullptr));
        EXPECT_EQ(mDisplay->mTimingMisses, miss);
        EXPECT_GT(mReadings, 100);
        EXPECT_EQ(mWaits, 1);
        ASSERT_EQ(mAreas.size(), 1u);
        EXPECT_TRUE(mAreas[0] == (plat::DDRect{0, 0, 800, 600}));
        mBeam = AtLine(400);
    }
    // From the third miss on, the scan line is not polled any more.
    Reset();
    ASSERT_TRUE(mDisplay->Redraw(nullptr));
    EXPECT_EQ(mDisplay->mTimingMisses, 3);
    EXPECT_EQ(mReadings, 1); // the wait's own look at the beam
    EXPECT_EQ(mWaits, 1);
    ExpectFrameShown();

    // A failed reading is a miss at once.
    mDisplay->mTimingMisses = 0;
    plat::DDrawAdapter::Faults().scanLine = plat::DDERR_GENERIC;
    Reset();
    mBeam = AtLine(10);
    mStep = 100;
    ASSERT_TRUE(mDisplay->Redraw(nullptr));
    EXPECT_EQ(mDisplay->mTimingMisses, 1);
    EXPECT_EQ(mAreas.size(), 1u);
    EXPECT_EQ(mWaits, 1);
    plat::DDrawAdapter::Faults().scanLine = plat::DD_OK;
}

TEST_F(VSyncWindowBlit, VideoMemoryFrameWaitsAndTheModeNeedsBothSwitches)
{
    struct Case {
        bool waitSetting;
        bool timingSwitch;
        bool videoMemory;
        int waits;
        size_t copies;
    };
    const Case cases[] = {
        {true, false, true, 1, 1},   // the video-memory frame waits for the blank, then copies whole
        {true, true, false, 0, 1},   // the timing switch on: the plain copy
        {false, false, false, 0, 1}, // the setting off: the plain copy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.waitSetting << c.timingSwitch << c.videoMemory);
        Reset();
        mBeam = AtLine(100);
        mApp->mWaitForVSyncInWindow = c.waitSetting;
        mApp->mVSyncTiming = c.timingSwitch;
        mDisplay->mDrawToVideoMemory = c.videoMemory;
        if (c.videoMemory) {
            // The frame lives in the video-memory surface.
            ASSERT_NE(mDisplay->mSecondarySurface, nullptr);
            ASSERT_EQ(mDisplay->mSecondarySurface->Blt(nullptr, mDisplay->mDrawSurface, nullptr, plat::DDBLT_WAIT,
                                                       nullptr),
                      plat::DD_OK);
        }
        const int missesBefore = mDisplay->mTimingMisses;
        ASSERT_TRUE(mDisplay->Redraw(nullptr));
        EXPECT_EQ(mWaits, c.waits);
        EXPECT_EQ(mAreas.size(), c.copies);
        EXPECT_EQ(mDisplay->mTimingMisses, missesBefore);
        // Only the wait looks at the beam; no scan line is polled.
        EXPECT_EQ(mReadings, c.waits);
        ExpectFrameShown();
        mDisplay->mDrawToVideoMemory = false;
    }
}

} // namespace
