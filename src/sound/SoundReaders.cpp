/*
 * Decodes WAV, AU and Ogg Vorbis sounds from a byte source into one sound buffer of 8- or 16-bit
 * PCM. The three readers follow the same path: check the header, make a buffer through the maker
 * passed in, lock it whole, fill it and unlock it. Header reads begin at the source's current
 * position, so it must stand at the start of the sound. A reader that gives up returns false and
 * leaves its reason in a per-thread string; a later success does not clear it, so
 * ClearSoundRefusal has to be called before a read whose reason matters.
 */
#include "sound/SoundReaders.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include <tremor/ivorbisfile.h>

#include "files/PakInterface.h"
#include "platform/Paths.h"

namespace Vrim {

namespace {

// Built byte by byte, so neither the host's byte order nor the pointer's alignment matters: bytes
// 0x22 0x56 give 0x5622, or 22050.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | static_cast<uint32_t>(Le16(p + 2)) << 16; }
uint32_t Be32(const uint8_t* p)
{
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

bool ReadExact(SoundSource& src, void* dst, size_t n) { return src.Read(dst, n) == n; }

plat::WaveFormat PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits)
{
    plat::WaveFormat f;
    f.formatTag = 1;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    // The size of one frame: 16-bit stereo gives 2 * 16 / 8 = 4 bytes.
    f.blockAlign = static_cast<uint16_t>(uint32_t{channels} * bits / 8);  // header values may be anything
    f.avgBytesPerSec = f.blockAlign * rate;
    return f;
}

// Locks the whole buffer; the readers always lock from offset 0, so one region comes back.
bool LockWhole(plat::SoundBuffer& buffer, uint8_t** ptr, uint32_t* bytes)
{
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n2 = 0;
    if (plat::AudioFailed(buffer.Lock(0, buffer.Bytes(), &p1, bytes, &p2, &n2))) return false;
    *ptr = static_cast<uint8_t*>(p1);
    return true;
}

// Clamped at 0 because a source may stand past its end: MemorySoundSource accepts such a seek.
int64_t Remaining(SoundSource& src) { return std::max<int64_t>(0, src.Size() - src.Tell()); }

thread_local std::string tRefusal;

// Returns false so that a reader can record its reason and fail in one expression, as in "got ==
// size || Refuse(...)".
bool Refuse(std::string reason)
{
    tRefusal = std::move(reason);
    return false;
}

// What the sound device takes; anything else is refused here with the reason.
bool FormatSupported(uint32_t channels, uint32_t rate, uint32_t bits)
{
    if (bits != 8 && bits != 16) return Refuse(std::to_string(bits) + "-bit samples are not supported");
    if (channels < 1 || channels > 2) return Refuse(std::to_string(channels) + " channels are not supported");
    if (rate < plat::kFrequencyMin || rate > plat::kFrequencyMax)
        return Refuse("a rate of " + std::to_string(rate) + " Hz is not supported");
    return true;
}

bool MakeBuffer(const SoundBufferMaker& make, uint32_t bytes, const plat::WaveFormat& format,
                std::unique_ptr<plat::SoundBuffer>& buffer)
{
    // Both limits are checked before the maker is called, so an empty or oversized sound gets a
    // reason of its own instead of a general device failure.
    if (bytes < plat::kBufferBytesMin) return Refuse("no samples");
    if (bytes > plat::kBufferBytesMax) return Refuse(std::to_string(bytes) + " bytes of samples are too many");
    if (plat::AudioFailed(make(SoundBufferDesc(bytes, format), buffer))) {
        // A failed make leaves the caller with null, whereas failures after this point leave the
        // made buffer in place.
        buffer.reset();
        return Refuse("the sound device refused a buffer of " + std::to_string(bytes) + " bytes");
    }
    return true;
}

const char* FormatTagName(uint16_t tag)
{
    // These names only fill out the refusal text; the WAV reader accepts tag 1 alone. An unlisted
    // tag is reported by its number.
    switch (tag) {
    case 2: return " (ADPCM)";
    case 3: return " (floating point)";
    case 6: return " (A-law)";
    case 7: return " (mu-law)";
    case 0x11: return " (IMA ADPCM)";
    case 0x55: return " (MPEG layer 3)";
    default: return "";
    }
}

// The sub-format of WAVE_FORMAT_EXTENSIBLE is a GUID whose first two bytes are the plain format
// tag; the other fourteen are fixed.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

const std::string& SoundRefusal() { return tRefusal; }
void ClearSoundRefusal() { tRefusal.clear(); }

size_t MemorySoundSource::Read(void* destination, size_t bytes)
{
    // This test also keeps the subtraction below from wrapping when the position lies past the
    // end.
    if (mPos >= static_cast<int64_t>(mSize)) return 0;
    const size_t n = std::min(bytes, mSize - static_cast<size_t>(mPos));
    if (n) std::memcpy(destination, mData + mPos, n);
    mPos += static_cast<int64_t>(n);
    return n;
}

bool MemorySoundSource::Seek(int64_t offset, int origin)
{
    int64_t base = origin == 0 ? 0 : origin == 1 ? mPos : origin == 2 ? static_cast<int64_t>(mSize) : -1;
    // An unknown origin has set base to -1 and fails here. A refused seek leaves the position
    // alone; one past the end succeeds, and Read then returns 0.
    if (base < 0 || (offset < 0 && -offset > base) || (offset > 0 && offset > INT64_MAX - base)) return false;
    mPos = base + offset;
    return true;
}

plat::BufferDesc SoundBufferDesc(uint32_t bytes, const plat::WaveFormat& format)
{
    plat::BufferDesc desc;
    desc.flags = plat::kBufferStatic | plat::kBufferLocSoftware | plat::kBufferCtrlFrequency | plat::kBufferCtrlPan |
                 plat::kBufferCtrlVolume | plat::kBufferGlobalFocus;
    desc.bufferBytes = bytes;
    // The description keeps only a pointer, so the format must outlive it. In MakeBuffer it does:
    // the format is the reader's local and the description lasts for one call.
    desc.format = &format;
    return desc;
}

SoundBufferMaker MakerFor(plat::AudioDevice* device)
{
    // The maker captures the bare device pointer, so it must not be called after the device is
    // gone.
    if (device)
        return [device](const plat::BufferDesc& d, std::unique_ptr<plat::SoundBuffer>& out) {
            return device->CreateSoundBuffer(d, out);
        };
    return [](const plat::BufferDesc& d, std::unique_ptr<plat::SoundBuffer>& out) {
        return plat::SoundBuffer::CreateDetached(d, out);
    };
}

bool GetFileWriteTime(const std::string& name, uint64_t& time)
{
    // Zeroed before anything can fail: the WAV reader ignores the result and compares the time
    // alone.
    time = 0;
    const std::string path = ResolveDiskName(name);
    plat::PathInfo info;
    if (!plat::GetPathInfo(path, info) || !info.isFile) return false;
    time = info.lastWriteTime;
    return true;
}

bool ReadWavSound(SoundSource& src, const SoundBufferMaker& make, std::unique_ptr<plat::SoundBuffer>& buffer)
{
    uint8_t head[12];
    if (!ReadExact(src, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return Refuse("not a RIFF WAVE file");

    // These defaults stand when no "fmt " chunk comes before "data": 16-bit mono at 22050 Hz.
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    uint8_t key = 0;
    const int64_t fileSize = src.Size();
    for (;;) {
        uint8_t chunk[8];
        if (!ReadExact(src, chunk, 8)) return Refuse("no data chunk");  // the end of the file before "data"
        const uint32_t size = Le32(chunk + 4);
        const int64_t pos = src.Tell();

        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Holds the longest layout read: 16 common bytes, then 24 more for the extensible
            // form. The sub-format starts at byte 24, its tag taking two bytes and the fixed tail
            // filling 26 to 39.
            uint8_t f[40];
            if (!ReadExact(src, f, 16)) return Refuse("format chunk cut short");
            uint16_t tag = Le16(f);
            // The extensible layout names the plain tag in its sub-format.
            if (tag == kFormatExtensible) {
                if (size < 40 || !ReadExact(src, f + 16, 24)) return Refuse("extensible format chunk cut short");
                if (std::memcmp(f + 26, kSubFormatTail, sizeof kSubFormatTail) != 0)
                    return Refuse("an extensible format of an unknown sub-format is not supported");
                tag = Le16(f + 24);
            }
            if (tag != 1)
                return Refuse("format tag " + std::to_string(tag) + FormatTagName(tag) + " is not supported");
            channels = Le16(f + 2);
            rate = Le32(f + 4);
            bits = Le16(f + 14);
        } else if (std::memcmp(chunk, "dep ", 4) == 0) {
            uint8_t len[2];
            if (!ReadExact(src, len, 2)) return Refuse("dependency chunk cut short");
            // Capped to fit the array. The name is not terminated, so it is turned into a string
            // by its length.
            const size_t n = std::min<size_t>(Le16(len), 255);
            char name[256];
            uint8_t stored[8];
            if (!ReadExact(src, name, n) || !ReadExact(src, stored, 8)) return Refuse("dependency chunk cut short");
            // A missing file leaves 0 here, which fails the comparison below against any nonzero
            // stored time. The stored time is 64 bits, low half first.
            uint64_t actual = 0;
            GetFileWriteTime(std::string(name, n), actual);
            if (actual != (Le32(stored) | static_cast<uint64_t>(Le32(stored + 4)) << 32))
                return Refuse("the file it was made from, " + std::string(name, n) + ", is missing or has changed");
        } else if (std::memcmp(chunk, "xor ", 4) == 0) {
            if (!ReadExact(src, &key, 1)) return Refuse("key chunk cut short");
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The first "data" chunk ends the parse, so format, dependency and key chunks count
            // only when they come before it.
            if (!FormatSupported(channels, rate, bits)) return false;
            const plat::WaveFormat format = PcmFormat(channels, rate, bits);
            // A program writing to a pipe cannot go back to set the size: the samples then run
            // to the end of the file, in whole frames.
            uint64_t bytes = size;
            if (static_cast<int64_t>(size) > fileSize - pos) {
                bytes = static_cast<uint64_t>(std::max<int64_t>(fileSize - pos, 0));
                // FormatSupported has passed, so blockAlign cannot be 0. With 16-bit stereo and
                // 1003 bytes left in the file, 1000 are kept.
                bytes -= bytes % format.blockAlign;
            }
            if (!MakeBuffer(make, static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX)), format, buffer))
                return false;
            uint8_t* p;
            uint32_t locked;
            if (!LockWhole(*buffer, &p, &locked)) return Refuse("the sound buffer could not be locked");
            const size_t got = src.Read(p, locked);
            // With no "xor " chunk the key is 0 and this changes nothing.
            for (size_t i = 0; i < locked; ++i) p[i] ^= key;
            if (plat::AudioFailed(buffer->Unlock(p, locked, nullptr, 0)))
                return Refuse("the sound buffer could not be unlocked");
            // Checked only after the unlock, so a short read still leaves the buffer unlocked.
            return got == locked || Refuse("sample data cut short");
        }
        // Chunks of odd size carry a pad byte. In 64 bits the next position never falls behind.
        const int64_t next = pos + static_cast<int64_t>(size) + (size & 1);
        // The next position is counted from the chunk's start, not from where parsing stopped, so
        // unread trailing fields are skipped. A 5-byte chunk moves on by 6. Landing exactly on the
        // end passes here, and the next header read then reports "no data chunk".
        if (next > fileSize || !src.Seek(next, 0)) return Refuse("chunk \"" + std::string(reinterpret_cast<char*>(chunk), 4) + "\" runs past the end of the file");
    }
}

int16_t MuLawToSample(uint8_t b)
{
    // The code is stored inverted: sign, a 3-bit segment and a 4-bit step within it.
    const int u = static_cast<uint8_t>(~b);
    // The bias 0x84 goes in before the shift and comes out after it. Code 0xFF inverts to 0 and
    // gives 0x84 - 0x84 = 0; code 0x00 inverts to 0xFF, giving 252 << 7 = 32256 and so a sample of
    // -32124.
    const int magnitude = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return static_cast<int16_t>(u & 0x80 ? 0x84 - magnitude : magnitude - 0x84);
}

bool ReadAuSound(SoundSource& src, const SoundBufferMaker& make, std::unique_ptr<plat::SoundBuffer>& buffer)
{
    uint8_t head[24];
    if (!ReadExact(src, head, 4) || std::memcmp(head, ".snd", 4) != 0) return Refuse("not an AU file");
    if (!ReadExact(src, head + 4, 20)) return Refuse("AU header cut short");
    const uint32_t offset = Be32(head + 4);
    uint32_t size = Be32(head + 8);
    const uint32_t encoding = Be32(head + 12);
    const uint32_t rate = Be32(head + 16);
    const uint32_t channels = Be32(head + 20);
    // The seek skips whatever lies between the header and the samples. It must precede the calls
    // to Remaining, which measure from the current position.
    if (!src.Seek(offset, 0)) return Refuse("AU data offset past the end of the file");

    enum { kMuLaw = 1, kLinear8 = 2, kLinear16 = 3 };
    // The sample size in the buffer, not in the file: mu-law holds one byte a sample but decodes
    // to 16 bits.
    uint16_t bits;
    if (encoding == kMuLaw || encoding == kLinear16)
        bits = 16;
    else if (encoding == kLinear8)
        bits = 8;
    else
        return Refuse("AU encoding " + std::to_string(encoding) + " is not supported");
    if (!FormatSupported(channels, rate, bits)) return false;
    // The size of a file written to a pipe is unknown (all ones): the data run to the end.
    constexpr uint32_t kUnknownSize = 0xFFFFFFFF;
    // The frame size in the file: 4 bytes for 16-bit stereo, 2 for mu-law stereo.
    const uint32_t frameBytes = channels * (encoding == kLinear16 ? 2 : 1);
    if (size == kUnknownSize) {
        size = static_cast<uint32_t>(std::min<int64_t>(Remaining(src), UINT32_MAX - 1));
        size -= size % frameBytes;
    } else if (encoding == kLinear16) {
        // Drops a partial last frame, so the byte-swapping loop below always has whole pairs.
        size -= size % frameBytes;
    }
    // Bounded by what the file holds, so the buffer size (twice the data for mu-law) cannot wrap.
    if (static_cast<int64_t>(size) > Remaining(src)) return Refuse("AU data size runs past the end of the file");
    // Doubled in 64 bits: 3,000,000,000 bytes of mu-law would wrap in 32. The clamp below then
    // turns the result into a value for MakeBuffer to judge.
    const uint64_t bytes = encoding == kMuLaw ? uint64_t{size} * 2 : size;

    const plat::WaveFormat format = PcmFormat(static_cast<uint16_t>(channels), rate, bits);
    if (!MakeBuffer(make, static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX)), format, buffer)) return false;
    uint8_t* p;
    uint32_t locked;
    if (!LockWhole(*buffer, &p, &locked)) return Refuse("the sound buffer could not be locked");
    // Allocated only once MakeBuffer has accepted the size, so a huge size field is refused before
    // it can cost this memory.
    std::vector<uint8_t> data(size);
    const size_t got = src.Read(data.data(), size);
    if (encoding == kMuLaw) {
        for (size_t i = 0; i < size; ++i) {
            const uint16_t s = static_cast<uint16_t>(MuLawToSample(data[i]));
            p[i * 2] = static_cast<uint8_t>(s);
            p[i * 2 + 1] = static_cast<uint8_t>(s >> 8);
        }
    } else if (encoding == kLinear16) {
        // Big-endian in the file, little-endian in the buffer.
        for (size_t i = 0; i + 1 < size; i += 2) {
            p[i] = data[i + 1];
            p[i + 1] = data[i];
        }
    } else {
        // AU's 8-bit samples are signed and the buffer's are unsigned. Flipping the top bit moves
        // the centre: 0 becomes 0x80, -128 becomes 0 and 127 becomes 0xFF.
        for (size_t i = 0; i < size; ++i) p[i] = data[i] ^ 0x80;
    }
    if (plat::AudioFailed(buffer->Unlock(p, locked, nullptr, 0))) return Refuse("the sound buffer could not be unlocked");
    return got == size || Refuse("sample data cut short");
}

