/*
 * Draws the field's cells with their borders, lock images, fades and glow effects. Border flags
 * choose which pieces of three shared images are drawn, using rectangles computed once per image
 * set. Draw paints the edge strips and the cell itself, while DrawBorders paints the corners as a
 * separate step. Effects queue modules that change the alpha or pulse, and UpdatePartial runs them
 * and ends finished effects. All coordinates are relative to the cell's own corner, so the
 * graphics origin must be placed there first.
 */
#include "field/Cells.h"

#include <cmath>

#include "field/FieldShell.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace {

// The strip and corner rectangles of one set of border images, kept until the images change.
struct BorderGeometry {
    // The three image pointers are the cache key; they are compared by address and not owned.
    const Vrim::Image* border = nullptr;
    const Vrim::Image* corner = nullptr;
    const Vrim::Image* inner = nullptr;
    bool valid = false;
    int m = 0, c = 0, h = 0;
    Vrim::Rect strips[4];  // left, right, top, bottom
    Vrim::Rect corners[8];
};

const BorderGeometry& GeometryFor(const Vrim::Image* border, const Vrim::Image* corner, const Vrim::Image* inner)
{
    // A single entry is shared by all cells. Cells with the same images reuse it, while a
    // different set overwrites it, so the returned reference should not be kept across calls.
    static BorderGeometry geo;
    if (geo.valid && geo.border == border && geo.corner == corner && geo.inner == inner)
        return geo;
    geo.border = border;
    geo.corner = corner;
    geo.inner = inner;
    geo.valid = true;
    const int bw = border ? border->GetWidth() : 0;
    const int H = border ? border->GetHeight() : 0;
    const int c = inner ? inner->GetCellWidth() : 0;
    // The border image is one cell plus a margin on both sides. With a width of 60 and a cell of
    // 40, the margin m is 10 and, for a height of 60, the strip length L is 40.
    const int m = (bw - c) / 2;
    const int L = H - 2 * m;
    geo.m = m;
    geo.c = c;
    geo.strips[0] = Vrim::Rect(0, m, m, L);
    // The right strip's x is taken from the height, so the border image is expected to be square.
    geo.strips[1] = Vrim::Rect(H - m, m, m, L);
    geo.strips[2] = Vrim::Rect(m, 0, L, m);
    geo.strips[3] = Vrim::Rect(m, H - m, L, m);
    // Outer corners are quarters of a square the size of the border image, inner corners quarters
    // of a cell. Sizes 60 and 40 give pieces of 30 and 20.
    const int h = H / 2;
    const int i = c / 2;
    geo.h = h;
    geo.corners[0] = Vrim::Rect(0, 0, h, h);
    geo.corners[1] = Vrim::Rect(h, 0, h, h);
    geo.corners[2] = Vrim::Rect(0, h, h, h);
    geo.corners[3] = Vrim::Rect(h, h, h, h);
    geo.corners[4] = Vrim::Rect(0, 0, i, i);
    geo.corners[5] = Vrim::Rect(i, 0, i, i);
    geo.corners[6] = Vrim::Rect(0, i, i, i);
    geo.corners[7] = Vrim::Rect(i, i, i, i);
    return geo;
}

}  // namespace

// --- CellWithBorder ---

CellWithBorder::CellWithBorder(CellKind kind)
    : CellBase(kind),
      mBorder(FieldImageById("FIELD_CELL_BORDER")),
      mCorner(FieldImageById("FIELD_CELL_BORDER_CORNER")),
      mInnerCorner(FieldImageById("FIELD_CELL_BORDER_CORNER_INNER"))
{
}

void CellWithBorder::Draw(Vrim::Graphics& g)
{
    const BorderGeometry& geo = GeometryFor(mBorder, mCorner, mInnerCorner);
    const int m = geo.m, c = geo.c;
    // Strips lie just outside the cell: the left one covers -m to 0, and the right one starts at
    // c.
    if (HasBorderFlag(kBorderLeft))
        g.DrawImageRegion(mBorder, -m, 0, geo.strips[0]);
    if (HasBorderFlag(kBorderRight))
        g.DrawImageRegion(mBorder, c, 0, geo.strips[1]);
    if (HasBorderFlag(kBorderTop))
        g.DrawImageRegion(mBorder, 0, -m, geo.strips[2]);
    if (HasBorderFlag(kBorderBottom))
        g.DrawImageRegion(mBorder, 0, c, geo.strips[3]);
}

