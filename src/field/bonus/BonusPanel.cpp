/*
 * Runs the five tool buttons, the current selection and the charge lights. A press arrives in
 * ButtonPressed, which either uses a tool at once or leaves it held in mSelected; the field then
 * offers cells through ApplySelectedAt, and a successful use on either path ends in UseCharge. The
 * charges live in the buttons, and the lights read them back on every update. The front widget
 * updates and draws the lights and deletes them when it goes. BindBonusPanel connects the field to
 * the panel through gFieldShell.
 */
#include "field/bonus/BonusPanel.h"

#include <cmath>

#include "field/FieldLive.h"
#include "field/FieldShell.h"
#include "field/Solver.h"
#include "game/GameRandom.h"
#include "game/particles/GlobalParticles.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace {

constexpr int32_t kButtonX[kBonusButtonCount] = {162, 246, 325, 404, 492};
constexpr int32_t kButtonY = 23;
// Screen x of the first of three lights per button. Light i belongs to button i / 3 and is its
// step i % 3, so light 7 is the second light of the lightning button, at x 365 + 19 = 384.
constexpr int32_t kLightBaseX[kBonusButtonCount] = {202, 286, 365, 445, 531};
constexpr const char* kLightImages[3] = {"BONUS_LIGHT1", "BONUS_LIGHT2", "BONUS_LIGHT3"};

} // namespace

BonusPanel::BonusPanel()
    : mHamer(new ButtonBonusHamer(this)), mBomb(new ButtonBonusBomb(this)),
      mLightning(new ButtonBonusLightning(this)), mMixer(new ButtonBonusMixer(this)),
      mDestroy(new ButtonBonusDestroy(this)), mFront(nullptr)
{
    RegisterInstance(this);
    Resize(kBonusPanelX, kBonusPanelY, 650, 80);
    for (int i = 0; i < kBonusButtonCount; ++i) {
        BonusButtonBase* button = GetButton(i);
        button->Move(kButtonX[i], kButtonY);
        AddWidget(button);
    }
    mFront = new BonusPanelFront();
    // The front is placed relative to the panel, so taking off mX and mY puts it at screen x 0 and
    // against the bottom edge. This needs the Resize above to have set the panel's position.
    mFront->Move(-mX, FieldScreenHeight() - mFront->mHeight - mY);
    BonusPanelLights::GetInstance()->Place(mFront->mX + mX, mFront->mY + mY);
    AddWidget(mFront);
}

BonusPanel::~BonusPanel()
{
    RemoveAllWidgets(true, false);
    // The plain pointer is set before the tool cursors are deleted, or the custom cursor could be
    // left with a deleted one.
    if (CustomCursor* cursor = CustomCursor::PeekInstance())
        cursor->SetCursor(CursorPointer::GetInstance());
    CursorHamer::DeleteInstance();
    CursorBomb::DeleteInstance();
    CursorDestroy::DeleteInstance();
}

// Returns null for any index outside 0 to 4. Deselect and ApplySelectedAt count on this when
// mSelected is -1.
BonusButtonBase* BonusPanel::GetButton(int index) const
{
    switch (index) {
    case BonusIndex_Hamer: return mHamer;
    case BonusIndex_Bomb: return mBomb;
    case BonusIndex_Lightning: return mLightning;
    case BonusIndex_Mixer: return mMixer;
    case BonusIndex_Destroy: return mDestroy;
    default: return nullptr;
    }
}

// Called after a successful Apply, so the solver analyses the field as the tool left it. The
// button is passed in because mSelected is already cleared here.
void BonusPanel::UseCharge(BonusButtonBase* button)
{
    mSelected = -1;
    Solver::GetInstance()->Analyse(*FieldLive::GetInstance());
    button->UseCharge();
}

void BonusPanel::ButtonPressed(int id)
{
    BonusButtonBase* button = GetButton(id);
    if (mDisabled || button == nullptr)
        return;
    if (FieldLive* field = FieldLive::PeekInstance())
        field->ResetChain();
    // Only one tool can be held, so another one is put down before this press is handled.
    if (mSelected >= 0 && mSelected != id) {
        GetButton(mSelected)->Unselect();
        mSelected = -1;
    }
    mSelected = id;
    // Less than one whole charge cannot be used: a charge of 0.9 ends here with nothing selected.
    if (button->GetCharge() < 1.0f) {
        button->Unselect();
        mSelected = -1;
        return;
    }
    if (button->GetState() == BonusButtonBase::kStateIdle) {
        // The cell (-1, -1) means that no cell was chosen. A tool that acts at once succeeds and
        // pays its charge here; one that needs a cell returns false and is picked up below.
        if (!button->Apply(-1, -1))
            FieldPlaySound("SOUND_BONUS_SELECT");
        else
            UseCharge(button);
    }
    // Select puts down a tool that is already held, so a second press ends in Deselect with its
    // sound. After an immediate use mSelected is already -1, and Deselect returns silently.
    button->Select();
    if (button->GetState() != BonusButtonBase::kStatePicked)
        Deselect(true);
}

