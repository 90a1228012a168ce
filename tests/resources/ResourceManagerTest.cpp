// Manifests read into groups, groups loaded a record at a time and freed, lookups, failure texts.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <unistd.h>

#include "app/TestApp.h"
#include "display/DDImage.h"
#include "resources/ResourceManager.h"
#include "graphics/ImageFont.h"
#include "graphics/ImageLib.h"
#include "graphics/MemoryImage.h"
#include "graphics/SysFont.h"
#include "sound/DSoundManager.h"
#include "sound/SoundManager.h"

namespace {

using Vrim::ResourceManager;
namespace fs = std::filesystem;

// Sounds "exist" by name; every call is noted.
class FakeSoundManager : public Vrim::SoundManager {
public:
    bool IsReady() override { return true; }
    // Fails for any name, so a sound reaches this fake only through LoadSoundAt, under an id the
    // caller has already picked.
    int LoadSound(const std::string&) override { return -1; }
    // Succeeds for an id from 0 to 255 whose name is in mFiles. The name must match character for
    // character, and the same name may sit under several ids. A second load at a taken id replaces
    // the entry.
    bool LoadSoundAt(int id, const std::string& name) override
    {
        if (id < 0 || id >= 256 || !mFiles.count(name))
            return false;
        mLoaded[id] = name;
        return true;
    }
    // Notes the id before erasing it, so mFreed also shows calls for ids that held nothing. The
    // order of calls is kept, and the unload test compares it.
    void FreeSound(int id) override
    {
        mFreed.push_back(id);
        mLoaded.erase(id);
    }
    void SetEffectsVolume(double) override {}
    // The value is stored whatever the id, and the range only decides the result. Tests compare
    // the whole map, so a call for a sound that has no volume of its own would show as an extra
    // entry.
    bool SetSoundDefaultVolume(int id, double volume) override
    {
        mVolumes[id] = volume;
        return id < 256;
    }
    bool SetSoundDefaultPan(int id, int pan) override
    {
        mPans[id] = pan;
        return id < 256;
    }
    Vrim::SoundInstance* CreateInstance(int) override { return nullptr; }
    // Leaves mFreed alone: that list holds the ids passed to FreeSound one by one.
    void FreeAllSounds() override { mLoaded.clear(); }
    void DeleteAllInstances() override {}
    double GetSystemVolume() override { return 1.0; }
    void SetSystemVolume(double) override {}
    void CommitChanges() override {}
    void AttachWindow(void*, bool) override {}
    void StopAllInstances() override {}
    // Answers the lowest id not in mLoaded, so sounds loaded in turn get 0, 1, 2 and a freed id is
    // handed out again. With mCapacity at 0 the loop does not run and the answer is -1.
    int FindFreeSoundId() override
    {
        for (int id = 0; id < mCapacity; ++id)
            if (!mLoaded.count(id))
                return id;
        return -1;
    }
    int CountLoadedSounds() override { return int(mLoaded.size()); }

    // Empty until MakeFixtureFiles fills it; before that every LoadSoundAt is refused.
    std::set<std::string> mFiles;
    std::map<int, std::string> mLoaded;
    std::map<int, double> mVolumes;
    std::map<int, int> mPans;
    std::vector<int> mFreed;
    // Matches the id limit in LoadSoundAt. A test lowers it to 0 to act out a sound manager with
    // no free id.
    int mCapacity = 256;
};

// Notes the alpha-only colour each image load is given, and the global's value at that moment.
class NotingApp : public apptest::TestApp {
public:
    using TestApp::TestApp;
    // Notes the call, then passes it on unchanged, so images load as in TestApp. The stepping test
    // loads on a second thread and reads these maps after joining it, which is why they need no
    // lock there.
    Vrim::DDImage* LoadDeviceImage(const std::string& path, bool updateAlpha,
                                   uint32_t alphaOnlyColor) override
    {
        mAlphaColors[path] = alphaOnlyColor;
        mGlobalDuringLoad.insert(Vrim::ImageLib::gAlphaOnlyColor);
        return TestApp::LoadDeviceImage(path, updateAlpha, alphaOnlyColor);
    }
    std::map<std::string, uint32_t> mAlphaColors;
    // A set, so many loads under one unchanged global leave exactly one entry; a second entry
    // would mean the global was switched around some load.
    std::set<uint32_t> mGlobalDuringLoad;
};

// The pixel source is a plain function pointer, so it takes lambdas without captures. A failed
// ASSERT leaves this function alone: the calling test is marked failed but runs on.
void SavePicture(const std::string& path, int width, int height, uint32_t (*pixel)(int x, int y))
{
    Vrim::ImageLib::Image picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.mPixels[y * width + x] = pixel(x, y);
    // The PNG is written into a folder that may not exist yet; an existing one is accepted as it
    // is.
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(Vrim::ImageLib::SavePng(path, &picture)) << path;
}

// The row length is the width of the whole picture, not of a cel: in the 6 x 4 body picture (5, 3)
// reads index 3 * 6 + 5 = 23, the last pixel. Nothing is checked here, so the caller passes a
// non-null image whose pixels have not been dropped, and coordinates inside it.
uint32_t PixelAt(Vrim::Image* image, int x, int y)
{
    Vrim::MemoryImage* memory = Vrim::AsMemoryImage(image);
    return memory->GetPixels()[y * image->mWidth + x];
}

// Works inside a folder of its own: the manifests name their files relative to it.
class ResourceManagerTest : public apptest::AppTest {
protected:
    // The base runs first because its mFolder, mClock and mProduct are used below. The application
    // it may have made is then replaced by a NotingApp, and the resource manager under test is the
    // one that application owns.
    void SetUp() override
    {
        AppTest::SetUp();
        // The current folder belongs to the whole process, so it has to be read before the switch
        // to mWork for TearDown to put it back.
        mOldFolder = fs::current_path().string();
        mWork = mFolder + "/work";
        fs::create_directories(mWork);
        fs::current_path(mWork);

        mApp = std::make_unique<NotingApp>(mClock, mProduct, mFolder);
        // The raw pointer is kept so tests can look into the fake after ownership has moved to the
        // application. It dangles once mSoundManager is given another object.
        mSounds = new FakeSoundManager();
        mApp->mSoundManager.reset(mSounds); // the application deletes it
        mManager = mApp->mResourceManager.get();
    }
    void TearDown() override
    {
        // Leaves the work folder before the base cleans up, so neither that step nor the next test
        // runs with mWork as the current folder.
        fs::current_path(mOldFolder);
        AppTest::TearDown();
    }

