#pragma once
#include <cstdint>

#include "graphics/Rect.h"

// The part of the widget toolkit that the application object calls, kept narrow until the
// widget tree itself exists. Operations are virtual so that tests can watch them.

namespace Vrim {

class VrimAppBase;
class Image;

class Widget {
public:
    virtual ~Widget() = default;
};

class ButtonListener {
public:
    virtual ~ButtonListener() = default;
    virtual void ButtonPressedWithCount(int id, int clickCount);
    virtual void ButtonPressed(int /*id*/) {}
    virtual void ButtonClicked(int /*id*/) {}
    virtual void ButtonHeld(int /*id*/) {}
    virtual void ButtonHoverEnter(int /*id*/) {}
    virtual void ButtonHoverLeave(int /*id*/) {}
    virtual void ButtonHoverMove(int /*id*/, int /*x*/, int /*y*/) {}
};

class DialogListener {
public:
    virtual ~DialogListener() = default;
    virtual void DialogButtonPressed(int /*dialogId*/, int /*buttonId*/) {}
    virtual void DialogButtonClicked(int /*dialogId*/, int /*buttonId*/) {}
};

class WidgetManager {
public:
    explicit WidgetManager(VrimAppBase* app);
    virtual ~WidgetManager() = default;

    virtual void SetScreenMapping(const Rect& screen, const Rect& window);
    virtual void WindowToScreen(int& x, int& y);
    // One update step; true when something in the tree wants a repaint.
    virtual bool UpdateFrame();
    virtual bool UpdateFramePartial(float fraction);
    // True when any widget was drawn.
    virtual bool DrawScreen();
    virtual void SetImage(Image* screenImage) { mScreenImage = screenImage; }
    virtual void MarkTreeDirty() { mDirty = true; }
    virtual void BroadcastSystemChange() {}

    virtual bool MouseMove(int x, int y);
    virtual bool MouseDown(int x, int y, int clickCode);
    virtual bool MouseUp(int x, int y, int clickCode);
    virtual bool MouseLeftWindow();
    virtual void MouseWheel(int /*delta*/) {}
    virtual bool KeyDown(int key);
    virtual bool KeyUp(int key);
    virtual bool KeyChar(char /*ch*/) { return true; }
    virtual void AppGotFocus() { mAppHasFocus = true; }
    virtual void AppLostFocus();
    virtual void ReleasePressedWidget() { mPressedButtons = 0; }
    bool IsLeftButtonDown() const { return (mDownButtons & 1) != 0; }
    bool IsRightButtonDown() const { return (mDownButtons & 2) != 0; }

    VrimAppBase* mApp;
    Image* mScreenImage = nullptr;
    bool mDirty = false;
    bool mAppHasFocus = true;
    bool mMouseInWindow = false;
    int32_t mUpdateCount = 0;
    int32_t mLastMouseX = 0;
    int32_t mLastMouseY = 0;
    int32_t mPressedButtons = 0;
    int32_t mDownButtons = 0;
    uint8_t mKeyDown[255] = {};
    Rect mScreenRect;
    Rect mWindowRect;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
};

} // namespace Vrim
