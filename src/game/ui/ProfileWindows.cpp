/*
 * Lets a player pick, create and delete profiles through windows that open on top of each other. A
 * ProfileWindow holds one row per slot. A row that needs a name or a confirmation hides the list
 * with an effect, runs the second window through OpenWindow, reads its result and then lets the
 * list reappear. ProfileListener reaches the same NewProfileWindow instance by another path, when
 * an update finds no current profile. BindProfileWindows puts all of this behind the function
 * hooks of ScreenShell, so it has to run before the menu uses them.
 */
#include "game/ui/ProfileWindows.h"

#include <algorithm>

#include "app/VrimAppBase.h"
#include "game/Callback.h"
#include "game/UserProfile.h"
#include "game/screens/ScreenShell.h"
#include "game/ui/GameButtons.h"
#include "game/ui/GameControls.h"
#include "game/ui/HelpPages.h"
#include "game/ui/OptionsWindows.h"
#include "game/ui/SmallWindows.h"
#include "game/ui/UiShell.h"
#include "game/ui/WindowEffects.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/ButtonWidget.h"
#include "widgets/WidgetManager.h"

using Vrim::Color;
using Vrim::Graphics;

namespace {

void SetUpWindow(BaseWindow* window, int left, int top, int right, int bottom, const char* captionKey)
{
    window->mId = 0;
    window->mTextInsetLeft = left;
    window->mTextInsetTop = top;
    window->mTextInsetRight = right;
    window->mTextInsetBottom = bottom;
    window->SetHeaderFont(UiFont("FONT_WINDOW_TITLE"));
    window->mHeader = UiText(captionKey);
}

// Reads the widget's current width, so the widget must already have its size. Only the horizontal
// place is computed; y is taken as given.
void CentreButton(BaseWindow* window, Vrim::Widget* widget, int y)
{
    widget->Move((window->mWidth - widget->mWidth) / 2, y);
}

// Only the space character counts as blank: an empty string or "   " gives false, while a tab
// gives true.
bool HasNonSpace(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c != ' '; });
}

void SyncTown()
{
    // The town behind the menu, when there is one; none is built for this.
    if (const ScreenShell& shell = GetScreenShell(); shell.syncTownWithProfile)
        shell.syncTownWithProfile();
}

// A widget that is in no manager falls back to the shared one. That can be null as well, so
// callers test the result.
Vrim::WidgetManager* ManagerOf(Vrim::Widget* widget)
{
    return widget->mManager != nullptr ? widget->mManager : UiWidgetManager();
}

// Takes over the callback. It goes to the effect when there is one, and is deleted without being
// run when no effect could be made.
void AddEffect(BaseWindow* window, int type, baseCallback* callback)
{
    WidgetEffectBase* effect = CreateWindowEffect(window, type);
    if (effect == nullptr) {
        delete callback;
        return;
    }
    effect->SetCallback(callback);
    if (Vrim::WidgetManager* manager = ManagerOf(window))
        manager->AddWidget(effect);
    else
        delete effect;
}

// Hides the window at once and leaves the effect to play in its place. Being invisible also makes
// ProfileWindow::KeyDown ignore keys while another window is open.
void StepAside(BaseWindow* window)
{
    if (window == nullptr)
        return;
    window->SetVisible(false);
    AddEffect(window, 2, nullptr);
}

// The window is still hidden when this returns; the effect's callback makes it visible. During
// shutdown nothing is started.
void ComeBack(ProfileWindow* window)
{
    if (window == nullptr || UiIsShuttingDown())
        return;
    AddEffect(window, 1, MakeCallback(window, &ProfileWindow::OnReappearDone));
}

} // namespace