    // The cast holds because SetUp puts a NotingApp into mApp; a test that stored another kind of
    // application there could not use this.
    NotingApp& App() { return static_cast<NotingApp&>(*mApp); }

    // Writes relative to the current folder, so it works only after SetUp. Reading a manifest
    // needs none of these files, so tests that load no group leave this call out. It also writes
    // through mSounds and must run while the fake is still installed.
    void MakeFixtureFiles()
    {
        SavePicture("images/plain.png", 4, 4, [](int, int) { return 0xFFFF0000u; });
        // 30 x 20: 3 columns, 2 rows of 10 x 10 cels.
        SavePicture("images/sheet.png", 30, 20, [](int x, int y) { return 0xFF000000u | uint32_t(x * 8 + y); });
        // One cel in size. Blue is x * 10 + y, from 0 to 99 and different at every pixel, so a
        // shifted or transposed grid gives wrong alphas.
        SavePicture("images/sheet_grid.png", 10, 10,
                    [](int x, int y) { return 0xFF000000u | uint32_t(x * 10 + y); });
        SavePicture("images/body.png", 6, 4, [](int, int) { return 0xFF102030u; });
        // Same 6 x 4 size as the body picture, as an alpha image must be. Blue tops out at 40 * 3
        // + 5 = 125, so it stays within its byte.
        SavePicture("images/body_mask.png", 6, 4,
                    [](int x, int y) { return 0xFF000000u | uint32_t(40 * y + x); });
        // Only the alpha companion exists.
        SavePicture("images/_ghost.png", 2, 2, [](int x, int) { return 0xFF000000u | (x ? 0x80u : 0x40u); });
        SavePicture("images/strip.png", 8, 2, [](int, int) { return 0xFF00FF00u; });
        SavePicture("fonts/digits.png", 12, 8, [](int, int) { return 0xFFFFFFFFu; });
        std::ofstream("fonts/digits.txt") << "3 7\n0 4\n1 4\n2 4\n";
        // copy_file needs the fonts folder, which saving digits.png has just made, and throws if
        // the target exists, so this runs once per work folder.
        for (const char* name : {"sans12.txt", "sans12.png"})
            fs::copy_file(fs::path(KELVARRA_FIXTURES) / "fonts" / name, fs::path("fonts") / name);
        // Spelled as the manifest spells them, one with an extension and one without, since the
        // fake compares whole names. The three sound records that load share these two names.
        mSounds->mFiles = {"sounds/click.wav", "sounds/beep"};
    }

    // The stream is a temporary, closed at the end of its statement, so the text is on disk before
    // the caller reads it. Binary mode keeps each "\n" a single byte.
    std::string Write(const std::string& name, const std::string& text)
    {
        std::ofstream(name, std::ios::binary) << text;
        return name;
    }

    // Looks straight into the table, so it shows the record even when nothing is loaded and leaves
    // the manager's failure state alone. An unknown id gives null. The cast relies on mImages
    // holding image records only.
    ResourceManager::ImageRes* Image(const std::string& id)
    {
        auto it = mManager->mImages.find(id);
        return it == mManager->mImages.end() ? nullptr
                                             : static_cast<ResourceManager::ImageRes*>(it->second);
    }
    ResourceManager::SoundRes* Sound(const std::string& id)
    {
        auto it = mManager->mSounds.find(id);
        return it == mManager->mSounds.end() ? nullptr
                                             : static_cast<ResourceManager::SoundRes*>(it->second);
    }
    ResourceManager::FontRes* FontRecord(const std::string& id)
    {
        auto it = mManager->mFonts.find(id);
        return it == mManager->mFonts.end() ? nullptr
                                            : static_cast<ResourceManager::FontRes*>(it->second);
    }

    // Set in SetUp, used in TearDown.
    std::string mOldFolder;
    std::string mWork;
    // Not owned: the application deletes the fake.
    FakeSoundManager* mSounds = nullptr;
    // Not owned either; it lives as long as mApp. Several tests build managers of their own on the
    // same application instead, to start from a clean state.
    ResourceManager* mManager = nullptr;
};

// Opened after SetUp has changed the current folder, so KELVARRA_FIXTURES has to be an absolute
// path.
const std::string kFixture = std::string(KELVARRA_FIXTURES) + "/resources/every_element.xml";

TEST_F(ResourceManagerTest, FixtureManifestFillsEveryField)
{
    // No picture, sound or font file has been made at this point: reading the manifest only fills
    // records.
    ASSERT_TRUE(mManager->LoadManifest(kFixture)) << mManager->GetFailureText();
    EXPECT_FALSE(mManager->HasFailed());

    // Group lists keep manifest order; the second Images element joins the first.
    std::vector<std::string> ids;
    for (auto* res : mManager->mGroups["Images"])
        ids.push_back(res->mId);
    EXPECT_EQ(ids, (std::vector<std::string>{"IMAGE_PLAIN", "IMAGE_sheet", "IMAGE_BODY", "IMAGE_GHOST",
                                             "IMAGE_FLAGS", "IMAGE_STRIP", "IMAGE_RAW", "IMAGE_SCRATCH",
                                             "IMAGE_LATE"}));

    auto* plain = Image("IMAGE_PLAIN");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->mPath, "images/plain");
    EXPECT_EQ(plain->mGroup, "Images");
    EXPECT_TRUE(plain->mPalettize);
    EXPECT_EQ(plain->mRows, 1);
    EXPECT_EQ(plain->mCels, 1);
    EXPECT_EQ(plain->mAlphaColor, 0xFFFFFFu);
    EXPECT_EQ(plain->mAttributes.size(), 2u);

