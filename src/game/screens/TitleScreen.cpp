/*
 * Plays a list of splash pictures and then shows a loading bar until the game may go on to its
 * main menu. UpdatePartial moves the fade and the hold, while Update steps to the next picture
 * once the fade has reached its end. The title widget forwards its ticks and input to the
 * sequence. It leaves only when both SetLoadingDone has been called and the pictures have run out,
 * in either order.
 */
#include "game/screens/TitleScreen.h"

#include <cmath>

#include "app/VrimAppBase.h"
#include "game/MusicManager.h"
#include "game/screens/ScreenShell.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/WidgetManager.h"

namespace {

constexpr float kFadeRate = 0.008f;  // per tick: 125 ticks from black to black
constexpr float kHoldTicks = 180.0f;

int AppWidth()
{
    return Vrim::gVrimApp ? Vrim::gVrimApp->mWidth : 0;
}

int AppHeight()
{
    return Vrim::gVrimApp ? Vrim::gVrimApp->mHeight : 0;
}

} // namespace

SplashSequence::SplashSequence()
{
    mFade.mTarget = 1.0f;
    mFade.mCurrent = 0.0f;
    mFade.mRate = kFadeRate;
    mHold = kHoldTicks;
}

void SplashSequence::AddImage(Vrim::Image* image)
{
    if (image)
        mImages.push_back(image);
}

bool SplashSequence::HasMore() const
{
    return mCurrent < int(mImages.size());
}

void SplashSequence::Update()
{
    if (!HasMore())
        return;
    // The exact comparison needs the fade to land on its target of 1, not merely near it.
    if (mFade.mCurrent == mFade.mTarget) {
        mCurrent += 1;
        mHold = kHoldTicks;
        mFade.mCurrent = 0.0f;
    }
}

void SplashSequence::UpdatePartial(float ticks)
{
    if (!HasMore())
        return;
    // The window around 0.5 is 0.02 wide and the fade moves 0.008 per tick, so one-tick steps
    // cannot jump over it: after 62 of them the fade stands at 0.496 and waits out the hold.
    if (mHold > 0.0f && std::fabs(mFade.mCurrent - 0.5f) < 0.01f)
        mHold -= ticks;
    else
        mFade.Update(ticks);
}

void SplashSequence::Skip()
{
    mHold = 0.0f;
    // The sine in Draw is symmetric about 0.5, so 0.2 becomes 0.8 at equal brightness. At 0 this
    // gives 1, and the next Update moves on to the next picture.
    if (mFade.mCurrent <= 0.5f)
        mFade.mCurrent = 1.0f - mFade.mCurrent;
}

void SplashSequence::Draw(Vrim::Graphics* g)
{
    if (!HasMore())
        return;
    Vrim::Image* image = mImages[mCurrent];
    if (!image)
        return;
    g->PushState();
    g->DrawImage(image, (AppWidth() - image->GetWidth()) / 2, (AppHeight() - image->GetHeight()) / 2);
    g->SetTintImages(true);
    // The black cover is thinnest at mid-fade: 0.5 gives alpha 0, 0.25 gives 255 - 180 = 75, and
    // both ends give 255.
    const int shown = int(std::sin(mFade.mCurrent * 3.1415925) * 255.0);
    g->SetColor(Vrim::Color(mOverlayColor.mRed, mOverlayColor.mGreen, mOverlayColor.mBlue, 255 - shown));
    g->FillRect(0, 0, AppWidth(), AppHeight());
    g->PopState();
}

TitleScreen::TitleScreen(Vrim::VrimAppBase* app) : mApp(app), mSplash(new SplashSequence())
{
    Resize(0, 0, AppWidth(), AppHeight());
    mFlagChange.mSetFlags |= Vrim::WidgetFlagRepaintEachUpdate;
    for (const char* id : {"IMAGE_SPLASH_BRAND1", "IMAGE_SPLASH_BRAND2", "IMAGE_SPLASH_QUOREL"})
        mSplash->AddImage(GetImageById(id));
}

TitleScreen::~TitleScreen()
{
    delete mSplash;
}

void TitleScreen::Update()
{
    Widget::Update();
    mSplash->Update();
    if (!mLoadingDone || mSplash->HasMore())
        return;
    if (mApp && mApp->mWidgetManager)
        mApp->mWidgetManager->RemoveWidget(this);
    // Deletion goes through the application because this method is still running on the object.
    if (mApp)
        mApp->DeleteWidgetLater(this);
    ScreenEnterMainMenu();
}

void TitleScreen::UpdatePartial(float ticks)
{
    mSplash->UpdatePartial(ticks);
}

void TitleScreen::KeyDown(int /*key*/)
{
    mSplash->Skip();
}

void TitleScreen::MouseDown(int /*x*/, int /*y*/, int /*clickCode*/)
{
    mSplash->Skip();
}

void TitleScreen::Draw(Vrim::Graphics* g)
{
    g->SetColor(Vrim::Color(0, 0, 0, 255));
    g->FillRect(0, 0, mWidth, mHeight);
    mSplash->Draw(g);
    if (!mSplash->HasMore())
        DrawLoadingBar(g);
}

void TitleScreen::DrawLoadingBar(Vrim::Graphics* g)
{
    Vrim::Image* back = GetImageById("IMAGE_LOADING_BACK");
    if (!back)
        return;  // nothing to draw the bar with
    if (!mBarMeasured) {
        mBarMeasured = true;
        mBarTop = AppHeight() - back->GetHeight();
        mBarWidth = back->GetWidth();
    }
    const double progress = mApp ? mApp->GetLoadingProgress() : 0.0;
    // Progress counts as a fraction of the bar: 0.5 of a 400-pixel back shows the left 200 pixels.
    const int done = int(progress * mBarWidth);
    const int x = (mWidth - mBarWidth) / 2;
    g->DrawImage(back, x, mBarTop);
    Vrim::Image* bar = GetImageById("IMAGE_LOADING_PROGRESS");
    if (done > 0 && bar)
        g->DrawImageRegion(bar, x, mBarTop, Vrim::Rect(0, 0, done, bar->GetHeight()));
}
