// The 3D capability test on the emulated adapter and device: its outcome, the registry cache,
// the card lists and the failures it turns into text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "D3DTestSupport.h"
#include "display/D3DTester.h"
#include "platform/SettingsStore.h"

namespace {

using namespace plat;
using displaytest::D3DTest;
using Vrim::D3DTester;

// Each test shapes the emulated adapter by configuration or an injected fault, runs the 3D
// capability test on it, and reads the outcome as failure text, warning text and stored registry
// values. The outcome passes from one tester to the next only through the application object, in
// its registry or its demo stream, so caching is checked by building further testers over the same
// mApp. The fixture gives each test its own settings file and card list folder. Setup must finish
// before a tester is made, and a tester needs its list folder set before it runs. The last tests
// let the display run the capability test itself.
class Tester : public D3DTest {
protected:
    void SetUp() override
    {
        D3DTest::SetUp();
        // The process id keeps test programs running at the same time from sharing settings or
        // card lists.
        mFolder = std::filesystem::temp_directory_path() /
                  ("kelvarra-d3dtester-" + std::to_string(::getpid()));
        std::filesystem::create_directories(mFolder);
        mApp->mRegKey = "Quorel Studio\\KelvarraTesterTest";
        mApp->mSettingsFile = (mFolder / "settings").string();
        // Tests that want the unsupported-card warning overwrite this description. Without a card
        // list they replace the driver name too, because a recent driver is enough for acceptance.
        std::strcpy(DDrawAdapter::Config().identity.description, "NVIDIA soft adapter");
        mTester = std::make_unique<D3DTester>(mApp.get());
        mTester->mListFolder = mFolder.string();
    }
    void TearDown() override
    {
        // The tester was built on a raw pointer to mApp, so it goes while the base fixture still
        // stands.
        mTester.reset();
        D3DTest::TearDown();
        std::filesystem::remove_all(mFolder);
    }
    void WriteList(const char* name, const std::string& text)
    {
        std::ofstream(mFolder / name) << text;
    }
    // The size goes in as the buffer's capacity and comes back as the stored length, terminator
    // included. An empty stored text therefore reads as a single NUL, which differs from a value
    // that is absent.
    std::string Stored(const char* name)
    {
        uint32_t type = 0;
        char text[256] = {};
        size_t size = sizeof(text);
        if (!mApp->GetRegistryValue(name, type, text, size))
            return "<none>";
        return std::string(text, size);
    }
    // Counts from the last clearing of the log, and only while logging is on. Five means the
    // pictures were drawn, zero that the outcome came from elsewhere.
    size_t Scenes() { return Calls("BeginScene").size(); }