    auto* sheet = Image("IMAGE_sheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->mAlphaGridPath, "images/sheet_grid");
    // 2 rows times 3 columns, worked out while the manifest is read and not from the picture.
    EXPECT_EQ(sheet->mCels, 6);
    EXPECT_EQ(sheet->mAnimation.mType, Vrim::ImageAnimationType::PingPong);
    EXPECT_EQ(sheet->mAnimation.mFrameDelay, 4);
    // Forward through six cels, then back without repeating either end: 6 + 4 = 10 entries. The
    // per-frame delays follow the length of this map, not the cel count, hence the 10 below.
    EXPECT_EQ(sheet->mAnimation.mFrameMap, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 4, 3, 2, 1}));
    ASSERT_EQ(sheet->mAnimation.mPerFrameDelays.size(), 10u);
    EXPECT_EQ(sheet->mAnimation.mPerFrameDelays.front(), 7);
    EXPECT_EQ(sheet->mAnimation.mPerFrameDelays.back(), 9);

    auto* body = Image("IMAGE_BODY");
    EXPECT_EQ(body->mAlphaImagePath, "images/body_mask");
    EXPECT_EQ(body->mVariant, "masked");
    EXPECT_FALSE(body->mPalettize);
    EXPECT_EQ(Image("IMAGE_GHOST")->mAlphaColor, 0xFF8000u);

    auto* flags = Image("IMAGE_FLAGS");
    EXPECT_TRUE(flags->mA4R4G4B4 && flags->mA8R8G8B8 && flags->mMinSubdivide && flags->mDDSurface);
    EXPECT_TRUE(flags->mNoBits); // nobits2d on a display that is not in 3D

    auto* strip = Image("IMAGE_STRIP");
    // Four columns but three cels: the count is its own value here, not rows times columns.
    EXPECT_EQ(strip->mCols, 4);
    EXPECT_EQ(strip->mCels, 3);
    EXPECT_EQ(strip->mAnimation.mType, Vrim::ImageAnimationType::Loop);
    EXPECT_EQ(strip->mAnimation.mFrameMap, (std::vector<int32_t>{2, 1, 0}));
    // The empty list value reads as 0, which the frame delay then fills.
    EXPECT_EQ(strip->mAnimation.mPerFrameDelays, (std::vector<int32_t>{5, 3, 6}));

    // The leading "!" stays part of the stored path.
    EXPECT_EQ(Image("IMAGE_RAW")->mPath, "!raw/strip");
    EXPECT_TRUE(Image("IMAGE_RAW")->mNoBits);
    EXPECT_TRUE(Image("IMAGE_SCRATCH")->mFromProgram);
    EXPECT_EQ(Image("IMAGE_LATE")->mPath, "images/plain");

    auto* click = Sound("SOUND_click");
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->mPath, "sounds/click.wav");
    EXPECT_EQ(click->mVolume, 0.5);
    EXPECT_EQ(click->mPan, -300);
    // -1.0 marks a volume that was not given, which keeps it apart from HUSH's real 0.0. On
    // loading, 0.0 is passed to the sound manager and -1.0 is not.
    EXPECT_EQ(Sound("SOUND_BEEP")->mVolume, -1.0);
    EXPECT_EQ(Sound("SOUND_HUSH")->mVolume, 0.0);
    EXPECT_EQ(Sound("SOUND_HUSH")->mPan, 0);

    auto* sans = FontRecord("FONT_SANS");
    ASSERT_NE(sans, nullptr);
    EXPECT_EQ(sans->mPath, "fonts/sans12.txt");
    // Kept as written, with its mixed separators; splitting and upper-casing happen when the font
    // is loaded.
    EXPECT_EQ(sans->mTags, "Shadow, Glow\tBig\nWide");
    EXPECT_EQ(FontRecord("FONT_DIGITS")->mImagePath, "fonts/digits");
    // A reference is stored as text and looked up at load time, so an unknown target fails the
    // group load and not the manifest.
    EXPECT_EQ(FontRecord("FONT_COPY")->mPath, "!ref:FONT_SANS");
    auto* sys = FontRecord("FONT_SYS");
    EXPECT_TRUE(sys->mSysFont);
    EXPECT_EQ(sys->mPath, "DejaVu Sans");
    EXPECT_EQ(sys->mPointSize, 12);
    EXPECT_TRUE(sys->mBold && sys->mItalic && sys->mUnderline && sys->mShadow);

    // Nine ids were listed above but eight count: IMAGE_SCRATCH is made by the program and has
    // nothing to load. The empty name counts every record of the three tables, 17 in all, against
    // 8 + 3 + 4 = 15 for the groups.
    EXPECT_EQ(mManager->CountGroupResources("Images"), 8);
    EXPECT_EQ(mManager->CountGroupResources("Sounds"), 3);
    EXPECT_EQ(mManager->CountGroupResources("Fonts"), 4);
    EXPECT_EQ(mManager->CountGroupResources(""), 9 + 4 + 4);
    EXPECT_EQ(mManager->CountGroupResources("Nowhere"), 0);
}

