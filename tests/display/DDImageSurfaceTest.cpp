// Display images: surfaces made from the pixels, colour keys, the counted lock, read-back and
// the storage states, and the drawing-path choice.
#include <gtest/gtest.h>

#include <vector>

#include "DisplayTestSupport.h"

namespace {

using namespace displaytest;
using Vrim::DDImage;
using DrawPath = Vrim::DDImage::DrawPath;

// Gives the tests two helpers on top of the display fixture. Image copies nothing into a surface
// by itself: it only hands w * h pixels, row by row, to a new DDImage, so a test still has to call
// CreateSurfaceFromPixels, or something that leads to it, before it looks at mSurface.
class DDImageSurface : public DisplayTest {
protected:
    std::unique_ptr<DDImage> Image(const std::vector<uint32_t>& pixels, int w, int h)
    {
        auto image = std::make_unique<DDImage>(mDisplay);
        image->SetPixels(pixels.data(), w, h, true);
        return image;
    }
    // Needs an image whose surface already exists, since mSurface is dereferenced unchecked. The
    // key starts with two unlikely, unequal values, so a call that left it unwritten would show up
    // in the comparisons.
    static plat::DDColorKey KeyOf(DDImage& image)
    {
        plat::DDColorKey key{0xDEAD, 0xBEEF};
        EXPECT_EQ(image.mSurface->GetColorKey(plat::DDCKEY_SRCBLT, &key), plat::DD_OK);
        return key;
    }
};

TEST_F(DDImageSurface, OpaqueImagesGetAnUnkeyedSurfaceAndTranslucentOnesNone)
{
    ASSERT_EQ(InitWindowed(plat::ddformat::X8R8G8B8), Vrim::RESULT_OK);
    auto opaque = Image({0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC}, 2, 2);
    ASSERT_TRUE(opaque->CreateSurfaceFromPixels());
    EXPECT_TRUE(opaque->mWantSurface);
    plat::DDColorKey key;
    // With every alpha at 0xFF there is nothing to skip while drawing, so the surface must report
    // that it has no key at all rather than a key of 0.
    EXPECT_EQ(opaque->mSurface->GetColorKey(plat::DDCKEY_SRCBLT, &key), plat::DDERR_NOCOLORKEY);
    EXPECT_EQ(SurfaceView{opaque->mSurface}.Get(1, 1), 0xAABBCCu);
    EXPECT_TRUE(opaque->mSurface->Caps() & plat::DDSCAPS_SYSTEMMEMORY);

    // One alpha of 0x80 is enough to rule a surface out: a colour key can only show or skip a
    // pixel, never blend it. Creation, GetSurface and LockSurface must then all refuse, leaving
    // mSurface null.
    auto translucent = Image({0xFF112233, 0x80445566}, 2, 1);
    EXPECT_FALSE(translucent->CreateSurfaceFromPixels());
    EXPECT_EQ(translucent->mSurface, nullptr);
    EXPECT_EQ(translucent->GetSurface(), nullptr);
    EXPECT_FALSE(translucent->LockSurface());
}

TEST_F(DDImageSurface, SixteenBitKeyIsTheLowestValueNoOpaquePixelUses)
{
    ASSERT_EQ(InitWindowed(plat::ddformat::R5G6B5), Vrim::RESULT_OK);
    // The first transparent pixel is black and opaque black occurs: 0x0000 is taken.
    auto image = Image({0x00000000, 0xFF000000, 0xFFFFFFFF, 0x00000000}, 4, 1);
    // White takes 0xFFFF and opaque black takes 0x0000, so the search from 0 stops at 0x0001. Both
    // clear pixels are then stored as 0x0001, while opaque black keeps 0x0000 and still gets
    // drawn.
    ASSERT_TRUE(image->CreateSurfaceFromPixels());
    EXPECT_EQ(KeyOf(*image).low, 0x0001u);
    EXPECT_EQ(KeyOf(*image).high, 0x0001u);
    const SurfaceView v{image->mSurface};
    EXPECT_EQ(v.Get(0, 0), 0x0001u);
    EXPECT_EQ(v.Get(1, 0), 0x0000u);
    EXPECT_EQ(v.Get(2, 0), 0xFFFFu);
    EXPECT_EQ(v.Get(3, 0), 0x0001u);

    // 0x0001 in use as well (blue 8 converts to 1): the next free value.
    auto crowded = Image({0x00000000, 0xFF000000, 0xFF000008}, 3, 1);
    ASSERT_TRUE(crowded->CreateSurfaceFromPixels());
    EXPECT_EQ(KeyOf(*crowded).low, 0x0002u);

    // No opaque pixel converts to 0 here, so the very first candidate is free and becomes the key.
    auto free = Image({0x00000000, 0xFFFFFFFF}, 2, 1);
    ASSERT_TRUE(free->CreateSurfaceFromPixels());
    EXPECT_EQ(KeyOf(*free).low, 0x0000u);
}

TEST_F(DDImageSurface, ThirtyTwoBitKeyKeepsTheImageFormAndAvoidsOpaqueColours)
{
    ASSERT_EQ(InitWindowed(plat::ddformat::X8R8G8B8), Vrim::RESULT_OK);
    // The clear pixel's own colour, 0x123456, also occurs opaque, so it cannot be the key. Zero is
    // taken by opaque black, which leaves 0x000001, and the clear pixel is rewritten to that
    // value.
    auto image = Image({0x00123456, 0xFF123456, 0xFF000000}, 3, 1);
    ASSERT_TRUE(image->CreateSurfaceFromPixels());
    EXPECT_EQ(KeyOf(*image).low, 0x000001u);
    const SurfaceView v{image->mSurface};
    EXPECT_EQ(v.Get(0, 0), 0x000001u);
    EXPECT_EQ(v.Get(1, 0), 0x123456u);

    // Here the clear pixel's colour occurs in no opaque pixel, so it stays the key although the
    // lower value 0 is free as well.
    auto keyed = Image({0xFF000001, 0x00ABCDEF}, 2, 1);
    ASSERT_TRUE(keyed->CreateSurfaceFromPixels());
    EXPECT_EQ(KeyOf(*keyed).low, 0xABCDEFu);
}

TEST_F(DDImageSurface, LockCountsNestAndUnlockPastZeroDoesNothing)
{
    ASSERT_EQ(InitWindowed(plat::ddformat::X8R8G8B8), Vrim::RESULT_OK);
    auto image = Image({0xFF000000, 0xFF000000}, 2, 1);
    // No surface was made beforehand: the first lock has to create it from the pixels. The second
    // lock only raises the count, so the surface stays locked until the second unlock.
    ASSERT_TRUE(image->LockSurface());
    ASSERT_TRUE(image->LockSurface());
    EXPECT_TRUE(image->UnlockSurface());
    EXPECT_TRUE(image->mSurface->IsLockedNow());
    EXPECT_TRUE(image->UnlockSurface());
    EXPECT_FALSE(image->mSurface->IsLockedNow());
    // A surplus unlock reports success and leaves the count at 0; a negative count would put later
    // lock and unlock pairs out of step.
    EXPECT_TRUE(image->UnlockSurface());
    EXPECT_EQ(image->mLockCount, 0);

    // The draw surface of a display in 3D mode is never locked.
    DDImage* screen = mDisplay->GetScreenImage();
    EXPECT_TRUE(screen->LockSurface());
    EXPECT_TRUE(screen->UnlockSurface());
    // Only the flag is switched, after a 2D set-up, which is enough for the lock, GetPixels and
    // the path choice to change. It is switched back before the fixture takes the display down.
    mDisplay->mIs3D = true;
    EXPECT_FALSE(screen->LockSurface());
    EXPECT_FALSE(screen->UnlockSurface());
    EXPECT_EQ(screen->GetPixels(), nullptr);
    EXPECT_EQ(screen->ChooseDrawPath(), DrawPath::Direct3D);
    mDisplay->mIs3D = false;
}

TEST_F(DDImageSurface, ReadBackWidensChannelsAndKeepsTransparency)
{
    ASSERT_EQ(InitWindowed(plat::ddformat::R5G6B5), Vrim::RESULT_OK);
    auto image = Image({0xFFFFFFFF, 0xFF000000}, 2, 1);
    ASSERT_TRUE(image->CreateSurfaceFromPixels());
    // Leaves the surface as the sole copy, so the next GetPixels has to read it back. White is
    // stored as 0xFFFF: 31 << 3 gives 0xF8 for red and blue, 63 << 2 gives 0xFC for green, and the
    // alpha returns as 0xFF.
    image->DropMemoryCopies();
    const uint32_t* back = image->GetPixels();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back[0], 0xFFF8FCF8u);
    EXPECT_EQ(back[1], 0xFF000000u);

