// The system font on display images: the text goes onto the surface through its context, one
// line below where the image route places it, with the lock let go and the 3D scene closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "RecordingD3D.h"
#include "graphics/Graphics.h"
#include "graphics/SysFont.h"

namespace {

using namespace displaytest;
using Vrim::DDImage;

constexpr int kW = 48, kH = 30;
constexpr uint32_t kBackground = 0xFFF0E0D0;

class SysFontDirect : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        ASSERT_EQ(InitWindowed(plat::ddformat::X8R8G8B8), Vrim::RESULT_OK);
        mD3D = new RecordingD3D;
        mDisplay->mD3D.reset(mD3D);
    }
    void TearDown() override
    {
        mImages.clear();
        DisplayTest::TearDown();
    }
    DDImage* Image(uint32_t argb, bool surface)
    {
        auto image = std::make_unique<DDImage>(mDisplay);
        std::vector<uint32_t> pixels(size_t(kW) * kH, argb);
        image->SetPixels(pixels.data(), kW, kH, true);
        if (surface) {
            EXPECT_TRUE(image->CreateSurfaceFromPixels());
        }
        mImages.push_back(std::move(image));
        return mImages.back().get();
    }
    // The text, translated, in a colour; clipW limits the clip's width when positive.
    void Draw(Vrim::Image* target, int clipW = 0)
    {
        Vrim::Graphics g(target);
        g.Translate(5, 2);
        if (clipW > 0)
            g.IntersectClip(0, 0, clipW, kH);
        g.SetFont(&mFont);
        g.SetColor(Vrim::Color(20, 40, 200));
        g.DrawString("Kg", 3, mFont.GetAscent() + 1);
    }
    static uint32_t At(plat::DirectDrawSurface* s, int x, int y) { return SurfaceView{s}.Get(x, y) & 0xFFFFFF; }

    Vrim::SysFont mFont{"DejaVu Sans", 12};
    RecordingD3D* mD3D = nullptr;
    std::vector<std::unique_ptr<DDImage>> mImages;
};

TEST_F(SysFontDirect, TextGoesOntoTheSurfaceOneLineBelowTheImageRoute)
{
    DDImage* image = Image(kBackground, true);
    Draw(image);
    // The surface holds the only current pixels now.
    EXPECT_EQ(image->mBits, nullptr);

    Vrim::MemoryImage memory;
    std::vector<uint32_t> pixels(size_t(kW) * kH, kBackground);
    memory.SetPixels(pixels.data(), kW, kH, true);
    Draw(&memory);
    const uint32_t* expected = memory.GetPixels();

    int changed = 0;
    for (int x = 0; x < kW; ++x)
        EXPECT_EQ(At(image->mSurface, x, 0), kBackground & 0xFFFFFF) << x;
    for (int y = 0; y + 1 < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const uint32_t direct = At(image->mSurface, x, y + 1);
            const uint32_t routed = expected[y * kW + x] & 0xFFFFFF;
            changed += direct != (kBackground & 0xFFFFFF);
            // The two routes blend the same coverage; their roundings differ a little.
            for (int shift = 0; shift < 24; shift += 8)
                EXPECT_LE(std::abs(int((direct >> shift) & 0xFF) - int((routed >> shift) & 0xFF)), 3)
                    << x << "," << y;
        }
    }
    EXPECT_GT(changed, 20);
}

TEST_F(SysFontDirect, LockClipAndImagesWithoutSurface)
{
    // A locked image is unlocked for the text and locked again after it.
    DDImage* locked = Image(kBackground, true);
    ASSERT_TRUE(locked->LockSurface());
    Draw(locked);
    EXPECT_TRUE(locked->mSurface->IsLockedNow());
    EXPECT_EQ(locked->mLockCount, 1);
    EXPECT_TRUE(locked->UnlockSurface());
    EXPECT_FALSE(locked->mSurface->IsLockedNow());

    // Nothing outside the clip changes; inside it the text is drawn.
    DDImage* clipped = Image(kBackground, true);
    Draw(clipped, 7);
    int inside = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const bool changed = At(clipped->mSurface, x, y) != (kBackground & 0xFFFFFF);
            if (x >= 5 + 7) {
                EXPECT_FALSE(changed) << x << "," << y;
            }
            inside += changed;
        }
    }
    EXPECT_GT(inside, 0);

    // A translucent display image gets no surface: the text goes into its pixels as into a
    // memory image's, at the image route's place.
    DDImage* translucent = Image(0x80F0E0D0, false);
    Draw(translucent);
    EXPECT_EQ(translucent->mSurface, nullptr);
    Vrim::MemoryImage memory;
    std::vector<uint32_t> pixels(size_t(kW) * kH, 0x80F0E0D0);
    memory.SetPixels(pixels.data(), kW, kH, true);
    Draw(&memory);
    const uint32_t* bits = translucent->GetPixels();
    ASSERT_NE(bits, nullptr);
    EXPECT_TRUE(std::equal(bits, bits + kW * kH, memory.GetPixels()));
    EXPECT_FALSE(std::all_of(bits, bits + kW * kH, [](uint32_t p) { return p == 0x80F0E0D0u; }));
}

TEST_F(SysFontDirect, OnTheThreeDimensionalScreenTheSceneIsClosedFirst)
{
    DDImage* screen = mDisplay->GetScreenImage();
    mDisplay->mIs3D = true;
    const int before = mD3D->closedScenes;
    Draw(screen);
    EXPECT_EQ(mD3D->closedScenes, before + 1);
    int changed = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            changed += At(mDisplay->mDrawSurface, x, y) != 0;
    EXPECT_GT(changed, 20);
    mDisplay->mIs3D = false;

    // An image other than the screen leaves the scene alone.
    DDImage* other = Image(kBackground, true);
    mDisplay->mIs3D = true;
    Draw(other);
    EXPECT_EQ(mD3D->closedScenes, before + 1);
    mDisplay->mIs3D = false;
}

} // namespace