NewProfileWindow::NewProfileWindow()
    : BaseWindow(UiImage("UI_WINDOW_NEW_PROFILE"), 0, false, "", "", "")
{
    // The ids given to the buttons below are the values ButtonClicked compares: 0 accepts the
    // name, 1 goes back. The window's own id starts at 0 and is set by whoever opens it.
    RegisterInstance(this);
    SetUpWindow(this, 50, 46, 50, 40, "cap_new_profile");
    mOkButton = AddWindowButton(this, 0, "but_ok");
    CentreButton(this, mOkButton, 238);
    mBackButton = AddWindowButton(this, 1, "but_back");
    CentreButton(this, mBackButton, 283);
    mNameBox = new CustomEdit(2, this);
    CentreButton(this, mNameBox, 155);
    AddWidget(mNameBox);
    mClipChildren = false;
    AddGlint(393, 246);
    AddGlint(7, 153);
}

NewProfileWindow::~NewProfileWindow()
{
    RemoveAllWidgets(true, false);
}

void NewProfileWindow::ShowBackButton(bool shown) { mBackButton->SetVisible(shown); }

void NewProfileWindow::GotFocus()
{
    // Focus is passed on to the edit box, so the player can type without clicking it first.
    Widget::GotFocus();
    if (Vrim::WidgetManager* manager = ManagerOf(this))
        manager->SetFocus(mNameBox);
}

void NewProfileWindow::EditSubmitted(int /*id*/, const std::string& text)
{
    // Submitting the text acts as a click on the OK button, and a blank name is dropped here.
    if (HasNonSpace(text))
        ButtonClicked(0);
}

bool NewProfileWindow::EditAcceptsChar(int /*id*/, char c)
{
    // Measures the text as if the character were added at its end and keeps 45 pixels of the box
    // free. In a box 300 wide the text may grow to 255. Without the font there is nothing to
    // measure, so every character passes.
    Vrim::Font* font = UiFont("FONT_PROFILE_EDIT");
    if (font == nullptr)
        return true;
    return font->GetStringWidth(mNameBox->mText + c) <= mNameBox->mWidth - 45;
}

void NewProfileWindow::ButtonClicked(int id)
{
    Dialog::ButtonClicked(id);
    // The result is 1 only when the profile was really created, and 0 when creation failed or the
    // player went back. A blank name leaves mResult untouched, so the click gives no answer.
    if (id == 0) {
        const std::string name = mNameBox->mText;
        if (HasNonSpace(name))
            mResult = UserProfile::GetInstance()->CreateProfile(name) ? 1 : 0;
    } else if (id == 1) {
        mResult = 0;
    }
}

// Escape gives 0 even while the back button is hidden.
void NewProfileWindow::KeyDown(int key) { ConfirmKeyDown(this, key); }

void NewProfileWindow::Draw(Graphics* g)
{
    DrawScreenShade(g);
    BaseWindow::Draw(g);
    if (Vrim::Font* font = UiFont("FONT_WINDOW_TEXT")) {
        g->SetFont(font);
        g->SetColor(Color::White);
        g->DrawColorCodedText(UiText("lab_enter_name"), mWidth / 2, 130, 0, 0);
    }
}

ProfileWindow::ProfileWindow() : BaseWindow(UiImage("UI_WINDOW_PROFILE"), 0, false, "", "", "")
{
    RegisterInstance(this);
    SetUpWindow(this, 50, 42, 50, 40, "cap_select_profile");
    for (int i = 0; i < 5; ++i) {
        mLines[i] = new ProfileUIElement(i);
        // Rows stand 54 pixels apart: row 0 at y 92, row 4 at 92 + 216 = 308, above the close
        // button at 364.
        mLines[i]->Move(84, 92 + 54 * i);
        AddWidget(mLines[i]);
    }
    mCloseButton = AddWindowButton(this, 0, "but_close");
    mCloseButton->Move(80, 364);
    mClipChildren = false;
    AddGlint(21, 230);
    AddGlint(391, 62);
}

ProfileWindow::~ProfileWindow()
{
    // The children are detached first without being deleted, and then deleted one by one, so the
    // window never holds a pointer to a freed widget.
    RemoveAllWidgets(false, false);
    for (ProfileUIElement* line : mLines)
        delete line;
    delete mCloseButton;
}

