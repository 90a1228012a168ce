/*
 * Builds, animates and draws the town picture. The single instance loads its XML description,
 * fetches buildings and people from their factories, and then copies the profile's purchases into
 * the buildings' built flags. Update advances buildings, people, flares and effects, while
 * UpdatePartial moves the clouds, sea, buildings and effects by a tick count. Draw works from back
 * to front, and the order of mBuildings decides which building covers another. The lists only
 * borrow their objects, which the factories own.
 */
#include "town/Town.h"

#include <cmath>

#include <tinyxml.h>

#include "app/VrimAppBase.h"
#include "files/TinyXmlLoader.h"
#include "files/Utilities.h"
#include "game/GfxManager.h"
#include "game/effects/DistortionMesh.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "town/TownBuildings.h"
#include "town/TownFactories.h"
#include "town/TownIds.h"
#include "town/TownMan.h"
#include "town/TownShell.h"

int TownScreenWidth() { return Vrim::gVrimApp ? Vrim::gVrimApp->mWidth : 800; }

int TownScreenHeight() { return Vrim::gVrimApp ? Vrim::gVrimApp->mHeight : 600; }

ScrollingStrip::ScrollingStrip(Vrim::Image* image, float speed, float x, float y)
    : mImage(image), mX(x), mY(y), mSpeed(speed)
{
}

void ScrollingStrip::Update(float ticks)
{
    // A strip that leaves one side restarts just beyond the other. With image and screen both 800
    // wide, passing 800 puts it at -800, where Draw's second copy starts at 0 and fills the
    // screen.
    mX += ticks * mSpeed;
    const float w = mImage ? float(mImage->mWidth) : 0.0f;
    const float screen = float(TownScreenWidth());
    if (mSpeed > 0.0f && mX > screen)
        mX = -w;
    else if (mSpeed < 0.0f && mX < -w)
        mX = screen;
}

void ScrollingStrip::Draw(Vrim::Graphics* g)
{
    if (!mImage)
        return;
    g->DrawImageFloat(mImage, mX, mY);
    const float w = float(mImage->mWidth);
    // The right edge decides where the second copy goes. For an 800-wide image on an 800-wide
    // screen, x = 100 ends at 900, so the copy goes to -700; x = -200 ends at 600, so the copy
    // goes there.
    const float s = mX + w;
    const float screen = float(TownScreenWidth());
    if (s > screen)
        g->DrawImageFloat(mImage, mX - w, mY);
    else if (s < screen)
        g->DrawImageFloat(mImage, s, mY);
}

TownClouds::TownClouds() : mStrip(new ScrollingStrip(TownImageById("TOWN_CLOUDS"), 0.04f, 0.0f, 0.0f)) {}

TownClouds::~TownClouds() { delete mStrip; }

TownSea::TownSea() : mMesh(new DistortionMesh(10, 10))
{
    Vrim::Image* waves = TownImageById("TOWN_BACKGROUND_WAVES");
    mMesh->SetImage(waves);
    mMesh->FitImage();
    mMesh->ResetVertices(Vrim::Color(255, 255, 255, 100));
    mWavesImageHeight = waves ? waves->GetHeight() : 0;
}

TownSea::~TownSea() { delete mMesh; }

void TownSea::UpdateWaves(float /*ticks*/)
{
    // Each call adds 0.002 * 10 = 0.02 radians to the angle, so a vertex circles once in about 314
    // calls.
    sWavePhase += 0.002f;
    // The border stays on the grid, so the outline of the sea never moves.
    for (int r = 1; r <= 8; ++r) {
        for (int c = 1; c <= 8; ++c) {
            // The integer division gives diagonals the same angle in pairs: c + r of 2 and 3 give
            // 1, 4 and 5 give 2. Each pair runs one radian ahead of the last, which makes the
            // wave.
            const float a = float((c + r) / 2) + sWavePhase * 10.0f;
            mMesh->SetVertexPosition(c, r, 5.0f * std::cos(a), 5.0f * std::sin(a), 0);
        }
    }
}

void TownSea::Draw(Vrim::Graphics* g) { mMesh->Draw(g); }

Town* Town::GetInstance()
{
    // The constructor stores the new object in sInstance itself.
    if (!sInstance)
        new Town();
    return sInstance;
}

Town::Town()
{
    sInstance = this;  // the factories reach the document through the instance
    mGroundImage = TownImageById("TOWN_BACKGROUND_FIELD");
    mClouds = new TownClouds();
    // Must run before the factories are first asked for, since they are made from this document.
    LoadDescription();
    TownManFactory::GetInstance();
    BuildingsFactory* buildings = BuildingsFactory::GetInstance();
    TownSea::sWavePhase = 0.0f;  // a new game's sea starts still, whatever an earlier one left
    mSea = new TownSea();
    for (int id : kBuildingDrawOrder)
        mBuildings.push_back(buildings->GetById(id));
    TownManFactory* people = TownManFactory::GetInstance();
    for (int id = 0; id < kTownManCount; ++id)
        mPeople.push_back(people->GetById(id));
    // Comes last because it works through mBuildings, which must be filled by then.
    SyncWithProfile();
}