void CellWithBorder::DrawBorders(Vrim::Graphics& g)
{
    const BorderGeometry& geo = GeometryFor(mBorder, mCorner, mInnerCorner);
    const int m = geo.m, c = geo.c, h = geo.h, i = c / 2;
    // Aligns right and bottom corners with the outer edge of the margin. With c = 40, h = 30 and m
    // = 10 this is 20, so the piece ends at 50, which is c + m.
    const int far = c - h + m;
    if (HasBorderFlag(kCornerTopLeft))
        g.DrawImageRegion(mCorner, -m, -m, geo.corners[0]);
    if (HasBorderFlag(kCornerTopRight))
        g.DrawImageRegion(mCorner, far, -m, geo.corners[1]);
    if (HasBorderFlag(kCornerBottomLeft))
        g.DrawImageRegion(mCorner, -m, far, geo.corners[2]);
    if (HasBorderFlag(kCornerBottomRight))
        g.DrawImageRegion(mCorner, far, far, geo.corners[3]);
    // Inner corners stay inside the cell, each filling one quarter of it.
    if (HasBorderFlag(kInnerTopLeft))
        g.DrawImageRegion(mInnerCorner, 0, 0, geo.corners[4]);
    if (HasBorderFlag(kInnerTopRight))
        g.DrawImageRegion(mInnerCorner, i, 0, geo.corners[5]);
    if (HasBorderFlag(kInnerBottomLeft))
        g.DrawImageRegion(mInnerCorner, 0, i, geo.corners[6]);
    if (HasBorderFlag(kInnerBottomRight))
        g.DrawImageRegion(mInnerCorner, i, i, geo.corners[7]);
}

// --- CellGfx ---

CellGfx::CellGfx(CellKind kind) : CellWithBorder(kind), mLine(new Vrim::Animator())
{
    mLine->SetImage(FieldImageById("FIELD_CELL_ANIM_LINE"));
}

CellGfx::CellGfx(const CellGfx& other)
    : CellWithBorder(other),
      mAlpha(other.mAlpha),
      mFadeMode(other.mFadeMode),
      mPulse(other.mPulse),
      mPulseOn(other.mPulseOn),
      mLine(new Vrim::Animator()),
      mLineStartDelay(other.mLineStartDelay)
{
    // The copy gets its own animator showing the same image, since each cell deletes its animator.
    // Queued modules are not copied, as they point to the other cell's fields.
    mLine->SetImage(other.mLine->mImage);
}

CellGfx::~CellGfx()
{
    // Modules point to this cell's alpha and pulse, so they go first.
    mModules.ClearModules();
    delete mLine;
}

void CellGfx::SetFadeColour(Vrim::Graphics& g) const
{
    g.SetDrawMode(0);
    g.SetTintImages(true);
    g.SetColor(Vrim::Color(255, 255, 255, static_cast<int>(mAlpha * 255.0f)));
}

void CellGfx::DrawLine(Vrim::Graphics& g)
{
    // A paused line animation is not drawn at all.
    if (!mLine->mPaused)
        mLine->Draw(&g, 0, 0);
}

void CellGfx::Draw(Vrim::Graphics& g)
{
    // The plain case draws only the border strips. CellSimple adds its line itself, after its cell
    // image, so that the line lies on top.
    if (!IsFading()) {
        CellWithBorder::Draw(g);
        return;
    }
    // A hidden cell needs no drawing or state change.
    if (mAlpha == 0.0f)
        return;
    g.PushState();
    SetFadeColour(g);
    CellWithBorder::Draw(g);
    DrawLine(g);
    g.PopState();
}

void CellGfx::DrawBorders(Vrim::Graphics& g)
{
    if (!IsFading()) {
        CellWithBorder::DrawBorders(g);
        return;
    }
    if (mAlpha == 0.0f)
        return;
    // The saved state keeps the fade colour from leaking into whatever is drawn next.
    g.PushState();
    SetFadeColour(g);
    CellWithBorder::DrawBorders(g);
    g.PopState();
}

void CellGfx::Update()
{
    mLine->Update();
}

void CellGfx::StartTimedEffect(int code, float seconds)
{
    switch (code) {
    case CellEffect_FadeIn:
        mFadeMode = 1;
        mModules.AddModule(new mutValueTo<float>(&mAlpha, 1.0f, seconds), false);
        break;
    case CellEffect_FadeOut:
        mFadeMode = 2;
        mModules.AddModule(new mutValueTo<float>(&mAlpha, 0.0f, seconds), false);
        break;
    case CellEffect_PlayAnimation:
        // A negative delay means no start is pending. A request made while one is waiting is
        // ignored, so the first delay stands.
        if (mLineStartDelay < 0.0f)
            mLineStartDelay = seconds;
        break;
    case CellEffect_Wait:
        mModules.AddModule(new mutWait(seconds, true), false);
        break;
    default:
        break;
    }
}