void BonusPanel::MouseDown(int /*x*/, int /*y*/, int /*clickCode*/) { Deselect(false); }

// When nothing is selected or the tool refuses the cell, this returns false, no charge is taken
// and the selection stays.
bool BonusPanel::ApplySelectedAt(int32_t col, int32_t row)
{
    BonusButtonBase* button = GetButton(mSelected);
    if (button == nullptr || !button->Apply(col, row))
        return false;
    UseCharge(button);
    return true;
}

void BonusPanel::Deselect(bool withSound)
{
    BonusButtonBase* button = GetButton(mSelected);
    if (button == nullptr)
        return;
    button->Unselect();
    if (withSound)
        FieldPlaySound("SOUND_BONUS_UNSELECT");
    mSelected = -1;
}

bool BonusPanel::AnyBonusReady() const
{
    for (int i = 0; i < kBonusButtonCount; ++i)
        if (GetButton(i)->GetCharge() >= 1.0f)
            return true;
    return false;
}

int32_t BonusPanel::AddChargeByKind(int kind, int32_t n)
{
    // Kinds 27 to 31 map to buttons 0 to 4, so kind 29 charges the lightning button; other kinds
    // add nothing and return 0.
    BonusButtonBase* button = kind >= 27 && kind <= 31 ? GetButton(kind - 27) : nullptr;
    return button ? button->AddCharge(n) : 0;
}

// Buttons are counted from 1 here; 0 or 6 finds no button and does nothing.
void BonusPanel::DebugCharge(int button)
{
    if (BonusButtonBase* b = GetButton(button - 1))
        b->AddCharge(b->mPointsPerCharge);
}

// A null pointer skips that charge.
void BonusPanel::GetCharges(float* c0, float* c1, float* c2, float* c3, float* c4) const
{
    float* out[kBonusButtonCount] = {c0, c1, c2, c3, c4};
    for (int i = 0; i < kBonusButtonCount; ++i)
        if (out[i])
            *out[i] = GetButton(i)->GetCharge();
}

void BonusPanel::SetCharges(float c0, float c1, float c2, float c3, float c4)
{
    const float in[kBonusButtonCount] = {c0, c1, c2, c3, c4};
    // Zero empties a button, while SetCharge cuts anything above 3 down to 3.
    for (int i = 0; i < kBonusButtonCount; ++i)
        if (in[i] >= 0.0f)
            GetButton(i)->SetCharge(in[i]);
}

void BonusPanel::ResetButtons()
{
    for (int i = 0; i < kBonusButtonCount; ++i)
        GetButton(i)->ResetCharge();
}

void BonusPanel::SetEnabled(bool enabled)
{
    mDisabled = !enabled;
    // Each gate gets its own random delay below 1.5, so the five do not all move together.
    for (int i = 0; i < kBonusButtonCount; ++i)
        GetButton(i)->SetGateOpen(enabled, RandomFloatBelow(1.5f));
    mFront->mAlpha.mTarget = enabled ? 1.0f : 0.0f;
}

BonusPanelLights::BonusPanelLights()
{
    RegisterInstance(this);
    Place(0, 0);
    for (int i = 0; i < kLightCount; ++i) {
        mLights[i].image = FieldImageById(kLightImages[i % 3]);
        // Random starting phases keep the lights from pulsing in step.
        mLights[i].phase = RandomBelow(500);
    }
}

void BonusPanelLights::Place(int32_t frontX, int32_t frontY)
{
    static constexpr int32_t kDx[3] = {0, 19, 44};
    static constexpr int32_t kY[3] = {526, 521, 526};
    mFrontX = frontX;
    mFrontY = frontY;
    for (int i = 0; i < kLightCount; ++i) {
        // The tables hold screen positions; taking off the front's position makes them relative to
        // it, and GetLightCenter adds it back.
        mLights[i].x = kLightBaseX[i / 3] + kDx[i % 3] - frontX;
        mLights[i].y = kY[i % 3] - frontY;
    }
}

void BonusPanelLights::Update()
{
    const BonusPanel* panel = BonusPanel::PeekInstance();
    for (int i = 0; i < kLightCount; ++i) {
        const float charge = panel ? panel->GetButton(i / 3)->GetCharge() : 0.0f;
        // A light needs its whole step: at charge 2.4 the first two are on and the third, which
        // needs 3, is off. Without a panel the charge counts as 0 and all go dark.
        mLights[i].on = charge >= float(i % 3 + 1);
        ++mLights[i].phase;
    }
}

