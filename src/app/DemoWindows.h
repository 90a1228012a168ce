#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/DemoListBox.h"
#include "graphics/MemoryImage.h"
#include "widgets/ButtonWidget.h"
#include "widgets/EditWidget.h"
#include "widgets/Listeners.h"
#include "widgets/WidgetManager.h"

namespace plat {
class Presenter;
class Window;
struct Message;
} // namespace plat

namespace Vrim {

class SysFont;
class VrimAppBase;

// A small modal window of its own over the platform back end: the framework's widgets drawn into
// a memory image and shown through a presenter of the window. Its loop runs until the window is
// closed; meanwhile the owner's input is dropped, as a disabled owner window would, and the
// owner's other messages wait for the loop's end. Sizes are dialog units of its font, or pixels.
class DemoWindow {
public:
    // The client area on the desktop, in pixels.
    struct Placement {
        int x = 0, y = 0, width = 0, height = 0;
    };

    // Runs once each window is open, before its loop (tests drive the window from here).
    static std::function<void(DemoWindow&)> sOpenHook;

    DemoWindow(plat::Window* owner, const std::string& title, int widthUnits, int heightUnits);
    DemoWindow(plat::Window* owner, const std::string& title, const Placement& placement);
    virtual ~DemoWindow();
    DemoWindow(const DemoWindow&) = delete;
    DemoWindow& operator=(const DemoWindow&) = delete;

    // False when the back end could make no window; such a window never steps.
    bool IsMade() const { return mWindow != nullptr; }
    plat::Window& GetWindow() { return *mWindow; }
    WidgetManager& GetManager() { return *mManager; }
    MemoryImage& GetImage() { return mImage; }
    SysFont& GetFont() { return *mFont; }
    int UnitsToPixelsX(int units) const;
    int UnitsToPixelsY(int units) const;
    int ClientWidth() const { return mClientWidth; }
    int ClientHeight() const { return mClientHeight; }

    // One pass: the back end's events, the window's messages to the widgets, an update of the
    // widgets when one is due and a draw of what changed. False once the window is closed.
    bool Step();
    // The open hook, then steps until the window is closed.
    void RunModal();
    void Close() { mClosed = true; }
    bool IsClosed() const { return mClosed; }

protected:
    // Adds a control to the window's client area.
    void AddControl(Widget* widget);
    // A message taken before the widgets see it; true when it was handled.
    virtual bool PreviewMessage(const plat::Message& /*message*/) { return false; }

private:
    void MeasureFont();
    void Open(const std::string& title, const Placement& placement);
    void HandleMessage(const plat::Message& message);
    void TakeOwnerMessages();
    // The owner's waiting messages go back to it, in their order.
    void ReturnOwnerMessages();
    void Present();

    plat::Window* mOwner;
    std::vector<plat::Message> mOwnerMessages;
    std::unique_ptr<SysFont> mFont;
    int32_t mBaseUnitX = 1;
    int32_t mBaseUnitY = 1;
    int32_t mClientWidth = 0;
    int32_t mClientHeight = 0;
    std::unique_ptr<plat::Window> mWindow;
    std::unique_ptr<plat::Presenter> mPresenter;
    MemoryImage mImage{nullptr};
    std::unique_ptr<WidgetManager> mManager;
    std::unique_ptr<Widget> mPanel;
    uint32_t mLastUpdate = 0;
    bool mClosed = false;
};

// "Marker List": the demo's markers still ahead, with the time each leaves to the demo's end. A
// double click on one chooses its update.
class DemoMarkerListWindow : public DemoWindow, public DemoListBoxListener {
public:
    static constexpr int kListId = 1000;

    DemoMarkerListWindow(plat::Window* owner,
                         const std::vector<std::pair<std::string, int32_t>>& entries);
    ~DemoMarkerListWindow() override;

    void ListBoxDoubleClicked(int id, int index) override;

    DemoListBox& GetList() { return mList; }
    // The update of the entry chosen; -1 while none is.
    int32_t mChosenUpdate = -1;

private:
    std::vector<std::pair<std::string, int32_t>> mEntries;
    DemoListBox mList;
};

// "Jump To Time": one field holding a time counted back from the demo's end, with "Ok" (id 1,
// also Enter) and "Cancel" (id 2, also Escape).
class DemoJumpWindow : public DemoWindow, public ButtonListener, public EditListener {
public:
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;
    static constexpr int kEditId = 3;

    DemoJumpWindow(plat::Window* owner, const std::string& text);
    ~DemoJumpWindow() override;

    void ButtonClicked(int id) override;

    EditWidget& GetEdit() { return mEdit; }
    DialogButton& GetOkButton() { return mOk; }
    DialogButton& GetCancelButton() { return mCancel; }
    // The field's text when "Ok" closed the window.
    bool mAccepted = false;
    std::string mAcceptedText;

protected:
    bool PreviewMessage(const plat::Message& message) override;

private:
    void Accept();

    EditWidget mEdit;
    DialogButton mOk;
    DialogButton mCancel;
};

} // namespace Vrim
