// Surface blits in every display format against the plain references: each route of the
// normal blit, the mirrored blits and the additive ones.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "DisplayTestSupport.h"
#include "SurfaceReference.h"
#include "graphics/PixelRows.h"

namespace {

using namespace displaytest;
using Vrim::Color;
using Vrim::DDImage;
using Vrim::MemoryImage;
using Vrim::Rect;

// OpaqueAndClear limits the source to alpha 0 and 255; Any adds the values from 1 to 254.
enum class Alphas { OpaqueAndClear, Any };

// Each test blits onto mDest and compares the whole surface with an image computed by Expect, so a
// stray pixel outside the target rectangle fails as well. The destination is not refilled between
// rounds: each blit lands on the result of the one before, which is why the tests read the surface
// again first.
class SurfaceBlits : public DisplayTest, public ::testing::WithParamInterface<FormatCase> {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // The row level is set by a static call and so outlasts the fixture; TearDown switches the
        // row code back on for later tests.
        Vrim::PixelRows::SetSimdLevel(GetParam().rowLevel);
        ASSERT_EQ(InitWindowed(GetParam().format), Vrim::RESULT_OK);
        mDest.reset(RandomOpaqueSurfaceImage(mDisplay, kW, kH, mRng));
    }
    void TearDown() override
    {
        // The image was made from mDisplay, so it goes before the base class takes the display
        // down.
        mDest.reset();
        Vrim::PixelRows::SetSimdEnabled(true);
        DisplayTest::TearDown();
    }

    // Rows of runs of random length in the alpha classes asked for, some longer than 255.
    std::vector<uint32_t> SourcePixels(int w, int h, Alphas alphas)
    {
        std::vector<uint32_t> out;
        for (int y = 0; y < h; ++y) {
            int x = 0;
            while (x < w) {
                const int run = 1 + int(mRng() % 9);
                // The class is drawn once for a run and the colour once for a pixel, so neighbours
                // share their alpha class but not their colour.
                const int cls = int(mRng() % (alphas == Alphas::Any ? 3 : 2));
                for (int i = 0; i < run && x < w; ++i, ++x) {
                    const uint32_t a = cls == 0 ? 0 : cls == 1 ? 255 : 1 + mRng() % 254;
                    // Clear pixels get a random colour too, so a blit that lets the colour of an
                    // alpha 0 pixel through shows up.
                    uint32_t rgb = mRng() & 0xFFFFFF;
                    if (mRng() % 7 == 0)
                        rgb = 0; // black stretches for the additive runs
                    out.push_back(a << 24 | rgb);
                }
            }
        }
        return out;
    }
    std::unique_ptr<MemoryImage> Source(int w, int h, Alphas alphas)
    {
        auto image = std::make_unique<MemoryImage>();
        // The vector is a temporary that dies at the end of this statement, so the image must not
        // go on using its pointer.
        image->SetPixels(SourcePixels(w, h, alphas).data(), w, h, true);
        return image;
    }
    Color RandomTint()
    {
        // Half of the tints are grey with a random alpha. Of the others about one in three has
        // alpha 255, so tints that change only the colour come up often enough.
        const int a = int(mRng() % 256);
        if (mRng() % 2) {
            const int g = int(mRng() % 256);
            return Color(g, g, g, a);
        }
        return Color(int(mRng() % 256), int(mRng() % 256), int(mRng() % 256), mRng() % 3 ? a : 255);
    }
    SurfaceView View() { return SurfaceView{mDest->mSurface}; }

    // The expected destination: rule(n or raw pixel, d, run is opaque) for every source pixel.
    template <typename Rule>
    std::vector<uint32_t> Expect(const std::vector<uint32_t>& before, const MemoryImage& src,
                                 const Rect& r, int x, int y, bool mirrored, Rule rule)
    {
        // Pixels the rule is not asked about keep their old words. Nothing is clipped here: the
        // caller must keep r inside the source and the target inside kW by kH, or the indexes run
        // out of range.
        std::vector<uint32_t> want = before;
        for (int j = 0; j < r.mHeight; ++j)
            for (int i = 0; i < r.mWidth; ++i) {
                const uint32_t p = src.mBits[size_t(r.mY + j) * size_t(src.mWidth) + size_t(r.mX + i)];
                // Mirroring swaps columns within the target: with x 11 and width 33, source column
                // 0 of r goes to 43 and column 32 to 11.
                const int dx = mirrored ? x + r.mWidth - 1 - i : x + i;
                uint32_t& d = want[size_t((y + j) * kW + dx)];
                d = rule(p, d);
            }
        return want;
    }