TEST_F(ResourceManagerTest, GroupStepsOneRecordAtATimeOnAnotherThreadThenUnloads)
{
    MakeFixtureFiles();
    ASSERT_TRUE(mManager->LoadManifest(kFixture)) << mManager->GetFailureText();

    // The loading thread's way: begin, then one record per true result.
    int steps = 0;
    std::thread loader([&] {
        for (const char* group : {"Images", "Sounds", "Fonts"}) {
            // Chooses the group to step through and clears an earlier failure.
            mManager->BeginGroupLoad(group);
            // False means either that nothing is left or that a record failed, so HasFailed has to
            // be asked after the loop.
            while (mManager->LoadNextPending())
                ++steps;
        }
    });
    // The join also makes the thread's writes to steps and to the noted maps visible here.
    loader.join();
    ASSERT_FALSE(mManager->HasFailed()) << mManager->GetFailureText();
    // The same numbers CountGroupResources gives, so steps taken can be set against that count to
    // show progress.
    EXPECT_EQ(steps, 8 + 3 + 4);
    EXPECT_TRUE(mManager->mLoadedGroups.empty()); // stepping never enters a group

    // Image records.
    Vrim::Image* plain = mManager->FindImage("IMAGE_PLAIN").GetImage();
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(Vrim::AsMemoryImage(plain)->IsPaletteForm());
    EXPECT_EQ(PixelAt(plain, 1, 1), 0xFFFF0000u);
    // Stepping passes over the program-made record without failing.
    EXPECT_FALSE(mManager->FindImage("IMAGE_SCRATCH").GetImage());

    // The grid's blue becomes the alpha of every one of the six cels.
    Vrim::Image* sheet = mManager->FindImage("IMAGE_sheet").GetImage();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->mRows, 2);
    EXPECT_EQ(sheet->mCols, 3);
    EXPECT_EQ(sheet->mCellCount, 6);
    ASSERT_NE(sheet->mAnimation, nullptr);
    EXPECT_EQ(sheet->mAnimation->mType, Vrim::ImageAnimationType::PingPong);
    // The steps of 3 and 7 touch all six cels. At (14, 12), the middle cel of the lower row, the
    // grid is read at (4, 2): alpha is 4 * 10 + 2 = 42 and the sheet's blue is 14 * 8 + 12 = 124,
    // giving 0x2A00007C.
    for (int y = 0; y < 20; y += 3)
        for (int x = 0; x < 30; x += 7)
            ASSERT_EQ(PixelAt(sheet, x, y), uint32_t((x % 10) * 10 + y % 10) << 24 | uint32_t(x * 8 + y))
                << x << "," << y;

    Vrim::Image* body = mManager->FindImage("IMAGE_BODY").GetImage();
    EXPECT_FALSE(Vrim::AsMemoryImage(body)->IsPaletteForm()); // nopal
    // Alpha 125 comes from the mask's blue and the colour from the picture itself: 0x7D102030.
    EXPECT_EQ(PixelAt(body, 5, 3), uint32_t(40 * 3 + 5) << 24 | 0x102030u);

    // The alpha-only picture takes the record's colour, handed to the load itself.
    Vrim::Image* ghost = mManager->FindImage("IMAGE_GHOST").GetImage();
    ASSERT_NE(ghost, nullptr);
    // The picture's blue, 0x40 on the left and 0x80 on the right, turns into alpha, and the
    // record's FF8000 fills the colour.
    EXPECT_EQ(PixelAt(ghost, 0, 0), 0x40FF8000u);
    EXPECT_EQ(PixelAt(ghost, 1, 0), 0x80FF8000u);
    EXPECT_EQ(App().mAlphaColors["images/ghost"], 0xFF8000u);
    EXPECT_EQ(App().mAlphaColors["images/plain"], 0xFFFFFFu);
    // A single value over all loads: the global stays as it was even while IMAGE_GHOST loads with
    // another colour.
    EXPECT_EQ(App().mGlobalDuringLoad, (std::set<uint32_t>{0xFFFFFFu}));

    auto* flags = Vrim::AsMemoryImage(mManager->FindImage("IMAGE_FLAGS").GetImage());
    ASSERT_NE(flags, nullptr);
    // An exact match, so a storage flag that the record did not ask for fails here too.
    EXPECT_EQ(flags->mFlags, uint32_t(Vrim::ImageFlag_MinSubdivide | Vrim::ImageFlag_UseA4R4G4B4 |
                                      Vrim::ImageFlag_UseA8R8G8B8));
    EXPECT_TRUE(static_cast<Vrim::DDImage*>(flags)->mWantSurface); // opaque
    EXPECT_TRUE(flags->mWantDiscard);
    // The record's mNoBits let the pixels go after the load, so PixelAt must not be used on this
    // image.
    EXPECT_EQ(flags->mBits, nullptr);
    // Another variant of the same file is an image of its own.
    EXPECT_NE(mManager->FindImage("IMAGE_LATE").GetImage(), plain);

    Vrim::Image* stripImage = mManager->FindImage("IMAGE_STRIP").GetImage();
    EXPECT_EQ(stripImage->mCellCount, 3);
    ASSERT_NE(stripImage->mAnimation, nullptr);
    EXPECT_EQ(stripImage->mAnimation->mFrameMap, (std::vector<int32_t>{2, 1, 0}));

    // Sounds: free ids in turn, volume and pan only where given.
    EXPECT_EQ(mManager->FindSoundId("SOUND_click"), 0);
    EXPECT_EQ(mManager->FindSoundId("SOUND_BEEP"), 1);
    EXPECT_EQ(mManager->FindSoundId("SOUND_HUSH"), 2);
    // The record exists but holds no id, and it answers just as an unknown id does.
    EXPECT_EQ(mManager->FindSoundId("SOUND_MADE"), -1);
    // Id 1, SOUND_BEEP, is absent because its record had no volume.
    EXPECT_EQ(mSounds->mVolumes, (std::map<int, double>{{0, 0.5}, {2, 0.0}}));
    // Only the click sound's -300 arrives; HUSH's pan of 0 causes no call.
    EXPECT_EQ(mSounds->mPans, (std::map<int, int>{{0, -300}}));

    // Fonts.
    auto* sans = dynamic_cast<Vrim::ImageFont*>(mManager->FindFont("FONT_SANS"));
    ASSERT_NE(sans, nullptr);
    EXPECT_EQ(sans->mTags, (std::vector<std::string>{"SHADOW", "GLOW", "BIG", "WIDE"}));
    auto* digits = dynamic_cast<Vrim::ImageFont*>(mManager->FindFont("FONT_DIGITS"));
    ASSERT_NE(digits, nullptr);
    // Each of the three digits is 4 wide in fonts/digits.txt: 3 * 4 = 12.
    EXPECT_EQ(digits->GetStringWidth("012"), 12);
    EXPECT_NE(FontRecord("FONT_DIGITS")->mImage, nullptr);
    Vrim::Font* copy = mManager->FindFont("FONT_COPY");
    ASSERT_NE(copy, nullptr);
    // A reference yields a font object of its own, not a second pointer to the same one, yet it
    // measures text alike.
    EXPECT_NE(copy, sans);
    EXPECT_EQ(copy->GetStringWidth("Kelvarra"), sans->GetStringWidth("Kelvarra"));
    auto* sys = dynamic_cast<Vrim::SysFont*>(mManager->FindFont("FONT_SYS"));
    ASSERT_NE(sys, nullptr);
    EXPECT_TRUE(sys->mDrawShadow);
    EXPECT_FALSE(sys->mSimulateBold);

    // Unloading frees the data and keeps the records.
    mManager->UnloadGroup("Sounds");
    // Loading gave click 0, BEEP 1 and HUSH 2, but capitals sort before small letters, so the
    // table runs BEEP, HUSH, click. SOUND_MADE holds no id and causes no call.
    EXPECT_EQ(mSounds->mFreed, (std::vector<int>{1, 2, 0})); // in the table's order of ids
    mManager->UnloadGroup("Images");
    mManager->UnloadGroup("Fonts");
    EXPECT_FALSE(mManager->FindImage("IMAGE_PLAIN").GetImage());
    EXPECT_EQ(mManager->FindSoundId("SOUND_click"), -1);
    EXPECT_EQ(mManager->FindFont("FONT_SANS"), nullptr);
    // The count comes from the records, so it is the same before, during and after a load.
    EXPECT_EQ(mManager->CountGroupResources("Images"), 8);

    // A whole-group load enters the group; a second one loads nothing.
    ASSERT_TRUE(mManager->LoadGroup("Sounds"));
    EXPECT_TRUE(mManager->IsGroupLoaded("Sounds"));
    EXPECT_EQ(mSounds->CountLoadedSounds(), 3);
    // The group is already loaded, so the first step finds nothing. HasFailed below tells this
    // false from a failed load.
    mManager->BeginGroupLoad("Sounds");
    EXPECT_FALSE(mManager->LoadNextPending());
    EXPECT_FALSE(mManager->HasFailed());
    ASSERT_TRUE(mManager->LoadGroup("Images")) << mManager->GetFailureText();
    EXPECT_NE(mManager->FindImage("IMAGE_PLAIN").GetImage(), nullptr);
    mManager->UnloadGroup("Sounds");
    EXPECT_FALSE(mManager->IsGroupLoaded("Sounds"));
}

