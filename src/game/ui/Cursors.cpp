/*
 * Draws the game's own mouse cursor from a widget that holds one current cursor object.
 * CustomCursor passes its updates on to that object and draws it in the deferred pass, at the
 * mouse position the widget manager last recorded. The cursor classes differ in how they place or
 * animate their picture.
 */
#include "game/ui/Cursors.h"

#include <cmath>

#include "game/ui/UiShell.h"
#include "graphics/Animator.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/Transform2D.h"
#include "widgets/WidgetManager.h"

void UiMousePosition(int& x, int& y)
{
    Vrim::WidgetManager* manager = UiWidgetManager();
    x = manager != nullptr ? manager->mLastMouseX : 0;
    y = manager != nullptr ? manager->mLastMouseY : 0;
}

BaseCursor::BaseCursor(Vrim::Image* image) : mImage(image), mAnimator(new Vrim::Animator())
{
    mAnimator->SetImage(image);
    mAnimator->Reset();
}

BaseCursor::~BaseCursor() { delete mAnimator; }

void BaseCursor::Reset() { mAnimator->Reset(); }

void BaseCursor::Update() { mAnimator->Update(); }

void BaseCursor::Draw(Vrim::Graphics* g)
{
    if (mImage == nullptr)
        return;
    int x, y;
    UiMousePosition(x, y);
    mAnimator->Draw(g, x - mImage->GetCellWidth() / 2, y - mImage->GetCellHeight() / 2);
}

void BaseBonusCursor::Update()
{
    BaseCursor::Update();
    // One full swing of the sine takes about 157 updates (2 pi / 0.04).
    mPhase += 0.04f;
}

void BaseBonusCursor::Draw(Vrim::Graphics* g)
{
    if (mAnimator->mFrameCount > 0) {
        BaseCursor::Draw(g);
        return;
    }
    int x, y;
    UiMousePosition(x, y);
    const float wave = std::sin(mPhase);
    const float s = 1.0f + 0.05f * wave;
    Vrim::Transform2D transform;
    // Scaling and turning come before the move, so they act about the picture's own origin and not
    // the screen corner. The wave gives a scale of 0.95 to 1.05 and a tilt of up to 0.05 radians
    // either way.
    transform.Scale(s, s);
    transform.RotateRadians(0.05f * wave);
    transform.Translate(float(x), float(y));
    g->DrawImageWithTransform(mImage, transform, 0.0f, 0.0f);
}

CursorPointer::CursorPointer() : BaseCursor(UiImage("CURSOR_POINTER")) { RegisterInstance(this); }

void CursorPointer::Draw(Vrim::Graphics* g)
{
    int x, y;
    UiMousePosition(x, y);
    mAnimator->Draw(g, x, y);
}

CustomCursor::CustomCursor()
{
    mFlagChange.mSetFlags |= Vrim::WidgetFlagRepaintEachUpdate;
    mClipChildren = false;
    RegisterInstance(this);
}

void CustomCursor::SetCursor(BaseCursor* cursor)
{
    // The cursor stays the caller's: replace it or set null here before deleting it. Its animation
    // starts afresh on each call.
    mCursor = cursor;
    if (cursor != nullptr)
        cursor->Reset();
}

void CustomCursor::Update()
{
    Widget::Update();
    // Repeated on every update, so widgets added later do not stay above the cursor.
    if (mManager != nullptr && mParent == mManager)
        mManager->BringToFront(this);
    if (mCursor != nullptr)
        mCursor->Update();
}

void CustomCursor::Draw(Vrim::Graphics* /*g*/) { RequestDeferredDraw(10); }

void CustomCursor::DrawDeferred(Vrim::Graphics* g)
{
    if (mCursor != nullptr && mManager != nullptr && mManager->mMouseInWindow)
        mCursor->Draw(g);
}
