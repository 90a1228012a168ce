// Drawing particles into a small memory image: placement, size, spin, colour and alpha, the draw
// offset, the sideways wave, additive blending and the drawing state left as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "game/particles/ParticleEmitter.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "support/Images.h"

namespace {

constexpr uint32_t kBackground = 0xFF404040;

struct Box {
    int left = 1000, top = 1000, right = -1, bottom = -1;  // inclusive
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

class ParticlesDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeSolid(mSprite, 4, 4, 0xFFFFFFFF);
        MakeSolid(mTarget, 40, 40, kBackground);
        mEmitter = std::make_unique<ParticleEmitter>(&mConfig, 0.0f);
        mEmitter->mConfig.mImage = &mSprite;
    }
    Particle& Add(float x, float y, float size = 1)
    {
        Particle& p = mEmitter->mParticles[mEmitter->mParticleCount++];
        p = Particle{};
        p.mX = x;
        p.mY = y;
        p.mSize = size;
        p.mLife = 10;
        p.mColor[0] = p.mColor[1] = 1;  // opaque red
        return p;
    }
    void Draw()
    {
        Vrim::Graphics g(&mTarget);
        mEmitter->Draw(&g);
    }
    uint32_t Pixel(int x, int y) { return mTarget.GetPixels()[y * 40 + x]; }
    // The pixels that differ from the background.
    Box Changed()
    {
        Box b;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (Pixel(x, y) != kBackground) {
                    b.left = std::min(b.left, x);
                    b.top = std::min(b.top, y);
                    b.right = std::max(b.right, x);
                    b.bottom = std::max(b.bottom, y);
                }
        return b;
    }

    ParticleConfig mConfig;
    Vrim::MemoryImage mSprite, mTarget;
    std::unique_ptr<ParticleEmitter> mEmitter;
};

// The image is centred on the particle, tinted by its colour and scaled by its size.
TEST_F(ParticlesDrawTest, CentredTintedAndScaled)
{
    Add(10, 10);
    Add(28, 26, 2).mColor[2] = 1;  // yellow
    Draw();
    // Tinted white comes out at 254 a channel.
    EXPECT_EQ(Pixel(9, 9), 0xFFFE0000u);
    EXPECT_EQ(Pixel(10, 10), 0xFFFE0000u);
    EXPECT_EQ(Pixel(27, 25), 0xFFFEFE00u);
    EXPECT_EQ(Pixel(3, 30), kBackground);
    Box small, large;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (Pixel(x, y) != kBackground) {
                small.left = std::min(small.left, x);
                small.right = std::max(small.right, x);
                small.top = std::min(small.top, y);
                small.bottom = std::max(small.bottom, y);
            }
    for (int y = 20; y < 40; ++y)
        for (int x = 20; x < 40; ++x)
            if (Pixel(x, y) != kBackground) {
                large.left = std::min(large.left, x);
                large.right = std::max(large.right, x);
                large.top = std::min(large.top, y);
                large.bottom = std::max(large.bottom, y);
            }
    EXPECT_NEAR(small.Width(), 4, 1);
    EXPECT_NEAR(small.Height(), 4, 1);
    EXPECT_NEAR((small.left + small.right) / 2.0, 10, 1);
    EXPECT_NEAR((small.top + small.bottom) / 2.0, 10, 1);
    EXPECT_NEAR(large.Width(), 8, 1);
    EXPECT_NEAR(large.Height(), 8, 1);
    EXPECT_NEAR((large.left + large.right) / 2.0, 28, 1);
    EXPECT_NEAR((large.top + large.bottom) / 2.0, 26, 1);
}

// The drawn angle is spin x age: a quarter turn stands a flat image on end.
TEST_F(ParticlesDrawTest, SpinTimesAgeTurnsTheImage)
{
    MakeSolid(mSprite, 12, 2, 0xFFFFFFFF);
    Particle& p = Add(20, 20);
    p.mSpin = 3.1415927f;
    p.mAge = 0.5f;
    Draw();
    const Box b = Changed();
    EXPECT_NEAR(b.Width(), 2, 1);
    EXPECT_NEAR(b.Height(), 12, 1);
    EXPECT_NEAR((b.top + b.bottom) / 2.0, 20, 1);
}