// A screen-mode change re-applies every registered image's storage options on the main thread
// while the loading thread sets them on the images it loads (the ThreadSanitizer build reports it
// if the loading thread does that outside the image lock).
TEST_F(ResourceManagerTest, ImagesLoadWhileTheMainThreadReappliesEveryImagesStorage)
{
    MakeFixtureFiles();
    ASSERT_TRUE(mManager->LoadManifest(kFixture)) << mManager->GetFailureText();

    // Atomic because the main thread polls it while the loader writes it; a plain bool would be a
    // data race of the test's own.
    std::atomic<bool> done{false};
    std::thread loader([&] {
        // Stops at the first failure, because the next BeginGroupLoad would wipe the text that the
        // test prints.
        for (int round = 0; round < 20 && !mManager->HasFailed(); ++round) {
            // Without this the images of the first round would still be loaded, and the later
            // rounds would have nothing to do.
            mManager->UnloadGroup("Images");
            mManager->BeginGroupLoad("Images");
            while (mManager->LoadNextPending()) {
            }
        }
        done = true;
    });
    int rebuilds = 0;
    // The second condition gives at least one rebuild even if the loader finishes before this loop
    // starts.
    while (!done || rebuilds == 0) {
        mApp->RebuildAllImages();
        ++rebuilds;
    }
    // Must come before any ASSERT that can return from the test: destroying a thread that is still
    // joinable ends the process.
    loader.join();
    ASSERT_FALSE(mManager->HasFailed()) << mManager->GetFailureText();

    Vrim::Image* plain = mManager->FindImage("IMAGE_PLAIN").GetImage();
    ASSERT_NE(plain, nullptr);
    // The same results as in the single-threaded test: the repeated rebuilds neither undo the
    // palette form nor bring back the pixels IMAGE_FLAGS gave up.
    EXPECT_TRUE(Vrim::AsMemoryImage(plain)->IsPaletteForm());
    EXPECT_EQ(PixelAt(plain, 1, 1), 0xFFFF0000u);
    auto* flags = Vrim::AsMemoryImage(mManager->FindImage("IMAGE_FLAGS").GetImage());
    ASSERT_NE(flags, nullptr);
    EXPECT_TRUE(flags->mWantDiscard);
    EXPECT_EQ(flags->mBits, nullptr);
    Vrim::Image* ghost = mManager->FindImage("IMAGE_GHOST").GetImage();
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(PixelAt(ghost, 1, 0), 0x80FF8000u);
}

