// The demo player's two modal windows: the marker list and the jump-to-time field.
#include "app/DemoWindows.h"

#include <algorithm>
#include <optional>

#include "app/VrimAppBase.h"
#include "graphics/Graphics.h"
#include "graphics/SysFont.h"
#include "platform/Backend.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/SettingsStore.h"
#include "platform/Window.h"
#include "platform/present/Presenter.h"

namespace Vrim {

namespace {

// Runs modal windows with a message loop of their own on top of the application's main loop. A
// window opens in its constructor, where the derived class adds its controls to the panel;
// RunModal then repeats Step, which pumps events, sorts the owner's messages, feeds the window's
// own to the widgets, updates and draws. Closing just sets a flag that Step tests, so results are
// left in the derived window's fields for the caller to read after RunModal returns. The two
// VrimAppBase methods at the end do that, then restart the main loop's timing.
constexpr uint32_t kUpdateMs = 10;
constexpr uint32_t kIdleMs = 5;
constexpr const char* kJumpTimeValue = "DemoJumpTime";
// A stored value longer than this is ignored whole, while text being accepted is cut to the write
// limit below, so what is written here can be read back.
constexpr size_t kJumpTimeReadLimit = 1000;
constexpr size_t kJumpTimeWriteLimit = 500;

// Multiplies in 64 bits so the product cannot overflow, then rounds to nearest with halves away
// from zero. MulDiv(7, 6, 4) is (42 + 2) / 4 = 11, and MulDiv(-7, 6, 4) is -11. The divisor must
// be positive.
int MulDiv(int a, int b, int c)
{
    const int64_t p = int64_t(a) * b;
    return int((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

// The window's background in the system's face colour.
class FacePanel : public Widget {
public:
    void Draw(Graphics* g) override
    {
        g->SetColor(Color(240, 240, 240));
        g->FillRect(0, 0, mWidth, mHeight);
    }
};

// What a disabled owner never receives; its other messages wait for the modal loop's end.
// Timer messages are dropped too: they stand for no more than "time has passed".
bool IsOwnerInput(uint32_t message)
{
    // The range tests depend on the numeric order of the message constants; whatever lies between
    // the two ends counts as input too.
    return (message >= plat::WM_KEYDOWN && message <= plat::WM_SYSCHAR) ||
           (message >= plat::WM_MOUSEMOVE && message <= plat::WM_MOUSEWHEEL) ||
           message == plat::WM_TIMER || message == plat::WM_NCLBUTTONDOWN;
}

} // namespace

std::function<void(DemoWindow&)> DemoWindow::sOpenHook;

DemoWindow::DemoWindow(plat::Window* owner, const std::string& title, int widthUnits, int heightUnits)
    : mOwner(owner), mFont(std::make_unique<SysFont>("Tahoma", 8))
{
    // The font must be measured before any unit is converted, since both conversions use the base
    // units set here.
    MeasureFont();
    Placement placement;
    placement.width = UnitsToPixelsX(widthUnits);
    placement.height = UnitsToPixelsY(heightUnits);
    int ownerX = 0, ownerY = 0;
    if (mOwner != nullptr)
        mOwner->GetPosition(ownerX, ownerY);
    // Ten units in from the owner's corner, but not left of or above the desktop's origin. Without
    // an owner the offset counts from 0, 0.
    placement.x = std::max(ownerX + UnitsToPixelsX(10), 0);
    placement.y = std::max(ownerY + UnitsToPixelsY(10), 0);
    Open(title, placement);
}

DemoWindow::DemoWindow(plat::Window* owner, const std::string& title, const Placement& placement)
    : mOwner(owner), mFont(std::make_unique<SysFont>("Tahoma", 8))
{
    MeasureFont();
    Open(title, placement);
}

void DemoWindow::MeasureFont()
{
    // Dialog units: a quarter of the average letter width, an eighth of the line height.
    const int letters = mFont->GetStringWidth("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The string holds 52 letters, so dividing by 26 gives twice the average width, and adding 1
    // before halving rounds it. A width of 312 gives 12, then 13 / 2 = 6 pixels; 200 units are
    // then 200 * 6 / 4 = 300 pixels.
    mBaseUnitX = std::max((letters / 26 + 1) / 2, 1);
    mBaseUnitY = std::max(mFont->GetHeight(), 1);
}

// Builds the image, manager and panel even when no window could be made, so derived constructors
// can still add controls; Step then reports the window closed at once.
void DemoWindow::Open(const std::string& title, const Placement& placement)
{
    mClientWidth = std::max(placement.width, 1);
    mClientHeight = std::max(placement.height, 1);
    plat::WindowDesc desc;
    desc.title = title;
    desc.width = mClientWidth;
    desc.height = mClientHeight;
    desc.x = std::max(placement.x, 0);
    desc.y = std::max(placement.y, 0);
    desc.visible = true;
    mWindow = plat::GetBackend().CreateWindow(desc);
    if (mWindow != nullptr)
        mPresenter = plat::CreatePresenter(*mWindow);

    mImage.Create(mClientWidth, mClientHeight);
    // No application behind the controls: their cursor and clipboard calls would reach the main
    // window and, while a demo plays, the demo stream.
    mManager = std::make_unique<WidgetManager>(nullptr);
    const Rect area(0, 0, mClientWidth, mClientHeight);
    mManager->SetScreenMapping(area, area);
    mManager->SetImage(&mImage);
    mPanel = std::make_unique<FacePanel>();
    mPanel->Resize(0, 0, mClientWidth, mClientHeight);
    mManager->AddWidget(mPanel.get());
    mLastUpdate = plat::TimeMs();
}

DemoWindow::~DemoWindow()
{
    ReturnOwnerMessages();
    // The panel is declared after the manager and so is destroyed before it; the manager has to
    // let go of it first.
    mManager->RemoveAllWidgets(false, true);
}

void DemoWindow::ReturnOwnerMessages()
{
    if (mOwner != nullptr) {
        for (const plat::Message& message : mOwnerMessages)
            mOwner->PushMessage(message);
    }
    // Emptying the list makes a second call harmless: RunModal returns the messages, and the
    // destructor does so again for a window that was stepped without it.
    mOwnerMessages.clear();
}

int DemoWindow::UnitsToPixelsX(int units) const { return MulDiv(units, mBaseUnitX, 4); }

int DemoWindow::UnitsToPixelsY(int units) const { return MulDiv(units, mBaseUnitY, 8); }

// Controls become children of the panel, which fills the client area from 0, 0, so their positions
// are client coordinates.
void DemoWindow::AddControl(Widget* widget) { mPanel->AddWidget(widget); }

// Empties the owner's queue on each step. What is not input is kept in arrival order for
// ReturnOwnerMessages; input is discarded, apart from the raise on a left or right press.
void DemoWindow::TakeOwnerMessages()
{
    if (mOwner == nullptr || mWindow == nullptr)
        return;
    plat::Message message;
    while (mOwner->PollMessage(message)) {
        if (!IsOwnerInput(message.message))
            mOwnerMessages.push_back(message);
        else if (message.message == plat::WM_LBUTTONDOWN || message.message == plat::WM_RBUTTONDOWN)
            mWindow->BringToFront(); // a click on the owner raises the modal window instead
    }
}

void DemoWindow::HandleMessage(const plat::Message& m)
{
    // The derived window gets the first look; a message it handles reaches neither the widgets nor
    // the cases below, WM_CLOSE included.
    if (PreviewMessage(m))
        return;
    WidgetManager& wm = *mManager;
    switch (m.message) {
    case plat::WM_CLOSE:
        Close();
        return;
    case plat::WM_PAINT:
        Present();
        return;
    case plat::WM_SYSKEYDOWN:
    case plat::WM_SYSCOMMAND:
        plat::DefaultWindowProc(*mWindow, m.message, m.wParam, m.lParam);
        return;
    case plat::WM_ACTIVATEAPP:
        if (m.wParam != 0)
            wm.AppGotFocus();
        else
            wm.AppLostFocus();
        return;
    case plat::WM_KEYDOWN:
        wm.KeyDown(int(m.wParam));
        return;
    case plat::WM_KEYUP:
        wm.KeyUp(int(m.wParam));
        return;
    case plat::WM_CHAR:
        wm.KeyChar(char(m.wParam));
        return;
    case plat::WM_MOUSEWHEEL:
        // The widgets count in whole notches: with a WHEEL_DELTA of 120, a delta of 240 is passed
        // on as 2.
        wm.MouseWheel(plat::GetWheelDelta(m.wParam) / plat::WHEEL_DELTA);
        return;
    default:
        break;
    }
    if (m.message < plat::WM_MOUSEMOVE || m.message > plat::WM_MBUTTONDBLCLK)
        return;
    const int x = plat::GetXLParam(m.lParam);
    const int y = plat::GetYLParam(m.lParam);
    // The move comes before the press or release, so the manager knows the pointer's place even if
    // no separate move message came first.
    wm.MouseMove(x, y);
    struct Button {
        uint32_t message;
        int code;
        bool down;
    };
    // Maps each message to the widgets' button code: negative for the right button, 2 or -2 for a
    // double click. The middle button has one code, so its double click counts as another press.
    static constexpr Button kButtons[] = {
        {plat::WM_LBUTTONDOWN, 1, true},   {plat::WM_LBUTTONDBLCLK, 2, true},
        {plat::WM_RBUTTONDOWN, -1, true},  {plat::WM_RBUTTONDBLCLK, -2, true},
        {plat::WM_MBUTTONDOWN, 3, true},   {plat::WM_MBUTTONDBLCLK, 3, true},
        {plat::WM_LBUTTONUP, 1, false},    {plat::WM_RBUTTONUP, -1, false},
        {plat::WM_MBUTTONUP, 3, false},
    };
    for (const Button& b : kButtons) {
        if (b.message != m.message)
            continue;
        if (b.down) {
            // Capture keeps mouse messages coming when the pointer is dragged outside the window,
            // so the release is not lost. It ends when the last held button goes up.
            mWindow->SetCapture(true);
            wm.MouseDown(x, y, b.code);
        } else {
            wm.MouseUp(x, y, b.code);
            if (wm.mDownButtons == 0)
                mWindow->SetCapture(false);
        }
    }
}

// Shows the whole image as it stands, without drawing widgets, which is why WM_PAINT can call it
// directly. The pitch is four bytes for each pixel.
void DemoWindow::Present()
{
    if (mPresenter == nullptr)
        return;
    plat::FrameView frame;
    frame.pixels = reinterpret_cast<const uint8_t*>(mImage.GetPixels());
    frame.pitch = mClientWidth * 4;
    frame.width = mClientWidth;
    frame.height = mClientHeight;
    mPresenter->FrameChanged(frame, plat::FrameRect{0, 0, mClientWidth, mClientHeight});
}

bool DemoWindow::Step()
{
    if (mWindow == nullptr)
        mClosed = true;
    if (mClosed)
        return false;
    plat::GetBackend().PumpEvents();
    TakeOwnerMessages();
    bool busy = false;
    plat::Message message;
    // The flag is tested before each poll, so messages queued behind the one that closed the
    // window are not handled.
    while (!mClosed && mWindow->PollMessage(message)) {
        HandleMessage(message);
        busy = true;
    }
    if (mClosed)
        return false;
    const uint32_t now = plat::TimeMs();
    // Unsigned subtraction stays right when the clock wraps. However late it is, a pass makes one
    // update and starts counting again from now; missed updates are not made up.
    if (now - mLastUpdate >= kUpdateMs) {
        mManager->UpdateFrame();
        mLastUpdate = now;
    }
    if (mManager->DrawScreen()) {
        Present();
        busy = true;
    }
    // Sleeps when the pass had no message and nothing to draw, which keeps an idle window from
    // spinning. An update by itself does not count as busy.
    if (!busy)
        plat::SleepMs(kIdleMs);
    return true;
}

void DemoWindow::RunModal()
{
    // The hook may itself close the window, in which case the first Step returns false and the
    // loop body never runs.
    if (sOpenHook)
        sOpenHook(*this);
    while (Step()) {
    }
    if (mWindow != nullptr)
        mWindow->Hide();
    // The owner gets its messages back after the modal window is hidden, ready for the main loop
    // to handle once this returns.
    ReturnOwnerMessages();
    if (mOwner != nullptr)
        mOwner->BringToFront();
}

DemoMarkerListWindow::DemoMarkerListWindow(
    plat::Window* owner, const std::vector<std::pair<std::string, int32_t>>& entries)
    : DemoWindow(owner, "Marker List", 200, 200), mEntries(entries), mList(kListId, this)
{
    mList.SetFont(&GetFont());
    int widest = 0;
    for (const auto& entry : mEntries) {
        // Strings go in by the order of mEntries, so a list index is also an index into mEntries,
        // even when two entries have the same text.
        mList.AddString(entry.first);
        widest = std::max(widest, GetFont().GetStringWidth(entry.first));
    }
    mList.SetHorizontalExtent(widest);
    mList.Resize(10, 10, std::max(ClientWidth() - 20, 0), std::max(ClientHeight() - 20, 0));
    AddControl(&mList);
    GetManager().SetFocus(&mList);
}

DemoMarkerListWindow::~DemoMarkerListWindow() = default;

void DemoMarkerListWindow::ListBoxDoubleClicked(int /*id*/, int index)
{
    // Guards against an index that names no entry, such as -1; the window then stays open.
    if (index < 0 || size_t(index) >= mEntries.size())
        return;
    mChosenUpdate = mEntries[size_t(index)].second;
    Close();
}

DemoJumpWindow::DemoJumpWindow(plat::Window* owner, const std::string& text)
    : DemoWindow(owner, "Jump To Time", 200, 50), mEdit(kEditId, this), mOk(nullptr, kOkId, this),
      mCancel(nullptr, kCancelId, this)
{
    mEdit.SetFont(&GetFont());
    mEdit.SetColor(EditWidget::kSelection, Color(0, 120, 215));
    // The layout leaves 7 units on every side of the 200 by 50 area: the field spans 7 to 193, the
    // buttons 88 to 138 and 143 to 193, and they end at 29 + 14 = 43.
    mEdit.Resize(UnitsToPixelsX(7), UnitsToPixelsY(7), UnitsToPixelsX(186), UnitsToPixelsY(12));
    mEdit.SetText(text, true); // all of it selected
    AddControl(&mEdit);

    struct Place {
        DialogButton& button;
        const char* label;
        int x;
    };
    for (const Place& p : {Place{mOk, "Ok", 88}, Place{mCancel, "Cancel", 143}}) {
        p.button.mLabel = p.label;
        p.button.SetFont(&GetFont());
        p.button.mWantsHandCursor = false;
        p.button.SetColor(ButtonWidget::kLabel, Color(0, 0, 0));
        p.button.SetColor(ButtonWidget::kLabelHover, Color(0, 0, 0));
        p.button.SetColor(ButtonWidget::kDarkEdge, Color(105, 105, 105));
        p.button.SetColor(ButtonWidget::kBackground, Color(225, 225, 225));
        p.button.Resize(UnitsToPixelsX(p.x), UnitsToPixelsY(29), UnitsToPixelsX(50), UnitsToPixelsY(14));
        AddControl(&p.button);
    }
    GetManager().SetFocus(&mEdit);
}

DemoJumpWindow::~DemoJumpWindow() = default;

// Shared by the Ok button and the Enter key. The text is copied out here so the caller can read it
// after the loop; text longer than the limit is cut, shorter text is taken whole.
void DemoJumpWindow::Accept()
{
    mAccepted = true;
    mAcceptedText = mEdit.mText.substr(0, kJumpTimeWriteLimit);
    Close();
}

void DemoJumpWindow::ButtonClicked(int id)
{
    if (id == kOkId)
        Accept();
    else if (id == kCancelId)
        Close();
}

bool DemoJumpWindow::PreviewMessage(const plat::Message& message)
{
    // As a system dialog: Enter is the default button, Escape cancels.
    if (message.message == plat::WM_KEYDOWN) {
        if (message.wParam == plat::VK_RETURN) {
            Accept();
            return true;
        }
        if (message.wParam == plat::VK_ESCAPE) {
            Close();
            return true;
        }
        return false;
    }
    if (message.message != plat::WM_CHAR)
        return false;
    switch (message.wParam) {
    // Enter and Escape were acted on as key presses, so their character messages are swallowed
    // before the field can take them as typed text.
    case '\r':
    case 27:
        return true;
    case 3:
    case 24:
        // The field's clipboard goes to the system's, not through the application.
        if (mEdit.HasSelection()) {
            // The cursor may stand on either side of the anchor: cursor 2 with anchor 5 gives lo 2
            // and hi 5, so three characters from position 2 are copied.
            const int lo = std::min(mEdit.mCursorPos, mEdit.mSelectionAnchor);
            const int hi = std::max(mEdit.mCursorPos, mEdit.mSelectionAnchor);
            plat::SetClipboardText(mEdit.mText.substr(size_t(lo), size_t(hi - lo)));
            // Cut is a copy followed by the field's own delete key. With nothing selected the key
            // is still swallowed and the clipboard is left alone.
            if (message.wParam == 24)
                mEdit.HandleKey(plat::VK_DELETE, 0);
        }
        return true;
    case 22:
        // Pastes the first line, one character at a time as if typed, so the field's own handling
        // of typed characters applies.
        for (char c : plat::GetClipboardText()) {
            if (c == '\r' || c == '\n')
                break;
            mEdit.KeyChar(c);
        }
        return true;
    default:
        return false;
    }
}

// The jump time lives in the settings store itself: these windows open only while a demo plays,
// and the application's registry calls would take their results from the demo stream.
void VrimAppBase::ShowDemoJumpDialog()
{
    std::string text;
    plat::SettingsStore* store = SettingsStoreForRegistry();
    if (store != nullptr) {
        const std::optional<plat::SettingValue> value = store->Get(RegistryKeyPath(), kJumpTimeValue);
        // A value of another type or above the limit leaves the field empty rather than failing.
        if (value && value->type == plat::SETTING_STRING && value->data.size() <= kJumpTimeReadLimit) {
            text.assign(value->data.begin(), value->data.end());
            // Drops a stored terminator and whatever follows it; when there is none, find gives
            // npos and the whole text is kept.
            text = text.substr(0, text.find('\0'));
        }
    }

    DemoJumpWindow window(mMainWindow.get(), text);
    window.RunModal();
    if (window.mAccepted) {
        if (store != nullptr)
            store->PutString(RegistryKeyPath(), kJumpTimeValue, window.mAcceptedText);
        SetDemoJumpTime(window.mAcceptedText);
    }
    // Time spent in the modal loop must not count as elapsed time, or the main loop would run
    // updates to catch up with it.
    mLastTimeStamp = plat::TimeMs();
    mElapsedAccumulator = 0.0;
}

void VrimAppBase::ShowDemoMarkerList()
{
    DemoMarkerListWindow window(mMainWindow.get(), GetDemoMarkerEntries());
    window.RunModal();
    // Closing without a choice leaves -1, and any jump target set earlier stays as it was.
    if (window.mChosenUpdate >= 0)
        mDemoJumpTarget = window.mChosenUpdate;
    mLastTimeStamp = plat::TimeMs();
    mElapsedAccumulator = 0.0;
}

} // namespace Vrim
