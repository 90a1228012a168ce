// The shipped sounds and music, read from the built "main.pak" through the game's own manifest
// reader and sound readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/PakInterface.h"
#include "resources/ResourceManager.h"
#include "files/TinyXmlLoader.h"
#include "platform/music/BassStandIn.h"
#include "platform/music/MusicLibrary.h"
#include "sound/BassMusicInterface.h"
#include "sound/DSoundManager.h"
#include "sound/SoundInstance.h"
#include "sound/SoundReaders.h"

namespace {

namespace fs = std::filesystem;

struct Decoded {
    bool ok = false;
    plat::WaveFormat format;
    std::vector<int16_t> samples;  // interleaved
    size_t Frames() const { return format.channels ? samples.size() / format.channels : 0; }
    int Peak() const
    {
        int peak = 0;
        for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        return peak;
    }
};

using Reader = bool (*)(Vrim::SoundSource&, const Vrim::SoundBufferMaker&, std::unique_ptr<plat::SoundBuffer>&);

// Opens the file through the data-file layer, as the sound manager does.
Decoded Decode(Reader reader, const std::string& name)
{
    Decoded d;
    std::unique_ptr<Vrim::SoundSource> source = Vrim::OpenSoundFile(name);
    if (!source) return d;
    std::unique_ptr<plat::SoundBuffer> buffer;
    d.ok = reader(*source, Vrim::MakerFor(nullptr), buffer);
    if (!d.ok || !buffer) return d;
    buffer->GetFormat(&d.format);
    void* p = nullptr;
    uint32_t n = 0;
    if (plat::AudioFailed(buffer->Lock(0, buffer->Bytes(), &p, &n, nullptr, nullptr))) {
        d.ok = false;
        return d;
    }
    d.samples.assign(static_cast<int16_t*>(p), static_cast<int16_t*>(p) + n / 2);
    buffer->Unlock(p, n, nullptr, 0);
    return d;
}

// The sound ids the game's code asks for: every "SOUND_..." literal under src/, with the chain
// selection family "SOUND_BLOCK_SELECT%d" filled in for the chain lengths that format it (2 to 9).
std::set<std::string> SoundIdsOfTheCode()
{
    std::set<std::string> ids;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(KELVARRA_SOURCE_DIR) / "src")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        for (size_t at = 0; (at = s.find("\"SOUND_", at)) != std::string::npos;) {
            size_t end = ++at;
            while (end < s.size() && (std::isupper(static_cast<unsigned char>(s[end])) ||
                                      std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '_'))
                ++end;
            const std::string id = s.substr(at, end - at);
            if (s.compare(end, 3, "%d\"") == 0)
                for (int n = 2; n <= 9; ++n) ids.insert(id + std::to_string(n));
            else if (s.compare(end, 1, "\"") == 0)
                ids.insert(id);
            at = end;
        }
    }
    return ids;
}

// The "length" line of a recipe under data/sounds/.
double RecipeLength(const std::string& recipe)
{
    std::ifstream in(fs::path(KELVARRA_SOURCE_DIR) / "data" / "sounds" / (recipe + ".sfx"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        double seconds;
        if (words >> word && word == "length" && words >> seconds) return seconds;
    }
    return -1.0;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The main frequency of a mono stretch, from its rising zero crossings.
double ZeroCrossingPitch(const Decoded& d, double from, double to)
{
    const size_t a = static_cast<size_t>(from * d.format.samplesPerSec);
    const size_t b = std::min(d.samples.size(), static_cast<size_t>(to * d.format.samplesPerSec));
    int crossings = 0;
    for (size_t i = a + 1; i < b; ++i) crossings += d.samples[i - 1] < 0 && d.samples[i] >= 0;
    return crossings / (to - from);
}

class ShippedSounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string pak = std::string(KELVARRA_RUN_DIR) + "/main.pak";
        ASSERT_TRUE(mPak.MountPakFile(pak)) << pak;
        mPrevious = SetSharedPakInterface(&mPak);
        Vrim::ResourceManager manager(nullptr);
        ASSERT_TRUE(manager.LoadManifest("properties\\sounds.xml")) << manager.GetFailureText();
        for (const auto& [id, res] : manager.mSounds) mPaths[id] = res->mPath;
        for (const auto* res : manager.mGroups["Sounds"]) mGroupIds.insert(res->mId);
    }
    void TearDown() override { SetSharedPakInterface(mPrevious); }

    PakInterface mPak;
    PakInterfaceBase* mPrevious = nullptr;
    std::map<std::string, std::string> mPaths;
    std::set<std::string> mGroupIds;
};

TEST_F(ShippedSounds, EveryIdTheCodePlaysIsInTheSoundsGroup)
{
    const std::set<std::string> wanted = SoundIdsOfTheCode();
    ASSERT_GT(wanted.size(), 40u);
    for (const std::string& id : wanted) EXPECT_TRUE(mGroupIds.count(id)) << id << " has no Sound entry";
}

