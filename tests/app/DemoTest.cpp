// Demo streams: their bit layout, the demo file, and a scripted run recorded and played back.
#include <filesystem>
#include <fstream>

#include "app/TestApp.h"
#include "files/Buffer.h"
#include "files/MersenneRandom.h"
#include "files/Utilities.h"
#include "platform/Debug.h"
#include "platform/Thread.h"
#include "graphics/MemoryImage.h"
#include "graphics/SysFont.h"
#include "display/DDImage.h"
#include "support/Files.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace apptest {
namespace {

using namespace plat;

// Keeps popup texts for the checks, so that a failing Init can be tested without a dialog.
class DemoApp : public TestApp {
public:
    using TestApp::TestApp;
    void ShowPopup(const std::string& text) override { mPopups.push_back(text); }
    std::vector<std::string> mPopups;
};

// A bit reader over a recorded stream, to check the layout field by field.
struct Bits {
    // Reads through its own buffer, which leaves the application's read position where it was.
    explicit Bits(const Vrim::Buffer& source) { mBuffer.SetData(source.GetBytes(), size_t(source.GetByteLength())); }
    int32_t U(int width) { return mBuffer.ReadBits(width, false); }
    int32_t S(int width) { return mBuffer.ReadBits(width, true); }
    // delta, short flag, then the kind or the type
    std::vector<int32_t> Header()
    {
        // The delta has four bits and so ends at 15. A short record then has a one-bit kind and a
        // full one a five-bit type, which makes headers of six or ten bits; the flag must be read
        // before the width is known.
        const int32_t delta = U(4);
        const int32_t isShort = U(1);
        return {delta, isShort, U(isShort ? 1 : 5)};
    }
    Vrim::Buffer mBuffer;
};

using Header = std::vector<int32_t>;

class DemoTest : public AppTest {
protected:
    // Replaces the application of an earlier call, so a reference from that call is no longer
    // valid afterwards.
    DemoApp& MakeDemoApp()
    {
        mApp = std::make_unique<DemoApp>(mClock, mProduct, mFolder);
        auto& app = static_cast<DemoApp&>(*mApp);
        app.mDemoFileName = mFolder + "/run.dmo";
        return app;
    }
    // Takes the window from mApp, so an application must have been made first.
    Vrim::QueuedMessage Msg(uint32_t message, uint32_t wParam = 0, int32_t lParam = 0)
    {
        return Vrim::QueuedMessage{mApp->Window(), message, wParam, lParam};
    }
    void WriteFile(const std::string& name, const std::string& bytes)
    {
        std::ofstream(name, std::ios::binary) << bytes;
    }
};

// Records one message of each sort and reads the stream back bit by bit. Since the fields carry no
// separators, a wrong width anywhere shifts all that follows and fails the later checks too.
TEST_F(DemoTest, RecordsFollowTheBitLayout)
{
    DemoApp& app = MakeDemoApp();
    app.mRecordingDemo = true;

    app.mUpdateCount = 5;
    app.RecordDemoMessage(Msg(WM_KEYDOWN, 'A'));
    // 40 updates later: two fillers, then the record with the remaining delta of 10.
    app.mUpdateCount = 45;
    // The gap is 45 - 5 = 40 updates, more than a four-bit delta can hold, so it is split into 15
    // + 15 + 10.
    app.RecordDemoMessage(Msg(WM_KEYUP, 'A'));
    app.RecordDemoMessage(Msg(WM_CHAR, 0xE9));
    // The wheel amount sits in the high word, and the stream keeps it in steps of 120: -240 is
    // stored as -2.
    app.RecordDemoMessage(Msg(WM_MOUSEWHEEL, uint32_t(uint16_t(-240)) << 16));
    app.RecordDemoMessage(Msg(WM_ACTIVATEAPP, 1));
    app.RecordDemoMessage(Msg(WM_SIZE, SIZE_MINIMIZED));
    // Moves from the last recorded position (0, 0).
    app.RecordDemoMessage(Msg(WM_MOUSEMOVE, 0, MakeLParam(31, 0)));   // short
    app.RecordDemoMessage(Msg(WM_MOUSEMOVE, 0, MakeLParam(62, 31)));  // short (+31, +31)
    app.RecordDemoMessage(Msg(WM_MOUSEMOVE, 0, MakeLParam(93, -1)));  // y clamped to 0: -31, short
    // A short move holds two signed six-bit differences, from -32 to 31. As +32 does not fit, the
    // record holds the absolute position in twelve bits per axis instead.
    app.RecordDemoMessage(Msg(WM_MOUSEMOVE, 0, MakeLParam(124, 32))); // (+31, +32): long
    // The pointer is already at (124, 32), so the button record is not preceded by a move.
    app.RecordDemoMessage(Msg(WM_LBUTTONDOWN, 0, MakeLParam(124, 32))); // no move, a button
    app.RecordDemoMessage(Msg(WM_RBUTTONDBLCLK, 0, MakeLParam(124, 32)));
    app.RecordDemoMessage(Msg(WM_MBUTTONUP, 0, MakeLParam(124, 32)));
    // Twelve bits end at 4095; 4000 still fits and stays as it is.
    app.RecordDemoMessage(Msg(WM_MOUSEMOVE, 0, MakeLParam(5000, 4000))); // x clamped to 4095
    app.RecordDemoMessage(Msg(WM_CLOSE));
    app.RecordDemoMessage(Msg(WM_TIMER));  // writes nothing

    Bits in(app.mDemoBuffer);
    EXPECT_EQ(in.Header(), (Header{5, 0, 3}));
    EXPECT_EQ(in.U(8), 'A');
    EXPECT_EQ(in.Header(), (Header{15, 0, 31}));
    EXPECT_EQ(in.Header(), (Header{15, 0, 31}));
    EXPECT_EQ(in.Header(), (Header{10, 0, 4}));
    EXPECT_EQ(in.U(8), 'A');
    EXPECT_EQ(in.Header(), (Header{0, 0, 5}));
    EXPECT_EQ(in.U(1), 0);  // narrow
    EXPECT_EQ(in.U(8), 0xE9);
    EXPECT_EQ(in.Header(), (Header{0, 0, 21}));
    EXPECT_EQ(in.S(8), -2);
    EXPECT_EQ(in.Header(), (Header{0, 0, 1}));
    EXPECT_EQ(in.U(1), 1);
    EXPECT_EQ(in.Header(), (Header{0, 0, 2}));
    EXPECT_EQ(in.mBuffer.ReadBool(), true);
    EXPECT_EQ(in.Header(), (Header{0, 1, 0}));
    EXPECT_EQ(in.S(6), 31);
    EXPECT_EQ(in.S(6), 0);
    EXPECT_EQ(in.Header(), (Header{0, 1, 0}));
    EXPECT_EQ(in.S(6), 31);
    EXPECT_EQ(in.S(6), 31);
    EXPECT_EQ(in.Header(), (Header{0, 1, 0}));
    EXPECT_EQ(in.S(6), 31);
    EXPECT_EQ(in.S(6), -31);
    EXPECT_EQ(in.Header(), (Header{0, 0, 0}));
    EXPECT_EQ(in.U(12), 124);
    EXPECT_EQ(in.U(12), 32);
    // A button record has one bit for down or up and the click code in three signed bits: 1 for
    // left, -2 for a right double click and 3 for the middle button.
    EXPECT_EQ(in.Header(), (Header{0, 1, 1}));
    EXPECT_EQ(in.U(1), 1);
    EXPECT_EQ(in.S(3), 1);
    EXPECT_EQ(in.Header(), (Header{0, 1, 1}));
    EXPECT_EQ(in.U(1), 1);
    EXPECT_EQ(in.S(3), -2);
    EXPECT_EQ(in.Header(), (Header{0, 1, 1}));
    EXPECT_EQ(in.U(1), 0);
    EXPECT_EQ(in.S(3), 3);
    EXPECT_EQ(in.Header(), (Header{0, 0, 0}));
    EXPECT_EQ(in.U(12), 4095);
    EXPECT_EQ(in.U(12), 4000);
    EXPECT_EQ(in.Header(), (Header{0, 0, 6}));
    // The smallest record, header and payload together, takes ten bits, so fewer than eight left
    // over can only be padding. This shows that the timer message wrote nothing.
    EXPECT_TRUE(in.mBuffer.GetDataBits() - in.mBuffer.GetReadBitPos() < 8);
    // Both fillers count as records: 15 messages that write something, plus 2.
    EXPECT_EQ(app.mDemoRecordCount, 17);
}

// Checks the bytes of a written file, reads it back with a second application, and then damages
// single parts of it to get each failure text.
TEST_F(DemoTest, FileRoundTripAndItsFailureTexts)
{
    DemoApp& writer = MakeDemoApp();
    writer.mRecordingDemo = true;
    writer.mProductVersion = "1.10";
    writer.mRandomSeed = 0xC0FFEE;
    writer.mDemoMarkers = {{"start", 3}, {"boss", 250}};
    // The update count at writing becomes the length of the demo, which the reader must report as
    // 300.
    writer.mUpdateCount = 300;
    writer.RecordDemoMessage(Msg(WM_KEYDOWN, 'Q'));
    ASSERT_TRUE(writer.WriteDemoFile());
    const std::string file = ReadFileText(writer.mDemoFileName);
    // An application that still records would write its demo again when destroyed.
    writer.mRecordingDemo = false;
    ASSERT_GE(file.size(), 16u);
    // The explicit length is needed because the text contains zero bytes, which would otherwise
    // end it.
    EXPECT_EQ(file.substr(0, 8), std::string("\x78\xEF\xBE\x42\x02\x00\x00\x00", 8));
    // Numbers are stored low byte first, so the seed 0x00C0FFEE appears as EE FF C0 00.
    EXPECT_EQ(file.substr(8, 4), std::string("\xEE\xFF\xC0\x00", 4));
    // A two-byte length comes before the version string. The literal is split so that the digits
    // of 1.10 are not taken as part of the hex escape before them.
    EXPECT_EQ(file.substr(12, 6), std::string("\x04\x00" "1.10", 6));

    auto reader = std::make_unique<DemoApp>(mClock, mProduct, mFolder);
    reader->mDemoFileName = writer.mDemoFileName;
    reader->mProductVersion = "1.10";
    std::string error;
    ASSERT_TRUE(reader->ReadDemoFile(error)) << error;
    EXPECT_EQ(reader->mRandomSeed, 0xC0FFEEu);
    EXPECT_EQ(reader->mDemoLength, 300);
    ASSERT_EQ(reader->mDemoMarkers.size(), 2u);
    EXPECT_EQ(reader->mDemoMarkers.back().mName, "boss");
    EXPECT_EQ(reader->mDemoMarkers.back().mUpdate, 250);
    EXPECT_EQ(reader->mDemoBuffer.GetByteLength(), writer.mDemoBuffer.GetByteLength());

    // Writes the given bytes as a demo file, expects the read to fail and returns the message. The
    // text is new on each call, so an old message cannot satisfy a check.
    auto failure = [&](const std::string& bytes) {
        WriteFile(mFolder + "/bad.dmo", bytes);
        reader->mDemoFileName = mFolder + "/bad.dmo";
        std::string text;
        EXPECT_FALSE(reader->ReadDemoFile(text));
        return text;
    };
    // The head ends at byte 18: three numbers of 4 bytes, a length of 2 and the 4 characters of
    // 1.10. The cases below put their own marker block behind it.
    const std::string head = file.substr(0, 18);  // magic, version, seed, version string
    const std::string afterVersion = file.substr(18);
    EXPECT_EQ(failure(""), "Invalid demo file.");
    EXPECT_EQ(failure("\x78\xEF\xBE\x43" + file.substr(4)), "Invalid demo file.");
    // Only the version string differs here, and the message must name the version found in the
    // file.
    EXPECT_EQ(failure(file.substr(0, 12) + std::string("\x03\x00" "2.0", 5) + afterVersion),
              "This demo file appears to be for '2.0'");
    // A marker block as long as the rest, a marker count beyond the block, no stream bytes.
    std::string bigBlock = head + std::string("\xFF\x00\x00\x00", 4) + afterVersion.substr(4);
    EXPECT_EQ(failure(bigBlock), "Invalid demo file.");
    // The block is four bytes long and so has room for the count alone, yet the count claims five
    // markers. The length 300 and one stream byte follow, so nothing else is wrong.
    std::string shortMarkers = head + std::string("\x04\x00\x00\x00" "\x05\x00\x00\x00", 8) +
                               std::string("\x2C\x01\x00\x00" "\x01", 5);
    EXPECT_EQ(failure(shortMarkers), "Invalid demo file.");
    // The block with no markers and the length 300 are valid; the file fails only because the
    // stream after them is empty.
    std::string noStream = head + std::string("\x04\x00\x00\x00" "\x00\x00\x00\x00", 8) +
                           std::string("\x2C\x01\x00\x00", 4);
    EXPECT_EQ(failure(noStream), "Invalid demo file.");

    // Version 1 has no marker block.
    const std::string v1 = file.substr(0, 4) + std::string("\x01\x00\x00\x00", 4) + file.substr(8, 10) +
                           std::string("\x2C\x01\x00\x00" "\x35\x02", 6);
    WriteFile(mFolder + "/v1.dmo", v1);
    reader->mDemoFileName = mFolder + "/v1.dmo";
    ASSERT_TRUE(reader->ReadDemoFile(error)) << error;
    // The reader has been used before, so markers from an earlier file must not remain.
    EXPECT_TRUE(reader->mDemoMarkers.empty());
    EXPECT_EQ(reader->mDemoLength, 300);

    reader->mDemoFileName = mFolder + "/none.dmo";
    EXPECT_FALSE(reader->ReadDemoFile(error));
    EXPECT_EQ(error, "Demo file not found: " + mFolder + "/none.dmo");

    // A file that cannot be created is reported, not taken for written.
    writer.mRecordingDemo = true;
    writer.mDemoFileName = mFolder + "/no/such/folder/x.dmo";
    EXPECT_FALSE(writer.WriteDemoFile());
    writer.mRecordingDemo = false;
}

// Every input event, the update at which it reached the widget manager, and what passed
// through the demo.
struct RunLog {
    std::vector<std::pair<int, std::string>> mEvents;
    std::vector<std::string> mPassed;
    int mFinalUpdate = 0;
    uint32_t mFirstRandom = 0;
    int mFirstStdRandom = 0;
    int32_t mRefreshRate = 0;
};

// Installs a hook that copies newly arrived input to the log and passes some values through the
// demo. The hook holds references, so the log and the counter must live as long as the application
// keeps updating.
void WatchRun(TestApp& app, RunLog& log, size_t& seen)
{
    app.mOnUpdate = [&app, &log, &seen] {
        // A move to where the pointer already is changes nothing: the stream leaves it out.
        while (seen < app.mManager->mInput.size()) {
            // The counter lies outside the hook, so each call goes on after the last event already
            // taken.
            const std::string& event = app.mManager->mInput[seen++];
            if (event.rfind("move", 0) == 0 && !log.mEvents.empty()) {
                // Looks back past keys and buttons for the latest move, since a repeated position
                // may have other events in between.
                auto last = std::find_if(log.mEvents.rbegin(), log.mEvents.rend(),
                                         [](auto& e) { return e.second.rfind("move", 0) == 0; });
                if (last != log.mEvents.rend() && last->second == event)
                    continue;
            }
            log.mEvents.emplace_back(int(app.mUpdateCount), event);
        }
        if (app.mUpdateCount == 20 || app.mUpdateCount == 33) {
            // A playing application starts with an empty text and a false flag, so the recorded
            // values can appear in its log only if they came from the stream.
            std::string text = app.mRecordingDemo ? "clip " + std::to_string(int(app.mUpdateCount)) : "";
            app.PassStringThroughDemo(text);
            bool flag = app.mRecordingDemo;
            app.PassBoolThroughDemo(flag);
            log.mPassed.push_back(text + (flag ? "+" : "-"));
            Vrim::Buffer file;
            const bool read = app.ReadFileToBuffer(app.mDemoFileName + ".txt", file);
            log.mPassed.push_back((read ? "read " : "unread ") + std::to_string(file.GetByteLength()));
            int32_t number = -1;
            // Only the first round writes the value; the second must read 7 without a new write.
            if (app.mUpdateCount == 20)
                log.mPassed.push_back(app.PutRegistryInt("DemoValue", 7) ? "put" : "not put");
            const bool got = app.GetRegistryInt("DemoValue", number);
            log.mPassed.push_back(got ? "got " + std::to_string(number) : "none");
        }
    };
}

// Records a session with moves, buttons, keys, the wheel and a close, then plays it in a new
// application. Events with their update numbers, passed values, random numbers and the final
// update must all agree.
TEST_F(DemoTest, ScriptedRunPlaysBackToTheSameInput)
{
    RunLog recorded;
    size_t seen = 0;
    std::string demoFile;
    {
        DemoApp& app = MakeDemoApp();
        app.mRecordingDemo = true;
        app.mRegKey = "DemoTest";
        app.Init();
        demoFile = app.mDemoFileName;
        recorded.mRefreshRate = app.mRefreshRate;
        // The first record gives the display's refresh rate.
        Bits first(app.mDemoBuffer);
        EXPECT_EQ(first.Header(), (Header{0, 0, 23}));
        std::ofstream(demoFile + ".txt") << "bytes";
        // One number from each generator, taken right after Init, is enough to show later whether
        // playback starts both from the same seed.
        recorded.mFirstRandom = NextGlobalRandom();
        recorded.mFirstStdRandom = std::rand();
        WatchRun(app, recorded, seen);
        RunFor(35);
        app.Send(WM_MOUSEMOVE, 0, MakeLParam(100, 100));
        app.Send(WM_MOUSEMOVE, 0, MakeLParam(110, 95));
        RunFor(12);
        app.Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(110, 95));
        RunFor(250); // a long pause: filler records
        app.Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(400, 300));
        app.Send(WM_LBUTTONUP, 0, MakeLParam(400, 300));
        app.Send(WM_RBUTTONDBLCLK, 0, MakeLParam(402, 299));
        app.Send(WM_KEYDOWN, 'K');
        app.Send(WM_CHAR, 'k');
        app.Send(WM_KEYUP, 'K');
        RunFor(40);
        app.Send(WM_MOUSEWHEEL, uint32_t(360) << 16, MakeLParam(402, 299));
        app.Send(WM_MBUTTONDOWN, MK_MBUTTON, MakeLParam(700, 10));
        RunFor(30);
        app.Send(WM_CLOSE);
        RunFor(30);
        ASSERT_TRUE(app.mShutdown);
        recorded.mFinalUpdate = app.mUpdateCount;
        // Written while the application still counts as recording. The flag then goes off, so that
        // destroying the application does not write the file again.
        ASSERT_TRUE(app.WriteDemoFile());
        app.mRecordingDemo = false;
        mApp.reset();
    }
    // Guards the later comparison: two logs that are empty or almost empty would agree without
    // proving anything.
    ASSERT_GT(recorded.mEvents.size(), 8u);
    EXPECT_EQ(recorded.mPassed, (std::vector<std::string>{"clip 20+", "read 5", "put", "got 7",
                                                          "clip 33+", "read 5", "got 7"}));
    // Playback takes registry values from the stream.
    std::filesystem::remove(mFolder + "/settings.cfg");
    // Playback takes the file's content from the stream.
    std::filesystem::remove(demoFile + ".txt");

    RunLog played;
    seen = 0;
    DemoApp& app = MakeDemoApp();
    app.mDemoFileName = demoFile;
    app.mPlayingDemo = true;
    app.mRegKey = "DemoTest";
    // The player's display runs at another rate; the recorded one is taken.
    plat::DDrawAdapter::Config().refreshRate = 75;
    app.mDisplay->mRefreshRate = 75;
    app.Init();
    EXPECT_TRUE(app.mPopups.empty());
    played.mRefreshRate = app.mRefreshRate;
    // Playback takes over the recorded rate for the application but must not change the display's
    // own.
    EXPECT_EQ(app.mDisplay->mRefreshRate, 75);
    played.mFirstRandom = NextGlobalRandom();
    played.mFirstStdRandom = std::rand();
    WatchRun(app, played, seen);
    // Live input is not dispatched while a demo plays.
    app.Send(WM_KEYDOWN, 'Z');
    // Bounded, so that a playback that never reaches the recorded close fails at the assertion
    // instead of hanging.
    for (int i = 0; i < 20 && !app.mShutdown; ++i)
        RunFor(100);
    ASSERT_TRUE(app.mShutdown);
    played.mFinalUpdate = app.mUpdateCount;
    EXPECT_TRUE(app.mDemoStreamError.empty()) << app.mDemoStreamError;

    EXPECT_EQ(played.mEvents, recorded.mEvents);
    EXPECT_EQ(played.mPassed, recorded.mPassed);
    // The close must take effect at the same update, not merely happen.
    EXPECT_EQ(played.mFinalUpdate, recorded.mFinalUpdate);
    EXPECT_EQ(played.mFirstRandom, recorded.mFirstRandom);
    EXPECT_EQ(played.mFirstStdRandom, recorded.mFirstStdRandom) << "the library's generator";
    EXPECT_EQ(played.mRefreshRate, recorded.mRefreshRate);
}

