#include "widgets/WidgetManager.h"

namespace Vrim {

namespace {

int ButtonBit(int clickCode)
{
    if (clickCode < 0)
        return 2;
    return clickCode == 3 ? 4 : 1;
}

} // namespace

void ButtonListener::ButtonPressedWithCount(int id, int /*clickCount*/)
{
    ButtonPressed(id);
}

WidgetManager::WidgetManager(VrimAppBase* app) : mApp(app) {}

void WidgetManager::SetScreenMapping(const Rect& screen, const Rect& window)
{
    mScreenRect = screen;
    mWindowRect = window;
    mWidth = screen.mWidth + 2 * screen.mX;
    mHeight = screen.mHeight + 2 * screen.mY;
}

void WidgetManager::WindowToScreen(int& x, int& y)
{
    if (mWindowRect.mWidth <= 0 || mWindowRect.mHeight <= 0)
        return;
    x = (x - mWindowRect.mX) * mScreenRect.mWidth / mWindowRect.mWidth + mScreenRect.mX;
    y = (y - mWindowRect.mY) * mScreenRect.mHeight / mWindowRect.mHeight + mScreenRect.mY;
}

bool WidgetManager::UpdateFrame()
{
    ++mUpdateCount;
    return mDirty;
}

bool WidgetManager::UpdateFramePartial(float /*fraction*/)
{
    return mDirty;
}

bool WidgetManager::DrawScreen()
{
    bool drew = mDirty;
    mDirty = false;
    return drew;
}

bool WidgetManager::MouseMove(int x, int y)
{
    mMouseInWindow = true;
    mLastMouseX = x;
    mLastMouseY = y;
    return true;
}

bool WidgetManager::MouseDown(int x, int y, int clickCode)
{
    mDownButtons |= ButtonBit(clickCode);
    mPressedButtons |= ButtonBit(clickCode);
    mLastMouseX = x;
    mLastMouseY = y;
    return true;
}

bool WidgetManager::MouseUp(int x, int y, int clickCode)
{
    mDownButtons &= ~ButtonBit(clickCode);
    mPressedButtons &= ~ButtonBit(clickCode);
    mLastMouseX = x;
    mLastMouseY = y;
    return true;
}

bool WidgetManager::MouseLeftWindow()
{
    mMouseInWindow = false;
    return true;
}

bool WidgetManager::KeyDown(int key)
{
    if (key >= 0 && key < 255)
        mKeyDown[key] = 1;
    return true;
}

bool WidgetManager::KeyUp(int key)
{
    if (key >= 0 && key < 255)
        mKeyDown[key] = 0;
    return true;
}

void WidgetManager::AppLostFocus()
{
    if (!mAppHasFocus)
        return;
    mDownButtons = 0;
    for (uint8_t& down : mKeyDown)
        down = 0;
    mAppHasFocus = false;
}

} // namespace Vrim
