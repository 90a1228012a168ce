/*
 * Feeds the WAV, AU and Ogg readers files built in memory or read from fixtures, and checks the
 * verdict, the format and the sample bytes that come out. Decode runs one reader and copies what
 * it left in the buffer, so the table tests can loop over rows of input and expected result. The
 * later tests go through DSoundManager instead, with files in a temporary folder or a mounted pak,
 * to check which format is tried first, what a failure leaves in its slot and how Windows-style
 * names are matched. The pak tests swap the shared pak interface in SetUp and put the old one back
 * in TearDown.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sound/DSoundManager.h"
#include "sound/SoundFiles.h"
#include "sound/SoundReaders.h"
#include "support/Files.h"

using namespace soundtest;

namespace {

// ok and hasBuffer are kept apart because a reader can fail after it made the buffer; format and
// data are filled whenever a buffer exists, even when ok is false.
struct Decoded {
    bool ok = false;
    bool hasBuffer = false;
    plat::WaveFormat format;
    Bytes data;
};

using Reader = bool (*)(Vrim::SoundSource&, const Vrim::SoundBufferMaker&, std::unique_ptr<plat::SoundBuffer>&);

// Runs reader over file in memory. The result holds copies, so it outlives the source and the
// buffer, which both end with this call.
Decoded Decode(Reader reader, const Bytes& file)
{
    Vrim::MemorySoundSource src(file.data(), file.size());
    std::unique_ptr<plat::SoundBuffer> buffer;
    Decoded d;
    d.ok = reader(src, Vrim::MakerFor(nullptr), buffer);
    d.hasBuffer = buffer != nullptr;
    if (buffer) {
        buffer->GetFormat(&d.format);
        void* p = nullptr;
        uint32_t n = 0;
        // The lock starts at 0 and spans the whole buffer, so it cannot wrap round the end and the
        // second pointer and length are passed as null.
        const bool locked = !plat::AudioFailed(buffer->Lock(0, buffer->Bytes(), &p, &n, nullptr, nullptr));
        EXPECT_TRUE(locked);
        if (locked)
            d.data.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
        buffer->Unlock(p, n, nullptr, 0);
    }
    return d;
}

// A file that cannot be read comes back empty rather than as an error, so a test that needs the
// fixture must check for that first.
Bytes Fixture(const char* name) { return ReadFileBytes(std::string(KELVARRA_FIXTURES) + "/sound/" + name); }

// Four 16-bit samples, 8 bytes, with the lowest value a sample can have among them.
const Bytes kSamples = Pcm16({100, -100, 2000, -32768});

TEST(WavReader, Cases)
{
    // Three bytes, since RIFF chunks of odd size are followed by a pad byte that the size does not
    // count. With the pad left out, the reader looks for the next chunk one byte too late and
    // finds no data.
    Bytes odd = {1, 2, 3};
    // Each data byte is XORed with this one: 0x00 becomes 0x5A, 0xFF becomes 0xA5, 0x5A becomes
    // 0x00 and 0x01 becomes 0x5B. A key of 0 leaves the bytes as they are.
    Bytes xorKey = {0x5A};
    Bytes xorZero = {0};
    Chunk big{"junk", {}};
    // Two bytes more than the plain fmt chunk; the reader must step over them by the chunk's size
    // to reach the data chunk.
    Bytes fmt18 = FmtChunk(2, 44100, 8).content;
    fmt18.push_back(0);
    fmt18.push_back(0);
    // Rows without a fmt chunk ahead of the data expect the reader's defaults: one channel, 22050
    // Hz, 16 bits. A fmt chunk that follows the data comes too late to change them.
    struct Case {
        const char* what;
        Bytes file;
        bool ok;
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
        Bytes data;
    } cases[] = {
        {"plain", Wav({FmtChunk(1, 11025, 16), {"data", kSamples}}), true, 1, 11025, 16, kSamples},
        {"data before fmt takes the defaults", Wav({{"data", kSamples}, FmtChunk(2, 8000, 8)}), true, 1, 22050, 16, kSamples},
        {"format tag 3", Wav({FmtChunk(1, 11025, 16, 3), {"data", kSamples}}), false, 0, 0, 0, {}},
        {"no data chunk", Wav({FmtChunk(1, 11025, 16), {"LIST", {1, 2, 3, 4}}}), false, 0, 0, 0, {}},
        {"longer fmt, 8-bit stereo", Wav({{"fmt ", fmt18}, {"data", {1, 2, 3, 4}}}), true, 2, 44100, 8, {1, 2, 3, 4}},
        {"xor key", Wav({{"xor ", xorKey}, {"data", {0x00, 0xFF, 0x5A, 0x01}}}), true, 1, 22050, 16, {0x5A, 0xA5, 0x00, 0x5B}},
        {"xor key 0", Wav({{"xor ", xorZero}, {"data", {9, 8, 7, 6}}}), true, 1, 22050, 16, {9, 8, 7, 6}},
        {"odd chunk with its pad byte", Wav({{"junk", odd}, {"data", kSamples}}), true, 1, 22050, 16, kSamples},
        {"odd chunk without a pad byte", Wav({{"junk", odd, false}, {"data", kSamples}}), false, 0, 0, 0, {}},
        {"empty data", Wav({{"data", {}}}), false, 0, 0, 0, {}},
        {"three channels", Wav({FmtChunk(3, 11025, 16), {"data", Pcm16({1, 2, 3})}}), false, 0, 0, 0, {}},
        {"absurd channels and bits", Wav({FmtChunk(65000, 11025, 65535), {"data", Pcm16({1, 2, 3})}}), false, 0, 0, 0, {}},
        {"not RIFF", [] { Bytes b = Wav({{"data", kSamples}}); b[0] = 'X'; return b; }(), false, 0, 0, 0, {}},
        {"not WAVE", [] { Bytes b = Wav({{"data", kSamples}}); b[11] = 'X'; return b; }(), false, 0, 0, 0, {}},
        {"header only", Wav({}), false, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d = Decode(Vrim::ReadWavSound, c.file);
        EXPECT_EQ(d.ok, c.ok);
        // The format and data in a failing row are fillers, so they are not compared.
        if (!c.ok) continue;
        EXPECT_EQ(d.format.channels, c.channels);
        EXPECT_EQ(d.format.samplesPerSec, c.rate);
        EXPECT_EQ(d.format.bitsPerSample, c.bits);
        // Bytes in one frame: 8-bit stereo gives 2 * 8 / 8 = 2, and 16-bit mono gives 2 as well.
        EXPECT_EQ(d.format.blockAlign, c.channels * c.bits / 8);
        EXPECT_EQ(d.data, c.data);
    }
}

// Sizes from the header: a chunk size that wraps the position used to send the reader back to the
// same chunk forever, and a data size beyond the file made it allocate that size. Such a data
// size is what a program writing to a pipe leaves: the samples that are there are read, in whole
// frames, into a buffer of their size.
TEST(WavReader, HeaderSizesAreBoundedByTheFile)
{
    // The first chunk's size field is at bytes 16 to 19: 12 bytes of RIFF header, then the 4 of
    // the chunk's id.
    Bytes wrap = Wav({{"junk", {0, 0, 0, 0}}, {"data", kSamples}});
    wrap[16] = 0xF8;  // junk size 0xFFFFFFF8: pos + size wraps to pos - 8 in 32 bits
    wrap[17] = wrap[18] = wrap[19] = 0xFF;
    EXPECT_FALSE(Decode(Vrim::ReadWavSound, wrap).ok);

    // The data chunk will hold 9 bytes, so 10 is one too many, and the others are the largest
    // signed and unsigned 32-bit values.
    for (uint32_t size : {10u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        Bytes b = Wav({{"data", kSamples}});
        // RIFF sizes are little-endian, so the low byte goes first.
        for (int k = 0; k < 4; ++k) b[16 + k] = static_cast<uint8_t>(size >> (8 * k));
        b.push_back(0x77);  // half a frame at the end is left out
        Decoded d = Decode(Vrim::ReadWavSound, b);
        EXPECT_TRUE(d.ok) << size;
        EXPECT_EQ(d.data, kSamples) << size;
    }
}

TEST(WavReader, DependencyChunk)
{
    TempFolder dir;
    const std::string source = dir.Write("source.txt", {1, 2, 3});
    // Access time, then modification time. The second is 5000 ns past the whole second, so a stamp
    // that drops fractions would not match.
    struct timespec times[2] = {{1700000000, 0}, {1700000000, 5000}};
    ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    // The file time counts units of 100 ns from 1601, and 11644473600 is the number of seconds
    // from there to 1970. The 5000 ns add 5000 / 100 = 50 units.
    const uint64_t stamp = (1700000000ull + 11644473600ull) * 10000000ull + 50;
    uint64_t t = 0;
    EXPECT_TRUE(Vrim::GetFileWriteTime(source, t));
    EXPECT_EQ(t, stamp);
    EXPECT_FALSE(Vrim::GetFileWriteTime(dir.Path("none"), t));
    // t held the stamp from the call before, so this shows that a failed lookup sets it to 0.
    EXPECT_EQ(t, 0u);

    // Lays out a "dep " chunk: a 16-bit name length, the name without a terminator, then the time
    // as its low and high 32 bits.
    auto dep = [](const std::string& name, uint64_t time) {
        Chunk c{"dep ", {}};
        Put16(c.content, static_cast<uint16_t>(name.size()));
        c.content.insert(c.content.end(), name.begin(), name.end());
        Put32(c.content, static_cast<uint32_t>(time));
        Put32(c.content, static_cast<uint32_t>(time >> 32));
        return c;
    };
    // The reader accepts the sound when the named file's time equals the stored one. Both halves
    // count: stamp is even, so adding 1 changes the low half without a carry, and adding 1 << 32
    // changes the high half alone. A missing file has time 0, and so matches a stored 0.
    struct Case {
        const char* what;
        Chunk chunk;
        bool ok;
    } cases[] = {
        {"same time", dep(source, stamp), true},
        {"low half differs", dep(source, stamp + 1), false},
        {"high half differs", dep(source, stamp + (1ull << 32)), false},
        {"missing file, time 0", dep(dir.Path("none"), 0), true},
        {"missing file, a time", dep(dir.Path("none"), stamp), false},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(Vrim::ReadWavSound, Wav({c.chunk, {"data", kSamples}})).ok, c.ok) << c.what;
}

TEST(AuReader, MuLawTable)
{
    // Worked from the G.711 rule: 0xF0 inverted is 0x0F, exponent 0 and mantissa 15, so ((15 * 8 +
    // 132) << 0) - 132 = 120. 0x80 inverted is 0x7F, exponent 7, so (252 << 7) - 132 = 32124. 0xFF
    // and 0x7F are the two codes for zero.
    struct Case {
        uint8_t code;
        int16_t sample;
    } cases[] = {{0xFF, 0}, {0x7F, 0}, {0xF0, 120}, {0x81, 31100}, {0x01, -31100}, {0x80, 32124}, {0x00, -32124},
                 {0xEF, 132}, {0xDF, 396}, {0x9F, 8316}};
    for (const Case& c : cases) EXPECT_EQ(Vrim::MuLawToSample(c.code), c.sample) << int(c.code);
    // Louder as the code falls, the same magnitude for b and b + 0x80.
    for (int c = 0x80; c < 0xFF; ++c) {
        // The loop stops before 0xFF because c + 1 would there wrap to code 0x00, the loudest
        // negative one.
        EXPECT_GT(Vrim::MuLawToSample(static_cast<uint8_t>(c)), Vrim::MuLawToSample(static_cast<uint8_t>(c + 1))) << c;
        EXPECT_EQ(Vrim::MuLawToSample(static_cast<uint8_t>(c)), -Vrim::MuLawToSample(static_cast<uint8_t>(c - 0x80)));
    }
}

TEST(AuReader, Cases)
{
    // Six codes, so a row that states a size of 7 promises more than the file holds. That is
    // refused here, while the WAV reader takes what is there.
    const Bytes codes = {0xFF, 0xF0, 0x81, 0x01, 0x00, 0x7F};
    Bytes mulaw;
    // The expected bytes come from MuLawToSample itself, whose values MuLawTable checks on their
    // own. Each code becomes two bytes, 12 in all.
    for (uint8_t c : codes) Put16(mulaw, static_cast<uint16_t>(Vrim::MuLawToSample(c)));
    // In the whole-frames row, 7 bytes at 4 bytes a frame leave one frame, and swapping each byte
    // pair turns 1, 2, 3, 4 into 2, 1, 4, 3. The 8-bit linear row goes from signed to unsigned, so
    // 0x00 becomes 0x80.
    struct Case {
        const char* what;
        Bytes file;
        bool ok;
        uint16_t channels, bits;
        Bytes data;
    } cases[] = {
        {"mu-law doubles the size", Au(24, 6, 1, 8000, 1, codes), true, 1, 16, mulaw},
        {"data after a note", Au(32, 6, 1, 8000, 2, codes), true, 2, 16, mulaw},
        {"linear flips the top bit", Au(24, 4, 2, 11025, 1, {0x00, 0x7F, 0x80, 0xFF}), true, 1, 8, {0x80, 0xFF, 0x00, 0x7F}},
        {"16-bit linear is big-endian", Au(24, 4, 3, 8000, 1, {1, 2, 3, 4}), true, 1, 16, {2, 1, 4, 3}},
        {"16-bit linear in whole frames", Au(24, 7, 3, 8000, 2, {1, 2, 3, 4, 5, 6, 7}), true, 2, 16, {2, 1, 4, 3}},
        {"encoding 4", Au(24, 6, 4, 8000, 1, {1, 2, 3, 4, 5, 6}), false, 0, 0, {}},
        {"short data", Au(24, 7, 1, 8000, 1, codes), false, 0, 0, {}},
        {"offset past the end", Au(4000, 6, 1, 8000, 1, codes), false, 0, 0, {}},
        {"no channels", Au(24, 6, 1, 8000, 0, codes), false, 0, 0, {}},
        {"not .snd", [&] { Bytes b = Au(24, 6, 1, 8000, 1, codes); b[0] = 'x'; return b; }(), false, 0, 0, {}},
        {"header cut short", Bytes{'.', 's', 'n', 'd', 0, 0, 0, 24}, false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d = Decode(Vrim::ReadAuSound, c.file);
        EXPECT_EQ(d.ok, c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(d.format.channels, c.channels);
        EXPECT_EQ(d.format.bitsPerSample, c.bits);
        EXPECT_EQ(d.data, c.data);
    }
}

// The buffer size was bits x size / 8 in 32 bits: a large size wrapped to a small buffer that the
// expansion then overran.
TEST(AuReader, SizeCannotOverflowTheBuffer)
{
    // Each size is far beyond the 8 bytes present. At 16 bits a sample, 16 * 0x20000000 is 2^33,
    // whose low 32 bits are 0.
    for (uint32_t size : {0x20000000u, 0x80000000u, 0xFFFFFFFEu}) {
        Decoded d = Decode(Vrim::ReadAuSound, Au(24, size, 1, 8000, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_FALSE(d.ok) << size;
        // The size has to be refused before a buffer is made, not once the samples run out.
        EXPECT_FALSE(d.hasBuffer) << size;
    }
}

// The checksum of an Ogg page: polynomial 0x04C11DB7, high bit first, starting from 0 and with no
// final inversion. The usual zlib CRC-32 reflects its bits and inverts, so it would give other
// values.
uint32_t OggCrc(const uint8_t* p, size_t n)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint32_t>(p[i]) << 24;
        for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Rewrites the granule position of the last page, as if the stream were longer than its packets.
Bytes WithLastGranule(Bytes ogg, uint64_t granule)
{
    size_t at = 0;
    for (size_t i = 0; i + 4 <= ogg.size(); ++i)
        if (std::memcmp(&ogg[i], "OggS", 4) == 0) at = i;
    // The granule position is 8 little-endian bytes at offset 6 of the page header.
    for (int k = 0; k < 8; ++k) ogg[at + 6 + k] = static_cast<uint8_t>(granule >> (8 * k));
    // Byte 26 counts the segments and their lengths follow from byte 27. The page is thus 27
    // header bytes, the table, and the sum of the table's entries.
    const size_t segments = ogg[at + 26];
    size_t len = 27 + segments;
    for (size_t s = 0; s < segments; ++s) len += ogg[at + 27 + s];
    // The checksum is taken over the whole page with its own field at 22 set to zero. Without a
    // fresh one a decoder would drop the page as corrupt, and the new granule would go untested.
    std::memset(&ogg[at + 22], 0, 4);
    const uint32_t crc = OggCrc(&ogg[at], len);
    for (int k = 0; k < 4; ++k) ogg[at + 22 + k] = static_cast<uint8_t>(crc >> (8 * k));
    return ogg;
}

TEST(OggReader, Cases)
{
    const Bytes mono = Fixture("tone_mono.ogg");
    const Bytes stereo = Fixture("tone_stereo.ogg");
    ASSERT_FALSE(mono.empty());
    ASSERT_FALSE(stereo.empty());

    Decoded d = Decode(Vrim::ReadOggSound, mono);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.format.channels, 1);
    EXPECT_EQ(d.format.samplesPerSec, 22050u);
    EXPECT_EQ(d.format.bitsPerSample, 16);
    // 2205 frames of one 16-bit sample, a tenth of a second at 22050 Hz.
    EXPECT_EQ(d.data.size(), 2205u * 2);
    // Samples are joined from little-endian byte pairs and widened to int before abs, so that
    // -32768 has a positive counterpart.
    int peak = 0;
    for (size_t i = 0; i + 1 < d.data.size(); i += 2)
        peak = std::max(peak, std::abs(int(int16_t(d.data[i] | d.data[i + 1] << 8))));
    EXPECT_GT(peak, 12000);  // a tone at half scale
    EXPECT_LT(peak, 20000);

    d = Decode(Vrim::ReadOggSound, stereo);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.format.channels, 2);
    EXPECT_EQ(d.format.samplesPerSec, 44100u);
    EXPECT_EQ(d.format.blockAlign, 4);
    EXPECT_EQ(d.data.size(), 4410u * 4);

    // The buffer is sized from the last granule, 3205 frames, but the packets hold 2205. The
    // reader fails when they run out, with the buffer already made.
    d = Decode(Vrim::ReadOggSound, WithLastGranule(mono, 2205 + 1000));
    EXPECT_FALSE(d.ok);  // the stream ends before its stated length
    EXPECT_TRUE(d.hasBuffer);
    EXPECT_EQ(d.data.size(), 3205u * 2);

    d = Decode(Vrim::ReadOggSound, WithLastGranule(mono, 1ull << 40));
    EXPECT_FALSE(d.ok);  // beyond any buffer the device makes
    EXPECT_FALSE(d.hasBuffer);

    EXPECT_FALSE(Decode(Vrim::ReadOggSound, Wav({{"data", kSamples}})).ok);
    // Nothing, a part of the headers, half the stream, and all but the last byte. The verdict is
    // not checked, as the point is that the call returns.
    for (size_t cut : {size_t{0}, size_t{100}, mono.size() / 2, mono.size() - 1}) {
        Bytes part(mono.begin(), mono.begin() + static_cast<std::ptrdiff_t>(cut));
        Decode(Vrim::ReadOggSound, part);  // whatever it answers, it answers
    }
}

// Gives each test an empty folder and a manager on the silent backend. The pointer made from 1 is
// merely non-null and is not the address of an object.
class LoadOrderTest : public ::testing::Test {
protected:
    TempFolder mDir;
    Vrim::DSoundManager mManager{reinterpret_cast<void*>(1), false, plat::AudioBackend::Silent};
};

TEST_F(LoadOrderTest, TriesWavThenOggThenAu)
{
    const Bytes good = Wav({{"data", kSamples}});
    const Bytes bad = Wav({FmtChunk(1, 11025, 16, 3), {"data", kSamples}});
    mDir.Write("a.wav", bad);
    mDir.Write("a.ogg", Fixture("tone_mono.ogg"));
    mDir.Write("b.au", Au(24, 4, 2, 8000, 1, {1, 2, 3, 4}));
    mDir.Write("b.wav", {'R', 'I', 'F', 'F'});
    mDir.Write("c.wav", good);
    mDir.Write("c.ogg", {1, 2, 3});
    // "a" has a WAV with an unsupported format tag, so its Ogg is used; "b" has a truncated WAV
    // and no Ogg, so its AU is used; "c" has a good WAV, so its broken Ogg does not matter.
    struct Case {
        const char* name;
        bool ok;
        uint32_t bytes;
    } cases[] = {{"a", true, 2205 * 2}, {"b", true, 4}, {"c", true, 8}, {"none", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mManager.LoadSoundAt(0, mDir.Path(c.name)), c.ok);
        // Each row loads into slot 0 again. The last one fails and the count drops from 1 to 0, so
        // a failed load also empties what the slot held before.
        EXPECT_EQ(mManager.CountLoadedSounds(), c.ok ? 1 : 0);
        Vrim::SoundInstance* inst = mManager.CreateInstance(0);
        EXPECT_EQ(inst != nullptr, c.ok);
        // Frees the instance of this row's sound before the next row loads over the slot.
        mManager.DeleteAllInstances();
    }
}

TEST_F(LoadOrderTest, AFailureAfterTheBufferKeepsIt)
{
    mDir.Write("s.wav", Wav({{"data", kSamples}}));
    // The lock comes after the buffer is created, so the read fails while slot 9 already has a
    // buffer and counts as loaded.
    mManager.GetDevice()->InjectFault(plat::AudioDevice::Fault::Lock, plat::kAudioErrInvalidCall);
    EXPECT_FALSE(mManager.ReadWavFile(9, mDir.Path("s.wav")));
    EXPECT_EQ(mManager.CountLoadedSounds(), 1);
    // Here the buffer itself cannot be made, so slot 10 adds nothing to the count, yet it still
    // keeps the name it was asked to load.
    mManager.GetDevice()->InjectFault(plat::AudioDevice::Fault::CreateBuffer, plat::kAudioErrOutOfMemory);
    EXPECT_FALSE(mManager.LoadSoundAt(10, mDir.Path("s")));
    EXPECT_EQ(mManager.CountLoadedSounds(), 1);
    EXPECT_EQ(mManager.GetSoundName(10), mDir.Path("s"));
}

}  // namespace

#include "files/PakInterface.h"
#include "files/PakWriter.h"

namespace {

class DataFileTest : public ::testing::Test {
protected:
    // The previous interface is kept because it is shared beyond this fixture. TearDown runs
    // before mPak is destroyed, so the shared pointer does not outlive its target.
    void SetUp() override { mPrevious = SetSharedPakInterface(&mPak); }
    void TearDown() override { SetSharedPakInterface(mPrevious); }

    PakInterface mPak;
    PakInterfaceBase* mPrevious = nullptr;
    TempFolder mDir;
    Vrim::DSoundManager mManager{reinterpret_cast<void*>(1), false, plat::AudioBackend::Silent};
};

TEST_F(DataFileTest, SoundsComeFromPaksAndWindowsNames)
{
    std::string error;
    const std::string pak = mDir.Path("sounds.pak");
    // The pak's entries use backslashes and lower case, while slot 1 is asked for as "Sounds\HUM",
    // so the lookup must ignore case. As on disk, the extension is left for the loader to try.
    ASSERT_TRUE(WritePakFile(pak, {{"sounds\\zap.ogg", Fixture("tone_mono.ogg"), 0},
                                   {"sounds\\hum.au", Au(24, 4, 2, 8000, 1, {1, 2, 3, 4}), 0}},
                             error))
        << error;
    ASSERT_TRUE(mPak.MountPakFile(pak));
    EXPECT_TRUE(mManager.LoadSoundAt(0, "sounds\\zap"));
    EXPECT_TRUE(mManager.LoadSoundAt(1, "Sounds\\HUM"));
    EXPECT_FALSE(mManager.LoadSoundAt(2, "sounds\\none"));

    // On disk, a Windows-style name finds the file whatever its case, in the "dep " chunk too.
    const std::string source = mDir.Write("Source.TXT", {1});
    uint64_t stamp = 0;
    ASSERT_TRUE(Vrim::GetFileWriteTime(source, stamp));
    // Differs from the file on disk both in its separators and in the case of "Source.TXT".
    std::string windowsName = mDir.Path("source.txt");
    std::replace(windowsName.begin(), windowsName.end(), '/', '\\');
    uint64_t seen = 0;
    EXPECT_TRUE(Vrim::GetFileWriteTime(windowsName, seen));
    EXPECT_EQ(seen, stamp);

    // The stored name is the Windows-style one, so the sound loads just when the dependency check
    // resolves names the same way.
    Chunk dep{"dep ", {}};
    Put16(dep.content, static_cast<uint16_t>(windowsName.size()));
    dep.content.insert(dep.content.end(), windowsName.begin(), windowsName.end());
    Put32(dep.content, static_cast<uint32_t>(stamp));
    Put32(dep.content, static_cast<uint32_t>(stamp >> 32));
    mDir.Write("Beep.WAV", Wav({dep, {"data", kSamples}}));
    std::string beep = mDir.Path("beep");
    std::replace(beep.begin(), beep.end(), '/', '\\');
    EXPECT_TRUE(mManager.LoadSoundAt(3, beep));
    // Slots 0, 1 and 3; the missing sound left slot 2 empty.
    EXPECT_EQ(mManager.CountLoadedSounds(), 3);
}

}  // namespace
