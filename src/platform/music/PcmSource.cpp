/*
 * Turns a block of memory into interleaved 16-bit frames, choosing the decoder by the leading
 * bytes. The WAV path walks the chunks once and then converts samples straight from the caller's
 * bytes; the Ogg path gives Tremor a cursor over the memory through callbacks and lets it decode.
 * Both start from a Malformed result and replace it only when they know better, and both fill in
 * the layout before the source is handed out. Positions are counted in frames, not bytes or
 * samples.
 */
#include "platform/music/PcmSource.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace plat {
namespace {

// The top byte is widened before its shift, because 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

class WavSource : public PcmSource {
public:
    // Null with the reason when the bytes are no PCM WAV this can play.
    static std::unique_ptr<PcmSource> Open(const uint8_t* d, size_t size, DecodeFailure* failure)
    {
        *failure = DecodeFailure::Malformed;
        if (size < 12) return nullptr;
        const uint8_t* fmt = nullptr;
        size_t fmtSize = 0;
        const uint8_t* data = nullptr;
        size_t dataSize = 0;
        size_t at = 12;
        // The check for a full 8-byte chunk header also keeps size - body from wrapping below. The
        // walk ends as soon as both chunks are found, in either order.
        while (at + 8 <= size && !(fmt && data)) {
            const uint32_t length = Le32(d + at + 4);
            const size_t body = at + 8;
            const size_t avail = size - body;
            if (std::memcmp(d + at, "fmt ", 4) == 0) {
                if (length > avail) return nullptr;
                fmt = d + body;
                fmtSize = length;
            } else if (std::memcmp(d + at, "data", 4) == 0) {
                data = d + body;
                dataSize = std::min<size_t>(length, avail);  // a cut-off file plays what it has
            }
            // Nothing can follow a chunk that runs past the end, and stopping here keeps the next
            // offset within reach of the data.
            if (length > avail) break;
            // Chunks are padded to an even length: a body at 20 with length 5 puts the next header
            // at 26.
            at = body + length + (length & 1);
        }
        if (!fmt || fmtSize < 16 || !data) return nullptr;
        uint16_t tag = Le16(fmt);
        // WAVE_FORMAT_EXTENSIBLE names the plain tag in the first two bytes of its sub-format GUID.
        static const uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        if (tag == 0xFFFE) {
            // The sub-format GUID fills bytes 24 to 39, so both reads of it need all 40.
            if (fmtSize < 40) return nullptr;
            if (std::memcmp(fmt + 26, kSubFormatTail, sizeof kSubFormatTail) != 0) {
                *failure = DecodeFailure::Unsupported;
                return nullptr;
            }
            tag = Le16(fmt + 24);
        }
        const uint16_t channels = Le16(fmt + 2);
        const uint32_t rate = Le32(fmt + 4);
        const uint16_t bits = Le16(fmt + 14);
        if (tag != 1) {
            *failure = DecodeFailure::Unsupported;
            return nullptr;
        }
        if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate < 100 || rate > 100000) return nullptr;
        auto s = std::unique_ptr<WavSource>(new WavSource);
        s->mChannels = channels;
        s->mRate = rate;
        s->mBytesPerFrame = channels * bits / 8;
        s->mBits = bits;
        s->mData = data;
        // A partial frame at the end is dropped: 10 bytes of 16-bit stereo, at 4 bytes a frame,
        // give 2 frames.
        s->mFrames = dataSize / s->mBytesPerFrame;
        *failure = DecodeFailure::None;
        return s;
    }

    size_t Read(int16_t* out, size_t count) override
    {
        // Seek refuses positions past mFrames and this clamp stops there, so the subtraction can't
        // wrap; at the end it yields 0 frames.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, mFrames - mPos));
        const uint8_t* p = mData + mPos * mBytesPerFrame;
        const size_t samples = n * static_cast<size_t>(mChannels);
        // 8-bit WAV samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        for (size_t i = 0; i < samples; ++i)
            out[i] = mBits == 8 ? static_cast<int16_t>((p[i] - 128) * 256) : static_cast<int16_t>(Le16(p + i * 2));
        mPos += n;
        return n;
    }
    bool Seek(uint64_t frame) override
    {
        if (frame > mFrames) return false;
        mPos = frame;
        return true;
    }
    uint64_t Tell() const override { return mPos; }

private:
    const uint8_t* mData = nullptr;
    size_t mBytesPerFrame = 0;
    int mBits = 16;
    uint64_t mPos = 0;
};

