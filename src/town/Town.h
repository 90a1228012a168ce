#pragma once
// The picture of the player's town: sky, drifting clouds, ground, the thirty buildings and the
// people at their homes. One instance for the program; it owns the town description document and
// the factories made from it.
#include <cstdint>
#include <string>
#include <vector>

class BaseTownBuilding;
class DistortionMesh;
class TiXmlDocument;
class TownMan;

namespace Vrim {
class Graphics;
class Image;
}  // namespace Vrim

// An image moving sideways at a steady speed, wrapping round the screen.
struct ScrollingStrip {
    ScrollingStrip(Vrim::Image* image, float speed, float x, float y);
    void Update(float ticks);
    void Draw(Vrim::Graphics* g);

    Vrim::Image* mImage = nullptr;
    float mX = 0.0f;
    float mY = 0.0f;
    float mSpeed = 0.0f;  // pixels per tick; positive moves right
};

struct TownClouds {
    TownClouds();
    ~TownClouds();
    TownClouds(const TownClouds&) = delete;
    TownClouds& operator=(const TownClouds&) = delete;
    void Update(float ticks) { mStrip->Update(ticks); }
    void Draw(Vrim::Graphics* g) { mStrip->Draw(g); }

    ScrollingStrip* mStrip = nullptr;
};

// The faint waving strip of sea along the bottom of the screen: the waves image on a 10 x 10
// mesh whose inner vertices circle round their grid positions.
class TownSea {
public:
    TownSea();
    virtual ~TownSea();
    TownSea(const TownSea&) = delete;
    TownSea& operator=(const TownSea&) = delete;

    // Once per frame; the ticks are not used.
    void UpdateWaves(float ticks);
    void Draw(Vrim::Graphics* g);

    int32_t mWavesImageHeight = 0;
    DistortionMesh* mMesh = nullptr;

    static inline float sWavePhase = 0.0f;  // shared by every sea
};

class Town {
public:
    static Town* GetInstance();
    static Town* PeekInstance() { return sInstance; }
    virtual ~Town();
    Town(const Town&) = delete;
    Town& operator=(const Town&) = delete;

    void Update();
    void UpdatePartial(float ticks);
    void Draw(Vrim::Graphics* g);
    // Every building's built flag becomes the profile's bought bit.
    void SyncWithProfile();
    void BuildBuilding(int id);
    // The id of the built building whose picture is under the point, back to front; -1 for none.
    int GetBuildingAt(int x, int y);
    void SpawnFlares();

    TiXmlDocument* GetDocument() { return mDocument; }

    Vrim::Image* mGroundImage = nullptr;
    TownClouds* mClouds = nullptr;
    TownSea* mSea = nullptr;
    std::vector<BaseTownBuilding*> mBuildings;  // draw order; owned by BuildingsFactory
    std::vector<TownMan*> mPeople;              // id order; owned by TownManFactory
    TiXmlDocument* mDocument = nullptr;

private:
    Town();
    void LoadDescription();

    static inline Town* sInstance = nullptr;
};

// Screen size of the application (800 by 600 without one).
int TownScreenWidth();
int TownScreenHeight();
