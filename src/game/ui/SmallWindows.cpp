/*
 * Implements small windows that ask or tell one thing and answer by writing mResult from a button
 * or a key. The constructors set picture, insets and caption and add buttons whose ids come back
 * in ButtonClicked. HintWindow stores its answer in mPendingResult first and passes it on when its
 * arrow has faded. ContinueWindow opens ConfirmWindow on top of itself before it accepts a new
 * game. DelayWidget has no picture or buttons and answers by counting updates.
 */
#include "game/ui/SmallWindows.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "game/Callback.h"
#include "game/GameRandom.h"
#include "game/ui/GameButtons.h"
#include "game/ui/UiShell.h"
#include "game/ui/WindowEffects.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/Transform2D.h"
#include "widgets/WidgetManager.h"

using Vrim::Color;
using Vrim::Graphics;
using Vrim::Rect;

namespace {

void SetUpWindow(BaseWindow* window, int id, int left, int top, int right, int bottom,
                 const char* captionKey)
{
    window->mId = id;
    window->mTextInsetLeft = left;
    window->mTextInsetTop = top;
    window->mTextInsetRight = right;
    window->mTextInsetBottom = bottom;
    window->SetHeaderFont(UiFont("FONT_WINDOW_TITLE"));
    // A null key gives an empty header, as the hint and bonus windows want.
    window->mHeader = captionKey != nullptr ? UiText(captionKey) : std::string();
}

void CentreButton(BaseWindow* window, BaseWindowButton* button, int y)
{
    button->Move((window->mWidth - button->mWidth) / 2, y);
}

void DeleteButton(BaseWindow* window, BaseWindowButton* button)
{
    // Detached before it is freed, so the window keeps no pointer to a deleted button.
    window->RemoveWidget(button);
    delete button;
}

// The insets' rectangle, shrunk and moved as each window's text asks.
Rect TextRect(const BaseWindow* w, int dx, int dy, int dw, int dh)
{
    // The offsets move the corner and the size changes are added to what the insets leave. With
    // insets of 50 on both sides, a window 400 wide, dx 5 and dw -10, the text starts at 55 and is
    // 290 wide, which leaves 55 on the right too.
    return Rect(w->mTextInsetLeft + dx, w->mTextInsetTop + dy,
                w->mWidth - w->mTextInsetLeft - w->mTextInsetRight + dw,
                w->mHeight - w->mTextInsetTop - w->mTextInsetBottom + dh);
}

void DrawWrapped(Graphics* g, const char* fontId, const Rect& rect, const std::string& text,
                 int lineSpacing)
{
    Vrim::Font* font = UiFont(fontId);
    if (font == nullptr)
        return;
    g->SetFont(font);
    g->SetColor(Color::White);
    g->DrawWrappedText(rect, text, lineSpacing, 0);
}

} // namespace

// The button reports its clicks to the window under this id. The window classes here delete their
// buttons in their destructors.
BaseWindowButton* AddWindowButton(BaseWindow* window, int id, const std::string& labelKey)
{
    auto* button = new BaseWindowButton(id, window);
    button->mLabel = UiText(labelKey);
    window->AddWidget(button);
    return button;
}

void ConfirmKeyDown(BaseWindow* window, int key)
{
    if (!window->mVisible)
        return;
    // Names the base version on purpose. A plain virtual call would land in the window's own
    // KeyDown, which calls this function again without end.
    window->Widget::KeyDown(key);
    if (key == 27)
        window->mResult = 0;
}

ConfirmWindow::ConfirmWindow() : BaseWindow(UiImage("UI_WINDOW_CONFIRM"), 201, false, "", "", "")
{
    RegisterInstance(this);
    SetUpWindow(this, 201, 50, 42, 50, 40, "cap_confirmation");
    mYesButton = AddWindowButton(this, 0, "but_yes");
    CentreButton(this, mYesButton, 204);
    mNoButton = AddWindowButton(this, 1, "but_no");
    CentreButton(this, mNoButton, 252);
    mClipChildren = false;
    AddGlint(6, 151);
    AddGlint(393, 215);
}

ConfirmWindow::~ConfirmWindow()
{
    DeleteButton(this, mYesButton);
    DeleteButton(this, mNoButton);
}

void ConfirmWindow::Draw(Graphics* g)
{
    DrawScreenShade(g);
    BaseWindow::Draw(g);
    DrawWrapped(g, "FONT_WINDOW_TEXT", TextRect(this, 5, 60, -10, -215), mText, 23);
}

void ConfirmWindow::KeyDown(int key) { ConfirmKeyDown(this, key); }

