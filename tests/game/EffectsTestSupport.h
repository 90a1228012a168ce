/*
 * Lets tests run the effects against surroundings they control and then read what was asked of
 * them. The fixture points the global shells at its own image and font maps in SetUp and resets
 * them in TearDown, so bindings do not pass from one test to the next. The recording classes write
 * into logs held outside them, which stay readable after an effect has deleted the recorder. Time
 * moves only through Frame, which steps the shared clock before the manager, and RunUntilEmpty
 * alternates whole updates with such frames.
 */
#pragma once
// The effects' shell bound to images and fonts that the tests make, particles and a timer panel
// that record what the effects ask of them, and a stepped frame clock.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "field/BrickHelper.h"
#include "game/Callback.h"
#include "field/FieldShell.h"
#include "game/FrameClock.h"
#include "game/GameRandom.h"
#include "game/GfxManager.h"
#include "game/effects/EffectsShell.h"
#include "game/particles/ParticleConfig.h"
#include "graphics/Font.h"
#include "graphics/ImageFont.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "support/Images.h"

namespace effectstest {

// The fields stand in the order of Spawn's parameters, because the record is built from a plain
// braced list.
struct SpawnRecord {
    std::string mName;
    float mX, mY;
    int mDivisor;
};

// Emitters that live a fixed number of ticks after their spawn.
class RecordingParticles : public EffectParticles {
public:
    // The log is held by reference and must outlive this object.
    RecordingParticles(std::vector<SpawnRecord>& log, float life) : mLog(log), mLife(life) {}
    // Accepts any name, known or not; the filter by name is the shell's isParticleConfigKnown.
    bool Spawn(const std::string& name, float x, float y, int divisor) override
    {
        mLog.push_back({name, x, y, divisor});
        mAges.push_back(0.0f);
        return true;
    }
    void UpdatePartial(float ticks) override
    {
        // The index advances only when nothing was erased, since erasing moves the next age into
        // the current slot. With a life of 30 and steps of 1 tick, an emitter goes in the 30th
        // update.
        for (size_t i = 0; i < mAges.size();) {
            mAges[i] += ticks;
            if (mAges[i] >= mLife)
                mAges.erase(mAges.begin() + long(i));
            else
                ++i;
        }
    }
    void Draw(Vrim::Graphics*) override {}
    bool HasEmitters() const override { return !mAges.empty(); }

    std::vector<SpawnRecord>& mLog;
    std::vector<float> mAges;
    float mLife;
};

// Kept apart from the emitter so that a test can still read it, mDeleted included, once the
// emitter is gone. It must therefore outlive the emitter, whose destructor writes to it.
struct EmitterLog {
    std::vector<std::string> mCalls;
    // Set by the test; no call on the emitter changes it.
    int mParticles = 0;  // the count the emitter reports
    float mX = 0.0f, mY = 0.0f;
    bool mStopped = true;
    bool mDeleted = false;
};

class RecordingEmitter : public EffectEmitter {
public:
    explicit RecordingEmitter(EmitterLog& log) : mLog(log) {}
    ~RecordingEmitter() override { mLog.mDeleted = true; }
    void StartAt(float x, float y) override
    {
        mLog.mCalls.push_back("start");
        mLog.mX = x;
        mLog.mY = y;
        mLog.mStopped = false;
    }
    void Stop(bool drop) override
    {
        mLog.mCalls.push_back(drop ? "stop drop" : "stop");
        mLog.mStopped = true;
    }
    // A plain move updates the position without an entry in mCalls, so the call list shows only
    // moves that carry the particles along.
    void Move(float x, float y, bool moveParticles) override
    {
        if (moveParticles)
            mLog.mCalls.push_back("move particles");
        mLog.mX = x;
        mLog.mY = y;
    }
    void UpdatePartial(float) override {}
    void Draw(Vrim::Graphics*) override { mLog.mCalls.push_back("draw"); }
    int GetParticleCount() const override { return mLog.mParticles; }