void ProfileWindow::OnReappearDone() { SetVisible(true); }

void ProfileWindow::TryClose()
{
    // The list closes only when some profile is current. Otherwise the list steps aside for a
    // message and comes back with mResult unchanged.
    if (UserProfile::GetInstance()->GetCurrentSlot() >= 0) {
        mResult = 0;
        return;
    }
    StepAside(this);
    OpenWindow(new InformWindow(UiText("create_profile")), 1, 2);
    ComeBack(this);
}

void ProfileWindow::ButtonClicked(int id)
{
    Dialog::ButtonClicked(id);
    if (id == 0)
        TryClose();
}

void ProfileWindow::KeyDown(int key)
{
    // While the list is hidden behind another window, Escape must not close it as well.
    if (!mVisible)
        return;
    Widget::KeyDown(key);
    if (key == 27)
        TryClose();
}

void ProfileWindow::Draw(Graphics* g)
{
    DrawScreenShade(g);
    BaseWindow::Draw(g);
    const int slot = UserProfile::GetInstance()->GetCurrentSlot();
    // The range test protects the index into mLines, since the slot is negative when no profile is
    // current.
    if (slot >= 0 && slot < 5)
        g->DrawImage(UiImage("UI_PROFILE_ARROW"), 50, mLines[slot]->mY + 15);
}

ProfileUIElement::ProfileUIElement(int slot)
    : mSlot(slot), mSlotImage(UiImage("UI_PROFILE_SLOT")), mMaskImage(UiImage("UI_PROFILE_SLOT_MASK"))
{
    // The glow changes without any input, so the row asks to be repainted on each update.
    mFlagChange.mSetFlags |= Vrim::WidgetFlagRepaintEachUpdate;
    mGlow.mRate = 0.1f;
    if (mSlotImage != nullptr)
        Resize(mX, mY, mSlotImage->GetWidth(), mSlotImage->GetHeight());
    mButton = new Vrim::ButtonWidget(1, this);
    Vrim::Image* add = UiImage("UI_PROFILE_BUTTON_ADD");
    // The button takes its size from the add picture and keeps it when SetSlotName switches to the
    // delete picture. A missing picture gives a size of zero.
    mButton->Resize(214, 12, add != nullptr ? add->GetWidth() : 0, add != nullptr ? add->GetHeight() : 0);
    AddWidget(mButton);
    // Must follow the creation of mButton, whose picture it sets. It also syncs the town, so
    // building the list does that once per row.
    SetSlotName(UserProfile::GetInstance()->GetSlotName(slot));
}

ProfileUIElement::~ProfileUIElement()
{
    RemoveAllWidgets(false, false);
    // The question window is one instance shared by the rows and by ContinueWindow, so a row must
    // not be destroyed while the question is open.
    ConfirmWindow::DeleteInstance();
    delete mButton;
}

// Changes only what the row shows, not the stored profile. An empty name marks the slot as free,
// which selects the add picture here and the create branch in ButtonClicked.
void ProfileUIElement::SetSlotName(const std::string& name)
{
    mName = name;
    mButton->mNormalImage = UiImage(name.empty() ? "UI_PROFILE_BUTTON_ADD" : "UI_PROFILE_BUTTON_DEL");
    SyncTown();
}

// With a parent of another type, or none, the cast gives null and the helper does nothing.
void ProfileUIElement::StepAside() { ::StepAside(dynamic_cast<ProfileWindow*>(mParent)); }

void ProfileUIElement::ComeBack() { ::ComeBack(dynamic_cast<ProfileWindow*>(mParent)); }