TEST_F(ResourceManagerTest, DefaultsPrefixIdsAndPaths)
{
    // No id is given, so ids have to come from the paths. The comment after the root element must
    // not upset the reader.
    Write("m.xml", "<ResourceManifest><Resources id=\"G\">\n"
                   "<SetDefaults path=\"images/\" idprefix=\"IMAGE_/\"/>\n"
                   "<Image path=\"ui/button\"/>\n"
                   "<Image path=\"!ui/knob.png\"/>\n"
                   "</Resources></ResourceManifest>\n"
                   "<!-- trailing comment -->\n");
    // Sets no defaults itself, so a prefix on X can only come from the manifest read before it.
    Write("n.xml", "<?xml version=\"1.0\"?><ResourceManifest><Resources id=\"H\">"
                   "<Image id=\"X\" path=\"x\"/></Resources></ResourceManifest>");
    ASSERT_TRUE(mManager->LoadManifest("m.xml")) << mManager->GetFailureText();
    ASSERT_TRUE(mManager->LoadManifest("n.xml")) << mManager->GetFailureText();
    // The id is the prefix without its closing slash plus the last part of the path, while the
    // path keeps its folder: "ui/button" gives IMAGE_button and images/ui/button.
    EXPECT_EQ(Image("IMAGE_button")->mPath, "images/ui/button");
    // A "!" path gets no default folder and keeps its extension, though the id made from it drops
    // both folder and extension.
    EXPECT_EQ(Image("IMAGE_knob")->mPath, "!ui/knob.png");
    // Defaults carry over into later manifests.
    EXPECT_EQ(Image("IMAGE_X")->mPath, "images/x");
    // The path and id defaults carry over, but the group is the one the record stands in.
    EXPECT_EQ(Image("IMAGE_X")->mGroup, "H");
}

TEST_F(ResourceManagerTest, LookupsOfUnknownIdsAnswerEmptyOrThrow)
{
    // The Find calls report an unknown id by an empty answer and record no failure; the Require
    // calls further down both record one and throw.
    EXPECT_FALSE(mManager->FindImage("IMAGE_NONE").GetImage());
    EXPECT_EQ(mManager->FindSoundId("SOUND_NONE"), -1);
    EXPECT_EQ(mManager->FindFont("FONT_NONE"), nullptr);
    EXPECT_FALSE(mManager->HasFailed());

    // A group nobody names loads nothing and counts as loaded.
    EXPECT_TRUE(mManager->LoadGroup("Nowhere"));
    EXPECT_TRUE(mManager->IsGroupLoaded("Nowhere"));

    try {
        mManager->RequireImage("IMAGE_NONE");
        FAIL();
    } catch (const Vrim::ResourceManagerException& e) {
        EXPECT_STREQ(e.what(), "Image resource not found: IMAGE_NONE");
    }
    // The first failure stays the text of later throws.
    try {
        mManager->RequireSoundId("SOUND_NONE");
        FAIL();
    } catch (const Vrim::ResourceManagerException& e) {
        EXPECT_STREQ(e.what(), "Image resource not found: IMAGE_NONE");
    }
    // Used for its side effect: it clears the recorded failure, so the next throw carries its own
    // text. The group has no records, so nothing gets loaded.
    mManager->BeginGroupLoad("Nowhere");
    EXPECT_THROW(mManager->RequireSoundId("SOUND_NONE"), Vrim::ResourceManagerException);
    EXPECT_EQ(mManager->GetFailureText(), "Sound resource not found: SOUND_NONE");
    mManager->BeginGroupLoad("Nowhere");
    EXPECT_THROW(mManager->RequireFont("FONT_NONE"), Vrim::ResourceManagerException);
    EXPECT_EQ(mManager->GetFailureText(), "Font resource not found: FONT_NONE");

    // Program-made records answer empty only where gaps are allowed.
    Write("p.xml", "<ResourceManifest><Resources id=\"P\"><Image id=\"GAP\" path=\"!program\"/>"
                   "</Resources></ResourceManifest>");
    // Clears the font failure before the next manifest is read.
    mManager->BeginGroupLoad("Nowhere");
    ASSERT_TRUE(mManager->LoadManifest("p.xml"));
    EXPECT_THROW(mManager->RequireImage("GAP"), Vrim::ResourceManagerException);
    // Looked at when the lookup is made, so it works for records read before it was set.
    mManager->mAllowProgramGaps = true;
    EXPECT_FALSE(mManager->RequireImage("GAP").GetImage());
}