    static constexpr int kW = 60, kH = 24;
    // The fixed seed gives each test the same sequence on every run. A new draw from it shifts all
    // values after it in that test.
    std::mt19937 mRng{99};
    std::unique_ptr<DDImage> mDest;
};

TEST_P(SurfaceBlits, OpaqueCopyStoresTheDisplayWordsAndSkipsClearPixels)
{
    const Ref ref(*mDisplay);
    for (int round = 0; round < 10; ++round) {
        auto src = Source(37, 11, Alphas::OpaqueAndClear);
        // The largest offsets, 4 and 2, reach column 34 of 37 and row 10 of 11, so r stays inside
        // the source.
        const Rect r(int(mRng() % 5), int(mRng() % 3), 30, 8);
        const std::vector<uint32_t> before = View().All();
        const auto want = Expect(before, *src, r, 7, 5, false, [&](uint32_t p, uint32_t d) {
            return (p >> 24) == 0 && src->mHasTransparency ? d : ref.Word(ref.Premultiplied(p));
        });
        mDest->SurfaceBltNormal(src.get(), 7, 5, r, Color::White);
        ASSERT_EQ(View().All(), want) << round;
    }
}

TEST_P(SurfaceBlits, RunLengthBlendWithWhiteAndTints)
{
    const Ref ref(*mDisplay);
    for (int round = 0; round < 24; ++round) {
        auto src = Source(41, 13, round % 3 == 0 ? Alphas::OpaqueAndClear : Alphas::Any);
        const Color c = round % 4 == 1 ? Color::White : RandomTint();
        // A white tint on an image without translucent pixels is the opaque copy, which the test
        // above covers with another rule. Of the rounds set to white, 9 and 21 use such a source
        // and are skipped.
        if (c == Color::White && !src->mHasTranslucency)
            continue;
        const Rect r(int(mRng() % 6), int(mRng() % 4), 33, 9);
        // The rounds set to white are 1, 5, 9 and so on, all odd and thus mirrored. White without
        // mirroring is left to EveryWidthInEachBlend.
        const bool mirrored = round % 2 == 1;
        const std::vector<uint32_t> before = View().All();
        const auto want = Expect(before, *src, r, 11, 6, mirrored, [&](uint32_t p, uint32_t d) {
            const uint32_t a = p >> 24;
            // The last argument tells the reference that the pixel is fully opaque, since opaque
            // and translucent runs are blended by separate rules.
            return a == 0 ? d : ref.Blend(ref.Premultiplied(p), d, c, a == 255);
        });
        if (mirrored)
            mDest->SurfaceBltFlippedNormal(src.get(), 11, 6, r, c);
        else
            mDest->SurfaceBltNormal(src.get(), 11, 6, r, c);
        ASSERT_EQ(View().All(), want) << round << " tint " << c.mRed << "," << c.mGreen << ","
                                      << c.mBlue << "," << c.mAlpha;
    }
}

TEST_P(SurfaceBlits, PerPixelRouteForImagesThatChangeOften)
{
    const Ref ref(*mDisplay);
    for (int round = 0; round < 8; ++round) {
        auto src = Source(30, 10, Alphas::Any);
        src->SetChangesOften(true);
        const Rect r(2, 1, 25, 8);
        const std::vector<uint32_t> before = View().All();
        // Unlike the rules above, this one hands clear pixels to the reference as well instead of
        // leaving them out.
        const auto want = Expect(before, *src, r, 3, 2, false,
                                 [&](uint32_t p, uint32_t d) { return ref.PerPixel(p, d); });
        mDest->SurfaceBltNormal(src.get(), 3, 2, r, Color::White);
        ASSERT_EQ(View().All(), want) << round;
    }
    // With the no-read-back flag the route is not taken; the blend route then draws nothing.
    auto src = Source(30, 10, Alphas::Any);
    src->SetChangesOften(true);
    const std::vector<uint32_t> before = View().All();
    mDest->mNoReadBack = true;
    mDest->SurfaceBltNormal(src.get(), 3, 2, Rect(0, 0, 30, 10), Color::White);
    mDest->mNoReadBack = false;
    EXPECT_EQ(View().All(), before);
}

