// One scene drawn on the screen image of a display in 2D and in 3D. The two differ only where
// 3D is to differ: a float-positioned image is filtered there. Everything else comes out the
// same, up to the rounding of the two ways of blending and filling.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "D3DTestSupport.h"
#include "display/DDImage.h"
#include "graphics/Graphics.h"

namespace {

using Vrim::Color;
using Vrim::DrawMode;
using Vrim::Rect;

class TwoAndThreeD : public displaytest::D3DTest {
protected:
    struct Scene {
        std::unique_ptr<Vrim::MemoryImage> opaque, translucent;
        std::vector<uint32_t> pixels; // 0xRRGGBB per screen pixel of the scene's area
    };

    // Translucent alphas stay clear of the rasteriser's limits (8 and 240), where its pixels
    // are left or written whole.
    void Draw(Scene& s)
    {
        ClearScreen(0x304050);
        Vrim::Graphics g(mDisplay->GetScreenImage());
        g.SetColor(Color(200, 30, 60));
        g.FillRect(10, 10, 30, 20);
        g.SetColor(Color(255, 255, 255, 100));
        g.FillRect(20, 20, 30, 20);
        g.SetColor(Color::White);
        g.DrawImage(s.opaque.get(), 60, 10);
        g.DrawImage(s.translucent.get(), 60, 40);
        g.SetColor(Color(255, 128, 64));
        g.DrawImage(s.opaque.get(), 100, 10);
        g.SetColor(Color::White);
        g.SetDrawMode(DrawMode::Additive);
        g.DrawImage(s.translucent.get(), 100, 40);
        g.SetDrawMode(DrawMode::Normal);
        g.DrawImageFloat(s.opaque.get(), 140.5f, 10.25f);
        s.pixels.clear();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                s.pixels.push_back(Screen(x, y));
    }
    Scene MakeScene()
    {
        Scene s;
        s.opaque = MakeImage(24, 16, [](int x, int y) {
            return 0xFF000000u | uint32_t(x * 10) << 16 | uint32_t(y * 15) << 8 | uint32_t((x ^ y) * 8);
        });
        // 32-bit textures: an opaque image would get 5-6-5 ones and lose its low bits in 3D.
        s.opaque->mFlags = Vrim::ImageFlag_UseA8R8G8B8;
        s.translucent = MakeImage(24, 16, [](int x, int y) {
            const uint32_t a = 16 + uint32_t(x + y) * 5; // 16 .. 211
            return a << 24 | 0xC08020u | uint32_t(x * 3);
        });
        return s;
    }

    static constexpr int kWidth = 180, kHeight = 70;
};

TEST_F(TwoAndThreeD, TheSameSceneDiffersOnlyWhereThreeDFilters)
{
    Scene flat = MakeScene();
    ASSERT_EQ(InitWindowed(plat::ddformat::X8R8G8B8), Vrim::RESULT_OK);
    ASSERT_FALSE(mDisplay->GetScreenImage()->IsDrawSurface3D());
    Draw(flat);

    mDisplay->ReleaseAll();
    Scene deep = MakeScene();
    Start3D();
    ASSERT_TRUE(mDisplay->GetScreenImage()->IsDrawSurface3D());
    Draw(deep);

    auto in = [](int x, int y, const Rect& r) {
        return x >= r.mX && x < r.mX + r.mWidth && y >= r.mY && y < r.mY + r.mHeight;
    };
    const Rect filtered(140, 10, 25, 17);
    const Rect solid(10, 10, 30, 20);
    const Rect blended[] = {Rect(20, 20, 30, 20), Rect(60, 40, 24, 16), Rect(100, 40, 24, 16)};
    bool filteredDiffers = false;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t a = flat.pixels[size_t(y) * kWidth + size_t(x)];
            const uint32_t b = deep.pixels[size_t(y) * kWidth + size_t(x)];
            if (in(x, y, filtered)) {
                filteredDiffers |= a != b;
                continue;
            }
            bool translucent = false;
            for (const Rect& r : blended)
                translucent |= in(x, y, r);
            int most = 0;
            for (int shift = 0; shift <= 16; shift += 8)
                most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
            // The surface blends out of 256, the rasteriser truncates two products.
            // The surface fills with its colour form, which loses a step ((200 x mask) >> 8);
            // translucent pixels blend out of 256 there, with two truncated products here.
            const int tolerated = translucent ? 2 : in(x, y, solid) ? 1 : 0;
            ASSERT_LE(most, tolerated) << x << "," << y << ": 2D " << std::hex << a << ", 3D " << b;
        }
    EXPECT_TRUE(filteredDiffers) << "a float position is filtered in 3D";
}

} // namespace
