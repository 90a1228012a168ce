/*
 * Builds and runs the main menu: a panel that slides in from the bottom, a title that slides in
 * from the top, and the screen that owns both. The screen listens to the panel's buttons, so
 * clicks arrive in ButtonClicked, which opens windows, shuts down or starts a transition.
 * MouseButtonDown flips mMenuShown, Update turns it into slide targets, and the two widgets
 * approach these in their own UpdatePartial. The town, windows and hint logic are reached through
 * ScreenShell hooks, of which makeHintLogic and makeProfileListener must be bound before the
 * screen is constructed.
 */
#include "game/screens/MenuScreen.h"

#include "app/VrimAppBase.h"
#include "game/Callback.h"
#include "game/MusicManager.h"
#include "game/UserProfile.h"
#include "game/particles/RoundFly.h"
#include "game/screens/ScreenShell.h"
#include "game/ui/Labels.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "widgets/WidgetManager.h"

namespace {

constexpr float kSlideRatePerHeight = 0.0125f;  // a full slide in 80 ticks
constexpr int kKeyF1 = 112;
constexpr int kKeyDelete = 46;
constexpr int kWelcomeLongestName = 100;  // pixels

int AppWidth()
{
    return Vrim::gVrimApp ? Vrim::gVrimApp->mWidth : 0;
}

int AppHeight()
{
    return Vrim::gVrimApp ? Vrim::gVrimApp->mHeight : 0;
}

Vrim::WidgetManager* AppWidgets()
{
    return Vrim::gVrimApp ? Vrim::gVrimApp->mWidgetManager.get() : nullptr;
}

int ImageWidth(Vrim::Image* image)
{
    return image ? image->GetWidth() : 0;
}

int ImageHeight(Vrim::Image* image)
{
    return image ? image->GetHeight() : 0;
}

// Describes one shaped button by resource names and position. It holds no size, because that comes
// from the normal image.
struct ShapeButtonLayout {
    int mId;
    const char* mNormal;
    const char* mDown;
    const char* mMask;
    const char* mFont;
    int mX, mY;
    const char* mLabelKey;
    int mLabelX, mLabelY;
};

constexpr ShapeButtonLayout kStartLayout{0, "UI_MENU_BUTTON_RED", "UI_MENU_BUTTON_RED_DOWN", "UI_MENU_BUTTON_RED_MASK",
                                         "FONT_MAINMENU_START", 405, 14, "but_start", -5, -18};
constexpr ShapeButtonLayout kOptionsLayout{1, "UI_MENU_BUTTON_GREEN", "UI_MENU_BUTTON_GREEN_DOWN",
                                           "UI_MENU_BUTTON_GREEN_MASK", "FONT_MAINMENU_BUTTON", 293, 56,
                                           "but_options", 0, 5};
constexpr ShapeButtonLayout kExitLayout{2, "UI_MENU_BUTTON_BLUE", "UI_MENU_BUTTON_BLUE_DOWN", "UI_MENU_BUTTON_BLUE_MASK",
                                        "FONT_MAINMENU_BUTTON", 437, 105, "but_exit", 0, 10};

// Returns a new button that the caller owns. The mask image serves twice, as the button's mask
// picture and as its hit test. A missing normal image gives the button a size of zero.
ShapeButton* MakeShapeButton(const ShapeButtonLayout& layout, Vrim::ButtonListener* listener)
{
    auto* button = new ShapeButton(layout.mId, listener);
    button->mNormalImage = GetImageById(layout.mNormal);
    button->mDownImage = GetImageById(layout.mDown);
    Vrim::Image* mask = GetImageById(layout.mMask);
    button->mMaskImage = mask;
    button->SetHitMask(mask);
    button->SetFont(GetFontById(layout.mFont));
    button->mLabel = GetText(layout.mLabelKey);
    button->mLabelOffsetX = layout.mLabelX;
    button->mLabelOffsetY = layout.mLabelY;
    button->Resize(layout.mX, layout.mY, ImageWidth(button->mNormalImage), ImageHeight(button->mNormalImage));
    return button;
}

} // namespace

