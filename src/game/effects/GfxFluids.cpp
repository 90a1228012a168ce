/*
 * Moves two kinds of stream along a Bezier path with a random sideways bend. GfxFluids queues
 * modules that run mFront and then mBack from 0 to 1; UpdatePartial steps them, Update lays the
 * mesh between the two parameters, and Draw puts it on screen in two layers. GfxTimerFluids moves
 * an emitter along its path instead and, once there, hands its value to the timer panel in
 * portions. Both finish only after the visible remainder has gone: the ribbon's back has caught
 * up, or no particles are left.
 */
#include "game/effects/GfxFluids.h"

#include <cmath>

#include "game/Callback.h"
#include "game/GameRandom.h"
#include "game/effects/BezierCurve.h"
#include "game/effects/DistortionMesh.h"
#include "game/effects/EffectMath.h"
#include "game/effects/EffectsShell.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

BezierCurve* MakeBentPath(float sx, float sy, float tx, float ty, float bend)
{
    // (hx, hy) is half the chord and (-hy, hx) the same length at a right angle. From (0, 0) to
    // (100, 0) with bend 0.5 the control point is (50, 25), passed to the curve as the offsets
    // (50, 25) from the start and (-50, 25) from the end.
    const float hx = (tx - sx) / 2.0f, hy = (ty - sy) / 2.0f;
    const float cx = sx + hx - bend * hy, cy = sy + hy + bend * hx;
    return new BezierCurve(sx, sy, cx - sx, cy - sy, tx, ty, cx - tx, cy - ty);
}

namespace {

constexpr int kRibbonColumns = 8;
constexpr int kRibbonRows = 3;

}  // namespace

GfxFluids::GfxFluids(float x1, float y1, float x2, float y2, baseCallback* callback)
    : mCurve(MakeBentPath(x1, y1, x2, y2, RandomFloat(-1.0f, 1.0f))),
      mMesh(new DistortionMesh(kRibbonColumns, kRibbonRows)), mCallback(callback)
{
    mMesh->ResetVertices(Vrim::Color::White);
    mMesh->SetImage(EffectImageById("GFX_FLUID1"));
    mMesh->FitImage();
    // A span of 0 gives each vertex an alpha of 0, so the ribbon starts out invisible.
    LayoutRibbon(0.0f, 0.0f);
}

GfxFluids::~GfxFluids()
{
    delete mCurve;
    delete mMesh;
    delete mCallback;
    // The queued modules hold the addresses of mFront and mBack, so they are cleared while those
    // members still exist.
    ClearModules();
}

void GfxFluids::AddStartDelay(float seconds)
{
    if (!FirstModule())
        AddModule(new mutWait(seconds, true), false);
}

bool GfxFluids::Start()
{
    // The speed is 1500 pixels a second along the chord: 600 pixels take 0.4 seconds for the front
    // and as long again for the back.
    const float seconds = mCurve->GetChordLength() * 0.00066666666f;
    AddModule(new mutValueTo<float>(&mFront, 1.0f, seconds), false);
    // The wait of 0 seconds separates the two runs, so the back sets off only after the front has
    // arrived.
    AddModule(new mutWait(0.0f, true), false);
    AddModule(new mutValueTo<float>(&mBack, 1.0f, seconds), false);
    return true;
}

int GfxFluids::Update()
{
    LayoutRibbon(mBack, mFront);
    if (mFront != 1.0f)
        return 0;
    // Fires on the first update that sees the front at the end, while the back is still on its
    // way. The member is cleared first so that the callback is spent once.
    if (mCallback) {
        baseCallback* call = mCallback;
        mCallback = nullptr;
        call->Invoke();
        delete call;
    }
    return mFront - mBack < 0.01f ? GFX_FINISHED : 0;
}

// Steps the queued modules. The qualified name is needed because a plain Update would be this
// class's own, and the tick fraction is not used.
void GfxFluids::UpdatePartial(float /*ticks*/) { baseObject::Update(); }