// Outside results that the stream must not carry: asked for before Init starts the demo, inside
// work that a playback skips (DemoUnrecorded), or on another thread, whose pace is its own. None
// writes a record while recording, and none reads one while playing.
TEST_F(DemoTest, ResultsBeforeTheStartInSkippedWorkOrOffTheMainThreadBypassTheStream)
{
    DemoApp& app = MakeDemoApp();
    app.mRegKey = "DemoTest";
    // Set by hand because this test does not call Init, and the main thread must be known to tell
    // the other one apart.
    app.mMainThreadId = plat::CurrentThreadId();
    std::ofstream(mFolder + "/data.txt") << "bytes";
    const auto operations = [&] {
        int32_t number = 0;
        (void)app.GetRegistryInt("DemoValue", number);
        app.PutRegistryInt("DemoValue", 3);
        Vrim::Buffer file;
        (void)app.ReadFileToBuffer(mFolder + "/data.txt", file);
        app.FileExistsReplayable(mFolder + "/data.txt");
        std::string text = "text";
        app.PassStringThroughDemo(text);
    };
    enum class Where { BeforeStart, Unrecorded, OtherThread };
    for (const Where where : {Where::BeforeStart, Where::Unrecorded, Where::OtherThread}) {
        SCOPED_TRACE(int(where));
        const auto run = [&] {
            // Started in the other two cases, so that each case has just one reason for leaving
            // the stream alone.
            app.mDemoStarted = where != Where::BeforeStart;
            if (where == Where::OtherThread) {
                std::thread other(operations);
                // Joined before the stream is examined, so the thread has finished with the
                // application.
                other.join();
            } else {
                // The guard lasts to the end of this block and so covers the operations. The case
                // before the start passes null, leaving the demo that has not started as its only
                // reason.
                Vrim::DemoUnrecorded unrecorded(where == Where::Unrecorded ? &app : nullptr);
                operations();
            }
        };
        app.mDemoBuffer.Clear();
        app.mRecordingDemo = true;
        run();
        app.mRecordingDemo = false;
        EXPECT_EQ(app.mDemoBuffer.GetDataBits(), 0);

        // A stream whose next record is a key press, due later.
        app.mDemoBuffer.WriteBits(5, 4);
        app.mDemoBuffer.WriteBits(0, 1);
        app.mDemoBuffer.WriteBits(Vrim::DEMO_KEY_DOWN, 5);
        app.mDemoBuffer.WriteBits('A', 8);
        app.mDemoBuffer.RewindRead();
        app.mDemoHeaderPending = true;
        app.mPlayingDemo = true;
        run();
        app.mPlayingDemo = false;
        EXPECT_EQ(app.mDemoBuffer.GetReadBitPos(), 0);
        EXPECT_EQ(app.mDemoStreamError, "");
    }
    // On the main thread, once started, each of them passes through.
    app.mDemoBuffer.Clear();
    app.mDemoStarted = true;
    app.mRecordingDemo = true;
    // The counterpart to the cases above: once those conditions are gone, the same operations do
    // write records, so the empty streams were no accident.
    operations();
    app.mRecordingDemo = false;
    Bits bits(app.mDemoBuffer);
    EXPECT_EQ(bits.Header(), (Header{0, 0, Vrim::DEMO_REGISTRY_READ}));
}