void ConfirmWindow::ButtonClicked(int id)
{
    Dialog::ButtonClicked(id);
    // Ids and answers run opposite ways: button 0 is yes and gives 1, button 1 is no and gives 0.
    // Callers compare the answer with 1, so Escape counts as no.
    if (id == 0)
        mResult = 1;
    else if (id == 1)
        mResult = 0;
}

// Not a singleton: every message gets a window of its own.
InformWindow::InformWindow(const std::string& text)
    : BaseWindow(UiImage("UI_WINDOW_CONFIRM"), 300, false, "", "", ""), mText(text)
{
    SetUpWindow(this, 300, 50, 44, 50, 40, "cap_information");
    mOkButton = AddWindowButton(this, 0, "but_ok");
    CentreButton(this, mOkButton, 250);
    AddGlint(6, 151);
    AddGlint(393, 215);
}

InformWindow::~InformWindow() { DeleteButton(this, mOkButton); }

void InformWindow::Draw(Graphics* g)
{
    BaseWindow::Draw(g);
    DrawWrapped(g, "FONT_WINDOW_TEXT", TextRect(this, 0, 70, 0, 0), mText, 30);
}

void InformWindow::KeyDown(int key) { ConfirmKeyDown(this, key); }

void InformWindow::ButtonClicked(int id)
{
    Dialog::ButtonClicked(id);
    // There is nothing to choose, so the button gives the same 0 as Escape.
    if (id == 0)
        mResult = 0;
}

void ShowInformWindow(const std::string& text) { (new InformWindow(text))->ShowModalOnce(); }

ContinueWindow::ContinueWindow() : BaseWindow(UiImage("UI_WINDOW_CONTINUE"), 202, false, "", "", "")
{
    RegisterInstance(this);
    SetUpWindow(this, 202, 50, 42, 50, 40, "cap_continue");
    Vrim::Image* face = UiImage("UI_WINDOW_BUTTON");
    // One x computed from the button picture serves all three buttons, so they line up. With a
    // window 400 wide and a picture 180 wide it is 110.
    const int x = (mWidth - (face != nullptr ? face->GetWidth() : 0)) / 2;
    mContinueButton = AddWindowButton(this, 1, "but_continue");
    mContinueButton->Move(x, 249);
    mNewGameButton = AddWindowButton(this, 2, "but_new_game");
    mNewGameButton->Move(x, 297);
    mMainMenuButton = AddWindowButton(this, 0, "but_main_menu");
    mMainMenuButton->Move(x, 345);
    mClipChildren = false;
    AddGlint(6, 78);
    AddGlint(394, 307);
}

ContinueWindow::~ContinueWindow()
{
    DeleteButton(this, mMainMenuButton);
    DeleteButton(this, mNewGameButton);
    DeleteButton(this, mContinueButton);
    // The question window is opened from here, so it is dropped together with this window.
    ConfirmWindow::DeleteInstance();
}

// Run by the reappear effect's callback. Until then the window is hidden and ignores keys.
void ContinueWindow::OnReappearDone() { SetVisible(true); }

void ContinueWindow::Draw(Graphics* g)
{
    DrawScreenShade(g);
    BaseWindow::Draw(g);
    DrawWrapped(g, "FONT_WINDOW_TEXT_DARK", TextRect(this, 5, 62, -10, -290),
                UiText("saved_game_question"), 24);
}

void ContinueWindow::KeyDown(int key)
{
    if (!mVisible)
        return;
    Widget::KeyDown(key);
    // Escape answers like the main menu button and Enter like the continue button.
    if (key == 27)
        mResult = 0;
    else if (key == 13)
        mResult = 2;
}

void ContinueWindow::ButtonClicked(int id)
{
    Dialog::ButtonClicked(id);
    // The answers differ from the button ids: main menu gives 0, continue gives 2, and new game
    // gives 1, but only after the player has agreed to delete the city.
    if (id == 0) {
        mResult = 0;
    } else if (id == 1) {
        mResult = 2;
    } else if (id == 2) {
        SetVisible(false);
        Vrim::WidgetManager* manager = mManager != nullptr ? mManager : UiWidgetManager();
        if (WidgetEffectBase* out = CreateWindowEffect(this, 2); out != nullptr && manager != nullptr)
            manager->AddWidget(out);
        ConfirmWindow* confirm = ConfirmWindow::GetInstance();
        confirm->SetText(UiText("delete_city_question"));
        if (OpenWindow(confirm, 1, 2) == 1) {
            // The window has already left the screen with its hide effect, so the close effect is
            // set to 0 before the answer ends it.
            SetCloseEffect(0);
            mResult = 1;
        } else if (!UiIsShuttingDown()) {
            // On refusal mResult stays unset, so the player can choose again once the window has
            // reappeared.
            WidgetEffectBase* in = CreateWindowEffect(this, 1);
            in->SetCallback(MakeCallback(this, &ContinueWindow::OnReappearDone));
            if (manager != nullptr)
                manager->AddWidget(in);
            else
                delete in;
        }
    }
}

