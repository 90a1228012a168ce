// Demo recording and playback: input and outside results as a bit-packed stream stamped with the
// update at which they happened, fed back at the same updates on playback.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/VrimAppBase.h"
#include "files/MersenneRandom.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Messages.h"
#include "platform/Window.h"

namespace Vrim {

using namespace plat;

namespace {

constexpr uint32_t kDemoMagic = 0x42BEEF78;
// Files from version 2 on hold a marker block; ReadDemoFile skips that step for lower versions.
constexpr uint32_t kDemoVersion = 2;
// The largest number the 4-bit gap field of a record can hold.
constexpr int32_t kMaxDelta = 15;

// Positions travel in 12-bit fields.
int32_t ClampPosition(int32_t value)
{
    // Positions left of or above the window are negative and become 0.
    return std::clamp(value, 0, 4095);
}

// Lowest byte first, whatever the machine's own order; ByteReader::U32 is the reverse.
void PutU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// A reading position over a string held by reference, so the string must outlive the reader. Each
// read checks the length first, and a failed one leaves both the position and the output as they
// were.
class ByteReader {
public:
    ByteReader(const std::string& bytes) : mBytes(bytes) {}
    bool U32(uint32_t& value)
    {
        if (Remaining() < 4)
            return false;
        value = 0;
        // The step through uint8_t keeps a byte of 0x80 or more from being sign-extended over the
        // higher bytes.
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(uint8_t(mBytes[mPos + size_t(i)])) << (8 * i);
        mPos += 4;
        return true;
    }
    bool U16(uint32_t& value)
    {
        if (Remaining() < 2)
            return false;
        value = uint32_t(uint8_t(mBytes[mPos])) | uint32_t(uint8_t(mBytes[mPos + 1])) << 8;
        mPos += 2;
        return true;
    }
    bool Bytes(size_t count, std::string& out)
    {
        if (Remaining() < count)
            return false;
        out = mBytes.substr(mPos, count);
        mPos += count;
        return true;
    }
    // Cannot wrap below zero, because the position advances only after a successful length check.
    size_t Remaining() const { return mBytes.size() - mPos; }
    size_t Position() const { return mPos; }

private:
    const std::string& mBytes;
    size_t mPos = 0;
};

// Appends to bytes, so the caller passes an empty string.
bool ReadWholeFile(const std::string& name, std::string& bytes)
{
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file)
        return false;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, n);
    std::fclose(file);
    return true;
}

// Every record takes 10 bits at least; fewer left are the last byte's padding.
constexpr int64_t kShortestRecordBits = 10;

int64_t UnreadBytes(const Buffer& buffer)
{
    // Whole bytes only, rounded down. Recorded lengths are checked against this before anything of
    // that size is allocated or read.
    return std::max<int64_t>((buffer.GetDataBits() - buffer.GetReadBitPos()) / 8, 0);
}

bool StreamExhausted(const Buffer& buffer)
{
    // The shortest records are a long header alone, 4 + 1 + 5 bits, and a mouse button, 4 + 1 + 1
    // + 1 + 3. Padding is 7 bits at most and so cannot pass for a record.
    return buffer.GetDataBits() - buffer.GetReadBitPos() < kShortestRecordBits;
}

} // namespace

