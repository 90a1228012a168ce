// The town's sea: a faint mesh of the waves image along the bottom edge whose inner vertices
// circle once per frame while its border stays on the grid.
#include <cmath>
#include <vector>

#include "game/effects/DistortionMesh.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "TownTestSupport.h"

namespace {

using towntest::TownTest;

// Records the textured triangles it is handed, with the translation they are drawn at.
class TriangleRecorder : public Vrim::MemoryImage {
public:
    void DrawTexturedTriangles(Vrim::Image* source, const Vrim::TexVertex (*triangles)[3], int count,
                               const Vrim::Rect& clip, const Vrim::Color& color, Vrim::DrawMode drawMode, float tx,
                               float ty, bool bilinear) override
    {
        for (int i = 0; i < count; ++i) {
            mSources.push_back(source);
            mTranslations.push_back(ty);
            mVertices.insert(mVertices.end(), triangles[i], triangles[i] + 3);
        }
        Vrim::MemoryImage::DrawTexturedTriangles(source, triangles, count, clip, color, drawMode, tx, ty, bilinear);
    }
    std::vector<Vrim::Image*> mSources;
    std::vector<float> mTranslations;
    std::vector<Vrim::TexVertex> mVertices;
};

class TownSeaTest : public TownTest {
protected:
    void SetUp() override
    {
        TownTest::SetUp();
        TownSea::sWavePhase = 0.0f;
        mWaves = AddImage("TOWN_BACKGROUND_WAVES", 800, 90, 0xFF2060C0u);
    }
    Vrim::MemoryImage* mWaves = nullptr;
};

TEST_F(TownSeaTest, MeshOverTheWholeImageDrawnFaint)
{
    Town* town = MakeTown("<Town/>");
    ASSERT_NE(town->mSea, nullptr);
    EXPECT_EQ(town->mSea->mWavesImageHeight, 90);
    const DistortionMesh* mesh = town->mSea->mMesh;
    ASSERT_EQ(mesh->mColumns, 10);
    ASSERT_EQ(mesh->mRows, 10);
    EXPECT_EQ(mesh->mImage, mWaves);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            const Vrim::TexVertex& v = mesh->At(c, r);
            EXPECT_EQ(v.color, 0x64FFFFFFu);
            EXPECT_FLOAT_EQ(v.x, c * 800.0f / 9);
            EXPECT_FLOAT_EQ(v.y, r * 90.0f / 9);
        }
    // Without the image the sea has no height and draws nothing.
    mImages.clear();
    TownSea bare;
    EXPECT_EQ(bare.mWavesImageHeight, 0);
    Vrim::MemoryImage target;
    target.Create(8, 8);
    Vrim::Graphics g(&target);
    bare.UpdateWaves(1);
    bare.Draw(&g);
}

// The phase grows by 0.002 a frame whatever the ticks; inner vertex (c, r) sits 5 pixels from its
// grid point at the angle ((c + r) div 2) + phase x 10. A new town's sea starts from phase 0,
// whatever an earlier game in the process left (a demo's playback draws the same waves).
TEST_F(TownSeaTest, InnerVerticesCircleOncePerFrame)
{
    TownSea::sWavePhase = 0.37f;
    Town* town = MakeTown("<Town/>");
    const DistortionMesh* mesh = town->mSea->mMesh;
    const float gridW = 800.0f / 9, gridH = 90.0f / 9;
    float phase = 0.0f;
    for (float ticks : {1.0f, 0.0f, 37.5f}) {
        town->UpdatePartial(ticks);
        phase += 0.002f;
        EXPECT_EQ(TownSea::sWavePhase, phase);
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c) {
                SCOPED_TRACE(testing::Message() << c << "," << r);
                const Vrim::TexVertex& v = mesh->At(c, r);
                if (c == 0 || r == 0 || c == 9 || r == 9) {
                    EXPECT_FLOAT_EQ(v.x, c * gridW);
                    EXPECT_FLOAT_EQ(v.y, r * gridH);
                    continue;
                }
                const float a = float((c + r) / 2) + phase * 10.0f;
                EXPECT_FLOAT_EQ(v.x, c * gridW + 5 * std::cos(a));
                EXPECT_FLOAT_EQ(v.y, r * gridH + 5 * std::sin(a));
            }
    }
}

// The sea lies along the bottom edge, over the ground and under the buildings, and the
// translation is given back.
TEST_F(TownSeaTest, DrawnAlongTheBottomEdge)
{
    AddImage("TOWN_BACKGROUND_FIELD", 800, 600, 0xFF000000u);
    Town* town = MakeTown("<Town/>");
    TriangleRecorder target;
    target.Create(800, 600);
    Vrim::Graphics g(&target);
    g.Translate(3, 7);
    town->Draw(&g);
    EXPECT_EQ(g.mTransX, 3.0f);
    EXPECT_EQ(g.mTransY, 7.0f);
    ASSERT_EQ(target.mSources.size(), 2u * 81u);
    for (size_t i = 0; i < target.mSources.size(); ++i) {
        EXPECT_EQ(target.mSources[i], mWaves);
        EXPECT_EQ(target.mTranslations[i], 7.0f + 510.0f);
    }
    // Faint: the ground shows through the waves.
    const uint32_t* pixels = target.GetPixels();
    const uint32_t sea = pixels[560 * 800 + 400];
    EXPECT_NE(sea & 0x00FFFFFFu, 0u);
    EXPECT_LT(sea & 0xFFu, 0xC0u);
    EXPECT_GT(sea & 0xFFu, 0x20u);
    EXPECT_EQ(pixels[400 * 800 + 400] & 0x00FFFFFFu, 0u);
}

}  // namespace