// Builds damaged streams by hand and expects an error text and empty results, never the live value
// or data from beyond the end.
TEST_F(DemoTest, CorruptStreamsStopReplayInsteadOfReadingWild)
{
    DemoApp& app = MakeDemoApp();
    app.mPlayingDemo = true;
    app.mDemoStarted = true;

    // A result record where input was expected.
    Vrim::Buffer& stream = app.mDemoBuffer;
    stream.WriteBits(0, 4);
    stream.WriteBits(0, 1);
    stream.WriteBits(15, 5);
    stream.WriteBits(1, 1);
    stream.WriteInt32(0x7FFFFFFF);
    app.ReplayDemoRecords();
    EXPECT_FALSE(app.mDemoStreamError.empty());
    // After an error nothing more is due, even though unread bits may remain.
    EXPECT_FALSE(app.IsDemoRecordDue());

    // A synced buffer whose length runs past the stream.
    app.mDemoStreamError.clear();
    stream.Clear();
    stream.WriteBits(0, 4);
    stream.WriteBits(0, 1);
    stream.WriteBits(18, 5);
    // Claims a length of 1 << 30 with nothing behind it, so the length has to be checked against
    // the stream before it is used.
    stream.WriteInt32(1 << 30);
    // The header counts as unread again and both update counters are zero, so a record with delta
    // 0 is due at once.
    app.mDemoHeaderPending = true;
    app.mLastDemoUpdate = 0;
    app.mUpdateCount = 0;
    Vrim::Buffer buffer;
    // One byte of live content, which must be gone afterwards: a failed playback gives an empty
    // buffer, not the local data.
    buffer.WriteByte(9);
    app.PassBufferThroughDemo(buffer);
    EXPECT_EQ(buffer.GetByteLength(), 0);
    EXPECT_FALSE(app.mDemoStreamError.empty());

    // A synced buffer asked for where the stream holds a key press.
    app.mDemoStreamError.clear();
    stream.Clear();
    stream.WriteBits(0, 4);
    stream.WriteBits(0, 1);
    stream.WriteBits(3, 5);
    stream.WriteBits('A', 8);
    app.mDemoHeaderPending = true;
    std::string text = "live";
    app.PassStringThroughDemo(text);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(app.mDemoStreamError.empty());

    // The last byte's padding is no record.
    app.mDemoStreamError.clear();
    stream.Clear();
    stream.WriteBits(0, 4);
    stream.WriteBits(0, 1);
    stream.WriteBits(6 /* close */, 5);
    // Four zero bits after the ten-bit close record look like the delta of another record due now,
    // but no complete header follows.
    stream.WriteBits(0, 4);
    app.mDemoHeaderPending = true;
    app.mManager->mInput.clear();
    app.ReplayDemoRecords();
    EXPECT_TRUE(app.mShutdown);
    EXPECT_TRUE(app.mDemoStreamError.empty());
    EXPECT_FALSE(app.IsDemoRecordDue());
    // A header of zeros would read as a short move, so input here would mean that padding had been
    // replayed.
    EXPECT_TRUE(app.mManager->mInput.empty());
}

