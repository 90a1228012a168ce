#pragma once
// A bought building arriving in the town: fading in on the spot or dropping from above the screen,
// and the dust that rises where it lands. On-placed fires when the building touches its place,
// on-done when it is fully shown; each callback is invoked once and deleted, or deleted unrun
// with its effect.
#include <cstdint>
#include <vector>

#include "game/GfxManager.h"
#include "game/LiveValue.h"

class BaseTownBuilding;
class ParticleManager;
class TiXmlElement;
class baseCallback;

namespace Vrim {
class Image;
}

class GfxBuildigAppear : public gfxBase {
public:
    GfxBuildigAppear(int buildingId, baseCallback* onDone, baseCallback* onPlaced);
    ~GfxBuildigAppear() override;
    GfxBuildigAppear(const GfxBuildigAppear&) = delete;
    GfxBuildigAppear& operator=(const GfxBuildigAppear&) = delete;

    bool Start() override;
    int Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;

    LiveValue mAlpha;
    int32_t mY = 0;
    int32_t mX = 0;
    Vrim::Image* mGfxImage = nullptr;  // not drawn by this effect
    Vrim::Image* mBuildingImage = nullptr;
    baseCallback* mOnDone = nullptr;
    baseCallback* mOnPlaced = nullptr;
};

class GfxBuildingFall : public gfxBase {
public:
    GfxBuildingFall(int buildingId, baseCallback* onDone, baseCallback* onPlaced);
    ~GfxBuildingFall() override;
    GfxBuildingFall(const GfxBuildingFall&) = delete;
    GfxBuildingFall& operator=(const GfxBuildingFall&) = delete;

    int Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;

    LiveValue mFall;  // the picture's y; its rate grows as it drops
    int32_t mX = 0;
    Vrim::Image* mGfxImage = nullptr;  // what falls; the building image when the town gives none
    Vrim::Image* mBuildingImage = nullptr;
    LiveValue mFade;
    baseCallback* mOnDone = nullptr;
    baseCallback* mOnPlaced = nullptr;
};

// Relative to the building's position.
struct DustLine {
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
};

class GfxBuildingPostBuild : public gfxBase {
public:
    // Reads the "line" children of a "PostBuildGfx" element (which may be null: no lines).
    GfxBuildingPostBuild(const TiXmlElement* element, int x, int y);
    ~GfxBuildingPostBuild() override;
    GfxBuildingPostBuild(const GfxBuildingPostBuild&) = delete;
    GfxBuildingPostBuild& operator=(const GfxBuildingPostBuild&) = delete;

    bool Start() override;
    int Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;

    // Puffs of "building_dust" every 10 pixels from the start of the line up to its end.
    void EmitDustAlongLine(float x1, float y1, float x2, float y2);

    int32_t mX = 0;
    int32_t mY = 0;
    std::vector<DustLine> mLines;
    ParticleManager* mParticles = nullptr;
};

// The build effect a building runs when bought: appearing when its town entry says so, else falling.
gfxBase* NewBuildGfx(const BaseTownBuilding* building, baseCallback* onDone, baseCallback* onPlaced);
// The building's dust effect at its position; null when its town entry has no "PostBuildGfx".
GfxBuildingPostBuild* NewPostBuildGfx(const BaseTownBuilding* building);