// The order is magic, version, seed, product version with a 16-bit length, marker block with its
// size, number of updates, then the record stream up to the end of the file. ReadDemoFile relies
// on the same order. When nothing is being recorded this counts as success.
bool VrimAppBase::WriteDemoFile()
{
    if (!mRecordingDemo)
        return true;

    std::string out;
    PutU32(out, kDemoMagic);
    PutU32(out, kDemoVersion);
    PutU32(out, mRandomSeed);
    // Cut to what the two length bytes can express.
    const std::string version = mProductVersion.substr(0, 0xFFFF);
    out += char(version.size() & 0xFF);
    out += char(version.size() >> 8);
    out += version;

    Buffer markers;
    markers.WriteInt32(int32_t(mDemoMarkers.size()));
    for (const DemoMarker& marker : mDemoMarkers) {
        markers.WriteString(marker.mName);
        markers.WriteInt32(marker.mUpdate);
    }
    PutU32(out, uint32_t(markers.GetByteLength()));
    if (markers.GetByteLength() > 0)
        out.append(reinterpret_cast<const char*>(markers.GetBytes()), size_t(markers.GetByteLength()));
    // The update count at the time of writing becomes mDemoLength on playback.
    PutU32(out, uint32_t(int32_t(mUpdateCount)));
    if (mDemoBuffer.GetByteLength() > 0)
        out.append(reinterpret_cast<const char*>(mDemoBuffer.GetBytes()),
                   size_t(mDemoBuffer.GetByteLength()));

    std::FILE* file = std::fopen(mDemoFileName.c_str(), "wb");
    bool ok = file != nullptr;
    if (file) {
        ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
        // Closing flushes the last data and can fail itself, so its result counts too. It stands
        // first in the condition so that the file is closed even after a short write.
        ok = std::fclose(file) == 0 && ok;
    }
    if (!ok)
        DebugOutputF("Couldn't write demo file %s\r\n", mDemoFileName.c_str());
    return ok;
}

// Checks the header step by step and sets the demo's markers, length and stream only once
// everything has passed. The random seed is the exception and is applied as soon as it is read.
bool VrimAppBase::ReadDemoFile(std::string& error)
{
    std::string bytes;
    if (!ReadWholeFile(mDemoFileName, bytes)) {
        error = "Demo file not found: " + mDemoFileName;
        return false;
    }
    const std::string invalid = "Invalid demo file.";
    ByteReader in(bytes);
    uint32_t magic = 0;
    if (!in.U32(magic) || magic != kDemoMagic) {
        error = invalid;
        return false;
    }
    uint32_t version = 0;
    uint32_t seed = 0;
    if (!in.U32(version) || !in.U32(seed)) {
        error = invalid;
        return false;
    }
    mRandomSeed = seed;
    // The generator has to start from the recorded seed, or the replayed input would meet
    // different random events.
    SeedGlobalRandom(seed);

    uint32_t length = 0;
    std::string fileVersion;
    if (!in.U16(length) || !in.Bytes(std::min<uint32_t>(length, 255), fileVersion)) {
        error = invalid;
        return false;
    }
    // The versions must be equal, since recorded input only fits a program that behaves the same
    // at every update.
    if (fileVersion != mProductVersion) {
        error = "This demo file appears to be for '" + fileVersion + "'";
        return false;
    }

    int64_t remaining = int64_t(in.Remaining());
    std::list<DemoMarker> markers;
    if (version >= 2) {
        uint32_t blockSize = 0;
        std::string block;
        // The block must leave at least one byte after it. Comparing in 64 bits keeps a huge
        // unsigned size from turning negative.
        if (!in.U32(blockSize) || int64_t(blockSize) >= remaining - 4 || !in.Bytes(blockSize, block)) {
            error = invalid;
            return false;
        }
        Buffer buffer;
        buffer.SetData(block.data(), block.size());
        const int32_t count = buffer.ReadInt32();
        int32_t read = 0;
        // A count larger than the block can hold ends at the end of the data and is refused below,
        // so it cannot make the list grow without bound.
        while (read < count && !buffer.AtEnd()) {
            DemoMarker marker;
            marker.mName = buffer.ReadString();
            marker.mUpdate = buffer.ReadInt32();
            markers.push_back(marker);
            ++read;
        }
        if (read < count) {
            error = invalid;
            return false;
        }
        remaining -= 4 + int64_t(blockSize);
    }

    uint32_t demoLength = 0;
    // After the 4 bytes of the length at least one byte of stream must follow.
    if (!in.U32(demoLength) || remaining - 4 <= 0) {
        error = invalid;
        return false;
    }
    mDemoMarkers = std::move(markers);
    mDemoLength = int32_t(demoLength);
    const std::string stream = bytes.substr(in.Position());
    mDemoBuffer.Clear();
    mDemoBuffer.SetData(stream.data(), stream.size());
    mDemoBuffer.RewindRead();
    mLastDemoUpdate = 0;
    // Tells IsDemoRecordDue that the next bits are a header, which is true at the start of the
    // stream.
    mDemoHeaderPending = true;
    mDemoRecordCount = 0;
    mDemoStreamError.clear();
    return true;
}

