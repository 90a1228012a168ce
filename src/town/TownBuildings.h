#pragma once
// The thirty buildings of the town: data from the town description, the built flag, drawing and
// hit testing.
#include <cstdint>
#include <string>
#include <vector>

class ParticleManager;
class TiXmlElement;
class TownMan;

namespace Vrim {
class Animator;
class Graphics;
class Image;
}  // namespace Vrim

// One dust line of the post-build effect, relative to the building's position.
struct TownDustLine {
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
};

class BaseTownBuilding {
public:
    // Reads the "Building" entry of that name from the Town's document.
    BaseTownBuilding(const std::string& name, int id);
    virtual ~BaseTownBuilding() = default;
    BaseTownBuilding(const BaseTownBuilding&) = delete;
    BaseTownBuilding& operator=(const BaseTownBuilding&) = delete;

    virtual void UpdatePartial(float /*ticks*/) {}
    virtual void Update() {}
    virtual void Draw(Vrim::Graphics* g);
    virtual int GetId() { return mId; }
    // Un-building prepares the dust effect again, so the next purchase shows it.
    virtual void SetBuilt(bool built);

    // Whether the screen point lies on a pixel of the building image with alpha above 20.
    bool HitTest(int x, int y);

    bool IsBuilt() const { return mBuilt; }
    bool HasPreparedDust() const { return mDustPrepared; }
    // Hands over the prepared dust effect (true) once; false when none is prepared.
    bool TakePreparedDust();

    TiXmlElement* mElement = nullptr;
    int32_t mId = 0;
    std::string mDescription;
    int32_t mCostGold = 0;
    int32_t mCostFood = 0;
    int32_t mCostSupplies = 0;
    Vrim::Image* mPreviewImage = nullptr;
    Vrim::Image* mGfxImage = nullptr;
    Vrim::Image* mBuildingImage = nullptr;
    int32_t mX = 0;
    int32_t mY = 0;
    int32_t mAppearEffect = 0;  // 1: "Effects" gfx is exactly "appear"; 0: the falling effect
    int32_t mBonusKind = 0;     // the BrickKind this building adds to the levels
    std::vector<TownDustLine> mDustLines;  // from "PostBuildGfx"; empty: no dust effect

protected:
    bool mBuilt = false;

private:
    bool HasDustEntry() const;

    bool mDustPrepared = false;
};

class TownVillageHouses : public BaseTownBuilding {
public:
    TownVillageHouses() : BaseTownBuilding("village_houses", 0) {}
};

class TownGarden : public BaseTownBuilding {
public:
    TownGarden() : BaseTownBuilding("garden", 1) {}
};

class TownArchitect : public BaseTownBuilding {
public:
    TownArchitect() : BaseTownBuilding("architect", 5) {}
};

class TownElfTree : public BaseTownBuilding {
public:
    TownElfTree() : BaseTownBuilding("elf_tree", 6) {}
};

class TownDwarf : public BaseTownBuilding {
public:
    TownDwarf() : BaseTownBuilding("dwarf", 9) {}
};

// A building with a particle emitter at an offset from its corner, behind or in front of it.
class TownBuildingWithSmoke : public BaseTownBuilding {
public:
    TownBuildingWithSmoke(const std::string& name, int id, const std::string& particleName, int dx, int dy);
    ~TownBuildingWithSmoke() override;

    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;
    void SetBuilt(bool built) override;

    std::string mParticleName;
    float mParticleX = 0.0f;
    float mParticleY = 0.0f;
    bool mParticlesInFront = false;
    bool mParticlesRunning = false;  // started when built, stopped (particles dropped) when not
    int32_t mParticleRestarts = 0;   // times the emitter was started afresh
    ParticleManager* mParticles = nullptr;  // owned; one emitter of the named configuration

protected:
    void DrawBuildingImage(Vrim::Graphics* g);
    virtual void DrawPicture(Vrim::Graphics* g);
    void DrawParticles(Vrim::Graphics* g);
};

class TownBakehouse : public TownBuildingWithSmoke {
public:
    TownBakehouse() : TownBuildingWithSmoke("bakehouse", 3, "building_smoke", 71, 4) {}
};

class TownFountain : public TownBuildingWithSmoke {
public:
    TownFountain() : TownBuildingWithSmoke("fountain", 19, "fountain", 79, 15) { mParticlesInFront = true; }
};

// The watermill's picture is an animation over the cells of its image.
class TownWatermill : public TownBuildingWithSmoke {
public:
    TownWatermill();
    ~TownWatermill() override;

    void Update() override;

    Vrim::Animator* mAnimator = nullptr;

protected:
    void DrawPicture(Vrim::Graphics* g) override;
};

// The airship bobs up and down and carries town man 9 once his people bonus is given.
class TownAirship : public BaseTownBuilding {
public:
    TownAirship();

    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;
    void SetBuilt(bool built) override;

    float mPhase = 0.0f;
    TownMan* mRider = nullptr;
};