HintWindow::HintWindow()
    : BaseHintWindow(UiImage("HINT_WINDOW_FIELD"), 211, false, "", "", ""), mArrow(UiImage("HINT_ARROW"))
{
    SetUpWindow(this, 211, 15, 20, 15, 15, nullptr);
    mContinueButton = AddWindowButton(this, 0, "but_continue");
    // Leaves 8 pixels between the button and the lower edge.
    CentreButton(this, mContinueButton, mHeight - mContinueButton->mHeight - 8);
    mClipChildren = false;
    // The arrow fades in from here; Update sets the speed.
    mAlpha.mTarget = 1.0f;
}

HintWindow::~HintWindow() { DeleteButton(this, mContinueButton); }

void HintWindow::SetHint(const std::string& text, int x, int y, int distance)
{
    mText = text;
    mTargetX = x;
    mTargetY = y;
    mDistance = distance;
    mPhase = 0.0f;

    const int sw = UiScreenWidth(), sh = UiScreenHeight();
    // The vector runs from the target to the screen centre and is scaled to about length one, so
    // the window lands on the side where there is room.
    const float dx = float(sw / 2) - float(x), dy = float(sh / 2) - float(y);
    const float inv = FastInvSqrt(dx * dx + dy * dy);
    const float nx = dx * inv, ny = dy * inv;
    mAngle = 3.1415925f - std::atan2(ny, nx);
    // The distance is the arrow's width times a factor from 1.0 straight up or down to 1.5
    // straight sideways. On an 800 by 600 screen with the target at (100, 300) and an arrow 80
    // wide, the direction is (1, 0), the reach 120, and the window is centred at (220, 300) before
    // the edges are checked.
    const float k = std::fabs(std::cos(mAngle) * 0.5f);
    const float reach = float(mArrow != nullptr ? mArrow->GetWidth() : 0) * (k + 1.0f);
    Move(int(nx * reach + float(x)) - mWidth / 2, int(ny * reach + float(y)) - mHeight / 2);
    if (mX < 0)
        Move(0, mY);
    if (mY < 0)
        Move(mX, 0);
    // Right and bottom are checked after left and top, so they win when the window is larger than
    // the screen. A window 250 wide at x 600 on a screen 800 wide moves to 550.
    if (mX + mWidth > sw)
        Move(sw - mWidth, mY);
    if (mY + mHeight > sh)
        Move(mX, sh - mHeight);
}

void HintWindow::Update()
{
    BaseWindow::Update();
    // This slow rate is set on every update, so the faster closing rate must come after it, or the
    // arrow would fade out at 0.02.
    if (mVisible)
        mAlpha.mRate = 0.02f;
    if (mPendingResult != kNoResult) {
        mAlpha.mTarget = 0.0f;
        mAlpha.mRate = 0.1f;
        // The answer is held back until the arrow has gone. The comparison is exact, so the fade
        // has to end on 0 itself.
        if (mAlpha.mCurrent == 0.0f)
            mResult = mPendingResult;
    }
}

void HintWindow::UpdatePartial(float fraction)
{
    BaseWindow::UpdatePartial(fraction);
    // The phase drives the arrow's swing. At 0.05 per whole tick a full sine cycle takes about 126
    // ticks.
    mPhase += fraction * 0.05f;
    mAlpha.Update(fraction);
}

void HintWindow::DrawArrow(Graphics* g)
{
    if (mArrow == nullptr)
        return;
    g->PushState();
    g->SetTintImages(true);
    g->SetColor(Color(255, 255, 255, int(mAlpha.mCurrent * 255.0f)));
    Vrim::Transform2D transform;
    // The arrow grows as it fades in: at 0.5 it has half its size and an alpha of 127. Scaling
    // comes first so that the distances added below are not shrunk with it.
    if (mAlpha.mCurrent != 1.0f)
        transform.Scale(mAlpha.mCurrent, mAlpha.mCurrent);
    // The arrow is pushed left of the origin by half its width, the margin, the wanted distance
    // and a swing of up to 10 pixels, then turned, then moved to the target. Turning before the
    // last move makes it swing about the target. For a target left of the centre the angle is
    // about pi, which puts the arrow on the right, towards the window.
    transform.Translate(-(float(mArrow->GetWidth()) * 0.5f) - 10.0f, 0.0f);
    transform.Translate(-float(mDistance), 0.0f);
    transform.Translate(std::sin(mPhase) * 10.0f, 0.0f);
    transform.RotateRadians(mAngle);
    transform.Translate(float(mTargetX), float(mTargetY));
    g->DrawImageWithTransformFloat(mArrow, transform, 0.0f, 0.0f);
    g->PopState();
}