// Writes how many updates have passed since the last record. A gap of 40 becomes two idle records
// of 15 each and then a 10 in the field of the real record. Both kinds of header start with this.
void VrimAppBase::WriteDemoRecordTiming()
{
    while (mUpdateCount - mLastDemoUpdate > kMaxDelta) {
        mDemoBuffer.WriteBits(kMaxDelta, 4);
        mDemoBuffer.WriteBits(0, 1);
        mDemoBuffer.WriteBits(DEMO_IDLE, 5);
        mLastDemoUpdate += kMaxDelta;
        ++mDemoRecordCount;
    }
    mDemoBuffer.WriteBits(mUpdateCount - mLastDemoUpdate, 4);
    mLastDemoUpdate = mUpdateCount;
    ++mDemoRecordCount;
}

// A long header: 4 bits of gap, a 0 and 5 bits of type, 10 bits together. The caller must write
// the fields of that type directly after it.
void VrimAppBase::WriteDemoRecordHeader(int32_t type)
{
    WriteDemoRecordTiming();
    mDemoBuffer.WriteBits(0, 1);
    mDemoBuffer.WriteBits(type, 5);
}

// A short header of 6 bits for the frequent mouse records: the 1 marks it as short, and kind is 0
// for a small move and 1 for a button.
void VrimAppBase::WriteDemoShortRecordHeader(int32_t kind)
{
    WriteDemoRecordTiming();
    mDemoBuffer.WriteBits(1, 1);
    mDemoBuffer.WriteBits(kind, 1);
}

// Writes the move first and then the button, so that playback presses at the right place. From
// (100, 100) a move to (110, 95) is a step of (10, -5) and takes 18 bits; a move to (200, 100) is
// too far for a step and takes 34 as an absolute position.
void VrimAppBase::RecordDemoMouse(int32_t x, int32_t y, uint32_t message)
{
    x = ClampPosition(x);
    y = ClampPosition(y);
    const int32_t dx = x - mLastDemoMouseX;
    const int32_t dy = y - mLastDemoMouseY;
    // Steps of -31 to 31 fit the signed 6-bit fields.
    if (std::abs(dx) < 32 && std::abs(dy) < 32) {
        if (dx != 0 || dy != 0) {
            WriteDemoShortRecordHeader(0);
            mDemoBuffer.WriteBits(dx, 6);
            mDemoBuffer.WriteBits(dy, 6);
        }
    } else {
        WriteDemoRecordHeader(DEMO_MOUSE_POSITION);
        mDemoBuffer.WriteBits(x, 12);
        mDemoBuffer.WriteBits(y, 12);
    }
    // The clamped position is kept, because playback adds each step to the position it has reached
    // itself and both sides must agree.
    mLastDemoMouseX = x;
    mLastDemoMouseY = y;

    // Left is 1, right is -1 and middle is 3, with 2 and -2 for double clicks; all fit a signed
    // 3-bit field. A button that goes up uses the single-click code.
    int32_t code = 0;
    bool down = false;
    switch (message) {
    case WM_LBUTTONDOWN: code = 1; down = true; break;
    case WM_LBUTTONUP: code = 1; break;
    case WM_LBUTTONDBLCLK: code = 2; down = true; break;
    case WM_RBUTTONDOWN: code = -1; down = true; break;
    case WM_RBUTTONUP: code = -1; break;
    case WM_RBUTTONDBLCLK: code = -2; down = true; break;
    case WM_MBUTTONDOWN: code = 3; down = true; break;
    case WM_MBUTTONUP: code = 3; break;
    // A plain move has no button part and ends here.
    default: return;
    }
    WriteDemoShortRecordHeader(1);
    mDemoBuffer.WriteBits(down ? 1 : 0, 1);
    mDemoBuffer.WriteBits(code, 3);
}

