/*
 * Runs the play screen around FieldLive: input goes to the field, while Update watches the timer's
 * shown progress and the field's failure to end the level. Completion, failure and pause share one
 * pattern: close the field, hide the HUD and let the field's callback (FinishLevel, RestartLevel
 * or ShowPauseMenu) continue. The panels and hints are reached through the hooks in
 * gPlayScreenShell and gFieldShell, which may be null. Entering restores charges and counters from
 * the profile, and leaving saves them before the field is deleted.
 */
#include "field/screen/GameScreen.h"

#include "app/VrimAppBase.h"
#include "field/ArrowHelper.h"
#include "field/BrickHelper.h"
#include "field/FieldLive.h"
#include "field/FieldShell.h"
#include "field/Level.h"
#include "field/screen/PlayScreenShell.h"
#include "game/Callback.h"
#include "game/MusicManager.h"
#include "game/UserProfile.h"
#include "game/effects/ImageText.h"
#include "game/particles/GlobalParticles.h"
#include "game/ui/GameButtons.h"
#include "game/ui/OptionsWindows.h"
#include "graphics/Graphics.h"
#include "widgets/WidgetManager.h"

namespace {
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeyPadPlus = 107;
constexpr int kKeyF1 = 112;
constexpr int kHintOffset = 18;  // from a cell's top-left pixel

constexpr int kRays[8][2] = {{56, 29}, {81, 71}, {11, 190}, {111, 247}, {12, 318}, {111, 384}, {703, 315}, {722, 436}};

// mId has to equal the matching GameScreen::ButtonId, because ButtonClicked chooses its branch by
// it. The images are passed on by position, so their order must stay that of the GameFieldButton
// constructor.
struct FieldButtonLayout {
    int mId;
    const char* mImages[6];  // border, button, pressed button, mask, sign, sign glow
    int mX, mY;
};
constexpr FieldButtonLayout kMenuLayout{0,
                                        {"FIELD_BUTTON_MENU_BORDER", "FIELD_BUTTON_MENU_BUTTON",
                                         "FIELD_BUTTON_MENU_BUTTON_DOWN", "FIELD_BUTTON_MENU_BUTTON_MASK",
                                         "FIELD_BUTTON_MENU_SIGN", "FIELD_BUTTON_MENU_SIGN_GLOW"},
                                        719,
                                        256};
constexpr FieldButtonLayout kEyeLayout{1,
                                       {"FIELD_BUTTON_EYE_BORDER", "FIELD_BUTTON_EYE_BUTTON",
                                        "FIELD_BUTTON_EYE_BUTTON_DOWN", "FIELD_BUTTON_EYE_BUTTON_MASK",
                                        "FIELD_BUTTON_EYE_SIGN", "FIELD_BUTTON_EYE_SIGN_GLOW"},
                                       732,
                                       368};

// The caller owns the button; GameScreen deletes both of its own in the destructor.
GameFieldButton* MakeFieldButton(const FieldButtonLayout& layout, Vrim::ButtonListener* listener)
{
    auto* button = new GameFieldButton(layout.mId, listener, GetImageById(layout.mImages[0]),
                                       GetImageById(layout.mImages[1]), GetImageById(layout.mImages[2]),
                                       GetImageById(layout.mImages[3]), GetImageById(layout.mImages[4]),
                                       GetImageById(layout.mImages[5]));
    button->Move(layout.mX, layout.mY);
    return button;
}

// Null while there is no app; the callers then skip focus and adding or removing the screen.
Vrim::WidgetManager* AppWidgets()
{
    return Vrim::gVrimApp ? Vrim::gVrimApp->mWidgetManager.get() : nullptr;
}

// A null hook makes the call do nothing. A is deduced from the hook and from the arguments alike,
// so an argument needs the hook's exact parameter type: an int literal for a float parameter would
// not compile.
template <class... A>
void Call(void (*f)(A...), A... a)
{
    if (f)
        f(a...);
}
// The default answer for a null hook is no: without hintsCanShowNow the tutorial hints stay off,
// while a missing peopleWindowOpen doesn't hold them back.
bool Ask(bool (*f)(), bool otherwise = false) { return f ? f() : otherwise; }
int32_t Get(int32_t (*f)()) { return f ? f() : 0; }

bool HintShown(int hint) { return gPlayScreenShell.hintIsShown && gPlayScreenShell.hintIsShown(hint); }
void SetHintShown(int hint) { Call(gPlayScreenShell.hintSetShown, hint); }
void ShowHint(int hint, int32_t x, int32_t y)
{
    if (gFieldShell.showHint)
        gFieldShell.showHint(hint, x, y);
}
// The offset moves the hint's point into the cell: a cell whose top-left is at 100, 200 gets its
// hint at 118, 218.
void ShowHintAtCell(FieldLive* field, int hint, int32_t col, int32_t row)
{
    int32_t x = 0, y = 0;
    field->CellTopLeft(col, row, &x, &y);
    ShowHint(hint, x + kHintOffset, y + kHintOffset);
}
}  // namespace