bool ImageAlphaContains(Vrim::MemoryImage* image, int x, int y)
{
    // The bounds come first because the pixel index is row by row: in an image 100 wide, x = 100
    // on row 2 would read the first pixel of row 3.
    if (x < 0 || y < 0 || x >= image->GetWidth() || y >= image->GetHeight())
        return false;
    // Alpha is the top byte, so 0x15FFFFFF (21) counts as a hit and 0x14FFFFFF (20) does not.
    // Nearly clear edge pixels therefore do not catch the mouse.
    return (image->GetPixels()[y * image->GetWidth() + x] >> 24) > 20;
}

ProfileButton::ProfileButton(int id, Vrim::ButtonListener* listener) : TextButton("", id, listener) {}

void ProfileButton::SetLabel(const std::string& name)
{
    std::string text = GetText("welcome_back");
    Vrim::Font* font = GetFontById("FONT_MAINMENU_PROFILE");
    // Only the name is measured, not the finished sentence: 100 pixels still get the long
    // greeting, 101 the short one. Without the font the long one stands.
    if (font && font->GetStringWidth(name) > kWelcomeLongestName)
        text = GetText("welcome_back_short");
    const size_t at = text.find("%USER%");
    // The mark is six characters long and only its first occurrence is replaced: "Hi %USER%!" with
    // Ann becomes "Hi Ann!". A text without the mark is shown as it is.
    if (at != std::string::npos)
        text.replace(at, 6, name);
    TextButton::SetLabel(text);
}

MainMenuPanel::MainMenuPanel(Vrim::ButtonListener* listener)
    : mBackImage(GetImageById("UI_MENU_BACK")), mBackMemory(dynamic_cast<Vrim::MemoryImage*>(mBackImage))
{
    const int width = ImageWidth(mBackImage);
    const int height = ImageHeight(mBackImage);
    // The rate follows the image height, so a tall and a low panel take equally long: 200 pixels
    // give 2.5 per tick.
    mSlide.mRate = float(height) * kSlideRatePerHeight;
    // Starts in the shown position, resting on the window's bottom edge: a panel 200 high in a
    // window of 600 sits at y = 400. Current and target are equal, so nothing slides at first.
    mSlide.mTarget = mSlide.mCurrent = float(AppHeight() - height);
    Resize(AppWidth() - width, int(mSlide.mCurrent), width, height);
    mFlagChange.mSetFlags |= Vrim::WidgetFlagRepaintEachUpdate;

    mStart = MakeShapeButton(kStartLayout, listener);
    mOptions = MakeShapeButton(kOptionsLayout, listener);
    mExit = MakeShapeButton(kExitLayout, listener);
    mChangeProfile = new BaseWindowButton(ProfileButtonId, listener);
    mChangeProfile->mNormalImage = GetImageById("UI_MENU_CHANGE_PROFILE");
    // Normal and pressed share one image, so pressing does not change the picture.
    mChangeProfile->mDownImage = mChangeProfile->mNormalImage;
    mChangeProfile->mMaskImage = GetImageById("UI_MENU_CHANGE_PROFILE_MASK");
    mChangeProfile->SetFont(GetFontById("FONT_BUTTON"));
    mChangeProfile->mLabel.clear();
    mChangeProfile->Resize(259, 109, ImageWidth(mChangeProfile->mNormalImage),
                           ImageHeight(mChangeProfile->mNormalImage));
    // Has the same id as the change-profile button, so a click on the welcome line opens the same
    // window.
    mWelcome = new ProfileButton(ProfileButtonId, listener);
    mWelcome->SetFont(GetFontById("FONT_MAINMENU_PROFILE"));
    mWelcome->Move(75, 108);

    // Later children lie above earlier ones where they overlap.
    AddWidget(mOptions);
    AddWidget(mStart);
    AddWidget(mExit);
    AddWidget(mWelcome);
    AddWidget(mChangeProfile);
}

