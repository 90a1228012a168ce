// WAV and AU files as other programs write them (tests/fixtures/sound, made by make_sounds.sh),
// each compared with SoX's decode of the same file (NAME.s16).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sound/DSoundManager.h"
#include "sound/SoundFiles.h"
#include "sound/SoundReaders.h"
#include "support/Files.h"

using namespace soundtest;

namespace {

std::string FixturePath(const std::string& name) { return std::string(KELVARRA_FIXTURES) + "/sound/" + name; }

using Reader = bool (*)(Vrim::SoundSource&, const Vrim::SoundBufferMaker&, std::unique_ptr<plat::SoundBuffer>&);

// What a reader made of one file. When it produces no buffer, data stays empty.
struct Read {
    bool ok = false;
    plat::WaveFormat format;
    Bytes data;
};

// Runs a reader on a file held in memory, with the buffer maker for no device, and copies the
// finished buffer's bytes out.
Read ReadWith(Reader reader, const Bytes& file)
{
    Vrim::MemorySoundSource src(file.data(), file.size());
    std::unique_ptr<plat::SoundBuffer> buffer;
    Read r;
    r.ok = reader(src, Vrim::MakerFor(nullptr), buffer);
    if (buffer) {
        buffer->GetFormat(&r.format);
        void* p = nullptr;
        uint32_t n = 0;
        // The lock starts at 0 and covers the whole buffer, so it cannot wrap round the end and no
        // second region is asked for.
        const bool locked = !plat::AudioFailed(buffer->Lock(0, buffer->Bytes(), &p, &n, nullptr, nullptr));
        EXPECT_TRUE(locked);
        if (locked)
            r.data.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
        buffer->Unlock(p, n, nullptr, 0);
    }
    return r;
}

}  // namespace

TEST(SoundFixtures, DecodesAsSoxDoes)
{
    struct Case {
        const char* file;
        Reader reader;
        uint16_t channels;
        uint32_t rate;
    } cases[] = {
        {"mulaw_all_codes.au", Vrim::ReadAuSound, 1, 8000},  // every G.711 code
        {"linear16.au", Vrim::ReadAuSound, 2, 8000},         // encoding 3, after SoX's note
        {"mulaw_pipe.au", Vrim::ReadAuSound, 1, 8000},       // size unknown: to the end
        {"extensible16.wav", Vrim::ReadWavSound, 2, 11025},  // WAVE_FORMAT_EXTENSIBLE, PCM
        {"pipe16.wav", Vrim::ReadWavSound, 1, 8000},         // data size beyond the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = FixturePath(c.file);
        // Swaps the extension for that of the reference: linear16.au is compared with
        // linear16.s16.
        const Bytes expected = ReadFileBytes(path.substr(0, path.rfind('.')) + ".s16");
        // An empty reference would equal the empty data of a reader that produced nothing, so the
        // case must stop here.
        ASSERT_FALSE(expected.empty());
        Read r = ReadWith(c.reader, ReadFileBytes(path));
        EXPECT_TRUE(r.ok) << Vrim::SoundRefusal();
        EXPECT_EQ(r.format.channels, c.channels);
        EXPECT_EQ(r.format.samplesPerSec, c.rate);
        // The readers hand out 16-bit samples even where the file stores them as 8-bit mu-law
        // codes.
        EXPECT_EQ(r.format.bitsPerSample, 16);
        EXPECT_EQ(r.data, expected);
    }
}

// A refused sound says which file and why, through the manager, for each file of the name that was
// found; a name with no file says nothing.
TEST(SoundFixtures, RefusalsNameTheFileAndTheReason)
{
    TempFolder dir;
    std::filesystem::copy_file(FixturePath("deep24.wav"), dir.Path("deep.wav"));
    // The name "float" gets both a .wav and a .au file, so its expected message joins two refusals
    // with a semicolon, the WAV first.
    std::filesystem::copy_file(FixturePath("float32.wav"), dir.Path("float.wav"));
    dir.Write("float.au", Au(24, 4, 5, 8000, 1, {1, 2, 3, 4}));
    dir.Write("empty.wav", Wav({FmtChunk(1, 8000, 16), {"data", {}}}));
    // This chunk names the file the sound was made from: a 16-bit length, the path, then two
    // 32-bit values. Since gone.txt is never written, the load must be refused over the missing
    // source.
    Chunk dep{"dep ", {}};
    const std::string source = dir.Path("gone.txt");
    Put16(dep.content, static_cast<uint16_t>(source.size()));
    dep.content.insert(dep.content.end(), source.begin(), source.end());
    Put32(dep.content, 1);
    Put32(dep.content, 0);
    dir.Write("made.wav", Wav({dep, {"data", {1, 2, 3, 4}}}));

    // The window handle is made up but must not be null, as a manager with a null window has no
    // device.
    Vrim::DSoundManager manager(reinterpret_cast<void*>(1), false, plat::AudioBackend::Silent);
    struct Case {
        const char* name;
        std::string failure;
    } cases[] = {
        {"deep", dir.Path("deep.wav") + ": 24-bit samples are not supported"},
        {"float", dir.Path("float.wav") + ": format tag 3 (floating point) is not supported; " + dir.Path("float.au") +
                      ": AU encoding 5 is not supported"},
        {"empty", dir.Path("empty.wav") + ": no samples"},
        {"made", dir.Path("made.wav") + ": the file it was made from, " + source + ", is missing or has changed"},
        {"none", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name has no extension, so the manager looks for the files itself. The last case
        // follows a refused one and expects an empty message, which shows that a load clears the
        // message of the one before.
        EXPECT_FALSE(manager.LoadSoundAt(0, dir.Path(c.name)));
        EXPECT_EQ(manager.GetLoadFailure(), c.failure);
    }
    // No fine.wav exists, so this also checks that an AU file is found by itself, and that a
    // success clears the failure text.
    dir.Write("fine.au", Au(24, 4, 2, 8000, 1, {1, 2, 3, 4}));
    EXPECT_TRUE(manager.LoadSoundAt(0, dir.Path("fine")));
    EXPECT_EQ(manager.GetLoadFailure(), "");
}

#include "platform/music/PcmSource.h"

// The music streams read the same files: WAV in the extensible layout and written to a pipe.
TEST(SoundFixtures, MusicStreamsDecodeAsSoxDoes)
{
    for (const char* name : {"extensible16", "pipe16"}) {
        SCOPED_TRACE(name);
        const Bytes file = ReadFileBytes(FixturePath(std::string(name) + ".wav"));
        const Bytes expected = ReadFileBytes(FixturePath(std::string(name) + ".s16"));
        auto source = plat::OpenPcmSource(file.data(), file.size(), nullptr);
        ASSERT_TRUE(source);
        // The reference size is in bytes, so this has room for twice the expected samples. A
        // stream that runs on too long then fails the count below instead of being cut off
        // unnoticed.
        std::vector<int16_t> frames(expected.size());
        // Read counts in frames, not samples, hence the division by the channels.
        const size_t got = source->Read(frames.data(), frames.size() / source->Channels());
        ASSERT_EQ(got * source->Channels() * 2, expected.size());
        Bytes bytes;
        // Lays the samples out low byte first, as in the reference.
        for (size_t i = 0; i < got * source->Channels(); ++i) Put16(bytes, static_cast<uint16_t>(frames[i]));
        EXPECT_EQ(bytes, expected);
    }
}