    EmitterLog& mLog;
};

// A target that records the draws handed to it, with the colour and draw mode of each.
struct DrawRecord {
    // The name of the drawing method called, except that DrawTexturedTriangles is logged as
    // "Triangles".
    std::string mOp;
    Vrim::Color mColor;
    Vrim::DrawMode mMode;
    // The draw position, which for triangles is the translation and for StretchBlt the corner of
    // the destination.
    float mX = 0.0f, mY = 0.0f;
    Vrim::Rect mSource;
    Vrim::Rect mDest;
    Vrim::Matrix3x3 mMatrix;
    std::vector<Vrim::TexVertex> mVertices;
    // Filled for Blt, BltFloat and triangles; it stays null for rotated, stretched and transformed
    // draws.
    Vrim::Image* mImage = nullptr;  // the image drawn
};

class RecordingImage : public Vrim::Image {
public:
    RecordingImage()
    {
        mWidth = 800;
        mHeight = 600;
    }
    void Blt(Vrim::Image* image, int x, int y, const Vrim::Rect& src, const Vrim::Color& color, Vrim::DrawMode mode) override
    {
        Add("Blt", color, mode, float(x), float(y), src).mImage = image;
    }
    void BltFloat(Vrim::Image* image, float x, float y, const Vrim::Rect& src, const Vrim::Rect&, const Vrim::Color& color,
                  Vrim::DrawMode mode) override
    {
        Add("BltFloat", color, mode, x, y, src).mImage = image;
    }
    void BltRotated(Vrim::Image*, float x, float y, const Vrim::Rect& src, const Vrim::Rect&, const Vrim::Color& color,
                    Vrim::DrawMode mode, double, float, float) override
    {
        Add("BltRotated", color, mode, x, y, src);
    }
    void StretchBlt(Vrim::Image*, const Vrim::Rect& dest, const Vrim::Rect& src, const Vrim::Rect&,
                    const Vrim::Color& color, Vrim::DrawMode mode, bool) override
    {
        Add("StretchBlt", color, mode, float(dest.mX), float(dest.mY), src).mDest = dest;
    }
    void BltTransformed(Vrim::Image*, float x, float y, const Vrim::Matrix3x3& matrix, const Vrim::Rect&,
                        const Vrim::Color& color, Vrim::DrawMode mode, const Vrim::Rect& src, bool) override
    {
        Add("BltTransformed", color, mode, x, y, src).mMatrix = matrix;
    }
    void DrawTexturedTriangles(Vrim::Image* image, const Vrim::TexVertex (*triangles)[3], int count, const Vrim::Rect&,
                               const Vrim::Color& color, Vrim::DrawMode mode, float tx, float ty, bool) override
    {
        DrawRecord& r = Add("Triangles", color, mode, tx, ty, Vrim::Rect());
        r.mImage = image;
        // Triangles are flattened in order, so triangle i holds vertices 3i to 3i + 2 and a call
        // with two triangles leaves six.
        for (int i = 0; i < count; ++i)
            r.mVertices.insert(r.mVertices.end(), triangles[i], triangles[i] + 3);
    }

    // Stores the values common to the draws and returns the stored record, so that the caller can
    // add its own. The reference holds only until the next Add, which may move the vector's
    // contents.
    DrawRecord& Add(const char* op, const Vrim::Color& color, Vrim::DrawMode mode, float x, float y,
                    const Vrim::Rect& src)
    {
        DrawRecord r;
        r.mOp = op;
        r.mColor = color;
        r.mMode = mode;
        r.mX = x;
        r.mY = y;
        r.mSource = src;
        mDraws.push_back(r);
        return mDraws.back();
    }