MainMenuPanel::~MainMenuPanel()
{
    for (Vrim::Widget* child : {static_cast<Vrim::Widget*>(mOptions), static_cast<Vrim::Widget*>(mStart),
                                static_cast<Vrim::Widget*>(mExit), static_cast<Vrim::Widget*>(mWelcome),
                                static_cast<Vrim::Widget*>(mChangeProfile)}) {
        // The children are taken out before they are deleted, so the panel does not hold dead
        // pointers when its base destructor runs.
        RemoveWidget(child);
        delete child;
    }
}

void MainMenuPanel::SetShown(bool show, bool slide)
{
    // Hidden means that the panel's top edge lies on the window's bottom edge. In a window of 600,
    // a panel 200 high moves between y = 400 and y = 600.
    mSlide.mTarget = float(show ? AppHeight() - mHeight : AppHeight());
    if (!slide)
        mSlide.mCurrent = mSlide.mTarget;
}

bool MainMenuPanel::IsHidden() const
{
    // Both tests are needed: a panel still on its way down, or resting in view, is not hidden. The
    // exact comparison relies on the slide ending precisely on its target.
    return mSlide.mCurrent == mSlide.mTarget && mSlide.mTarget == float(AppHeight());
}

void MainMenuPanel::Update()
{
    Widget::Update();
    const std::string name = GetProfileName();
    // The name is polled at each update, so a change made in a window shows up without a
    // notification, while the text is rebuilt only when the name differs.
    if (name != mWelcomeName) {
        mWelcomeName = name;
        mWelcome->SetLabel(name);
    }
}

void MainMenuPanel::UpdatePartial(float ticks)
{
    mSlide.Update(ticks);
    // The slide keeps its fraction in mSlide and only the widget's position is cut to whole
    // pixels, so slow movement is not lost between calls.
    Move(mX, int(mSlide.mCurrent));
}

void MainMenuPanel::Draw(Vrim::Graphics* g)
{
    if (mBackImage)
        g->DrawImage(mBackImage, 0, 0);
}

bool MainMenuPanel::ContainsLocalPoint(int x, int y)
{
    // Transparent parts of the picture do not belong to the panel, so a click there is not taken
    // as one on the panel. If the image is no MemoryImage, the cast gave null and the widget's own
    // test decides.
    return mBackMemory ? ImageAlphaContains(mBackMemory, x, y) : Widget::ContainsLocalPoint(x, y);
}

GameTitle::GameTitle()
    : mImage(GetImageById("UI_MENU_TITLE")), mMemory(dynamic_cast<Vrim::MemoryImage*>(mImage)),
      mRay(new LightRay(57, 18))
{
    const int height = ImageHeight(mImage);
    mSlide.mRate = float(height) * kSlideRatePerHeight;
    mSlide.mTarget = mSlide.mCurrent = 0.0f;
    Resize(0, 0, ImageWidth(mImage), height);
    mFlagChange.mSetFlags |= Vrim::WidgetFlagRepaintEachUpdate;
}

GameTitle::~GameTitle()
{
    delete mRay;
}

void GameTitle::SetShown(bool show, bool slide)
{
    // The title leaves upwards, so its hidden position is minus its height: a title 150 high goes
    // from y = 0 to y = -150.
    mSlide.mTarget = show ? 0.0f : -float(mHeight);
    if (!slide)
        mSlide.mCurrent = mSlide.mTarget;
}

void GameTitle::UpdatePartial(float ticks)
{
    mSlide.Update(ticks);
    Move(mX, int(mSlide.mCurrent));
    mRay->UpdatePartial(ticks);
}

void GameTitle::Draw(Vrim::Graphics* g)
{
    if (mImage)
        g->DrawImage(mImage, 0, 0);
    // Drawn after the image so that the ray lies on top of it.
    mRay->Draw(g);
}

