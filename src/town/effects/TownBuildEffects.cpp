/*
 * Shows a newly placed building by fading it in or dropping it from above, and separately raises
 * dust along its lines. NewBuildGfx picks the fade or the fall, and either one owns two callbacks:
 * one for the building being in place and one for the end. UpdatePartial moves the animated
 * values, Update checks whether they have arrived, fires the callbacks and reports GFX_FINISHED,
 * and Draw shows the current state. The dust effect fires no callbacks and ends when its emitters
 * are gone.
 */
#include "town/effects/TownBuildEffects.h"

#include <cmath>

#include <tinyxml.h>

#include "game/Callback.h"
#include "game/GameRandom.h"
#include "game/particles/ParticleConfig.h"
#include "game/particles/ParticleManager.h"
#include "graphics/Color.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "town/TownBuildings.h"
#include "town/TownFactories.h"

namespace {

const BaseTownBuilding* FindBuilding(int id)
{
    BuildingsFactory* factory = BuildingsFactory::GetInstance();
    return factory ? factory->GetById(id) : nullptr;
}

// Runs a callback once and frees it. The caller's pointer is cleared before Invoke, so if the
// callback destroys the effect, the destructor finds null and does not delete it twice. Later
// calls do nothing.
void Fire(baseCallback*& callback)
{
    baseCallback* held = callback;
    callback = nullptr;
    if (held) {
        held->Invoke();
        delete held;
    }
}

// Expects 0 to 1 and cuts off the fraction: 0.5 gives 127.
int AlphaOf(float amount) { return int(amount * 255.0f); }

}  // namespace

GfxBuildigAppear::GfxBuildigAppear(int buildingId, baseCallback* onDone, baseCallback* onPlaced)
    : mOnDone(onDone), mOnPlaced(onPlaced)
{
    mAlpha.mTarget = 1.0f;
    mAlpha.mCurrent = 0.0f;
    mAlpha.mRate = 0.02f;
    // For an unknown id the images stay null and nothing is drawn, but the fade still runs and
    // both callbacks still fire.
    if (const BaseTownBuilding* building = FindBuilding(buildingId)) {
        mGfxImage = building->mGfxImage;
        mBuildingImage = building->mBuildingImage;
        mX = building->mX;
        mY = building->mY;
    }
}

GfxBuildigAppear::~GfxBuildigAppear()
{
    delete mOnDone;
    delete mOnPlaced;
}

bool GfxBuildigAppear::Start()
{
    // A fading building is at its final position from the start, so it counts as placed at once.
    Fire(mOnPlaced);
    return true;
}

void GfxBuildigAppear::UpdatePartial(float ticks) { mAlpha.Update(ticks); }

int GfxBuildigAppear::Update()
{
    // The exact comparison relies on the fade ending at precisely its target value.
    if (mAlpha.mCurrent != 1.0f)
        return 0;
    Fire(mOnDone);
    return GFX_FINISHED;
}

void GfxBuildigAppear::Draw(Vrim::Graphics* g)
{
    if (!(mAlpha.mCurrent > 0.0f) || !mBuildingImage)
        return;
    // The saved state keeps the tint and colour from spilling over into whatever is drawn next.
    g->PushState();
    g->SetTintImages(true);
    g->SetColor(Vrim::Color(255, 255, 255, AlphaOf(mAlpha.mCurrent)));
    g->DrawImageFloat(mBuildingImage, float(mX), float(mY));
    g->PopState();
}

GfxBuildingFall::GfxBuildingFall(int buildingId, baseCallback* onDone, baseCallback* onPlaced)
    : mOnDone(onDone), mOnPlaced(onPlaced)
{
    int y = 0;
    if (const BaseTownBuilding* building = FindBuilding(buildingId)) {
        mGfxImage = building->mGfxImage;
        mBuildingImage = building->mBuildingImage;
        mX = building->mX;
        y = building->mY;
    }
    mFall.mTarget = float(y);
    // The fall starts with the bottom edge of the picture at y 0. A picture 120 high that belongs
    // at y 300 starts at -120 and travels 420.
    mFall.mCurrent = mBuildingImage ? -float(mBuildingImage->GetCellHeight()) : 0.0f;
    mFall.mPrevious = 0.0f;
    mFall.mRate = 0.0f;
    // With target and current value both 0 the fade rests until Update sees the landing and raises
    // the target.
    mFade.mTarget = 0.0f;
    mFade.mCurrent = 0.0f;
    mFade.mRate = 0.1f;
}

GfxBuildingFall::~GfxBuildingFall()
{
    delete mOnDone;
    delete mOnPlaced;
}

void GfxBuildingFall::UpdatePartial(float ticks)
{
    mFall.Update(ticks);
    mFade.Update(ticks);
    // The rate grows after the move, so each call falls at the speed reached before it. With calls
    // of one tick the rate goes 0, 0.2, 0.4 and so on.
    mFall.mRate += ticks * 0.2f;
}