BackgroundGameScreen::BackgroundGameScreen()
{
    for (const auto& ray : kRays)
        mRays.Add(ray[0], ray[1]);
}

BackgroundGameScreen::~BackgroundGameScreen()
{
    mRays.Destroy();
}

void BackgroundGameScreen::Draw(Vrim::Graphics* g)
{
    if (Vrim::Image* image = GetImageById("FIELD_BACKGROUND"))
        g->DrawImage(image, 0, 0);
    mRays.Draw(g);
}

void BackgroundGameScreen::UpdatePartial(float ticks)
{
    mRays.UpdatePartial(ticks);
}

void BackgroundGameScreen::ShowRays(bool show)
{
    mRays.SetShown(show);
}

// The panel hooks must be bound before this runs, since a panel that is missing now is skipped and
// not added later. The background is no child widget: the screen updates, draws and deletes it
// itself.
GameScreen::GameScreen()
{
    for (Vrim::Widget* (*panel)() : {gPlayScreenShell.bonusPanel, gPlayScreenShell.topPanel, gPlayScreenShell.timerPanel})
        if (Vrim::Widget* widget = panel ? panel() : nullptr)
            AddWidget(widget);
    mMenuButton = MakeFieldButton(kMenuLayout, this);
    AddWidget(mMenuButton);
    mEyeButton = MakeFieldButton(kEyeLayout, this);
    AddWidget(mEyeButton);
    mBackground = new BackgroundGameScreen();
}

GameScreen::~GameScreen()
{
    // Children are detached before the deletions below, so the widget list doesn't keep pointers
    // to deleted panels and buttons. The top panel is only detached, as the upgrade screen shows
    // it too.
    RemoveAllWidgets(false, false);
    PauseWindow::DeleteInstance();
    Call(gPlayScreenShell.deleteLevelCompleteWindow);
    Call(gPlayScreenShell.deleteBonusPanel);
    Call(gPlayScreenShell.deleteTimerPanel);
    FieldLive::DeleteInstance();
    Call(gPlayScreenShell.deleteHints);
    Call(gPlayScreenShell.deleteBonusMan);
    HelpWindow::DeleteInstance();
    // The helpers keep the field's images and the level: a later game builds its own.
    ArrowHelper::DeleteInstance();
    BrickHelper::DeleteInstance();
    Level::DeleteInstance();
    delete mMenuButton;
    delete mEyeButton;
    delete mBackground;
}

