/*
 * Checks the arrows drawn along a chain of bricks, by counting lit pixels on a small target image
 * instead of comparing pictures. A test puts cells into the shared PathStorage with Chain, Draw
 * renders the arrows and measures them, and the expected numbers follow from the cell geometry.
 * The image lookup goes through gArrow, so setting that pointer to null takes the arrow image away
 * in the middle of a test.
 */
#include "field/ArrowHelper.h"
#include "field/FieldBase.h"
#include "graphics/Graphics.h"
#include "graphics/ImageAnimation.h"
#include "graphics/MemoryImage.h"
#include "FieldPlay.h"

namespace {

Vrim::MemoryImage* gArrow = nullptr;

class ArrowsTest : public PlayTest {
protected:
    void SetUp() override
    {
        // Two frames of 10 x 10, opaque white, changing every third tick.
        arrow.Create(20, 10);
        uint32_t* px = arrow.GetPixels();
        for (int i = 0; i < 200; ++i)
            px[i] = 0xFFFFFFFFu;
        arrow.mCols = 2;
        arrow.mCellCount = 2;
        // Two columns and two cells split the 20-pixel sheet into frames 10 wide, and the delay of
        // 3 is what the frame sequence below is built on.
        arrow.mAnimation = new Vrim::ImageAnimation();
        arrow.mAnimation->mFrameDelay = 3;
        gArrow = &arrow;
        // The lookup captures nothing, so it reaches the fixture's image through the global
        // pointer.
        gFieldShell.getImageById = [](const std::string& id) -> Vrim::Image* {
            if (id == "FIELD_CELL_ARROW")
                return gArrow;
            return id == "BRICK_GOLD1" ? &PlayRecorder::Gold1() : nullptr;
        };
        LayPlay(field, {"ggg", "..g"});
    }
    void TearDown() override
    {
        ArrowHelper::DeleteInstance();
        gArrow = nullptr;
        PlayTest::TearDown();
    }
    void Chain(std::initializer_list<std::pair<int32_t, int32_t>> cells)
    {
        PathStorage* path = PathStorage::GetInstance();
        path->Clear();
        for (const auto& [c, r] : cells)
            path->Append(field.GetBrick(c, r), c, r);
    }
    // Lit pixels of the target and their bounding box.
    struct Lit {
        int count = 0;
        // The box starts inside out, so the first lit pixel sets all four edges; with nothing
        // drawn it stays that way and count is 0.
        int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    };
    Lit Draw()
    {
        Vrim::MemoryImage target;
        target.Create(300, 200);
        Vrim::Graphics g(&target);
        PathStorage::GetInstance()->DrawArrows(g);
        Lit lit;
        const uint32_t* px = target.GetPixels();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                if ((px[y * 300 + x] & 0xFF) > 0x80) {
                    ++lit.count;
                    lit.left = std::min(lit.left, x);
                    lit.top = std::min(lit.top, y);
                    lit.right = std::max(lit.right, x);
                    lit.bottom = std::max(lit.bottom, y);
                }
        return lit;
    }

    Vrim::MemoryImage arrow;
    FieldBase field;
};

TEST_F(ArrowsTest, OneArrowPerStepCentredOnTheBorder)
{
    Chain({{0, 0}});
    EXPECT_EQ(Draw().count, 0);
    Chain({{0, 0}, {1, 0}});
    const Lit one = Draw();
    // Cell (0, 0) at (112, 70), half a cell 20, the 10-pixel frame centred by 15.
    EXPECT_EQ(one.count, 100);
    // 112 + 20 + 15 = 147 across, and 70 + 15 = 85 down, since a step to the right moves the arrow
    // by half a cell on x alone.
    EXPECT_EQ(one.left, 147);
    EXPECT_EQ(one.top, 85);
    // Right, right, then down from (2, 0): the rotated frame centred on the border below.
    Chain({{0, 0}, {1, 0}, {2, 0}, {2, 1}});
    const Lit three = Draw();
    EXPECT_GE(three.count, 250);
    EXPECT_EQ(three.left, 147);
    // The border between rows 0 and 1 is at 70 + 40 = 110, and half a frame reaches 5 further; one
    // pixel either way is left for the rotation.
    EXPECT_GE(three.bottom, 70 + 40 + 4);
    EXPECT_LE(three.bottom, 70 + 40 + 6);
}

TEST_F(ArrowsTest, FramesAdvanceByTheImagesDelay)
{
    PathStorage* path = PathStorage::GetInstance();
    std::vector<int32_t> frames;
    for (int i = 0; i < 7; ++i) {
        path->AnimateTick();
        frames.push_back(path->GetArrowFrame());
    }
    // The frame is ticks / 3 modulo 2: ticks 1 and 2 give 0, ticks 3 to 5 give 1, ticks 6 and 7
    // give 0 again.
    EXPECT_EQ(frames, (std::vector<int32_t>{0, 0, 1, 1, 1, 0, 0}));
    EXPECT_NEAR(path->GetArrowPhase(), 0.7f, 1e-5);
    path->Clear();
    EXPECT_EQ(path->GetArrowFrame(), 0);
    EXPECT_EQ(path->GetArrowPhase(), 0.0f);
}

TEST_F(ArrowsTest, WithoutTheImageNothingDrawsOrDivides)
{
    gArrow = nullptr;
    Chain({{0, 0}, {1, 0}});
    PathStorage::GetInstance()->AnimateTick();
    EXPECT_EQ(Draw().count, 0);
}

}  // namespace