// The draw offset moves the picture, not the particle; a wave of size 3 at phase pi/2 moves it
// 3 pixels to the side of its velocity, and not at all when the wave size is 0.1 or less.
TEST_F(ParticlesDrawTest, DrawOffsetAndWave)
{
    struct Case {
        float offsetX, offsetY, waveSize, vx, vy;
        int centreX, centreY;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 0, 20, 20},     {7, -5, 0, 1, 0, 27, 15},   {0, 0, 3, 1, 0, 20, 23},
        {0, 0, 3, 0, 2, 17, 20},     {0, 0, 0.1f, 1, 0, 20, 20}, {4, 4, 3, -1, 0, 24, 21},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.offsetX << "," << k.offsetY << " wave " << k.waveSize << " v " << k.vx
                                        << "," << k.vy);
        SetUp();
        mEmitter->mDrawOffsetX = k.offsetX;
        mEmitter->mDrawOffsetY = k.offsetY;
        mEmitter->mConfig.mWaveSize = k.waveSize;
        Particle& p = Add(20, 20);
        p.mVelX = k.vx;
        p.mVelY = k.vy;
        p.mWavePhase = 1.5707964f;
        Draw();
        EXPECT_EQ(p.mX, 20.0f);
        const Box b = Changed();
        EXPECT_NEAR((b.left + b.right) / 2.0, k.centreX, 1);
        EXPECT_NEAR((b.top + b.bottom) / 2.0, k.centreY, 1);
    }
}

// Records what each transformed draw is handed.
class RecordingImage : public Vrim::MemoryImage {
public:
    void BltTransformed(Vrim::Image* source, float x, float y, const Vrim::Matrix3x3& matrix, const Vrim::Rect& clip,
                        const Vrim::Color& color, Vrim::DrawMode drawMode, const Vrim::Rect& srcRect,
                        bool bilinear) override
    {
        mColors.push_back(color);
        mModes.push_back(drawMode);
        Vrim::MemoryImage::BltTransformed(source, x, y, matrix, clip, color, drawMode, srcRect, bilinear);
    }
    std::vector<Vrim::Color> mColors;
    std::vector<Vrim::DrawMode> mModes;
};

// Each particle is tinted with its colour, each component x 255 truncated, in index order; blend
// value 1 (only) draws additively; the drawing state is restored afterwards.
TEST_F(ParticlesDrawTest, ColourBlendAndRestoredState)
{
    Particle& a = Add(10, 10);
    a.mColor[0] = 0.5f;
    a.mColor[1] = 0.999f;
    a.mColor[2] = 0.1f;
    a.mColor[3] = 1.5f;
    Particle& b = Add(20, 20);
    b.mColor[0] = 1.0f;
    b.mColor[1] = -0.01f;
    b.mColor[2] = -1.0f;
    b.mColor[3] = 0.0f;
    RecordingImage target;
    target.Create(40, 40);
    Vrim::Graphics g(&target);
    g.SetColor(Vrim::Color(1, 2, 3, 4));
    for (int blend : {0, 1, 2, 257 % 256}) {
        SCOPED_TRACE(blend);
        target.mColors.clear();
        target.mModes.clear();
        mEmitter->mConfig.mColorBlend = uint8_t(blend);
        mEmitter->Draw(&g);
        ASSERT_EQ(target.mColors.size(), 2u);
        EXPECT_EQ(target.mColors[0], Vrim::Color(254, 25, 382, 127));
        EXPECT_EQ(target.mColors[1], Vrim::Color(-2, -255, 0, 255));
        const Vrim::DrawMode expected = blend == 1 ? Vrim::DrawMode::Additive : Vrim::DrawMode::Normal;
        EXPECT_EQ(target.mModes[0], expected);
        EXPECT_EQ(target.mModes[1], expected);
        EXPECT_EQ(g.mDrawMode, Vrim::DrawMode::Normal);
        EXPECT_FALSE(g.mTintImages);
        EXPECT_EQ(g.GetColor(), Vrim::Color(1, 2, 3, 4));
    }
}

// Alpha mixes the tinted image with what lies under it.
TEST_F(ParticlesDrawTest, AlphaMixesWithTheBackground)
{
    Particle& p = Add(10, 10);
    p.mColor[0] = 0.5f;
    p.mColor[1] = p.mColor[2] = p.mColor[3] = 1.0f;
    Draw();
    const uint32_t grey = Pixel(10, 10) & 0xFF;
    EXPECT_GT(grey, 0x90u);  // about halfway between 0x40 and 0xFF
    EXPECT_LT(grey, 0xB0u);
}

// Colour components far outside 0 to 1 reach the drawing context without an undefined conversion.
TEST_F(ParticlesDrawTest, WildColoursDoNotFault)
{
    Particle& p = Add(10, 10);
    p.mColor[0] = 1e20f;
    p.mColor[1] = -1e20f;
    p.mColor[2] = 0.0f / 0.0f;
    p.mColor[3] = 3.0f;
    Add(20, 20).mSize = 0;
    mEmitter->mConfig.mImage = nullptr;
    Draw();
    EXPECT_EQ(Changed().right, -1);  // no image, nothing drawn
    mEmitter->mConfig.mImage = &mSprite;
    Draw();
}

}  // namespace