void Town::LoadDescription()
{
    mDocument = new TiXmlDocument();
    const std::string path = Vrim::gVrimApp
        ? Vrim::gVrimApp->GetStringPropertyOr("town_file", "properties\\town.xml")
        : std::string("properties\\town.xml");
    if (LoadXmlDocument(*mDocument, path))
        return;
    // The town goes on without its data: every building and person keeps its defaults.
    const char* reason = mDocument->ErrorDesc();
    const std::string text =
        FormatText("Couldn't open %s. Error returned:\n\"%s\"", "town.xml", reason ? reason : "");
    // The document is emptied but not deleted, so GetDocument still returns an object.
    mDocument->Clear();
    if (Vrim::gVrimApp)
        Vrim::gVrimApp->ShowMessageBox(text, "Error", 0);
}

Town::~Town()
{
    delete mClouds;
    mClouds = nullptr;
    delete mSea;
    mSea = nullptr;
    // The factories own what mBuildings and mPeople point to, so both lists dangle until they are
    // cleared below. The document outlives the factories, and sInstance stays set until the end,
    // so code run by these deletions can still reach the town.
    delete BuildingsFactory::PeekInstance();
    delete TownManFactory::PeekInstance();
    mBuildings.clear();
    mPeople.clear();
    TownEffects().Clear();
    if (mDocument)
        mDocument->Clear();
    delete mDocument;
    mDocument = nullptr;
    if (sInstance == this)
        sInstance = nullptr;
}

void Town::Update()
{
    for (BaseTownBuilding* building : mBuildings) {
        if (building && building->IsBuilt())
            building->Update();
    }
    for (TownMan* man : mPeople) {
        if (man)
            man->Update();
    }
    SpawnFlares();
    TownEffects().Update();
}

void Town::UpdatePartial(float ticks)
{
    mClouds->Update(ticks);
    mSea->UpdateWaves(ticks);
    for (BaseTownBuilding* building : mBuildings) {
        if (building && building->IsBuilt())
            building->UpdatePartial(ticks);
    }
    TownEffects().UpdatePartial(ticks);
}

void Town::Draw(Vrim::Graphics* g)
{
    g->DrawImage(TownImageById("TOWN_SKY_BACK"), 0, 0);
    mClouds->Draw(g);
    g->DrawImage(mGroundImage, 0, 0);
    // Places the sea against the bottom edge: a 150-pixel image on a 600-pixel screen starts at
    // 450. The shift is undone after drawing, or everything drawn later would move with it.
    const int seaTop = TownScreenHeight() - mSea->mWavesImageHeight;
    g->Translate(0, seaTop);
    mSea->Draw(g);
    g->Translate(0, -seaTop);
    for (BaseTownBuilding* building : mBuildings) {
        if (!building)
            continue;
        // Unbuilt buildings are drawn too, but without people. People follow their own building at
        // once, so a building later in the order can cover them.
        building->Draw(g);
        if (!building->IsBuilt())
            continue;
        for (const TownManHomePair& home : kTownManHome) {
            // The airship draws its own rider.
            if (home.building != building->GetId() || home.man == TOWNMAN_STRANGER)
                continue;
            if (!TownIsPeopleBonusGiven(home.man))
                continue;
            if (TownMan* man = TownManFactory::GetInstance()->GetById(home.man))
                man->Draw(g);
        }
    }
    TownEffects().Draw(g);
}

void Town::SyncWithProfile()
{
    for (int id = 0; id < kBuildingCount; ++id) {
        for (BaseTownBuilding* building : mBuildings) {
            if (building && building->GetId() == id) {
                building->SetBuilt(TownIsBuildingBought(id));
                break;
            }
        }
    }
}

// Changes the picture only, not the profile: a later SyncWithProfile replaces this flag with the
// bought bit.
void Town::BuildBuilding(int id)
{
    for (BaseTownBuilding* building : mBuildings) {
        if (building && building->GetId() == id) {
            building->SetBuilt(true);
            return;
        }
    }
}

int Town::GetBuildingAt(int x, int y)
{
    for (BaseTownBuilding* building : mBuildings) {
        if (building && building->IsBuilt() && building->HitTest(x, y))
            return building->GetId();
    }
    return -1;
}

void Town::SpawnFlares()
{
    // Most calls end here: a flare is tried only when the draw comes out as 1.
    if (TownRandomBelow(150) != 1)
        return;
    const int choice = TownRandomInt(1, kTownFlareSpotCount);
    if (choice < 1 || choice > kTownFlareSpotCount)
        return;
    // Choices count from 1 and the table from 0. If the chosen spot's building is not bought, the
    // flare is dropped and no other spot is tried.
    const TownFlareSpot& spot = kTownFlareSpots[choice - 1];
    if (!TownIsBuildingBought(spot.building))
        return;
    if (GetTownShell().spawnFlare)
        GetTownShell().spawnFlare(spot.x, spot.y, 0.3f);
}