void CellGfx::StartEffect(int code)
{
    // Fades are not handled here because they need a duration; they go through StartTimedEffect.
    switch (code) {
    case CellEffect_Pulse:
        // Each pulse starts again from zero and runs to 1 over one second.
        mPulse = 0.0f;
        mPulseOn = true;
        mModules.AddModule(new mutValueTo<float>(&mPulse, 1.0f, 1.0f), false);
        break;
    case CellEffect_PlayAnimation:
        // A zero delay starts the line at the next UpdatePartial, not immediately.
        StartTimedEffect(CellEffect_PlayAnimation, 0.0f);
        break;
    case CellEffect_HideNow:
        mAlpha = 0.0f;
        // Fade-out mode with zero alpha is the hidden state, the same one a finished fade-out
        // reaches.
        mFadeMode = 2;
        break;
    case CellEffect_Wait:
        mModules.AddModule(new mutWait(0.0f, true), false);
        break;
    default:
        break;
    }
}

void CellGfx::UpdatePartial(float fraction)
{
    // Runs before the checks so that a fade or pulse finishing in this step is closed at once.
    mModules.RunModules();
    if (mFadeMode == 1 && mAlpha >= 1.0f) {
        mAlpha = 1.0f;
        // Full alpha returns the cell to normal drawing. A finished fade-out keeps mode 2, so the
        // cell stays hidden.
        mFadeMode = 0;
    } else if (mFadeMode == 2 && mAlpha <= 0.0f) {
        mAlpha = 0.0f;
    }
    if (mPulseOn) {
        if (mPulse >= 1.0f) {
            mPulse = 1.0f;
            mPulseOn = false;
        } else if (mPulse < 0.0f) {
            mPulse = 0.0f;
            mPulseOn = false;
        }
    }
    if (mLineStartDelay >= 0.0f) {
        // A fraction of 1 takes off 0.01, so a delay of 0.5 lasts about 50 such calls.
        mLineStartDelay -= fraction * 0.01f;
        if (mLineStartDelay <= 0.0f) {
            // Back to the "nothing pending" mark before the line restarts, so the restart happens
            // once per request.
            mLineStartDelay = -1.0f;
            mLine->Reset();
        }
    }
}

// --- CellSimple ---

CellSimple::CellSimple()
    : CellGfx(kCellPlayable),
      mSimple(FieldImageById("FIELD_CELL_SIMPLE")),
      mLocked(FieldImageById("FIELD_CELL_LOCKED")),
      mLocked2(FieldImageById("FIELD_CELL_LOCKED2"))
{
}

Vrim::Image* CellSimple::GetLockImage() const
{
    // The second lock is tested first, so it wins when both flags are set.
    if (HasFlag(kCellFlagLocked2))
        return mLocked2;
    if (HasFlag(kCellFlagLocked1))
        return mLocked;
    return mSimple;
}

int CellSimple::GlowAlpha(float pulse)
{
    // The factor is about 4 pi, giving two swells per pulse: alpha is 0 at pulse 0, 120 at 0.25, 0
    // at 0.5, 120 at 0.75 and 0 at 1.
    return static_cast<int>(60.0f - std::cos(pulse * 12.566f) * 60.0f);
}

void CellSimple::Draw(Vrim::Graphics& g)
{
    // A fading cell returns from this branch, so neither the pulse glow nor the bonus target
    // highlight is shown during a fade.
    if (IsFading()) {
        if (mAlpha == 0.0f)
            return;
        g.PushState();
        SetFadeColour(g);
        CellGfx::Draw(g);
        g.DrawImage(GetLockImage(), 0, 0);
        DrawLine(g);
        g.PopState();
        return;
    }
    // Border strips first, then the cell or lock image, then the line, so later layers cover
    // earlier ones.
    CellGfx::Draw(g);
    g.DrawImage(GetLockImage(), 0, 0);
    DrawLine(g);
    // Without the simple image the size is 0. The glow areas follow that image even when a lock
    // image is shown.
    const int w = mSimple ? mSimple->GetCellWidth() : 0;
    const int h = mSimple ? mSimple->GetCellHeight() : 0;
    if (mPulseOn) {
        g.PushState();
        g.SetDrawMode(1);
        g.SetTintImages(true);
        g.SetColor(Vrim::Color(255, 255, 255, GlowAlpha(mPulse)));
        g.FillRect(0, 0, w - 1, h - 1);
        g.PopState();
    }
    // Checked separately from the pulse, so a targeted cell can show both, with the steady
    // highlight drawn last.
    if (HasFlag(kCellFlagBonusTarget)) {
        g.PushState();
        g.SetDrawMode(1);
        g.SetColor(Vrim::Color(255, 255, 255, 80));
        g.FillRect(0, 0, w, h);
        g.PopState();
    }
}
