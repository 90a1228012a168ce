#include "sound/SoundReaders.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include <tremor/ivorbisfile.h>

#include "files/PakInterface.h"

namespace Vrim {

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | static_cast<uint32_t>(Le16(p + 2)) << 16; }
uint32_t Be32(const uint8_t* p)
{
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

int64_t Remaining(SoundSource& src) { return std::max<int64_t>(0, src.Size() - src.Tell()); }

}  // namespace

size_t MemorySoundSource::Read(void* destination, size_t bytes)
{
    if (mPos >= static_cast<int64_t>(mSize)) return 0;
    const size_t n = std::min(bytes, mSize - static_cast<size_t>(mPos));
    if (n) std::memcpy(destination, mData + mPos, n);
    mPos += static_cast<int64_t>(n);
    return n;
}

bool MemorySoundSource::Seek(int64_t offset, int origin)
{
    int64_t base = origin == 0 ? 0 : origin == 1 ? mPos : origin == 2 ? static_cast<int64_t>(mSize) : -1;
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
    desc.format = &format;
    return desc;
}

SoundBufferMaker MakerFor(plat::AudioDevice* device)
{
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
    time = 0;
    const std::string path = ResolveDiskName(name);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    constexpr int64_t kEpochDifference = 11644473600;  // seconds from 1601 to 1970
    time = static_cast<uint64_t>((st.st_mtim.tv_sec + kEpochDifference) * 10000000 + st.st_mtim.tv_nsec / 100);
    return true;
}