void GameScreen::Update()
{
    BaseScreen::Update();
    FieldLive* field = FieldLive::GetInstance();
    field->Update();
    GlobalParticles::GetInstance()->Update();
    GfxManager::Update();
    const float shown = gPlayScreenShell.timerShownProgress ? gPlayScreenShell.timerShownProgress() : 0.0f;
    // Not while a window opened by a release runs the loop: the level's end would delete the
    // field under the release.
    if (!field->IsReleasing()) {
        // Tests the fill that is shown, not the progress collected, so the level ends only when
        // the bar has visibly reached the goal. The closed check keeps an ending already under way
        // from being started again.
        if (shown >= 1.0f && !field->IsClosed())
            CompleteLevel();
        if (field->IsFailed() && !field->IsClosed())
            OnLevelFailed();
    }
    UpdateTutorialHints();
    Call(gPlayScreenShell.bonusManUpdate);
}

void GameScreen::UpdatePartial(float ticks)
{
    FieldLive::GetInstance()->UpdatePartial(ticks);
    GlobalParticles::GetInstance()->UpdatePartial(ticks);
    GfxManager::UpdatePartial(ticks);
    mBackground->UpdatePartial(ticks);
}

void GameScreen::Draw(Vrim::Graphics* g)
{
    mBackground->Draw(g);
    FieldLive::GetInstance()->Draw(*g);
    GfxManager::Draw(g);
    // The particles are left out here and drawn by DrawDeferred, which has to be requested anew in
    // each Draw.
    RequestDeferredDraw(1);
}

void GameScreen::DrawDeferred(Vrim::Graphics* g)
{
    GlobalParticles::GetInstance()->Draw(g);
}

void GameScreen::LostFocus()
{
    BaseScreen::LostFocus();
    // Peeks and accepts null, because OnLeave deletes the field and focus can be lost when there
    // is none.
    if (FieldLive* field = FieldLive::PeekInstance())
        field->CancelInput();
}

void GameScreen::KeyDown(int key)
{
    if (key == kKeyEscape)
        Pause();
    if (key == kKeyF1)
        PlayOpenWindow(PlayWindow::Help);
    if (FieldCheatKeys()) {
        if (key == kKeyEnter)
            CompleteLevel();
        if (key == kKeyPadPlus) {
            // Adding progress raises only the collected amount; the sync then brings the fill
            // level with it, so Update can see a reached goal without waiting for effects to land.
            if (gFieldShell.timerAddProgress)
                gFieldShell.timerAddProgress(10.0f);
            Call(gPlayScreenShell.timerSyncFillToProgress);
        }
    }
    FieldLive::GetInstance()->KeyDown(key);
}

void GameScreen::MouseMove(int x, int y)
{
    FieldLive::GetInstance()->MouseMove(x, y);
}

void GameScreen::MouseButtonDown(int x, int y, int button, int /*clickCount*/)
{
    FieldLive::GetInstance()->MouseDown(x, y, button);
}

void GameScreen::MouseButtonUp(int x, int y, int button, int /*clickCount*/)
{
    FieldLive::GetInstance()->MouseUp(x, y, button);
}

void GameScreen::MouseDrag(int x, int y)
{
    FieldLive::GetInstance()->ExtendChainTo(x, y);
}

// The panels are first put out of sight without animation, so that SlideHudIn always has a full
// slide to play. Setting mUpdateCount to 0 restarts the waiting times of the tutorial hints.
void GameScreen::OnEnter()
{
    mUpdateCount = 0;
    if (Vrim::WidgetManager* widgets = AppWidgets())
        widgets->SetFocus(this);
    Call(gPlayScreenShell.bonusResetButtons);
    RestoreBonusCharges();
    Call(gFieldShell.bonusSetEnabled, true);
    Call(gFieldShell.topResetFromProfile);
    Call(gPlayScreenShell.topSetShown, false, false);
    Call(gPlayScreenShell.timerSetShown, false, false);
    SlideHudIn();
    PlayLevelMusic(GetProfileLevel());
}

void GameScreen::OnLeave()
{
    // Saving comes first: it reads the field, and once that is deleted SaveFieldIfPlayed would
    // find nothing to store.
    SaveProgress();
    FieldLive::DeleteInstance();
    GfxManager::Clear();
    BaseScreen::OnLeave();
}