bool GameTitle::ContainsLocalPoint(int x, int y)
{
    return mMemory ? ImageAlphaContains(mMemory, x, y) : Widget::ContainsLocalPoint(x, y);
}

MenuScreen::MenuScreen()
{
    mPanel = new MainMenuPanel(this);
    AddWidget(mPanel);
    mTitle = new GameTitle();
    AddWidget(mTitle);
    mLabel = new LabelClickToContinue();
    AddWidget(mLabel);
    mLabel->SetShown(false, false);
    ScreenShell& shell = GetScreenShell();
    if (shell.makeHintLogic)
        mHintLogic = shell.makeHintLogic();
    // The maker takes ownership of this callback; when no maker is bound, it has to be deleted
    // here.
    baseCallback* onProfileMade = MakeCallback(this, &MenuScreen::AddRoundFly);
    if (shell.makeProfileListener)
        mProfileListener = shell.makeProfileListener(onProfileMade);
    else
        delete onProfileMade;
    if (mProfileListener)
        mProfileListener->mDisabled = true;
    mMenuShown = true;
}

MenuScreen::~MenuScreen()
{
    // The widgets leave the tree before they are deleted, since the base destructor runs later and
    // must not meet dead children.
    RemoveWidget(mPanel);
    RemoveWidget(mTitle);
    RemoveWidget(mLabel);
    delete mPanel;
    delete mTitle;
    delete mProfileListener;
    delete mLabel;
    delete mHintLogic;
    if (GetScreenShell().deleteMenuWindows)
        GetScreenShell().deleteMenuWindows();
}

void MenuScreen::OnEnter()
{
    if (Vrim::WidgetManager* widgets = AppWidgets())
        widgets->SetFocus(this);
    PlayMenuMusic();
    // The same screen object can be entered again, so a menu that was clicked away earlier comes
    // back on each entry.
    mMenuShown = true;
    if (mProfileListener)
        mProfileListener->mDisabled = false;
}

void MenuScreen::OnLeave()
{
    if (mProfileListener)
        mProfileListener->mDisabled = true;
    BaseScreen::OnLeave();
    // Drops effects that are still running, so that they do not carry over into the next visit.
    GfxManager::Clear();
}

void MenuScreen::Update()
{
    BaseScreen::Update();
    GfxManager::Update();
    if (const ScreenShell& shell = GetScreenShell(); shell.updateTown)
        shell.updateTown();
    if (mHintLogic)
        mHintLogic->Update();
    // The targets are set again at each update, so changing mMenuShown is enough to start both
    // slides.
    if (mMenuShown) {
        mTitle->SetShown(true, true);
        mPanel->SetShown(true, true);
        mLabel->SetShown(false, true);
    } else {
        mTitle->SetShown(false, true);
        mPanel->SetShown(false, true);
    }
    // The label waits until the panel is completely gone. When the menu returns, the target set
    // above already makes IsHidden false, so the label is not brought back in the same update.
    if (mPanel->IsHidden())
        mLabel->SetShown(true, true);
    // Another widget, such as a modal window, may hold the focus; the building information should
    // not stay open meanwhile.
    if (!mHasFocus && mHintLogic)
        mHintLogic->HideInfoWindow(true);
}

void MenuScreen::UpdatePartial(float ticks)
{
    GfxManager::UpdatePartial(ticks);
    if (const ScreenShell& shell = GetScreenShell(); shell.updateTownPartial)
        shell.updateTownPartial(ticks);
    if (mHintLogic)
        mHintLogic->UpdatePartial(ticks);
}

void MenuScreen::Draw(Vrim::Graphics* g)
{
    if (const ScreenShell& shell = GetScreenShell(); shell.drawTown)
        shell.drawTown(g);
    if (mHintLogic)
        mHintLogic->Draw(g);
    // The effects are left to deferred layer 1, apart from the town drawn here. The screen fader
    // uses layer 2.
    RequestDeferredDraw(1);
}

void MenuScreen::DrawDeferred(Vrim::Graphics* g)
{
    GfxManager::Draw(g);
}