void HintWindow::Draw(Graphics* g)
{
    g->PushState();
    // The arrow's target is in screen coordinates, so the window's own offset is taken out while
    // it is drawn and put back for the rest.
    g->Translate(-mX, -mY);
    DrawArrow(g);
    g->Translate(mX, mY);
    BaseWindow::Draw(g);
    DrawWrapped(g, "FONT_HINT_WINDOW_TEXT", TextRect(this, 0, 0, 0, 0), mText, 20);
    g->PopState();
}

void HintWindow::KeyDown(int key)
{
    if (!mVisible)
        return;
    Widget::KeyDown(key);
    // Goes to mPendingResult rather than mResult, so that Update can fade the arrow before the
    // window ends.
    if (key == 27 || key == 13)
        mPendingResult = 0;
}

void HintWindow::ButtonClicked(int id)
{
    Dialog::ButtonClicked(id);
    if (id == 0)
        mPendingResult = 0;
}

PeopleBonusWindow::PeopleBonusWindow()
    : BaseWindow(UiImage("HINT_WINDOW_PEOPLE"), 222, false, "", "", "")
{
    RegisterInstance(this);
    SetUpWindow(this, 222, 15, 20, 15, 15, nullptr);
    mContinueButton = AddWindowButton(this, 0, "but_continue");
    CentreButton(this, mContinueButton, mHeight - mContinueButton->mHeight - 8);
}

PeopleBonusWindow::~PeopleBonusWindow() { DeleteButton(this, mContinueButton); }

void PeopleBonusWindow::SetMan(Vrim::Image* preview, std::string name, std::string comments)
{
    // Only the pointer to the picture is stored and it is not deleted here, so the picture must
    // last as long as the window may draw it. Null leaves the place empty.
    mPreview = preview;
    mName = std::move(name);
    mComments = std::move(comments);
}

void PeopleBonusWindow::PlayShowSound() { UiPlaySound("SOUND_PEOPLE_BONUS_APPEAR"); }
void PeopleBonusWindow::PlayHideSound() { UiPlaySound("SOUND_HIDE_HINT_WINDOW"); }

void PeopleBonusWindow::Draw(Graphics* g)
{
    BaseWindow::Draw(g);
    // The picture is centred in the left 200 pixels and the text starts at 200. A picture 120 wide
    // is drawn at x 40.
    if (mPreview != nullptr)
        g->DrawImage(mPreview, (200 - mPreview->GetWidth()) / 2, (mHeight - mPreview->GetHeight()) / 2);
    if (Vrim::Font* title = UiFont("FONT_WINDOW_TITLE")) {
        g->SetFont(title);
        g->SetColor(Color::White);
        g->DrawColorCodedText(UiText("lab_people_congratulation"), mWidth / 2, 50, 0, 0);
        const std::string label = UiText("lab_people_bonus");
        g->DrawColorCodedText(label, 200, 110, 0);
        // The name follows its label with a gap of 25 pixels, however long the translated label
        // is.
        g->DrawColorCodedText(mName, 225 + title->GetStringWidth(label), 110, 0);
    }
    DrawWrapped(g, "FONT_HINT_WINDOW_TEXT", Rect(200, 130, 250, 125), mComments, 20);
}

void PeopleBonusWindow::KeyDown(int key)
{
    if (!mVisible)
        return;
    Widget::KeyDown(key);
    if (key == 27 || key == 13)
        mResult = 0;
}

void PeopleBonusWindow::ButtonClicked(int id)
{
    Dialog::ButtonClicked(id);
    if (id == 0)
        mResult = 0;
}

DelayWidget::DelayWidget(int ticks) : BaseWindow(nullptr, 1000, false, "", "", ""), mTicksLeft(ticks)
{
    // Covers the whole screen so that input meant for the windows below ends here.
    Resize(0, 0, UiScreenWidth(), UiScreenHeight());
}

void DelayWidget::Update()
{
    BaseWindow::Update();
    // Counts down before testing: with 3 ticks the answer is set on the third update, and with 0
    // or less on the first.
    --mTicksLeft;
    if (mTicksLeft < 1)
        mResult = 0;
}

int ShowDelay(int ticks) { return (new DelayWidget(ticks))->ShowModalOnce(); }