    std::filesystem::path mFolder;
    std::unique_ptr<D3DTester> mTester;
};

TEST_F(Tester, TheSoftDevicePassesAndTheOutcomeIsStored)
{
    D3DAdapter::SetLogging(true);
    mTester->Run(nullptr, nullptr);
    EXPECT_EQ(mTester->mFailureText, "");
    EXPECT_EQ(mTester->mWarningText, "");
    EXPECT_TRUE(mTester->mNotCached);
    EXPECT_EQ(Scenes(), 5u) << "five test pictures";
    EXPECT_EQ(Stored("Test3D\\FailureReason"), std::string(1, '\0'));
    EXPECT_EQ(Stored("Test3D\\Warning"), std::string(1, '\0'));
    EXPECT_EQ(D3DAdapter::LiveDevices(), 0u);
    EXPECT_EQ(mTester->mTestSurface, nullptr);

    // The cached pass is taken without rendering anything, and written back unchanged.
    Log().clear();
    D3DTester again(mApp.get());
    again.mListFolder = mFolder.string();
    again.Run(nullptr, nullptr);
    EXPECT_EQ(Scenes(), 0u);
    EXPECT_EQ(again.mFailureText, "");
    EXPECT_FALSE(again.mNotCached);
    EXPECT_EQ(Stored("Test3D\\FailureReason"), std::string(1, '\0'));

    // A cached failure is tested again.
    const char reason[] = "Alpha blend Not Supported";
    // sizeof counts the terminator, matching the form in which the tester stores its text. The
    // healthy device gives no such reason, so its disappearance below proves a new test.
    mApp->PutRegistryValue("Test3D\\FailureReason", SETTING_STRING, reason, sizeof(reason));
    Log().clear();
    D3DTester third(mApp.get());
    third.mListFolder = mFolder.string();
    third.Run(nullptr, nullptr);
    EXPECT_EQ(Scenes(), 5u);
    EXPECT_EQ(third.mFailureText, "");
    EXPECT_EQ(Stored("Test3D\\FailureReason"), std::string(1, '\0'));
}

// The software device as it describes itself: its driver is the running program, dated by its
// file, so no card list is needed; the test passes and its pass is cached.
TEST_F(Tester, TheDeviceByItsOwnIdentityPassesAndIsCached)
{
    // Drops the description set by the fixture, so that the device reports its own.
    DDrawAdapter::Reset();
    D3DAdapter::Reset();
    mTester->Run(nullptr, nullptr);
    EXPECT_EQ(mTester->mDescription, "Kelvarra software rasteriser");
    EXPECT_EQ(std::filesystem::path(mTester->mDriverName),
              std::filesystem::read_symlink("/proc/self/exe"));
    // From 2002 on, the driver's year alone is enough for a card of unknown make, which is why no
    // warning follows.
    EXPECT_GE(mTester->mDriverYear, 2002);
    EXPECT_EQ(mTester->mFailureText, "");
    EXPECT_EQ(mTester->mWarningText, "");
    EXPECT_TRUE(mTester->mNotCached);

    // Logging starts only after the first run, so the count below belongs to the second tester
    // alone.
    D3DAdapter::SetLogging(true);
    D3DTester again(mApp.get());
    again.mListFolder = mFolder.string();
    again.Run(nullptr, nullptr);
    EXPECT_EQ(Scenes(), 0u) << "the cached pass stands";
    EXPECT_FALSE(again.mNotCached);
    EXPECT_EQ(again.mFailureText, "");
    EXPECT_EQ(again.mWarningText, "");
}

// While a demo plays back nothing is tested: the outcome recorded with the demo is taken. The
// test's own registry reads and writes stay out of the stream, which a playback that skips them
// would otherwise read in place of the outcome.
TEST_F(Tester, ADemoRecordsTheOutcomeAndItsPlaybackTakesIt)
{
    // The fault gives the recording a text that a healthy device cannot produce. It is lifted
    // before playback, so the same text can then come only from the stream.
    D3DAdapter::Faults().drawPrimitive = D3DERR_TOOMANYPRIMITIVES;
    mApp->mDemoStarted = true;
    mApp->mRecordingDemo = true;
    mTester->Run(nullptr, nullptr);
    mApp->mRecordingDemo = false;
    D3DAdapter::Faults().drawPrimitive = D3D_OK;
    ASSERT_EQ(mTester->mFailureText, "DXError - DrawPrimitive: D3DERR_TOOMANYPRIMITIVES");
    ASSERT_GT(mApp->mDemoBuffer.GetByteLength(), 0);

    mApp->mPlayingDemo = true;
    mApp->mDemoBuffer.RewindRead();
    D3DAdapter::SetLogging(true);
    D3DTester played(mApp.get());
    played.mListFolder = mFolder.string();
    played.Run(nullptr, nullptr);
    mApp->mPlayingDemo = false;
    EXPECT_EQ(mApp->mDemoStreamError, "");
    EXPECT_EQ(Scenes(), 0u) << "the card is not asked";
    EXPECT_EQ(played.mFailureText, "DXError - DrawPrimitive: D3DERR_TOOMANYPRIMITIVES");
    EXPECT_EQ(played.mWarningText, "");
    // A played-back outcome counts as not cached, although nothing was rendered.
    EXPECT_TRUE(played.mNotCached);
}

TEST_F(Tester, FailuresAndWarningsBecomeText)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string failure, warning;
    };
    // With only A4R4G4B4 there is still an alpha format, so the card merely gets a warning. With
    // only R5G6B5 there is none, and the same warning comes with a failure.
    const std::vector<Case> cases = {
        {"little video memory", [] { DDrawAdapter::Config().videoMemory = 2u << 20; },
         "Not enough video memory.", ""},
        {"no DirectDrawCreateEx", [] { DDrawAdapter::Config().haveCreateEx = false; },
         "No DirectDrawCreateEx", ""},
        {"no device", [] { D3DAdapter::Faults().createDevice = DDERR_OUTOFVIDEOMEMORY; },
         "DXError - CreateDevice: DDERR_OUTOFVIDEOMEMORY", ""},
        {"drawing", [] { D3DAdapter::Faults().drawPrimitive = D3DERR_TOOMANYPRIMITIVES; },
         "DXError - DrawPrimitive: D3DERR_TOOMANYPRIMITIVES", ""},
        {"4-bit textures only", [] { D3DAdapter::Config().textureFormats = {ddformat::A4R4G4B4}; },
         "", "A8R8G8B8 texture format not supported."},
        {"no alpha textures", [] { D3DAdapter::Config().textureFormats = {ddformat::R5G6B5}; },
         "A4R4G4B4 and A8R8G8B8 texture formats not supported.", "A8R8G8B8 texture format not supported."},
        {"unknown card with an undated driver",
         [] {
             // The driver name has to change as well: by default it is the running program, whose
             // file date would get the card accepted.
             std::strcpy(DDrawAdapter::Config().identity.description, "Mobility Radiance");
             std::strcpy(DDrawAdapter::Config().identity.driver, "radiance.drv");
         },
         "", "Unsupported video card: Mobility Radiance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case's configuration and faults, which would otherwise add up from
        // row to row.
        DDrawAdapter::Reset();
        D3DAdapter::Reset();
        std::strcpy(DDrawAdapter::Config().identity.description, "NVIDIA soft adapter");
        mApp->DeleteRegistryValue("Test3D\\Version"); // no cached outcome
        mApp->DeleteRegistryValue("Test3D\\FailureReason");
        c.arrange();
        D3DTester tester(mApp.get());
        tester.mListFolder = mFolder.string();
        tester.Run(nullptr, nullptr);
        EXPECT_EQ(tester.mFailureText, c.failure);
        EXPECT_EQ(tester.mWarningText, c.warning);
        if (!c.failure.empty()) {
            EXPECT_EQ(Stored("Test3D\\FailureReason"), c.failure + '\0');
        }
        EXPECT_EQ(D3DAdapter::LiveDevices(), 0u);
    }
}

