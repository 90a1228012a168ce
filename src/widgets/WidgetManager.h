#pragma once
#include <cstdint>
#include <limits>
#include <vector>

#include "widgets/Listeners.h"
#include "widgets/Widget.h"
#include "widgets/WidgetContainer.h"

namespace Vrim {

class Graphics;
class Image;
class WidgetHost;

struct ModalStackEntry {
    Widget* mWidget = nullptr;
    Widget* mPreviousBaseModal = nullptr;
    Widget* mPreviousFocus = nullptr;
    FlagChange mPreviousBelowModalChange;
};

struct DeferredDraw {
    Widget* mWidget = nullptr;
    int32_t mLayer = 0;
};

// The root of the widget tree: focus, hover and press, the base-modal stack, the mapping from
// window pixels to screen coordinates, key and button state, and deferred draws.
// Click codes: 1 left, 2 left double, -1 right, -2 right double, 3 middle.
class WidgetManager : public WidgetContainer {
public:
    static constexpr int32_t kNoLayer = std::numeric_limits<int32_t>::max();
    static constexpr int kDefaultFlags = 61;

    explicit WidgetManager(WidgetHost* app);
    ~WidgetManager() override;

    void ForgetWidget(Widget* widget) override;
    void SetFocus(Widget* widget) override;

    // The application's entry points; virtual so that an application or a test can watch them.
    virtual void SetScreenMapping(const Rect& screen, const Rect& window);
    virtual void WindowToScreen(int& x, int& y) const;
    virtual void SetImage(Image* screenImage) { mScreenImage = screenImage; }
    virtual bool UpdateFrame();
    virtual bool UpdateFramePartial(float fraction);
    virtual bool DrawScreen();
    virtual bool MouseMove(int x, int y);
    virtual bool MouseDown(int x, int y, int clickCode);
    virtual bool MouseUp(int x, int y, int clickCode);
    virtual bool MouseLeftWindow();
    virtual void MouseWheel(int delta);
    virtual bool KeyDown(int key);
    virtual bool KeyUp(int key);
    virtual bool KeyChar(char ch);
    virtual void AppGotFocus();
    virtual void AppLostFocus();
    virtual void ReleasePressedWidget();
    bool IsLeftButtonDown() const { return (mDownButtons & 1) != 0; }
    bool IsRightButtonDown() const { return (mDownButtons & 2) != 0; }
    bool IsKeyDown(int key) const { return key >= 0 && key < 255 && mKeyDown[key] != 0; }
    Widget* FindWidgetAt(int x, int y, int* localX, int* localY);
    void PushBaseModal(Widget* widget, const FlagChange& change);
    void PushBaseModalDefault(Widget* widget);
    void PopBaseModal(Widget* widget);
    void SetBaseModal(Widget* widget, const FlagChange& change);
    void RequestDeferredDraw(Widget* widget, int layer);
    // Draws the pending deferred draws below the limit, lowest layer first.
    void DrawDeferredUpTo(int32_t limit);
    void TrackHover(int x, int y);
    void RecheckHover();
    FlagState MakeFlagState() const;
    // Drops references to a node being detached from the modal stack's history.
    void ForgetInModalStack(Widget* node);

    Graphics* mCurrentGraphics = nullptr;
    WidgetHost* mApp;
    Image* mScreenImage = nullptr;
    Widget* mPopupWidget = nullptr;
    std::vector<DeferredDraw> mDeferredDraws;
    int32_t mLowestDeferredLayer = kNoLayer;
    bool mAppHasFocus = true;
    Widget* mFocusWidget = nullptr;
    Widget* mPressedWidget = nullptr;
    Widget* mHoverWidget = nullptr;
    Widget* mBaseModalWidget = nullptr;
    FlagChange mBelowModalChange;
    FlagChange mDefaultBelowModalChange{0, WidgetFlagMouseInput | WidgetFlagKeyboardInput};
    std::vector<ModalStackEntry> mModalStack;
    Rect mScreenRect;
    Rect mWindowRect;
    bool mMouseInWindow = false;
    int32_t mLastMouseX = 0;
    int32_t mLastMouseY = 0;
    int32_t mPressedButtons = 0;
    int32_t mDownButtons = 0;
    uint8_t mKeyDown[255] = {};
    int32_t mDefaultFlags = kDefaultFlags;

private:
    Widget* FindChildAt(WidgetContainer* container, int x, int y, int flags, int* localX,
                        int* localY);
    void HoverLeaves();
    void HoverEnters(Widget* widget);
    void ReleaseButtons(Widget* widget, int mask);
    void PrepareQuality(Graphics& g) const;
};

} // namespace Vrim