// Unlike OnLeave, this saves nothing and keeps the field, so Resume can continue the same level
// after putting the screen back and taking the focus.
bool GameScreen::Suspend()
{
    if (Vrim::WidgetManager* widgets = AppWidgets())
        widgets->RemoveWidget(this);
    return true;
}

void GameScreen::Resume()
{
    if (Vrim::WidgetManager* widgets = AppWidgets()) {
        widgets->AddWidget(this);
        widgets->SetFocus(this);
    }
}

void GameScreen::ButtonClicked(int id)
{
    if (id == MenuButton) {
        // Using a button marks its own hint as shown: 0 belongs to the menu button, 1 to the eye
        // button.
        SetHintShown(0);
        Pause();
    } else if (id == EyeButton) {
        SetHintShown(1);
        Call(gFieldShell.bonusDeselect, false);
        FieldLive* field = FieldLive::GetInstance();
        field->HideAllNow();
        field->AppearField(-1.0f);
        if (mStateManager)
            mStateManager->PushState(GetStateByName("TownScreen"));
    }
}

void GameScreen::SaveProgress()
{
    SaveFieldIfPlayed();
    SaveLevelCounters();
    // The zeros matter: the bonus hook may be null or find no panel, and then leaves the array as
    // it is, so zero charges are saved.
    float charges[5] = {};
    Call<float*>(gPlayScreenShell.bonusGetCharges, charges);
    SetSavedBonusCharges(charges[0], charges[1], charges[2], charges[3], charges[4]);
}

// Nothing gained on the level yet: nothing to keep. Without a field there is nothing to store.
void GameScreen::SaveFieldIfPlayed()
{
    // Score takes no part in the test. With points but no gold, food, supplies or progress the
    // field isn't stored, though SaveLevelCounters still keeps the score.
    const bool nothingGained = Get(gPlayScreenShell.topGold) < 1 && Get(gPlayScreenShell.topFood) < 1 &&
                               Get(gPlayScreenShell.topSupplies) < 1 &&
                               (gFieldShell.timerGetProgress ? gFieldShell.timerGetProgress() : 0.0f) == 0.0f;
    if (nothingGained)
        return;
    if (FieldLive* field = FieldLive::PeekInstance())
        SaveLevelToProfile(*field);
}

void GameScreen::SaveLevelCounters()
{
    SetSavedLevelCounters(Get(gPlayScreenShell.topGold), Get(gPlayScreenShell.topFood),
                          Get(gPlayScreenShell.topSupplies), Get(gPlayScreenShell.topScore),
                          gFieldShell.timerGetProgress ? gFieldShell.timerGetProgress() : 0.0f);
}

void GameScreen::RestoreBonusCharges()
{
    float charges[5] = {};
    GetSavedBonusCharges(&charges[0], &charges[1], &charges[2], &charges[3], &charges[4]);
    if (gPlayScreenShell.bonusSetCharges)
        gPlayScreenShell.bonusSetCharges(charges);
}

// Only starts the ending; the rewards and the next level wait in FinishLevel, which the field
// calls back. The music faded out here is faded in again there.
void GameScreen::CompleteLevel()
{
    FieldLive::GetInstance()->SetClosed(true, MakeCallback(this, &GameScreen::FinishLevel), 3.0f);
    PlaySoundById("SOUND_LEVEL_COMPLETE");
    FadeOutMusic();
    HideHud();
    Vrim::VrimAppBase* app = Vrim::gVrimApp;
    // The text is centred on the app, or on the field screen's size when there is no app: 800 by
    // 600 gives 400, 300.
    const int x = (app ? app->mWidth : FieldScreenWidth()) / 2;
    const int y = (app ? app->mHeight : FieldScreenHeight()) / 2;
    GfxManager::Add(new GfxParticledText(GetText("level_completed"), GetFontById("FONT_BOARD_TEXT"), x, y));
}

