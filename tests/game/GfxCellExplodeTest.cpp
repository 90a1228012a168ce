// The cell explosion: one frame per tick until its last, centred on its point, by cell kind.
#include <gtest/gtest.h>

#include "EffectsTestSupport.h"
#include "game/effects/GfxEffects.h"

namespace {

using effectstest::EffectsTest;

using GfxCellExplodeTest = EffectsTest;

TEST_F(GfxCellExplodeTest, PlaysEveryFrameOnceCentredOnItsPoint)
{
    AddImage("FIELD_CELL1_EXPLODE", 40, 8, 0xFFFFFFFFu, 4, 1);  // cells of 10 x 8
    AddImage("FIELD_CELL2_EXPLODE", 12, 22, 0xFFFFFFFFu, 1, 2);  // cells of 12 x 11
    const struct {
        int kind;
        int frames;
        Vrim::Rect firstCell;
        int left, top;  // of a cell centred on (50, 60)
    } rows[] = {{0, 4, {0, 0, 10, 8}, 45, 56}, {1, 2, {0, 0, 12, 11}, 44, 55}};
    for (const auto& row : rows) {
        auto* effect = new GfxCellExplode(row.kind, 50, 60);
        GfxManager manager;
        manager.Add(effect);
        std::vector<Vrim::Rect> shown;
        int passes = 0;
        while (!manager.IsEmpty() && passes < 20) {
            effectstest::RecordingImage recorder;
            Vrim::Graphics g(&recorder);
            manager.Draw(&g);
            ASSERT_EQ(recorder.mDraws.size(), 1u);
            EXPECT_EQ(recorder.mDraws[0].mX, float(row.left)) << row.kind;
            EXPECT_EQ(recorder.mDraws[0].mY, float(row.top)) << row.kind;
            shown.push_back(recorder.mDraws[0].mSource);
            manager.Update();
            ++passes;
        }
        // Each frame drawn once; the pass that finds the last frame ends it.
        EXPECT_EQ(passes, row.frames) << row.kind;
        ASSERT_EQ(shown.size(), size_t(row.frames));
        EXPECT_EQ(shown.front(), row.firstCell) << row.kind;
        EXPECT_NE(shown.back(), row.firstCell) << row.kind;
    }
}

TEST_F(GfxCellExplodeTest, OneFrameAnimationFinishesAtOnce)
{
    AddImage("FIELD_CELL1_EXPLODE", 10, 10, 0xFFFFFFFFu);
    GfxManager manager;
    manager.Add(new GfxCellExplode(0, 5, 5));
    manager.Update();
    EXPECT_TRUE(manager.IsEmpty());
}

}  // namespace