bool ReadWavSound(SoundSource& src, const SoundBufferMaker& make, std::unique_ptr<plat::SoundBuffer>& buffer)
{
    uint8_t head[12];
    if (!ReadExact(src, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;

    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    uint8_t key = 0;
    const int64_t fileSize = src.Size();
    for (;;) {
        uint8_t chunk[8];
        if (!ReadExact(src, chunk, 8)) return false;  // the end of the file before "data"
        const uint32_t size = Le32(chunk + 4);
        const int64_t pos = src.Tell();

        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t f[16];
            if (!ReadExact(src, f, 16) || Le16(f) != 1) return false;
            channels = Le16(f + 2);
            rate = Le32(f + 4);
            bits = Le16(f + 14);
        } else if (std::memcmp(chunk, "dep ", 4) == 0) {
            uint8_t len[2];
            if (!ReadExact(src, len, 2)) return false;
            const size_t n = std::min<size_t>(Le16(len), 255);
            char name[256];
            uint8_t stored[8];
            if (!ReadExact(src, name, n) || !ReadExact(src, stored, 8)) return false;
            uint64_t actual = 0;
            GetFileWriteTime(std::string(name, n), actual);
            if (actual != (Le32(stored) | static_cast<uint64_t>(Le32(stored + 4)) << 32)) return false;
        } else if (std::memcmp(chunk, "xor ", 4) == 0) {
            if (!ReadExact(src, &key, 1)) return false;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A size beyond the file can never be read in full; refuse it before allocating.
            if (static_cast<int64_t>(size) > fileSize - pos) return false;
            const plat::WaveFormat format = PcmFormat(channels, rate, bits);
            if (plat::AudioFailed(make(SoundBufferDesc(size, format), buffer))) {
                buffer.reset();
                return false;
            }
            uint8_t* p;
            uint32_t locked;
            if (!LockWhole(*buffer, &p, &locked)) return false;
            const size_t got = src.Read(p, size);
            for (size_t i = 0; i < size; ++i) p[i] ^= key;
            if (plat::AudioFailed(buffer->Unlock(p, locked, nullptr, 0))) return false;
            return got == size;
        }
        // Chunks of odd size carry a pad byte. In 64 bits the next position never falls behind.
        const int64_t next = pos + static_cast<int64_t>(size) + (size & 1);
        if (next > fileSize || !src.Seek(next, 0)) return false;
    }
}

int16_t MuLawToSample(uint8_t b)
{
    const int sign = b >= 0x80 ? 1 : -1;
    const int c = b | 0x80;
    int m;
    if (c > 0xEF)
        m = (0xFF - c) * 2;
    else if (c > 0xDF)
        m = (0xF7 - c) * 4;
    else if (c > 0xCF)
        m = (0xEB - c) * 8;
    else if (c > 0xBF)
        m = (0xDD - c) * 16;
    else if (c > 0xAF)
        m = (0xCE - c) * 32;
    else if (c > 0x9F)
        m = 0x2FA0 - c * 64;
    else if (c > 0x8F)
        m = 0x5760 - c * 128;
    else
        m = 0x9EE0 - c * 256;  // 0x81 to 0x8F, and 0x80 continuing the row
    return static_cast<int16_t>(sign * m * 4);
}

bool ReadAuSound(SoundSource& src, const SoundBufferMaker& make, std::unique_ptr<plat::SoundBuffer>& buffer)
{
    uint8_t head[24];
    if (!ReadExact(src, head, 4) || std::memcmp(head, ".snd", 4) != 0) return false;
    if (!ReadExact(src, head + 4, 20)) return false;
    const uint32_t offset = Be32(head + 4);
    const uint32_t size = Be32(head + 8);
    const uint32_t encoding = Be32(head + 12);
    const uint32_t rate = Be32(head + 16);
    const uint32_t channels = Be32(head + 20);
    if (!src.Seek(offset, 0)) return false;

    uint16_t bits;
    if (encoding == 1)
        bits = 16;
    else if (encoding == 2)
        bits = 8;
    else
        return false;
    // Bounded by what the file holds, so the buffer size (twice the data for mu-law) cannot wrap.
    if (static_cast<int64_t>(size) > Remaining(src)) return false;
    const uint64_t bytes = static_cast<uint64_t>(bits) * size / 8;
    if (bytes > plat::kBufferBytesMax) return false;

    const plat::WaveFormat format = PcmFormat(static_cast<uint16_t>(channels), rate, bits);
    if (plat::AudioFailed(make(SoundBufferDesc(static_cast<uint32_t>(bytes), format), buffer))) {
        buffer.reset();
        return false;
    }
    uint8_t* p;
    uint32_t locked;
    if (!LockWhole(*buffer, &p, &locked)) return false;
    std::vector<uint8_t> data(size);
    const size_t got = src.Read(data.data(), size);
    if (encoding == 1) {
        for (size_t i = 0; i < size; ++i) {
            const uint16_t s = static_cast<uint16_t>(MuLawToSample(data[i]));
            p[i * 2] = static_cast<uint8_t>(s);
            p[i * 2 + 1] = static_cast<uint8_t>(s >> 8);
        }
    } else {
        for (size_t i = 0; i < size; ++i) p[i] = data[i] ^ 0x80;
    }
    if (plat::AudioFailed(buffer->Unlock(p, locked, nullptr, 0))) return false;
    return got == size;
}

namespace {

size_t OggRead(void* ptr, size_t size, size_t nmemb, void* source)
{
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
    if (ov_open_callbacks(&src, &vf, nullptr, 0, callbacks) != 0) return false;

    const vorbis_info* info = ov_info(&vf, -1);
    const int channels = info ? info->channels : 0;
    const uint32_t rate = info && info->rate > 0 ? static_cast<uint32_t>(info->rate) : 0;
    const plat::WaveFormat format = PcmFormat(static_cast<uint16_t>(channels), rate, 16);
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    // The length comes from the last page's granule: a buffer past the device's limit is refused.
    if (channels <= 0 || channels > 2 || total <= 0 ||
        total > static_cast<ogg_int64_t>(plat::kBufferBytesMax / format.blockAlign)) {
        ov_clear(&vf);
        return false;
    }
    const uint32_t bytes = static_cast<uint32_t>(total) * format.blockAlign;
    if (plat::AudioFailed(make(SoundBufferDesc(bytes, format), buffer))) {
        buffer.reset();
        ov_clear(&vf);
        return false;
    }
    uint8_t* p;
    uint32_t left;
    if (!LockWhole(*buffer, &p, &left)) {
        ov_clear(&vf);
        return false;
    }
    uint8_t* const start = p;
    const uint32_t locked = left;
    while (left > 0) {
        int bitstream = 0;
        const long got = ov_read(&vf, reinterpret_cast<char*>(p), static_cast<int>(std::min<uint32_t>(left, INT_MAX)), &bitstream);
        if (got <= 0) break;
        p += got;
        left -= static_cast<uint32_t>(got);
    }
    buffer->Unlock(start, locked, nullptr, 0);
    ov_clear(&vf);
    return left == 0;
}

}  // namespace Vrim