// Activation and size changes count only for the main window, and a close for the main or the
// invisible window. Messages not listed leave no trace in the stream.
void VrimAppBase::RecordDemoMessage(const QueuedMessage& msg)
{
    const bool onMain = msg.mWindow == mMainWindow.get();
    switch (msg.mMessage) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        RecordDemoMouse(GetXLParam(msg.mLParam), GetYLParam(msg.mLParam), msg.mMessage);
        break;
    case WM_ACTIVATEAPP:
        if (onMain) {
            WriteDemoRecordHeader(DEMO_ACTIVATION);
            mDemoBuffer.WriteBits(msg.mWParam != 0 ? 1 : 0, 1);
        }
        break;
    case WM_SIZE:
        if (onMain) {
            WriteDemoRecordHeader(DEMO_MINIMIZED);
            mDemoBuffer.WriteBool(msg.mWParam == SIZE_MINIMIZED);
        }
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        WriteDemoRecordHeader(DEMO_KEY_DOWN);
        mDemoBuffer.WriteBits(int32_t(msg.mWParam & 0xFF), 8);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        WriteDemoRecordHeader(DEMO_KEY_UP);
        mDemoBuffer.WriteBits(int32_t(msg.mWParam & 0xFF), 8);
        break;
    case WM_CHAR:
        WriteDemoRecordHeader(DEMO_KEY_CHAR);
        // The 0 announces an 8-bit character; playback also understands a 1 followed by 16 bits.
        mDemoBuffer.WriteBits(0, 1);
        mDemoBuffer.WriteBits(int32_t(msg.mWParam & 0xFF), 8);
        break;
    case WM_CLOSE:
        if (onMain || msg.mWindow == mInvisWindow)
            WriteDemoRecordHeader(DEMO_CLOSE);
        break;
    case WM_MOUSEWHEEL:
        WriteDemoRecordHeader(DEMO_MOUSE_WHEEL);
        // Stored in whole notches with a sign: a delta of 240 becomes 2 and -120 becomes -1, while
        // less than one notch becomes 0.
        mDemoBuffer.WriteBits(GetWheelDelta(msg.mWParam) / WHEEL_DELTA, 8);
        break;
    default:
        break;
    }
}

void VrimAppBase::RecordDemoDisplayRefresh()
{
    if (!mRecordingDemo)
        return;
    WriteDemoRecordHeader(DEMO_REFRESH_RATE);
    mDemoBuffer.WriteBool(mIsWindowed);
    mDemoBuffer.WriteByte(uint8_t(mRefreshRate));
}

// Takes the record only if it is the next one and due now. Otherwise the header already read stays
// in place for ReplayDemoRecords, which handles this type too.
void VrimAppBase::ReplayDemoDisplayRefresh()
{
    if (!IsDemoRecordDue() || mDemoIsShort || mDemoRecordType != DEMO_REFRESH_RATE)
        return;
    mDemoHeaderPending = true;
    mIsWindowed = mDemoBuffer.ReadBool();
    mRefreshRate = mDemoBuffer.ReadByte();
}

// Keeps the first reason only. Once it is set, IsDemoRecordDue and ReadDemoPassThroughHeader
// refuse to read, since bits taken from a wrong position would be misread as input.
void VrimAppBase::AbandonDemoStream(const std::string& reason)
{
    if (!mDemoStreamError.empty())
        return;
    mDemoStreamError = reason;
    DebugOutputF("Demo playback stopped: %s\r\n", reason.c_str());
}

// Reads the next header once and holds it until its update arrives, so repeated calls do not move
// the stream. Whoever takes the record must set mDemoHeaderPending again and read exactly the
// fields of its type.
bool VrimAppBase::IsDemoRecordDue()
{
    if (!mPlayingDemo || !mDemoStreamError.empty())
        return false;
    if (mDemoHeaderPending) {
        if (StreamExhausted(mDemoBuffer))
            return false;
        // Gaps add up to the update at which the record happened; idle records count here as well.
        mLastDemoUpdate += mDemoBuffer.ReadBits(4, false);
        mDemoIsShort = mDemoBuffer.ReadBits(1, false) != 0;
        mDemoRecordType = mDemoBuffer.ReadBits(mDemoIsShort ? 1 : 5, false);
        ++mDemoRecordCount;
        mDemoHeaderPending = false;
    }
    return mUpdateCount == mLastDemoUpdate;
}