void BonusPanelLights::Draw(Vrim::Graphics* g)
{
    for (const BonusLight& light : mLights) {
        if (!light.on || light.image == nullptr)
            continue;
        g->DrawImage(light.image, light.x, light.y);
        // The darkening pulse keeps the caller's fade for the next light.
        g->PushState();
        g->SetTintImages(true);
        // A black copy over the light has an alpha between 0 and 60; one pulse takes about 126
        // updates (2 pi / 0.05).
        g->SetColor(Vrim::Color(0, 0, 0, 30 + int32_t(std::sin(float(light.phase) * 0.05f) * 30.0f)));
        g->DrawImage(light.image, light.x, light.y);
        g->PopState();
    }
}

// The outputs are written only on success. A light without an image gives its top left corner.
bool BonusPanelLights::GetLightCenter(int index, int32_t* x, int32_t* y) const
{
    if (index < 0 || index >= kLightCount)
        return false;
    const BonusLight& light = mLights[index];
    *x = mFrontX + light.x + (light.image ? light.image->GetWidth() / 2 : 0);
    *y = mFrontY + light.y + (light.image ? light.image->GetHeight() / 2 : 0);
    return true;
}

void SpawnAtBonusLight(const char* particles, int light)
{
    int32_t x, y;
    if (BonusPanelLights::GetInstance()->GetLightCenter(light, &x, &y))
        SpawnParticles(particles, x, y);
}

BonusPanelFront::BonusPanelFront() : mImage(FieldImageById("PANEL_BONUS_FRONT"))
{
    RegisterInstance(this);
    if (mImage)
        Resize(0, 0, mImage->GetWidth(), mImage->GetHeight());
    // The lights start invisible and fade in.
    mAlpha.mTarget = 1.0f;
    mAlpha.mCurrent = 0.0f;
    mAlpha.mRate = 0.01f;
}

BonusPanelFront::~BonusPanelFront() { BonusPanelLights::DeleteInstance(); }

void BonusPanelFront::Update()
{
    Widget::Update();
    BonusPanelLights::GetInstance()->Update();
}

void BonusPanelFront::UpdatePartial(float fraction) { mAlpha.Update(fraction); }

void BonusPanelFront::Draw(Vrim::Graphics* g)
{
    if (mImage)
        g->DrawImage(mImage, 0, 0);
    // The fade covers only the lights: the front image is already drawn, and the state is restored
    // before the liana.
    g->PushState();
    if (mAlpha.mCurrent != 1.0f) {
        g->SetTintImages(true);
        g->SetColor(Vrim::Color(255, 255, 255));
        g->SetAlphaScale(mAlpha.mCurrent);
    }
    BonusPanelLights::GetInstance()->Draw(g);
    g->PopState();
    if (Vrim::Image* liana = FieldImageById("FIELD_BOTTOM_LIANA")) {
        const Vrim::Point origin = GetAbsolutePosition();
        // The liana has a fixed screen position, so the widget's own origin is taken off.
        g->DrawImage(liana, 41 - origin.mX, 479 - origin.mY);
    }
}

// Each hook looks the panel up when it is called, so binding may come before the panel exists and
// stays valid after it is deleted.
void BindBonusPanel()
{
    FieldShellServices& s = gFieldShell;
    s.bonusIsBombSelected = [] {
        const BonusPanel* p = BonusPanel::PeekInstance();
        return p && p->IsBombSelected();
    };
    s.bonusIsHamerSelected = [] {
        const BonusPanel* p = BonusPanel::PeekInstance();
        return p && p->IsHamerSelected();
    };
    s.bonusIsDestroySelected = [] {
        const BonusPanel* p = BonusPanel::PeekInstance();
        return p && p->IsDestroySelected();
    };
    s.bonusApplySelectedAt = [](int32_t col, int32_t row) {
        BonusPanel* p = BonusPanel::PeekInstance();
        return p && p->ApplySelectedAt(col, row);
    };
    s.bonusDeselect = [](bool withSound) {
        if (BonusPanel* p = BonusPanel::PeekInstance())
            p->Deselect(withSound);
    };
    s.bonusAnyReady = [] {
        const BonusPanel* p = BonusPanel::PeekInstance();
        return p && p->AnyBonusReady();
    };
    s.bonusAddChargeByKind = [](int kind, int32_t n) {
        BonusPanel* p = BonusPanel::PeekInstance();
        return p ? p->AddChargeByKind(kind, n) : 0;
    };
    s.bonusDebugCharge = [](int button) {
        if (BonusPanel* p = BonusPanel::PeekInstance())
            p->DebugCharge(button);
    };
    s.bonusSetEnabled = [](bool enabled) {
        if (BonusPanel* p = BonusPanel::PeekInstance())
            p->SetEnabled(enabled);
    };
}