// The read position of the Ogg callbacks; at stays between 0 and size, which CursorRead relies on
// when it subtracts.
struct MemoryCursor {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

size_t CursorRead(void* ptr, size_t size, size_t nmemb, void* source)
{
    auto* c = static_cast<MemoryCursor*>(source);
    // Refuses a product of size and nmemb that would overflow, and a zero size that would divide
    // by zero.
    if (size == 0 || nmemb > SIZE_MAX / size) return 0;
    // Like fread, this moves whole items only: with 10 bytes left and items of 4, it copies 8
    // bytes and returns 2.
    const size_t n = std::min(nmemb, (c->size - c->at) / size);
    std::memcpy(ptr, c->data + c->at, n * size);
    c->at += n * size;
    return n;
}

int CursorSeek(void* source, ogg_int64_t offset, int whence)
{
    auto* c = static_cast<MemoryCursor*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(c->at) : static_cast<ogg_int64_t>(c->size);
    const ogg_int64_t to = base + offset;
    // The position just past the last byte is allowed, since vorbisfile finds the length by
    // seeking to the end and asking where it is.
    if (to < 0 || to > static_cast<ogg_int64_t>(c->size)) return -1;
    c->at = static_cast<size_t>(to);
    return 0;
}

// The memory belongs to the caller, so closing has nothing to release.
int CursorClose(void*) { return 0; }
long CursorTell(void* source) { return static_cast<long>(static_cast<MemoryCursor*>(source)->at); }

class OggSource : public PcmSource {
public:
    static std::unique_ptr<PcmSource> Open(const uint8_t* d, size_t size, DecodeFailure* failure)
    {
        *failure = DecodeFailure::Malformed;
        // The object is on the heap before the file is opened because Tremor keeps the address of
        // mCursor, which must not move afterwards.
        auto s = std::unique_ptr<OggSource>(new OggSource(d, size));
        const ov_callbacks callbacks = {CursorRead, CursorSeek, CursorClose, CursorTell};
        if (ov_open_callbacks(&s->mCursor, &s->mFile, nullptr, 0, callbacks) != 0) return nullptr;
        // From here on the destructor has to clear the Tremor state, also on the early returns
        // below. A failed open leaves nothing to clear.
        s->mOpen = true;
        const vorbis_info* info = ov_info(&s->mFile, -1);
        const ogg_int64_t total = ov_pcm_total(&s->mFile, -1);
        if (!info || (info->channels != 1 && info->channels != 2) || info->rate < 100 || info->rate > 100000 || total < 0)
            return nullptr;
        // A chain whose links change the layout cannot be read as one stream of frames.
        for (int link = 0; link < ov_streams(&s->mFile); ++link) {
            const vorbis_info* li = ov_info(&s->mFile, link);
            if (!li || li->channels != info->channels || li->rate != info->rate) return nullptr;
        }
        s->mChannels = info->channels;
        s->mRate = static_cast<uint32_t>(info->rate);
        s->mFrames = static_cast<uint64_t>(total);
        *failure = DecodeFailure::None;
        return s;
    }
    ~OggSource() override
    {
        if (mOpen) ov_clear(&mFile);
    }

    size_t Read(int16_t* out, size_t count) override
    {
        const size_t frameBytes = static_cast<size_t>(mChannels) * 2;
        size_t done = 0;
        int holes = 0;
        // One ov_read call may return far less than asked, so it is repeated until the request is
        // filled or the data ends.
        while (done < count) {
            int bitstream = 0;
            // The length parameter is an int, so a very large request goes through in several
            // pieces.
            const size_t want = std::min<size_t>((count - done) * frameBytes, INT_MAX / 2);
            const long got = ov_read(&mFile, reinterpret_cast<char*>(out) + done * frameBytes, static_cast<int>(want), &bitstream);
            // A hole is a gap in the stream that decoding can continue after. The first 63 in one
            // call are skipped; the 64th falls through to the break, so damaged data can't hold
            // the loop for long.
            if (got == OV_HOLE && ++holes < 64) continue;
            if (got <= 0) break;
            done += static_cast<size_t>(got) / frameBytes;
        }
        mPos += done;
        return done;
    }
    bool Seek(uint64_t frame) override
    {
        // mPos moves only once Tremor has accepted the seek, so a refused seek leaves Tell
        // unchanged.
        if (frame > mFrames || ov_pcm_seek(&mFile, static_cast<ogg_int64_t>(frame)) != 0) return false;
        mPos = frame;
        return true;
    }
    uint64_t Tell() const override { return mPos; }

private:
    OggSource(const uint8_t* d, size_t size) : mCursor{d, size} {}
    MemoryCursor mCursor;
    OggVorbis_File mFile{};
    bool mOpen = false;
    uint64_t mPos = 0;
};

}  // namespace

std::unique_ptr<PcmSource> OpenPcmSource(const void* data, size_t size, DecodeFailure* failure)
{
    // A local target lets the decoders write the reason without testing for null.
    DecodeFailure ignored;
    if (!failure) failure = &ignored;
    const auto* d = static_cast<const uint8_t*>(data);
    if (d && size >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WAVE", 4) == 0)
        return WavSource::Open(d, size, failure);
    if (d && size >= 4 && std::memcmp(d, "OggS", 4) == 0) return OggSource::Open(d, size, failure);
    *failure = DecodeFailure::Unsupported;
    return nullptr;
}

}  // namespace plat
