// The particle file reader: every parameter, defaults, the first element of a name, unreadable
// values, colours, failures, lookups by name and the game's own fifteen files.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "game/particles/GlobalParticles.h"
#include "game/particles/ParticleConfig.h"
#include "graphics/MemoryImage.h"
#include "support/TempFolder.h"

namespace {

// Writes small particle files into a temporary folder, loads them through the manager and looks at
// the stored entry or at the configuration found by name. Manager, global particle object and
// shell services are shared by the whole process, so TearDown drops or resets all three and each
// test begins with none of its predecessor's entries.
class ParticlesConfigTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        delete GlobalParticles::PeekInstance();
        ParticleConfigManager::DeleteInstance();
        // A test may have set a lookup that returns images of its own, which are gone once its
        // body ends.
        gParticleShell = ParticleShellServices();
    }

    // Loads the text as the file of the name; the result of Load.
    bool LoadText(const std::string& text, const std::string& name = "test")
    {
        // Write returns the path of the file, which goes straight to Load. The entry's name is
        // passed separately and is not taken from the path.
        return ParticleConfigManager::GetInstance()->Load(mFolder.Write(name + ".xml", text), name);
    }
    ParticleConfig Loaded(const std::string& body)
    {
        // Only the elements are given by the caller; the root is added here. A failure is recorded
        // but doesn't stop the test, which then goes on with a default configuration.
        EXPECT_TRUE(LoadText("<particles>" + body + "</particles>"));
        ParticleConfig config;
        EXPECT_TRUE(FindParticleConfig("test", config));
        return config;
    }
    const ParticleConfigManager::Entry& Entry(const std::string& name = "test")
    {
        // The image id is kept in the entry and not in the configuration that a lookup hands out.
        // A missing name throws from at, which fails the test.
        return ParticleConfigManager::GetInstance()->mEntries.at(name);
    }

    TempFolder mFolder;
};

// Pairs an element's name with a pointer to the member it fills, so one loop can write a file and
// check the result.
struct FloatParameter {
    const char* element;
    float ParticleConfig::*member;
};

// Both the test of all parameters and the test of defaults walk this table. A new float parameter
// needs a row here to be covered by either.
const FloatParameter kFloatParameters[] = {
    {"lifetime", &ParticleConfig::mLifetime},
    {"particle_life_min", &ParticleConfig::mParticleLifeMin},
    {"particle_life_max", &ParticleConfig::mParticleLifeMax},
    {"direction", &ParticleConfig::mDirection},
    {"spread", &ParticleConfig::mSpread},
    {"speed_min", &ParticleConfig::mSpeedMin},
    {"speed_max", &ParticleConfig::mSpeedMax},
    {"gravity_min", &ParticleConfig::mGravityMin},
    {"gravity_max", &ParticleConfig::mGravityMax},
    {"radial_acc_min", &ParticleConfig::mRadialAccMin},
    {"radial_acc_max", &ParticleConfig::mRadialAccMax},
    {"tan_acc_min", &ParticleConfig::mTanAccMin},
    {"tan_acc_max", &ParticleConfig::mTanAccMax},
    {"wave_size", &ParticleConfig::mWaveSize},
    {"wave_speed", &ParticleConfig::mWaveSpeed},
    {"size_start", &ParticleConfig::mSizeStart},
    {"size_end", &ParticleConfig::mSizeEnd},
    {"size_var", &ParticleConfig::mSizeVar},
    {"spin_start", &ParticleConfig::mSpinStart},
    {"spin_end", &ParticleConfig::mSpinEnd},
    {"spin_var", &ParticleConfig::mSpinVar},
    {"color_var", &ParticleConfig::mColorVar},
    {"alpha_var", &ParticleConfig::mAlphaVar},
    {"alpha_repeat", &ParticleConfig::mAlphaRepeat},
    {"born_width", &ParticleConfig::mBornWidth},
    {"born_height", &ParticleConfig::mBornHeight},
};

// The array holds alpha first, then red, green and blue. Exact comparison works because the
// expected values are built by the same division by 255.
void ExpectColor(const float* actual, float a, float r, float g, float b)
{
    EXPECT_EQ(actual[0], a);
    EXPECT_EQ(actual[1], r);
    EXPECT_EQ(actual[2], g);
    EXPECT_EQ(actual[3], b);
}

