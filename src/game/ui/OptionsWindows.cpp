/*
 * Builds the options, pause and help windows and ties their controls to the application's
 * settings. Each constructor creates its children through shared helpers, and each destructor
 * removes and deletes them. Sliders report to SliderChanged, which applies volumes at once, while
 * the full-screen choice waits until the options window closes. Buttons arrive as ids in
 * ButtonClicked and end a window by setting mResult. The help window turns pages that it obtains
 * through gCreateHelpPage.
 */
#include "game/ui/OptionsWindows.h"

#include "app/VrimAppBase.h"
#include "game/ui/GameButtons.h"
#include "game/ui/GameControls.h"
#include "game/ui/SmallWindows.h"
#include "game/ui/UiShell.h"
#include "graphics/Graphics.h"

// Has to be set before a HelpWindow is constructed, because the pages are requested there and not
// again later.
HelpWindowPage* (*gCreateHelpPage)(int index) = nullptr;

namespace {

// The part of the set-up common to the three windows. The insets come in the order left, top,
// right, bottom.
void SetUpWindow(BaseWindow* window, int id, int left, int top, int right, int bottom,
                 const char* captionKey)
{
    window->mId = id;
    window->mTextInsetLeft = left;
    window->mTextInsetTop = top;
    window->mTextInsetRight = right;
    window->mTextInsetBottom = bottom;
    window->SetHeaderFont(UiFont("FONT_WINDOW_TITLE"));
    window->mHeader = UiText(captionKey);
    window->mClipChildren = false;
}

// The caller keeps the returned pointer and must pass it to DeleteChild when the window goes. The
// id is what SliderChanged receives, and it is numbered separately in each window.
BaseSlider* AddSlider(BaseWindow* window, Vrim::SliderListener* listener, int id,
                      const char* labelKey, int x, int y)
{
    auto* slider = new BaseSlider(id, listener);
    slider->mLabel = UiText(labelKey);
    slider->Move(x, y);
    window->AddWidget(slider);
    return slider;
}

BaseWindowButton* AddCentredButton(BaseWindow* window, int id, const char* labelKey, int y)
{
    BaseWindowButton* button = AddWindowButton(window, id, labelKey);
    // Needs the button's final width, so it runs after the label is set: a button 160 wide in a
    // window 460 wide goes to x = 150.
    button->Move((window->mWidth - button->mWidth) / 2, y);
    return button;
}

// Removal comes first, so the window never refers to a deleted child. W is the child's concrete
// class, which must be complete here for the delete.
template <class W> void DeleteChild(BaseWindow* window, W* widget)
{
    window->RemoveWidget(widget);
    delete widget;
}

} // namespace

OptionsWindow::OptionsWindow() : BaseWindow(UiImage("UI_WINDOW_OPTIONS"), 0, false, "", "", "")
{
    RegisterInstance(this);
    SetUpWindow(this, 200, 50, 42, 50, 40, "cap_options");
    mMusicSlider = AddSlider(this, this, 1, "music_volume", 80, 130);
    mSfxSlider = AddSlider(this, this, 2, "sfx_volume", 80, 214);
    mSensitivitySlider = AddSlider(this, this, 3, "mouse_sensitivity", 80, 297);
    mFullScreenBox = new BaseCheckbox(4, this);
    mFullScreenBox->SetLabel(UiText("fullscreen"));
    mFullScreenBox->Move(294, 331);
    AddWidget(mFullScreenBox);
    mBackButton = AddCentredButton(this, 0, "but_back", 424);
    AddGlint(4, 79);
    AddGlint(389, 199);

    if (Vrim::VrimAppBase* app = Vrim::gVrimApp) {
        mMusicSlider->SetValue(app->GetMusicVolume());
        mSfxSlider->SetValue(app->GetSfxVolume());
        mSensitivitySlider->SetValue(app->mMouseSensitivity);
        // The box shows the opposite of the application's flag: windowed means unchecked. Close
        // turns it round again.
        mFullScreenBox->mChecked = !app->mIsWindowed;
    }
}