void ProfileUIElement::CreateInSlot()
{
    StepAside();
    NewProfileWindow* window = NewProfileWindow::GetInstance();
    window->mId = 123;
    // The window itself creates the profile before it answers 1; what remains is to store it in
    // this row's slot. If saving fails the row is shown as free. The list comes back after any
    // answer.
    if (OpenWindow(window, 1, 2) == 1) {
        UserProfile* profile = UserProfile::GetInstance();
        SetSlotName(profile->SaveSlot(mSlot) ? profile->GetSlotName(mSlot) : std::string());
    }
    ComeBack();
}

// Only asks and deletes nothing. The answer is kept in a local so that the list can start to
// reappear before the caller acts on it.
bool ProfileUIElement::DeleteSlotAsk()
{
    StepAside();
    ConfirmWindow* confirm = ConfirmWindow::GetInstance();
    confirm->SetText(UiText("delete_profile_question"));
    const int result = OpenWindow(confirm, 1, 2);
    ComeBack();
    return result == 1;
}

void ProfileUIElement::MouseDown(int x, int y, int clickCode)
{
    Widget::MouseDown(x, y, clickCode);
    UserProfile* profile = UserProfile::GetInstance();
    // A slot that cannot be selected is treated as free, so clicking the row leads straight to
    // entering a name.
    if (profile->SelectSlot(mSlot))
        SetSlotName(profile->GetSlotName(mSlot));
    else
        CreateInSlot();
}

void ProfileUIElement::ButtonClicked(int id)
{
    if (id != 1)
        return;
    if (mName.empty()) {
        CreateInSlot();
        return;
    }
    if (!DeleteSlotAsk())
        return;
    UserProfile* profile = UserProfile::GetInstance();
    // After a deletion the row is first shown as free, then another stored profile is loaded to
    // take over as current. The row's name is read again after that, and the town is synced last
    // so that it follows the final state.
    if (profile->DeleteSlot(mSlot)) {
        SetSlotName(std::string());
        if (profile->LoadFirstSlot())
            SetSlotName(profile->GetSlotName(mSlot));
    } else {
        ShowInformWindow(UiText("cant_delete_profile"));
    }
    SyncTown();
}

void ProfileUIElement::Update()
{
    Widget::Update();
    // Sets only the goal; UpdatePartial moves the value. The shade fades out under the pointer and
    // returns when it leaves.
    mGlow.mTarget = mIsOver ? 0.0f : 1.0f;
}

void ProfileUIElement::UpdatePartial(float fraction) { mGlow.Update(fraction); }

void ProfileUIElement::Draw(Graphics* g)
{
    g->DrawImage(mSlotImage, 0, 0);
    g->PushState();
    if (Vrim::Font* font = UiFont("FONT_PROFILE_SLOT")) {
        g->SetFont(font);
        g->SetColor(Color::White);
        // Integer arithmetic places the text vertically: with an ascent of 20 and a height of 50,
        // (20 + 50 - 3 - 1) / 2 - 2 gives 31.
        const int a = font->GetAscent();
        g->DrawColorCodedText(mName, mWidth / 2 - mButton->mWidth + 15,
                              (a + mHeight - a / 6 - 1) / 2 - 2, 0, 0);
    }
    g->SetTintImages(true);
    // The mask is drawn in black over the slot and its text. Its alpha runs from 40 at a glow of
    // 1.0 through 20 at 0.5 to 0 under the pointer.
    g->SetColor(Color(0, 0, 0, int(mGlow.mCurrent * 40.0f)));
    g->DrawImage(mMaskImage, 0, 0);
    g->PopState();
}

ProfileListener::ProfileListener(baseCallback* callback) : mCallback(callback)
{
    Resize(-1, -1, 0, 0);
    // The menu makes it on the loading thread: the application's manager takes it on the main one.
    Vrim::WidgetManager* manager = UiWidgetManager();
    // Comes last in the constructor, because the main thread may take up the widget once it is
    // queued, and its fields must be set by then.
    if (Vrim::gVrimApp != nullptr && manager == Vrim::gVrimApp->mWidgetManager.get())
        Vrim::gVrimApp->AddWidgetFromAnyThread(this);
    else if (manager != nullptr)
        manager->AddWidget(this);
}

