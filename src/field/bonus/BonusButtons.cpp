/*
 * Implements the bonus buttons, which fill with points, hold up to three charges and act on the
 * field when applied. AddCharge and UseCharge change mCharge, while UpdatePartial lets the drawn
 * level follow it gradually; Draw then shows either a partly filled body or a glowing ready one.
 * PickUp and PutDown keep the button state and the mouse cursor in step. The derived buttons
 * supply their images and an Apply that passes the bonus on to the live field.
 */
#include "field/bonus/BonusButtons.h"

#include <cmath>

#include "app/VrimAppBase.h"
#include "field/FieldLive.h"
#include "field/FieldShell.h"
#include "field/Level.h"
#include "field/bonus/BonusPanel.h"
#include "game/GameRandom.h"
#include "game/particles/GlobalParticles.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace {

FieldLive* BonusField() { return FieldLive::GetInstance(); }

// Answers 0 when no application exists, so the buttons can be built and charged without one.
int32_t UpdateCount() { return Vrim::gVrimApp ? Vrim::gVrimApp->mUpdateCount.load() : 0; }

} // namespace

CursorHamer::CursorHamer() : BaseBonusCursor(FieldImageById("CURSOR_HAMER")) { RegisterInstance(this); }
CursorBomb::CursorBomb() : BaseBonusCursor(FieldImageById("CURSOR_BOMB")) { RegisterInstance(this); }
CursorDestroy::CursorDestroy() : BaseBonusCursor(FieldImageById("CURSOR_DESTROY")) { RegisterInstance(this); }

BonusButtonBase::BonusButtonBase(BonusIndex index, Vrim::ButtonListener* listener, const char* bodyId,
                                 const char* glowId, int32_t nudgeX, int32_t nudgeY, int hintId)
    : ButtonWidget(index, listener), mBodyImage(FieldImageById(bodyId)), mLine(new BonusLine()),
      mBackImage(FieldImageById("BONUS_BUTTON")), mGlowImage(FieldImageById(glowId)),
      mGlowPhase(RandomFloat(0.0f, 200.0f)), mIndex(index), mHintId(hintId)
{
    // A points setting below one would divide the charge by zero.
    const int32_t points = Vrim::gVrimApp ? Vrim::gVrimApp->GetIntPropertyOr("set_bonus_points", 1) : 1;
    mPointsPerCharge = points < 1 ? 1 : points;
    const int32_t w = mBackImage ? mBackImage->GetCellWidth() : 0;
    const int32_t h = mBackImage ? mBackImage->GetCellHeight() : 0;
    Resize(0, 0, w, h);
    if (mBodyImage) {
        mBodyX = (w - mBodyImage->GetWidth()) / 2;
        mBodyY = (h - mBodyImage->GetHeight()) / 2;
    }
    mBodyX += nudgeX;
    mBodyY += nudgeY;
    // The fill level is the y coordinate of the liquid's surface, so the full height means empty
    // and 0 means full.
    mFillLevel = float(h);
    mGate = new RoundButtonGate(w / 2, w / 2);
}

// The line and the gate are created by the constructor and owned by the button; the images are not
// released here.
BonusButtonBase::~BonusButtonBase()
{
    delete mLine;
    delete mGate;
}

bool BonusButtonBase::Apply(int32_t /*col*/, int32_t /*row*/) { return true; }

void BonusButtonBase::ShowBonusHint(int32_t dx, int32_t dy)
{
    // The callback may be unset. The hint points at the middle of the button, shifted by the given
    // offset.
    if (gFieldShell.showHint)
        gFieldShell.showHint(mHintId, mX + mWidth / 2 + dx, mY + mHeight / 2 + dy);
}

void BonusButtonBase::MouseDown(int x, int y, int clickCode)
{
    // The charged hook runs before the normal button handling, while the button is still in the
    // state it had before the press.
    if (mCharge >= 1.0f)
        OnChargedMouseDown();
    ButtonWidget::MouseDown(x, y, clickCode);
}