TEST_P(SurfaceBlits, AdditiveBlitsSaturateAndSkipBlackRuns)
{
    const Ref ref(*mDisplay);
    for (int round = 0; round < 16; ++round) {
        auto src = Source(35, 9, Alphas::Any);
        const Color c = round % 3 == 0 ? Color::White : RandomTint();
        const Rect r(int(mRng() % 4), 0, 30, 9);
        const bool mirrored = round % 2 == 1;
        const std::vector<uint32_t> before = View().All();
        const auto want = Expect(before, *src, r, 20, 10, mirrored, [&](uint32_t p, uint32_t d) {
            const uint32_t n = ref.Premultiplied(p);
            // The test is on the premultiplied colour, so a clear pixel counts as black whatever
            // colour it was given.
            return (n & 0xFFFFFF) == 0 ? d : ref.AddBlit(n, d, c);
        });
        if (mirrored)
            mDest->SurfaceBltFlippedAdditive(src.get(), 20, 10, r, c);
        else
            mDest->SurfaceBltAdditive(src.get(), 20, 10, r, c);
        ASSERT_EQ(View().All(), want) << round;
    }
    // White over white stays at the channel maxima.
    mDest->SurfaceFillRectNormal(Rect(0, 0, kW, kH), Color::White);
    // On 8-bit channels the white fill leaves 254, so adding 255 has to clamp at 255 and not wrap
    // round.
    std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    MemoryImage src;
    src.SetPixels(white.data(), 4, 4, true);
    mDest->SurfaceBltAdditive(&src, 0, 0, Rect(0, 0, 4, 4), Color::White);
    EXPECT_EQ(View().Get(2, 2), ref.M[0] | ref.M[1] | ref.M[2]);
}

// Every width around the vector widths and their tails, from each start column, in each blend:
// the keyed copy, white, a colour tint, a grey one, a tint of full alpha, additive plain and tinted.
TEST_P(SurfaceBlits, EveryWidthInEachBlend)
{
    const Ref ref(*mDisplay);
    // The order matters: a kind is the index into tints, and the kinds from Add onwards go to the
    // additive blit.
    enum Kind { Keyed, White, Tinted, Grey, FullTint, Add, AddTinted };
    const Color tints[] = {Color::White, Color::White, Color(200, 150, 100, 180), Color(90, 90, 90, 200),
                           Color(30, 250, 140, 255), Color::White, Color(200, 150, 100, 180)};
    for (int kind = Keyed; kind <= AddTinted; ++kind) {
        const Color c = tints[kind];
        for (int w = 1; w <= 19; ++w)
            for (int sx = 0; sx < 3; ++sx) {
                auto src = Source(24, 3, kind == Keyed ? Alphas::OpaqueAndClear : Alphas::Any);
                const Rect r(sx, 0, w, 3);
                // The target column moves apart from the source column, so their alignments
                // differ. Width 5 from column 2 lands at column 3, row 3.
                const int x = (w + sx) % 4, y = sx + 1;
                const std::vector<uint32_t> before = View().All();
                const auto want = Expect(before, *src, r, x, y, false, [&](uint32_t p, uint32_t d) {
                    const uint32_t n = ref.Premultiplied(p);
                    if (kind >= Add)
                        return (n & 0xFFFFFF) == 0 ? d : ref.AddBlit(n, d, c);
                    // Keyed has the same white tint as the next kind; its source, with just alpha
                    // 0 and 255, is what leads it to the copy.
                    if (kind == Keyed)
                        return (p >> 24) == 0 && src->mHasTransparency ? d : ref.Word(n);
                    return (p >> 24) == 0 ? d : ref.Blend(n, d, c, (p >> 24) == 255);
                });
                if (kind >= Add)
                    mDest->SurfaceBltAdditive(src.get(), x, y, r, c);
                else
                    mDest->SurfaceBltNormal(src.get(), x, y, r, c);
                ASSERT_EQ(View().All(), want) << "blend " << kind << " width " << w << " from " << sx;
            }
    }
}