OptionsWindow::~OptionsWindow()
{
    DeleteChild(this, mBackButton);
    DeleteChild(this, mMusicSlider);
    DeleteChild(this, mSfxSlider);
    DeleteChild(this, mSensitivitySlider);
    DeleteChild(this, mFullScreenBox);
}

void OptionsWindow::SliderChanged(int id, double value)
{
    Vrim::VrimAppBase* app = Vrim::gVrimApp;
    if (app == nullptr)
        return;
    if (id == 1) {
        app->SetMusicVolume(value);
    } else if (id == 2) {
        app->SetSfxVolume(value);
        // While the thumb is held the value may change many times, so the sample sound waits for
        // the release. BaseSlider clears mDragging before it reports that release.
        if (!mSfxSlider->mDragging)
            UiPlaySound("SOUND_SFX_SLIDER");
    } else if (id == 3) {
        // Slider positions 0, 0.5 and 1 store 0.2, 0.95 and 1.7.
        app->mMouseSensitivity = float(value * 1.5 + 0.2);
    }
}

void OptionsWindow::CheckboxToggled(int id, bool checked)
{
    UiPlaySound("SOUND_CHECKBOX");
    Vrim::VrimAppBase* app = Vrim::gVrimApp;
    // Only unticking the box while the application forces full screen goes further. Ticking it, or
    // unticking it when windowed mode is available, needs nothing here, since Close reads the box.
    if (id != mFullScreenBox->mId || app == nullptr || !app->mForceFullscreen || checked)
        return;
    app->OpenDialog(6, true, "No Windowed Mode",
                    "Windowed mode is only available if your desktop is running in\n\t\t\t\teither 16 "
                    "bit or 32 bit color mode, which it is not.",
                    "OK", 3);
    // Puts the tick back, so Close will ask for full screen. Should this call report back here,
    // checked is true and the test above returns before a second dialog opens.
    mFullScreenBox->SetChecked(true, true);
}

void OptionsWindow::Close()
{
    mResult = 0;
    // The mode is requested only now, so the player can toggle the box freely while the window is
    // open. The request is made on each close, whether or not the box was changed.
    if (Vrim::gVrimApp != nullptr)
        Vrim::gVrimApp->ChangeScreenModeWindowed(!mFullScreenBox->mChecked);
}

void OptionsWindow::ButtonClicked(int id)
{
    Dialog::ButtonClicked(id);
    if (id == 0)
        Close();
}

void OptionsWindow::KeyDown(int key)
{
    if (!mVisible)
        return;
    Widget::KeyDown(key);
    if (key == 27)
        Close();
}

void OptionsWindow::Draw(Vrim::Graphics* g)
{
    DrawScreenShade(g);
    BaseWindow::Draw(g);
}

PauseWindow::PauseWindow() : BaseWindow(UiImage("UI_WINDOW_PAUSE"), 0, false, "", "", "")
{
    RegisterInstance(this);
    SetUpWindow(this, 203, 50, 42, 50, 40, "cap_pause");
    // The buttons below use ids 0 to 2, so the sliders start at 3. Music is therefore 3 here but 1
    // in the options window, and SliderChanged must match its own window.
    mMusicSlider = AddSlider(this, this, 3, "music_volume", 80, 130);
    mSfxSlider = AddSlider(this, this, 4, "sfx_volume", 80, 210);
    mContinueButton = AddCentredButton(this, 0, "but_continue", 267);
    mMainMenuButton = AddCentredButton(this, 1, "but_main_menu", 315);
    mHelpButton = AddCentredButton(this, 2, "but_help", 363);
    AddGlint(19, 230);
    AddGlint(392, 62);
    if (Vrim::VrimAppBase* app = Vrim::gVrimApp) {
        mMusicSlider->SetValue(app->GetMusicVolume());
        mSfxSlider->SetValue(app->GetSfxVolume());
    }
}

PauseWindow::~PauseWindow()
{
    DeleteChild(this, mMusicSlider);
    DeleteChild(this, mSfxSlider);
    DeleteChild(this, mContinueButton);
    DeleteChild(this, mMainMenuButton);
    DeleteChild(this, mHelpButton);
}