    // A colour-keyed image through a display re-initialisation: its clear pixels stay clear.
    for (const plat::DDPixelFormat& format : {plat::ddformat::R5G6B5, plat::ddformat::X8R8G8B8}) {
        ASSERT_EQ(InitWindowed(format), Vrim::RESULT_OK);
        auto keyed = Image({0x00000000, 0xFF000000, 0xFF808080, 0x00FFFFFF}, 2, 2);
        // Both wishes are set before DiscardPixels, which must build the surface first and only
        // then let the memory pixels go; otherwise the picture would be lost.
        keyed->mWantDiscard = true;
        keyed->mWantSurface = true;
        keyed->DiscardPixels(); // the surface becomes the only copy
        ASSERT_NE(keyed->mSurface, nullptr);
        EXPECT_EQ(keyed->mBits, nullptr);
        // The surface held the only copy, so it has to be read back to memory before it is
        // released. The display is then set up again, and the pixels must still be there.
        mApp->FreeNativeImageData();
        EXPECT_EQ(keyed->mSurface, nullptr);
        ASSERT_EQ(InitWindowed(format), Vrim::RESULT_OK);
        const uint32_t* pixels = keyed->GetPixels();
        ASSERT_NE(pixels, nullptr);
        // Only the alpha of the clear pixels is checked, because their colour may have been
        // replaced by the key.
        EXPECT_EQ(pixels[0] >> 24, 0u);
        EXPECT_EQ(pixels[1], 0xFF000000u);
        EXPECT_EQ(pixels[2] >> 24, 0xFFu);
        EXPECT_EQ(pixels[3] >> 24, 0u);
        // The flags are worked out again from the pixels that were read back. Alphas of just 0 and
        // 0xFF mean transparency without translucency, which is what allows a keyed surface to be
        // rebuilt.
        keyed->MarkPixelsChanged();
        keyed->UpdateAlphaFlags();
        EXPECT_TRUE(keyed->mHasTransparency);
        EXPECT_FALSE(keyed->mHasTranslucency);
        mApp->RebuildAllImages();
        ASSERT_NE(keyed->mSurface, nullptr);
        const plat::DDColorKey key = KeyOf(*keyed);
        const SurfaceView v{keyed->mSurface};
        // Positions (0, 0) and (1, 1) are pixels 0 and 3, the clear ones; (0, 1) is pixel 2, the
        // opaque grey, and must differ from the key.
        EXPECT_EQ(v.Get(0, 0), key.low);
        EXPECT_EQ(v.Get(1, 1), key.low);
        EXPECT_NE(v.Get(0, 1), key.low);
    }
}