void GfxFluids::LayoutRibbon(float a, float b)
{
    Vrim::Image* image = mMesh->mImage;
    const float w = image ? float(image->GetWidth()) : 0.0f;
    const float h = image ? float(image->GetHeight()) : 0.0f;
    const float cellHeight = image ? float(image->GetCellHeight()) : 0.0f;
    // While the back rests at 0 the right part of the image is shown, so it slides out of the
    // start: 200 wide at b = 0.25 shows 150 to 200. Once the back moves, the left part remains, 0
    // to 150 at a = 0.25, and the image runs into the destination.
    if (a == 0.0f)
        mMesh->SetSourceRect(w - w * b, 0.0f, w * b, h);
    else
        mMesh->SetSourceRect(0.0f, 0.0f, w - w * a, h);

    CurvePoint p = mCurve->GetPoint(a);
    CurvePoint q = p;
    for (int i = 0; i < kRibbonColumns; ++i) {
        const bool edge = i == 0 || i == kRibbonColumns - 1;
        const bool nearEdge = i == 1 || i == kRibbonColumns - 2;
        const float widthFactor = edge ? 0.2f : nearEdge ? 0.6f : 1.0f;
        float alphaFactor = edge ? 0.0f : nearEdge ? 0.5f : 1.0f;
        // A span below 0.2 dims the whole ribbon in proportion, so 0.1 halves its alpha and it
        // neither appears nor vanishes abruptly.
        if (b - a < 0.2f)
            alphaFactor = (b - a) * 5.0f * alphaFactor;

        // The direction for a column comes from the two points before it. For the first two
        // columns those are the same point, so the first seventh of the span serves instead.
        float ux, uy;
        if (p.x != q.x && p.y != q.y) {
            ux = p.x - q.x;
            uy = p.y - q.y;
        } else {
            const CurvePoint r = mCurve->GetPoint(a + (b - a) / 7.0f);
            ux = r.x - p.x;
            uy = r.y - p.y;
        }
        float length = std::sqrt(ux * ux + uy * uy);
        // Avoids a division by zero when a equals b; the offsets are then 0 and the three rows of
        // the column coincide.
        if (length == 0.0f)
            length = 0.001f;
        ux /= length;
        uy /= length;
        const float nx = -uy, ny = ux;

        q = p;
        p = mCurve->GetPoint(a + (b - a) * float(i) / 7.0f);
        // With a cell height of 40 the ribbon reaches 20 pixels to each side in the middle, 12
        // next to the ends and 4 at the ends.
        const float ox = nx * cellHeight * 0.5f * widthFactor, oy = ny * cellHeight * 0.5f * widthFactor;
        mMesh->SetVertexPosition(i, 0, p.x + ox, p.y + oy, 1);
        mMesh->SetVertexPosition(i, 1, p.x, p.y, 1);
        mMesh->SetVertexPosition(i, 2, p.x - ox, p.y - oy, 1);
        // Only the middle row is opaque, so the glow fades out toward both long edges.
        mMesh->SetVertexColor(i, 0, Vrim::Color(255, 255, 255, 0));
        mMesh->SetVertexColor(i, 1, Vrim::Color(255, 255, 255, TruncInt(alphaFactor * 255.0f)));
        mMesh->SetVertexColor(i, 2, Vrim::Color(255, 255, 255, 0));
    }
}

void GfxFluids::Draw(Vrim::Graphics* g)
{
    if (mFront == 0.0f)
        return;
    g->PushState();
    g->SetDrawMode(Vrim::DrawMode::Additive);
    mMesh->SetImage(EffectImageById("GFX_FLUID1"));
    mMesh->Draw(g);
    // The second layer uses the same vertices at half alpha. The halving stays in the mesh until
    // LayoutRibbon writes the colours again.
    mMesh->ScaleAlpha(0.5f);
    mMesh->SetImage(EffectImageById("GFX_FLUID2"));
    mMesh->Draw(g);
    g->SetDrawMode(Vrim::DrawMode::Normal);
    if (Vrim::Image* dot = EffectImageById("GFX_FLUID_DOT")) {
        const CurvePoint p = mCurve->GetPoint(mFront);
        g->DrawImage(dot, TruncInt(p.x) - dot->GetWidth() / 2, TruncInt(p.y) - dot->GetHeight() / 2);
    }
    g->PopState();
}

GfxTimerFluids::GfxTimerFluids(int x, int y, float value)
    : mCurve(MakeBentPath(float(x), float(y), TimerFluidTargetX(), TimerFluidTargetY(), RandomFloat(-0.5f, 0.5f))),
      mEmitter(NewEffectEmitter("progress_fly")), mValue(value)
{
    mPosition.mTarget = 1.0f;
    // Five pixels of chord per tick: a chord of 500 gives 0.01 and takes 100 ticks. The fill gets
    // its rate only on arrival.
    mPosition.mRate = 5.0f / mCurve->GetChordLength();
    mFill.mTarget = 1.0f;
}

GfxTimerFluids::~GfxTimerFluids()
{
    delete mCurve;
    delete mEmitter;
}

bool GfxTimerFluids::Start()
{
    if (mEmitter) {
        const CurvePoint p = mCurve->GetPoint(mPosition.mCurrent);
        mEmitter->StartAt(p.x, p.y);
    }
    return true;
}

void GfxTimerFluids::UpdatePartial(float ticks)
{
    mPosition.Update(ticks);
    mFill.Update(ticks);
    if (mEmitter)
        mEmitter->UpdatePartial(ticks);
}

int GfxTimerFluids::Update()
{
    const bool arrived = mPosition.mCurrent == mPosition.mTarget;
    if (arrived)
        mFill.mRate = 0.1f;
    // Emission ends when the fill is complete, but the particles already out are kept and live on.
    if (mFill.mCurrent == 1.0f && mEmitter)
        mEmitter->Stop(false);
    // At a rate of 0.1 the value arrives in about ten portions; a value of 0.5 adds 0.05 per
    // update.
    if (mFill.mRate > 0.0f && mFill.mCurrent != 1.0f)
        TimerAddToFill(mFill.mRate * mValue);
    if (arrived && (!mEmitter || mEmitter->GetParticleCount() == 0)) {
        TimerSyncFillToProgress();
        return GFX_FINISHED;
    }
    // The path's end is read again on each update, so the stream follows a target that moves
    // during the flight.
    mCurve->mX1 = TimerFluidTargetX();
    mCurve->mY1 = TimerFluidTargetY();
    if (mEmitter) {
        const CurvePoint p = mCurve->GetPoint(mPosition.mCurrent);
        mEmitter->Move(p.x, p.y, false);
    }
    return 0;
}

void GfxTimerFluids::Draw(Vrim::Graphics* g)
{
    if (!mEmitter)
        return;
    g->PushState();
    mEmitter->Draw(g);
    g->PopState();
}