// Used in the middle of an operation whose result was recorded: the next record must be of the
// given type, and anything else means that the run has left the recording.
bool VrimAppBase::ReadDemoPassThroughHeader(int32_t type)
{
    if (!mDemoStreamError.empty())
        return false;
    if (mDemoHeaderPending) {
        if (StreamExhausted(mDemoBuffer)) {
            AbandonDemoStream("the stream ended before a recorded result");
            return false;
        }
        // Called only to read the header; the answer about the update is not used.
        IsDemoRecordDue();
    }
    mDemoHeaderPending = true;
    if (mDemoIsShort || mDemoRecordType != type) {
        AbandonDemoStream("a recorded result of another kind");
        return false;
    }
    return true;
}

bool VrimAppBase::IsDemoPassingThrough() const
{
    return IsDemoRecordingResults() || IsDemoReplayingResults();
}

// Feeds in all input stamped with the current update. The loop goes on until it has read a header
// for a later update, and that read is what moves mLastDemoUpdate forward; without it the loop
// would not start again when that update comes.
void VrimAppBase::ReplayDemoRecords()
{
    if (!mPlayingDemo)
        return;
    WidgetManager* wm = mWidgetManager.get();
    while (mUpdateCount == mLastDemoUpdate && mDemoStreamError.empty() &&
           (!mDemoHeaderPending || !StreamExhausted(mDemoBuffer))) {
        if (!IsDemoRecordDue())
            break;
        // Set before the record is handled, because a widget's reaction can itself read a recorded
        // result from the stream. For the same reason each case reads its fields before it calls a
        // widget.
        mDemoHeaderPending = true;
        if (mDemoIsShort) {
            if (mDemoRecordType == 0) {
                mDemoMouseX += mDemoBuffer.ReadBits(6, true);
                mDemoMouseY += mDemoBuffer.ReadBits(6, true);
                wm->MouseMove(mDemoMouseX, mDemoMouseY);
            } else {
                const bool down = mDemoBuffer.ReadBits(1, false) != 0;
                // Signed, so that the right button's negative codes come back.
                const int32_t code = mDemoBuffer.ReadBits(3, true);
                if (down)
                    wm->MouseDown(mDemoMouseX, mDemoMouseY, code);
                else
                    wm->MouseUp(mDemoMouseX, mDemoMouseY, code);
            }
        } else {
            switch (mDemoRecordType) {
            case DEMO_MOUSE_POSITION:
                mDemoMouseX = mDemoBuffer.ReadBits(12, false);
                mDemoMouseY = mDemoBuffer.ReadBits(12, false);
                wm->MouseMove(mDemoMouseX, mDemoMouseY);
                break;
            case DEMO_ACTIVATION:
                mActive = mDemoBuffer.ReadBits(1, false) != 0;
                UpdateFocusState();
                if (mActive && !mIsWindowedNow)
                    wm->MarkTreeDirty();
                break;
            case DEMO_MINIMIZED: {
                const bool minimized = mDemoBuffer.ReadBool();
                // Sound and focus change only on a real change of state, so a repeated record does
                // not mute twice.
                if (minimized != mMinimized) {
                    mMinimized = minimized;
                    if (minimized) {
                        Mute(true);
                    } else {
                        Unmute(true);
                        wm->MarkTreeDirty();
                    }
                    UpdateFocusState();
                }
                break;
            }
            case DEMO_KEY_DOWN:
                wm->KeyDown(mDemoBuffer.ReadBits(8, false));
                break;
            case DEMO_KEY_UP:
                wm->KeyUp(mDemoBuffer.ReadBits(8, false));
                break;
            case DEMO_KEY_CHAR: {
                const bool wide = mDemoBuffer.ReadBits(1, false) != 0;
                // Only the low byte reaches the widgets, but a wide character's 16 bits must all
                // be read to keep the stream in step.
                wm->KeyChar(char(mDemoBuffer.ReadBits(wide ? 16 : 8, false) & 0xFF));
                break;
            }
            case DEMO_CLOSE:
                mCloseRequested = true;
                Shutdown();
                break;
            case DEMO_MOUSE_ENTER:
                mMouseInside = true;
                ApplyCursor();
                break;
            case DEMO_MOUSE_LEAVE:
                // The last position is set from the demo, so the real mouse has no influence on
                // what the widgets see.
                wm->mLastMouseX = mDemoMouseX;
                wm->mLastMouseY = mDemoMouseY;
                wm->MouseLeftWindow();
                mMouseInside = false;
                ApplyCursor();
                break;
            case DEMO_LOADING_COMPLETE:
                mDemoLoadingDone = true;
                break;
            case DEMO_MOUSE_WHEEL:
                wm->MouseWheel(mDemoBuffer.ReadBits(8, true));
                break;
            case DEMO_REFRESH_RATE:
                mIsWindowed = mDemoBuffer.ReadBool();
                mRefreshRate = mDemoBuffer.ReadByte();
                break;
            case DEMO_IDLE:
                // Carries nothing but its gap, which was added when the header was read.
                break;
            default:
                // A result record belongs to the operation that made it: met here, the stream
                // no longer matches the run, and an unknown type has no known length.
                AbandonDemoStream("record type " + std::to_string(mDemoRecordType) +
                                  " out of place");
                break;
            }
        }
        if (mShutdown)
            break;
    }
}