    std::vector<DrawRecord> mDraws;
};

class EffectsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        GetEffectsShell() = EffectsShell();
        GetEffectsShell().getImageById = [this](const std::string& id) { return Find(mImages, id); };
        GetEffectsShell().getFontById = [this](const std::string& id) { return Find(mFonts, id); };
        sImages = &mImages;
        gFieldShell = FieldShellServices();
        gFieldShell.getImageById = [](const std::string& id) -> Vrim::Image* { return Find(*sImages, id); };
        // A fixed seed makes the random draws the same in each run.
        gRandomState = 12345;
        // The clock starts at zero together with mUpdates and mTickTotal, which are fresh because
        // each test gets a new fixture object.
        vrimTimer::GetInstance()->Tick(0, 0.0);
    }
    void TearDown() override
    {
        ParticleConfigManager::DeleteInstance();
        gParticleShell = ParticleShellServices();
        BrickHelper::DeleteInstance();
        gFieldShell = FieldShellServices();
        GetEffectsShell() = EffectsShell();
        ShutdownClock();
        // Cleared after the shells whose lookups read through it have been reset.
        sImages = nullptr;
    }

    // Particles by name from the set, recorded in mSpawns; each emitter lives life ticks.
    void BindParticles(std::vector<std::string> known, float life = 30.0f)
    {
        // Kept in a member because the lookup below runs later, after the parameter is gone.
        mKnown = std::move(known);
        GetEffectsShell().isParticleConfigKnown = [this](const std::string& name) {
            for (const std::string& k : mKnown)
                if (k == name)
                    return true;
            return false;
        };
        GetEffectsShell().newParticles = [this, life]() -> EffectParticles* {
            // The new object is handed over as a bare pointer and the fixture keeps only the log.
            // Spawns from all such objects share mSpawns in the order they happen.
            return new RecordingParticles(mSpawns, life);
        };
    }

    // The game's own configuration of that name from data/, its image one of the test's.
    void LoadGameParticles(const std::string& name)
    {
        const std::string path = KELVARRA_SOURCE_DIR "/data/properties/particles/" + name + ".xml";
        // A failed assertion leaves only this helper, not the calling test, and the image lookup
        // below is then not bound.
        ASSERT_TRUE(ParticleConfigManager::GetInstance()->Load(path, name));
        gParticleShell.getImageById = [](const std::string& id) -> Vrim::Image* { return Find(*sImages, id); };
    }

    // A solid image, optionally a sheet of cols x rows cells.
    Vrim::MemoryImage* AddImage(const std::string& id, int w, int h, uint32_t argb, int cols = 1, int rows = 1)
    {
        // Adding an id again destroys its former image, so pointers returned for it earlier become
        // invalid.
        mImages[id] = SolidImage(w, h, argb, cols, rows);
        return mImages[id].get();
    }

    static std::unique_ptr<Vrim::MemoryImage> MakeImage(int w, int h, uint32_t argb) { return SolidImage(w, h, argb); }

    // One frame of the given ticks: the frame clock, then the manager's fractional update.
    void Frame(GfxManager& manager, float ticks)
    {
        // The count rises by one per frame whatever its length: two frames of 0.5 ticks give 2
        // updates and a total of 1.0. The clock is stepped first, so code that reads it during
        // UpdatePartial sees the new frame.
        mUpdates += 1;
        mTickTotal += double(ticks);
        vrimTimer::GetInstance()->Tick(mUpdates, mTickTotal);
        manager.UpdatePartial(ticks);
    }

    // Ticks of one update pass and one frame each, until the manager is empty or the limit is
    // reached; returns the passes run.
    int RunUntilEmpty(GfxManager& manager, int limit, float ticksPerFrame = 1.0f)
    {
        int passes = 0;
        // A manager emptied by its third Update gives 3 with only two frames run, and one empty
        // from the start gives 0. A result equal to the limit can also mean that the last pass
        // emptied it, so IsEmpty tells the two apart.
        while (!manager.IsEmpty() && passes < limit) {
            manager.Update();
            ++passes;
            if (!manager.IsEmpty())
                Frame(manager, ticksPerFrame);
        }
        return passes;
    }

    // The fixture font, DejaVu Sans at 12 pixels, registered under the id.
    Vrim::ImageFont* AddFixtureFont(const std::string& id)
    {
        auto font = std::make_unique<Vrim::ImageFont>(static_cast<Vrim::ImageRegistry*>(nullptr), KELVARRA_FIXTURES "/fonts/sans12.txt");
        // Taken before the move, which leaves the local pointer null.
        Vrim::ImageFont* raw = font.get();
        mFonts[id] = std::move(font);
        return raw;
    }

    // Returns null for an unknown id and, unlike the map's index operator, adds no empty entry for
    // it.
    template <class T>
    static T* Find(std::map<std::string, std::unique_ptr<T>>& map, const std::string& id)
    {
        auto found = map.find(id);
        return found == map.end() ? nullptr : found->second.get();
    }

    std::map<std::string, std::unique_ptr<Vrim::MemoryImage>> mImages;
    std::map<std::string, std::unique_ptr<Vrim::Font>> mFonts;
    std::vector<std::string> mKnown;
    std::vector<SpawnRecord> mSpawns;
    uint32_t mUpdates = 0;
    double mTickTotal = 0.0;

    // Lets the field and particle lookups find images without capturing the fixture. It is set
    // only between SetUp and TearDown, and those lookups must not run outside that span.
    static inline std::map<std::string, std::unique_ptr<Vrim::MemoryImage>>* sImages = nullptr;
};

// Counts its invocations and its deletion.
struct CallCounts {
    int mCalls = 0;
    int mDeleted = 0;
};

// Clones share the counts of their original, so calls add up across all copies, and one original
// with one clone brings mDeleted to 2 once both are gone. The counts must outlive every copy.
class CountingCallback : public baseCallback {
public:
    explicit CountingCallback(CallCounts& counts) : mCounts(counts) {}
    ~CountingCallback() override { ++mCounts.mDeleted; }
    void Invoke() override { ++mCounts.mCalls; }
    baseCallback* Clone() override { return new CountingCallback(mCounts); }

    CallCounts& mCounts;
};

}  // namespace effectstest