int GfxBuildingFall::Update()
{
    // This stays true on every update after the landing, but Fire has emptied mOnPlaced by then,
    // so the callback runs once.
    if (mFall.mCurrent == mFall.mTarget) {
        Fire(mOnPlaced);
        mFade.mTarget = 1.0f;
    }
    if (mFade.mCurrent == 1.0f) {
        Fire(mOnDone);
        return GFX_FINISHED;
    }
    return 0;
}

void GfxBuildingFall::Draw(Vrim::Graphics* g)
{
    if (!mBuildingImage)
        return;
    // The cell is measured on the building image and also used for mGfxImage below, so the two
    // pictures need the same cell layout.
    const Vrim::Rect source = mBuildingImage->GetCellRect(0);
    const float x = float(mX);
    const float y = mFall.mCurrent;
    // During the fall only mGfxImage shows. After the landing the building image fades in beneath
    // it.
    if (mFade.mCurrent > 0.0f) {
        g->PushState();
        g->SetTintImages(true);
        g->SetColor(Vrim::Color(255, 255, 255, AlphaOf(mFade.mCurrent)));
        g->DrawImageRegionFloat(mBuildingImage, x, y, source);
        g->PopState();
    }
    if (mGfxImage)
        g->DrawImageRegionFloat(mGfxImage, x, y, source);
}

// The lines are copied out and the element is not kept. A null element gives an effect without
// lines.
GfxBuildingPostBuild::GfxBuildingPostBuild(const TiXmlElement* element, int x, int y) : mX(x), mY(y)
{
    for (const TiXmlElement* line = element ? element->FirstChildElement("line") : nullptr; line;
         line = line->NextSiblingElement("line")) {
        DustLine dust;
        line->QueryFloatAttribute("x1", &dust.x1);
        line->QueryFloatAttribute("y1", &dust.y1);
        line->QueryFloatAttribute("x2", &dust.x2);
        line->QueryFloatAttribute("y2", &dust.y2);
        mLines.push_back(dust);
    }
    mParticles = new ParticleManager(0.0f);
}

GfxBuildingPostBuild::~GfxBuildingPostBuild() { delete mParticles; }

bool GfxBuildingPostBuild::Start()
{
    // The puffs of all lines are spawned here, before the first Update, which would otherwise find
    // no emitters and finish.
    for (const DustLine& line : mLines)
        EmitDustAlongLine(line.x1, line.y1, line.x2, line.y2);
    return true;
}

// Places a puff every 10 units, both ends included when the length is a multiple of 10. From (0,
// 0) to (30, 40) the length is 50 and the direction about (0.6, 0.8), so t runs 0, 10 to 50 and
// gives six puffs, the fourth near (18, 24). A line of length 0 asks for one puff.
void GfxBuildingPostBuild::EmitDustAlongLine(float x1, float y1, float x2, float y2)
{
    ParticleConfig config;
    FindParticleConfig("building_dust", config);
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float squared = dx * dx + dy * dy;
    const float length = std::sqrt(squared);
    const float k = FastInvSqrt(squared);
    const float ux = dx * k;
    const float uy = dy * k;
    // A full manager takes no more puffs, so a line too long to walk ends there.
    for (int step = 0;; ++step) {
        const float t = float(step) * 10.0f;
        // Written as a negation so that a length that is not a number also ends the loop.
        if (!(t <= length))
            break;
        if (!mParticles->Spawn(&config, float(mX) + x1 + ux * t, float(mY) + y1 + uy * t))
            break;
    }
}

void GfxBuildingPostBuild::UpdatePartial(float ticks) { mParticles->UpdatePartial(ticks); }

int GfxBuildingPostBuild::Update() { return mParticles->HasEmitters() ? 0 : GFX_FINISHED; }

void GfxBuildingPostBuild::Draw(Vrim::Graphics* g) { mParticles->Draw(g); }

// A null building gets the fall effect with id -1, which has no picture but still fires its
// callbacks, so a caller waiting for them is not left hanging.
gfxBase* NewBuildGfx(const BaseTownBuilding* building, baseCallback* onDone, baseCallback* onPlaced)
{
    const int id = building ? building->mId : -1;
    if (building && building->mAppearEffect == 1)
        return new GfxBuildigAppear(id, onDone, onPlaced);
    return new GfxBuildingFall(id, onDone, onPlaced);
}

// Returns null when the building has no "PostBuildGfx" element, so the caller must check before
// using the result.
GfxBuildingPostBuild* NewPostBuildGfx(const BaseTownBuilding* building)
{
    if (!building || !building->mElement)
        return nullptr;
    const TiXmlElement* dust = building->mElement->FirstChildElement("PostBuildGfx");
    return dust ? new GfxBuildingPostBuild(dust, building->mX, building->mY) : nullptr;
}