// Recording stores the buffer's length and bytes, replaying replaces its content with the stored
// bytes, and otherwise it is left as it is. If the stream does not match, the buffer ends up
// empty.
void VrimAppBase::PassBufferThroughDemo(Buffer& buffer)
{
    if (IsDemoRecordingResults()) {
        WriteDemoRecordHeader(DEMO_SYNC);
        mDemoBuffer.WriteInt32(int32_t(buffer.GetByteLength()));
        if (buffer.GetByteLength() > 0)
            mDemoBuffer.WriteBytes(buffer.GetBytes(), size_t(buffer.GetByteLength()));
    } else if (IsDemoReplayingResults()) {
        buffer.Clear();
        if (!ReadDemoPassThroughHeader(DEMO_SYNC))
            return;
        const int32_t length = mDemoBuffer.ReadInt32();
        if (length < 0 || length > UnreadBytes(mDemoBuffer)) {
            AbandonDemoStream("a recorded length past the stream's end");
            return;
        }
        for (int32_t i = 0; i < length; ++i)
            buffer.WriteByte(mDemoBuffer.ReadByte());
    }
}

void VrimAppBase::PassBoolThroughDemo(bool& value)
{
    Buffer buffer;
    buffer.WriteBool(value);
    const bool replaying = IsDemoReplayingResults();
    PassBufferThroughDemo(buffer);
    // The value is taken back only on playback; while recording, the caller's own value stands.
    if (replaying)
        value = buffer.ReadBool();
}

void VrimAppBase::PassStringThroughDemo(std::string& text)
{
    Buffer buffer;
    buffer.WriteString(text);
    const bool replaying = IsDemoReplayingResults();
    PassBufferThroughDemo(buffer);
    if (replaying)
        text = buffer.ReadString();
}

// Runs updates without waiting between them until the target is reached, drawing at most about
// once a second to show progress. A record still due after the replay, or an update that does not
// advance, ends the jump early. The result is true whenever a jump was begun.
bool VrimAppBase::RunDemoJump()
{
    if (!mPlayingDemo || mUpdateCount >= mDemoJumpTarget)
        return false;
    uint32_t lastDraw = TimeMs();
    while (!mShutdown && mUpdateCount < mDemoJumpTarget) {
        ReplayDemoRecords();
        if (IsDemoRecordDue() || !AdvanceOneUpdate())
            break;
        const uint32_t now = TimeMs();
        if (now - lastDraw >= 1000) {
            DrawIfDirty();
            lastDraw = now;
        }
    }
    return true;
}

} // namespace Vrim

