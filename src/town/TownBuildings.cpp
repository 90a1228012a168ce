/*
 * Loads a building's data from its "Building" entry, tracks whether it is built, and draws and
 * hit-tests it. The base constructor copies costs, position, images and dust lines out of the XML
 * once; drawing then depends on that data and on the built flag, which SetBuilt switches. The
 * smoke variant adds an emitter placed from the loaded position and splits drawing into steps, of
 * which the watermill replaces the picture step with an animation. The airship draws itself
 * through a moving transform and borrows its rider from TownManFactory. Without an image a
 * building draws nothing.
 */
#include "town/TownBuildings.h"

#include <cmath>

#include <tinyxml.h>

#include "field/BrickHelper.h"
#include "game/particles/ParticleManager.h"
#include "graphics/Animator.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/MemoryImage.h"
#include "graphics/Transform2D.h"
#include "town/TownFactories.h"
#include "town/TownFile.h"
#include "town/TownIds.h"
#include "town/TownMan.h"
#include "town/TownShell.h"

namespace {

constexpr uint32_t kHitAlphaThreshold = 20;

// The fallback covers a missing element only. When the tag is present, the result of the id lookup
// is returned even if it is null.
Vrim::Image* ChildImage(const TiXmlElement* parent, const char* tag, Vrim::Image* fallback)
{
    if (!parent->FirstChildElement(tag))
        return fallback;
    return TownImageById(TownChildAttribute(parent, tag, "id"));
}

}  // namespace

BaseTownBuilding::BaseTownBuilding(const std::string& name, int id) : mId(id)
{
    mElement = FindTownEntry("Building", name);
    // With no entry the fields keep their defaults: zero costs, position 0,0 and null images,
    // which Draw and HitTest both check for.
    if (!mElement)
        return;
    mDescription = TownChildText(mElement, "Description");
    TownChildInt(mElement, "Cost", "gold", &mCostGold);
    TownChildInt(mElement, "Cost", "food", &mCostFood);
    TownChildInt(mElement, "Cost", "supplies", &mCostSupplies);
    mBuildingImage = ChildImage(mElement, "ImageBuilding", nullptr);
    TownChildInt(mElement, "ImageBuilding", "x", &mX);
    TownChildInt(mElement, "ImageBuilding", "y", &mY);
    // The building image must be loaded before these two lines, because it stands in for a missing
    // preview or effect picture.
    mPreviewImage = ChildImage(mElement, "ImagePreview", mBuildingImage);
    mGfxImage = ChildImage(mElement, "ImageGfx", mBuildingImage);
    mAppearEffect = TownChildAttribute(mElement, "Effects", "gfx") == "appear" ? 1 : 0;
    // The element itself prepares the dust, even with no "line" children. A coordinate missing
    // from a line stays 0.
    if (const TiXmlElement* dust = mElement->FirstChildElement("PostBuildGfx")) {
        for (const TiXmlElement* line = dust->FirstChildElement("line"); line;
             line = line->NextSiblingElement("line")) {
            TownDustLine dustLine;
            line->QueryFloatAttribute("x1", &dustLine.x1);
            line->QueryFloatAttribute("y1", &dustLine.y1);
            line->QueryFloatAttribute("x2", &dustLine.x2);
            line->QueryFloatAttribute("y2", &dustLine.y2);
            mDustLines.push_back(dustLine);
        }
        mDustPrepared = true;
    }
    mBonusKind = ParseBrickCode(TownChildAttribute(mElement, "Bonus", "type"));
}

bool BaseTownBuilding::HasDustEntry() const
{
    return mElement && mElement->FirstChildElement("PostBuildGfx");
}

void BaseTownBuilding::Draw(Vrim::Graphics* g)
{
    if (mBuildingImage && mBuilt)
        g->DrawImage(mBuildingImage, mX, mY);
}

// Setting the flag to true leaves prepared dust in place; TakePreparedDust is what uses it up.
void BaseTownBuilding::SetBuilt(bool built)
{
    mBuilt = built;
    if (!built && !mDustPrepared && HasDustEntry())
        mDustPrepared = true;
}

bool BaseTownBuilding::TakePreparedDust()
{
    if (!mDustPrepared)
        return false;
    mDustPrepared = false;
    return true;
}

// The built flag is not consulted, so a building that is not yet bought can be hit too.
bool BaseTownBuilding::HitTest(int px, int py)
{
    Vrim::Image* image = mBuildingImage;
    if (!image)
        return false;
    // In 64 bits: a position from the file near the int limits must not wrap.
    const int64_t dx = int64_t(px) - mX;
    const int64_t dy = int64_t(py) - mY;
    // The bounds are those of one cell, so for an image with several cells the top-left one is
    // tested, whatever frame is on screen.
    if (dx < 0 || dx >= image->GetCellWidth() || dy < 0 || dy >= image->GetCellHeight())
        return false;
    auto* memory = dynamic_cast<Vrim::MemoryImage*>(image);
    if (!memory)
        return false;
    const uint32_t* pixels = memory->GetPixels();
    if (!pixels)
        return false;
    // Rows are as long as the whole image, not one cell: in a sheet 200 wide with cells 100 wide,
    // the point (10, 2) is pixel 2 * 200 + 10 = 410.
    const size_t index = size_t(dy) * size_t(memory->mWidth) + size_t(dx);
    // Alpha is the top byte, so 0x15 (21) counts as a hit and 0x14 (20) does not.
    return (pixels[index] >> 24) > kHitAlphaThreshold;
}