TEST_F(Tester, CardListsRefuseFirstThenAcceptOrFallBackOnTheDriver)
{
    // No lists: the driver's year or a known maker.
    mTester->mDriverYear = 1999;
    EXPECT_FALSE(mTester->CheckCardLists("Mobility Radiance"));
    EXPECT_TRUE(mTester->CheckCardLists("ATI Rage"));
    mTester->mDriverYear = 2002;
    EXPECT_TRUE(mTester->CheckCardLists("Mobility Radiance"));

    // An accept list alone decides once it exists.
    WriteList("vhw.dat", "geforce\n\n   voodoo  \n");
    mTester->mDriverYear = 2005;
    EXPECT_FALSE(mTester->CheckCardLists("RADEON 9600"));
    EXPECT_TRUE(mTester->CheckCardLists("3dfx VOODOO 5"));

    // The refuse list comes first.
    WriteList("vhw.dat", "radeon\n");
    WriteList("vhwb.dat", "  radeon  \r\n");
    EXPECT_FALSE(mTester->CheckCardLists("RADEON 9600"));
    std::strcpy(DDrawAdapter::Config().identity.description, "RADEON 9600");
    mTester->Run(nullptr, nullptr);
    EXPECT_EQ(mTester->mWarningText, "Unsupported video card: RADEON 9600");
}

TEST(TesterColours, DistancesAgainstTheExpectedColour)
{
    // The distance is the sum of the squared channel differences: 121 + 100 + 100 = 321 here, and
    // 289 + 256 = 545 next, where red lies below the expected value.
    EXPECT_EQ(D3DTester::ColorDistance(0x7F007F, 0xFF8A0A89), 321u); // 11, 10, 10
    EXPECT_EQ(D3DTester::ColorDistance(0x7F007F, 0x6E107F), 545u);   // 17, 16, 0
    EXPECT_EQ(D3DTester::ColorDistance(0x7F007F, 0x5F007F), 1024u);  // 32, 0, 0
    EXPECT_EQ(D3DTester::ColorDistance(0xFF000000, 0x00000000), 0u) << "alpha ignored";
}

TEST_F(Tester, DirectXChecksThrowTheirTextOnlyOnFailure)
{
    EXPECT_NO_THROW(D3DTester::CheckDXError(D3D_OK, "Clear"));
    try {
        D3DTester::CheckDXError(DDERR_SURFACELOST, "Clear");
        ADD_FAILURE() << "no exception";
    } catch (const D3DTester::TestException& e) {
        // The text must survive copying, since the language may copy an exception while it is
        // thrown.
        const D3DTester::TestException copy(e);
        EXPECT_STREQ(copy.what(), "DXError - Clear: DDERR_SURFACELOST");
    }
}

} // namespace

namespace {

// The display runs the test once, when the application wants 3D or asks for a test, and turns
// 3D on only for a card that passed without reservation.
TEST_F(Tester, TheDisplaysTestDecidesThreeD)
{
    // Only the wish is set. Initialisation runs the test, turns mIs3D on from its outcome and then
    // starts the device.
    mDisplay->mWant3D = true;
    ASSERT_EQ(InitWindowed(ddformat::X8R8G8B8), Vrim::RESULT_OK) << mDisplay->mErrorString;
    ASSERT_NE(mDisplay->mTester, nullptr);
    EXPECT_TRUE(mDisplay->mIs3D);
    EXPECT_NE(mDisplay->mD3D->mDevice, nullptr) << "3D started";
    D3DTester* first = mDisplay->mTester.get();
    EXPECT_FALSE(mDisplay->RunD3DTest(nullptr)) << "at most once";
    EXPECT_EQ(mDisplay->mTester.get(), first);
}

TEST_F(Tester, AReservationOnAFreshTestKeepsThreeDOff)
{
    std::strcpy(DDrawAdapter::Config().identity.description, "Mobility Radiance");
    std::strcpy(DDrawAdapter::Config().identity.driver, "radiance.drv");
    mDisplay->mWant3D = true;
    mDisplay->mIs3D = true; // a remembered choice
    ASSERT_EQ(InitWindowed(ddformat::X8R8G8B8), Vrim::RESULT_OK) << mDisplay->mErrorString;
    EXPECT_EQ(mDisplay->mTester->mWarningText, "Unsupported video card: Mobility Radiance");
    EXPECT_FALSE(mDisplay->mIs3D);

    // Neither wish nor request: no test.
    mDisplay->mTester.reset();
    mDisplay->mWant3D = false;
    EXPECT_FALSE(mDisplay->RunD3DTest(nullptr));
    EXPECT_EQ(mDisplay->mTester, nullptr);
}

} // namespace