ProfileListener::~ProfileListener()
{
    // A listener still waiting in the queue has no manager yet. Its request is cancelled, or the
    // application would later add a deleted widget.
    if (mManager != nullptr)
        mManager->RemoveWidget(this);
    else if (Vrim::gVrimApp != nullptr)
        Vrim::gVrimApp->CancelPendingWidget(this);
    delete mCallback;
}

void ProfileListener::Update()
{
    Widget::Update();
    if (mDisabled || UserProfile::GetInstance()->GetCurrentSlot() != -1)
        return;
    // Fetched before the removal, because the listener needs it afterwards to put itself back.
    Vrim::WidgetManager* manager = ManagerOf(this);
    // Out of the manager the listener gets no updates, so it cannot open the window a second time
    // while OpenWindow is running.
    if (mManager != nullptr)
        mManager->RemoveWidget(this);
    NewProfileWindow* window = NewProfileWindow::GetInstance();
    window->mId = 190;
    // The window instance is shared with the profile rows, so the back button is shown again once
    // the window has closed.
    window->ShowBackButton(false);
    if (OpenWindow(window, 1, 2) == 1) {
        // Never over a stored profile: the first free slot, or, with none, the first that loads.
        UserProfile* profile = UserProfile::GetInstance();
        const int slot = profile->FindFreeSlot();
        if (slot >= 0 ? profile->SaveSlot(slot) : profile->LoadFirstSlot())
            SyncTown();
    }
    window->ShowBackButton(true);
    if (manager != nullptr)
        manager->AddWidget(this);
    if (mCallback != nullptr) {
        // The member is cleared before the call, so the callback runs at most once and the
        // destructor cannot delete it again. From here on only the local is used. It runs whatever
        // the window answered.
        baseCallback* callback = mCallback;
        mCallback = nullptr;
        callback->Invoke();
        delete callback;
    }
}

namespace {

bool PendingDelete(Vrim::Widget* widget)
{
    if (Vrim::gVrimApp == nullptr)
        return false;
    for (const auto& entry : Vrim::gVrimApp->mDeferredDeletes)
        if (entry.second == widget)
            return true;
    return false;
}

// A window built but not shown now; one closed and waiting for its deletion is left to it.
template <class W> void DeleteIdle()
{
    W* window = W::PeekInstance();
    // Deleting a window that is already in the deferred list would free it twice.
    if (window != nullptr && window->mManager == nullptr && !PendingDelete(window))
        delete window;
}

template <class W> int OpenSingleton() { return OpenWindow(W::GetInstance(), 1, 2); }

} // namespace

void BindProfileWindows()
{
    ScreenShell& shell = GetScreenShell();
    shell.openMenuWindow = [](MenuWindow which) {
        switch (which) {
        case MenuWindow::Help: return OpenSingleton<HelpWindow>();
        case MenuWindow::Continue: return OpenSingleton<ContinueWindow>();
        case MenuWindow::Options: return OpenSingleton<OptionsWindow>();
        case MenuWindow::Profile: return OpenSingleton<ProfileWindow>();
        }
        return 0;
    };
    shell.deleteMenuWindows = [] {
        // Deleting ContinueWindow or ProfileWindow also drops ConfirmWindow through their
        // destructors. The last call covers a question window left over when neither of them was
        // deleted.
        DeleteIdle<HelpWindow>();
        DeleteIdle<ContinueWindow>();
        DeleteIdle<OptionsWindow>();
        DeleteIdle<ProfileWindow>();
        DeleteIdle<NewProfileWindow>();
        DeleteIdle<ConfirmWindow>();
    };
    // The listener adds itself to a manager in its constructor, so the caller must not add it
    // again.
    shell.makeProfileListener = [](baseCallback* onProfileMade) -> Vrim::Widget* {
        return new ProfileListener(onProfileMade);
    };
    BindHelpPages();
}
