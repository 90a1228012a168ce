// Every blit marks its source drawn, on every route and when it draws nothing; the destination
// is never marked.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "DisplayTestSupport.h"
#include "RecordingD3D.h"
#include "graphics/Matrix3x3.h"
#include "graphics/TexVertex.h"

namespace {

using namespace displaytest;
using Vrim::Color;
using Vrim::DDImage;
using Vrim::DrawMode;
using Vrim::Image;
using Vrim::Rect;

// Gives each test a windowed display on a 32-bit desktop whose 3D device is replaced by a
// RecordingD3D. The base SetUp has to run first because it creates mDisplay, and the replacement
// follows Init so that the recorder is the device in place when a test draws.
class DrawnFlag : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        ASSERT_EQ(InitWindowed(plat::ddformat::X8R8G8B8), Vrim::RESULT_OK);
        mDisplay->mD3D.reset(new RecordingD3D);
    }
};

TEST_F(DrawnFlag, EveryBlitMarksItsSource)
{
    const Rect src(0, 0, 4, 4);
    const Rect clip(0, 0, 16, 16);
    const Color white(255, 255, 255);
    const Vrim::Matrix3x3 identity;
    // The three vertices are identical, so the triangle has no area; its source must be marked all
    // the same.
    Vrim::TexVertex triangle[1][3] = {};
    struct Blit {
        const char* name;
        std::function<void(Image& dest, Image* source)> run;
    };
    // Besides ordinary draws the list has calls with nothing to draw, such as the empty rectangle.
    // The lambdas hold the rectangles, colour and matrix by reference, so the list must not
    // outlive them.
    const std::vector<Blit> blits = {
        {"Blt", [&](Image& d, Image* s) { d.Blt(s, 1, 1, src, white, DrawMode(0)); }},
        {"Blt additive", [&](Image& d, Image* s) { d.Blt(s, 1, 1, src, white, DrawMode(1)); }},
        {"Blt unknown mode", [&](Image& d, Image* s) { d.Blt(s, 1, 1, src, white, DrawMode(7)); }},
        {"Blt empty", [&](Image& d, Image* s) { d.Blt(s, 1, 1, Rect(0, 0, 0, 0), white, DrawMode(0)); }},
        {"BltFloat", [&](Image& d, Image* s) { d.BltFloat(s, 1.5f, 1.5f, src, clip, white, DrawMode(0)); }},
        {"BltRotated",
         [&](Image& d, Image* s) { d.BltRotated(s, 2, 2, src, clip, white, DrawMode(0), 0.5, 2, 2); }},
        {"StretchBlt", [&](Image& d, Image* s) { d.StretchBlt(s, Rect(0, 0, 8, 8), src, clip, white, DrawMode(0), false); }},
        {"StretchBlt fast",
         [&](Image& d, Image* s) { d.StretchBlt(s, Rect(0, 0, 8, 8), src, clip, white, DrawMode(0), true); }},
        {"BltTransformed",
         [&](Image& d, Image* s) { d.BltTransformed(s, 4, 4, identity, clip, white, DrawMode(0), src, false); }},
        {"DrawTexturedTriangles",
         [&](Image& d, Image* s) { d.DrawTexturedTriangles(s, triangle, 1, clip, white, DrawMode(0), 0, 0, false); }},
        {"BltFlipped", [&](Image& d, Image* s) { d.BltFlipped(s, 1, 1, src, white, DrawMode(0)); }},
        {"StretchBltFlipped", [&](Image& d, Image* s) {
             d.StretchBltFlipped(s, Rect(0, 0, 8, 8), src, clip, white, DrawMode(0), false);
         }},
    };
    enum Target { kMemory, kDisplayImage, kDisplaySurface, kScreen3D };
    // Four targets, twelve blits and three sources make 144 calls, with fresh sources for each
    // pair of target and blit.
    for (Target target : {kMemory, kDisplayImage, kDisplaySurface, kScreen3D}) {
        for (const Blit& blit : blits) {
            SCOPED_TRACE(::testing::Message() << blit.name << " on target " << int(target));
            std::vector<uint32_t> pixels(16 * 16, 0xFF336699);
            // Holds either kind of image the test makes itself. It stays empty for the screen
            // image, which comes from the display and must not be deleted here.
            std::unique_ptr<Vrim::MemoryImage> owned;
            Image* dest = nullptr;
            if (target == kMemory) {
                owned = std::make_unique<Vrim::MemoryImage>();
            } else if (target != kScreen3D) {
                owned = std::make_unique<DDImage>(mDisplay);
            }
            if (owned) {
                owned->SetPixels(pixels.data(), 16, 16, true);
                if (target == kDisplaySurface) {
                    // The cast holds because this target always gets a DDImage above. Making the
                    // surface sends the blit to surface memory instead of the image's own pixels.
                    ASSERT_TRUE(static_cast<DDImage*>(owned.get())->CreateSurfaceFromPixels());
                }
                dest = owned.get();
            } else {
                dest = mDisplay->GetScreenImage();
                // Selects the 3D route for the screen image. It is switched off again after the
                // three sources, so the next round starts without it.
                mDisplay->mIs3D = true;
            }
            // A memory source, an opaque display image, and a bare image that no route can draw.
            Vrim::MemoryImage memorySource;
            // Half-transparent pixels here and fully opaque ones in the display image below, so
            // sources with and without alpha are both covered.
            std::vector<uint32_t> sourcePixels(16, 0x80FFFFFF);
            memorySource.SetPixels(sourcePixels.data(), 4, 4, true);
            DDImage displaySource(mDisplay);
            std::vector<uint32_t> opaque(16, 0xFF102030);
            displaySource.SetPixels(opaque.data(), 4, 4, true);
            Image bare;
            for (Image* source : {static_cast<Image*>(&memorySource), static_cast<Image*>(&displaySource), &bare}) {
                // Cleared right before the call so that the 1 can only come from this blit.
                source->mDrawn = 0;
                blit.run(*dest, source);
                EXPECT_EQ(source->mDrawn, 1);
            }
            // The flag of the target is not cleared in between. For the screen image, which is
            // used again for each blit, it therefore has to stay 0 through the whole list.
            EXPECT_EQ(dest->mDrawn, 0);
            mDisplay->mIs3D = false;
        }
    }
}

} // namespace
