// The effects list: start, update, hold, partial updates and drawing, ownership, and effects
// whose callbacks change the list or run it again from inside a pass.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/Callback.h"
#include "game/GfxManager.h"

namespace {

using Log = std::vector<std::string>;

// Checks the order in which the manager starts, updates, draws and deletes its effects by
// comparing a shared log of strings. The fake effect appends a line to that log on each call it
// receives and returns scripted results, and an optional hook lets it act on the manager from
// inside its own Update. The manager owns what is added to it, so its deletions show up in the
// same log, and the log has to outlive the manager.
struct Effect : gfxBase {
    Effect(Log& log, std::string name, std::vector<int> results = {0}, bool start = true)
        : mLog(log), mName(std::move(name)), mResults(std::move(results)), mStartResult(start) {}
    ~Effect() override
    {
        mLog.push_back(mName + " deleted");
        delete mCallback;  // unrun
    }
    bool Start() override
    {
        mLog.push_back(mName + " start");
        return mStartResult;
    }
    int Update() override
    {
        mLog.push_back(mName + " update");
        // The hook may clear the manager while this effect is still inside its own Update. The
        // members read afterwards stay valid only because the manager puts off deleting the effect
        // until this call has returned.
        if (mOnUpdate)
            mOnUpdate();
        int result = mResults.front();
        // Results are used up from the front and the last one repeats: {-2} holds on every pass,
        // while {0, -1} would stay after one update and end on the second.
        if (mResults.size() > 1)
            mResults.erase(mResults.begin());
        return result;
    }
    void UpdatePartial(float ticks) override { mLog.push_back(mName + " partial " + std::to_string(int(ticks))); }
    void Draw(Vrim::Graphics*) override { mLog.push_back(mName + " draw"); }

    Log& mLog;
    std::string mName;
    std::vector<int> mResults;
    bool mStartResult;
    std::function<void()> mOnUpdate;
    baseCallback* mCallback = nullptr;
};

TEST(GfxManager, StartUpdateHoldAndOrder)
{
    Log log;
    GfxManager manager;
    EXPECT_TRUE(manager.IsEmpty());
    manager.Add(new Effect(log, "refused", {0}, false), false);
    manager.Add(new Effect(log, "hold", {-2}), false);
    manager.Add(new Effect(log, "waiting"), false);
    // True puts the effect at the head of the list, ahead of the three added earlier.
    manager.Add(new Effect(log, "first"), true);

    manager.Draw(nullptr);  // drawn before any Start
    EXPECT_EQ(log, (Log{"first draw", "refused draw", "hold draw", "waiting draw"}));
    log.clear();
    for (int pass = 0; pass < 2; ++pass)
        manager.Update();
    // A false Start deletes the effect without an update. The -2 from "hold" ends each pass there,
    // so "waiting" is not even started, while "first", which returned 0, goes on being updated.
    EXPECT_EQ(log, (Log{"first start", "first update", "refused start", "refused deleted", "hold start",
                        "hold update", "first update", "hold update"}));
    log.clear();
    manager.UpdatePartial(3.0f);  // started effects only
    manager.Draw(nullptr);
    EXPECT_EQ(log, (Log{"first partial 3", "hold partial 3", "first draw", "hold draw", "waiting draw"}));
    EXPECT_EQ(manager.Count(), 3u);
    log.clear();
    manager.Clear();
    EXPECT_TRUE(manager.IsEmpty());
    EXPECT_EQ(log, (Log{"first deleted", "hold deleted", "waiting deleted"}));
}

TEST(GfxManager, EffectsAddedDuringAPass)
{
    Log log;
    GfxManager manager;
    auto* spawner = new Effect(log, "spawner", {-1});
    spawner->mOnUpdate = [&] {
        manager.Add(new Effect(log, "head", {-1}), true);
        manager.Add(new Effect(log, "tail", {-1}), false);
    };
    manager.Add(spawner, false);
    manager.Update();
    // The head insertion lies behind the point the pass has reached and waits for the next Update;
    // the tail insertion lies ahead and runs its whole life in this pass.
    EXPECT_EQ(log, (Log{"spawner start", "spawner update", "spawner deleted", "tail start", "tail update",
                        "tail deleted"}));
    log.clear();
    manager.Update();
    EXPECT_EQ(log, (Log{"head start", "head update", "head deleted"}));
    EXPECT_TRUE(manager.IsEmpty());
}

TEST(GfxManager, ClearedOrRunAgainFromInsideAnEffect)
{
    Log log;
    GfxManager manager;
    auto* closer = new Effect(log, "closer", {0});
    closer->mOnUpdate = [&] {
        // A modal window's nested loop updates and draws the list, then the screen clears it.
        manager.Update();
        manager.Draw(nullptr);
        manager.Clear();
        log.push_back("cleared");
    };
    manager.Add(new Effect(log, "before"), false);
    manager.Add(closer, false);
    manager.Add(new Effect(log, "after"), false);
    manager.Update();
    // The nested Update skips "closer", which is still inside its own Update, so the hook does not
    // recurse, but it does start and run "after". Clear deletes the other two at once and "closer"
    // only when its Update has returned.
    EXPECT_EQ(log, (Log{"before start", "before update", "closer start", "closer update", "before update",
                        "after start", "after update", "before draw", "closer draw", "after draw",
                        "before deleted", "after deleted", "cleared", "closer deleted"}));
    EXPECT_TRUE(manager.IsEmpty());
    log.clear();
    manager.Update();
    manager.Draw(nullptr);
    EXPECT_TRUE(log.empty());
}

struct Target {
    void Hit() { ++mHits; }
    int mHits = 0;
};

TEST(GfxManager, DeletingTheManagerDeletesUnrunCallbacks)
{
    Log log;
    Target target;
    {
        GfxManager manager;
        auto* effect = new Effect(log, "delay");
        effect->mCallback = MakeCallback(&target, &Target::Hit);
        manager.Add(effect, false);
        // The result 0 keeps the effect in the list, so it is the manager's destructor at the end
        // of this scope that deletes it.
        manager.Update();
    }
    EXPECT_EQ(target.mHits, 0);
    EXPECT_EQ(log.back(), "delay deleted");
}

}  // namespace