TEST_F(ShippedSounds, EachDecodesAudibleUnclippedAndAsLongAsItsRecipe)
{
    ASSERT_FALSE(mPaths.empty());
    for (const auto& [id, path] : mPaths) {
        SCOPED_TRACE(id);
        // The sound manager tries ".wav" first; the effects are made as WAV.
        const Decoded d = Decode(Vrim::ReadWavSound, path + ".wav");
        ASSERT_TRUE(d.ok) << path;
        EXPECT_EQ(d.format.channels, 1);
        EXPECT_EQ(d.format.bitsPerSample, 16);
        EXPECT_EQ(d.format.samplesPerSec, 44100u);
        const double length = RecipeLength(BaseName(path));
        ASSERT_GT(length, 0.0) << "no recipe for " << path;
        EXPECT_NEAR(static_cast<double>(d.Frames()), length * 44100.0, 1.0);
        EXPECT_GT(d.Peak(), 32768 / 10) << "near silent";
        EXPECT_LT(d.Peak(), 32767 * 95 / 100) << "at full scale";
        // The last sample is back at rest, so a sound cut off at its end never clicks.
        EXPECT_LT(std::abs(d.samples.back()), 64);
    }
}

TEST_F(ShippedSounds, ChainSelectionRisesWithTheChainAndChainBurstsDifferByResource)
{
    double previous = 0.0;
    for (int n = 1; n <= 10; ++n) {
        const std::string id = "SOUND_BLOCK_SELECT" + std::to_string(n);
        ASSERT_TRUE(mPaths.count(id)) << id;
        const Decoded d = Decode(Vrim::ReadWavSound, mPaths[id] + ".wav");
        ASSERT_TRUE(d.ok) << id;
        const double pitch = ZeroCrossingPitch(d, 0.04, 0.15);
        EXPECT_GT(pitch, previous * 1.03) << id << " is not higher than the one before";
        previous = pitch;
    }

    std::set<std::vector<int16_t>> bursts;
    for (const char* id : {"SOUND_CHAIN_EXPLODE_GOLD", "SOUND_CHAIN_EXPLODE_FOOD", "SOUND_CHAIN_EXPLODE_SUPPL",
                           "SOUND_CHAIN_EXPLODE_BONUS", "SOUND_CHAIN_EXPLODE"}) {
        ASSERT_TRUE(mPaths.count(id)) << id;
        bursts.insert(Decode(Vrim::ReadWavSound, mPaths[id] + ".wav").samples);
    }
    EXPECT_EQ(bursts.size(), 5u);
}