// Every parameter gets a value of its own, so that a swapped or misnamed element shows.
TEST_F(ParticlesConfigTest, EveryParameterIsRead)
{
    std::string body = "<image_id value=\"IMAGE_SPARK\"/><emission value=\"-17\"/><relative value=\"2\"/>"
                       "<color_start value=\"0x80FF4000\"/><color_end value=\"10203040\"/>"
                       "<color_blend value=\"1\"/>";
    int i = 0;
    for (const FloatParameter& p : kFloatParameters)
        body += "<" + std::string(p.element) + " value=\"" + std::to_string(++i) + ".25\"/>";
    const ParticleConfig c = Loaded(body);
    EXPECT_EQ(Entry().mImageId, "IMAGE_SPARK");
    EXPECT_EQ(c.mEmission, -17);
    EXPECT_TRUE(c.mRelative);
    EXPECT_EQ(c.mColorBlend, 1);
    // 0x80FF4000 splits into alpha 128, red 255, green 64 and blue 0. The end colour is written
    // without the prefix and has to be read as hexadecimal too, not as a decimal number.
    ExpectColor(c.mColorStart, 128 / 255.0f, 1.0f, 64 / 255.0f, 0.0f);
    ExpectColor(c.mColorEnd, 16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 64 / 255.0f);
    // Counting again from 0 over the same table gives each row the number it was written with.
    i = 0;
    for (const FloatParameter& p : kFloatParameters) {
        SCOPED_TRACE(p.element);
        EXPECT_EQ(c.*p.member, float(++i) + 0.25f);
    }
}

// An empty file keeps the table's defaults: zeros, no image, opaque black colours.
TEST_F(ParticlesConfigTest, MissingParametersKeepDefaults)
{
    // The lookup finds nothing whatever the id, so the null image below is its answer.
    gParticleShell.getImageById = [](const std::string&) -> Vrim::Image* { return nullptr; };
    const ParticleConfig c = Loaded("");
    EXPECT_EQ(Entry().mImageId, "");
    EXPECT_EQ(c.mImage, nullptr);
    EXPECT_EQ(c.mEmission, 0);
    EXPECT_FALSE(c.mRelative);
    EXPECT_EQ(c.mColorBlend, 0);
    ExpectColor(c.mColorStart, 1, 0, 0, 0);
    ExpectColor(c.mColorEnd, 1, 0, 0, 0);
    for (const FloatParameter& p : kFloatParameters) {
        SCOPED_TRACE(p.element);
        EXPECT_EQ(c.*p.member, 0.0f);
    }
}

// Order is free, the first element of a name counts, unknown elements and elements inside other
// elements are ignored, and an element with no readable value keeps the default.
TEST_F(ParticlesConfigTest, FirstElementCountsAndUnreadableValuesKeepDefaults)
{
    const ParticleConfig c = Loaded(
        "<speed_max value=\"3\"/><emission value=\"12\"/><emission value=\"99\"/>"
        "<sparkle value=\"5\"/><group><spread value=\"4\"/></group>"
        "<lifetime/><direction value=\"up\"/><spin_start value=\"\"/>"
        "<color_start/><color_end value=\"zz\"/><relative value=\"no\"/><color_blend bad=\"1\"/>"
        "<size_end value=\"1\"/><size_end/>");
    EXPECT_EQ(c.mSpeedMax, 3.0f);
    EXPECT_EQ(c.mEmission, 12);
    EXPECT_EQ(c.mSpread, 0.0f);
    EXPECT_EQ(c.mLifetime, 0.0f);
    EXPECT_EQ(c.mDirection, 0.0f);
    EXPECT_EQ(c.mSpinStart, 0.0f);
    ExpectColor(c.mColorStart, 1, 0, 0, 0);
    ExpectColor(c.mColorEnd, 1, 0, 0, 0);
    EXPECT_FALSE(c.mRelative);
    EXPECT_EQ(c.mColorBlend, 0);
    EXPECT_EQ(c.mSizeEnd, 1.0f);
}