// Adds n points, or removes them when n is negative, and returns the charge level newly reached,
// or 0 if none was announced. With 10 points per charge, 3 points on top of 0.9 give 1.2: the
// whole part goes from 0 to 1, the bonus appears and 1 is returned.
int32_t BonusButtonBase::AddCharge(int32_t n)
{
    const int32_t old = int32_t(mCharge);
    mCharge += float(n) / float(mPointsPerCharge);
    const int32_t now = int32_t(mCharge);
    if (mCharge < 0.0f)
        mCharge = 0.0f;
    if (mCharge > 3.0f)
        mCharge = 3.0f;
    // Adding fractions leaves small rounding remainders; below a hundredth they count as empty, so
    // that SetGateOpen can treat the button as having no charge.
    if (mCharge < 0.01f)
        mCharge = 0.0f;
    if (mCharge > 0.0f)
        mGate->Open(0.0f);
    if (old < 1 && now >= 1) {
        SpawnBonusAppearAtButton(mIndex);
        return 1;
    }
    const int32_t count = UpdateCount();
    // The stamp limits this effect to one burst per update count, however many times points arrive
    // within it.
    if (now < 3 && mParticleStamp != count)
        SpawnParticles("bonus_updated", mX + mWidth / 2 + kBonusPanelX, mY + mHeight / 2 + kBonusPanelY);
    mParticleStamp = count;
    if (old < now && (now == 2 || now == 3)) {
        // Each button has three lights in a row: index 2 reaching its third charge uses light 2 *
        // 3 + 3 - 1 = 8.
        SpawnAtBonusLight("bonus_action_add", mIndex * 3 + now - 1);
        return now;
    }
    return 0;
}

// Takes one whole charge and returns how many there were before. From 2.4 it goes to 1.4, removes
// the second light and returns 2. A charge below 1 is simply emptied and gives 0.
int32_t BonusButtonBase::UseCharge()
{
    const int32_t before = int32_t(mCharge);
    AddCharge(-mPointsPerCharge);
    // The drawn level starts again from empty and climbs to whatever fraction is left.
    mFillLevel = float(mHeight);
    if (before >= 1)
        SpawnAtBonusLight("bonus_action_del", mIndex * 3 + before - 1);
    return before;
}

void BonusButtonBase::ResetCharge()
{
    mCharge = 0.0f;
    mFillLevel = float(mHeight);
}

void BonusButtonBase::SetGateOpen(bool open, float delay)
{
    if (!open) {
        mGate->Close(delay);
        return;
    }
    // A bonus whose kind is not in the level's pool stays shut, unless some charge is left over on
    // it.
    const bool inPool = Level::GetInstance()->IsKindInPool(GetBonusKind());
    if (!inPool && mCharge <= 0.0f)
        mGate->Close(delay);
    else
        mGate->Open(delay);
}

void BonusButtonBase::Draw(Vrim::Graphics* g)
{
    switch (mState) {
    case kStateIdle: DrawBody(g); break;
    case kStatePicked: DrawSelected(g); break;
    default: DrawUnusable(g); break;
    }
    // The gate goes last so that it covers the button in every state.
    mGate->Draw(g);
}

void BonusButtonBase::DrawBody(Vrim::Graphics* g)
{
    g->PushState();
    if (mCharge < 1.0f) {
        // Clips to the part below the surface: a height of 80 with the level at 60 shows the
        // bottom 20 rows of the body.
        const int32_t fill = int32_t(mFillLevel);
        g->IntersectClip(0, fill, mWidth, mHeight - fill);
        if (mBodyImage)
            g->DrawImage(mBodyImage, mBodyX, mBodyY);
        // The clip is lifted before the surface line is drawn, which would otherwise lose its
        // upper part.
        g->ResetClip();
        if (mCharge > 0.0f) {
            mLine->SetPos(float(mWidth) * 0.5f, mFillLevel);
            mLine->Draw(g);
        }
    } else {
        if (mBackImage)
            g->DrawImage(mBackImage, 0, 0);
        if (mGlowImage) {
            g->SetTintImages(true);
            // The alpha swings between 175 and 255, within the range of a colour channel.
            g->SetColor(Vrim::Color(255, 255, 255, 215 + int32_t(std::sin(mGlowPhase) * 40.0f)));
            g->SetDrawMode(Vrim::DrawMode::Additive);
            const int32_t bw = mBodyImage ? mBodyImage->GetWidth() : 0;
            const int32_t bh = mBodyImage ? mBodyImage->GetHeight() : 0;
            // Centres the glow on the body: a glow 20 wider than the body starts 10 further left.
            g->DrawImage(mGlowImage, mBodyX - (mGlowImage->GetWidth() - bw) / 2,
                         mBodyY - (mGlowImage->GetHeight() - bh) / 2);
            // Tint and additive mode are switched off again so that the body on top is drawn
            // normally.
            g->SetTintImages(false);
            g->SetDrawMode(Vrim::DrawMode::Normal);
        }
        if (mBodyImage)
            g->DrawImage(mBodyImage, mBodyX, mBodyY);
    }
    g->PopState();
}

void BonusButtonBase::Update()
{
    ButtonWidget::Update();
    mLine->Update();
    // Asked for on each update while a charge is ready, not just when it is gained.
    if (mCharge >= 1.0f)
        ShowBonusHint(kBonusPanelX, kBonusPanelY);
}