// A bare file name is placed in the data folder by Init. A player without a readable file shows
// the reason and exits with a code other than zero.
TEST_F(DemoTest, InitPlacesTheDemoFileAndRefusesAnUnreadableOne)
{
    DemoApp& app = MakeDemoApp();
    app.mDemoFileName = "vrimapp.dmo";
    app.Init();
    EXPECT_EQ(app.mDemoFileName, GetDataFolder() + "vrimapp.dmo");

    DemoApp& player = MakeDemoApp();
    player.mPlayingDemo = true;
    plat::ExitInterceptor intercept;
    try {
        player.Init();
        ADD_FAILURE();
    } catch (const plat::ExitRequested& exit) {
        EXPECT_NE(exit.code, 0);
    }
    // The flag must be off after the failure, so that nothing later treats the application as a
    // player.
    EXPECT_FALSE(player.mPlayingDemo);
    EXPECT_EQ(player.mPopups, (std::vector<std::string>{"Demo file not found: " + mFolder + "/run.dmo"}));
}

TEST_F(DemoTest, PlayerKeysMarkersAndJumpTimes)
{
    DemoApp& app = MakeDemoApp();
    app.mPlayingDemo = true;
    app.mDemoLength = 6000;
    app.mUpdateCount = 1000;
    app.mDemoMarkers = {{"early", 500}, {"middle", 2400}, {"late", 5999}};

    app.SetDemoJumpTime("0:10");
    // The time is what remains until the end, plus one second, at 10 ms per update: 0:10 gives
    // 11000 / 10 = 1100 updates before 6000, that is 4900.
    EXPECT_EQ(app.mDemoJumpTarget, 6000 - 11000 / 10);
    app.SetDemoJumpTime("1:30");
    // 91 seconds are 9100 updates, more than the demo has, so the target becomes -3100 and is not
    // limited to 0.
    EXPECT_EQ(app.mDemoJumpTarget, 6000 - 91000 / 10);
    app.SetDemoJumpTime("1:02:03");
    EXPECT_EQ(app.mDemoJumpTarget, 6000 - 3724000 / 10);

    const std::vector<std::pair<std::string, int32_t>> entries = app.GetDemoMarkerEntries();
    // The marker at 500 lies behind the current update 1000 and is left out. The time shown is
    // what remains: 6000 - 2400 = 3600 updates, or 36 seconds.
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, int32_t>>{{"middle (00:00:36)", 2400},
                                                                      {"late (00:00:00)", 5999}}));

    struct Key {
        char c;
        int32_t target;
    };
    // 0 and m go to the end, 4 to 12000 updates (two minutes) before it and 9 to 500 (five
    // seconds) before it, while n advances a single update from 1000.
    for (const Key& k : {Key{'0', 6000}, Key{'m', 6000}, Key{'4', 6000 - 12000}, Key{'9', 6000 - 500},
                         Key{'n', 1001}}) {
        EXPECT_TRUE(app.HandleDemoPlayerChar(k.c));
        EXPECT_EQ(app.mDemoJumpTarget, k.target) << k.c;
    }
    EXPECT_TRUE(app.HandleDemoPlayerChar('+'));
    EXPECT_DOUBLE_EQ(app.mSpeed, 1.5);
    EXPECT_TRUE(app.HandleDemoPlayerChar('-'));
    EXPECT_DOUBLE_EQ(app.mSpeed, 1.0);
    // Set away from normal first, so that the reset to 1.0 can be seen.
    app.mSpeed = 3.0;
    EXPECT_TRUE(app.HandleDemoPlayerChar('='));
    EXPECT_EQ(app.mSpeed, 1.0);
    EXPECT_TRUE(app.HandleDemoPlayerChar('p'));
    EXPECT_TRUE(app.mPaused);
    // A key that the player does not use gives false.
    EXPECT_FALSE(app.HandleDemoPlayerChar('x'));
    app.mPlayingDemo = false;
}