TEST_F(DDImageSurface, StorageStatesFollowTheirOperations)
{
    ASSERT_EQ(InitWindowed(plat::ddformat::X8R8G8B8), Vrim::RESULT_OK);
    auto image = Image({0xFF010203, 0xFF040506}, 2, 1);
    ASSERT_TRUE(image->CreateSurfaceFromPixels());

    // Video memory wanted: the pixels are kept and the next surface is made there.
    image->SetWantVideoMemory(true);
    EXPECT_EQ(image->mSurface, nullptr);
    ASSERT_NE(image->mBits, nullptr);
    EXPECT_EQ(image->mBits[1], 0xFF040506u);
    ASSERT_TRUE(image->CreateSurfaceFromPixels());
    EXPECT_TRUE(image->mSurface->Caps() & plat::DDSCAPS_VIDEOMEMORY);

    // New memory pixels drop the surface, so the next one shows them.
    image->GetPixels()[0] = 0xFF0A0B0C;
    image->MarkPixelsChanged();
    EXPECT_EQ(image->mSurface, nullptr);
    ASSERT_TRUE(image->CreateSurfaceFromPixels());
    EXPECT_EQ(SurfaceView{image->mSurface}.Get(0, 0), 0x0A0B0Cu);

    // Create keeps the alpha flags; the palette form of the old size goes.
    image->ForceAlphaFlags(true, false);
    ASSERT_TRUE(image->ConvertToPalette());
    EXPECT_EQ(image->mSurface, nullptr);
    image->Create(10, 10);
    EXPECT_TRUE(image->mHasTransparency);
    EXPECT_FALSE(image->mHasTranslucency);
    EXPECT_EQ(image->mColorIndices, nullptr);
    const uint32_t* fresh = image->GetPixels();
    ASSERT_NE(fresh, nullptr);
    // A 10 x 10 image has pixels 0 to 99, cleared to 0. The buffer holds one more element, the
    // sentinel at index 100, so the allocation must be w * h + 1.
    EXPECT_EQ(fresh[99], 0u);
    EXPECT_EQ(fresh[100], Vrim::MemoryImage::kSentinel);

    // Adopted surfaces stay with their image through the cache operations.
    DDImage* screen = mDisplay->GetScreenImage();
    // MarkPixelsChanged drops an ordinary image's surface, as seen above, but the screen image
    // uses the display's own. Comparing the pointer shows that it is still the same surface.
    plat::DirectDrawSurface* held = screen->mSurface;
    screen->FreeDisplayCaches();
    screen->FreeAllCaches();
    screen->DiscardPixels();
    screen->MarkPixelsChanged();
    EXPECT_EQ(screen->mSurface, held);
}