// Relative is true for any value but 0, negative ones included. The blend keeps only its lowest
// byte: 257 is 0x101 and gives 1, and -255 ends in the byte 0x01 and gives 1 too. The 2 shows that
// it is a number and not a flag.
TEST_F(ParticlesConfigTest, FlagsAndBlendWidths)
{
    struct Case {
        const char* relative;
        bool expectRelative;
        const char* blend;
        int expectBlend;
    };
    const Case cases[] = {
        {"0", false, "0", 0}, {"1", true, "1", 1}, {"-3", true, "257", 1}, {"7", true, "-255", 1}, {"0", false, "2", 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.relative) + " " + k.blend);
        const ParticleConfig c = Loaded(std::string("<relative value=\"") + k.relative +
                                        "\"/><color_blend value=\"" + k.blend + "\"/>");
        EXPECT_EQ(c.mRelative, k.expectRelative);
        EXPECT_EQ(c.mColorBlend, k.expectBlend);
    }
}

// Leading blanks are skipped and reading stops at the first character that is no hexadecimal
// digit, so "0xAB-rest" gives 0xAB. Of more than eight digits the last eight count. Fewer digits
// fill the low end: 0x7F is blue 127 with alpha 0, fully transparent. A prefix alone is accepted
// as 0, but text that starts with no digit, or with a minus sign, is refused.
TEST(ParticleColor, HexadecimalWithOptionalPrefix)
{
    struct Case {
        const char* text;
        bool ok;
        uint32_t argb;
    };
    const Case cases[] = {
        {"0xFF102030", true, 0xFF102030}, {"0Xff102030", true, 0xFF102030}, {"ff102030", true, 0xFF102030},
        {"00000000", true, 0x00000000},   {"0x7F", true, 0x0000007F},       {"  0x12345678", true, 0x12345678},
        {"0x123456789", true, 0x23456789}, {"0xAB-rest", true, 0x000000AB},  {"", false, 0},
        {"0x", true, 0},                   {"G0", false, 0},                 {"-1", false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // -1 lies outside the 0 to 1 of a colour, so a write by a failed call would show.
        float argb[4] = {-1, -1, -1, -1};
        EXPECT_EQ(ParseParticleColor(k.text, argb), k.ok);
        if (!k.ok) {
            EXPECT_EQ(argb[0], -1.0f);  // untouched
            continue;
        }
        EXPECT_EQ(argb[0], float(k.argb >> 24) / 255.0f);
        EXPECT_EQ(argb[1], float((k.argb >> 16) & 0xFF) / 255.0f);
        EXPECT_EQ(argb[2], float((k.argb >> 8) & 0xFF) / 255.0f);
        EXPECT_EQ(argb[3], float(k.argb & 0xFF) / 255.0f);
    }
}

// A file that cannot be read, parsed or has another root stores nothing and leaves an entry of
// that name as it was; a good file replaces it.
TEST_F(ParticlesConfigTest, FailuresStoreNothingAndReloadReplaces)
{
    ParticleConfigManager* manager = ParticleConfigManager::GetInstance();
    // The failures go from a missing file through an empty one, an unclosed root and a wrong root
    // name to text without any markup. All use the name "test", so one that stored something would
    // show in the check for no entries.
    EXPECT_FALSE(manager->Load(mFolder / "absent.xml", "test"));
    EXPECT_FALSE(LoadText(""));
    EXPECT_FALSE(LoadText("<particles><emission value=\"3\"/>"));
    EXPECT_FALSE(LoadText("<particle><emission value=\"3\"/></particle>"));
    EXPECT_FALSE(LoadText("just text"));
    EXPECT_TRUE(manager->mEntries.empty());
    ParticleConfig config;
    EXPECT_FALSE(FindParticleConfig("test", config));

    // A declaration and a comment before the root don't hinder finding it.
    EXPECT_TRUE(LoadText("<?xml version=\"1.0\"?><!-- c --><particles><emission value=\"5\"/></particles>"));
    // Well formed but with the wrong root, so the emission of 5 must survive.
    EXPECT_FALSE(LoadText("<other><emission value=\"9\"/></other>"));
    EXPECT_EQ(Entry().mConfig.mEmission, 5);
    // This file names no emission; the 0 that follows is the default, not the earlier 5.
    EXPECT_TRUE(LoadText("<particles><speed_min value=\"2\"/></particles>"));
    EXPECT_EQ(Entry().mConfig.mEmission, 0);  // replaced whole, not merged
    EXPECT_EQ(Entry().mConfig.mSpeedMin, 2.0f);
    EXPECT_EQ(manager->mEntries.size(), 1u);
}

// The image is looked up by its id each time the configuration is fetched.
TEST_F(ParticlesConfigTest, FindLooksTheImageUpEachTime)
{
    // Static, so that the lambda can reach them without a capture.
    static Vrim::MemoryImage* sCurrent = nullptr;
    static std::string sAsked;
    Vrim::MemoryImage first, second;
    gParticleShell.getImageById = [](const std::string& id) -> Vrim::Image* {
        sAsked = id;
        return sCurrent;
    };
    ASSERT_TRUE(LoadText("<particles><image_id value=\"IMAGE_DOT\"/></particles>", "dot"));
    ParticleConfig config;
    sCurrent = &first;
    ASSERT_TRUE(FindParticleConfig("dot", config));
    EXPECT_EQ(config.mImage, &first);
    EXPECT_EQ(sAsked, "IMAGE_DOT");
    // The file isn't loaded again. Only the lookup's answer changes, and the second fetch has to
    // follow it, so an image pointer stored at loading would fail here.
    sCurrent = &second;
    ASSERT_TRUE(FindParticleConfig("dot", config));
    EXPECT_EQ(config.mImage, &second);
    // Names are matched with their case.
    EXPECT_FALSE(FindParticleConfig("Dot", config));
}

// The game's fifteen files, read by the global particle object from the data folder: each loads,
// names an image and emits something that lives.
TEST_F(ParticlesConfigTest, GameParticleFilesLoad)
{
    const std::filesystem::path data = std::filesystem::path(KELVARRA_SOURCE_DIR) / "data";
    const std::filesystem::path old = std::filesystem::current_path();
    // The global object loads its files by paths relative to the current folder when it is first
    // created. The current folder belongs to the whole process, so it is put back at once, before
    // a fatal check below can leave the test.
    std::filesystem::current_path(data);
    GlobalParticles::GetInstance();
    std::filesystem::current_path(old);

    std::set<std::string> onDisk;
    // The stem drops the folder and the extension, which leaves the form used in
    // kParticleConfigNames.
    for (const auto& file : std::filesystem::directory_iterator(data / "properties" / "particles"))
        onDisk.insert(file.path().stem().string());
    std::set<std::string> names;
    for (const char* name : kParticleConfigNames) {
        SCOPED_TRACE(name);
        // A name listed twice would fold into one here and make the count of 15 fail.
        names.insert(name);
        ParticleConfig c;
        ASSERT_TRUE(FindParticleConfig(name, c));
        // rfind from position 0 can match only at the start, so this tests for the prefix.
        EXPECT_EQ(Entry(name).mImageId.rfind("IMAGE_PARTICLE_", 0), 0u);
        EXPECT_GT(c.mEmission, 0);
        // The game's files use just these two negative lifetimes, and a positive one fails here.
        // The effects checked by name further down must have -1.
        EXPECT_TRUE(c.mLifetime == -1.0f || c.mLifetime == -3.0f);
        EXPECT_GT(c.mParticleLifeMin, 0.0f);
        // Equal bounds are allowed, reversed ones are not.
        EXPECT_GE(c.mParticleLifeMax, c.mParticleLifeMin);
        // With a start alpha of 0 a particle would be born invisible.
        EXPECT_GT(c.mColorStart[0], 0.0f);
    }
    EXPECT_EQ(names.size(), 15u);
    // Comparing the sets works both ways: it finds a file that nobody loads as well as a name
    // without a file.
    EXPECT_EQ(onDisk, names);
    // Trails are drawn behind what moves them.
    for (const char* name : {"progress_fly", "round"}) {
        ParticleConfig c;
        FindParticleConfig(name, c);
        EXPECT_TRUE(c.mRelative) << name;
        EXPECT_EQ(c.mLifetime, -1.0f) << name;
    }
    // Smoke and water run for as long as their building stands.
    for (const char* name : {"building_smoke", "fountain", "progress_line"}) {
        ParticleConfig c;
        FindParticleConfig(name, c);
        EXPECT_EQ(c.mLifetime, -1.0f) << name;
    }
}

}  // namespace
