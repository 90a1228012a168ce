// The registry of memory images and the shared-image table.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "app/TestApp.h"
#include "display/DDImage.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

namespace apptest {
namespace {

using ImageRegistryTest = AppTest;

// Loads take a while, so that a second request can arrive meanwhile.
class SlowImageApp : public TestApp {
public:
    using TestApp::TestApp;
    // Counts the load before it sleeps. A thread that sees mLoads above 0 therefore knows that a
    // load has begun, which the test with two threads uses as its signal.
    Vrim::DDImage* LoadDeviceImage(const std::string& path, bool, uint32_t) override
    {
        ++mLoads;
        std::this_thread::sleep_for(std::chrono::milliseconds(mLoadMs));
        auto* image = new Vrim::DDImage(mDDInterface.get());
        image->mPath = path;
        image->Create(2, 2);
        return image;
    }
    std::atomic<int> mLoads{0};
    // A plain int, so it has to be set before a second thread starts loading. The default of 0
    // makes loads return without a real delay.
    int mLoadMs = 0;
};

TEST_F(ImageRegistryTest, MemoryImagesRegisterThemselvesForTheirLifetime)
{
    TestApp& app = InitApp();
    auto* image = new Vrim::MemoryImage();
    EXPECT_EQ(app.mMemoryImages.count(image), 1u);
    // Create was not called on this image, so the three walks must cope with a registered image
    // that has no size yet.
    app.RebuildAllImages();
    app.FreeNativeImageData();
    app.FreeExtraImageBuffers();
    delete image;
    // The pointer is dangling by now. It serves as a lookup key here and is not dereferenced.
    EXPECT_EQ(app.mMemoryImages.count(image), 0u);
}

// The loading thread makes and draws images in steps; the main thread's walks over every image
// (a display set up again) wait for the step in hand and never meet an image half made (the
// ThreadSanitizer build reports the race if they do not).
TEST_F(ImageRegistryTest, WalksOverEveryImageWaitForTheLoadingStepInHand)
{
    TestApp& app = InitApp();
    constexpr int kSteps = 1000;
    std::vector<std::unique_ptr<Vrim::MemoryImage>> made;
    std::atomic<int> walks{0};
    std::atomic<bool> done{false};
    std::thread loading([&] {
        // The first step waits for one full walk by the main thread. Without this the loading
        // thread could finish its steps before any walk starts, and the two would hardly overlap.
        while (walks == 0)
            std::this_thread::yield();
        for (int i = 0; i < kSteps; ++i)
            app.RunLoadingStep([&] {
                // The image is constructed, which registers it, then sized and drawn within one
                // step. A walk can thus come before or after all of this, not in the middle.
                auto image = std::make_unique<Vrim::MemoryImage>();
                image->Create(8, 8);
                Vrim::Graphics g(image.get());
                g.SetColor(Vrim::Color(i % 256, 40, 80));
                g.FillRect(0, 0, 8, 8);
                made.push_back(std::move(image));
            });
        done = true;
    });
    while (!done) {
        app.FreeNativeImageData();
        app.RebuildAllImages();
        ++walks;
    }
    // The loading thread alone touches made until this join, so the vector needs no lock. Reading
    // it earlier would be a race.
    loading.join();
    ASSERT_EQ(made.size(), size_t(kSteps));
    // Index 9 is x 1, y 1 in a row of 8 pixels. For step 300 the red part is 300 % 256 = 44, so
    // the expected pixel is 0xFF2C2850.
    for (int i = 0; i < kSteps; ++i)
        ASSERT_EQ(made[size_t(i)]->GetPixels()[9], 0xFF000000u | uint32_t(i % 256) << 16 | 40u << 8 | 80u) << i;
}

TEST_F(ImageRegistryTest, KeysIgnoreLetterCaseAndVariantsAreSeparate)
{
    SlowImageApp app(mClock, mProduct, mFolder);
    app.Init();
    bool isNew = false;
    Vrim::SharedImageHandle a = app.AcquireSharedImage("images\\Brick.png", "", &isNew);
    EXPECT_TRUE(isNew);
    Vrim::SharedImageHandle b = app.AcquireSharedImage("IMAGES\\brick.PNG", "", &isNew);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(a.GetImage(), b.GetImage());
    EXPECT_EQ(a.GetImage()->mPath, "images\\Brick.png"); // loaded by the path as given
    // The path matches the first entry apart from letter case, but the variant "dim" is part of
    // the key. This makes a second load and a second entry.
    Vrim::SharedImageHandle c = app.AcquireSharedImage("images\\brick.png", "dim", &isNew);
    EXPECT_TRUE(isNew);
    EXPECT_NE(c.GetImage(), a.GetImage());
    EXPECT_EQ(app.mLoads, 2);
    EXPECT_EQ(app.mSharedImages.size(), 2u);
}

// The leading "!" stands for an image to be filled in later: the handle holds a real image of
// width 0, and LoadDeviceImage is not called.
TEST_F(ImageRegistryTest, ABangPathGivesAnEmptyDisplayImageWithoutLoading)
{
    SlowImageApp app(mClock, mProduct, mFolder);
    app.Init();
    bool isNew = false;
    Vrim::SharedImageHandle handle = app.AcquireSharedImage("!scratch", "", &isNew);
    EXPECT_TRUE(isNew);
    ASSERT_NE(handle.GetImage(), nullptr);
    EXPECT_EQ(handle.GetImage()->mWidth, 0);
    EXPECT_EQ(app.mLoads, 0);
}

TEST_F(ImageRegistryTest, AMissingFileKeepsANullEntryUntilItIsCleanedUp)
{
    TestApp& app = InitApp();
    bool isNew = false;
    {
        // The failed load is stored as an entry with a null image. The second request finds that
        // entry, so isNew is false although there is still no image.
        Vrim::SharedImageHandle handle = app.AcquireSharedImage(mFolder + "/none.png", "", &isNew);
        EXPECT_TRUE(isNew);
        EXPECT_EQ(handle.GetImage(), nullptr);
        Vrim::SharedImageHandle again = app.AcquireSharedImage(mFolder + "/none.png", "", &isNew);
        EXPECT_FALSE(isNew);
    }
    // Both handles ended with the block above, so this update finds the entry unreferenced and
    // removes it.
    app.PerformUpdate();
    EXPECT_TRUE(app.mSharedImages.empty());
}

TEST_F(ImageRegistryTest, AReleasedEntrySurvivesUntilTheNextUpdate)
{
    SlowImageApp app(mClock, mProduct, mFolder);
    app.Init();
    bool isNew = false;
    // A bare pointer does not count as a reference, so it cannot keep the entry alive. It is kept
    // to show that the same image comes back.
    Vrim::Image* first = nullptr;
    {
        Vrim::SharedImageHandle handle = app.AcquireSharedImage("a.png", "", &isNew);
        first = handle.GetImage();
    }
    // Dropping the last handle just sets this flag. The entry stays in the table until
    // PerformUpdate, and a request before then takes it up again without a load.
    EXPECT_TRUE(app.mCleanSharedImages);
    Vrim::SharedImageHandle again = app.AcquireSharedImage("A.PNG", "", &isNew);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(again.GetImage(), first);
    app.PerformUpdate();
    EXPECT_EQ(app.mSharedImages.size(), 1u); // still referenced
    again.Release();
    app.PerformUpdate();
    EXPECT_TRUE(app.mSharedImages.empty());
    // The entry is gone, so this request loads anew: one load for the first handle and one here
    // make 2.
    Vrim::SharedImageHandle fresh = app.AcquireSharedImage("a.png", "", &isNew);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(app.mLoads, 2);
}

TEST_F(ImageRegistryTest, ARequestDuringAnotherThreadsLoadGetsTheFinishedImage)
{
    SlowImageApp app(mClock, mProduct, mFolder);
    app.Init();
    app.mLoadMs = 100;
    Vrim::Image* loaded = nullptr;
    std::atomic<bool> started{false};
    std::thread loader([&] {
        started = true;
        bool isNew = false;
        Vrim::SharedImageHandle handle = app.AcquireSharedImage("slow.png", "", &isNew);
        loaded = handle.GetImage();
        handle.Release();
    });
    // mLoads rises at the start of the 100 ms sleep, so the request below arrives while the other
    // thread is still loading.
    while (!started || app.mLoads == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Starts as true so that the false expected below must have been written by the call.
    bool isNew = true;
    Vrim::SharedImageHandle handle = app.AcquireSharedImage("SLOW.PNG", "", &isNew);
    loader.join();
    EXPECT_FALSE(isNew);
    ASSERT_NE(handle.GetImage(), nullptr);
    EXPECT_EQ(handle.GetImage(), loaded);
    EXPECT_EQ(app.mLoads, 1);
}

TEST_F(ImageRegistryTest, ImagesOutlivingTheDisplayStillUnregisterSafely)
{
    TestApp& app = InitApp();
    auto* image = new Vrim::MemoryImage();
    // The display goes (as at a re-creation or in the application's destructor) while an image
    // lives on; the registry's lock is the application's, not the display's.
    app.mDDInterface.reset();
    app.mDisplay = nullptr;
    delete image;
    EXPECT_EQ(app.mMemoryImages.count(image), 0u);
}

TEST_F(ImageRegistryTest, CopiesOfARegionAreNewDisplayImages)
{
    TestApp& app = InitApp();
    Vrim::MemoryImage source;
    source.Create(4, 3);
    uint32_t* pixels = source.GetPixels();
    // The blue values run from 0 to 220 in steps of 20, so each pixel differs from the others and
    // a wrong offset shows up.
    for (int i = 0; i < 12; ++i)
        pixels[i] = 0xFF000000u | uint32_t(i * 20);
    source.MarkPixelsChanged();
    // What drawing the whole source into a display image gives (its Create keeps the alpha
    // flags), by which the copied region is checked.
    Vrim::DDImage reference(app.mDDInterface.get());
    reference.Create(4, 3);
    Vrim::Graphics(&reference).DrawImage(&source, 0, 0);
    const uint32_t* expected = reference.GetPixels();

    // The rectangle is x 1, y 1, width 2, height 2. In a source 4 pixels wide its rows start at 1
    // * 4 + 1 = 5 and 2 * 4 + 1 = 9, hence the indices 5, 6, 9 and 10 below.
    std::unique_ptr<Vrim::DDImage> copy(app.CopyImageRegion(&source, Vrim::Rect(1, 1, 2, 2)));
    ASSERT_EQ(copy->mWidth, 2);
    ASSERT_EQ(copy->mHeight, 2);
    const uint32_t* out = copy->GetPixels();
    EXPECT_EQ(out[0], expected[5]);
    EXPECT_EQ(out[1], expected[6]);
    EXPECT_EQ(out[2], expected[9]);
    EXPECT_EQ(out[3], expected[10]);
    // Guards against a copy and a reference that are both blank, which would pass the comparisons
    // above.
    EXPECT_NE(out[0], out[1]);
    std::unique_ptr<Vrim::DDImage> whole(app.CopyWholeImage(&source));
    EXPECT_EQ(whole->mWidth, 4);
    EXPECT_EQ(whole->GetPixels()[11], expected[11]);
}

} // namespace
} // namespace apptest