// Manifests that fail while being read, with the text each records.
TEST_F(ResourceManagerTest, ManifestFailureTextsCarryLineAndFile)
{
    struct Case {
        const char* manifest;
        const char* text; // before the line and file suffix
        int line;
    };
    const Case cases[] = {
        {"<Other/>", "Expecting ResourceManifest tag", 1},
        {"<!-- only -->\n", "Expecting ResourceManifest tag", 2},
        {"<ResourceManifest>\n<Resources>\n</Resources></ResourceManifest>", "No id specified.", 2},
        {"<ResourceManifest>\n<Resources id=\"\"/></ResourceManifest>", "No id specified.", 2},
        {"<ResourceManifest>\n<Group id=\"G\"/></ResourceManifest>", "Invalid Section 'Group'", 2},
        {"<ResourceManifest>\nstray<Resources id=\"G\"/></ResourceManifest>", "Element Not Expected 'stray'", 2},
        {"<ResourceManifest><Resources id=\"G\">\n<Music path=\"a\"/></Resources></ResourceManifest>",
         "Invalid Section 'Music'", 2},
        {"<ResourceManifest><Resources id=\"G\">\ntext</Resources></ResourceManifest>",
         "Element Not Expected 'text'", 2},
        {"<ResourceManifest><Resources id=\"G\">\n<Image path=\"a\"><x/></Image></Resources></ResourceManifest>",
         "Unexpected element found.", 2},
        {"<ResourceManifest><Resources id=\"G\">\n<Image path=\"a\">t</Image></Resources></ResourceManifest>",
         "Unexpected element found.", 2},
        {"<ResourceManifest><Resources id=\"G\">\n<Sound id=\"S\"/></Resources></ResourceManifest>",
         "No path specified.", 2},
        {"<ResourceManifest><Resources id=\"G\">\n<Image path=\"a\"/>\n<Image path=\"b/a.png\"/>"
         "</Resources></ResourceManifest>",
         "Resource already defined.", 3},
        {"<ResourceManifest><Resources id=\"G\">\n<Image path=\"a\" anim=\"spin\"/></Resources></ResourceManifest>",
         "Invalid animation type.", 2},
        {"<ResourceManifest><Resources id=\"G\">\n<Font path=\"!sys:Arial\"/></Resources></ResourceManifest>",
         "SysFont needs point size", 2},
        {"<ResourceManifest><Resources id=\"G\">\n<Font path=\"!sys:Arial\" size=\"0\"/></Resources></ResourceManifest>",
         "SysFont needs point size", 2},
        // The cel arithmetic divides by rows and cols.
        {"<ResourceManifest><Resources id=\"G\">\n<Image path=\"a\" rows=\"0\"/></Resources></ResourceManifest>",
         "Invalid rows value.", 2},
        {"<ResourceManifest><Resources id=\"G\">\n<Image path=\"a\" cols=\"many\"/></Resources></ResourceManifest>",
         "Invalid cols value.", 2},
        {"<ResourceManifest><Resources id=\"G\">\n<Image path=\"a\" cols=\"-2\"/></Resources></ResourceManifest>",
         "Invalid cols value.", 2},
        // The reader's own failure.
        {"<ResourceManifest><Resources id=\"G\">\n</Other></ResourceManifest>",
         "End 'Other' Doesn't Match Start 'Resources'", 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A different name per case, which also shows that the text names the file being read.
        const std::string name = "case" + std::to_string(n++) + ".xml";
        Write(name, c.manifest);
        // A new manager each time, so no failure, default or record passes from one case to the
        // next.
        ResourceManager manager(mApp.get());
        EXPECT_FALSE(manager.LoadManifest(name)) << c.manifest;
        EXPECT_TRUE(manager.HasFailed());
        EXPECT_EQ(manager.GetFailureText(),
                  std::string(c.text) + " on Line " + std::to_string(c.line) + " in File '" + name + "'")
            << c.manifest;
        // The reader is let go on the failing path as well.
        EXPECT_EQ(manager.mReader, nullptr);
    }

    ResourceManager missing(mApp.get());
    EXPECT_FALSE(missing.LoadManifest("absent.xml"));
    // No line or file suffix: nothing was opened that could have a line.
    EXPECT_EQ(missing.GetFailureText(), "Resource file not found: absent.xml");
}

TEST_F(ResourceManagerTest, ValidRowsAndColsReadLikeAtoi)
{
    // Digits are read up to the first other character and leading blanks are skipped, so "3x" is 3
    // and " 4" is 4. Rows and cols are refused only when the result is not above zero.
    Write("m.xml", "<ResourceManifest><Resources id=\"G\">"
                   "<Image id=\"A\" path=\"a\" rows=\"2\" cols=\"3x\"/>"
                   "<Image id=\"B\" path=\"b\" rows=\" 4\" total=\"\"/>"
                   "<Image id=\"C\" path=\"c\" anim=\"none\" framemap=\"1,2\"/>"
                   "</Resources></ResourceManifest>");
    ASSERT_TRUE(mManager->LoadManifest("m.xml")) << mManager->GetFailureText();
    EXPECT_EQ(Image("A")->mCels, 6);
    EXPECT_EQ(Image("A")->mCols, 3);
    EXPECT_EQ(Image("B")->mRows, 4);
    // A total that is present but empty reads as 0 and still replaces rows times columns, which
    // would be 4 here.
    EXPECT_EQ(Image("B")->mCels, 0);
    // With anim "none" the animation attributes are not read.
    EXPECT_EQ(Image("C")->mAnimation.mType, Vrim::ImageAnimationType::None);
    EXPECT_TRUE(Image("C")->mAnimation.mFrameMap.empty());
}

// Records that fail to load: the text, and the records before them stay loaded.
TEST_F(ResourceManagerTest, LoadFailureTexts)
{
    MakeFixtureFiles();
    // 3 x 3 against the 4 x 4 of images/plain.
    SavePicture("images/small_mask.png", 3, 3, [](int, int) { return 0xFFFFFFFFu; });
    // A grid must have the size of one cel. The sheet's cels are 30 / 3 by 20 / 2, that is 10 x
    // 10, so this one is a row too tall.
    SavePicture("images/tall_grid.png", 10, 11, [](int, int) { return 0xFFFFFFFFu; });
    struct Case {
        const char* entry;
        const char* text;
    };
    // The managers share one application, and FIRST already uses images/plain. The variants v1 to
    // v3 make the tested images separate ones, so a failing alpha step does not work on a picture
    // another record holds.
    const Case cases[] = {
        {"<Image id=\"X\" path=\"images/none\"/>", "Failed to load image: images/none"},
        {"<Image id=\"X\" path=\"images/plain\" variant=\"v1\" alphaimage=\"images/none\"/>",
         "Failed to load image: images/none"},
        {"<Image id=\"X\" path=\"images/plain\" variant=\"v2\" alphaimage=\"images/small_mask\"/>",
         "AlphaImage size mismatch between images/plain and images/small_mask"},
        {"<Image id=\"X\" path=\"images/sheet\" rows=\"2\" cols=\"3\" alphagrid=\"images/none\"/>",
         "Failed to load image: images/none"},
        {"<Image id=\"X\" path=\"images/sheet\" variant=\"v3\" rows=\"2\" cols=\"3\" alphagrid=\"images/tall_grid\"/>",
         "GridAlphaImage size mismatch between images/sheet and images/tall_grid"},
        {"<Sound id=\"X\" path=\"sounds/none\"/>", "Failed to load sound: sounds/none"},
        {"<Font id=\"X\" path=\"!ref:FONT_NONE\"/>", "Ref font not found: FONT_NONE"},
        {"<Font id=\"X\" path=\"fonts/none.txt\"/>", "Failed to load font: fonts/none.txt"},
        {"<Font id=\"X\" path=\"fonts/digits.txt\" image=\"fonts/none\"/>", "Failed to load image: fonts/none"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "load" + std::to_string(n++) + ".xml";
        // The faulty entry stands between two good ones, and records load in manifest order: FIRST
        // shows that earlier work is kept, LAST that nothing after the failure is tried.
        Write(name, std::string("<ResourceManifest><Resources id=\"G\">"
                                "<Image id=\"FIRST\" path=\"images/plain\"/>") +
                        c.entry + "<Image id=\"LAST\" path=\"images/body\"/></Resources></ResourceManifest>");
        ResourceManager manager(mApp.get());
        ASSERT_TRUE(manager.LoadManifest(name)) << manager.GetFailureText();
        EXPECT_FALSE(manager.LoadGroup("G")) << c.entry;
        EXPECT_EQ(manager.GetFailureText(), c.text);
        EXPECT_FALSE(manager.IsGroupLoaded("G"));
        EXPECT_NE(manager.FindImage("FIRST").GetImage(), nullptr);
        // Holds also where the picture itself loaded and only its alpha image or grid failed: the
        // record stays empty.
        EXPECT_FALSE(manager.FindImage("X").GetImage());
        EXPECT_EQ(manager.FindFont("X"), nullptr);
        EXPECT_FALSE(manager.LoadNextPending()); // stays failed until the next group load
        EXPECT_FALSE(manager.FindImage("LAST").GetImage());
    }

    Write("sounds.xml", "<ResourceManifest><Resources id=\"S\"><Sound id=\"A\" path=\"sounds/beep\"/>"
                        "</Resources></ResourceManifest>");
    ResourceManager manager(mApp.get());
    ASSERT_TRUE(manager.LoadManifest("sounds.xml"));
    // The name is known to the fake, so running out of ids is the one thing that can fail here.
    mSounds->mCapacity = 0;
    EXPECT_FALSE(manager.LoadGroup("S"));
    EXPECT_EQ(manager.GetFailureText(), "Out of free sound ids");
    mSounds->mCapacity = 256;
    // A new group load clears the failure and tries the same record again, so the caller needs no
    // reset of its own.
    EXPECT_TRUE(manager.LoadGroup("S"));
    EXPECT_EQ(manager.FindSoundId("A"), 0);
}

// A file that is there but refused: the text names the file found and what about it is refused.
TEST_F(ResourceManagerTest, RefusedFilesSayWhy)
{
    MakeFixtureFiles();
    fs::create_directories("images");
    fs::copy_file(std::string(KELVARRA_FIXTURES) + "/images/palette.tga", "images/palette.tga");
    // MakeFixtureFiles only names sounds to the fake and makes no such folder.
    fs::create_directories("sounds");
    fs::copy_file(std::string(KELVARRA_FIXTURES) + "/sound/float32.wav", "sounds/float.wav");
    // The fake opens no files and so has no reason to give; the real manager does. This assignment
    // deletes the fake, so mSounds must not be used from here on.
    mApp->mSoundManager = std::make_unique<Vrim::DSoundManager>(reinterpret_cast<void*>(1), false, plat::AudioBackend::Silent);

    // The file is named with the extension that was found, while the record's path has none.
    const std::string refusedTga = "images/palette.tga: colour-mapped TGA (image type 1) is not supported";
    struct Case {
        const char* entry;
        std::string text;
    };
    // The parentheses appear only when a file was found and refused. The absent sound comes
    // straight after the refused one on the same sound manager, so a reason left over from that
    // load would show up in its text.
    const Case cases[] = {
        {"<Image id=\"X\" path=\"images/palette\"/>", "Failed to load image: images/palette (" + refusedTga + ")"},
        {"<Image id=\"X\" path=\"images/plain\" alphaimage=\"images/palette\"/>",
         "Failed to load image: images/palette (" + refusedTga + ")"},
        {"<Sound id=\"X\" path=\"sounds/float\"/>",
         "Failed to load sound: sounds/float (sounds/float.wav: format tag 3 (floating point) is not supported)"},
        {"<Sound id=\"X\" path=\"sounds/none\"/>", "Failed to load sound: sounds/none"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Adds the entry to every failure message inside the loop, including those of the ASSERT.
        SCOPED_TRACE(c.entry);
        const std::string name = "refused" + std::to_string(n++) + ".xml";
        Write(name, std::string("<ResourceManifest><Resources id=\"G\">") + c.entry + "</Resources></ResourceManifest>");
        ResourceManager manager(mApp.get());
        ASSERT_TRUE(manager.LoadManifest(name)) << manager.GetFailureText();
        EXPECT_FALSE(manager.LoadGroup("G"));
        EXPECT_EQ(manager.GetFailureText(), c.text);
    }
    // An image that failed before is kept as failed; its text still says why.
    ResourceManager again(mApp.get());
    // The same path has failed twice by now on this application, which outlives the managers of
    // the loop.
    Write("again.xml", "<ResourceManifest><Resources id=\"G\"><Image id=\"X\" path=\"images/palette\"/>"
                       "</Resources></ResourceManifest>");
    ASSERT_TRUE(again.LoadManifest("again.xml"));
    EXPECT_FALSE(again.LoadGroup("G"));
    EXPECT_EQ(again.GetFailureText(), "Failed to load image: images/palette (" + refusedTga + ")");
}

TEST_F(ResourceManagerTest, RedefinitionUpdatesTheEarlierRecordWhenAllowed)
{
    // The second entry names neither rows nor the first path, so the result shows which values
    // survive.
    Write("m.xml", "<ResourceManifest><Resources id=\"G\"><Image id=\"A\" path=\"one\" rows=\"2\"/>"
                   "<Image id=\"A\" path=\"two\" cols=\"3\"/></Resources></ResourceManifest>");
    // Has to be set before the manifest is read; otherwise the second entry ends the read with
    // "Resource already defined."
    mManager->mAllowRedefinition = true;
    ASSERT_TRUE(mManager->LoadManifest("m.xml")) << mManager->GetFailureText();
    EXPECT_TRUE(mManager->mLastWasDuplicate);
    EXPECT_EQ(Image("A")->mPath, "two");
    // Kept from the first entry: a redefinition changes the attributes it gives and leaves the
    // others.
    EXPECT_EQ(Image("A")->mRows, 2);
    EXPECT_EQ(Image("A")->mCols, 3);
    // The updated record is not listed a second time, so the group does not hold it twice.
    EXPECT_EQ(mManager->mGroups["G"].size(), 1u);
}

} // namespace