void GameScreen::FinishLevel()
{
    PlayShowDelay(120);
    FadeInMusic();
    // The earnings are copied before the counters are reloaded further down, and the window gets
    // its values before it opens.
    const int32_t gold = Get(gPlayScreenShell.topGold);
    const int32_t food = Get(gPlayScreenShell.topFood);
    const int32_t supplies = Get(gPlayScreenShell.topSupplies);
    const int32_t score = Get(gPlayScreenShell.topScore);
    FieldLive* field = FieldLive::GetInstance();
    if (gPlayScreenShell.levelCompleteSetValues)
        gPlayScreenShell.levelCompleteSetValues(gold, food, supplies, score, field->GetLockClearRatio());
    AddProfileGold(gold);
    AddProfileFood(food);
    AddProfileSupplies(supplies);
    AddProfileScore(score);
    // The top panel draws profile plus counter. With 500 in the profile and 40 earned it shows
    // 540; once the 40 are in the profile, an unchanged counter would make it 580, hence the
    // reload.
    Call(gFieldShell.topResetFromProfile);
    PlayOpenWindow(PlayWindow::LevelComplete);
    // Moves to the next level before StartLevel is called in either branch below.
    AdvanceProfileLevel();
    if (IsTownUnfinished()) {
        PlayShowDelay(50);
        // The change of screen must not happen within this call: the field pointer is used on the
        // next line, and OnLeave deletes the field.
        GoToUpgradeScreen();
        field->StartLevel(true, false);
    } else {
        ShowHud();
        field->StartLevel(false, false);
    }
    mUpdateCount = 0;
}

void GameScreen::OnLevelFailed()
{
    FieldLive::GetInstance()->SetClosed(true, MakeCallback(this, &GameScreen::RestartLevel), 1.5f);
    HideHud();
}

// Nothing earned in the failed attempt is added to the profile. The saved level is cleared before
// the start, so that no stored state of that attempt remains.
void GameScreen::RestartLevel()
{
    PlayShowDelay(200);
    ClearSavedLevel();
    SlideHudIn();
    FieldLive::GetInstance()->StartLevel(false, true);
    mUpdateCount = 0;
}

void GameScreen::Pause()
{
    FieldLive::GetInstance()->SetClosed(true, MakeCallback(this, &GameScreen::ShowPauseMenu, true), 0.0f);
    HideHud();
}

// Result 1 leaves for the menu and returns with the field still closed and the HUD hidden. Result
// 2 shows the help first and then resumes like the other results, by reopening the field and
// bringing the HUD back.
void GameScreen::ShowPauseMenu(bool /*fromPause*/)
{
    PlayShowDelay(100);
    const int result = PlayOpenWindow(PlayWindow::Pause);
    if (result == 1) {
        StartTransition(MakeCallback(this, &BaseScreen::ChangeToMenuScreen));
        return;
    }
    if (result == 2)
        PlayOpenWindow(PlayWindow::Help);
    PlayShowDelay(50);
    FieldLive::GetInstance()->SetClosed(false, nullptr, 0.0f);
    ShowHud();
}

// The rays are shown while the HUD is away; SlideHudIn reverses the panels' slide, the button
// gates and the rays.
void GameScreen::HideHud()
{
    Call(gFieldShell.bonusDeselect, false);
    if (gPlayScreenShell.bonusPanel)
        if (Vrim::Widget* panel = gPlayScreenShell.bonusPanel())
            panel->SetDisabled(true);
    Call(gPlayScreenShell.timerSetShown, false, true);
    Call(gPlayScreenShell.topSetShown, false, true);
    mMenuButton->SetGateOpen(false);
    mEyeButton->SetGateOpen(false);
    mBackground->ShowRays(true);
}

void GameScreen::ShowHud()
{
    SlideHudIn();
}