TEST_F(DDImageSurface, DrawingPathChoice)
{
    ASSERT_EQ(InitWindowed(plat::ddformat::X8R8G8B8), Vrim::RESULT_OK);
    // Each row changes one condition. Clear pixels need the first-pixel key to take the surface
    // path, translucent ones stay in software even with it, and an ordinary image on a 3D display
    // gets Software, whereas the screen image gets Direct3D.
    const struct {
        const char* name;
        std::vector<uint32_t> pixels;
        bool softwareOnly, firstPixelKey, is3D;
        DrawPath path;
    } cases[] = {
        {"opaque", {0xFF000000, 0xFFFFFFFF}, false, false, false, DrawPath::Surface},
        {"transparent", {0x00000000, 0xFFFFFFFF}, false, false, false, DrawPath::Software},
        {"keyed by first pixel", {0x00000000, 0xFFFFFFFF}, false, true, false, DrawPath::Surface},
        {"translucent", {0x80000000, 0xFFFFFFFF}, false, true, false, DrawPath::Software},
        {"software only", {0xFF000000, 0xFFFFFFFF}, true, false, false, DrawPath::Software},
        {"3D display", {0xFF000000, 0xFFFFFFFF}, false, false, true, DrawPath::Software},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Image(c.pixels, 2, 1);
        image->mSoftwareOnly = c.softwareOnly;
        image->mFirstPixelKey = c.firstPixelKey;
        mDisplay->mIs3D = c.is3D;
        EXPECT_EQ(image->ChooseDrawPath(), c.path);
        mDisplay->mIs3D = false;
    }
}

} // namespace

namespace {

class FirstPixelKey : public displaytest::DisplayTest {};

TEST_F(FirstPixelKey, TheFirstPixelIsTheKeyAndEveryPixelIsWrittenUnchanged)
{
    ASSERT_EQ(InitWindowed(plat::ddformat::R5G6B5), Vrim::RESULT_OK);
    Vrim::DDImage image(mDisplay);
    // Pixels 0 and 2 are both clear but differ in colour. Only red, 0xF800, becomes the key; blue
    // is stored as 0x001F, does not match it and so is not skipped when drawn.
    const uint32_t pixels[3] = {0x00FF0000, 0xFF00FF00, 0x000000FF};
    image.SetPixels(pixels, 3, 1, true);
    // Set before the surface is made, because the flag decides how the pixels are written and
    // which key is chosen.
    image.mFirstPixelKey = true;
    ASSERT_TRUE(image.CreateSurfaceFromPixels());
    const displaytest::SurfaceView v{image.mSurface};
    EXPECT_EQ(v.Get(0, 0), 0xF800u);
    EXPECT_EQ(v.Get(1, 0), 0x07E0u);
    EXPECT_EQ(v.Get(2, 0), 0x001Fu);
    plat::DDColorKey key;
    ASSERT_EQ(image.mSurface->GetColorKey(plat::DDCKEY_SRCBLT, &key), plat::DD_OK);
    EXPECT_EQ(key.low, 0xF800u);
    EXPECT_TRUE(image.SetSurfaceColorKey());
    ASSERT_EQ(image.mSurface->GetColorKey(plat::DDCKEY_SRCBLT, &key), plat::DD_OK);
    EXPECT_EQ(key.high, 0xF800u);
    // Without the flag SetSurfaceColorKey has no first pixel to go by and returns false.
    image.mFirstPixelKey = false;
    EXPECT_FALSE(image.SetSurfaceColorKey());
}

} // namespace

namespace {

class DisplayGone : public displaytest::DisplayTest {};

// An image that outlives its display keeps its pixels, draws in software and is freed without
// reaching the display.
TEST_F(DisplayGone, AnImageThatOutlivesItsDisplayKeepsItsPixels)
{
    ASSERT_EQ(InitWindowed(plat::ddformat::X8R8G8B8), Vrim::RESULT_OK);
    auto image = std::make_unique<Vrim::DDImage>(mDisplay);
    const uint32_t pixels[4] = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
    image->SetPixels(pixels, 2, 2, true);
    ASSERT_TRUE(image->CreateSurfaceFromPixels());
    // Destroys the display while the image is alive. The raw mDisplay pointer is cleared by hand,
    // as it would dangle; the image's own pointer and surface must have been cleared by the
    // display's destruction.
    mApp->mDDInterface.reset();
    mDisplay = nullptr;
    EXPECT_EQ(image->mDDInterface, nullptr);
    EXPECT_EQ(image->mSurface, nullptr);
    EXPECT_FALSE(image->CreateSurfaceFromPixels());
    EXPECT_EQ(image->GetPixels()[3], 0xFFAABBCCu);
    image.reset();
}

} // namespace
