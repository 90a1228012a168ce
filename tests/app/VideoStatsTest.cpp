// The video statistics box of the debug keys.
#include <memory>
#include <vector>

#include "TestApp.h"
#include "display/TextureGrid.h"
#include "graphics/MemoryImage.h"
#include "platform/ddraw/DirectDraw.h"
#include "sound/DSoundManager.h"

using namespace apptest;

namespace {

// Virtual-key codes of the function keys are consecutive, so F1 + 7 is F8.
constexpr int kF8 = plat::VK_F1 + 7;

// Owns what the test hangs on the app: the images and the off-screen surface. Both go before the
// app itself is torn down.
class VideoStatsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        plat::DDrawAdapter::Reset();
        // 32 << 20 bytes is 32 MB, which the statistics box shows as 32,768 KB.
        plat::DDrawAdapter::Config().videoMemory = 32u << 20;
    }
    void TearDown() override
    {
        // The grids are locals of the test body and are already gone when this runs, so the
        // pointers are cleared before the images are destroyed.
        for (auto& image : mImages)
            image->mTextureGrid = nullptr;
        mImages.clear();
        // Still null when the test stopped before creating the surface.
        if (mSurface)
            mSurface->Release();
        AppTest::TearDown();
        plat::DDrawAdapter::Reset();
    }

    // A registered image, with the grid hung on it when given.
    void AddImage(Vrim::TextureGrid* grid)
    {
        // Each image is constructed with the app's pointer, which is why TearDown empties the list
        // before the base class runs.
        mImages.push_back(std::make_unique<Vrim::MemoryImage>(mApp.get()));
        mImages.back()->Create(8, 8);
        mImages.back()->mTextureGrid = grid;
    }
    // Only the format and the byte count are filled in; these grids stand for texture memory
    // without holding textures.
    static Vrim::TextureGrid Grid(Vrim::TextureFormat format, int32_t bytes)
    {
        Vrim::TextureGrid grid;
        grid.mFormat = format;
        grid.mTextureBytes = bytes;
        return grid;
    }
    const plat::HeadlessBackend::ShownBox& LastBox()
    {
        EXPECT_FALSE(mBackend->ShownBoxes().empty());
        return mBackend->ShownBoxes().back();
    }

    std::vector<std::unique_ptr<Vrim::MemoryImage>> mImages;
    plat::DirectDrawSurface* mSurface = nullptr;
};

} // namespace

TEST_F(VideoStatsTest, F8ShowsImagesSoundsAndMemoryByTextureFormat)
{
    TestApp& app = MakeApp();
    // The display's DirectDraw object, with one off-screen surface of 1536 KB in video memory.
    ASSERT_EQ(plat::DDrawAdapter::FreeVideoMemory(), 32u << 20);
    ASSERT_TRUE(plat::Succeeded(plat::DirectDrawCreateEx(nullptr, &app.mDisplay->mDD7)));
    ASSERT_TRUE(plat::Succeeded(app.mDisplay->mDD7->SetCooperativeLevel(nullptr, plat::DDSCL_NORMAL)));
    plat::DDSurfaceDesc desc;
    desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
    // 1024 x 384 pixels at 4 bytes each are 1,572,864 bytes, the 1,536 KB expected as used.
    desc.width = 1024;
    desc.height = 384;
    desc.pixelFormat = plat::ddformat::X8R8G8B8;
    desc.caps = plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_VIDEOMEMORY;
    ASSERT_TRUE(plat::Succeeded(app.mDisplay->mDD7->CreateSurface(&desc, &mSurface)));

    auto* sounds = new Vrim::DSoundManager(reinterpret_cast<void*>(1), false);
    // The app owns the manager from here on; the raw pointer is kept only to load sounds through
    // its concrete type.
    app.mSoundManager.reset(sounds);
    // Slots 3 and 7 leave gaps, so the expected count of 2 is of loaded sounds and not of the
    // highest slot.
    ASSERT_TRUE(sounds->LoadSoundAt(3, KELVARRA_FIXTURES "/sound/tone_mono"));
    ASSERT_TRUE(sounds->LoadSoundAt(7, KELVARRA_FIXTURES "/sound/tone_stereo"));

    // Kilobytes are taken of each sum: the two 512-byte remainders make one more.
    Vrim::TextureGrid grids[] = {
        Grid(Vrim::TextureFormat_A8R8G8B8, 1024 * 1024 * 4),
        Grid(Vrim::TextureFormat_A4R4G4B4, 256 * 256 * 2 + 512),
        Grid(Vrim::TextureFormat_A4R4G4B4, 512),
        Grid(Vrim::TextureFormat_Palette8, 64 * 64 + 1024),
        Grid(Vrim::TextureFormat_None, 0),
    };
    // By reference, because the images keep the addresses: a loop copy would be gone after its
    // turn.
    for (Vrim::TextureGrid& grid : grids)
        AddImage(&grid);
    // An image without a grid still counts, giving 6 images, while the texture sums stay at 4,096
    // + 129 + 5 = 4,230 KB.
    AddImage(nullptr);

    EXPECT_TRUE(app.HandleDebugKey(kF8));
    EXPECT_EQ(LastBox().caption, "Video Stats");
    EXPECT_EQ(LastBox().text, "3D-Mode is Off (3D is Unsupported on this system)\r\n"
                              "\r\n"
                              "Num Images: 6\r\n"
                              "Num Sounds: 2\r\n"
                              "Video Memory: 1,536/32,768 KB\r\n"
                              "Texture Memory: 4,230 KB\r\n"
                              "A8R8G8B8: 1 - 4,096 KB\r\n"
                              "A4R4G4B4: 2 - 129 KB\r\n"
                              "R5G6B5: 0 - 0 KB\r\n"
                              "Palette8: 1 - 5 KB\r\n");

    // A destroyed image leaves the count and its textures the sums; 3D mode reads "On".
    mImages.front()->mTextureGrid = nullptr;
    // Leaves 5 images and 4,230 - 4,096 = 134 KB of textures.
    mImages.erase(mImages.begin());
    // Only the flag changes, so the first line reads "On" yet still says unsupported.
    app.mDisplay->mIs3D = true;
    EXPECT_TRUE(app.HandleDebugKey(kF8));
    const std::string text = LastBox().text;
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "3D-Mode is On (3D is Unsupported on this system)");
    EXPECT_NE(text.find("\r\nNum Images: 5\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nTexture Memory: 134 KB\r\nA8R8G8B8: 0 - 0 KB\r\n"), std::string::npos)
        << text;
    app.mDisplay->mIs3D = false;
}