// The base constructor has already read mX and mY when the offsets are added: a watermill at x 100
// puts its emitter at 138. The sum is taken once, so changing mX later does not move the emitter.
TownBuildingWithSmoke::TownBuildingWithSmoke(const std::string& name, int id, const std::string& particleName,
                                             int dx, int dy)
    : BaseTownBuilding(name, id),
      mParticleName(particleName),
      mParticleX(float(mX + dx)),
      mParticleY(float(mY + dy))
{
    // An unknown name leaves the defaults, whose emitter stops at its first step.
    mParticles = new ParticleManager(0.0f);
    ParticleConfig config;
    FindParticleConfig(particleName, config);
    mParticles->Spawn(&config, mParticleX, mParticleY);
}

TownBuildingWithSmoke::~TownBuildingWithSmoke() { delete mParticles; }

void TownBuildingWithSmoke::UpdatePartial(float ticks) { mParticles->UpdatePartial(ticks); }

void TownBuildingWithSmoke::DrawBuildingImage(Vrim::Graphics* g) { g->DrawImage(mBuildingImage, mX, mY); }

void TownBuildingWithSmoke::DrawPicture(Vrim::Graphics* g) { DrawBuildingImage(g); }

void TownBuildingWithSmoke::DrawParticles(Vrim::Graphics* g) { mParticles->Draw(g); }

// Subclasses change the picture through DrawPicture and inherit the image and built checks made
// here, along with the particle order.
void TownBuildingWithSmoke::Draw(Vrim::Graphics* g)
{
    if (!mBuildingImage || !mBuilt)
        return;
    if (!mParticlesInFront)
        DrawParticles(g);
    DrawPicture(g);
    if (mParticlesInFront)
        DrawParticles(g);
}

void TownBuildingWithSmoke::SetBuilt(bool built)
{
    // This test must come before the base call, which overwrites mBuilt. It keeps a repeated
    // SetBuilt(true) from restarting the emitter and counting another restart.
    if (built == mBuilt)
        return;
    BaseTownBuilding::SetBuilt(built);
    mParticlesRunning = built;
    if (built) {
        ++mParticleRestarts;
        mParticles->StartAll();
    } else {
        mParticles->StopAll(true);
    }
}

TownWatermill::TownWatermill() : TownBuildingWithSmoke("watermill", 7, "building_smoke", 38, 4)
{
    mAnimator = new Vrim::Animator();
    mAnimator->SetImage(mBuildingImage);
}

TownWatermill::~TownWatermill() { delete mAnimator; }

void TownWatermill::Update()
{
    TownBuildingWithSmoke::Update();
    mAnimator->Update();
}

void TownWatermill::DrawPicture(Vrim::Graphics* g) { mAnimator->Draw(g, mX, mY); }

TownAirship::TownAirship() : BaseTownBuilding("airship", 25)
{
    // Asking for the rider creates TownManFactory if it does not exist yet. That factory owns the
    // man, so the pointer is valid only as long as the factory lives.
    mRider = TownManFactory::GetInstance()->GetById(TOWNMAN_STRANGER);
}

void TownAirship::UpdatePartial(float ticks)
{
    // At 0.008 radians a tick, a full bob of 2 pi takes about 785 ticks.
    if (mBuilt)
        mPhase += ticks * 0.008f;
}

void TownAirship::SetBuilt(bool built)
{
    if (built == mBuilt)
        return;
    BaseTownBuilding::SetBuilt(built);
    if (!built)
        mPhase = 0.0f;
}

void TownAirship::Draw(Vrim::Graphics* g)
{
    if (!mBuildingImage || !mBuilt)
        return;
    const int w = mBuildingImage->mWidth;
    const int h = mBuildingImage->mHeight;
    Vrim::Transform2D transform;
    transform.Reset();
    // The transform sits at the centre of the picture and swings up to 5 units above and below it.
    transform.Translate(float(mX + w / 2), float(mY + h / 2) + 5.0f * std::sin(mPhase));
    g->DrawImageWithTransformFloat(mBuildingImage, transform, 0.0f, 0.0f);
    if (mRider && mRider->mImage && TownIsPeopleBonusGiven(TOWNMAN_STRANGER)) {
        // This goes back from the centre to the corner of the airship, so the rider's position
        // counts from that corner and he bobs along. With a width of 100 and a rider x of 30 he is
        // placed 20 left of the centre.
        transform.Translate(float(w) * -0.5f, float(h) * -0.5f);
        transform.Translate(float(mRider->mX), float(mRider->mY));
        g->DrawImageRegionWithTransformFloat(mRider->mImage, transform, mRider->GetFrameRect(), 0.0f, 0.0f);
    }
}