namespace {

size_t OggRead(void* ptr, size_t size, size_t nmemb, void* source)
{
    // The callback counts items as fread does, so a partial last item is left out of the result.
    // The test keeps size * nmemb from overflowing and the division from dividing by zero.
    if (size == 0 || nmemb > SIZE_MAX / size) return 0;
    return static_cast<SoundSource*>(source)->Read(ptr, size * nmemb) / size;
}

int OggSeek(void* source, ogg_int64_t offset, int whence)
{
    return source && static_cast<SoundSource*>(source)->Seek(offset, whence) ? 0 : -1;
}

int OggClose(void*) { return 0; }  // the source belongs to the caller

long OggTell(void* source) { return static_cast<long>(static_cast<SoundSource*>(source)->Tell()); }

}  // namespace

bool ReadOggSound(SoundSource& src, const SoundBufferMaker& make, std::unique_ptr<plat::SoundBuffer>& buffer)
{
    OggVorbis_File vf;
    const ov_callbacks callbacks = {OggRead, OggSeek, OggClose, OggTell};
    if (ov_open_callbacks(&src, &vf, nullptr, 0, callbacks) != 0) return Refuse("not an Ogg Vorbis stream");

    // A missing info gives 0 channels and so a blockAlign of 0. The test below checks the channels
    // first, which keeps its division from being reached with that value.
    const vorbis_info* info = ov_info(&vf, -1);
    const int channels = info ? info->channels : 0;
    const uint32_t rate = info && info->rate > 0 ? static_cast<uint32_t>(info->rate) : 0;
    const plat::WaveFormat format = PcmFormat(static_cast<uint16_t>(channels), rate, 16);
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    // The length comes from the last page's granule: a buffer past the device's limit is refused.
    if (channels <= 0 || channels > 2 || total <= 0 ||
        total > static_cast<ogg_int64_t>(plat::kBufferBytesMax / format.blockAlign)) {
        ov_clear(&vf);
        if (channels <= 0 || channels > 2) return Refuse(std::to_string(channels) + " channels are not supported");
        return Refuse(total <= 0 ? std::string("no samples") : std::to_string(total) + " samples are too many");
    }
    // This cannot overflow: the total was held to the buffer limit divided by the same blockAlign.
    const uint32_t bytes = static_cast<uint32_t>(total) * format.blockAlign;
    if (!MakeBuffer(make, bytes, format, buffer)) {
        ov_clear(&vf);
        return false;
    }
    uint8_t* p;
    uint32_t left;
    if (!LockWhole(*buffer, &p, &left)) {
        ov_clear(&vf);
        return Refuse("the sound buffer could not be locked");
    }
    // Decoding advances p, while Unlock needs the address and length that Lock returned.
    uint8_t* const start = p;
    const uint32_t locked = left;
    while (left > 0) {
        int bitstream = 0;
        // One call decodes only part of the stream, hence the loop. The length parameter is an
        // int, so larger remainders are clamped.
        const long got = ov_read(&vf, reinterpret_cast<char*>(p), static_cast<int>(std::min<uint32_t>(left, INT_MAX)), &bitstream);
        // Both the end of the stream (0) and a decoding error (negative) stop here; the bytes
        // still left then turn the result into a refusal.
        if (got <= 0) break;
        p += got;
        left -= static_cast<uint32_t>(got);
    }
    buffer->Unlock(start, locked, nullptr, 0);
    ov_clear(&vf);
    return left == 0 || Refuse("the stream ends before its stated length");
}

}  // namespace Vrim