void BonusButtonBase::UpdatePartial(float fraction)
{
    if (mCharge < 1.0f) {
        // Moves the surface towards the charge at half a unit per full update. At height 80 a
        // charge of 0.25 aims for 60. The step is cut off at the target, so the level settles
        // there instead of swinging around it.
        const float target = float(mHeight) * (1.0f - mCharge);
        const float step = fraction * 0.5f;
        if (mFillLevel < target)
            mFillLevel = mFillLevel + step > target ? target : mFillLevel + step;
        else if (mFillLevel > target)
            mFillLevel = mFillLevel - step < target ? target : mFillLevel - step;
    }
    mGate->UpdatePartial(fraction);
    // The glow advances just while it is visible; the fill level rests meanwhile.
    if (mCharge >= 1.0f)
        mGlowPhase += fraction * 0.05f;
}

// Picking up a button that is already picked puts it back through Unselect, leaving the given
// cursor unused.
void BonusButtonBase::PickUp(BaseCursor* cursor)
{
    if (mState == kStatePicked) {
        Unselect();
        return;
    }
    CustomCursor::GetInstance()->SetCursor(cursor);
    mState = kStatePicked;
}

void BonusButtonBase::PutDown()
{
    CustomCursor::GetInstance()->SetCursor(CursorPointer::GetInstance());
    mState = kStateIdle;
}

bool BonusButtonBase::HasBrickAt(int32_t col, int32_t row) const
{
    // A cell off the grid holds nothing (the grid itself is not bounds-checked).
    if (col < 0 || row < 0 || col >= kFieldWidth || row >= kFieldHeight)
        return false;
    return BonusField()->GetBrickKind(col, row) != kBrickEmpty;
}

ButtonBonusHamer::ButtonBonusHamer(Vrim::ButtonListener* listener)
    : BonusButtonBase(BonusIndex_Hamer, listener, "PANEL_BONUS_HAMER", "PANEL_BONUS_HAMER_GLOW", 3, 1, 32)
{
}

bool ButtonBonusHamer::Apply(int32_t col, int32_t row)
{
    // An empty or outside cell returns before Unselect, so a miss leaves the button picked. The
    // bomb and destroy buttons follow the same order.
    if (!HasBrickAt(col, row))
        return false;
    Unselect();
    BonusField()->ApplyHammer(col, row);
    return true;
}

ButtonBonusBomb::ButtonBonusBomb(Vrim::ButtonListener* listener)
    : BonusButtonBase(BonusIndex_Bomb, listener, "PANEL_BONUS_BOMB", "PANEL_BONUS_BOMB_GLOW", 2, 1, 33)
{
}

bool ButtonBonusBomb::Apply(int32_t col, int32_t row)
{
    if (!HasBrickAt(col, row))
        return false;
    Unselect();
    BonusField()->ApplyBomb(col, row);
    return true;
}

ButtonBonusLightning::ButtonBonusLightning(Vrim::ButtonListener* listener)
    : BonusButtonBase(BonusIndex_Lightning, listener, "PANEL_BONUS_LIGHTNING", "PANEL_BONUS_LIGHTNING_GLOW", 2, 2,
                      34)
{
}

// Works without a target cell, so there is no brick to check and no Unselect; the mixer does
// likewise.
bool ButtonBonusLightning::Apply(int32_t /*col*/, int32_t /*row*/)
{
    BonusField()->ApplyLightning(-1, -1, false);
    FieldPlaySound("SOUND_BONUS_FLUIDS");
    return true;
}

ButtonBonusMixer::ButtonBonusMixer(Vrim::ButtonListener* listener)
    : BonusButtonBase(BonusIndex_Mixer, listener, "PANEL_BONUS_MIXER", "PANEL_BONUS_MIXER_GLOW", 2, 2, 35)
{
}

bool ButtonBonusMixer::Apply(int32_t /*col*/, int32_t /*row*/)
{
    BonusField()->ApplyMixer();
    return true;
}

ButtonBonusDestroy::ButtonBonusDestroy(Vrim::ButtonListener* listener)
    : BonusButtonBase(BonusIndex_Destroy, listener, "PANEL_BONUS_DESTROY", "PANEL_BONUS_DESTROY_GLOW", 0, 0, 36)
{
}

bool ButtonBonusDestroy::Apply(int32_t col, int32_t row)
{
    if (!HasBrickAt(col, row))
        return false;
    Unselect();
    // The clicked brick serves to name a kind, and that kind, not the cell, is what the field
    // receives.
    BonusField()->ApplyDestroy(BonusField()->GetBrickKind(col, row));
    return true;
}