void MenuScreen::MouseButtonDown(int x, int y, int button, int clickCount)
{
    BaseScreen::MouseButtonDown(x, y, button, clickCount);
    Vrim::WidgetManager* widgets = AppWidgets();
    // Only the left button toggles the menu, but the hint logic below is told of the press
    // whichever button it was.
    if (widgets && widgets->IsLeftButtonDown())
        mMenuShown = !mMenuShown;
    if (mHintLogic)
        mHintLogic->MouseDown(x, y);
}

void MenuScreen::MouseUpAt(int x, int y)
{
    if (mHintLogic)
        mHintLogic->MouseUp(x, y);
}

void MenuScreen::MouseMove(int x, int y)
{
    if (mHintLogic)
        mHintLogic->MouseMove(x, y);
}

void MenuScreen::KeyDown(int key)
{
    if (key == kKeyF1)
        ScreenOpenMenuWindow(MenuWindow::Help);
    // The property is read at each key press and counts as off when it is not set or there is no
    // application.
    const bool cheats = Vrim::gVrimApp && Vrim::gVrimApp->GetBoolProperty("cheat_keys", false);
    if (cheats && key == kKeyDelete)
        StartTransition(MakeCallback(this, &BaseScreen::ChangeToUpgradeScreen));
}

void MenuScreen::StartGame()
{
    // Passes through the fade, so a second click while it is running is dropped by
    // StartTransition.
    StartTransition(MakeCallback(this, &BaseScreen::ChangeToGameScreen));
}

void MenuScreen::ButtonClicked(int id)
{
    ScreenShell& shell = GetScreenShell();
    switch (id) {
    case MainMenuPanel::StartButton:
        // A profile at level 1 or below with no saved level has nothing to continue, so the game
        // starts afresh without asking.
        if (GetProfileLevel() <= 1 && !HasSavedLevel()) {
            if (shell.resetProfileProgress)
                shell.resetProfileProgress();
            StartGame();
            return;
        }
        // Result 0 is also what an unbound window hook returns, so the player then stays in the
        // menu. Result 1 resets the progress before starting; other results start with the
        // progress kept.
        switch (ScreenOpenMenuWindow(MenuWindow::Continue)) {
        case 0:
            return;  // back to the menu
        case 1:
            if (shell.resetProfileProgress)
                shell.resetProfileProgress();
            StartGame();
            return;
        default:
            StartGame();
            return;
        }
    case MainMenuPanel::OptionsButton:
        mPanel->SetShown(false, true);
        mTitle->SetShown(false, true);
        ScreenOpenMenuWindow(MenuWindow::Options);
        mPanel->SetShown(true, true);
        mTitle->SetShown(true, true);
        AddRoundFly();
        return;
    case MainMenuPanel::ExitButton:
        if (Vrim::gVrimApp)
            Vrim::gVrimApp->Shutdown();
        return;
    case MainMenuPanel::ProfileButtonId:
        // Silenced while the profile window is open, so that the listener does not act at the same
        // time, and enabled again once the modal call returns.
        if (mProfileListener)
            mProfileListener->mDisabled = true;
        ScreenOpenMenuWindow(MenuWindow::Profile);
        if (mProfileListener)
            mProfileListener->mDisabled = false;
        AddRoundFly();
        return;
    default:
        return;
    }
}

void MenuScreen::AddRoundFly()
{
    // The position is in fixed pixels and does not follow the window size: the circle spans x 606
    // to 706 and y 465 to 565. The effect list receives the new object, so no pointer is kept
    // here.
    GfxManager::Add(new GfxRoundFly(656.0f, 515.0f, 50.0f, 50.0f, 2.0f), false);
}

void CreateMenuScreenState(GameStateManager* manager, const std::string& name)
{
    auto* screen = new MenuScreen();
    // Set before registration so that the screen can look up and change states from then on. The
    // manager deletes the screen with its registry, so nobody else may.
    screen->mStateManager = manager;
    manager->RegisterState(name, screen);
}