TEST_F(DemoTest, OverlaysShowFrameRateMousePositionAndDemoTime)
{
    DemoApp& app = MakeDemoApp();
    app.ShowFrameRate(true);
    app.DrawFrameRateOverlay();
    EXPECT_EQ(app.mFPSValue, 0); // right after switching on
    ASSERT_NE(app.mFPSImage, nullptr);
    EXPECT_EQ(app.mFPSImage->mWidth, 50);
    EXPECT_EQ(app.mFPSImage->mHeight, app.mFPSFont->GetHeight() + 4);
    EXPECT_TRUE(app.mFPSImage->mChangesOften);
    const uint32_t changes = app.mFPSImage->mChangeCount;
    // 29 frames of 25 ms make 725 ms, still short of a full second, so neither the value nor the
    // image may change.
    for (int frame = 0; frame < 29; ++frame) {
        mClock.Advance(25);
        app.DrawFrameRateOverlay();
    }
    EXPECT_EQ(app.mFPSValue, 0);
    EXPECT_EQ(app.mFPSImage->mChangeCount, changes); // the text stays between measurements
    // 725 + 275 = 1000 ms. The very first draw only starts the measurement and is not among the 30
    // frames.
    mClock.Advance(275);
    app.DrawFrameRateOverlay(); // 30 frames in 1000 ms
    EXPECT_EQ(app.mFPSValue, 30);
    EXPECT_NE(app.mFPSImage->mChangeCount, changes);

    // The text is white on opaque black.
    uint32_t* bits = app.mFPSImage->GetPixels();
    const int count = app.mFPSImage->mWidth * app.mFPSImage->mHeight;
    EXPECT_EQ(bits[0], 0xFF000000u);
    // The mask drops the alpha byte, which is set in the background too, so only a pixel with some
    // colour counts as text.
    EXPECT_TRUE(std::any_of(bits, bits + count, [](uint32_t p) { return (p & 0xFFFFFF) != 0; }));

    app.mFPSMode = Vrim::FPSMode::MousePosition;
    app.mManager->mLastMouseX = 12;
    app.mManager->mLastMouseY = 34;
    app.mPlayingDemo = true;
    app.mDemoLength = 370000;
    app.mUpdateCount = 1000;
    app.PrepareDebugOverlays();
    ASSERT_NE(app.mDemoTimeImage, nullptr);

    Vrim::MemoryImage screen;
    screen.Create(800, 600);
    app.DrawDebugOverlays(&screen);
    const int overlayTop = 600 - app.mFPSImage->mHeight - 10;
    // The image is 50 wide and ends 10 pixels from the right edge: 800 - 50 - 10 = 740 is its
    // first column, and 739 must be untouched.
    EXPECT_EQ(screen.GetPixels()[overlayTop * 800 + 740], 0xFF000000u);
    EXPECT_EQ(screen.GetPixels()[overlayTop * 800 + 739], 0u);
    // The demo time stands 5 pixels above the other overlay; the row just over it must still be
    // empty.
    const int timeTop = overlayTop - 5 - app.mDemoTimeImage->mHeight;
    EXPECT_EQ(screen.GetPixels()[timeTop * 800 + 740], 0xFF000000u);
    EXPECT_EQ(screen.GetPixels()[(timeTop - 1) * 800 + 740], 0u);
    app.mPlayingDemo = false;
}

} // namespace
} // namespace apptest