// The root mean square of frames [from, to) of one channel.
double Rms(const Decoded& d, int channel, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) {
        const double v = d.samples[i * d.format.channels + channel];
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

// The tracks of the music list, by element.
class ShippedMusic : public ShippedSounds {
protected:
    void SetUp() override
    {
        ShippedSounds::SetUp();
        if (HasFatalFailure()) return;
        TiXmlDocument list;
        ASSERT_TRUE(LoadXmlDocument(list, "properties\\music.xml")) << list.ErrorDesc();
        const TiXmlElement* root = list.RootElement();
        ASSERT_TRUE(root && std::string(root->Value()) == "Music");
        for (const char* track : {"main_menu_track", "level_track1", "level_track2", "level_track3"}) {
            const TiXmlElement* element = root->FirstChildElement(track);
            ASSERT_TRUE(element && element->Attribute("file")) << track;
            mTracks[track] = element->Attribute("file");
        }
    }

    std::map<std::string, std::string> mTracks;
};

TEST_F(ShippedMusic, EachTrackLoopsSeamlesslyAtOneMinuteToThree)
{
    std::set<std::string> files;
    for (const auto& [track, file] : mTracks) {
        SCOPED_TRACE(track);
        files.insert(file);

        // The music back end streams the same Ogg Vorbis data; the sound reader decodes it whole.
        const Decoded d = Decode(Vrim::ReadOggSound, file);
        ASSERT_TRUE(d.ok) << file;
        ASSERT_EQ(d.format.channels, 2);
        EXPECT_EQ(d.format.samplesPerSec, 44100u);
        const double seconds = static_cast<double>(d.Frames()) / d.format.samplesPerSec;
        EXPECT_GE(seconds, 60.0);
        EXPECT_LE(seconds, 180.0);
        EXPECT_GT(d.Peak(), 32768 / 20) << "near silent";
        EXPECT_LT(d.Peak(), 32767 * 95 / 100) << "at full scale";

        // The step from the last frame to the first is no larger than the steps within the music,
        // and the music is still going on both sides of the seam (no fade, no trailing silence).
        const size_t frames = d.Frames();
        const size_t window = d.format.samplesPerSec / 20;
        for (int c = 0; c < 2; ++c) {
            std::vector<int> steps;
            steps.reserve(frames);
            for (size_t i = 1; i < frames; ++i)
                steps.push_back(std::abs(d.samples[i * 2 + c] - d.samples[(i - 1) * 2 + c]));
            std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
            const int usualStep = steps[steps.size() * 99 / 100];
            const int seam = std::abs(d.samples[c] - d.samples[(frames - 1) * 2 + c]);
            EXPECT_LE(seam, usualStep) << "channel " << c;
            const double whole = Rms(d, c, 0, frames);
            EXPECT_GT(Rms(d, c, frames - window, frames), whole / 10) << "channel " << c << " fades at its end";
            EXPECT_GT(Rms(d, c, 0, window), whole / 10) << "channel " << c << " fades in at its start";
        }
    }
    EXPECT_EQ(files.size(), 4u) << "the menu and the level tracks are different files";
}

// The music sits under the effects: its mean level is below the loudest moment of most effects.
TEST_F(ShippedMusic, PlaysQuieterThanTheEffects)
{
    std::vector<double> effects;
    for (const auto& [id, path] : mPaths) {
        const Decoded d = Decode(Vrim::ReadWavSound, path + ".wav");
        ASSERT_TRUE(d.ok) << id;
        const size_t window = std::min<size_t>(d.Frames(), d.format.samplesPerSec * 2 / 5);
        double loudest = 0.0;
        for (size_t at = 0; at + window <= d.Frames(); at += window / 4 + 1)
            loudest = std::max(loudest, Rms(d, 0, at, at + window));
        effects.push_back(loudest);
    }
    std::sort(effects.begin(), effects.end());
    const double typicalEffect = effects[effects.size() / 2];
    for (const auto& [track, file] : mTracks) {
        const Decoded d = Decode(Vrim::ReadOggSound, file);
        ASSERT_TRUE(d.ok) << file;
        EXPECT_LT(Rms(d, 0, 0, d.Frames()), typicalEffect / 1.4) << track;  // at least 3 dB under
    }
}

// The sounds of a chain, a combo, a purchase and a won level, loaded and played by the sound manager
// on the mixer's silent output: each is heard for its length, then the mix falls silent.
TEST_F(ShippedSounds, TheSoundManagerPlaysThemOnTheMixer)
{
    int window = 0;
    Vrim::DSoundManager manager(&window, false, plat::AudioBackend::Silent);
    ASSERT_TRUE(manager.IsReady());
    plat::AudioDevice* device = manager.GetDevice();
    for (const char* id : {"SOUND_CHAIN_EXPLODE_GOLD", "SOUND_COMBO", "SOUND_UPGRADE_BUTTON_DOWN", "SOUND_LEVEL_COMPLETE"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(mPaths.count(id));
        const int slot = manager.FindFreeSoundId();
        ASSERT_TRUE(manager.LoadSoundAt(slot, mPaths[id]));
        Vrim::SoundInstance* instance = manager.CreateInstance(slot);
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(instance->Play(false, true));
        const size_t frames = static_cast<size_t>(RecipeLength(BaseName(mPaths[id])) * 44100.0);
        std::vector<int16_t> heard((frames + 4410) * 2);
        device->Mix(heard.data(), frames + 4410);
        int peak = 0;
        for (size_t i = 0; i < frames * 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(heard[i])));
        EXPECT_GT(peak, 32768 / 10);
        for (size_t i = frames * 2 + 2; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << "still sounding at " << i / 2;
    }
}

// The menu track through the music interface the game uses: it streams from main.pak and comes
// round from its last frame to its first with every sample as decoded.
TEST_F(ShippedMusic, TheMusicInterfacePlaysTheMenuTrackRoundItsLoop)
{
    const Decoded track = Decode(Vrim::ReadOggSound, mTracks["main_menu_track"]);
    ASSERT_TRUE(track.ok);
    const size_t frames = track.Frames();

    plat::SetMusicAudioBackend(plat::AudioBackend::Silent);
    {
        int window = 0;
        Vrim::BassMusicInterface music(&window);
        plat::AudioDevice* device = plat::BassOutputDevice();
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(music.LoadSong(0, mTracks["main_menu_track"]));
        const size_t lead = 3000;
        music.PlaySong(0, static_cast<int>((frames - lead) * 4), false);  // a byte offset
        std::vector<int16_t> heard(2 * 2 * lead);
        for (size_t at = 0; at < 2 * lead; at += 500) device->Mix(heard.data() + at * 2, 500);
        for (size_t i = 0; i < 2 * lead; ++i) {
            const size_t from = (frames - lead + i) % frames;
            ASSERT_EQ(heard[i * 2], track.samples[from * 2]) << "frame " << i;
            ASSERT_EQ(heard[i * 2 + 1], track.samples[from * 2 + 1]) << "frame " << i;
        }
        EXPECT_TRUE(music.IsSongPlaying(0));
    }
    plat::SetMusicAudioBackend(plat::AudioBackend::Automatic);
}

}  // namespace
