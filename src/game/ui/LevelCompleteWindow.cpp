/*
 * Counts the results of a won level up to their final values and closes once the player confirms.
 * SetValues gives each of the five counters a target and a rate, UpdatePartial moves them, and
 * CheckCountersDone answers arrivals with bursts and a chime. Update handles the sounds that go
 * with the counting as a whole. Keys and the continue button first complete a running count
 * through FinishCounting, and set mResult only when nothing is counting any more.
 */
#include "game/ui/LevelCompleteWindow.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "game/particles/ParticleConfig.h"
#include "game/particles/ParticleManager.h"
#include "game/ui/GameButtons.h"
#include "game/ui/SmallWindows.h"
#include "game/ui/UiShell.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

using Vrim::Color;
using Vrim::Graphics;

namespace {

// True for a counter that reached its target in the latest step: one that was already there has
// mPrevious equal to the target as well, and so does not fire again.
bool JustArrived(const LiveValue& value)
{
    return value.mCurrent == value.mTarget && value.mPrevious != value.mTarget;
}

void SetCounter(LiveValue& value, float target, float rate)
{
    value.mTarget = target;
    // A negative amount counts down at the same pace instead of running away from its target.
    value.mRate = std::fabs(rate);
}

std::string Number(const char* format, int value)
{
    char text[32];
    // The size limit keeps the text inside the buffer. The longest int takes 11 characters, so
    // both formats used below fit easily.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

LevelCompleteWindow::LevelCompleteWindow()
    : BaseWindow(UiImage("UI_WINDOW_COMPLETE"), 0, false, "", "", ""),
      mGoldIcon(UiImage("PANEL_TOP_GOLD")), mFoodIcon(UiImage("PANEL_TOP_FOOD")),
      mSuppliesIcon(UiImage("PANEL_TOP_SUPPLIES")), mParticles(new ParticleManager(0.0f))
{
    RegisterInstance(this);
    // A starting rate for all five; SetValues replaces it with one that suits each amount.
    for (LiveValue* value : {&mGold, &mFood, &mSupplies, &mScore, &mCells})
        value->mRate = 1.0f;
    mTextInsetLeft = 50;
    mTextInsetTop = 42;
    mTextInsetRight = 50;
    mTextInsetBottom = 40;
    SetHeaderFont(UiFont("FONT_WINDOW_TITLE"));
    mHeader = UiText("cap_level_complete");
    mContinueButton = AddWindowButton(this, 0, "but_continue");
    mContinueButton->Move((mWidth - mContinueButton->mWidth) / 2, 345);
    mClipChildren = false;
    AddGlint(6, 78);
    AddGlint(394, 307);
}

LevelCompleteWindow::~LevelCompleteWindow()
{
    delete mParticles;
    // Taken out of the window before it is deleted, so the window is not left holding a dangling
    // pointer.
    RemoveWidget(mContinueButton);
    delete mContinueButton;
}

void LevelCompleteWindow::SetValues(int gold, int food, int supplies, int score, float cells)
{
    // Dividing by a fixed count makes the duration independent of the amount: 900 gold and 90 gold
    // both need 180 ticks from zero, at rates of 5 and 0.5. The growing divisors let gold, food,
    // supplies and score land one after another.
    SetCounter(mGold, float(gold), float(gold) / 180.0f);
    SetCounter(mFood, float(food), float(food) / 190.0f);
    SetCounter(mSupplies, float(supplies), float(supplies) / 200.0f);
    SetCounter(mScore, float(score), float(score) / 210.0f);
    // The share has a fixed rate instead, so its duration depends on the result: from zero, 0.6
    // takes about 200 ticks and 1.0 about 333.
    SetCounter(mCells, cells, 0.003f);
}

bool LevelCompleteWindow::IsCounting() const
{
    for (const LiveValue* value : {&mGold, &mFood, &mSupplies, &mScore, &mCells})
        if (value->mCurrent != value->mTarget)
            return true;
    return false;
}

void LevelCompleteWindow::FinishCounting()
{
    for (LiveValue* value : {&mGold, &mFood, &mSupplies, &mScore, &mCells})
        value->mCurrent = value->mTarget;
    // Called at once so that the counters which jumped here still get their bursts and chime.
    CheckCountersDone();
}

void LevelCompleteWindow::CheckCountersDone()
{
    const float x = float(mWidth) * 0.5f;
    // The rows hold references, so they see the live counters. Each y is 8 above the baseline Draw
    // uses for that row, such as 172 for the gold text at 180. Supplies arriving alone burst
    // without a chime.
    const struct {
        const LiveValue& value;
        float y;
        bool chime;
    } rows[] = {{mGold, 172.0f, true},
                {mFood, 202.0f, true},
                {mSupplies, 232.0f, false},
                {mScore, 262.0f, true},
                {mCells, 312.0f, true}};
    bool chime = false;
    for (const auto& row : rows) {
        if (!JustArrived(row.value))
            continue;
        SpawnBurst(x, row.y);
        // Collected over all rows, so several counters landing together, as after FinishCounting,
        // make one chime.
        chime = chime || row.chime;
    }
    if (chime)
        UiPlaySound("SOUND_ONE_COUNTER_DONE");
}

void LevelCompleteWindow::SpawnBurst(float x, float y)
{
    ParticleConfig config;
    if (FindParticleConfig("count_done", config))
        mParticles->Spawn(&config, x, y);
}

void LevelCompleteWindow::Update()
{
    BaseWindow::Update();
    if (IsCounting()) {
        // Ticks on every eighth update while any counter is still moving.
        if (mUpdateCount % 8 == 0)
            UiPlaySound("SOUND_LABEL_COUNTER");
    } else if (!mDone) {
        // Remembers that the closing sound has played; without it the sound would repeat on each
        // update after the count.
        mDone = true;
        UiPlaySound("SOUND_COUNTER_DONE");
    }
}

void LevelCompleteWindow::UpdatePartial(float fraction)
{
    BaseWindow::UpdatePartial(fraction);
    mParticles->UpdatePartial(fraction);
    for (LiveValue* value : {&mGold, &mFood, &mSupplies, &mScore, &mCells})
        value->Update(fraction);
    // Runs after all five have moved, so arrivals within the same step share one chime.
    CheckCountersDone();
}

void LevelCompleteWindow::Draw(Graphics* g)
{
    // The shade goes first so that it darkens what lies behind the window and not the window
    // itself.
    DrawScreenShade(g);
    BaseWindow::Draw(g);
    g->PushState();
    // The icons depend on this font as well: without it only the window and the particles are
    // drawn.
    if (Vrim::Font* font = UiFont("FONT_WINDOW_TEXT")) {
        g->SetFont(font);
        g->SetColor(Color::White);
        const std::string title = UiText("lab_level_resources");
        g->DrawString(title, (mWidth - font->GetStringWidth(title)) / 2, 130);
        g->Translate(25, 0);
        g->DrawImage(mGoldIcon, 60, 158);
        g->DrawImage(mFoodIcon, 60, 188);
        g->DrawImage(mSuppliesIcon, 60, 218);
        const struct {
            const char* label;
            std::string number;
            int y;
        } rows[] = {{"lab_gold", Number("%d", int(mGold.mCurrent)), 180},
                    {"lab_food", Number("%d", int(mFood.mCurrent)), 210},
                    {"lab_supplies", Number("%d", int(mSupplies.mCurrent)), 240},
                    {"lab_score", Number("%d", int(mScore.mCurrent)), 270},
                    {"lab_puzzled_cells", Number("%d %%", int(mCells.mCurrent * 100.0f)), 320}};
        for (const auto& row : rows) {
            g->DrawString(UiText(row.label), 110, row.y);
            g->DrawString(row.number, 230, row.y);
        }
        // Shifted back before the particles are drawn, since the burst positions count from the
        // window's own corner.
        g->Translate(-25, 0);
    }
    g->PopState();
    mParticles->Draw(g);
}

void LevelCompleteWindow::KeyDown(int key)
{
    if (!mVisible)
        return;
    Widget::KeyDown(key);
    if (key != 27 && key != 13)
        return;
    if (IsCounting())
        FinishCounting();
    else
        mResult = 0;
}

void LevelCompleteWindow::MouseDown(int /*x*/, int /*y*/, int /*clickCode*/)
{
    // A click on the window only completes the count; closing it takes the button or a key.
    if (IsCounting())
        FinishCounting();
}

void LevelCompleteWindow::ButtonClicked(int id)
{
    Dialog::ButtonClicked(id);
    if (id != 0)
        return;
    if (IsCounting())
        FinishCounting();
    else
        mResult = 0;
}