void PauseWindow::SliderChanged(int id, double value)
{
    Vrim::VrimAppBase* app = Vrim::gVrimApp;
    if (app == nullptr)
        return;
    if (id == 3) {
        app->SetMusicVolume(value);
    } else if (id == 4) {
        app->SetSfxVolume(value);
        if (!mSfxSlider->mDragging)
            UiPlaySound("SOUND_SFX_SLIDER");
    }
}

void PauseWindow::ButtonClicked(int id)
{
    Dialog::ButtonClicked(id);
    // The button id becomes the window's result: 0 to continue, 1 for the main menu, 2 for help.
    if (id >= 0 && id <= 2)
        mResult = id;
}

void PauseWindow::KeyDown(int key) { ConfirmKeyDown(this, key); }

void PauseWindow::Draw(Vrim::Graphics* g)
{
    DrawScreenShade(g);
    BaseWindow::Draw(g);
}

HelpWindow::HelpWindow() : BaseWindow(UiImage("UI_WINDOW_HELP"), 0, false, "", "", "")
{
    RegisterInstance(this);
    SetUpWindow(this, 0, 50, 52, 50, 40, "cap_help");
    mCloseButton = new SmallWindowButton(0, this);
    mCloseButton->mLabel = UiText("but_close");
    mCloseButton->Move(80, 470);
    AddWidget(mCloseButton);
    mPreviousButton = new SmallWindowButton(2, this);
    mPreviousButton->mLabel = "<<";
    mPreviousButton->Move(370, 470);
    AddWidget(mPreviousButton);
    mNextButton = new SmallWindowButton(1, this);
    mNextButton->mLabel = ">>";
    // Placed by its own width, which leaves a gap of 10 when both arrow buttons are equally wide:
    // at 100 wide, the previous one ends at 470 and this one starts at 480.
    mNextButton->Move(380 + mNextButton->mWidth, 470);
    AddWidget(mNextButton);
    // A slot stays null when no factory is bound or it returns null; Update and Draw test for
    // that.
    for (int i = 0; i < 3; ++i)
        mPages[i] = gCreateHelpPage != nullptr ? gCreateHelpPage(i) : nullptr;
    // At least one element must spell out std::pair, or the type of the list could not be deduced.
    for (auto [x, y] : {std::pair{77, 25}, {708, 192}, {25, 225}, {712, 350}, {15, 430}})
        AddGlint(x, y);
}

HelpWindow::~HelpWindow()
{
    DeleteChild(this, mCloseButton);
    DeleteChild(this, mNextButton);
    DeleteChild(this, mPreviousButton);
    // The window owns its pages. Deleting an empty slot does nothing.
    for (HelpWindowPage* page : mPages)
        delete page;
}

void HelpWindow::ButtonClicked(int id)
{
    Dialog::ButtonClicked(id);
    if (id == 0)
        mResult = 0;
    else if (id == 1 && mPage < 2)
        ++mPage;
    else if (id == 2 && mPage > 0)
        --mPage;
    // Both arrows are enabled first and then the one at the end of the range is disabled, so
    // leaving the first or last page brings its arrow back.
    mPreviousButton->SetDisabled(false);
    mNextButton->SetDisabled(false);
    if (mPage == 0)
        mPreviousButton->SetDisabled(true);
    if (mPage == 2)
        mNextButton->SetDisabled(true);
}

void HelpWindow::KeyDown(int key) { ConfirmKeyDown(this, key); }

void HelpWindow::Update()
{
    BaseWindow::Update();
    // All pages are updated, not just the visible one, so a page's state moves on while another is
    // shown.
    for (HelpWindowPage* page : mPages)
        if (page != nullptr)
            page->Update();
}

void HelpWindow::Draw(Vrim::Graphics* g)
{
    DrawScreenShade(g);
    BaseWindow::Draw(g);
    // Pages draw relative to this point. The shift is undone by hand below, so a page must restore
    // any translation of its own before it returns.
    g->Translate(80, 130);
    if (mPages[mPage] != nullptr)
        mPages[mPage]->Draw(g);
    g->Translate(-80, -130);
}