TEST_P(SurfaceBlits, DirectDrawRouteCopiesSurfacesKeyedEvenWithoutReadBack)
{
    // A display image with a colour-keyed surface: its clear pixels stay out of the copy.
    std::vector<uint32_t> pixels(size_t(20) * 6);
    // The width of 20 is a multiple of 5, so columns 0, 5, 10 and 15 are clear in each row. The
    // largest colour, 119 × 0x010203 = 0x77EF65, stays below the alpha byte.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i % 5 == 0 ? 0 : 0xFF000000u | uint32_t(i * 0x010203u);
    DDImage src(mDisplay);
    src.SetPixels(pixels.data(), 20, 6, true);
    ASSERT_TRUE(src.CreateSurfaceFromPixels());
    const SurfaceView from{src.mSurface};
    const std::vector<uint32_t> before = View().All();
    mDest->mNoReadBack = true;
    ASSERT_TRUE(mDest->LockSurface()); // held across the blit, as the screen draw holds it
    mDest->SurfaceBltNormal(&src, 4, 3, Rect(2, 1, 15, 4), Color::White);
    // Whatever the blit does with the lock on its way, the image must hold exactly the caller's
    // one lock again afterwards, in its count and on the surface.
    EXPECT_EQ(mDest->mLockCount, 1);
    EXPECT_TRUE(mDest->mSurface->IsLockedNow());
    mDest->UnlockSurface();
    mDest->mNoReadBack = false;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // This maps a target pixel back to the source: (7, 3) comes from (5, 1), a clear one,
            // so the old word is expected there.
            const int sx = x - 4 + 2, sy = y - 3 + 1;
            const bool in = x >= 4 && x < 19 && y >= 3 && y < 7;
            // Testing in first keeps the index valid, since sx and sy can be negative outside the
            // target.
            const bool clear = in && pixels[size_t(sy * 20 + sx)] >> 24 == 0;
            // The expected word is read from the source's own surface, because this route copies
            // surface words without converting them again.
            const uint32_t want = in && !clear ? from.Get(sx, sy) : before[size_t(y * kW + x)];
            ASSERT_EQ(View().Get(x, y), want) << x << "," << y;
        }

    // From a video-memory source into a destination that does not want video memory: the
    // opaque copy of the display words instead, which reads no surface.
    const Ref ref(*mDisplay);
    src.mWantVideoMemory = true;
    mDest->SurfaceBltNormal(&src, 0, 0, Rect(0, 0, 20, 6), Color::White);
    EXPECT_EQ(View().Get(1, 0), ref.Word(ref.Premultiplied(pixels[1])));
    // The first blit started at (4, 3), so the corner still holds its word from before it.
    EXPECT_EQ(View().Get(0, 0), before[0]) << "clear pixel left out";
}

TEST_P(SurfaceBlits, RunsLongerThan255AndSourcesThatAreNotMemoryImages)
{
    constexpr int w = 600;
    std::vector<uint32_t> pixels(w, 0xFF336699u);
    DDImage wide(mDisplay);
    wide.SetPixels(pixels.data(), w, 1, true);
    const uint8_t* runs = wide.GetAlphaRunLengths();
    // A run length is one byte, so the 600 equal pixels split into 255 + 255 + 90, with the
    // lengths stored at the starts 0, 255 and 510.
    EXPECT_EQ(runs[0], 255);
    EXPECT_EQ(runs[255], 255);
    EXPECT_EQ(runs[510], 90);

    // A bare Image is neither a memory image nor a display image, and the blits must return
    // without touching the destination.
    Vrim::Image plain;
    const std::vector<uint32_t> before = View().All();
    mDest->SurfaceBltNormal(&plain, 0, 0, Rect(0, 0, 1, 1), Color::White);
    mDest->SurfaceBltAdditive(&plain, 0, 0, Rect(0, 0, 1, 1), Color::White);
    mDest->SurfaceBltFlippedNormal(&plain, 0, 0, Rect(0, 0, 1, 1), Color::White);
    EXPECT_EQ(View().All(), before);
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, SurfaceBlits, ::testing::ValuesIn(SurfaceFormats()),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