void GameScreen::SlideHudIn()
{
    Call(gPlayScreenShell.topSetShown, true, true);
    Call(gPlayScreenShell.timerSetShown, true, true);
    mMenuButton->SetGateOpen(true);
    mEyeButton->SetGateOpen(true);
    mBackground->ShowRays(false);
}

void GameScreen::ShowHelp()
{
    PlayOpenWindow(PlayWindow::Help);
}

void GameScreen::GoToUpgradeScreen()
{
    StartTransition(MakeCallback(this, &BaseScreen::ChangeToUpgradeScreen));
}

// Hints wait for a quiet moment: an open field, no chain begun, the goal not reached and no people
// window. The thresholds compare with mUpdateCount, which starts from 0 on entry, on a new level
// and after a failure.
void GameScreen::UpdateTutorialHints()
{
    FieldLive* field = FieldLive::GetInstance();
    if (field->IsClosed() || field->IsChainStarted())
        return;
    if ((gFieldShell.timerGetProgress ? gFieldShell.timerGetProgress() : 0.0f) >= 1.0f)
        return;
    if (!Ask(gPlayScreenShell.hintsCanShowNow) || Ask(gPlayScreenShell.peopleWindowOpen))
        return;

    const int32_t level = GetProfileLevel();
    const int32_t u = mUpdateCount;
    if (level >= 2 && u > 3000)
        ShowHint(0, 748, 286);
    if (level >= 3 && u > 2000 && IsBuildingBought(0))
        ShowHint(1, 760, 400);
    if (!HintShown(2) && level >= 3 && u > 3000) {
        // Probes up to 21 random cells instead of scanning the field. If none is locked, nothing
        // is marked and a later update tries again.
        for (int pick = 0; pick < 21; ++pick) {
            const int32_t col = FieldRandomBelow(kFieldWidth);
            const int32_t row = FieldRandomBelow(kFieldHeight);
            if (field->IsLockedCell(col, row)) {
                ShowHintAtCell(field, 2, col, row);
                break;
            }
        }
    }
    // Kinds 27 to 31 map to hints 5 to 9, and the loop below maps kinds 5 to 26 to hints 10 to 31,
    // so the two ranges don't collide.
    if (level >= 4 && u > 500)
        for (int kind = 27; kind <= 31; ++kind)
            TryShowBrickHint(kind, kind - 22);
    if (u > 700)
        for (int kind = 5; kind <= 26; ++kind)
            TryShowBrickHint(kind, kind + 5);
    // An exact match, so if an earlier return skips update 150, the help waits until the count has
    // started again. The hint is marked before the window opens, because a window can run the
    // update loop and get here again.
    if (level == 1 && u == 150 && !HintShown(4)) {
        SetHintShown(4);
        ShowHelp();
    }
}

// Asks hintsCanShowNow again for each kind, since a kind tried just before in the same loop may
// have put up a hint. With 11 even picks, a kind filling a tenth of the cells is found in about
// 69% of the updates (1 - 0.9^11).
void GameScreen::TryShowBrickHint(int kind, int hint)
{
    if (!IsKindAllowedInLevel(kind) || HintShown(hint) || !Ask(gPlayScreenShell.hintsCanShowNow))
        return;
    FieldLive* field = FieldLive::GetInstance();
    for (int pick = 0; pick < 11; ++pick) {
        const int32_t col = FieldRandomBelow(kFieldWidth);
        const int32_t row = FieldRandomBelow(kFieldHeight);
        if (field->GetBrickKind(col, row) == kind) {
            ShowHintAtCell(field, hint, col, row);
            return;
        }
    }
}

void CreateGameScreenState(GameStateManager* manager, const std::string& name)
{
    auto* screen = new GameScreen();
    // Needed by ButtonClicked, which opens the town screen only when a manager is set.
    screen->mStateManager = manager;
    manager->RegisterState(name, screen);
}
