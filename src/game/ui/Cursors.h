#pragma once
// The drawn mouse cursor: a widget above everything that draws the current cursor at the mouse.
#include "game/Singleton.h"
#include "widgets/Widget.h"

namespace Vrim {
class Animator;
class Graphics;
class Image;
} // namespace Vrim

class BaseCursor {
public:
    explicit BaseCursor(Vrim::Image* image);
    virtual ~BaseCursor();
    BaseCursor(const BaseCursor&) = delete;
    BaseCursor& operator=(const BaseCursor&) = delete;

    virtual void Reset();
    virtual void Update();
    // Centred on the mouse.
    virtual void Draw(Vrim::Graphics* g);

    Vrim::Image* mImage;
    Vrim::Animator* mAnimator; // owned
};

class BaseBonusCursor : public BaseCursor {
public:
    using BaseCursor::BaseCursor;

    void Update() override;
    void Draw(Vrim::Graphics* g) override;

    float mPhase = 0.0f;
};

class CursorPointer : public BaseCursor, public Singleton<CursorPointer> {
public:
    CursorPointer();

    // Its top-left corner on the mouse.
    void Draw(Vrim::Graphics* g) override;
};

class CustomCursor : public Vrim::Widget, public Singleton<CustomCursor> {
public:
    CustomCursor();

    void SetCursor(BaseCursor* cursor);

    void Update() override;
    void Draw(Vrim::Graphics* g) override;
    void DrawDeferred(Vrim::Graphics* g) override;

    BaseCursor* mCursor = nullptr; // not owned
};

// The widget manager's last mouse position; (0, 0) without one.
void UiMousePosition(int& x, int& y);
