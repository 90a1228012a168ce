// The drawn cursor: where each kind of cursor lands relative to the mouse, and no cursor while
// the mouse is outside the window.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "game/ui/Cursors.h"
#include "graphics/Animator.h"
#include "support/PixelBounds.h"
#include "widgets/WidgetManager.h"

using namespace uitest;
using Vrim::Color;

namespace {

class Cursors : public UiShellTest {
protected:
    void SetUp() override
    {
        UiShellTest::SetUp();
        manager.SetScreenMapping(Vrim::Rect(0, 0, 800, 600), Vrim::Rect(0, 0, 800, 600));
        mRes.manager = &manager;
    }
    void TearDown() override
    {
        manager.RemoveAllWidgets(false, false);
        CustomCursor::DeleteInstance();
        CursorPointer::DeleteInstance();
        UiShellTest::TearDown();
    }
    // The bounding box of the red drawn after drawing the cursor widget's deferred layer.
    Vrim::Rect DrawnBox()
    {
        std::unique_ptr<Vrim::MemoryImage> target(MakeImage(40, 40, Color(0, 0, 0)));
        Vrim::Graphics g(target.get());
        CustomCursor::GetInstance()->DrawDeferred(&g);
        return PixelBounds(*target, [](uint32_t p) { return ((p >> 16) & 0xFF) > 200; }).ToRect();
    }

    Vrim::WidgetManager manager{nullptr};
};

} // namespace

TEST_F(Cursors, EachCursorKindIsPlacedOnTheMouseItsOwnWay)
{
    AddImage("CURSOR_POINTER", 4, 4, Color(255, 0, 0));
    CustomCursor* cursor = CustomCursor::GetInstance();
    manager.AddWidget(cursor);
    manager.MouseMove(20, 20);

    EXPECT_EQ(DrawnBox(), Vrim::Rect()); // no cursor set yet
    cursor->SetCursor(CursorPointer::GetInstance());
    EXPECT_EQ(DrawnBox(), Vrim::Rect(20, 20, 4, 4)); // top-left on the mouse

    std::unique_ptr<Vrim::MemoryImage> tool(MakeImage(6, 6, Color(255, 0, 0)));
    BaseBonusCursor bonus(tool.get());
    cursor->SetCursor(&bonus);
    EXPECT_EQ(DrawnBox(), Vrim::Rect(17, 17, 6, 6)); // centred

    // An image entry of no cels takes the transformed path, still about the mouse.
    tool->mCellCount = 0;
    BaseBonusCursor empty(tool.get());
    EXPECT_EQ(empty.mAnimator->mFrameCount, 0);
    cursor->SetCursor(&empty);
    EXPECT_EQ(DrawnBox(), Vrim::Rect(17, 17, 6, 6));

    manager.MouseLeftWindow();
    EXPECT_EQ(DrawnBox(), Vrim::Rect());
}

TEST_F(Cursors, CursorWidgetStaysInFrontAndAsksForTheTopLayer)
{
    CustomCursor* cursor = CustomCursor::GetInstance();
    manager.AddWidget(cursor);
    Vrim::Widget later;
    manager.AddWidget(&later);
    EXPECT_EQ(manager.mChildren.back(), &later);
    cursor->Update();
    EXPECT_EQ(manager.mChildren.back(), cursor);
    EXPECT_EQ(cursor->mWidth, 0); // never under the mouse

    std::unique_ptr<Vrim::MemoryImage> screen(MakeImage(8, 8, Color(0, 0, 0)));
    Vrim::Graphics g(screen.get());
    cursor->Draw(&g);
    ASSERT_EQ(manager.mDeferredDraws.size(), 1u);
    EXPECT_EQ(manager.mDeferredDraws[0].mLayer, 10);
    manager.mDeferredDraws.clear();
}