namespace Vrim {

void VrimAppBase::RecordDemoResult(int32_t type, bool ok)
{
    // Results before Init starts the demo are neither recorded nor replayed.
    if (!IsDemoRecordingResults())
        return;
    WriteDemoRecordHeader(type);
    mDemoBuffer.WriteBits(ok ? 1 : 0, 1);
}

// Two answers: the return value says whether the stream held such a record, and ok is the recorded
// outcome. On a mismatch both are false.
bool VrimAppBase::ReplayDemoResult(int32_t type, bool& ok)
{
    ok = false;
    if (!ReadDemoPassThroughHeader(type))
        return false;
    ok = mDemoBuffer.ReadBits(1, false) != 0;
    return true;
}

void VrimAppBase::RecordDemoFileRead(bool ok, const Buffer& content)
{
    if (!IsDemoRecordingResults())
        return;
    WriteDemoRecordHeader(DEMO_FILE_READ);
    mDemoBuffer.WriteBits(ok ? 1 : 0, 1);
    // A failed read ends after its one bit; ReplayDemoFileRead stops at the same point.
    if (!ok)
        return;
    mDemoBuffer.WriteInt32(int32_t(content.GetByteLength()));
    if (content.GetByteLength() > 0)
        mDemoBuffer.WriteBytes(content.GetBytes(), size_t(content.GetByteLength()));
}

// A recorded failure returns true with ok false and empty content. False is returned only when the
// stream does not fit.
bool VrimAppBase::ReplayDemoFileRead(bool& ok, Buffer& content)
{
    content.Clear();
    if (!ReplayDemoResult(DEMO_FILE_READ, ok))
        return false;
    if (!ok)
        return true;
    const int32_t length = mDemoBuffer.ReadInt32();
    // Checked before the vector is made, so a damaged length cannot ask for a huge allocation.
    if (length < 0 || length > UnreadBytes(mDemoBuffer)) {
        AbandonDemoStream("a recorded length past the stream's end");
        ok = false;
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (length > 0)
        mDemoBuffer.ReadBytes(bytes.data(), bytes.size());
    content.SetData(bytes.data(), bytes.size());
    return true;
}

void VrimAppBase::RecordDemoRegistryRead(bool ok, int32_t valueType, const std::string& data)
{
    if (!IsDemoRecordingResults())
        return;
    WriteDemoRecordHeader(DEMO_REGISTRY_READ);
    mDemoBuffer.WriteBits(ok ? 1 : 0, 1);
    if (!ok)
        return;
    // Type, size and bytes follow the success bit in this order, and ReplayDemoRegistryRead takes
    // them back the same way.
    mDemoBuffer.WriteInt32(valueType);
    mDemoBuffer.WriteInt32(int32_t(data.size()));
    mDemoBuffer.WriteBytes(data.data(), data.size());
}

bool VrimAppBase::ReplayDemoRegistryRead(bool& ok, int32_t& valueType, std::string& data)
{
    data.clear();
    valueType = 0;
    if (!ReplayDemoResult(DEMO_REGISTRY_READ, ok))
        return false;
    if (!ok)
        return true;
    valueType = mDemoBuffer.ReadInt32();
    const int32_t size = mDemoBuffer.ReadInt32();
    // The same check as for files: the string is resized only to a length that the stream can
    // still supply.
    if (size < 0 || size > UnreadBytes(mDemoBuffer)) {
        AbandonDemoStream("a recorded length past the stream's end");
        ok = false;
        return false;
    }
    data.resize(size_t(size));
    if (size > 0)
        mDemoBuffer.ReadBytes(data.data(), data.size());
    return true;
}

// A registry integer travels as a value of type 4 (a 32-bit number), 4 bytes little-endian.
constexpr int32_t kRegistryNumberType = 4;

// Hands ok back unchanged, so a caller can record and return in one statement. The value
// 0x01020304 is stored as the bytes 04 03 02 01.
bool VrimAppBase::RecordDemoRegistryInt(bool ok, int32_t value)
{
    if (IsDemoRecordingResults()) {
        std::string data;
        for (int i = 0; i < 4; ++i)
            data += char((uint32_t(value) >> (8 * i)) & 0xFF);
        RecordDemoRegistryRead(ok, kRegistryNumberType, data);
    }
    return ok;
}

bool VrimAppBase::ReplayDemoRegistryInt(int32_t& value)
{
    bool ok = false;
    int32_t type = 0;
    std::string data;
    // A mismatch, a recorded failure and data of another length all give false and leave value
    // untouched.
    if (!ReplayDemoRegistryRead(ok, type, data) || !ok || data.size() != 4)
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
        value = int32_t(uint32_t(value) | uint32_t(uint8_t(data[size_t(i)])) << (8 * i));
    return true;
}

bool VrimAppBase::RecordDemoRegistryWrite(bool ok)
{
    if (mDemoStarted)
        RecordDemoResult(DEMO_REGISTRY_WRITE, ok);
    return ok;
}

// A stream that does not match gives false, the same as a recorded failure.
bool VrimAppBase::ReplayDemoRegistryWrite()
{
    bool ok = false;
    ReplayDemoResult(DEMO_REGISTRY_WRITE, ok);
    return ok;
}

// Returns true for the keys it uses. Jumps only set mDemoJumpTarget; RunDemoJump carries them out
// and ignores a target that already lies behind.
bool VrimAppBase::HandleDemoPlayerChar(char c)
{
    const int32_t period = std::max(mUpdatePeriod, 1);
    switch (c) {
    case '+':
        mSpeed *= 1.5;
        return true;
    case '-':
        // Undoes one press of '+', since 1.5 times 2/3 is 1.
        mSpeed *= 2.0 / 3.0;
        return true;
    case '=':
        mSpeed = 1.0;
        return true;
    case '0':
    case 'M':
    case 'm':
        mDemoJumpTarget = mDemoLength;
        return true;
    case '4': case '5': case '6': case '7': case '8': case '9': {
        // Milliseconds before the end for the keys 4 to 9. With a period of 10 ms, key 4 aims
        // 12000 updates before the end and key 9 aims 500.
        static const int32_t kMsLeft[] = {120000, 90000, 60000, 30000, 10000, 5000};
        mDemoJumpTarget = mDemoLength - kMsLeft[c - '4'] / period;
        return true;
    }
    case 'N':
    case 'n':
        // A jump of one update, which steps through a demo. The draw is forced because a jump this
        // short would not reach its once-a-second redraw.
        mDemoJumpTarget = mUpdateCount + 1;
        mForceDraw = true;
        return true;
    case 'P':
    case 'p':
        mPaused = !mPaused;
        // The length of a pause must not be made up as updates when playback goes on.
        mElapsedAccumulator = 0.0;
        mLastTimeStamp = TimeMs();
        return true;
    case 'J':
    case 'j':
        ShowDemoJumpDialog();
        return true;
    case 'L':
    case 'l':
        ShowDemoMarkerList();
        return true;
    case 'S':
    case 's':
        ToggleSoundOnOff();
        return true;
    default:
        return false;
    }
}

std::vector<std::pair<std::string, int32_t>> VrimAppBase::GetDemoMarkerEntries()
{
    std::vector<std::pair<std::string, int32_t>> entries;
    for (const DemoMarker& marker : mDemoMarkers) {
        // Playback cannot go back, so markers at or before the current update are left out.
        if (marker.mUpdate <= mUpdateCount)
            continue;
        // The time from the marker to the end of the demo, in the same form as the time overlay.
        const int64_t seconds = int64_t(mDemoLength - marker.mUpdate) * mUpdatePeriod / 1000;
        char text[64];
        std::snprintf(text, sizeof text, " (%02d:%02d:%02d)", int(seconds / 3600), int(seconds / 60 % 60),
                      int(seconds % 60));
        entries.emplace_back(marker.mName + text, marker.mUpdate);
    }
    return entries;
}

// The text is the time left before the end, as seconds, minutes:seconds or hours:minutes:seconds.
// "1:30" gives 1 * 60 + 30 = 90, the same as "90", and a part that is no number counts as 0.
void VrimAppBase::SetDemoJumpTime(const std::string& text)
{
    int64_t total = 0;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        // In the last part no colon is found, and the very large count that results makes substr
        // run to the end of the text.
        total = total * 60 + std::atoi(text.substr(start, colon - start).c_str());
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    // One second is added, so the jump lands a little before the time asked for: 90 s at a period
    // of 10 ms aims 9100 updates before the end.
    mDemoJumpTarget = int32_t(mDemoLength - (total + 1) * 1000 / std::max(mUpdatePeriod, 1));
}

} // namespace Vrim
